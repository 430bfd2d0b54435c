/* Interface translation: the two string-file readers and the format check as tables, the
   language table, and a "de" translation under fresh data and configuration folders: its
   lookups, the preference, a new choice, its folders on the search path. */
#include <gtest/gtest.h>

#include <unicode/uloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/interfacetranslation.h"
#include "app/preferences.h"
#include "app/translation.h"
#include "app/translationfiles.h"
#include "app/translationstate.h"
#include "app/zovobject.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "interfacetest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/translationlookup.h"
#include "platform/languages.h"
#include "testconsole.h"
#include "testatoms.h"

namespace {

namespace fs = std::filesystem;
using apptest::readFile;
using apptest::TemporaryFolder;
using Pairs = std::vector<std::pair<std::string, std::string>>;

using zovtest::sym;

// Pairs are kept in the order in which the reader reports them, so the tables check order and
// repeated entries as well as the texts.
Pairs quotedPairs(const std::string &text)
{
    Pairs pairs;
    zov::app::translation_processfile(text, [&](const std::string &e, const std::string &t) { pairs.emplace_back(e, t); });
    return pairs;
}

Pairs csvPairs(const std::string &text)
{
    Pairs pairs;
    zov::app::translation_processcsvfile(text, [&](const std::string &e, const std::string &t) { pairs.emplace_back(e, t); });
    return pairs;
}

// One row for either reader: the whole text of a file and the pairs it must give, with a name that
// is printed when the row fails.
struct ReaderCase {
    const char *name;
    std::string text;
    Pairs expected;
};

TEST(TranslationFiles, QuotedPairFilesReadAsTheirRulesSay)
{
    // At 5000 characters a side, this pair would come out cut if the reader copied strings through
    // a small fixed buffer.
    std::string longText(5000, 'w');
    // Quoted strings are taken two by two and whatever lies between them is passed over, so "A"
    // junk = ; "B" still gives A and B. A string without a partner gives no pair. Spaces right
    // after a percent sign go, which turns "a % d" into "a %d", while a string that begins with a
    // percent sign gets a space in front.
    const ReaderCase cases[] = {
        {"plain", "\"Open\" = \"Öffnen\";\n\"Close\" = \"Schließen\";", {{"Open", "Öffnen"}, {"Close", "Schließen"}}},
        {"anything between", "/* menu */ \"A\" junk = ; \"B\";\n// x\n\"C\"\t=\t\"D\"", {{"A", "B"}, {"C", "D"}}},
        {"percent gets a space", "\"%ld items\" = \"%ld Elemente\";", {{" %ld items", " %ld Elemente"}}},
        {"no space before a closing mark", "\"100%\" = \"100 %\";", {{"100%", "100 %"}}},
        {"spaces after a percent dropped", "\"a % d\" = \"b %  d\";", {{"a %d", "b %d"}}},
        {"escaped quotes", "\"say \\\"hi\\\"\" = \"sag \\\"hallo\\\"\";", {{"say \"hi\"", "sag \"hallo\""}}},
        {"two backslashes drop both", "\"x\\\\y\" = \"z\";", {{"xy", "z"}}},
        {"unclosed translation ends the file", "\"A\" = \"B\"; \"Open\" = \"Öff", {{"A", "B"}}},
        {"lone English ends the file", "\"A\" = \"B\"; \"C\"", {{"A", "B"}}},
        {"backslash at the very end", "\"A\" = \"B\\", {}},
        {"long strings read whole", "\"" + longText + "\" = \"" + longText + "\"", {{longText, longText}}},
        {"empty", "", {}},
    };
    for (const ReaderCase &c : cases)
        EXPECT_EQ(quotedPairs(c.text), c.expected) << c.name;
}

TEST(TranslationFiles, CsvLinesSplitAsTheirRulesSay)
{
    // The first field is the English text and the last of two or three is the translation, so
    // a,b,c gives a and c. Quotes protect a comma, a doubled quote or a backslash before it gives
    // a plain one, and a carriage return is dropped only as part of a line break. An unclosed
    // quote or a missing field leaves an empty translation, but the pair is still reported.
    const ReaderCase cases[] = {
        {"plain", "Open,Öffnen\nClose,Schließen\n", {{"Open", "Öffnen"}, {"Close", "Schließen"}}},
        {"third field wins", "a,b,c\n", {{"a", "c"}}},
        {"quoted comma kept", "\"a,b\",c\n", {{"a,b", "c"}}},
        {"both quoted", "\"a\",\"b\"\n", {{"a", "b"}}},
        {"unclosed quote drops the translation", "a,\"b\n", {{"a", ""}}},
        {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
        {"backslash escapes a quote", "a\\\"b,c\n", {{"a\"b", "c"}}},
        {"CRLF belongs to the break", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"last line without a break", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"empty lines make no pair", "\n\na,b\n\n", {{"a", "b"}}},
        {"one field", "lonely\n", {{"lonely", ""}}},
        {"a CR inside stays", "a\rb,c\n", {{"a\rb", "c"}}},
    };
    for (const ReaderCase &c : cases)
        EXPECT_EQ(csvPairs(c.text), c.expected) << c.name;
}

TEST(TranslationFiles, ReadersSurviveBinaryAndNuls)
{
    std::string bytes;
    // The factor is odd, so every run of 256 steps yields each byte value once. The 4096 steps go
    // through all of them 16 times, quotes, commas, backslashes and nulls included.
    for (int i = 0; i < 4096; ++i)
        bytes.push_back(static_cast<char>((i * 7919) & 0xff));
    // The length is given because a string built from a bare literal would end at its first null.
    // The 12 also counts the literal's own terminator, so the text ends in a null byte too.
    bytes += std::string("\0\"a\0\" = \"b\"", 12);
    // The pairs from these bytes are not checked; the two calls only have to return without a bad
    // read.
    quotedPairs(bytes);
    csvPairs(bytes);
    // A null inside quotes is ordinary text, so the English side comes back three bytes long. A
    // reader that relied on a terminator would stop after the "a".
    EXPECT_EQ(quotedPairs(std::string("\"a\0b\" = \"c\"", 12)), (Pairs{{std::string("a\0b", 3), "c"}}));
}

TEST(TranslationFiles, ATranslationMustTakeTheSameArguments)
{
    struct Case {
        const char *english;
        const char *translation;
        bool agree;
    };
    // Formats agree when they take the same arguments, matched by position and by type as passed.
    // Thus %c and %hhd agree, both being passed as int, but %d and %ld do not. Numbered
    // conversions may change the order, though "%2$d von %2$d" leaves the string unused and "%1$s
    // %s" mixes two styles. %n is refused even when both sides have it, a * counts as one more
    // argument, and %% as none.
    const Case cases[] = {
        {"Hello", "Hallo", true},
        {"%ld of %s", "%ld von %s", true},
        {"%ld of %s", "%s von %ld", false},
        {"%d files", "%s Dateien", false},
        {"%d files", "%ld Dateien", false},
        {"%d files", "Dateien", false},
        {"%1$s of %2$d", "%2$d von %1$s", true},
        {"%s of %d", "%2$d von %1$s", true},
        {"%s of %d", "%2$d von %2$d", false},
        {"%s", "%s%n", false},
        {"%s%n", "%s%n", false},
        {"%s", "%s %%", true},
        {"%5.2f", "%.3f", true},
        {"%*d", "%d", false},
        {"%*d", "%*d", true},
        {"100%", "100 %", true},
        {"%s", "%q", false},
        {"%ls", "%s", false},
        {"%c", "%hhd", true},
        {"%p", "%p", true},
        {"%s", "%1$s %s", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zov::app::translationFormatsAgree(c.english, c.translation), c.agree)
            << c.english << " / " << c.translation;
}

TEST(Languages, TheCodeComesFromTheLocaleVariablesAsGettextReadsThem)
{
    using Vars = std::map<std::string, std::string>;
    struct Case {
        Vars vars;
        const char *code;
    };
    // LC_ALL goes before LC_MESSAGES and that before LANG, and an empty variable counts as unset.
    // LANGUAGE is heeded only when the locale found is not C or POSIX, and its first entry wins:
    // "sv:de" gives sv, while ":de" starts with an empty entry and falls back to the locale. The
    // code set and the modifier are cut off and the underscore becomes a hyphen, so fr_FR@euro
    // gives fr-FR.
    const Case cases[] = {
        {{}, "en"},
        {{{"LANG", "C"}}, "en"},
        {{{"LANG", "POSIX"}, {"LANGUAGE", "de"}}, "en"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "en"},
        {{{"LANG", "de_DE.UTF-8"}}, "de-DE"},
        {{{"LANG", "pt_BR.UTF-8"}}, "pt-BR"},
        {{{"LC_ALL", "fr_FR@euro"}, {"LANG", "de_DE"}}, "fr-FR"},
        {{{"LC_MESSAGES", "es_ES.UTF-8"}, {"LANG", "de_DE"}}, "es-ES"},
        {{{"LC_ALL", ""}, {"LANG", "it_IT"}}, "it-IT"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "sv:de"}}, "sv"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", ":de"}}, "de-DE"},
    };
    for (const Case &c : cases) {
        // The variables come through this callback and not from the process, so no row has to
        // touch the real environment. An empty string stands for an unset variable.
        std::string code = zov::platform::preferredLanguageCode([&](const char *name) {
            auto found = c.vars.find(name);
            return found == c.vars.end() ? std::string() : found->second;
        });
        EXPECT_EQ(code, c.code) << (c.vars.count("LANG") ? c.vars.at("LANG") : "");
    }
}

TEST(Languages, NamesComeFromTheDisplayLocale)
{
    // The ICU default locale belongs to the whole process. It is copied as a string, because the
    // setter may replace what the pointer refers to, and put back at the end.
    std::string saved = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault("en_US", &status);
    EXPECT_EQ(zov::platform::languageName("de"), "German");
    // The region is left out of the name, and the codes may be joined by a hyphen or an
    // underscore. An unknown or empty code gives an empty name instead of the code itself.
    EXPECT_EQ(zov::platform::languageName("pt-BR"), "Portuguese");
    EXPECT_EQ(zov::platform::languageName("sv_SE"), "Swedish");
    EXPECT_EQ(zov::platform::languageName("xx"), "");
    EXPECT_EQ(zov::platform::languageName(""), "");
    uloc_setDefault("de_DE", &status);
    EXPECT_EQ(zov::platform::languageName("fr"), "Französisch");
    char *name = nullptr;
    // For an unknown code the C function still hands out an allocated, empty string, which the
    // caller has to free.
    cocoa_utils_getnameforlanguagecode("xx", &name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "");
    sysmem_freeptr(name);
    uloc_setDefault(saved.c_str(), &status);
}

/* The program's start-up saved LANG=fr_FR.UTF-8 (tests/app/environment.cpp). */
TEST(Languages, ThePreferredLanguageIsTheOneTheProgramWasLaunchedWith)
{
    std::string saved = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    // The name is given in the display language, so the locale is fixed to English for "French" to
    // be the right answer.
    uloc_setDefault("en_US", &status);
    t_symbol *code = nullptr;
    t_symbol *name = nullptr;
    translation_getpreferredlanguage(&code, &name);
    // Symbols are unique for their text, so comparing the pointers compares the names.
    EXPECT_EQ(code, sym("fr-FR"));
    EXPECT_EQ(name, sym("French"));
    uloc_setDefault(saved.c_str(), &status);
}

/* A "de" translation in "Translations" of the shared program folder (the application folder
   has no "translations"), a fresh preferences folder for each test. */
class Translations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything that outlives a test is saved or cleared here: the locale, the variable, the
        // translations folder, the loaded translation and the collected console lines.
        savedLocale_ = uloc_getDefault();
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault("en_US", &status);
        if (const char *old = std::getenv("XDG_CONFIG_HOME"))
            oldConfig_ = old;
        // The variable has to point at the fresh folder before the first translation call, or a
        // test would read and write the preferences of whoever runs it.
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        char shared[MAX_PATH_CHARS] = "";
        ASSERT_EQ(path_toabsolutesystempath(path_systemzovfolder(), "", shared), 0);
        translations_ = fs::path(shared) / "Translations";
        // The shared program folder is the same for all tests, unlike the preferences folder, so
        // what an interrupted run left behind is removed first.
        fs::remove_all(translations_);
        // This forgets the loaded translation, so that translation_init in the test body starts as
        // a newly launched program would.
        zov::app::resetTranslationForTests();
        zovtest::consoleLines();
    }
    void TearDown() override
    {
        // The translation is dropped before its files are deleted and the environment is restored,
        // so the next test inherits none of it.
        zov::app::resetTranslationForTests();
        fs::remove_all(translations_);
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        UErrorCode status = U_ZERO_ERROR;
        uloc_setDefault(savedLocale_.c_str(), &status);
    }

    // Writes the whole translation: two string files and the other files that the lookups ask for
    // by name. It has to run before translation_init for its texts to be loaded.
    void makeGerman() const
    {
        fs::path de = translations_ / "de";
        fs::create_directories(de / "interfaces");
        fs::create_directories(de / "help" / "trhelpsub");
        // The entry for "%d files" is wrong on purpose: its translation takes a string where the
        // English takes an int, so loading must refuse it and count it.
        write(de / "Localizable.strings", "/* menus */\n\"Open\" = \"Öffnen\";\n\"Language\" = \"Sprache\";\n"
                                          "\"%d files\" = \"%s Dateien\";\n\"Quit\" = \"Beenden\";\n");
        // "Open" appears here again. "L" sorts before "m" in byte order, so this file is read
        // after Localizable.strings and its "Öffnen!" replaces "Öffnen". The line "lonely" has no
        // translation, and the last line ends without a break.
        write(de / "more.csv", "Close,Schließen\r\n%s: no such translation,%s: keine solche Übersetzung\r\n"
                               "Open,Öffnen!\r\nlonely\r\n%ld of %ld,%ld von %ld");
        write(de / "versioninfo.json", "{ \"version\" : 3 }");
        write(de / "browser.js", "var t = {};");
        write(de / "interfaces" / "zovinterface.json", "{}");
        write(de / "help" / "trhelpsub" / "page.txt", "Hilfe");
    }
    // Puts the preference file in place as an earlier run would have left it. A choice counts as
    // stored only if it is written before translation_init; written later, it stands for a change
    // by another program.
    void choose(const std::string &json) const
    {
        fs::create_directories(preferencesFolder());
        write(preferencesFolder() / "translation.zovpref", json);
    }
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on return. It creates no folders; callers make them first.
    static void write(const fs::path &file, const std::string &text) { std::ofstream(file, std::ios::binary) << text; }
    fs::path preferencesFolder() const { return config_.path() / "Ostrand" / "Zov 7"; }
    // Lists the names offered for the preference, in their order. If the attribute cannot be read
    // the list is empty, which fails the comparison in the caller.
    static std::vector<std::string> enumvals()
    {
        long count = 0;
        // The null pointer and zero count ask the call to allocate the atoms, which are freed
        // below once their names are copied.
        t_atom *atoms = nullptr;
        std::vector<std::string> names;
        if (object_attr_attr_getvalueof(zov::app::zovObject(), sym("translation"), sym("enumvals"), &count, &atoms) ==
            0) {
            for (long i = 0; i < count; ++i)
                names.push_back(atom_getsym(atoms + i)->s_name);
            sysmem_freeptr(atoms);
        }
        return names;
    }

    TemporaryFolder config_;
    std::string oldConfig_;
    std::string savedLocale_;
    fs::path translations_;
};

TEST_F(Translations, WithoutTranslationsEveryTextIsItsOwnAndOnlyEnglishIsListed)
{
    // The stored choice names a translation that has no folder, so start-up has to fall back to
    // English.
    choose("{ \"current_translation\" : \"de\" }");
    translation_init();
    const char *open = "Open";
    // This compares pointers, not texts: without a translation the caller gets its own string
    // back, not a copy.
    EXPECT_EQ(str_tr(open), open);
    EXPECT_EQ(zov::translationTable(), nullptr);
    translation_initpreferences();
    EXPECT_EQ(enumvals(), (std::vector<std::string>{"English (en)"}));
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    EXPECT_EQ(translation_getbrowsertranslation(name, &path), -1);
}

TEST_F(Translations, TheChosenTranslationIsLoadedAtStartUp)
{
    makeGerman();
    choose("{ \"current_translation\" : \"de\" }");
    translation_init();
    EXPECT_STREQ(str_tr("Close"), "Schließen");
    EXPECT_STREQ(str_tr("Open"), "Öffnen!") << "the later file in byte order wins";
    EXPECT_EQ(gensym_tr("Quit"), sym("Beenden"));
    EXPECT_STREQ(str_tr("Save"), "Save");
    EXPECT_STREQ(str_tr("lonely"), "lonely") << "an empty translation is not stored";
    EXPECT_STREQ(str_tr("%d files"), "%d files") << "a translation taking other arguments is refused";
    char out[128];
    // The format itself is looked up first and the arguments are filled in afterwards, so the
    // result shows that the translated format was used.
    zov::snprintf_tr(out, sizeof out, "%s: no such translation", "xx");
    EXPECT_STREQ(out, "xx: keine solche Übersetzung");
    sprintf_tr(out, "%ld of %ld", 1L, 2L);
    EXPECT_STREQ(out, "1 von 2");

    // One entry is expected, the "%d files" line whose translation takes other arguments. The
    // message is looked for among all console texts because loading may print others.
    bool counted = false;
    for (const std::string &line : zovtest::consoleTexts())
        counted |= line.find("Localizable.strings: 1 entries refused") != std::string::npos;
    EXPECT_TRUE(counted);

    /* what the interface loader and preferences_define ask */
    EXPECT_EQ(zov::app::translated("Language"), sym("Sprache"));
    // Label and category are given in English and must be stored translated, so the translation
    // has to be loaded before preferences are defined.
    preferences_define("pt_trlabel", "long", "Open", nullptr, "Close", 0, nullptr, nullptr, 0);
    t_object *attr = object_attr_get(zov::app::zovObject(), sym("pt_trlabel"));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(object_attr_getsym(attr, sym("label")), sym("Öffnen!"));
    EXPECT_EQ(object_attr_getsym(attr, sym("category")), sym("Schließen"));

    translation_initpreferences();
    EXPECT_EQ(enumvals(), (std::vector<std::string>{"English (en)", "German (de)"}));
    long count = 0;
    t_atom *value = nullptr;
    ASSERT_EQ(object_attr_getvalueof(zov::app::zovObject(), sym("translation"), &count, &value), 0);
    ASSERT_EQ(count, 1);
    // The value is the code as it stood in the file, although the list offers the same language as
    // "German (de)".
    EXPECT_EQ(atom_getsym(value), sym("de"));
    sysmem_freeptr(value);
}

TEST_F(Translations, AChoiceTakesEffectAtTheNextStart)
{
    makeGerman();
    // No preference file exists yet, so the program starts in English with German merely on offer.
    translation_init();
    translation_initpreferences();
    t_atom choice;
    atom_setsym(&choice, sym("German (de)"));
    object_attr_setvalueof(zov::app::zovObject(), sym("translation"), 1, &choice);
    // Setting the attribute saves the choice but leaves the loaded texts alone, so "Close" is
    // still English.
    EXPECT_STREQ(str_tr("Close"), "Close");
    std::string saved = readFile(preferencesFolder() / "translation.zovpref");
    // The choice is saved in the words in which it was made, name and code together.
    EXPECT_NE(saved.find("\"current_translation\" : \"German (de)\""), std::string::npos) << saved;

    // Resetting and initializing again stands for a restart. The saved "German (de)" must now lead
    // to the same folder as a plain "de".
    zov::app::resetTranslationForTests();
    translation_init();
    EXPECT_STREQ(str_tr("Close"), "Schließen");

    translation_set(sym("English (en)"));
    EXPECT_STREQ(str_tr("Close"), "Schließen") << "still German until the next start";
    zov::app::resetTranslationForTests();
    translation_init();
    EXPECT_STREQ(str_tr("Close"), "Close");
}

/* Start-up sets the preference to its stored value: a file that already holds that choice is
   left as it is (the writer's layout would differ from these bytes), any other is written, also
   one that another program changed after it was read. */
TEST_F(Translations, TheFileIsWrittenOnlyWhenItDoesNotHoldTheChoice)
{
    makeGerman();
    struct Case {
        const char *read;    /* at start-up; nullptr: no file */
        const char *changed; /* replaces it before the choice is set; nullptr: unchanged */
        const char *chosen;
        bool kept;
    };
    // Other keys do not matter as long as the file is the one read at start-up: the second row is
    // kept with its "other". The fifth row still names German, yet it is written, because its text
    // changed after it was read.
    const Case cases[] = {
        {"{\"current_translation\":\"German (de)\"}", nullptr, "German (de)", true},
        {"{\"current_translation\":\"German (de)\",\"other\":1}", nullptr, "German (de)", true},
        {"{\"current_translation\":\"English (en)\"}", nullptr, "German (de)", false},
        {"{\"current_translation\":\"German (de)\"}", "{\"current_translation\":\"English (en)\"}", "German (de)",
         false},
        {"{\"current_translation\":\"German (de)\"}", "{\"current_translation\":\"German (de)\",\"other\":1}",
         "German (de)", false},
        {"not json at all {", nullptr, "German (de)", false},
        {nullptr, nullptr, "German (de)", false},
    };
    for (const Case &c : cases) {
        const std::string label = std::string(c.read ? c.read : "no file") + " then " + (c.changed ? c.changed : "-");
        zov::app::resetTranslationForTests();
        // Both files are removed so that no row sees the file saved by the row before it, or the
        // copy set aside by the unreadable one.
        fs::remove(preferencesFolder() / "translation.zovpref");
        fs::remove(preferencesFolder() / "translation.zovpref.unreadable");
        if (c.read)
            choose(c.read);
        translation_init();
        // The change has to fall between start-up and the choice; made earlier, it would simply be
        // the file that was read.
        if (c.changed)
            choose(c.changed);
        // This is the text on disk just before the choice is set, empty if there is no file.
        const std::string before = c.changed ? c.changed : c.read ? c.read : "";
        translation_set(sym(c.chosen));
        std::string saved = readFile(preferencesFolder() / "translation.zovpref");
        if (c.kept) {
            EXPECT_EQ(saved, before) << label;
        } else {
            // A written file differs from the old one even when it names the same language,
            // because the writer puts spaces around the colon and the rows have none.
            EXPECT_NE(saved, before) << label;
            EXPECT_NE(saved.find(std::string("\"current_translation\" : \"") + c.chosen + "\""), std::string::npos)
                << label << ": " << saved;
        }
    }
}

TEST_F(Translations, AnUnknownLanguageIsRefused)
{
    makeGerman();
    translation_init();
    // This drops what start-up printed, so that exactly one message, the refusal, is left to
    // count.
    zovtest::consoleLines();
    translation_set(sym("fr"));
    std::vector<std::string> texts = zovtest::consoleTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "fr: no such translation");
    // A refused choice must not be saved, so no preference file may appear.
    EXPECT_FALSE(fs::exists(preferencesFolder() / "translation.zovpref"));
}

TEST_F(Translations, AnUnreadablePreferenceFileIsMovedAsideBeforeASave)
{
    makeGerman();
    choose("not json at all {");
    translation_init();
    // A file that cannot be read counts as no choice, and the program starts in English.
    EXPECT_STREQ(str_tr("Close"), "Close");
    translation_set(sym("de"));
    // The old bytes have to survive under the other name, so that saving does not destroy what the
    // user may want to repair.
    EXPECT_EQ(readFile(preferencesFolder() / "translation.zovpref.unreadable"), "not json at all {");
    EXPECT_NE(readFile(preferencesFolder() / "translation.zovpref").find("\"de\""), std::string::npos);
}

TEST_F(Translations, TheActiveTranslationsFoldersComeFirst)
{
    makeGerman();
    choose("{ \"current_translation\" : \"de\" }");
    translation_init();
    // The folders added are those of the active translation, so translation_init has to come
    // first.
    translation_initpaths();
    short help = 0;
    ASSERT_EQ(nameinpath("trhelpsub", &help), 0);
    char real[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(help, "", real), 0);
    // The comparison asks the file system whether both names mean the same folder, so a symbolic
    // link or another spelling of the path does no harm.
    EXPECT_TRUE(fs::equivalent(real, translations_ / "de" / "help" / "trhelpsub")) << real;

    short interfaces = 0;
    // The answer depends on the file asked for: the translation has its own zovinterface.json, but
    // no zovmenus.json, which the next check uses.
    ASSERT_EQ(translation_getinterfacepath("zovinterface.json", &interfaces), 0);
    ASSERT_EQ(path_toabsolutesystempath(interfaces, "", real), 0);
    EXPECT_TRUE(fs::equivalent(real, translations_ / "de" / "interfaces")) << real;
    // Both outputs start from the same value, so the last comparison also holds if neither call
    // finds a folder and both leave their output alone.
    short standard = -7;
    interfaces = -7;
    EXPECT_EQ(translation_getinterfacepath("zovmenus.json", &interfaces), path_sysnameinpath("interfaces", &standard))
        << "another file is found where the standard interface files are";
    EXPECT_EQ(interfaces, standard);

    char name[MAX_FILENAME_CHARS] = "";
    short folder = 0;
    ASSERT_EQ(translation_getbrowsertranslation(name, &folder), 0);
    EXPECT_STREQ(name, "browser.js");
    ASSERT_EQ(path_toabsolutesystempath(folder, "", real), 0);
    EXPECT_TRUE(fs::equivalent(real, translations_ / "de")) << real;
    // TearDown deletes this folder, so it is taken off the search path first.
    path_removepath(help);
}

/* A translation's "tours" and "extras" folders join the search path whole, so what they hold
   is found by name. */
TEST_F(Translations, TheActiveTranslationsToursAndExtrasAreSearched)
{
    makeGerman();
    // The subfolders have names of their own, so finding them by name can only come from the
    // folders created here.
    fs::create_directories(translations_ / "de" / "tours" / "trtourssub");
    fs::create_directories(translations_ / "de" / "extras" / "trextrassub");
    write(translations_ / "de" / "tours" / "trtourssub" / "tour.txt", "Rundgang");
    write(translations_ / "de" / "extras" / "trextrassub" / "extra.txt", "Extra");
    choose("{ \"current_translation\" : \"de\" }");
    translation_init();
    translation_initpaths();
    for (const char *sub : {"trtourssub", "trextrassub"}) {
        short found = 0;
        ASSERT_EQ(nameinpath(sub, &found), 0) << sub;
        char real[MAX_PATH_CHARS] = "";
        ASSERT_EQ(path_toabsolutesystempath(found, "", real), 0);
        // The folder found is the subfolder, so its parent is compared. The third letter tells the
        // two apart: "trtourssub" has a t there and "trextrassub" an e.
        EXPECT_TRUE(fs::equivalent(fs::path(real).parent_path(), translations_ / "de" / (sub[2] == 't' ? "tours" : "extras")))
            << real;
    }
    for (const char *folder : {"tours", "extras"}) {
        short added = 0;
        char name[MAX_FILENAME_CHARS] = "";
        // The slash at the end makes the path name a folder and not a file inside one. A folder
        // that gives no path number is skipped, since there is nothing to remove.
        if (path_frompathname(((translations_ / "de" / folder).string() + "/").c_str(), &added, name) == 0)
            path_removepath(added);
    }
}

} // namespace

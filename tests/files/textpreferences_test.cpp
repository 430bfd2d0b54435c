/*
 * Exercises the text preference files and the remembered dialog folders from both ends: lines are
 * collected in a binbuf and written out, and files are read back and delivered as messages. For
 * each test the object bound to the symbol "zov" is replaced by a stub that records what it hears
 * in g_heard and hands "setdialogpath" on to the folder table. A round trip thus runs from
 * fileutils_savedialogpath through fileutils_saveprefs to the disk, then from fileutils_init
 * through the stub into the table again. The record, the table and the binding outlive a single
 * test, so the fixture resets them.
 */
#include "files/textpreferences.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filereplacement.h"
#include "files/charset.h"
#include "files/dialogfolders.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/symbols.h"
#include "loadertest.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using zovtest::LoaderTest;
using zovtest::readFile;
using zovtest::real;
using zovtest::writeFile;

// The folder as the program names it. The tests pass it through real() whenever they touch the
// disk themselves.
const std::string kPrefs = "/Users/someone/.config/Ostrand/Zov 7";

/* Stands for the application object: "setdialogpath" goes to the remembered folders, and
   every message heard is kept as text. */
struct t_prefreceiver {
    // The object header has to stay the first member, because the result of object_alloc is used
    // directly as a t_object pointer.
    t_object ob;
};

std::vector<std::string> g_heard;

// Gives the selector and its arguments joined by single blanks, such as "setslop 5". An atom that
// is not a symbol is read as an integer, so a float argument would lose its fraction here.
std::string messageText(t_symbol *s, long argc, t_atom *argv)
{
    std::string text = s->s_name;
    for (long i = 0; i < argc; ++i) {
        text += " ";
        if (atom_gettype(argv + i) == ATOM_SYMBOL)
            text += atom_getsym(argv + i)->s_name;
        else
            text += std::to_string(atom_getlong(argv + i));
    }
    return text;
}

// Bound to "anything", so it receives selectors for which the class has no method of its own. The
// message is recorded before it is forwarded, so g_heard also shows lines whose folder is then
// refused. Comparing symbols by pointer works because gensym gives the same pointer for the same
// text.
void receiver_anything(t_prefreceiver *, t_symbol *s, long argc, t_atom *argv)
{
    g_heard.push_back(messageText(s, argc, argv));
    if (s == gensym("setdialogpath"))
        zov::files::setDialogPathFromAtoms(argc, argv);
}

class TextPreferences : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        // The class is made and registered once per process, on the first test, while the object
        // made from it is new for each test.
        static t_class *c = [] {
            t_class *k = class_new("prefreceiver", nullptr, nullptr, sizeof(t_prefreceiver), nullptr, 0);
            class_addmethod(k, zov::asMethod(&receiver_anything), "anything", ATOM_VARLIST, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        receiver = static_cast<t_object *>(object_alloc(c));
        // The old binding is kept before it is overwritten, so that TearDown can put it back.
        previousZov = static_cast<t_object *>(gensym("zov")->s_thing);
        gensym("zov")->s_thing = receiver;
        g_heard.clear();
        zov::files::clearDialogFolders();
        std::filesystem::remove_all(real(kPrefs));
        ASSERT_EQ(preferences_path(nullptr, 1, &prefs), 0);
    }
    // The binding goes back before the receiver is freed. In the other order "zov" would point at
    // a freed object for a moment. The base class is torn down last because the steps above it
    // still use the kernel it set up.
    void TearDown() override
    {
        gensym("zov")->s_thing = previousZov;
        object_free(receiver);
        zov::files::clearDialogFolders();
        LoaderTest::TearDown();
    }
    /* A folder under this test's folder, and its path id. */
    short makeFolder(const std::string &name)
    {
        zovtest::makeFolders(base + "/" + name);
        return zovtest::folderId(base + "/" + name);
    }

    t_object *receiver = nullptr;
    t_object *previousZov = nullptr;
    short prefs = 0;
};

// The format string gives the type of each argument that follows: s for a symbol, l for an
// integer, f for a float. The first three writers put "zov" in front, and addoption also adds
// "setoption", while addraw writes just the words it was given.
TEST_F(TextPreferences, EachWriterAddsItsLine)
{
    t_binbuf *b = textpreferences_open();
    textpreferences_add(b, "sls", gensym("setslop"), 5, gensym("fast"));
    textpreferences_addoption(b, "sl", gensym("colors"), 1);
    textpreferences_addrect(b, "windowrect", 10, 20, 300, 400);
    textpreferences_addraw(b, "ssf", gensym("midi"), gensym("in"), 1.5);
    ASSERT_EQ(textpreferences_close(b, "lines.txt", folder), 0);
    EXPECT_EQ(readFile(base + "/lines.txt"), "zov setslop 5 fast;\n"
                                             "zov setoption colors 1;\n"
                                             "zov windowrect 10 20 300 400;\n"
                                             "midi in 1.5;\n");
    t_fileinfo info{};
    ASSERT_EQ(path_fileinfo("lines.txt", folder, &info), 0);
    EXPECT_EQ(info.type, zovtest::code("TEXT"));
}

// The first word of a line names the receiver and is not part of the message: "zov setslop 5;" is
// heard as "setslop 5".
TEST_F(TextPreferences, ReadSendsEachLineToTheApplicationObject)
{
    writeFile(real(kPrefs) + "/some.txt", "zov setslop 5;\nzov fontmap Geneva Arial;\n");
    EXPECT_EQ(textpreferences_read("some.txt", 0, 0), 0);
    EXPECT_EQ(g_heard, (std::vector<std::string>{"setslop 5", "fontmap Geneva Arial"}));
}

TEST_F(TextPreferences, ReadRules)
{
    // The two files share a name but hold 5 and 6, so the value heard at the end of the test tells
    // which folder was read.
    writeFile(real(kPrefs) + "/some.txt", "zov setslop 5;\n");
    writeFile(base + "/some.txt", "zov setslop 6;\n");

    // Only the preferences folder is read: any other path id reads nothing.
    EXPECT_EQ(textpreferences_read("some.txt", folder, 1), 0);
    EXPECT_TRUE(g_heard.empty());

    // A missing file is -1, reported only when asked.
    EXPECT_EQ(textpreferences_read("missing.txt", 0, 0), -1);
    EXPECT_TRUE(consoleTexts().empty());
    EXPECT_EQ(textpreferences_read("missing.txt", 0, 1), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"textprefernces_default: not longer supported"});

    // Emptied so that the next comparison sees the single line from textpreferences_default and
    // not the one reported above.
    zov::ConsoleSink::instance().clear();
    EXPECT_EQ(textpreferences_default(nullptr), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"textprefernces_default: not longer supported"});
    EXPECT_TRUE(g_heard.empty());

    // The default path is put back after the load.
    path_setdefault(folder, 0);
    EXPECT_EQ(textpreferences_read("some.txt", 0, 0), 0);
    EXPECT_EQ(path_getdefault(), folder);
    EXPECT_EQ(g_heard, std::vector<std::string>{"setslop 5"});
}

// The 200 lines come to 3290 bytes, from "zov setslop 0;" with 15 bytes including its newline up
// to 17 bytes for three digits. That is far beyond the limit of 64, so the write has to fail
// partway.
TEST_F(TextPreferences, AFailedWriteKeepsTheOldFileAndAnswersTheError)
{
    writeFile(base + "/kept.txt", "zov old;\n");
    t_binbuf *b = textpreferences_open();
    for (int i = 0; i < 200; ++i)
        textpreferences_add(b, "sl", gensym("setslop"), i);
    short err = 0;
    {
        // The limit covers the close alone. The checks after the block run without it.
        zovtest::FileSizeLimit limit(64);
        err = textpreferences_close(b, "kept.txt", folder);
    }
    EXPECT_NE(err, 0);
    EXPECT_EQ(readFile(base + "/kept.txt"), "zov old;\n");
    EXPECT_EQ(consoleTexts().size(), 1u);
}

TEST_F(TextPreferences, DialogFoldersRoundTripWithAwkwardNames)
{
    // Each awkward name tests whether the text format keeps it whole: a semicolon ends a line in
    // the file, blanks separate words, and a dollar or quote can carry meaning of its own. "50%"
    // holds the escape character of the encoded form, yet it must be written plainly.
    const std::vector<std::string> names = {
        // A name holding '\\' cannot name a Linux folder in this program's path names.
        "plain", "semi;colon", "com,ma", "dollar$1", "$2 start", "quote\"d", "it's",
        "two  blanks", "line\nfeed", "#1", "brace{}", "caf\xc3\xa9", "bad\xff\xfeutf8", "50%",
    };
    std::vector<short> ids;
    // Counting the code up changes its last letter, so the 14 names get the keys "kaaa" to "kaan".
    uint32_t key = zovtest::code("kaaa");
    for (const std::string &name : names) {
        ids.push_back(makeFolder(name));
        fileutils_savedialogpath(key++, ids.back(), 0);
    }
    // A fifteenth record, on the first folder again, whose key ends in blanks. The file must show
    // the key without them and reading must restore them.
    fileutils_savedialogpath(zovtest::code("ab  "), ids[0], 0);
    ASSERT_EQ(fileutils_saveprefs(), 0);
    const std::string text = readFile(real(kPrefs) + "/zovdialogpaths.txt");
    EXPECT_NE(text.find("setdialogpath ab \""), std::string::npos);
    // Only the name that is not UTF-8 is written encoded, so the file stays UTF-8 and no name
    // in it is read back as Mac Roman.
    EXPECT_EQ(text.find("urlencoded"), text.rfind("urlencoded"));
    EXPECT_NE(text.find("bad%FF%FEutf8"), std::string::npos) << text;
    EXPECT_NE(text.find("caf\xc3\xa9"), std::string::npos) << text;

    // The table is copied before it is cleared, so the records compared below can have come only
    // from the file that fileutils_init reads.
    std::vector<t_dialogpath> saved = zov::files::dialogFolders();
    zov::files::clearDialogFolders();
    fileutils_init();

    const std::vector<t_dialogpath> read = zov::files::dialogFolders();
    // Records are compared by index, so the order of the table has to survive the round trip as
    // well.
    ASSERT_EQ(read.size(), saved.size());
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i + 1 < names.size() ? names[i] : "ab");
        EXPECT_EQ(read[i].d_key, saved[i].d_key);
        EXPECT_EQ(read[i].d_path, saved[i].d_path);
        EXPECT_EQ(read[i].d_cancelled, 0);
    }
    // Every line reached "zov" as "setdialogpath", and nothing else did.
    EXPECT_EQ(g_heard.size(), saved.size());
    for (const std::string &heard : g_heard)
        EXPECT_EQ(heard.rfind("setdialogpath ", 0), 0u) << heard;
}

// "keep" and "canc" name the same existing folder, so the cancelled flag alone decides between
// them. "gone" is not cancelled but loses its folder before the save.
TEST_F(TextPreferences, CancelledAndVanishedFoldersAreNotWritten)
{
    const short kept = makeFolder("kept");
    const short gone = makeFolder("gone");
    fileutils_savedialogpath(zovtest::code("keep"), kept, 0);
    fileutils_savedialogpath(zovtest::code("canc"), kept, 1);
    fileutils_savedialogpath(zovtest::code("gone"), gone, 0);
    // Deleted after it was remembered, so the table still holds the path id when the preferences
    // are saved.
    std::filesystem::remove_all(base + "/gone");
    ASSERT_EQ(fileutils_saveprefs(), 0);

    zov::files::clearDialogFolders();
    fileutils_init();
    const auto read = zov::files::dialogFolders();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].d_key, zovtest::code("keep"));
    EXPECT_EQ(read[0].d_path, kept);
}

TEST_F(TextPreferences, SetDialogPathRefusesBadKeysAndPaths)
{
    const short f = makeFolder("f");
    char name[2048];
    ASSERT_EQ(path_topathname(f, "", name), 0);
    struct Case {
        const char *key;
        const char *path;
    };
    // Covers an empty key, a key of more than four characters, a null on either side, a path that
    // leads nowhere and an empty path. The table is checked once after all of them, so a single
    // accepted case fails the test.
    const Case refused[] = {
        {"", name}, {"toolong", name}, {"abcd", nullptr}, {nullptr, name}, {"abcd", "Nowhere:/not/here"},
        {"abcd", ""},
    };
    for (const Case &c : refused)
        fileutils_setdialogpath(c.key, c.path);
    EXPECT_TRUE(zov::files::dialogFolders().empty());

    // A short key is padded with blanks; the same key twice keeps one record, the later folder.
    const short g = makeFolder("g");
    char other[2048];
    ASSERT_EQ(path_topathname(g, "", other), 0);
    fileutils_setdialogpath("ab", name);
    fileutils_setdialogpath("ab", other);
    const auto records = zov::files::dialogFolders();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].d_key, zovtest::code("ab  "));
    short found = 0;
    EXPECT_EQ(fileutils_getdialogpath(zovtest::code("ab  "), &found), 0);
    EXPECT_EQ(found, g);
    EXPECT_EQ(fileutils_getdialogpath(zovtest::code("none"), &found), -1);
}

TEST_F(TextPreferences, EncodedDialogPathsDecodeOnlyWhenWellFormed)
{
    const short f = makeFolder("x y");
    char name[2048];
    ASSERT_EQ(path_topathname(f, "", name), 0);
    // Percent-encoding turns a byte into at most three characters, so a full name buffer of 2048
    // needs up to 6144, which fits.
    char encoded[6200];
    charset_urlencode(name, encoded);
    auto words = [](std::vector<const char *> texts) {
        std::vector<t_atom> atoms(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
            atom_setsym(&atoms[i], gensym(texts[i]));
        return atoms;
    };
    struct Case {
        std::vector<const char *> words;
        bool remembered;
    };
    // The cases below keep bare pointers into these three strings, so the strings must outlive the
    // loop. They end in an escape cut short, an escape for a zero byte, and an escape that is not
    // hexadecimal.
    const std::string cut = std::string(encoded) + "%4";
    const std::string nul = std::string(encoded) + "%00";
    const std::string bad = std::string(encoded) + "%zz";
    // Acceptance needs exactly a key, a well-formed path and the marker "urlencoded". The rows
    // after the first each break one of these conditions, and each has its own key, so an earlier
    // success cannot hide a later failure.
    const Case cases[] = {
        {{"good", encoded, "urlencoded"}, true},
        {{"mark", encoded, "other"}, false},
        {{"cut ", cut.c_str(), "urlencoded"}, false},
        {{"nul ", nul.c_str(), "urlencoded"}, false},
        {{"hex ", bad.c_str(), "urlencoded"}, false},
        {{"many", encoded, "urlencoded", "more"}, false},
        {{"one "}, false},
    };
    for (const Case &c : cases) {
        std::vector<t_atom> atoms = words(c.words);
        zov::files::setDialogPathFromAtoms(static_cast<long>(atoms.size()), atoms.data());
        short found = 0;
        // Starts as four blanks and a terminator. At most four characters are copied over it, so a
        // shorter key would stay padded and the terminator remains.
        char key[5] = "    ";
        std::memcpy(key, c.words[0], std::min<size_t>(4, std::strlen(c.words[0])));
        EXPECT_EQ(fileutils_getdialogpath(zovtest::code(key), &found), c.remembered ? 0 : -1) << c.words[0];
        if (c.remembered) {
            EXPECT_EQ(found, f);
        }
    }
    // A number where a word belongs remembers nothing.
    t_atom mixed[2];
    atom_setsym(mixed, gensym("num "));
    atom_setlong(mixed + 1, 5);
    zov::files::setDialogPathFromAtoms(2, mixed);
    EXPECT_EQ(fileutils_getdialogpath(zovtest::code("num "), nullptr), -1);
}

} // namespace

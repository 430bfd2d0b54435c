/* The interface language: available translations, the active one, its string files, its
   folders on the search path and the "translation" preference.

   Everything here runs on the main thread during start-up and in the preference's setter;
   the lookup table is filled first and published read-only afterwards, so lookups from any
   thread take no lock. A translation is a folder named by its language code inside
   "translations" of the application folder, else "Translations" of the shared program folder
   (the first found: the build ships none, which would hide the user's).

   A pair whose translation would take other printf arguments than the English (or writes
   through "%n") is refused and the English kept; one warning per file counts them. A pair with
   an empty translation is not stored either: the interface would show nothing. */
#include "app/translation.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/interfacetranslation.h"
#include "app/preferences.h"
#include "app/startup.h"
#include "app/translationfiles.h"
#include "app/translationstate.h"
#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "browser/filedatabase.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathinternal.h"
#include "files/pathtable.h"
#include "files/preferencesfolder.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "platform/languages.h"

namespace zov::app {

namespace {

// Packs the four characters with the first in the highest byte, so "TEXT" gives 0x54455854, ready
// to compare with the type a folder walk reports. The char[5] parameter accepts a literal of
// exactly four characters plus its terminator; the cast to uint8_t keeps a character above 127
// from spreading its sign bit into the other bytes.
constexpr uint32_t fourcc(const char (&t)[5])
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

constexpr const char *preferenceFileName = "translation.zovpref";
// The display form matters: languageKey reads "en" from inside the parentheses, and that is what
// isEnglish compares with.
constexpr const char *englishName = "English (en)";

// One folder of the translation that was put on the search path. Its name is kept so that the
// standard folder of that name can be found again when the substitution is undone.
struct Substitution {
    short path = 0;
    t_symbol *name = nullptr;
    // Set once the path has been taken off the search path, so that translation_restorepath does
    // not remove it a second time.
    short removed = 0;
};

// Held through unique_ptr in State, so the active and switched pointers stay valid when the vector
// grows.
struct Translation {
    t_symbol *name = nullptr; /* the folder's name, a language code */
    short folder = 0;
    std::vector<Substitution> substitutions;
    t_atom_long version = 0;
    short docsPath = 0;     /* the translation's "docs" put on the search path */
    short docsStandard = 0; /* the standard "docs" it replaced */
};

// The two language fields may differ: current is the recorded choice the preference shows, active
// is the translation whose strings were loaded. After translation_set, current changes while
// active keeps its value until the next start.
struct State {
    bool initialised = false;
    std::vector<std::unique_ptr<Translation>> translations;
    t_symbol *current = nullptr;
    // Null means English: nothing is published for lookups and the search paths are left alone.
    Translation *active = nullptr;
    Translation *switched = nullptr;
    short folder = 0;
    // The contents of the preference file, owned here. Stays null when there was no readable file,
    // until translation_set creates one.
    t_dictionary *preferences = nullptr;
    // The file exists but could not be read. The next write then moves it aside first instead of
    // replacing it.
    bool preferencesUnreadable = false;
    // Bare file names from every depth of the translation's "interfaces" folder; the set does not
    // record which subfolder a name came from.
    std::unordered_set<std::string> interfaceFiles;
    short interfacesPath = 0;
    t_hashtab *table = nullptr;
};

State &state()
{
    static State s;
    return s;
}

using zov::sym;
t_symbol *english() { return sym(englishName); }

/* The two characters that name a language: after '(' when there is one, else the first two. */
std::string_view languageKey(t_symbol *name)
{
    std::string_view text = name ? name->s_name : "";
    size_t open = text.find('(');
    if (open != std::string_view::npos)
        text = text.substr(open + 1);
    // "German (de)" and "de" both give "de", and "pt-BR" gives "pt", so regional forms of one
    // language share a key. The comparison made with it is case-sensitive.
    return text.substr(0, 2);
}

// Symbols are interned, so equal pointers settle the common case. The size test keeps two empty or
// one-letter names from matching each other by their short keys.
bool translation_matchname(t_symbol *a, t_symbol *b)
{
    if (a == b)
        return true;
    std::string_view ka = languageKey(a);
    return ka.size() == 2 && ka == languageKey(b);
}

// A null or empty name counts as English, and so does any name whose key is "en", such as "en-GB".
// Callers rely on this: once it returns false the name is known not to be null.
bool isEnglish(t_symbol *name) { return !name || !*name->s_name || translation_matchname(name, english()); }

// The first match in the order the folders were listed wins. The result stays owned by the state;
// null means that no folder has that language key.
Translation *translation_matchsym(t_symbol *name)
{
    for (auto &t : state().translations) {
        if (translation_matchname(t->name, name))
            return t.get();
    }
    return nullptr;
}

// Gives 0 alike for a missing file, an unreadable one and one without a "version" entry, so
// callers cannot tell these apart.
t_atom_long translation_lookforversion(short folder)
{
    t_dictionary *d = nullptr;
    t_atom_long version = 0;
    if (dictionary_read("versioninfo.json", folder, &d) == ZOV_ERR_NONE && d) {
        if (dictionary_getlong(d, sym("version"), &version) != ZOV_ERR_NONE)
            version = 0;
    }
    if (d)
        object_free(d);
    return version;
}

void translation_createversion(short folder, t_atom_long version)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return;
    dictionary_appendlong(d, sym("version"), version);
    if (t_zov_err err = dictionary_write(d, "versioninfo.json", folder))
        error("translation: error %ld writing versioninfo.json", static_cast<long>(err));
    object_free(d);
}

// A negative version means "read it from the folder"; zero or more is taken as given and also
// written into the folder. Start-up passes -1, so scanning the translations writes nothing to
// them.
void translation_add(t_symbol *name, short folder, t_atom_long version)
{
    auto t = std::make_unique<Translation>();
    t->name = name;
    t->folder = folder;
    if (version < 0) {
        t->version = translation_lookforversion(folder);
    } else {
        t->version = version;
        translation_createversion(folder, version);
    }
    state().translations.push_back(std::move(t));
}

// Calls visit once for each entry, and does nothing when the folder cannot be opened. The name
// lives in a buffer that the next step overwrites, so a visitor must copy or intern what it keeps.
// Each call has its own walk and buffer, which lets visitors recurse into subfolders.
template <typename Visit> void eachEntry(short folder, Visit visit)
{
    t_folderstate *walk = path_openfolder(folder);
    if (!walk)
        return;
    uint32_t type = 0;
    char name[MAX_FILENAME_CHARS];
    while (path_foldernextfile(walk, &type, name, 0))
        visit(type, name);
    path_closefolder(walk);
}

// Key and value are both interned symbols. The value is a t_symbol stored under the table's
// t_object pointer type, so whoever reads it must cast it back.
void storePair(t_hashtab *table, const std::string &english, const std::string &translation)
{
    hashtab_storeflags(table, gensym(english.c_str()), reinterpret_cast<t_object *>(gensym(translation.c_str())), 1);
}

// A file that cannot be opened is passed over silently, while a read error is reported. In both
// cases the table keeps what earlier files put there.
void translation_appendfile(const char *filename, short folder, t_hashtab *table)
{
    t_filehandle fh = nullptr;
    if (path_opensysfile(filename, folder, &fh, PATH_READ_PERM))
        return;
    t_handle text = sysmem_newhandle(0);
    t_zov_err err = text ? sysfile_readtextfile(fh, text, 0, TEXT_NULL_TERMINATE) : t_zov_err(-1);
    // Closed before the error is looked at, so the success and failure paths both release the
    // file.
    sysfile_close(fh);
    if (err || !text) {
        error("translation: error %ld reading %s", static_cast<long>(err), filename);
        if (text)
            sysmem_freehandle(text);
        return;
    }
    size_t size = sysmem_handlesize(text);
    // The handle's size includes the terminating null that the read asked for, so a text of 5
    // characters has size 6 and the view covers 5. The test for 0 keeps the subtraction from
    // wrapping round.
    std::string_view bytes(*text, size ? size - 1 : 0);
    long refused = 0;
    auto sink = [&](const std::string &englishText, const std::string &translation) {
        if (englishText.empty() || translation.empty())
            return;
        // "%ld files" takes a long and "%s" a text, so that pair is refused. "%d %s" against "%2$s
        // %1$d" is accepted, since the types agree position by position.
        if (!translationFormatsAgree(englishText, translation)) {
            ++refused;
            return;
        }
        storePair(table, englishText, translation);
    };
    if (std::strstr(filename, ".csv"))
        translation_processcsvfile(bytes, sink);
    else
        translation_processfile(bytes, sink);
    // The pairs were interned as symbols on the way in, so nothing still points into this text.
    sysmem_freehandle(text);
    if (refused)
        warn("translation: %s: %ld entries refused (their formatting differs from the English text)", filename,
             refused);
}

// Needs a non-null table, which translation_init checks first. Fills it before publishActiveTable
// runs, so that no lookup meets a half-filled table.
void translation_read(Translation *t)
{
    eachEntry(t->folder, [&](uint32_t type, const char *name) {
        if (type == fourcc("TEXT") || std::strstr(name, ".csv"))
            translation_appendfile(name, t->folder, state().table);
    });
}

/* "Name (code)", or the bare code when no name text could be made. */
t_symbol *translation_entryforlanguage(t_symbol *code)
{
    std::string name = platform::languageName(code->s_name);
    // languageKey takes the two characters after the parenthesis, which is how a menu entry such
    // as "German (de)" finds its way back to the folder "de".
    return sym((name + " (" + code->s_name + ")").c_str());
}

// Keeps a missing file apart from a damaged one: with no file both fields stay unset, while a file
// that exists but will not parse sets preferencesUnreadable.
void readPreferenceFile()
{
    State &s = state();
    short path = 0;
    if (preferences_path(nullptr, 0, &path) != 0)
        return;
    t_fileinfo info;
    if (path_fileinfo(preferenceFileName, path, &info) != 0)
        return;
    t_dictionary *d = nullptr;
    if (dictionary_read(preferenceFileName, path, &d) != ZOV_ERR_NONE || !d) {
        if (d)
            object_free(d);
        s.preferencesUnreadable = true;
        return;
    }
    s.preferences = d;
}

// Reads the dictionary in memory, so after translation_set it returns the new choice, not the
// language in use. Null when there is no dictionary or no such entry.
t_symbol *chosenName()
{
    t_symbol *choice = nullptr;
    if (state().preferences && dictionary_getsym(state().preferences, sym("current_translation"), &choice) != 0)
        choice = nullptr;
    return choice;
}

/* The file already holds the choice when it reads back with the same entries: start-up sets the
   preference to its stored value, and rewriting the file then (with its two syncs to disk) was
   most of the time start-up waited on the disk. */
bool fileHoldsChoice(t_symbol *name)
{
    State &s = state();
    short path = 0;
    // An unreadable file never counts as holding the choice; the write that follows is what moves
    // it aside.
    if (s.preferencesUnreadable || preferences_path(nullptr, 0, &path) != 0)
        return false;
    t_fileinfo info;
    if (path_fileinfo(preferenceFileName, path, &info) != 0)
        return false;
    t_dictionary *d = nullptr;
    bool same = false;
    if (dictionary_read(preferenceFileName, path, &d) == ZOV_ERR_NONE && d) {
        t_symbol *stored = nullptr;
        // The stored name is compared as an interned pointer. Of the other entries only the number
        // is compared, not their values. s.preferences must not be null here, which
        // translation_set sees to before calling.
        same = dictionary_getsym(d, sym("current_translation"), &stored) == 0 && stored == name &&
               dictionary_getentrycount(d) == dictionary_getentrycount(s.preferences);
    }
    if (d)
        object_free(d);
    return same;
}

void writePreferenceFile()
{
    State &s = state();
    short path = 0;
    if (short err = preferences_path(nullptr, 1, &path)) {
        error("translation: no preferences folder (error %d)", err);
        return;
    }
    // Must come before the write, which uses the same file name and would otherwise replace the
    // unreadable file. With the flag cleared, later writes go straight to the file.
    if (s.preferencesUnreadable) {
        moveUnreadableFileAside(preferenceFileName, path, "translation");
        s.preferencesUnreadable = false;
    }
    if (t_zov_err err = dictionary_write(s.preferences, preferenceFileName, path))
        error("translation: error %ld writing %s", static_cast<long>(err), preferenceFileName);
}

bool substitutes(const Translation *t, t_symbol *name)
{
    for (const Substitution &sub : t->substitutions) {
        if (sub.name == name)
            return true;
    }
    return false;
}

void translation_addtransubstantiation(Translation *t, short path, t_symbol *name)
{
    t->substitutions.push_back(Substitution{path, name, 0});
}

void translation_removepath(short path, bool withSubfolders)
{
    if (withSubfolders)
        path_removepath(path);
    else
        path_remove(&files::pathLists().search, path, 0);
}

// Works by bare folder name at every depth: a translated "filters" displaces whichever standard
// "filters" is on the search path, wherever the two lie in their trees. Standard folders without a
// translated namesake are not looked up and stay.
void translation_substitutesubpaths(Translation *t, short folder)
{
    eachEntry(folder, [&](uint32_t type, const char *name) {
        short sub = 0;
        if (type != fourcc("fold") || path_getpath(folder, name, &sub) != 0)
            return;
        translation_addtransubstantiation(t, sub, sym(name));
        short standard = 0;
        // The standard folder is looked up before the translated one is added, otherwise the
        // lookup could find the new folder under the same name. The comparison with sub covers a
        // translated folder that is already on the path.
        if (nameinpath(name, &standard) == 0 && standard != sub)
            translation_removepath(standard, true);
        path_addpath(sub, 1, 0);
        translation_substitutesubpaths(t, sub);
    });
}

// Swaps one folder as a whole, unlike the name-by-name substitution above. Both paths are
// remembered for translation_restorehierarchy; docsStandard stays 0 when nothing was displaced,
// and a translation without the folder leaves the standard one in place.
void translation_substitutehierarchy(Translation *t, const char *name)
{
    short own = 0;
    if (path_getpath(t->folder, name, &own) != 0)
        return;
    short standard = 0;
    if (path_sysnameinpath(name, &standard) == 0 && standard != own) {
        translation_removepath(standard, true);
        t->docsStandard = standard;
    }
    path_addpath(own, 1, 0);
    t->docsPath = own;
}

void translation_interfacetab_addfolder(short folder)
{
    eachEntry(folder, [&](uint32_t type, const char *name) {
        short sub = 0;
        if (type == fourcc("fold")) {
            if (path_getpath(folder, name, &sub) == 0)
                translation_interfacetab_addfolder(sub);
        } else {
            state().interfaceFiles.insert(name);
        }
    });
}

void translation_buildinterfacetab(Translation *t)
{
    State &s = state();
    // Cleared before the folder is looked for, so a translation without "interfaces" leaves an
    // empty set and path 0, and translation_getinterfacepath falls back to the standard folder.
    s.interfaceFiles.clear();
    s.interfacesPath = 0;
    short interfaces = 0;
    if (path_getpath(t->folder, "interfaces", &interfaces) != 0)
        return;
    s.interfacesPath = interfaces;
    translation_interfacetab_addfolder(interfaces);
}

void translation_restorehierarchy(Translation *t)
{
    if (t->docsStandard)
        path_addpath(t->docsStandard, 1, 0);
    if (t->docsPath)
        translation_removepath(t->docsPath, true);
    // Zeroing both makes a repeated call do nothing.
    t->docsStandard = t->docsPath = 0;
}

void translation_restorepath(Translation *old, const Translation *replacing)
{
    short support = path_getsupportpath();
    for (Substitution &sub : old->substitutions) {
        // The replacing translation has its own folder of this name, so the standard one must not
        // come back for it.
        if (replacing && substitutes(replacing, sub.name))
            continue;
        if (!sub.removed)
            translation_removepath(sub.path, true);
        short standard = 0;
        // The substitution did not record which standard folder it displaced, so that folder is
        // looked up again by name in the support folder.
        if (support && path_getpath(support, sub.name->s_name, &standard) == 0)
            path_addpath(standard, 1, 0);
    }
    old->substitutions.clear();
    translation_restorehierarchy(old);
    state().active = nullptr;
}

// Replaces standard folders by the translation's own, where it has them. For "help" and "content"
// only the subfolders are swapped in; "tours" and "extras" are put on the path themselves as well.
// For those two the standard parent goes without its subfolders, as translation_substitutesubpaths
// has already dealt with the ones that have a translated namesake.
void translation_switchpaths(Translation *t)
{
    State &s = state();
    if (s.switched && s.switched != t) {
        for (Substitution &sub : s.switched->substitutions) {
            if (!sub.removed)
                translation_removepath(sub.path, true);
            sub.removed = 1;
        }
    }
    for (const char *name : {"help", "content", "tours", "extras"}) {
        short own = 0;
        if (path_getpath(t->folder, name, &own) != 0)
            continue;
        translation_substitutesubpaths(t, own);
        if (std::strcmp(name, "tours") == 0 || std::strcmp(name, "extras") == 0) {
            short standard = 0;
            if (nameinpath(name, &standard) == 0 && standard != own)
                translation_removepath(standard, false);
            path_addpath(own, 1, 0);
        }
    }
    translation_substitutehierarchy(t, "docs");
    translation_buildinterfacetab(t);
    s.switched = t;
    // Has to follow the loop: translation_restorepath consults t's substitutions, which the loop
    // fills, to decide which standard folders may return.
    if (s.active && s.active != t)
        translation_restorepath(s.active, t);
}

void findTranslationsFolder()
{
    State &s = state();
    short folder = 0;
    short support = path_getsupportpath();
    short shared = path_systemzovfolder();
    // When neither place has the folder, s.folder stays 0, translation_init skips its scan and
    // English is the sole choice.
    if ((support && path_getpath(support, "translations", &folder) == 0) ||
        (shared && path_getpath(shared, "Translations", &folder) == 0))
        s.folder = folder;
}

// The table goes out before the translator is installed, so the translator is not in place ahead
// of its data. Without an active translation both are set to null.
void publishActiveTable()
{
    State &s = state();
    publishTranslationTable(s.active ? s.table : nullptr);
    setSymbolTranslator(s.active ? &symbol_tr : nullptr);
}

} // namespace

// Adds one file's pairs to the caller's table under the same refusal rules as start-up. A null
// name or table is ignored, and nothing is published.
void loadStringFile(const char *filename, short folder, t_hashtab *table)
{
    if (filename && table)
        translation_appendfile(filename, folder, table);
}

void resetTranslationForTests()
{
    State &s = state();
    // Lookups are cut off first, so that the published pointer does not outlive the table freed
    // below.
    publishTranslationTable(nullptr);
    setSymbolTranslator(nullptr);
    if (s.preferences)
        object_free(s.preferences);
    /* Tests reset between cases, when no lookup is running, so the table can go. */
    if (s.table)
        object_free(s.table);
    // Also clears initialised, so translation_init can run afresh.
    s = State();
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

// Finds the translations, then the stored choice, then loads and publishes that one language. Each
// early return leaves active null, so the interface stays English. The other start-up steps read
// the list and the active translation set up here, so this has to run before them.
void translation_init(void)
{
    State &s = state();
    if (s.initialised)
        return;
    s.initialised = true;
    s.table = hashtab_new(0);
    s.current = english();
    findTranslationsFolder();
    if (s.folder) {
        eachEntry(s.folder, [&](uint32_t type, const char *name) {
            short sub = 0;
            if (type == fourcc("fold") && path_getpath(s.folder, name, &sub) == 0)
                translation_add(sym(name), sub, -1);
        });
    }
    readPreferenceFile();
    t_symbol *choice = chosenName();
    if (isEnglish(choice))
        return;
    Translation *t = translation_matchsym(choice);
    // The stored choice names a language that has no folder now. The dictionary keeps the entry;
    // only this session falls back to English.
    if (!t)
        return;
    if (s.table)
        translation_read(t);
    // Keeps the form that was stored, such as "German (de)", rather than the folder's name, so the
    // preference shows the entry as it was chosen.
    s.current = choice;
    packages_settranslation(t->name, t->folder);
    s.active = t;
    // Comes last, once the table is full and active is set, because it publishes according to
    // both.
    publishActiveTable();
}

void translation_initpreferences(void)
{
    t_class *c = preferences_class();
    if (!c)
        return;
    preferences_define("translation", "symbol", "Language", nullptr, "Language", 0,
                       zov::asMethod(&preferences_attr_gettranslation),
                       zov::asMethod(&preferences_attr_settranslation), 0);
    class_attr_addattr_parse(c, "translation", "basic", sym("long"), 0, "1");
    class_attr_addattr_parse(c, "translation", "style", sym("symbol"), 0, "enum");
    // English takes the first place and each translation found adds one entry, so three folders
    // give a menu of four.
    std::vector<t_atom> names(1);
    atom_setsym(&names[0], english());
    for (auto &t : state().translations) {
        t_atom a;
        atom_setsym(&a, translation_entryforlanguage(t->name));
        names.push_back(a);
    }
    class_attr_addattr_atoms(c, "translation", "enumvals", sym("atom"), 0, static_cast<long>(names.size()),
                             names.data());
}

void translation_initpaths(void)
{
    if (state().active)
        translation_switchpaths(state().active);
}

// Changes the record only: current, the dictionary and the file. An unknown name is reported and
// leaves all three as they were.
void translation_set(t_symbol *name)
{
    State &s = state();
    if (isEnglish(name)) {
        // Null, empty and every spelling of English become the one display form, so the file and
        // the menu hold the same text.
        name = english();
    } else if (!translation_matchsym(name)) {
        error("%s: no such translation", name->s_name);
        return;
    }
    s.current = name;
    if (!s.preferences)
        s.preferences = dictionary_new();
    if (!s.preferences)
        return;
    // The old entry is taken out before the new one is appended; other entries in the dictionary
    // are untouched.
    if (dictionary_hasentry(s.preferences, sym("current_translation")))
        dictionary_deleteentry(s.preferences, sym("current_translation"));
    dictionary_appendsym(s.preferences, sym("current_translation"), name);
    if (!fileHoldsChoice(name))
        writePreferenceFile();
}

t_zov_err preferences_attr_gettranslation(t_object *, t_object *, long *argc, t_atom **argv)
{
    char allocated = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // Before translation_init has run current is null, and the preference then reads as English.
    atom_setsym(*argv, state().current ? state().current : english());
    return ZOV_ERR_NONE;
}

t_zov_err preferences_attr_settranslation(t_object *, t_object *, long argc, t_atom *argv)
{
    zovdb_setdroponquit(1);
    // A call without a value resets the language to English.
    translation_set(argc > 0 && argv ? atom_getsym(argv) : english());
    return ZOV_ERR_NONE;
}

void translation_getpreferredlanguage(t_symbol **code, t_symbol **name)
{
    char *c = nullptr;
    char *n = nullptr;
    cocoa_utils_getpreferredlanguage(&c, &n);
    // The text is interned before the blocks are freed below, so the symbols stay valid. A block
    // that could not be allocated becomes the empty symbol.
    if (code)
        *code = gensym(c ? c : "");
    if (name)
        *name = gensym(n ? n : "");
    sysmem_freeptr(c);
    sysmem_freeptr(n);
}

short translation_getinterfacepath(const char *filename, short *path)
{
    State &s = state();
    // A file name found in the translation's set is answered with the translation's "interfaces"
    // folder. Any other name, or no active translation, goes on to the standard folder on the
    // search path.
    if (filename && path && s.active && s.interfacesPath && s.interfaceFiles.count(filename)) {
        *path = s.interfacesPath;
        return 0;
    }
    return path_sysnameinpath("interfaces", path);
}

short translation_getbrowsertranslation(char *name, short *path)
{
    // Follows the recorded choice, not the active translation, so it answers for a newly chosen
    // language before the restart that loads its strings.
    t_symbol *choice = chosenName();
    if (isEnglish(choice))
        return -1;
    Translation *t = translation_matchsym(choice);
    t_fileinfo info;
    if (!t || path_fileinfo("browser.js", t->folder, &info) != 0)
        return -1;
    // The caller's buffer needs at least 11 bytes: ten characters and the terminator. Either
    // output may be null.
    if (name)
        std::strcpy(name, "browser.js");
    if (path)
        *path = t->folder;
    return 0;
}

static char *newClearedText(const std::string &text)
{
    // The extra cleared byte is the terminator, so "German" takes 7 bytes. Null is returned when
    // the allocation fails.
    char *block = sysmem_newptrclear(text.size() + 1);
    if (block)
        std::memcpy(block, text.data(), text.size());
    return block;
}

void cocoa_utils_getnameforlanguagecode(const char *code, char **name)
{
    // A null code gives a block holding an empty string rather than a null pointer.
    if (name)
        *name = newClearedText(code ? zov::platform::languageName(code) : std::string());
}

void cocoa_utils_getpreferredlanguage(char **code, char **name)
{
    // The platform layer is handed a function for reading environment variables, so its lookups go
    // through launchEnvironment. The name below is derived from the same code, which keeps the two
    // outputs in step.
    std::string preferred = zov::platform::preferredLanguageCode(
        [](const char *variable) { return zov::app::launchEnvironment(variable); });
    if (code)
        *code = newClearedText(preferred);
    if (name)
        *name = newClearedText(zov::platform::languageName(preferred));
}

} // extern "C"

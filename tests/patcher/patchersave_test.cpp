/*
 * Checks what a patcher writes, as a dictionary, as text, into a handle and into a file. Tests on
 * the written dictionary look at which keys are there and with what values; tests on text load a
 * patcher, save it and compare the whole result. The file tests work in a temporary folder that
 * removes itself, and check the file name, the path and the dirty state after a save that works
 * and one that fails. The rest covers the running version's record and the file types, including
 * snippets.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/jsonreader.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "kernel/classicutilities.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomformats.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"
#include "patchertest.h"

namespace {

using zovtest::PatcherTest;

bool has(t_dictionary *inner, const char *key) { return dictionary_hasentry(inner, gensym(key)) != 0; }

t_atom_long longUnder(t_dictionary *inner, const char *key)
{
    // None of the expected values is -99, so a lookup that stores nothing cannot pass for a real
    // one.
    t_atom_long v = -99;
    dictionary_getlong(inner, gensym(key), &v);
    return v;
}

/* A fresh folder for saved files, with its path id. */
struct Folder {
    std::string real;
    // Stays 0 when the folder cannot be turned into a path id; a test can check for that before it
    // saves.
    short path = 0;
    Folder()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zovpatcher.XXXXXX";
        // Resolves symbolic links, since /tmp is itself a link on some systems and the path is
        // later compared with the one the patcher reports.
        real = std::filesystem::canonical(mkdtemp(pattern)).string();
        t_fsref ref;
        if (zov::files::fsrefFromRealPath(real, true, &ref))
            path = path_fromfsref(&ref);
    }
    // Runs however the test is left, so a failed ASSERT leaves no files behind.
    ~Folder() { std::filesystem::remove_all(real); }
    // Reads in binary, so that the bytes are compared as written. A file that cannot be opened
    // gives an empty text.
    std::string read(const std::string &name) const
    {
        std::ifstream in(real + "/" + name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(PatcherTest, EmptyPatcherWritesEveryAlwaysKeyAndEmptyArrays)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_dictionary *outer = zovtest::writtenDictionary(p);
    t_dictionary *inner = zovtest::innerOf(outer);
    ASSERT_NE(inner, nullptr);
    for (const char *key : {"fileversion", "appversion", "rect", "bglocked", "openinpresentation", "default_fontsize",
                            "default_fontface", "default_fontname", "gridonopen", "gridsize", "gridsnaponopen",
                            "objectsnaponopen", "statusbarvisible", "toolbarvisible", "lefttoolbarpinned",
                            "toolbars_unpinned_last_save", "tallnewobj", "boxanimatetime", "enablehscroll",
                            "enablevscroll", "devicewidth", "description", "digest", "tags", "style",
                            "subpatcher_template", "boxes", "lines", "dependency_cache"})
        EXPECT_TRUE(has(inner, key)) << key;
    // These keys are written only once they hold something of their own, so a new patcher must
    // leave them out.
    for (const char *key : {"openrect", "bgcolor", "editing_bgcolor", "showrootpatcherontab", "showontab",
                            "workspacedisabled", "isolateaudio", "globalpatchername", "defaultfocusbox", "title",
                            "visible", "parameters", "snippetinfo", "styles", "toolbaradditions"})
        EXPECT_FALSE(has(inner, key)) << key;
    // The count starts at 0, which a missing key could leave as it is; the list of required keys
    // above has already shown that "boxes" and "lines" exist.
    long argc = 0;
    t_atom *argv = nullptr;
    dictionary_getatoms(inner, gensym("boxes"), &argc, &argv);
    EXPECT_EQ(argc, 0);
    dictionary_getatoms(inner, gensym("lines"), &argc, &argv);
    EXPECT_EQ(argc, 0);
    object_free(outer);
    // Without a dictionary to write into, the call answers -1.
    EXPECT_EQ(jpatcher_appendtodictionary(p, nullptr), -1);
    object_free(p);
}

TEST_F(PatcherTest, ConditionalKeysFollowTheirRules)
{
    struct Case {
        const char *name;
        const char *attribute;
        const char *value; // parsed into atoms
        const char *key;
        bool written;
        t_atom_long longValue; // checked when not -99
    };
    // An "openrect" with a size replaces "rect", one with a position only is written next to it,
    // and an all-zero one is left out. The grid keys are saved as the attribute plus one, 0 as 1
    // and 1 as 2, which is what loading takes off again. A switch such as "isolateaudio" is
    // written only when it differs from its usual state, and the background only when it is not
    // the default colour.
    const Case cases[] = {
        {"openrect all zero", "openrect", "0 0 0 0", "openrect", false, -99},
        {"openrect all zero keeps rect", "openrect", "0 0 0 0", "rect", true, -99},
        {"openrect position only", "openrect", "100 100 0 0", "openrect", true, -99},
        {"openrect position only keeps rect", "openrect", "100 100 0 0", "rect", true, -99},
        {"openrect whole", "openrect", "100 100 800 600", "openrect", true, -99},
        {"openrect whole drops rect", "openrect", "100 100 800 600", "rect", false, -99},
        {"grid off", "gridonopen", "0", "gridonopen", true, 1},
        {"grid on", "gridonopen", "1", "gridonopen", true, 2},
        {"snap on", "gridsnaponopen", "1", "gridsnaponopen", true, 2},
        {"root tab shown", "showrootpatcherontab", "1", "showrootpatcherontab", false, -99},
        {"root tab hidden", "showrootpatcherontab", "0", "showrootpatcherontab", true, 0},
        {"workspace on", "workspacedisabled", "0", "workspacedisabled", false, -99},
        {"workspace off", "workspacedisabled", "1", "workspacedisabled", true, 1},
        {"audio shared", "isolateaudio", "0", "isolateaudio", false, -99},
        {"audio isolated", "isolateaudio", "1", "isolateaudio", true, 1},
        {"default background", "locked_bgcolor", "0.88 0.88 0.86 1.", "bgcolor", false, -99},
        {"own background", "locked_bgcolor", "0.1 0.1 0.1 1.", "bgcolor", true, -99},
        {"title set", "title", "Main", "title", true, -99},
        {"tab record", "showontab", "1", "showontab", true, 1},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = zovtest::newPatcher();
        zov::OwnedAtoms value;
        // Parses the row's text into as many atoms as it holds, so "100 100 0 0" becomes four
        // numbers and "Main" one symbol.
        atom_setparse(&value.count, &value.atoms, c.value);
        object_attr_setvalueof(p, gensym(c.attribute), value.count, value.atoms);
        t_dictionary *outer = zovtest::writtenDictionary(p);
        t_dictionary *inner = zovtest::innerOf(outer);
        EXPECT_EQ(has(inner, c.key), c.written) << c.name;
        // Rows with -99 ask only whether the key is there, as lists and texts have no single
        // number to compare.
        if (c.longValue != -99) {
            EXPECT_EQ(longUnder(inner, c.key), c.longValue) << c.name;
        }
        object_free(outer);
        object_free(p);
    }
}

TEST_F(PatcherTest, FileTypeFollowsTheClassNameSpace)
{
    struct Case {
        const char *space;
        const char *type;
    };
    // In the two rows with a longer name the type is "u" and the first three letters in capitals:
    // "vor.ulk" gives "uVOR". The two-letter name gives an empty type, while "box" and no name at
    // all give the plain one.
    const Case cases[] = {{"box", "JSON"}, {"", "JSON"}, {"dsp.ulk", "uDSP"}, {"vor.ulk", "uVOR"}, {"ab", ""}};
    for (const Case &c : cases) {
        t_jpatcher *p = zovtest::newPatcher();
        object_method(p, gensym("setclassnamespace"), gensym(c.space));
        EXPECT_EQ(jpatcher_getfiletype(p), gensym(c.type)) << c.space;
        object_free(p);
    }
    // The snippet record alone decides the type here, as the dictionary names no class namespace.
    t_jpatcher *snippet = zovtest::patcherFromJson("{\"patcher\": {\"snippetinfo\": {\"name\": \"s\"}}}");
    EXPECT_EQ(jpatcher_getfiletype(snippet), gensym("zSnp"));
    object_free(snippet);
}

TEST_F(PatcherTest, SavingTwiceAfterLoadingGivesTheSameText)
{
    t_jpatcher *p = zovtest::newPatcher();
    jpatcher_set_title(p, gensym("Round"));
    // Values other than the defaults are used, so that one lost on the way would change the second
    // text. This one also has to pass the shift by one: saved as 2, loaded as 1 and saved as 2
    // again.
    object_attr_setlong(p, gensym("gridonopen"), 1);
    t_atom open[4] = {zov::longAtom(20), zov::longAtom(30), zov::longAtom(500), zov::longAtom(400)};
    object_attr_setvalueof(p, gensym("openrect"), 4, open);
    object_attr_setsym(p, gensym("description"), gensym("made by code"));
    const std::string first = zovtest::savedText(p);
    // Two empty texts would be equal too, so the first must hold something.
    ASSERT_FALSE(first.empty());
    t_jpatcher *q = zovtest::patcherFromJson(first);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(zovtest::savedText(q), first);
    object_free(p);
    object_free(q);
}

/* The fixture as this version of the program writes it: "appversion" carries the running
   version, so the fixtures do not change with each release. */
std::string withRunningVersion(std::string text)
{
    // The version is packed with four bits to a part: 0x512 would be major 5, minor 1 and revision
    // 2.
    const short number = zovversion();
    const std::pair<const char *, int> parts[] = {
        {"\"major\" : ", (number >> 8) & 0xf}, {"\"minor\" : ", (number >> 4) & 0xf}, {"\"revision\" : ", number & 0xf}};
    for (const auto &[key, value] : parts) {
        // Searched afresh for each part, because a replacement of another length moves all the
        // text after it. Only the first place is changed, and a fixture without the key stays as
        // it is.
        const size_t at = text.find(key);
        if (at == std::string::npos)
            continue;
        const size_t begin = at + std::strlen(key);
        // Replaces everything between the key and the next comma, so each of the three numbers
        // must have a comma after it in the fixture.
        text.replace(begin, text.find(',', begin) - begin, std::to_string(value));
    }
    return text;
}

TEST_F(PatcherTest, FixturesSurviveLoadAndSave)
{
    // The saved text must match the fixture character by character, so the order of keys, the
    // spacing and the number format count as well as the values.
    for (const char *name : {"empty.json", "everykey.json", "standins.json", "styles.json"}) {
        const std::string text = withRunningVersion(zovtest::fixtureText(name));
        ASSERT_FALSE(text.empty()) << name;
        t_jpatcher *p = zovtest::patcherFromJson(text);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_EQ(zovtest::savedText(p), text) << name;
        object_free(p);
    }
}

TEST_F(PatcherTest, SaveWritesTheFileTakesItsNameAndCleans)
{
    Folder folder;
    ASSERT_NE(folder.path, 0);
    t_jpatcher *p = zovtest::newPatcher();
    t_object *controller = jpatcher_get_controller(p);
    // Makes the patcher dirty first; otherwise the 0 checked after the save would prove nothing.
    zov::patcher::controllerAddStep(controller);
    ASSERT_EQ(jpatcher_getdirty(p), 1);
    ASSERT_EQ(jpatcher_saveto(p, nullptr, "song.zovpat", folder.path, 0), ZOV_ERR_NONE);
    EXPECT_EQ(folder.read("song.zovpat"), zovtest::savedText(p));
    EXPECT_EQ(jpatcher_get_filename(p), gensym("song.zovpat"));
    EXPECT_EQ(jpatcher_get_name(p), gensym("song"));
    EXPECT_EQ(jpatcher_getdirty(p), 0);
    const std::string full = jpatcher_getfilepath(p)->s_name;
    // The reported path has a volume name and a colon before the real path, and only the part
    // after the colon is compared. Without a colon, npos + 1 wraps to 0 and the whole text is
    // compared.
    EXPECT_EQ(full.substr(full.find(':') + 1), folder.real + "/song.zovpat") << full;
    // Saving adds the file to the search path's file list: its name finds it though its
    // folder is not on the search path.
    char name[MAX_PATH_CHARS] = "song.zovpat";
    short found = 0;
    uint32_t type = 0;
    EXPECT_EQ(locatefile_extended(name, &found, &type, nullptr, 0), 0);
    EXPECT_EQ(found, folder.path);
    object_free(p);
}

TEST_F(PatcherTest, FailedSaveKeepsFileIdentityAndDirtyState)
{
    Folder folder;
    t_jpatcher *p = zovtest::newPatcher();
    // A save that works comes first, so there is a file name to keep and a known text on disk when
    // the next one fails.
    ASSERT_EQ(jpatcher_saveto(p, nullptr, "kept.json", folder.path, 0), ZOV_ERR_NONE);
    const std::string saved = folder.read("kept.json");
    zov::patcher::controllerAddStep(jpatcher_get_controller(p));
    // A folder already has the name that the next save wants, and a file cannot take its place, so
    // the save has to fail.
    std::filesystem::create_directory(folder.real + "/blocked.json");
    zovtest::consoleTexts();
    EXPECT_NE(jpatcher_saveto(p, nullptr, "blocked.json", folder.path, 0), ZOV_ERR_NONE);
    EXPECT_TRUE(std::filesystem::is_directory(folder.real + "/blocked.json"));
    // The patcher still belongs to its old file and still counts as changed, so the unsaved work
    // is not taken for saved.
    EXPECT_EQ(jpatcher_get_filename(p), gensym("kept.json"));
    EXPECT_EQ(jpatcher_getdirty(p), 1);
    bool reported = false;
    for (const std::string &line : consoleTexts())
        reported = reported || line.find("jpatcher_saveto: error") != std::string::npos;
    EXPECT_TRUE(reported);
    // Saving over the old file replaces it whole.
    object_attr_setsym(p, gensym("title"), gensym("Second"));
    ASSERT_EQ(jpatcher_saveto(p, nullptr, "kept.json", folder.path, 0), ZOV_ERR_NONE);
    // The new title makes the text differ. Equality with the full saved text below then shows that
    // nothing of the older file is left in it.
    EXPECT_NE(folder.read("kept.json"), saved);
    EXPECT_EQ(folder.read("kept.json"), zovtest::savedText(p));
    object_free(p);
}

TEST_F(PatcherTest, HandleSavesAnswerAsDocumented)
{
    t_jpatcher *p = zovtest::newPatcher();
    // Starts with no bytes at all; the save has to size the handle itself.
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(object_method(p, gensym("savetohandle"), h), nullptr);
    ASSERT_NE(*h, nullptr);
    // The handle's contents are read as a C string, so the saved text must end with a zero byte.
    t_dictionary *back = dictionary_fromjson(*h);
    EXPECT_NE(zovtest::innerOf(back), nullptr);
    object_free(back);
    // These two saves are refused with -1 and leave one console line each. The count of 2 also
    // shows that the first save reported nothing.
    EXPECT_EQ(jpatcher_saveuvradevicetohandle(p, h), -1);
    EXPECT_EQ(jpatcher_buildtohandle(p, h), -1);
    EXPECT_EQ(consoleTexts().size(), 2u);
    sysmem_freehandle(h);
    object_free(p);
}

TEST_F(PatcherTest, AppVersionCarriesTheRunningVersion)
{
    t_dictionary *d = dictionary_new();
    ASSERT_EQ(jpatcher_appendappversiontodictionary(d), ZOV_ERR_NONE);
    t_object *v = nullptr;
    ASSERT_EQ(dictionary_getdictionary(d, gensym("appversion"), &v), ZOV_ERR_NONE);
    auto *version = reinterpret_cast<t_dictionary *>(v);
    const short number = zovversion();
    EXPECT_EQ(longUnder(version, "major"), (number >> 8) & 0xf);
    EXPECT_EQ(longUnder(version, "minor"), (number >> 4) & 0xf);
    EXPECT_EQ(longUnder(version, "revision"), number & 0xf);
    // The running version has this flag and the "x64" architecture, while the fallback record used
    // for old pastes has no flag and says "x86".
    EXPECT_EQ(longUnder(version, "modernui"), 1);
    t_symbol *architecture = nullptr;
    dictionary_getsym(version, gensym("architecture"), &architecture);
    EXPECT_EQ(architecture, gensym("x64"));
    object_free(d);
}

} // namespace

namespace {

TEST_F(PatcherTest, PatcherFromASnippetFileIsASnippet)
{
    Folder folder;
    ASSERT_NE(folder.path, 0);
    // The dictionary names a file and the folder's path id, which is how the loader can look up
    // the type of the file on disk.
    const std::string json = "{\"patcher\": {\"filename\": \"clip.json\", \"vol\": " + std::to_string(folder.path) +
                             ", \"boxes\": [], \"lines\": []}}";
    // The files hold just "{}", since the patcher is made from the JSON text above. They exist for
    // their type, and only the first one is given the snippet type.
    for (const std::string name : {"clip.json", "plain.json"}) {
        std::ofstream(folder.real + "/" + name) << "{}";
    }
    t_fileinfo info{};
    // Reads the whole record before changing its type, so that the other fields are written back
    // as they were.
    ASSERT_EQ(path_fileinfo("clip.json", folder.path, &info), 0);
    info.type = 0x7a536e70u /* zSnp */;
    ASSERT_EQ(path_setfileinfo("clip.json", folder.path, &info), 0);

    t_jpatcher *snippet = zovtest::patcherFromJson(json);
    ASSERT_NE(snippet, nullptr);
    t_dictionary *outer = zovtest::writtenDictionary(snippet);
    t_dictionary *info_ = nullptr;
    ASSERT_EQ(dictionary_getdictionary(zovtest::innerOf(outer), gensym("snippetinfo"),
                                       reinterpret_cast<t_object **>(&info_)),
              ZOV_ERR_NONE);
    t_symbol *name = nullptr;
    EXPECT_EQ(dictionary_getsym(info_, gensym("name"), &name), ZOV_ERR_NONE);
    // The dictionary has no "snippetinfo" of its own, so the record is made while loading, and its
    // name is the file name without the suffix.
    EXPECT_EQ(name, gensym("clip"));
    EXPECT_EQ(jpatcher_filetype(snippet), 0x7a536e70u /* zSnp */);
    object_free(outer);
    object_free(snippet);

    // The same patcher read from a file of any other type is not.
    std::string plain = json;
    // The 9 is the length of "clip.json". The path id and the rest stay the same, so the file's
    // type is all that separates the two patchers.
    plain.replace(plain.find("clip.json"), 9, "plain.json");
    t_jpatcher *p = zovtest::patcherFromJson(plain);
    ASSERT_NE(p, nullptr);
    outer = zovtest::writtenDictionary(p);
    EXPECT_FALSE(has(zovtest::innerOf(outer), "snippetinfo"));
    EXPECT_EQ(jpatcher_filetype(p), 0x4a534f4eu /* JSON */);
    object_free(outer);
    object_free(p);
}

} // namespace

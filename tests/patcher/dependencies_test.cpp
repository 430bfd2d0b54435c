/* Explicit dependencies, the "dependency" message and the two keys the patcher file carries. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/atomarray.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/dependencies.h"
#include "patcher/filewatching.h"
#include "patcher/patcherrecord.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

// Packs four characters with the first in the top byte, so "TEXT" becomes 0x54455854. Going
// through uint8_t keeps a negative char from spreading its sign into the higher bytes. The string
// must have at least four characters.
constexpr uint32_t fourcc(const char *s)
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

/* "name type" per explicit entry. */
std::vector<std::string> entries(t_jpatcher *p)
{
    std::vector<std::string> out;
    for (long i = 0; i < jpatcher_getnumdependencies(p); ++i) {
        t_symbol *name = nullptr;
        uint32_t type = 0;
        jpatcher_getdependencyat(p, i, &name, &type);
        // Undoes fourcc byte by byte and adds the closing zero. Type 0 would come out as an empty
        // string, so it is shown as "0" instead.
        char code[5] = {char(type >> 24), char(type >> 16), char(type >> 8), char(type), 0};
        out.push_back(std::string(name->s_name) + " " + (type ? code : "0"));
    }
    return out;
}

void send(t_jpatcher *p, const std::string &text)
{
    long ac = 0;
    t_atom *av = nullptr;
    // Parsing turns a word of digits into a number atom, which the cases "add 3" and "3 add
    // b.json" depend on. The atoms are allocated by the parser and belong to this function, which
    // frees them once the message has returned.
    atom_setparse(&ac, &av, text.c_str());
    typedmess(&p->ob, gensym("dependency"), static_cast<short>(ac), av);
    sysmem_freeptr(av);
}

/* The names under a key holding an array of dictionaries, or "absent". */
std::vector<std::string> namesUnder(t_dictionary *inner, const char *key)
{
    // A missing key gives one element, "absent", and an empty array gives no elements, so a test
    // can tell a key that was left out from one written empty.
    if (!dictionary_hasentry(inner, gensym(key)))
        return {"absent"};
    long ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(inner, gensym(key), &ac, &av);
    std::vector<std::string> out;
    for (long i = 0; i < ac; ++i) {
        // Both start as null for each element, so an entry lacking a name or a type shows "?" in
        // its place rather than the value of the entry before.
        t_symbol *name = nullptr, *type = nullptr;
        auto *d = static_cast<t_dictionary *>(atom_getobj(av + i));
        dictionary_getsym(d, gensym("name"), &name);
        dictionary_getsym(d, gensym("type"), &type);
        out.push_back(std::string(name ? name->s_name : "?") + " " + (type ? type->s_name : "?"));
    }
    return out;
}

/* Saves the patcher (freeing it), loads the text again and checks that it saves the same. */
void expectSameBytesAfterReload(t_jpatcher *p)
{
    // The text is taken before the patcher is freed, so the second patcher is built from the text
    // alone. Only the two saves are compared, not the JSON the first patcher came from, which may
    // hold entries that loading drops. A failed ASSERT here leaves this helper, not the calling
    // test.
    const std::string once = savedText(p);
    object_free(p);
    t_jpatcher *again = patcherFromJson(once);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(savedText(again), once);
    object_free(again);
}

/* The program's dependency list for one test: the patcher layer alone has none. */
struct WalkerInstalled {
    WalkerInstalled() { zov::patcher::installDependencyWalker(); }
    // Putting empty seams back in the destructor also covers a test that an ASSERT ends early, so
    // the walker does not leak into the tests that run after it.
    ~WalkerInstalled() { zov::patcher::setDependencyListSeams({}); }
};

class Dependencies : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerServiceProbes();
    }
};

TEST_F(Dependencies, EntriesAreUniqueByNameAndType)
{
    t_jpatcher *p = newPatcher();
    EXPECT_EQ(jpatcher_getnumdependencies(p), 0);
    EXPECT_EQ(jpatcher_adddependency(p, gensym("a.txt"), fourcc("TEXT")), 0);
    EXPECT_EQ(jpatcher_adddependency(p, gensym("a.txt"), fourcc("TEXT")), -1);
    EXPECT_EQ(jpatcher_adddependency(p, gensym("a.txt"), fourcc("JSON")), 0);
    // A key of type 0 matches any type, so an unknown type cannot join a named entry.
    EXPECT_EQ(jpatcher_adddependency(p, gensym("a.txt"), 0), -1);
    EXPECT_EQ(entries(p), (std::vector<std::string>{"a.txt TEXT", "a.txt JSON"}));
    // The list holds two entries, so index 2 is one past the end. Name and type start with other
    // values to show that the failing call itself resets them to null and 0.
    t_symbol *name = gensym("x");
    uint32_t type = 7;
    EXPECT_EQ(jpatcher_getdependencyat(p, 2, &name, &type), -1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(jpatcher_adddependency(nullptr, gensym("a"), 0), -1);
    EXPECT_EQ(jpatcher_getnumdependencies(nullptr), 0);
    object_free(p);
}

TEST_F(Dependencies, MessageEditsTheListAndMarksThePatcherDirty)
{
    struct Case {
        const char *name;
        std::vector<std::string> messages;
        std::vector<std::string> entries;
        bool dirty;
    };
    // The messages of a case run in order on a patcher of its own. In the remove case the name
    // b.json is entered twice, which is allowed because the types differ; the removal takes the
    // JSON entry, added first, and leaves the folder. Messages that are refused must leave both
    // the list and the dirty flag alone.
    const Case cases[] = {
        {"add takes the type of the suffix", {"add b.json"}, {"b.json JSON"}, true},
        {"addfolder", {"addfolder media"}, {"media fold"}, true},
        {"remove takes the first entry of the name, any type",
         {"add b.json", "addfolder b.json", "remove b.json"}, {"b.json fold"}, true},
        {"removeat", {"add a.json", "add b.json", "removeat 0"}, {"b.json JSON"}, true},
        {"removeat out of range changes nothing", {"removeat 3"}, {}, false},
        {"clear", {"add a.json", "addfolder f", "clear"}, {}, true},
        {"missing argument does nothing", {"add", "addfolder", "remove", "removeat"}, {}, false},
        {"a number where a name is expected", {"add 3", "remove 4"}, {}, false},
        {"first atom not a symbol", {"3 add b.json"}, {}, false},
        {"unknown subcommand", {"frobnicate b.json"}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t_jpatcher *p = newPatcher();
        // Clearing the flag first means that a dirty patcher afterwards can only be the work of
        // the messages.
        jpatcher_set_dirty(p, 0);
        for (const std::string &m : c.messages)
            send(p, m);
        EXPECT_EQ(entries(p), c.entries);
        EXPECT_EQ(jpatcher_getdirty(p) != 0, c.dirty);
        object_free(p);
    }
}

TEST_F(Dependencies, DumpPostsEachEntry)
{
    // The dumpall message lists what the walker finds, so the walker has to be in place before it
    // is sent.
    const WalkerInstalled walker;
    t_jpatcher *p = newPatcher();
    send(p, "add b.json");
    send(p, "addfolder media");
    // The first three expected lines answer dump and the rest answer dumpall. The former spells
    // the type out, the latter prints it as a decimal number: JSON is 0x4A534F4E, or 1246973774.
    send(p, "dump");
    send(p, "dumpall");
    // Neither is found: the list keeps each with its declared type, no folder and no date.
    EXPECT_EQ(consoleTexts(),
              (std::vector<std::string>{"patcher dependencies:", "  b.json (JSON)", "  media (fold)",
                                        "dependencies: 2 total", "  name=b.json", "    type=" + std::to_string(fourcc("JSON")),
                                        "    flags=DEPENDENCY_FLAG_EXPLICIT", "    diskfilemodtime=1904-01-01 00:00:00",
                                        "    diskfilesize=0", "    sources=[]", "  name=media",
                                        "    type=" + std::to_string(fourcc("fold")), "    flags=DEPENDENCY_FLAG_EXPLICIT",
                                        "    diskfilemodtime=1904-01-01 00:00:00", "    diskfilesize=0",
                                        "    sources=[]"}));
    object_free(p);
}

TEST_F(Dependencies, FileKeysAreWrittenAndReadBack)
{
    // Of the four declared entries, the number and the one without a name are dropped, which
    // leaves a.txt and media. For the cache the boxes are taken from the last to the first: bquiet
    // adds nothing, the subpatcher gives bext2, obj-3 repeats it, and obj-2 and obj-1 give bext1
    // once.
    const std::string json = patcherJson(objectBox("obj-1", "bext1") + "," + objectBox("obj-2", "bext1") + "," +
                                             objectBox("obj-3", "bext2") + "," +
                                             subpatcherBox("obj-4", "inner", objectBox("obj-5", "bext2")) + "," +
                                             objectBox("obj-6", "bquiet"),
                                         R"("dependencies": [{"name": "a.txt", "type": "TEXT"}, 3, {"type": "TEXT"},
                                             {"name": "media", "type": "fold"}])");
    t_jpatcher *p = patcherFromJson(json);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(entries(p), (std::vector<std::string>{"a.txt TEXT", "media fold"}));
    t_dictionary *outer = writtenDictionary(p);
    t_dictionary *inner = innerOf(outer);
    EXPECT_EQ(namesUnder(inner, "dependencies"), (std::vector<std::string>{"a.txt TEXT", "media fold"}));
    // One entry per external class of the tree, subpatchers included, in box-list order (the
    // list's head is the file's last box).
    EXPECT_EQ(namesUnder(inner, "dependency_cache"), (std::vector<std::string>{"bext2.zvo iLaX", "bext1.zvo iLaX"}));
    t_object *sub = nullptr;
    long index = 0;
    sub = static_cast<t_object *>(object_subpatcher(objectWithId(p, "obj-4"), &index, nullptr));
    ASSERT_NE(sub, nullptr);
    // Only the top-level patcher carries the two keys. Written by itself, the subpatcher has
    // neither, although it contains a bext2 box.
    t_dictionary *subOuter = writtenDictionary(reinterpret_cast<t_jpatcher *>(sub));
    EXPECT_EQ(namesUnder(innerOf(subOuter), "dependency_cache"), (std::vector<std::string>{"absent"}));
    EXPECT_EQ(namesUnder(innerOf(subOuter), "dependencies"), (std::vector<std::string>{"absent"}));
    object_free(subOuter);

    // Reading a dictionary without "dependencies" forgets the list.
    t_dictionary *none = dictionary_new();
    jpatcher_restoredependencies(p, none);
    EXPECT_EQ(jpatcher_getnumdependencies(p), 0);
    object_free(none);
    object_free(outer);
    object_free(p);
}

TEST_F(Dependencies, EmptyTopLevelPatcherWritesAnEmptyCache)
{
    t_jpatcher *p = newPatcher();
    t_dictionary *outer = writtenDictionary(p);
    // The two keys treat emptiness differently: a top-level patcher writes its cache even with
    // nothing in it, while an empty list of explicit entries leaves its key out.
    EXPECT_EQ(namesUnder(innerOf(outer), "dependency_cache"), std::vector<std::string>{});
    EXPECT_EQ(namesUnder(innerOf(outer), "dependencies"), (std::vector<std::string>{"absent"}));
    object_free(outer);
    object_free(p);
}

TEST_F(Dependencies, WithoutTheProgramsListTheLoadedCacheIsKeptAndOnlyNewExternalsAreAdded)
{
    const std::string json = patcherJson(objectBox("obj-1", "bext1") + "," + objectBox("obj-2", "bext2"),
                                         R"("dependency_cache": [{"name": "bext1.zvo", "type": "iLaX"},
                                             {"name": "song.wav", "bootpath": "~/x", "type": "WAVE", "implicit": 1}])");
    t_jpatcher *p = patcherFromJson(json);
    ASSERT_NE(p, nullptr);
    // The loaded cache keeps its order and its song.wav, which no box here uses. The external
    // bext1 is already named there and is not repeated; bext2 is new and goes at the end.
    t_dictionary *outer = writtenDictionary(p);
    EXPECT_EQ(namesUnder(innerOf(outer), "dependency_cache"),
              (std::vector<std::string>{"bext1.zvo iLaX", "song.wav WAVE", "bext2.zvo iLaX"}));
    object_free(outer);
    expectSameBytesAfterReload(p);
}

TEST_F(Dependencies, TheCacheIsComputedFromTheTreeNotKeptAsLoaded)
{
    // Must live until the test ends, because the reload check saves twice more and each of those
    // saves has to compute the cache in the same way. Without the walker the loaded entries would
    // be kept, as in the test before.
    const WalkerInstalled walker;
    // The dependency list names what the tree uses now: a file it no longer finds leaves the
    // cache, and the externals stay, each once.
    const std::string json = patcherJson(objectBox("obj-1", "bext1") + "," + objectBox("obj-2", "bext2"),
                                         R"("dependency_cache": [{"name": "bext1.zvo", "type": "iLaX"},
                                             {"name": "song.wav", "bootpath": "~/x", "type": "WAVE", "implicit": 1}])");
    t_jpatcher *p = patcherFromJson(json);
    ASSERT_NE(p, nullptr);
    t_dictionary *outer = writtenDictionary(p);
    EXPECT_EQ(namesUnder(innerOf(outer), "dependency_cache"), (std::vector<std::string>{"bext2.zvo iLaX", "bext1.zvo iLaX"}));
    object_free(outer);
    expectSameBytesAfterReload(p);
}

/* A project that records what it is asked to add. */
struct Project {
    t_object ob;
};
// The three handlers below append to this one list, so it shows the order of the calls as well as
// their arguments.
std::vector<std::string> g_projectHeard;
void projectAdd(Project *, t_symbol *name, t_atom_long path)
{
    g_projectHeard.push_back(std::string("add ") + name->s_name + (path ? " in a folder" : " nowhere"));
}
void projectAddFolder(Project *, t_atom_long path) { g_projectHeard.push_back(path ? "addfolder" : "addfolder 0"); }
void projectUpdate(Project *) { g_projectHeard.push_back("update"); }

TEST_F(Dependencies, ProjectTakesTheEntriesAndThePatcherWritesNone)
{
    // A static initialiser registers the class once per process, even when the test is repeated.
    static t_class *c = [] {
        t_class *k = class_new("bproject", nullptr, nullptr, sizeof(Project), nullptr, 0);
        class_addmethod(k, zov::asMethod(&projectAdd), "add", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&projectAddFolder), "addfolder", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&projectUpdate), "update", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    g_projectHeard.clear();
    auto *project = static_cast<t_object *>(object_alloc(c));
    t_jpatcher *p = newPatcher();
    // Added before the project is attached, so the entry sits in the patcher's own list. It is
    // still there at the end, yet it is not written while a project is set.
    jpatcher_adddependency(p, gensym("kept.txt"), fourcc("TEXT"));
    jpatcher_setproject(p, project);
    t_dictionary *outer = writtenDictionary(p);
    EXPECT_EQ(namesUnder(innerOf(outer), "dependencies"), (std::vector<std::string>{"absent"}));
    object_free(outer);

    // The array must be writable, since mkdtemp replaces the X characters in place and the
    // finished name is then read from it.
    char folder[] = "/tmp/bideps-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/real.txt";
    std::ofstream(file) << "x";
    t_dictionary *d = dictionary_fromjson((R"({"dependencies": [{"name": "/no/such/folder/file.txt", "type": "TEXT"},
                                              {"name": ")" + file + R"(", "type": "TEXT"},
                                              {"name": "no-such-folder-anywhere", "type": "fold"}]})").c_str());
    // With a project set, the entries go to the project instead of the patcher's list: kept.txt
    // survives this call, whereas without a project a restore replaces the list. The project gets
    // the bare file name and the folder as separate arguments. The file has to exist until this
    // returns, because names are resolved here.
    jpatcher_restoredependencies(p, d);
    object_free(d);
    std::remove(file.c_str());
    rmdir(folder);
    // Names that do not resolve are skipped; the real file is added; then the project updates.
    EXPECT_EQ(g_projectHeard, (std::vector<std::string>{"add real.txt in a folder", "update"}));
    EXPECT_EQ(entries(p), (std::vector<std::string>{"kept.txt TEXT"}));
    // The test owns the project, so it detaches it before freeing either, and the patcher holds no
    // pointer to it while it goes away.
    jpatcher_setproject(p, nullptr);
    object_free(p);
    object_free(project);
}

TEST_F(Dependencies, HostileKeysLoadSaveAndReload)
{
    std::string many = R"("dependencies": [)";
    // The remainder makes each name appear twice with the same type, for example f7 at 7 and at
    // 50007, so the list is both long and full of duplicates.
    for (int i = 0; i < 100000; ++i)
        many += std::string(i ? "," : "") + R"({"name": "f)" + std::to_string(i % 50000) + R"(", "type": "TEXT"})";
    many += "]";
    // In turn: values of the wrong kind, a dictionary where an array belongs, arrays with unusable
    // elements, and the long list. The test asks only that each loads and then saves the same text
    // twice; it does not say which entries survive.
    const std::string cases[] = {
        R"("dependencies": 3, "dependency_cache": "x")",
        R"("dependencies": {"name": "a"}, "dependency_cache": {"name": "b"})",
        R"("dependencies": [[1, 2], "x", {"name": 4, "type": 5}, {"name": "ok", "type": [1]}], "dependency_cache": [1, "a", []])",
        many,
    };
    for (const std::string &extra : cases) {
        t_jpatcher *p = patcherFromJson(patcherJson(objectBox("obj-1", "bext1"), extra));
        ASSERT_NE(p, nullptr);
        expectSameBytesAfterReload(p);
    }
}

/* A stand-in for the projects layer's list that counts how many are alive. */
long g_listsAlive = 0;

// The count goes up here and down in the class's free method, so a test can see that a list was
// freed without touching its memory. The unary plus turns the lambda into a plain function pointer
// for asMethod.
t_object *makeCountedList(t_jpatcher *)
{
    static t_class *c = [] {
        t_class *k = class_new("dependencies_countedlist", nullptr, zov::asMethod(+[](t_object *) { --g_listsAlive; }),
                               sizeof(t_object), nullptr, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    ++g_listsAlive;
    return static_cast<t_object *>(object_alloc(c));
}

/* A file change anywhere in the tree makes the top-level patcher compute its list afresh; a
   patcher with nothing to tell (no box, no associate) keeps it. */
TEST_F(Dependencies, AFileChangeFreesTheTopLevelPatchersCachedList)
{
    zov::patcher::DependencyListSeams seams;
    seams.make = &makeCountedList;
    zov::patcher::setDependencyListSeams(seams);
    g_listsAlive = 0;
    t_jpatcher *top = patcherFromJson(patcherJson(subpatcherBox("obj-1", "inner", "")));
    ASSERT_NE(top, nullptr);
    // The object of a subpatcher box is the inner patcher itself, hence the cast.
    auto *inner = reinterpret_cast<t_jpatcher *>(objectWithId(top, "obj-1"));
    ASSERT_NE(inner, nullptr);
    t_object *list = jpatcher_getdependencylist(top);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(jpatcher_getdependencylist(top), list) << "the list is cached";
    jpatcher_filechanged(top);
    EXPECT_EQ(g_listsAlive, 1) << "a top-level patcher without box or associate changed nothing";
    jpatcher_filechanged(inner);
    EXPECT_EQ(g_listsAlive, 0);
    // The change in the inner patcher freed the old list, so asking again makes a new one and the
    // count goes from 0 to 1. The patcher owns its cached list: the test never frees one, and the
    // count returns to 0 with the patcher.
    ASSERT_NE(jpatcher_getdependencylist(top), nullptr);
    EXPECT_EQ(g_listsAlive, 1);
    object_free(top);
    EXPECT_EQ(g_listsAlive, 0);
    zov::patcher::setDependencyListSeams({});
}

} // namespace

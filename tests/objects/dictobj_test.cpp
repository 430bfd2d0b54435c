/* The dict box: sharing by name and reference counts, the messages and their error texts,
   values out of outlets, files, the editor's close codes, coll exchange against fakes,
   embedding, and the registry calls for external code. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "files/uistandins.h"
#include "panels/texteditor/texteditorstartup.h"
#include "files/patcherload.h"
#include "files/pathnames.h"
#include "box/jbox.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "kernel/linklist.h"
#include "messaging/classicports.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objectstore.h"
#include "object/objects.h"
#include "object/registration.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"
#include "objects/dicttest.h"
#include "objects/objectsseams.h"
#include "objects/objectstest.h"

namespace {

using namespace zovtest::dict;
namespace fs = std::filesystem;

// This and heldBy read the fields of the struct directly, so x must be a dict box. The dictionary
// comes back without a reference of its own and may be gone once the box is released.
t_symbol *nameOf(t_object *x) { return reinterpret_cast<t_dictobj *>(x)->name; }
t_dictionary *heldBy(t_object *x) { return reinterpret_cast<t_dictobj *>(x)->dictionary; }

class Dict : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        zovtest::startPatcherLayers();
        // The result is dropped on purpose: reading takes the lines away, so a test starts without
        // what starting the layers may have posted.
        zovtest::consoleLines();
    }

    /* A dict named for this test and the number given, with probes on its outlets. */
    t_object *dict(const std::string &suffix = "")
    {
        // Boxes of the same name share contents, so the name of the running test keeps tests
        // apart, and the suffix keeps several boxes of one test apart.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        t_object *x = make("dict dt_" + std::string(info->name()) + suffix);
        // A failed creation is handed back as null for the test to report; only a real box gets
        // probes.
        if (x)
            watchAll(x);
        return x;
    }

    // Taking the texts also empties the store, so a second call returns only what was posted since
    // the first. Tests rely on this to check one step at a time.
    static std::vector<std::string> console() { return zovtest::consoleTexts(); }
};

// Follows one shared dictionary through two boxes: a change made through either is seen and
// announced by both, and the registered name lives until the second box is released.
TEST_F(Dict, ObjectsOfOneNameShareOneDictionaryUntilTheLastGoes)
{
    t_object *a = dict();
    t_object *b = make("dict " + std::string(nameOf(a)->s_name));
    ASSERT_TRUE(a && b);
    watchAll(b);
    EXPECT_EQ(heldBy(a), heldBy(b));
    std::vector<std::string> toldA, toldB;
    t_object *clientA = zovtest::noticeClient(&toldA), *clientB = zovtest::noticeClient(&toldB);
    object_attach_byptr_register(clientA, a, gensym("nobox"));
    object_attach_byptr_register(clientB, b, gensym("nobox"));

    send(a, 0, "set x 1");
    send(b, 0, "get x");
    // Each heard line starts with the index of the outlet it came from. Reading the lines clears
    // them, so the same answer can be expected again further down.
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 x 1"}));
    EXPECT_EQ(toldA, (std::vector<std::string>{"modified"}));
    // The change came in through a, yet the client of b is told as well, and each exactly once.
    EXPECT_EQ(toldB, (std::vector<std::string>{"modified"}));

    t_symbol *name = nameOf(a);
    // The client is detached while its object still exists; b gets the same treatment before its
    // release.
    object_detach_byptr(clientA, a);
    release(a);
    // b still holds the dictionary, so the name must stay registered.
    EXPECT_NE(object_findregistered(gensym("dictionary"), name), nullptr);
    send(b, 0, "get x");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 x 1"}));
    object_detach_byptr(clientB, b);
    release(b);
    EXPECT_EQ(object_findregistered(gensym("dictionary"), name), nullptr);
    object_free(clientA);
    object_free(clientB);
}

TEST_F(Dict, RenamingMovesToAnotherDictionaryAndLetsGoOfTheOld)
{
    t_object *x = make("dict");
    ASSERT_NE(x, nullptr);
    // Made without a name, the box gets a generated one, kept here to check that it vanishes on
    // renaming.
    t_symbol *made = nameOf(x);
    EXPECT_TRUE(symbol_is_unique(made));
    object_attr_setsym(x, gensym("name"), gensym("dt_renamed"));
    // The box was the only holder, so moving to another name removes the old one from the
    // registry.
    EXPECT_EQ(object_findregistered(gensym("dictionary"), made), nullptr);
    EXPECT_EQ(reinterpret_cast<t_dictionary *>(object_findregistered(gensym("dictionary"), gensym("dt_renamed"))),
              heldBy(x));
    object_attr_setsym(x, gensym("name"), gensym(""));
    EXPECT_TRUE(symbol_is_unique(nameOf(x)));
    EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("dt_renamed")), nullptr);
}

TEST_F(Dict, MessagesChangeAndAnswer)
{
    // One row is a conversation with a fresh box: the messages go to the left inlet in order, then
    // everything heard and posted is compared at once.
    struct Case {
        // In the index row, 0x2 is 2 and puts 55 in the third place, while 010 is octal 8 and puts
        // 99 in the ninth. "get n[010]" reads the same text as decimal ten and answers the value
        // 10.
        std::vector<const char *> messages;
        // The leading number is the outlet: 1 for values, sizes and types, 2 for keys and the
        // answers of contains.
        std::vector<std::string> heard;
        const char *error; /* a console text that must appear, or null for none */
    } cases[] = {
        {{"set k", "get k"}, {"1 k \"\""}, nullptr},
        {{"set k 1 2 3", "get k"}, {"1 k 1 2 3"}, nullptr},
        {{"set k 1 2 3", "set k[1] 9", "get k"}, {"1 k 1 9 3"}, nullptr},
        {{"set k 1 2 3", "set k[3] 9", "get k"}, {"1 k 1 2 3"}, "index out of range for key k[3]"},
        {{"set k 1 2 3", "set k[1] 9 9", "get k"}, {"1 k 1 2 3"}, "wrong number of values for setting array member k[1]"},
        {{"set k 1 2 3", "set k[-5] 7", "get k"}, {"1 k 7"}, nullptr},
        // "set" reads its index in C's number forms, "get" reads it in decimal.
        {{"set n 0 1 2 3 4 5 6 7 8 9 10 11", "set n[0x2] 55", "set n[010] 99", "get n", "get n[010]"},
         {"1 n 0 1 55 3 4 5 6 7 99 9 10 11", "1 n[010] 10"},
         nullptr},
        {{"set a::b 1", "getkeys"}, {}, "no dictionary named a, cannot access values"},
        {{"replace a::b 1", "get a::b"}, {"1 a::b 1"}, nullptr},
        {{"append k 3", "get k", "append k 4", "get k", "append k 5 6", "get k"},
         {"1 k 3", "1 k 3 4", "1 k 3 4 5 6"},
         nullptr},
        {{"set a 1", "set B 2", "getkeys", "getkeys 1"}, {"2 a B", "2 B a"}, nullptr},
        {{"getkeys"}, {}, nullptr},
        {{"get missing"}, {}, "index out of range for key missing"},
        {{"set k 1", "remove k", "contains k", "remove k"}, {"2 int 0"}, "failed to remove key named 'k'"},
        {{"set k 1", "contains k", "contains nosuch::k"}, {"2 int 1", "2 int 0"}, nullptr},
        {{"set k 1", "clear", "getkeys", "contains k"}, {"2 int 0"}, nullptr},
        {{"parse a : 1 b : { c : 2 }", "get b::c", "getsize b", "gettype b"}, {"1 b::c 2", "1 b 1", "1 b dictionary"},
         nullptr},
        {{"parse a : 1", "parse {", "get a"}, {"1 a 1"}, nullptr},
        // Each parse replaces the whole contents, nested dictionaries and arrays included.
        {{"set old 1", "parse a : 1 b : { c : 2 }", "parse b : { c : 3 } a : x y", "set b::c 4", "getkeys",
          "get b::c", "get a"},
         {"2 b a", "1 b::c 4", "1 a x y"},
         nullptr},
        {{"set k 1", "setparse d x : 1 y : 2", "getsize d[0]", "get d::y", "getkeys"},
         {"1 d[0] 2", "1 d::y 2", "2 k d"},
         nullptr},
        {{"set i 1", "set f 2.5", "set s x", "set a 1 2", "gettype i", "gettype f", "gettype s", "gettype a",
          "gettype a[1]", "gettype a[5]", "gettype m", "getsize a", "getsize m"},
         {"1 i int", "1 f float", "1 s symbol", "1 a array", "1 a[1] int", "1 a[5] \"\"", "1 m \"\"", "1 a 2",
          "1 m 0"},
         nullptr},
        {{"set 5 five", "get 5"}, {"1 5 five"}, nullptr},
        {{"set k 1", "set k[0] 8", "get k"}, {"1 k 8"}, nullptr},
        {{"set k", "bang"}, {}, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The running number gives each case a name of its own, so no contents carry over from the
        // case before.
        t_object *x = dict(std::to_string(n++));
        ASSERT_NE(x, nullptr);
        for (const char *m : c.messages)
            send(x, 0, m);
        // The messages joined into one line, to show in a failure which case it was.
        std::string trace;
        for (const char *m : c.messages)
            trace += std::string(m) + "; ";
        std::vector<std::string> lines = console();
        std::vector<std::string> got = heard();
        // "bang" answers the name, which differs per case.
        std::erase_if(got, [](const std::string &line) { return line.rfind("0 dictionary dt_", 0) == 0; });
        EXPECT_EQ(got, c.heard) << trace;
        // An expected error must appear among the lines. Without one the console has to be
        // entirely empty, so an extra warning fails the case.
        if (c.error)
            EXPECT_TRUE(posted(lines, c.error)) << trace << (lines.empty() ? "(no line)" : lines[0]);
        else
            EXPECT_TRUE(lines.empty()) << trace << lines[0];
        release(x);
    }
}

TEST_F(Dict, QuietSilencesMissingKeysButNotOtherErrors)
{
    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    object_attr_setlong(x, gensym("quiet"), 1);
    std::vector<std::string> told;
    t_object *client = zovtest::noticeClient(&told);
    object_attach_byptr_register(client, x, gensym("nobox"));
    send(x, 0, "get missing");
    send(x, 0, "set k 1 2");
    // Drops the notice for "set", so that only the ones caused by "remove" are compared.
    told.clear();
    send(x, 0, "remove nothere");
    // Removing a key that is not there still announces one modification.
    EXPECT_EQ(told, (std::vector<std::string>{"modified"}));
    send(x, 0, "set k[7] 1");
    std::vector<std::string> quiet = console();
    // An index out of range counts as a missing key and is silenced too. The text after the check
    // is evaluated only on failure, so an empty list is not indexed.
    EXPECT_TRUE(quiet.empty()) << quiet[0];
    // Two values for one array member is a different kind of error, and quiet lets it through.
    send(x, 0, "set k[1] 1 2");
    EXPECT_TRUE(posted(console(), "wrong number of values"));
    object_detach_byptr(client, x);
    object_free(client);
}

TEST_F(Dict, CloneAndDictionaryCopyOtherDictionaries)
{
    t_object *src = make("dict dt_clone_source");
    t_object *x = dict();
    ASSERT_TRUE(src && x);
    send(src, 0, "set v 7");
    heard();
    const std::string own = nameOf(x)->s_name;

    // Copying from itself is refused with a console line.
    send(x, 0, "clone " + own);
    EXPECT_TRUE(posted(console(), "cannot clone dictionary '" + own + "' to itself."));
    // An unknown name is passed over silently: no line is posted, and "getkeys" answers nothing
    // because the box is still empty.
    send(x, 0, "clone dt_no_such_dictionary");
    send(x, 0, "getkeys");
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(console().empty());

    // The right inlet copies without sending. The next check expects only the answer to "get v",
    // so an extra message from the left outlet would fail it.
    send(x, 1, "dictionary dt_clone_source");
    std::vector<std::string> l = console();
    EXPECT_TRUE(l.empty()) << l[0];
    send(x, 0, "get v");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 v 7"}));
    // Emptied first, so the value read below must come from the second copy.
    send(x, 0, "clear");
    send(x, 0, "dictionary dt_clone_source");
    // The left inlet copies and then sends, and it sends the box's own name rather than that of
    // the source.
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 dictionary " + own}));
    send(x, 0, "get v");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 v 7"}));
    // The copy is the object's own: changing it leaves the source alone.
    watchAll(src);
    send(x, 0, "set v 8");
    send(src, 0, "get v");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 v 7"}));
}

TEST_F(Dict, SetStoresCopiesOfNamedDictionaries)
{
    t_object *b = make("dict dt_set_b");
    t_object *x = dict();
    ASSERT_TRUE(b && x);
    send(b, 0, "set inner 1");
    // A registered name is replaced by a copy of its dictionary. The unregistered one below stays
    // as the two plain words, which "get j" answers unchanged.
    send(x, 0, "set k dictionary dt_set_b");
    send(x, 0, "set j dictionary dt_set_nobody");
    send(x, 0, "gettype k");
    send(x, 0, "get j");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 k dictionary", "1 j dictionary dt_set_nobody"}));

    // Its own name stores a copy of itself as it was: no cycle.
    send(x, 0, "set self dictionary " + std::string(nameOf(x)->s_name));
    // The copy stored under "self" holds k and j but no "self", since it was taken before the new
    // key was added.
    EXPECT_EQ(formText(heldBy(x)), "k : { inner : 1 } j : dictionary dt_set_nobody self : { k : { inner : 1 } j : "
                                   "dictionary dt_set_nobody }");

    // A value that is one dictionary goes out as "dictionary" and a name that stays registered.
    send(x, 0, "get k");
    std::vector<std::string> got = heard();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].rfind("1 k dictionary u", 0), 0u) << got[0];
    // Cuts the generated name off the answer, so it can be looked up in the registry.
    t_symbol *made = gensym(got[0].substr(std::strlen("1 k dictionary ")).c_str());
    EXPECT_TRUE(symbol_is_unique(made));
    t_object *registered = static_cast<t_object *>(object_findregistered(gensym("dictionary"), made));
    t_object *stored = nullptr;
    dictionary_getdictionary(heldBy(x), gensym("k"), &stored);
    // The name leads to the very dictionary stored under k, so a receiver of the message works on
    // the contents and not on a copy.
    EXPECT_EQ(registered, stored);
    send(x, 0, "get k");
    // A second "get" reuses the name given out the first time.
    EXPECT_EQ(heard(), got);
    send(x, 0, "remove k");
    // The name lasts only as long as the entry it stands for.
    EXPECT_EQ(object_findregistered(gensym("dictionary"), made), nullptr);
}

TEST_F(Dict, NullsGoOutAsZeroAndStayNull)
{
    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    // JSON is accepted here as well as the form with bare words used in the tests above.
    send(x, 0, "parse {\"k\":null}");
    send(x, 0, "get k");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 k 0"}));
    // The caller owns the returned text and frees it below. The null must still be in it:
    // answering 0 to "get" may not change the stored value.
    char *text = zov::objects::dictobjJsonText(heldBy(x));
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("null"), std::string::npos) << text;
    sysmem_freeptr(text);
}

TEST_F(Dict, GetnamesLeavesOutMadeUpNames)
{
    t_dictionary *made[3] = {dictionary_new(), dictionary_new(), dictionary_new()};
    // Only the first has the shape of a generated name, a "u" and nine digits. The second has
    // eight digits and the third ends in a letter, so both must be listed as ordinary names.
    const char *names[3] = {"u123000045", "u12300004", "u12300004x"};
    for (int i = 0; i < 3; ++i) {
        t_symbol *name = gensym(names[i]);
        // The name goes in by address because registering can replace it, as happens when none is
        // given.
        dictobj_register(made[i], &name);
    }
    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    // Sends one message, expects exactly one answer and splits it at spaces. The first word is
    // therefore the outlet index, and the names start at the second.
    auto listed = [&](const char *message) {
        send(x, 0, message);
        std::vector<std::string> got = heard();
        EXPECT_EQ(got.size(), 1u);
        std::vector<std::string> words;
        std::istringstream in(got.empty() ? "" : got[0]);
        for (std::string w; in >> w;)
            words.push_back(w);
        return words;
    };
    std::vector<std::string> some = listed("getnames");
    ASSERT_FALSE(some.empty());
    EXPECT_EQ(some[0], "3");
    EXPECT_EQ(std::count(some.begin(), some.end(), "u123000045"), 0);
    EXPECT_EQ(std::count(some.begin(), some.end(), "u12300004"), 1);
    EXPECT_EQ(std::count(some.begin(), some.end(), "u12300004x"), 1);
    // Starts at the second word to leave the outlet index out of the ordering.
    EXPECT_TRUE(std::is_sorted(some.begin() + 1, some.end()));
    // The argument 1 asks for generated names as well.
    std::vector<std::string> all = listed("getnames 1");
    EXPECT_EQ(std::count(all.begin(), all.end(), "u123000045"), 1);
    // Gives back the references that registering left with the test.
    for (t_dictionary *d : made)
        dictobj_release(d);
}

TEST_F(Dict, RegistryCallsCountReferences)
{
    t_dictionary *d = dictionary_new();
    t_symbol *name = gensym("");
    ASSERT_EQ(dictobj_register(d, &name), d);
    EXPECT_TRUE(symbol_is_unique(name));
    EXPECT_EQ(dictobj_namefromptr(d), name);
    // The second reference: registering left the first with the test, so two releases are needed
    // before the name disappears.
    t_dictionary *again = dictobj_findregistered_retain(name);
    EXPECT_EQ(again, d);
    dictionary_appendlong(d, gensym("k"), 3);
    // A clone takes no part in the counting. It belongs to the caller and is freed like any
    // object.
    t_dictionary *copy = dictobj_findregistered_clone(name);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, d);
    EXPECT_EQ(formText(copy), "k : 3");
    object_free(copy);
    dictobj_release(again);
    // Retains and at once releases, so the count goes from 1 to 2 and back. It shows that the
    // first release did not already remove the dictionary.
    EXPECT_EQ(dictobj_findregistered_retain(name) == d ? (dictobj_release(d), 1) : 0, 1);
    // Gives up the last reference, so the name has to leave the registry.
    dictobj_release(d);
    EXPECT_EQ(object_findregistered(gensym("dictionary"), name), nullptr);
    EXPECT_EQ(dictobj_findregistered_retain(gensym("dt_never_registered")), nullptr);
    EXPECT_EQ(dictobj_findregistered_clone(gensym("dt_never_registered")), nullptr);

    // Anything else registered under the namespace is not a dictionary.
    t_dictionary *imposter = dictionary_new();
    // An object of another class takes a name under the same namespace, to check that a lookup
    // tests the class as well as the name.
    t_object *other = zovtest::noticeClient(nullptr);
    object_register(gensym("dictionary"), gensym("dt_imposter"), other);
    EXPECT_EQ(dictobj_findregistered_retain(gensym("dt_imposter")), nullptr);
    t_object *x = make("dict dt_imposter");
    // The box is still created, but with a dictionary of its own under a generated name, and the
    // reason is posted.
    ASSERT_NE(x, nullptr);
    EXPECT_NE(reinterpret_cast<t_object *>(heldBy(x)), other);
    EXPECT_TRUE(symbol_is_unique(nameOf(x)));
    EXPECT_TRUE(posted(console(), "dt_imposter is registered to something that is not a dictionary"));
    // Taken out of the registry before it is freed, so the name does not lead to a dead object.
    object_unregister(other);
    object_free(other);
    object_free(imposter);
}

TEST_F(Dict, SafetyAndConversionOfObjectAtoms)
{
    t_dictionary *named = dictionary_new();
    t_symbol *name = gensym("dt_safety_named");
    dictobj_register(named, &name);
    t_dictionary *loose = dictionary_new();
    t_atomarray *array = atomarray_new(0, nullptr);
    // One atom of each kind: a registered dictionary, an unregistered one, another object, and a
    // plain number.
    t_atom atoms[4] = {zov::objectAtom(named), zov::objectAtom(loose), zov::objectAtom(array), zov::longAtom(1)};
    // The answer is 1 for each of the three object atoms and 0 for the number.
    EXPECT_EQ(dictobj_atom_safety(atoms), 1);
    EXPECT_EQ(dictobj_atom_safety(atoms + 1), 1);
    EXPECT_EQ(dictobj_atom_safety(atoms + 2), 1);
    EXPECT_EQ(dictobj_atom_safety(atoms + 3), 0);
    // The registered dictionary reads as a name that can be looked up again. The other two objects
    // have none and read as fixed markers, and the number is untouched.
    EXPECT_EQ(atomsText(4, atoms), "obj:dictionary:dt_safety_named <dictionary-object> <atomarray-object> 1");

    // Works on a copy of the atom, so the array above stays as it was checked.
    t_atom back = atoms[0];
    dictobj_convertatoms(1, &back);
    ASSERT_EQ(back.a_type, ATOM_OBJECT);
    // Converting back gives a dictionary object that is not the registered one. It belongs to the
    // caller, which frees it below.
    EXPECT_NE(back.a_w.w_obj, reinterpret_cast<t_object *>(named));
    EXPECT_EQ(object_classname(back.a_w.w_obj), gensym("dictionary"));
    object_free(back.a_w.w_obj);
    object_free(array);
    object_free(loose);
    dictobj_release(named);
}

TEST_F(Dict, OutletHelpersSendByTheirPrefixAndFirstAtom)
{
    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    t_outlet *out = outlet_nth(x, 1);
    // The first atom decides between a message and a list. Passing three + 1 leaves out the
    // symbol, so only numbers remain.
    t_atom three[3] = {zov::symbolAtom(gensym("a")), zov::longAtom(1), zov::longAtom(2)};
    outlet_atoms_prefix(out, gensym("pre"), 3, three);
    outlet_atoms_prefix(out, gensym(""), 3, three);
    // Without a prefix, atoms that begin with a number go out as a list.
    outlet_atoms_prefix(out, nullptr, 2, three + 1);
    t_atomarray *a = atomarray_new(3, three);
    t_atomarray *numbers = atomarray_new(2, three + 1);
    t_atomarray *empty = atomarray_new(0, nullptr);
    outlet_atomarray(out, a);
    outlet_atomarray(out, numbers);
    // An empty array still sends something: the bare word list.
    outlet_atomarray(out, empty);
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 pre a 1 2", "1 a 1 2", "1 list 1 2", "1 a 1 2", "1 list 1 2",
                                                 "1 list"}));
    object_free(a);
    object_free(numbers);
    object_free(empty);
}

TEST_F(Dict, SuffixRule)
{
    const uint32_t JSON = 0x4A534F4E, YAML = 0x59414D4C, DICT = 0x44494354;
    // With type 0 a known suffix sets the type, and any other name gets .json added, as foo.txt
    // becomes foo.txt.json. With a type given the suffix has to agree, so foo.yaml as JSON becomes
    // foo.yaml.json. A dot in a folder name, as in a.b/foo, is not taken for a suffix.
    struct Case {
        const char *name;
        uint32_t type;
        const char *after;
        uint32_t typeAfter;
    } cases[] = {
        {"foo", 0, "foo.json", JSON},        {"foo.json", 0, "foo.json", JSON},    {"foo.yml", 0, "foo.yml", YAML},
        {"foo.yaml", 0, "foo.yaml", YAML},   {"foo.txt", 0, "foo.txt.json", JSON}, {"foo", JSON, "foo.json", JSON},
        {"foo.yaml", JSON, "foo.yaml.json", JSON}, {"foo", YAML, "foo.yaml", YAML}, {"foo.yml", YAML, "foo.yml", YAML},
        {"foo", DICT, "foo", DICT},          {"a.b/foo", 0, "a.b/foo.json", JSON},
    };
    for (const Case &c : cases) {
        // The name is changed in place, so each case needs a writable buffer with room for the
        // longer result.
        char name[64];
        std::snprintf(name, sizeof name, "%s", c.name);
        uint32_t type = c.type;
        dictobj_enforce_filesuffix(name, sizeof name, &type);
        EXPECT_STREQ(name, c.after) << c.name;
        EXPECT_EQ(type, c.typeAfter) << c.name;
    }
    // Nine bytes hold exactly eight characters and the terminator. There is no room for a suffix,
    // and the name must stay whole instead of being cut.
    char tight[9] = "abcdefgh";
    uint32_t type = 0;
    dictobj_enforce_filesuffix(tight, sizeof tight, &type);
    EXPECT_STREQ(tight, "abcdefgh");
}

// Gives each test an empty folder that is both the default folder, where writes without a path go,
// and part of the search path, where reads look. Tests can therefore use bare file names.
class DictFiles : public Dict {
protected:
    void SetUp() override
    {
        Dict::SetUp();
        // The process id keeps test runs going on at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("zov-dictfiles-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // The temporary folder can be reached through a link, so the resolved form is used from
        // here on.
        folder_ = fs::canonical(folder_);
        char file[1024] = "";
        // The trailing slash marks the whole text as a folder, so no part of it is split off as a
        // file name.
        ASSERT_EQ(path_frompathname((folder_.string() + "/").c_str(), &path_, file), 0);
        previousDefault_ = path_getdefault();
        path_setdefault(path_, 0);
        path_addpath(path_, 0, 0);
    }
    void TearDown() override
    {
        // Both path settings outlive the fixture, so they are undone while the folder still exists
        // and before it is deleted.
        path_removepath(path_);
        path_setdefault(previousDefault_, 0);
        fs::remove_all(folder_);
        Dict::TearDown();
    }
    // A file that cannot be opened reads as an empty string, so a search in it simply finds
    // nothing.
    std::string read(const std::string &name)
    {
        std::ifstream in(folder_ / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path folder_;
    short path_ = 0, previousDefault_ = 0;
};

TEST_F(DictFiles, WriteReadAndWriteAgain)
{
    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    send(x, 0, "set k 1");
    send(x, 0, "write dt_foo");
    send(x, 0, "write dt_bar.txt");
    // Files are written when the queue runs, not when the message arrives, so each check of the
    // folder comes after pumping.
    pumpToIdle();
    EXPECT_TRUE(fs::exists(folder_ / "dt_foo.json"));
    EXPECT_TRUE(fs::exists(folder_ / "dt_bar.txt.json"));
    EXPECT_NE(read("dt_foo.json").find("\"k\" : 1"), std::string::npos) << read("dt_foo.json");

    send(x, 0, "set k 2");
    // Goes to the file written last, dt_bar.txt.json; the older dt_foo.json must keep the value 1.
    send(x, 0, "writeagain");
    pumpToIdle();
    EXPECT_NE(read("dt_bar.txt.json").find("\"k\" : 2"), std::string::npos);
    EXPECT_EQ(read("dt_foo.json").find("\"k\" : 2"), std::string::npos);

    t_object *y = dict("_reader");
    ASSERT_NE(y, nullptr);
    // Given without a suffix, the name still finds dt_foo.json.
    send(y, 0, "read dt_foo");
    pumpToIdle();
    send(y, 0, "get k");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 k 1"}));
    // Unlike "read", this one adds no suffix, so the same bare name is not found.
    send(y, 0, "readany dt_foo");
    pumpToIdle();
    EXPECT_TRUE(posted(console(), "file not found: dt_foo"));
    // An overlong name must end in the ordinary message. Only the beginning of the name is
    // compared.
    send(y, 0, "read " + std::string(3000, 'n'));
    pumpToIdle();
    EXPECT_TRUE(posted(console(), "file not found: nnnn"));

    std::ofstream(folder_ / "dt_broken.json") << "{\"k\" : ";
    std::ofstream(folder_ / "dt_bad.json") << "{\"k\" : ]";
    send(y, 0, "read dt_bad.json");
    pumpToIdle();
    EXPECT_TRUE(posted(console(), "cannot read dictionary: "));
    // A file that does not parse leaves the former contents in place.
    send(y, 0, "get k");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 k 1"}));

    // YAML goes through a "yaml" class this system lacks: the write fails and forgets the file.
    send(y, 0, "write dt_foo.yml");
    send(y, 0, "writeagain");
    pumpToIdle();
    EXPECT_FALSE(fs::exists(folder_ / "dt_foo.yml"));
    EXPECT_EQ(reinterpret_cast<t_dictobj *>(y)->lastfile, nullptr);

    // Without a name the dialogs answer cancelled (no panels): nothing is read or written.
    send(y, 0, "read");
    send(y, 0, "write");
    pumpToIdle();
    send(y, 0, "get k");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 k 1"}));
}

TEST_F(DictFiles, ANamedFileIsImportedAtCreation)
{
    std::ofstream(folder_ / "dt_created.json") << "{\"from\" : \"file\"}";
    // The second argument is a file name, completed with .json, whose contents are there once the
    // queue has run.
    t_object *x = make("dict dt_created_name dt_created");
    ASSERT_NE(x, nullptr);
    watchAll(x);
    pumpToIdle();
    send(x, 0, "get from");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 from file"}));
}

/* The editor: its text, and the codes of closing it. */
class DictEditor : public Dict {
protected:
    void SetUp() override
    {
        Dict::SetUp();
        // Puts in the text editor the "edit" message opens; TearDown takes it out again by setting
        // an empty layer.
        zov::texteditor::installLayer();
    }
    void TearDown() override
    {
        // The seams are shared by the whole process, so a replaced alert would otherwise answer in
        // later tests too.
        zov::objects::setObjectsSeams(zov::objects::defaultObjectsSeams());
        zov::files::setTextEditorLayer({});
        Dict::TearDown();
    }
    // Needs an open editor. The editor allocates the text and hands it over, so it is copied into
    // a string and freed here.
    static std::string editorText(t_object *x)
    {
        t_object *editor = reinterpret_cast<t_dictobj *>(x)->editor;
        char *text = nullptr;
        long size = 0;
        object_method(editor, gensym("gettext"), &size, &text);
        std::string out = text ? text : "";
        if (text)
            sysmem_freeptr(text);
        return out;
    }
    static void setEditorText(t_object *x, const char *text)
    {
        object_method(reinterpret_cast<t_dictobj *>(x)->editor, gensym("settext"), text, gensym("utf-8"));
    }
    // Static because the replacement alert below captures nothing and can reach its answer and
    // counter only this way.
    static inline long s_answer = 0;
    static inline int s_alerts = 0;
    static void answerAlerts(long answer)
    {
        s_answer = answer;
        // The counter starts over with each new answer, so a test counts the alerts since its last
        // call here.
        s_alerts = 0;
        // Starts from the seams in force and exchanges one function, leaving the others as they
        // are.
        zov::objects::ObjectsSeams seams = zov::objects::objectsSeams();
        seams.windAdviseExplain = [](t_object *, const char *message, const char *, const char *b1, const char *b2,
                                     const char *) -> long {
            ++s_alerts;
            EXPECT_STREQ(message, "Cannot Parse JSON: Please Fix The Errors");
            EXPECT_STREQ(b1, "Stop and Fix Problem");
            EXPECT_STREQ(b2, "Discard Changes and Continue");
            // In the test below, 1 chooses the first button, which keeps the window, and 0 the
            // second, which discards the changes.
            return s_answer;
        };
        zov::objects::setObjectsSeams(seams);
    }
};

// Takes one box through the outcomes of closing: stop and fix, discard, and accept. The order
// matters, because each step starts from the contents and the window the step before left.
TEST_F(DictEditor, ClosingParsesTheTextOrAsks)
{
    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    send(x, 0, "set k 1");
    std::vector<std::string> told;
    t_object *client = zovtest::noticeClient(&told);
    object_attach_byptr_register(client, x, gensym("nobox"));
    send(x, 0, "edit");
    t_object *editor = reinterpret_cast<t_dictobj *>(x)->editor;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(object_attr_getsym(editor, gensym("title")), gensym("Dictionary Editor"));
    EXPECT_EQ(object_attr_getlong(editor, gensym("scratch")), 1);
    EXPECT_NE(editorText(x).find("\"k\" : 1"), std::string::npos);
    // A second "edit" brings up the window already open and does not make another.
    send(x, 0, "edit");
    EXPECT_EQ(reinterpret_cast<t_dictobj *>(x)->editor, editor);
    EXPECT_NE(object_attr_getlong(editor, gensym("visible")), 0);

    // Code 4: the user stops to fix the text; the window stays and nothing changes.
    answerAlerts(1);
    setEditorText(x, "{\"k\" : ");
    setEditorText(x, "{\"k\" : ]");
    send(x, 0, "wclose");
    // Closing finishes when the queue runs, so the alert count and the editor field are read after
    // it.
    pumpToIdle();
    EXPECT_EQ(s_alerts, 1);
    EXPECT_EQ(reinterpret_cast<t_dictobj *>(x)->editor, editor);
    std::vector<std::string> fixing = console();
    // Nothing is posted while the user is still fixing; the console line comes only with the
    // discard.
    EXPECT_TRUE(fixing.empty()) << fixing[0];

    // Code 3 with an error: the changes are discarded and the window goes.
    answerAlerts(0);
    send(x, 0, "wclose");
    pumpToIdle();
    EXPECT_EQ(s_alerts, 1);
    EXPECT_EQ(reinterpret_cast<t_dictobj *>(x)->editor, nullptr);
    EXPECT_TRUE(posted(console(), "unable to parse dictionary from the editor window"));
    // Clients learn that the window went, even though the contents did not change.
    EXPECT_NE(std::find(told.begin(), told.end(), "editor_closed"), told.end());
    send(x, 0, "get k");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 k 1"}));

    // Code 3 for text that parses: it becomes the contents.
    object_method(x, gensym("dblclick"));
    // A double click opens the editor just as the "edit" message does.
    ASSERT_NE(reinterpret_cast<t_dictobj *>(x)->editor, nullptr);
    setEditorText(x, "{\"k\" : 5, \"n\" : 6}");
    send(x, 0, "wclose");
    pumpToIdle();
    EXPECT_EQ(reinterpret_cast<t_dictobj *>(x)->editor, nullptr);
    send(x, 0, "get n");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 n 6"}));
    // Still the one alert from the discard: text that parses raises none.
    EXPECT_EQ(s_alerts, 1);

    t_symbol *syntax = nullptr;
    object_method(x, gensym("getsyntax"), &syntax);
    EXPECT_EQ(syntax, gensym(".js"));
    object_detach_byptr(client, x);
    object_free(client);

    // Freeing the object frees an open editor.
    send(x, 0, "edit");
    EXPECT_NE(reinterpret_cast<t_dictobj *>(x)->editor, nullptr);
}

/* Fake coll data with the row layout the exchange reads, and a fake "coll" box that records
   what it is told to store. */
struct FakeRow {
    // The fields are read by position, so their order and types must stay as they are.
    t_atom_long count;
    // In the rows below, 1 goes with the number key in ikey, 2 with the symbol key in skey, and 0
    // with no key at all.
    int32_t flags;
    t_atom_long ikey;
    t_symbol *skey;
    t_atom atoms[2];
};

struct FakeCollData {
    t_object ob;
    t_linklist *rows;
    // Not set by the test; it keeps name at its place in the layout.
    void *fields[4];
    // Must be the symbol the data is bound to, or the exchange refuses the reference.
    t_symbol *name;
};

// What the fake box was told to store, one text per row; emptied by the test before it pushes.
std::vector<std::string> g_stored;

struct FakeColl {
    t_object ob;
};

void *fakeCollNew(t_symbol *, long argc, t_atom *argv)
{
    // Looked up on the first creation and not at program start, because the test registers the
    // class only when it runs.
    static t_class *c = class_findbyname(gensym("box"), gensym("coll"));
    // Refuses any other arguments, so a push that made its coll differently would store nothing
    // and fail the comparison.
    if (argc != 2 || atom_getlong(argv + 1) != 1)
        return nullptr;
    return object_alloc(c);
}

void fakeCollStore(FakeColl *, t_symbol *, long argc, t_atom *argv) { g_stored.push_back(atomsText(argc, argv)); }

TEST_F(Dict, CollRowsArePulledAndKeysPushed)
{
    // Registers both classes once per process, so running the test again does not register the
    // names twice.
    static t_class *const dataClass = [] {
        t_class *k = class_new("colldata", nullptr, nullptr, sizeof(FakeCollData), nullptr, 0);
        class_register(gensym("nobox"), k);
        t_class *box = class_new("coll", zov::asMethod(&fakeCollNew), nullptr, sizeof(FakeColl), nullptr,
                                 ATOM_VARLIST, 0);
        class_addmethod(box, zov::asMethod(&fakeCollStore), "store", ATOM_VARLIST, 0);
        class_register(gensym("box"), box);
        return k;
    }();
    auto *data = static_cast<FakeCollData *>(object_alloc(dataClass));
    data->rows = linklist_new();
    linklist_flags(data->rows, 0);
    data->name = gensym("dt_coll");
    // A row under the number 7 with two values, one under a symbol with a single value, and one
    // without a key.
    FakeRow rows[3] = {
        {2, 1, 7, nullptr, {zov::longAtom(1), zov::longAtom(2)}},
        {1, 2, 0, gensym("named"), {zov::symbolAtom(gensym("x")), {}}},
        {1, 0, 0, nullptr, {zov::longAtom(9), {}}},
    };
    for (FakeRow &r : rows)
        linklist_append(data->rows, &r);
    // The symbol's binding is how the box gets from the name to the data.
    gensym("dt_coll")->s_thing = data;

    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    send(x, 0, "set 7 old");
    send(x, 0, "set keep 1");
    send(x, 0, "pull_from_coll dt_coll");
    pumpToIdle();
    // The row for 7 replaces the old value, and the key moves behind "keep" because it is added
    // anew. The row without a key is left out.
    EXPECT_EQ(formText(heldBy(x)), "keep : 1 \"7\" : 1 2 named : x");

    t_dictionary *inner = dictionary_new();
    t_symbol *innerName = gensym("dt_coll_inner");
    dictobj_register(inner, &innerName);
    // A value that mixes a dictionary object with a number, to see how an object inside a list is
    // pushed.
    t_atom both[2] = {zov::objectAtom(inner), zov::longAtom(3)};
    dictionary_appendatoms(heldBy(x), gensym("d"), 2, both);
    g_stored.clear();
    send(x, 0, "push_to_coll dt_coll");
    pumpToIdle();
    // The object goes out as the word dictionary and its registered name, since the receiver gets
    // plain atoms.
    EXPECT_EQ(g_stored, (std::vector<std::string>{"keep 1", "\"7\" 1 2", "named x", "d dictionary dt_coll_inner 3"}));
    t_object *array = nullptr;
    // Deleting the entry would free the object in its array, and the release below would then free
    // it a second time. The atom is therefore overwritten first.
    ASSERT_EQ(dictionary_getatomarray(heldBy(x), gensym("d"), &array), 0);
    reinterpret_cast<t_atomarray *>(array)->av[0] = zov::longAtom(0); // inner is released below
    dictionary_deleteentry(heldBy(x), gensym("d"));
    dictobj_release(inner);

    // Three references that must be refused follow: a symbol bound to nothing, data that carries
    // another name, and an object of another class.
    gensym("dt_coll_unbound")->s_thing = nullptr;
    send(x, 0, "pull_from_coll dt_coll_unbound");
    pumpToIdle();
    EXPECT_TRUE(posted(console(), "dt_coll_unbound is not an object reference"));
    data->name = gensym("someone_else");
    send(x, 0, "pull_from_coll dt_coll");
    pumpToIdle();
    EXPECT_TRUE(posted(console(), "dt_coll is not a valid coll reference"));
    t_object *notColl = zovtest::noticeClient(nullptr);
    gensym("dt_coll")->s_thing = notColl;
    send(x, 0, "pull_from_coll dt_coll");
    pumpToIdle();
    EXPECT_TRUE(posted(console(), "dt_coll is not a valid coll reference"));
    // The symbol outlives the test, so it is unbound before the object it pointed to is freed.
    gensym("dt_coll")->s_thing = nullptr;
    object_free(notColl);
    object_free(data->rows);
    object_free(data);
}

TEST_F(Dict, EmbeddedContentsAreSavedAndRestoredThroughTheBoxDictionary)
{
    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    send(x, 0, "set k 1");
    t_dictionary *box = dictionary_new();
    object_method(x, gensym("appendtodictionary"), box);
    // Without the embed attribute, saving leaves the contents out of the box dictionary.
    EXPECT_FALSE(dictionary_hasentry(box, gensym("data")));
    object_attr_setlong(x, gensym("embed"), 1);
    object_method(x, gensym("appendtodictionary"), box);
    ASSERT_TRUE(dictionary_entryisdictionary(box, gensym("data")));

    // A second object of the name made from that box restores the contents into the shared one.
    send(x, 0, "set k 2");
    const std::string name = nameOf(x)->s_name;
    // While a box is being made, this symbol leads to its saved dictionary. The former binding is
    // put back right after, so later boxes do not restore from it.
    t_symbol *poundD = gensym("#D");
    void *previous = poundD->s_thing;
    poundD->s_thing = box;
    t_object *y = make("dict " + name);
    poundD->s_thing = previous;
    ASSERT_NE(y, nullptr);
    send(x, 0, "get k");
    // Asked of x and not of y: restoring the second box reached the contents both share.
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 k 1"}));
    object_free(box);
}

TEST_F(Dict, ValueProtocolHandsOutTheDictionaryItself)
{
    t_object *x = dict();
    ASSERT_NE(x, nullptr);
    long ac = 0;
    t_atom *av = nullptr;
    // The atom array is allocated for the caller and freed below. The dictionary inside it still
    // belongs to the box and must not be freed.
    ASSERT_EQ(object_getvalueof(x, &ac, &av), 0);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_w.w_obj, reinterpret_cast<t_object *>(heldBy(x)));
    sysmem_freeptr(av);

    std::vector<std::string> told;
    t_object *client = zovtest::noticeClient(&told);
    object_attach_byptr_register(client, x, gensym("nobox"));
    t_dictionary *other = fromJson("{\"v\" : 3}");
    t_atom a = zov::objectAtom(other);
    // The contents are copied, so the dictionary passed in stays with the test, which frees it at
    // the end.
    EXPECT_EQ(object_setvalueof(x, 1, &a), 0);
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 dictionary " + std::string(nameOf(x)->s_name)}));
    // Setting the value sends the name out but does not announce a modification.
    EXPECT_EQ(std::count(told.begin(), told.end(), "modified"), 0);
    EXPECT_EQ(formText(heldBy(x)), "v : 3");
    // Given its own dictionary, the box must not empty it before copying from it.
    t_atom self = zov::objectAtom(heldBy(x));
    object_setvalueof(x, 1, &self);
    EXPECT_EQ(formText(heldBy(x)), "v : 3");
    object_detach_byptr(client, x);
    object_free(client);
    object_free(other);
}

/* The marks the inspector reads: labels, categories, styles, saving, defaults and the version
   that introduced an attribute or message ("<none>" where the class sets none). */
TEST_F(Dict, CarriesItsAttributeAndMethodMarks)
{
    t_class *c = class_findbyname(gensym("box"), gensym("dict"));
    ASSERT_NE(c, nullptr);
    auto markText = [](t_object *owner, const char *mark) -> std::string {
        long ac = 0;
        t_atom *av = nullptr;
        if (!owner || object_attr_getvalueof(owner, gensym(mark), &ac, &av) != 0 || ac < 1 || !av)
            return "<none>";
        std::string text = atomsText(ac, av);
        sysmem_freeptr(av);
        return text;
    };
    struct Row {
        const char *attr, *mark, *expected;
    };
    const Row rows[] = {
        {"name", "label", "Name"},         {"name", "category", "Dictionary"}, {"name", "basic", "1"},
        {"name", "save", "<none>"},        {"embed", "label", "Embed"},        {"embed", "category", "Storage"},
        {"embed", "save", "1"},            {"embed", "style", "onoff"},        {"embed", "basic", "1"},
        {"embed", "default", "0"},         {"embed", "introduced", "<none>"},  {"quiet", "label", "Quiet"},
        {"quiet", "category", "<none>"},   {"quiet", "basic", "1"},            {"quiet", "default", "0"},
        {"quiet", "introduced", "7.0.0"},
    };
    for (const Row &row : rows) {
        t_object *attr = class_attr_get(c, gensym(row.attr));
        ASSERT_NE(attr, nullptr) << row.attr;
        EXPECT_EQ(markText(attr, row.mark), row.expected) << row.attr << " " << row.mark;
    }
    for (const char *m : {"gettype", "parse", "readany", "setparse", "wclose", "get", "set", "read"}) {
        // The spaces around each name force whole-word matches; otherwise "get" would be found
        // inside "gettype" and "read" inside "readany".
        const bool introduced = std::string(" gettype parse readany setparse wclose ").find(" " + std::string(m) + " ") !=
                                std::string::npos;
        EXPECT_EQ(markText(class_getmethod_object(c, gensym(m)), "introduced"), introduced ? "7.0.0" : "<none>") << m;
    }
}

TEST_F(Dict, DescribesItsPorts)
{
    // The first number is 1 for the two inlets and 2 for the four outlets, the second is the
    // index.
    expectAssists({
        {"dict", 1, 0, "dictionary input clones and sends, bang sends"},
        {"dict", 1, 1, "dictionary input clones but does not send"},
        {"dict", 2, 0, "dictionary"},
        {"dict", 2, 1, "value for an invidual key in response to the 'get' message"},
        {"dict", 2, 2, "list of keys in response to 'getkeys' message"},
        {"dict", 2, 3, "list of dictionaries in response to 'getnames' message"},
    });
}

} // namespace

namespace {

/* A patcher saved with an embedding dict box reads back and saves the same bytes again. */
TEST_F(DictFiles, EmbeddedDictionaryRoundTripsThroughAPatcherFile)
{
    // The layout of this text need not match what saving produces: the comparison is between the
    // first save and the second.
    const std::string patcher = R"({
	"patcher" : 	{
		"fileversion" : 1,
		"rect" : [ 40.0, 80.0, 640.0, 480.0 ],
		"boxes" : [ 			{
				"box" : 				{
					"zovclass" : "newobj",
					"text" : "dict dt_embedded @embed 1",
					"patching_rect" : [ 20.0, 20.0, 150.0, 22.0 ],
					"id" : "obj-1",
					"numinlets" : 2,
					"numoutlets" : 4,
					"data" : 					{
						"k" : 1,
						"l" : [ 1, 2, "x" ],
						"sub" : 						{
							"s" : "text"
						}

					}

				}

			}
 ],
		"lines" : [  ]
	}

}
)";
    std::ofstream(folder_ / "dt_embed1.zovpat") << patcher;
    auto save = [](t_object *p) {
        t_handle h = sysmem_newhandle(0);
        std::string text;
        // A handle may hold more than the text, so it is read up to the terminator or the handle's
        // size, whichever comes first. A failed save gives an empty string.
        if (jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(p), h) == ZOV_ERR_NONE && *h)
            text.assign(*h, strnlen(*h, static_cast<size_t>(sysmem_handlesize(h))));
        sysmem_freehandle(h);
        return text;
    };
    auto *first = static_cast<t_object *>(fileload("dt_embed1.zovpat", path_));
    ASSERT_NE(first, nullptr);
    // Takes a reference just long enough to look at the contents; kept any longer, it would hold
    // the name past the patcher.
    t_dictionary *held = dictobj_findregistered_retain(gensym("dt_embedded"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(formText(held), "k : 1 l : 1 2 x sub : { s : text }");
    dictobj_release(held);
    const std::string saved1 = save(first);
    EXPECT_NE(saved1.find("\"data\""), std::string::npos) << saved1;

    object_free(first);
    pumpToIdle();
    // The name must be gone before the second load. A dictionary still alive would supply the
    // contents, and nothing would show that they came from the file.
    EXPECT_EQ(object_findregistered(gensym("dictionary"), gensym("dt_embedded")), nullptr);

    std::ofstream(folder_ / "dt_embed2.zovpat") << saved1;
    auto *second = static_cast<t_object *>(fileload("dt_embed2.zovpat", path_));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(save(second), saved1);
    object_free(second);
    pumpToIdle();
}

/* Through real patchers: a change by any holder of the name makes the patchers of the embedding
   holders read dirty, and no other patcher. The patcher's "dirty" attribute alone records
   nothing, so this fails unless the patcher is told it changed. */
TEST_F(DictFiles, ChangesMakeEmbeddingPatchersReadDirty)
{
    // Takes pairs of box text and scripting name and puts a comma before each box but the first,
    // so one or several boxes make valid JSON.
    auto patcherText = [](const std::vector<std::pair<std::string, std::string>> &boxes) {
        std::string text = R"({"patcher": {"fileversion": 1, "rect": [40, 80, 640, 480], "boxes": [)";
        for (size_t i = 0; i < boxes.size(); ++i)
            text += std::string(i ? "," : "") + R"({"box": {"zovclass": "newobj", "patching_rect": [20, 20, 150, 22], "text": ")" +
                    boxes[i].first + R"(", "varname": ")" + boxes[i].second + R"("}})";
        return text + R"(], "lines": []}})";
    };
    std::ofstream(folder_ / "dt_dirty1.zovpat")
        << patcherText({{"dict dt_dirty_shared @embed 1", "shared"}, {"dict dt_dirty_own", "own"}});
    std::ofstream(folder_ / "dt_dirty2.zovpat") << patcherText({{"dict dt_dirty_shared", "shared"}});
    auto *embedding = static_cast<t_jpatcher *>(fileload("dt_dirty1.zovpat", path_));
    auto *plain = static_cast<t_jpatcher *>(fileload("dt_dirty2.zovpat", path_));
    ASSERT_TRUE(embedding && plain);
    // Goes from the scripting name to the box and on to the object inside it, which is what
    // messages are sent to.
    auto named = [](t_jpatcher *p, const char *name) {
        t_object *box = jpatcher_getnamedbox(p, gensym(name));
        return box ? jbox_get_object(box) : nullptr;
    };
    // The sender "elsewhere" shares the name but sits in the patcher that embeds nothing, so a
    // mark on the other patcher can only have come through the shared name.
    t_object *own = named(embedding, "own"), *elsewhere = named(plain, "shared");
    ASSERT_TRUE(own && elsewhere);
    // Loading and restoring the contents must not itself count as a change.
    EXPECT_EQ(jpatcher_getdirty(embedding), 0);
    EXPECT_EQ(jpatcher_getdirty(plain), 0);

    send(own, 0, "set k 1"); // a name nobody embeds
    EXPECT_EQ(jpatcher_getdirty(embedding), 0);
    // From another thread the patcher is marked on the main thread.
    std::thread([&] { send(elsewhere, 0, "set k 1"); }).join();
    // The thread has already ended, so a 0 here shows that the mark waits in the queue and was not
    // set from the other thread.
    EXPECT_EQ(jpatcher_getdirty(embedding), 0);
    pumpToIdle();
    EXPECT_EQ(jpatcher_getdirty(embedding), 1);
    EXPECT_EQ(jpatcher_getdirty(plain), 0);

    // On the main thread at once; and a patcher freed before the main thread gets to it is
    // left alone.
    auto *again = static_cast<t_jpatcher *>(fileload("dt_dirty1.zovpat", path_));
    auto *gone = static_cast<t_jpatcher *>(fileload("dt_dirty1.zovpat", path_));
    ASSERT_TRUE(again && gone);
    EXPECT_EQ(jpatcher_getdirty(again), 0);
    send(elsewhere, 0, "set k 2");
    // Read without pumping, since a change on the main thread marks at once.
    EXPECT_EQ(jpatcher_getdirty(again), 1);
    std::thread([&] { send(elsewhere, 0, "set k 3"); }).join();
    // Freed between the change and the pump, while its mark may still be waiting.
    object_free(gone);
    pumpToIdle();
    EXPECT_EQ(jpatcher_getdirty(plain), 0);

    for (t_jpatcher *p : {embedding, plain, again})
        object_free(p);
    pumpToIdle();
}

// Has nothing but the attribute the box sets, so the test works without the patcher layer behind
// it.
struct FakePatcher {
    t_object ob;
    char dirty;
};

/* A change through any holder of the name marks the patchers of the embedding holders dirty. */
TEST_F(Dict, ChangesMarkTheEmbeddingHoldersPatchers)
{
    static t_class *const patcherClass = [] {
        t_class *k = class_new("dicttest_patcher", nullptr, nullptr, sizeof(FakePatcher), nullptr, 0);
        class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr,
                                         static_cast<long>(offsetof(FakePatcher, dirty))));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *embedding = static_cast<FakePatcher *>(object_alloc(patcherClass));
    auto *plain = static_cast<FakePatcher *>(object_alloc(patcherClass));
    t_object *a = dict();
    t_object *b = make("dict " + std::string(nameOf(a)->s_name));
    t_object *c = make("dict " + std::string(nameOf(a)->s_name));
    ASSERT_TRUE(a && b && c);
    object_attr_setlong(b, gensym("embed"), 1);
    // The box finds its patcher under this key, so storing the fake there takes the place of
    // loading a file.
    object_obex_store(b, gensym("#P"), &embedding->ob);
    object_obex_store(c, gensym("#P"), &plain->ob);
    // Sent to a box that neither embeds nor has a fake patcher, so the mark has to travel through
    // the shared name.
    send(a, 0, "set k 1");
    EXPECT_EQ(embedding->dirty, 1);
    // Its box holds the name too, but without embedding, so its patcher has nothing to save.
    EXPECT_EQ(plain->dirty, 0);
    // The boxes go first because each still refers to its fake patcher.
    release(b);
    release(c);
    object_free(embedding);
    object_free(plain);
}

} // namespace

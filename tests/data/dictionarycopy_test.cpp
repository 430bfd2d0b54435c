/* Copies between dictionaries: clones independent of their source, shared references,
   non-clonable values, merges that keep the target's order, and path lookup. */
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "datatest.h"
#include "kernel/appservices.h"

namespace {

using namespace zovtest;

// Runs the dictionary copy functions, path lookup and dump against one small source dictionary and
// checks keys, order, values and ownership. SetUp fills src with four entries in the order n, sub,
// list, text, and the order checks rely on that sequence. Tests add their own targets and free
// them, while TearDown frees src. The path test builds a separate tree and leaves src alone.
class DictionaryCopy : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        src = dictionary_new();
        dictionary_appendlong(src, sym("n"), 1);
        t_dictionary *inner = dictionary_new();
        dictionary_appendsym(inner, sym("deep"), sym("value"));
        // From here src owns inner, so no test frees it separately.
        dictionary_appenddictionary(src, sym("sub"), &inner->ob);
        t_atom list[] = {longAtom(1), longAtom(2)};
        dictionary_appendatoms(src, sym("list"), 2, list);
        dictionary_appendstring(src, sym("text"), "words");
    }
    void TearDown() override { object_free(src); }

    t_dictionary *src = nullptr;
};

TEST_F(DictionaryCopy, CloneIsIndependentOfItsSource)
{
    t_dictionary *clone = dictionary_clone(src);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(orderedKeys(clone), orderedKeys(src));

    t_object *srcSub = nullptr;
    t_object *cloneSub = nullptr;
    dictionary_getdictionary(src, sym("sub"), &srcSub);
    dictionary_getdictionary(clone, sym("sub"), &cloneSub);
    ASSERT_NE(cloneSub, nullptr);
    EXPECT_NE(cloneSub, srcSub) << "nested dictionaries are cloned, not shared";

    // Replaces the symbol under deep with a long, in the clone only. Were the nested dictionary
    // shared, the symbol lookup on srcSub below would no longer give "value".
    dictionary_appendlong(reinterpret_cast<t_dictionary *>(cloneSub), sym("deep"), 5);
    dictionary_appendlong(clone, sym("n"), 2);
    t_symbol *deep = nullptr;
    EXPECT_EQ(dictionary_getsym(reinterpret_cast<t_dictionary *>(srcSub), sym("deep"), &deep), 0);
    EXPECT_EQ(deep, sym("value"));
    t_atom_long n = 0;
    dictionary_getlong(src, sym("n"), &n);
    EXPECT_EQ(n, 1);

    const char *text = nullptr;
    dictionary_getstring(clone, sym("text"), &text);
    EXPECT_STREQ(text, "words");
    // The text must still be a string entry after cloning; reading back the right characters alone
    // would not show that.
    EXPECT_EQ(dictionary_entryisstring(clone, sym("text")), 1);

    /* Freeing the source leaves the clone whole (the sanitizers see any sharing). */
    object_free(src);
    // TearDown frees whatever src points to, so a stale pointer here would be freed twice.
    src = nullptr;
    EXPECT_EQ(atomsOf(clone, "list").size(), 2u);
    object_free(clone);
}

TEST_F(DictionaryCopy, ReferencesAreSharedAndNonClonableValuesBecomeNull)
{
    t_object *shared = newCounted(1);
    t_object *owned = newCounted(2);
    dictionary_appendobject_flags(src, sym("shared"), shared, DICTIONARY_ENTRY_REFERENCE);
    dictionary_appendobject(src, sym("owned"), owned);
    // The message is emitted while cloning, so capture has to be on before the call and is read
    // before it is switched off.
    zov::app::setDebugOutputCapture(true);
    t_dictionary *clone = dictionary_clone(src);
    std::string debug = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);

    t_object *o = nullptr;
    EXPECT_EQ(dictionary_getobject(clone, sym("shared"), &o), 0);
    EXPECT_EQ(o, shared);
    t_atom a{};
    // The key survives in the clone as an object atom with a null pointer, so the atom itself is
    // inspected to tell this from a missing entry.
    EXPECT_EQ(dictionary_getatom(clone, sym("owned"), &a), 0);
    EXPECT_EQ(a.a_type, ATOM_OBJECT);
    EXPECT_EQ(a.a_w.w_obj, nullptr);
    EXPECT_NE(debug.find("dictionary_clone_cb: non-clonable entity for key owned; class is countedthing"),
              std::string::npos)
        << debug;
    object_free(clone);
    // Appended by reference, shared is freed by neither dictionary, so the test must do it. The
    // object under owned goes with src.
    object_free(shared);
}

TEST_F(DictionaryCopy, CopyKeepsTheTargetsPlacesAndCloneClearsFirst)
{
    t_dictionary *target = dictionary_new();
    dictionary_appendlong(target, sym("first"), 0);
    dictionary_appendlong(target, sym("n"), 99);
    EXPECT_EQ(dictionary_copy_to_existing(src, target), 0);
    // n was already second in target and stays there while its value changes from 99 to 1; sub,
    // list and text are new and go to the end.
    EXPECT_EQ(orderedKeys(target), (std::vector<std::string>{"first", "n", "sub", "list", "text"}));
    t_atom_long n = 0;
    dictionary_getlong(target, sym("n"), &n);
    EXPECT_EQ(n, 1);

    // Unlike the copy above, this drops first, which src lacks, and n moves to the front as in
    // src.
    EXPECT_EQ(dictionary_clone_to_existing(src, target), 0);
    EXPECT_EQ(orderedKeys(target), orderedKeys(src));
    // Source and target must differ: clearing the target first would empty the source too.
    EXPECT_EQ(dictionary_clone_to_existing(target, target), -1);
    EXPECT_EQ(dictionary_merge_to_existing(nullptr, target), -1);
    object_free(target);
}

TEST_F(DictionaryCopy, CopyUniqueAndCopyEntriesPickTheirKeys)
{
    t_dictionary *target = dictionary_new();
    dictionary_appendlong(target, sym("n"), 7);
    // The target comes first here, whereas dictionary_copy_to_existing takes the source first.
    EXPECT_EQ(dictionary_copyunique(target, src), 0);
    EXPECT_EQ(orderedKeys(target), (std::vector<std::string>{"n", "sub", "list", "text"}));
    t_atom_long n = 0;
    dictionary_getlong(target, sym("n"), &n);
    EXPECT_EQ(n, 7) << "a key the target has keeps its value";

    t_dictionary *some = dictionary_new();
    // The list carries no count; the null pointer ends it. The keys are deliberately in the
    // opposite order to src.
    t_symbol *keys[] = {sym("text"), sym("n"), nullptr};
    EXPECT_EQ(dictionary_copyentries(src, some, keys), 0);
    EXPECT_EQ(orderedKeys(some), (std::vector<std::string>{"n", "text"})) << "in the source's order";
    object_free(some);
    object_free(target);
}

TEST_F(DictionaryCopy, PathLookupFollowsDictionariesAndIndices)
{
    /* a::b[1]::c[0]: the dictionary under a, the second atom under b, the first atom under c. */
    t_dictionary *root = dictionary_new();
    t_dictionary *a = dictionary_new();
    // Left empty, so a lookup that took b[0] instead of b[1] would find no c.
    t_dictionary *b0 = dictionary_new();
    t_dictionary *b1 = dictionary_new();
    t_atom c[] = {symbolAtom("first"), symbolAtom("second")};
    dictionary_appendatoms(b1, sym("c"), 2, c);
    t_atom b[] = {objectAtom(b0), objectAtom(b1)};
    dictionary_appendatoms(a, sym("b"), 2, b);
    dictionary_appendlong(a, sym("plain"), 4);
    dictionary_appenddictionary(root, sym("a"), &a->ob);
    dictionary_appendlong(root, sym("top"), 3);

    // An index past the end is treated differently by position: c[7] at the end of a path succeeds
    // with no atoms, but b[5] in the middle fails with a message. A missing last key, as in
    // absent, fails without one.
    const struct {
        const char *path;
        t_zov_err result;
        long count;
        const char *first;
        const char *error;
    } cases[] = {
        {"a::b[1]::c[0]", 0, 1, "first", ""},
        {"a::b[1]::c[1]", 0, 1, "second", ""},
        {"a::b[1]::c", 0, 2, "first", ""},
        {"a::b[1]::c[7]", 0, 0, nullptr, ""},
        {"a::b[5]::c", -1, -1, nullptr, "index 5 out of range for dictionary named b"},
        {"a::plain[0]::c", -1, -1, nullptr, "index 0 for dictionary named plain is not itself a dictionary"},
        {"a::nothing::c", -1, -1, nullptr, "no dictionary named nothing, cannot get value"},
        {"a::missing[0]::c", -1, -1, nullptr, "no dictionary named missing, cannot get value"},
        {"a::b[1]::absent", -1, -1, nullptr, ""},
        {"top", 0, 1, nullptr, ""},
    };
    for (const auto &k : cases) {
        // Both argc and the error buffer are reset for each path, so nothing carries over from the
        // previous case; failing rows expect argc to be -1 still.
        long argc = -1;
        t_atom *argv = nullptr;
        char error[256] = "";
        EXPECT_EQ(dictionary_get_ex(root, sym(k.path), &argc, &argv, error), k.result) << k.path;
        EXPECT_EQ(argc, k.count) << k.path;
        EXPECT_STREQ(error, k.error) << k.path;
        // The row for top has no symbol to compare, since its value is the long 3.
        if (k.first) {
            ASSERT_NE(argv, nullptr) << k.path;
            EXPECT_EQ(argv[0].a_w.w_sym, sym(k.first)) << k.path;
        }
    }
    // Frees the whole tree, as each nested dictionary was handed to its parent.
    object_free(root);
}

TEST_F(DictionaryCopy, DumpPostsEachEntryAndNestedValues)
{
    EXPECT_EQ(dictionary_dump(src, 1, 0), 0);
    // Entries for sub, list and text all show type 4, the object type, and the word after value
    // tells them apart. With recursion on, a dictionary is bracketed by begin and end lines and an
    // array lists its atoms by index.
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"key: n, type 1, value 1", "key: sub, type 4, value dictionary",
                                                         "--begin--", "key: deep, type 3, value value", "--end--",
                                                         "key: list, type 4, value atomarray", "-> atomarray (2 items)",
                                                         "0: 1", "1: 2", "key: text, type 4, value string"}));
    zov::app::setDebugOutputCapture(true);
    // The second argument turns recursion off and the third sends the text to the debug output
    // instead of the console.
    dictionary_dump(src, 0, 1);
    std::string debug = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    EXPECT_NE(debug.find("key: n, type 1, value 1\n"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("--begin--"), std::string::npos) << "no recursion without the flag";
    EXPECT_TRUE(consoleTexts().empty());
}

} // namespace

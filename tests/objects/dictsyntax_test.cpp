/* Dict syntax to JSON and dictionaries, the atom form back, key paths and validation, and the
   inputs that must neither crash nor cut: long tokens and paths, deep nesting, huge values,
   lying compressed text. */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "data/stringobject.h"
#include "files/compressedtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"
#include "objects/dicttest.h"
#include "objects/objectstest.h"

namespace {

using namespace zovtest::dict;

// Turns dict syntax, JSON and atom lists into dictionaries and compares the results as text. Input
// goes through the string or atom readers, and formText writes the dictionary back through
// dictobj_dictionarytoatoms, so a wrong row can come from the reader or the writer. The key path
// tests instead resolve paths against a small fixed dictionary and check pointers, keys, indexes
// and console lines. The console is shared state, hence the reads that just empty it.
constexpr int ZOV_DEEP_TEST_DEPTH = 100000;

class DictSyntax : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // Reading the console also empties it, so a test that checks for lines later sees just its
        // own.
        zovtest::consoleLines();
    }

    /* The dictionary a dict syntax text gives, as atom-form text ("<none>" for none). */
    static std::string parsed(const std::string &text)
    {
        t_dictionary *d = nullptr;
        char error[512] = "";
        dictobj_dictionaryfromstring(&d, text.c_str(), 0, error);
        std::string out = formText(d);
        if (d)
            object_free(d);
        return out;
    }
};

TEST_F(DictSyntax, JsonTextOfKeysAndArrays)
{
    long size = 0;
    char *json = nullptr;
    // A lone value is written bare, while x and y become a JSON array. The text belongs to the
    // caller, and the size leaves out the terminator.
    ASSERT_EQ(dictobj_jsonfromstring(&size, &json, "a : 1 b : x y"), 0);
    ASSERT_NE(json, nullptr);
    EXPECT_STREQ(json, "{\n\t\"a\" : 1,\n\t\"b\" : [ \t\"x\", \t\"y\" ]\n}\n");
    EXPECT_EQ(size, static_cast<long>(std::strlen(json)));
    sysmem_freeptr(json);
}

TEST_F(DictSyntax, TextsGiveTheirDictionaries)
{
    // Quotes in the expected text mark symbols that would read as numbers, hold a space or are
    // empty. So "a : 1 -5" gives an integer and the symbol "-5", while the lone -5 becomes an
    // integer. A missing value becomes "*", and a tab or newline does not part words. As a lone
    // value 1.2.3 is a symbol, but with a 4 behind it no dictionary comes out.
    struct Case {
        const char *text, *form;
    } cases[] = {
        {"a : 1 b : x y", "a : 1 b : x y"},
        {"{ a : 1 }", "a : 1"},
        {"a : -5", "a : -5"},
        {"a : 1 -5", "a : 1 \"-5\""},
        {"a : 2.5 3", "a : 2.5f 3"},
        {"a :", "a : *"},
        {"a : \"hello world\"", "a : \"hello world\""},
        {"a : 1e5", "a : \"1e5\""},
        {"a : { b : { c : 1 } }", "a : { b : { c : 1 } }"},
        {"a : { b : 1 } { c : 2 }", "a : { b : 1 } { c : 2"},
        {"a : x\ty", "a : x\ty"},
        {"a : x\ny b : 2", "a : x\ny b : 2"},
        {"", ""},
        {"{ }", ""},
        {"a : { } b : 1", "a : { } b : 1"},
        {"a : \"\"", "a : \"\""},
        {"a : x \"\" y", "a : x \"\" y"},
        {"a : x\"y z\"", "a : x \"y z\""},
        {"a : \"unterminated text", "a : \"unterminated text\""},
        {"a : . b : -", "a : . b : -"},
        {"\"{\" a : 1", "a : 1"},
        {"a : 1.2.3 4", "<none>"},
        {"a : 1.2.3", "a : 1.2.3"},
        {": 1", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parsed(c.text), c.form) << c.text;
}

TEST_F(DictSyntax, BracesThatAreNotOneGroupMakeAnArray)
{
    t_dictionary *d = nullptr;
    dictobj_dictionaryfromstring(&d, "a : { b : 1 } { c : 2 }", 0, nullptr);
    ASSERT_NE(d, nullptr);
    long argc = 0;
    t_atom *argv = nullptr;
    // Two groups side by side stay plain atoms instead of becoming a dictionary, and the last
    // closing brace is gone: { b : 1 } is five atoms and { c : 2 is four, nine in all. Read argv
    // before d is freed.
    ASSERT_EQ(dictionary_getatoms(d, gensym("a"), &argc, &argv), 0);
    EXPECT_EQ(atomsText(argc, argv), "{ b : 1 } { c : 2");
    EXPECT_EQ(argc, 9);
    object_free(d);
}

TEST_F(DictSyntax, AtomFormWritesEveryAtomOfAValue)
{
    t_dictionary *d = dictionary_new();
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, gensym("x"), 1);
    // The form has to write the dictionary's braces and still reach the 5 behind them. After the
    // append the test frees only d, not inner.
    t_atom mixed[2] = {zov::objectAtom(inner), zov::longAtom(5)};
    dictionary_appendlong(d, gensym("a"), 1);
    dictionary_appendatoms(d, gensym("k"), 2, mixed);
    dictionary_appenddictionary(d, gensym("e"), reinterpret_cast<t_object *>(dictionary_new()));
    EXPECT_EQ(formText(d), "a : 1 k : { x : 1 } 5 e : { }");

    // A caller's array is grown and handed back.
    long argc = 1;
    // Room for one atom where the form needs 15: three for a, eight for k and four for e. The call
    // gets the pointer's address so that it can put a larger array there.
    auto *argv = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
    ASSERT_EQ(dictobj_dictionarytoatoms(d, &argc, &argv), 0);
    EXPECT_EQ(atomsText(argc, argv), "a : 1 k : { x : 1 } 5 e : { }");
    sysmem_freeptr(argv);
    object_free(d);

    t_dictionary *empty = dictionary_new();
    argc = 0;
    argv = nullptr;
    // An empty dictionary answers -1 and leaves no array to free, which is why formText turns it
    // into "".
    EXPECT_EQ(dictobj_dictionarytoatoms(empty, &argc, &argv), -1);
    object_free(empty);
}

TEST_F(DictSyntax, FromAtomsTakesSyntaxJsonOrCompressedJson)
{
    const char *json = "{\"a\" : 1, \"b\" : [2, 3]}";
    t_handle packed = sysmem_newhandle(0);
    ASSERT_EQ(compression_compressjson_headless(json, static_cast<long>(std::strlen(json)), packed), 0);
    std::string compressed = *packed;
    sysmem_freehandle(packed);
    std::string lying = compressed;
    // Alters just the first character: '5' would become '6', and '9' becomes '1', so a digit stays
    // a digit but changes its value. The table expects code 0 with an empty dictionary.
    lying[0] = lying[0] == '9' ? '1' : static_cast<char>(lying[0] + 1);

    // Code and dictionary are checked apart, because 0 does not promise a dictionary: the five
    // atoms { a : 1 } answer 0 and give none, though the same text read as a string gives a : 1.
    struct Case {
        std::vector<t_atom> atoms;
        t_zov_err answer;
        const char *form;
    } cases[] = {
        {{zov::symbolAtom(gensym(json))}, 0, "a : 1 b : 2 3"},
        {{zov::symbolAtom(gensym(compressed.c_str()))}, 0, "a : 1 b : 2 3"},
        {{zov::symbolAtom(gensym(lying.c_str()))}, 0, ""},
        {{zov::symbolAtom(gensym("a")), zov::symbolAtom(gensym(":")), zov::longAtom(1)}, 0, "a : 1"},
        {{zov::symbolAtom(gensym("a : 1 b : 2"))}, 0, "a : 1 b : 2"},
        {{zov::symbolAtom(gensym("{")), zov::symbolAtom(gensym("a")), zov::symbolAtom(gensym(":")),
          zov::longAtom(1), zov::symbolAtom(gensym("}"))},
         0, "<none>"},
        {{zov::longAtom(1)}, -1, "<none>"},
    };
    for (Case &c : cases) {
        t_dictionary *d = nullptr;
        EXPECT_EQ(dictobj_dictionaryfromatoms_extended(&d, gensym("parse"), static_cast<long>(c.atoms.size()),
                                                       c.atoms.data()),
                  c.answer);
        EXPECT_EQ(formText(d), c.form) << atomsText(static_cast<long>(c.atoms.size()), c.atoms.data());
        if (d)
            object_free(d);
    }
    t_dictionary *d = nullptr;
    // No atoms to read answers -1, while a missing place for the result answers -2.
    EXPECT_EQ(dictobj_dictionaryfromatoms_extended(&d, gensym("parse"), 0, nullptr), -1);
    EXPECT_EQ(dictobj_dictionaryfromstring(nullptr, "a : 1", 0, nullptr), -2);
}

TEST_F(DictSyntax, FailedParseFillsTheErrorTextAndFreesTheOldDictionary)
{
    t_dictionary *d = dictionary_new();
    char error[512] = "";
    // The old dictionary is given up even though the new text is broken. d comes back null, so a
    // caller must not go on using another pointer to the old one.
    EXPECT_NE(dictobj_dictionaryfromstring(&d, "{\"a\" : ]}", 1, error), 0);
    EXPECT_EQ(d, nullptr);
    EXPECT_NE(std::string(error), "");
}

// Builds a fresh root for each test: a dictionary under a, an array with a dictionary at index 1
// under l, and plain numbers under k. Tests may therefore add keys to it freely.
class KeyPaths : public DictSyntax {
protected:
    void SetUp() override
    {
        DictSyntax::SetUp();
        root_ = fromJson("{\"a\" : {\"b\" : 5}, \"l\" : [\"x\", {\"c\" : 1}], \"k\" : [1, 2, 3]}");
        ASSERT_NE(root_, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so root_ can still be
        // null.
        if (root_)
            object_free(root_);
        DictSyntax::TearDown();
    }
    t_dictionary *root_ = nullptr;
};

TEST_F(KeyPaths, ResolveTheDictionaryTheKeyAndTheIndex)
{
    t_object *a = nullptr, *l = nullptr;
    dictionary_getdictionary(root_, gensym("a"), &a);
    long count = 0;
    t_atom *atoms = nullptr;
    dictionary_getatoms_ext(root_, gensym("l"), 0, &count, &atoms);
    ASSERT_EQ(count, 2);
    // Element 0 is the symbol x. Comparing pointers later shows that a path yields the stored
    // dictionary itself, not a copy.
    l = atoms[1].a_w.w_obj;

    // The index is parsed but not checked against the array: k has three elements, yet k[010]
    // gives 8 (octal), k[0x1F] gives 31 and 99999999999 stops at INT32_MAX. No index is -1, and so
    // are [x] and [-5]; "k[" without its closing bracket is a plain key name. An index before ::
    // does have to lead to a dictionary, so l[0] and l[5] fail. The float fails without a console
    // line.
    struct Case {
        t_atom key;
        bool create;
        t_zov_err answer;
        void *target;
        const char *key_;
        int32_t index;
        const char *error;
    } cases[] = {
        {zov::symbolAtom(gensym("a::b")), false, 0, a, "b", -1, nullptr},
        {zov::symbolAtom(gensym("l[1]::c")), false, 0, l, "c", -1, nullptr},
        {zov::symbolAtom(gensym("k[010]")), false, 0, root_, "k", 8, nullptr},
        {zov::symbolAtom(gensym("k[0x1F]")), false, 0, root_, "k", 31, nullptr},
        {zov::symbolAtom(gensym("k[+12]")), false, 0, root_, "k", 12, nullptr},
        {zov::symbolAtom(gensym("k[x]")), false, 0, root_, "k", -1, nullptr},
        {zov::symbolAtom(gensym("k[-5]")), false, 0, root_, "k", -1, nullptr},
        {zov::symbolAtom(gensym("k[")), false, 0, root_, "k[", -1, nullptr},
        {zov::symbolAtom(gensym("k[99999999999]")), false, 0, root_, "k", INT32_MAX, nullptr},
        {zov::longAtom(42), false, 0, root_, "42", -1, nullptr},
        {zov::symbolAtom(gensym("nosuch::b")), false, -1, nullptr, nullptr, -1, "no dictionary named nosuch"},
        {zov::symbolAtom(gensym("l[5]::c")), false, -1, nullptr, nullptr, -1, "no dictionary named l[5]"},
        {zov::symbolAtom(gensym("l[0]::c")), false, -1, nullptr, nullptr, -1, "no dictionary named l[0]"},
        {zov::symbolAtom(gensym("::")), false, -1, nullptr, nullptr, -1, "no dictionary named , cannot access"},
        {zov::symbolAtom(gensym("a::::b")), false, -1, nullptr, nullptr, -1, "no dictionary named , cannot access"},
        {zov::floatAtom(1.5), false, -1, nullptr, nullptr, -1, nullptr},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(typedText(c.key));
        t_dictionary *target = nullptr;
        t_symbol *key = nullptr;
        int32_t index = -1;
        EXPECT_EQ(dictobj_key_parse(nullptr, root_, &c.key, c.create, &target, &key, &index), c.answer);
        // Taken after each call, since a line left over from one row would fail a later row that
        // expects none.
        std::vector<std::string> lines = zovtest::consoleTexts();
        if (c.answer == 0) {
            EXPECT_EQ(target, c.target);
            ASSERT_NE(key, nullptr);
            EXPECT_STREQ(key->s_name, c.key_);
            EXPECT_EQ(index, c.index);
        }
        if (c.error)
            EXPECT_TRUE(posted(lines, c.error)) << (lines.empty() ? "" : lines[0]);
        else
            EXPECT_TRUE(lines.empty());
    }
}

TEST_F(KeyPaths, CreateMakesEveryMissingDictionary)
{
    t_atom path = zov::symbolAtom(gensym("nosuch::l[5]::b"));
    t_dictionary *target = nullptr;
    t_symbol *key = nullptr;
    // l[5] is missing under the new nosuch, so it is created with the brackets as part of its
    // name; the root's own array l is not touched. The index pointer may be null.
    ASSERT_EQ(dictobj_key_parse(nullptr, root_, &path, 1, &target, &key, nullptr), 0);
    dictionary_appendlong(target, key, 7);
    EXPECT_EQ(formText(root_), "a : { b : 5 } l : x <dictionary> k : 1 2 3 nosuch : { l[5] : { b : 7 } }");

    // The silent flag keeps the error off the console, on this thread only.
    t_atom missing = zov::symbolAtom(gensym("gone::b"));
    zovtest::consoleLines();
    // The setter returns the earlier value, which is put back right after the call so that later
    // errors on this thread are posted as before.
    const bool was = zov::objects::setDictSilent(true);
    EXPECT_EQ(dictobj_key_parse(nullptr, root_, &missing, 0, &target, &key, nullptr), -1);
    zov::objects::setDictSilent(was);
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(KeyPaths, LongPathsAndKeysAreNeitherCutNorRecursive)
{
    std::string path = "a";
    // Makes 10,000 names: 9,999 dictionaries have to be created on the way and the last a is the
    // key.
    for (int i = 1; i < 10000; ++i)
        path += "::a";
    t_atom key = zov::symbolAtom(gensym(path.c_str()));
    t_dictionary *fresh = dictionary_new();
    t_dictionary *target = nullptr;
    t_symbol *last = nullptr;
    EXPECT_EQ(dictobj_key_parse(nullptr, fresh, &key, 0, &target, &last, nullptr), -1);
    ASSERT_EQ(dictobj_key_parse(nullptr, fresh, &key, 1, &target, &last, nullptr), 0);
    EXPECT_STREQ(last->s_name, "a");
    EXPECT_NE(target, fresh);
    object_free(fresh);

    const std::string big(65536, 'k');
    // The joined path has 131,074 characters, more than the 32,767 bytes a symbol holds, so the
    // check asks only for a key longer than 2,048 and not for an exact length.
    t_atom bigKey = zov::symbolAtom(gensym((big + "::" + big).c_str()));
    fresh = dictionary_new();
    ASSERT_EQ(dictobj_key_parse(nullptr, fresh, &bigKey, 1, &target, &last, nullptr), 0);
    EXPECT_GT(std::strlen(last->s_name), 2048u);
    object_free(fresh);
    zovtest::consoleLines();
}

TEST_F(DictSyntax, ValidateComparesThePatternsKeys)
{
    // The "*" accepts the candidate's 7, but b must agree in value and type: 2, 1.0 and [1, 2] all
    // fail against 1. An extra key such as c does not matter.
    t_dictionary *pattern = fromJson("{\"a\" : \"*\", \"b\" : 1}");
    struct Case {
        const char *candidate;
        long answer;
    } cases[] = {
        {"{\"a\" : 7, \"b\" : 1, \"c\" : 2}", 1},
        {"{\"a\" : 7}", 0},
        {"{\"a\" : 7, \"b\" : 2}", 0},
        {"{\"a\" : 7, \"b\" : 1.0}", 0},
        {"{\"a\" : 7, \"b\" : [1, 2]}", 0},
    };
    for (const Case &c : cases) {
        t_dictionary *candidate = fromJson(c.candidate);
        EXPECT_EQ(dictobj_validate(pattern, candidate), c.answer) << c.candidate;
        object_free(candidate);
    }
    t_dictionary *empty = dictionary_new();
    // The pattern comes first. One without keys has nothing to fail on and answers 1, while null
    // on either side answers 0.
    EXPECT_EQ(dictobj_validate(empty, pattern), 1);
    EXPECT_EQ(dictobj_validate(nullptr, pattern), 0);
    EXPECT_EQ(dictobj_validate(pattern, nullptr), 0);
    object_free(empty);
    object_free(pattern);
}

TEST_F(DictSyntax, HugeAndDeepInputsConvertWhole)
{
    // 100,000 nested groups.
    std::string deep;
    const int depth = ZOV_DEEP_TEST_DEPTH;
    for (int i = 0; i < depth; ++i)
        deep += "k : { ";
    deep += "v : 1";
    for (int i = 0; i < depth; ++i)
        deep += " }";
    t_dictionary *d = nullptr;
    char error[512] = "";
    dictobj_dictionaryfromstring(&d, deep.c_str(), 0, error);
    ASSERT_NE(d, nullptr) << error;
    t_dictionary *at = d;
    int levels = 0;
    // Walks down in a loop, since recursion this deep could exhaust the stack. at moves only when
    // a nested k is found, so it ends on the innermost dictionary, which holds v.
    for (t_object *next = nullptr; dictionary_getdictionary(at, gensym("k"), &next) == 0 && next; ++levels)
        at = reinterpret_cast<t_dictionary *>(next);
    EXPECT_EQ(levels, depth);
    t_atom_long v = 0;
    EXPECT_EQ(dictionary_getlong(at, gensym("v"), &v), 0);
    EXPECT_EQ(v, 1);
    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictobj_dictionarytoatoms(d, &argc, &argv), 0);
    // Each level writes k, :, { and }, and the core v : 1 adds three: 400,003 atoms for 100,000
    // levels.
    EXPECT_EQ(argc, depth * 4L + 3);
    t_dictionary *back = nullptr;
    dictobj_dictionaryfromatoms(&back, argc, argv);
    ASSERT_NE(back, nullptr);
    sysmem_freeptr(argv);
    object_free(back);
    object_free(d);
    // d is passed in again below, and the call takes over a dictionary it is given, so the pointer
    // just freed must not stay in it.
    d = nullptr;

    // Unbalanced braces give what the reader makes of them, without a crash.
    for (const char *text : {"a : { b : 1", "a : } } }", "} } a : 1", "{ { { a : 1", "a : { b : { c : 1 }"}) {
        t_dictionary *u = nullptr;
        dictobj_dictionaryfromstring(&u, text, 0, nullptr);
        if (u)
            object_free(u);
    }

    // One megabyte of JSON in one atom (symbols stop at 32,767 bytes: a string carries it).
    std::string json = "{\"big\" : \"" + std::string(1 << 20, 'x') + "\"}";
    t_string *text = string_new(json.c_str());
    t_atom one = zov::objectAtom(text);
    ASSERT_EQ(dictobj_dictionaryfromatoms_extended(&d, gensym("parse"), 1, &one), 0);
    // Freed before the dictionary is read, so the value must not depend on the string object.
    object_free(text);
    ASSERT_NE(d, nullptr);
    const char *big = nullptr;
    ASSERT_EQ(dictionary_getstring(d, gensym("big"), &big), 0);
    EXPECT_EQ(std::strlen(big), size_t{1} << 20);
    object_free(d);
    zovtest::consoleLines();
}

} // namespace

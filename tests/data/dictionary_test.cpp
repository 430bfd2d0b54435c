/* Dictionaries through the exported functions: every entry type, replacement and what it
   frees, order after deletions, keys, reading with and without conversion, clear and
   read-only mode. */
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "data/stringobject.h"
#include "datatest.h"
#include "kernel/atomarray.h"
#include "kernel/hashtab.h"
#include "kernel/messagebuffer.h"
#include "object/objectstore.h"
#include "readersbeside.h"

namespace {

using namespace zovtest;

// Runs each test on a new dictionary held in d, made after the base fixture has cleared the
// console and freed again in TearDown. The tests store values through the append functions and
// read them back through the typed getters or through atomsOf and orderedKeys. Ownership is
// checked with the counter behind countedFrees, which runs on for the whole process, so a test
// compares it with a value taken beforehand and not with zero. Values stored as references or
// chucked stay with the test, which frees them itself.
class Dictionary : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        d = dictionary_new();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use d
        // without a null check.
        ASSERT_NE(d, nullptr);
    }
    // Owned values still stored go with the dictionary; a test frees by hand only what it shared
    // or took out.
    void TearDown() override { object_free(d); }

    t_dictionary *d = nullptr;
};

TEST_F(Dictionary, StoresEachValueKindAndReadsItBackTyped)
{
    // Zero-filled first, because only the type of this atom matters and its value would otherwise
    // be indeterminate.
    t_atom semicolon{};
    semicolon.a_type = ATOM_SEMICOLON;
    t_atom dollar{};
    dollar.a_type = ATOM_DOLLAR;
    dollar.a_w.w_long = 3;
    t_atom list[] = {longAtom(1), floatAtom(2.5), symbolAtom("three")};
    // Handed over to d by the append below, so the test has no object_free for it.
    t_dictionary *inner = dictionary_new();
    dictionary_appendlong(inner, sym("deep"), 9);

    ASSERT_EQ(dictionary_appendlong(d, sym("l"), -7), 0);
    ASSERT_EQ(dictionary_appendfloat(d, sym("f"), 0.25), 0);
    ASSERT_EQ(dictionary_appendsym(d, sym("s"), sym("hello")), 0);
    ASSERT_EQ(dictionary_appendatoms(d, sym("list"), 3, list), 0);
    ASSERT_EQ(dictionary_appenddictionary(d, sym("sub"), &inner->ob), 0);
    ASSERT_EQ(dictionary_appendstring(d, sym("text"), "some text"), 0);
    ASSERT_EQ(dictionary_appendatom(d, sym("semi"), &semicolon), 0);
    ASSERT_EQ(dictionary_appendatom(d, sym("dollar"), &dollar), 0);

    t_atom_long l = 0;
    double f = 0;
    t_symbol *s = nullptr;
    EXPECT_EQ(dictionary_getlong(d, sym("l"), &l), 0);
    EXPECT_EQ(l, -7);
    EXPECT_EQ(dictionary_getfloat(d, sym("f"), &f), 0);
    EXPECT_EQ(f, 0.25);
    EXPECT_EQ(dictionary_getsym(d, sym("s"), &s), 0);
    EXPECT_EQ(s, sym("hello"));
    // l still holds -7 from the earlier read, so the 0 made from 0.25 also shows that the variable
    // was written.
    EXPECT_EQ(dictionary_getlong(d, sym("f"), &l), 0) << "floats are truncated";
    EXPECT_EQ(l, 0);

    std::vector<t_atom> atoms = atomsOf(d, "list");
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(atoms[0].a_w.w_long, 1);
    EXPECT_EQ(atoms[1].a_w.w_float, 2.5);
    EXPECT_EQ(atoms[2].a_w.w_sym, sym("three"));
    EXPECT_EQ(dictionary_entryisatomarray(d, sym("list")), 1);

    t_object *found = nullptr;
    EXPECT_EQ(dictionary_getdictionary(d, sym("sub"), &found), 0);
    // The very object that was appended comes back, not a copy of it.
    EXPECT_EQ(found, &inner->ob);
    EXPECT_EQ(dictionary_entryisdictionary(d, sym("sub")), 1);
    EXPECT_EQ(dictionary_getatomarray(d, sym("sub"), &found), -1) << "a dictionary is not an atom array";
    EXPECT_EQ(found, &inner->ob) << "the out value still holds the object";

    t_atom a{};
    EXPECT_EQ(dictionary_getatom(d, sym("semi"), &a), 0);
    EXPECT_EQ(a.a_type, ATOM_SEMICOLON);
    // Counts d's own keys only: the eight appended above, without "deep", which lives in the inner
    // dictionary.
    EXPECT_EQ(dictionary_getentrycount(d), 8);
    EXPECT_EQ(orderedKeys(d), (std::vector<std::string>{"l", "f", "s", "list", "sub", "text", "semi", "dollar"}));
}

TEST_F(Dictionary, GetStringGivesTheTextOfEachKindWithoutConverting)
{
    t_atom dollar{};
    dollar.a_type = ATOM_DOLLAR;
    dollar.a_w.w_long = 4;
    // Same type as dollar but with the number 12, which does not come out as "$12": the table
    // below expects "$0", while 4 gives "$4".
    t_atom badDollar = dollar;
    badDollar.a_w.w_long = 12;
    t_atom dollarSym{};
    dollarSym.a_type = ATOM_DOLLARSYM;
    dollarSym.a_w.w_sym = sym("name");
    t_atom comma{};
    comma.a_type = ATOM_COMMA;
    t_atom none{};
    dictionary_appendstring(d, sym("text"), "a text");
    dictionary_appendsym(d, sym("symbol"), sym("sym"));
    dictionary_appendatom(d, sym("comma"), &comma);
    dictionary_appendatom(d, sym("dollar"), &dollar);
    dictionary_appendatom(d, sym("baddollar"), &badDollar);
    dictionary_appendatom(d, sym("dollarsym"), &dollarSym);
    dictionary_appendlong(d, sym("number"), 5);
    dictionary_appendatom(d, sym("null"), &none);

    // Kinds without a text, such as the number and the zero-filled atom, still answer 0 and give
    // an empty text. The result therefore tells whether the key was found, not whether it held
    // text.
    const struct {
        const char *key;
        const char *text;
    } cases[] = {{"text", "a text"}, {"symbol", "sym"},    {"comma", ","},      {"dollar", "$4"},
                 {"baddollar", "$0"}, {"dollarsym", "$name"}, {"number", ""}, {"null", ""}};
    for (const auto &c : cases) {
        // Reset for each key, so a text left over from the key before cannot pass for an answer.
        const char *text = nullptr;
        EXPECT_EQ(dictionary_getstring(d, sym(c.key), &text), 0) << c.key;
        EXPECT_STREQ(text, c.text) << c.key;
    }
    // Checked after the loop has read this key, so the entry is known to have survived a getstring
    // call as a string.
    EXPECT_EQ(dictionary_entryisstring(d, sym("text")), 1) << "getstring does not convert";
    const char *text = "untouched";
    EXPECT_EQ(dictionary_getstring(d, sym("absent"), &text), -1);
    // Answers -1 even though it fills in the default; a caller has to use the text and not take
    // the result as "nothing given".
    EXPECT_EQ(dictionary_getdefstring(d, sym("absent"), &text, "fallback"), -1);
    EXPECT_STREQ(text, "fallback");
}

TEST_F(Dictionary, TypedReadTurnsAStringIntoASymbolForGood)
{
    dictionary_appendstring(d, sym("name"), "lazy text");
    t_object *o = nullptr;
    ASSERT_EQ(dictionary_entryisstring(d, sym("name")), 1);
    // A string is itself stored as an object, yet asking for an object fails: by the time the type
    // is checked the entry is a symbol. It stays one, so the string test two lines on answers 0.
    EXPECT_EQ(dictionary_getobject(d, sym("name"), &o), -1) << "the read converts the string first";
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(dictionary_entryisstring(d, sym("name")), 0);
    t_symbol *s = nullptr;
    EXPECT_EQ(dictionary_getsym(d, sym("name"), &s), 0);
    EXPECT_EQ(s, sym("lazy text"));

    /* Strings inside an atom array convert too, and only when conversion is asked for. */
    t_atom mixed[] = {longAtom(1), objectAtom(string_new("inside"))};
    // The string made for the second atom belongs to the stored array from here on.
    dictionary_appendatoms(d, sym("mixed"), 2, mixed);
    long argc = 0;
    t_atom *argv = nullptr;
    // The read without conversion has to come first, since the converting read after it turns the
    // stored string into a symbol.
    ASSERT_EQ(dictionary_getatoms_ext(d, sym("mixed"), 0, &argc, &argv), 0);
    EXPECT_EQ(argv[1].a_type, ATOM_OBJECT);
    ASSERT_EQ(dictionary_getatoms(d, sym("mixed"), &argc, &argv), 0);
    ASSERT_EQ(argc, 2);
    EXPECT_EQ(argv[1].a_type, ATOM_SYMBOL);
    EXPECT_EQ(argv[1].a_w.w_sym, sym("inside"));
}

/* Every kind of value reads as its atoms: an atom array as its own atoms, anything else as the
   one atom it is; strings, alone or in an array, turn into symbols only when asked, and an
   object of any other class is handed back as it is. */
TEST_F(Dictionary, ValuesOfEveryKindReadAsTheirAtoms)
{
    t_dictionary *inner = dictionary_new();
    t_atom numbers[] = {longAtom(1), floatAtom(2.5), longAtom(3)};
    t_atom withText[] = {objectAtom(string_new("a")), longAtom(4), objectAtom(string_new("b"))};
    dictionary_appendlong(d, sym("long"), 9);
    dictionary_appendsym(d, sym("sym"), sym("word"));
    dictionary_appendstring(d, sym("string"), "text");
    dictionary_appendatoms(d, sym("numbers"), 3, numbers);
    dictionary_appendatoms(d, sym("withtext"), 3, withText);
    dictionary_appenddictionary(d, sym("dict"), &inner->ob);
    struct Case {
        const char *key;
        bool convert;
        long count;
        std::vector<short> types;
    };
    // The order of the rows matters. "string" and "withtext" are read unconverted before they are
    // read with conversion, because a converted entry no longer holds string objects and the
    // ATOM_OBJECT rows would then fail.
    const Case cases[] = {
        {"long", false, 1, {ATOM_LONG}},
        {"sym", true, 1, {ATOM_SYMBOL}},
        {"string", false, 1, {ATOM_OBJECT}},
        {"numbers", true, 3, {ATOM_LONG, ATOM_FLOAT, ATOM_LONG}},
        {"withtext", false, 3, {ATOM_OBJECT, ATOM_LONG, ATOM_OBJECT}},
        {"dict", true, 1, {ATOM_OBJECT}},
        {"string", true, 1, {ATOM_SYMBOL}},
        {"withtext", true, 3, {ATOM_SYMBOL, ATOM_LONG, ATOM_SYMBOL}},
    };
    for (const Case &c : cases) {
        long argc = 0;
        t_atom *argv = nullptr;
        ASSERT_EQ(dictionary_getatoms_ext(d, sym(c.key), c.convert ? 1 : 0, &argc, &argv), 0) << c.key;
        // Has to be fatal: the loop below indexes types by argc and would run past its end if more
        // atoms came back than expected.
        ASSERT_EQ(argc, c.count) << c.key;
        for (long i = 0; i < argc; ++i)
            EXPECT_EQ(argv[i].a_type, c.types[static_cast<size_t>(i)]) << c.key << " " << i;
    }
    // The table compares types only; these reads check that the values are the right ones, with
    // "withtext" and "string" already converted by the last two rows.
    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictionary_getatoms(d, sym("dict"), &argc, &argv), 0);
    EXPECT_EQ(argv[0].a_w.w_obj, &inner->ob);
    ASSERT_EQ(dictionary_getatoms(d, sym("withtext"), &argc, &argv), 0);
    EXPECT_EQ(argv[0].a_w.w_sym, sym("a"));
    EXPECT_EQ(argv[2].a_w.w_sym, sym("b"));
    ASSERT_EQ(dictionary_getatoms(d, sym("string"), &argc, &argv), 0);
    EXPECT_EQ(argv[0].a_w.w_sym, sym("text"));
}

TEST_F(Dictionary, FailedReadsAnswerMinusOneAndDefaultsFillIn)
{
    dictionary_appendlong(d, sym("n"), 3);
    // Starts as a real symbol, so the check below shows that a failing read overwrites the out
    // value and does not leave it alone.
    t_symbol *s = sym("before");
    EXPECT_EQ(dictionary_getsym(d, sym("n"), &s), -1);
    EXPECT_EQ(s, sym("")) << "a non-symbol reads as the empty symbol";
    t_atom_long l = 0;
    // The getdef functions report the failure and supply the default in one call: -1 with 42 in l.
    EXPECT_EQ(dictionary_getdeflong(d, sym("missing"), &l, 42), -1);
    EXPECT_EQ(l, 42);
    double f = 0;
    EXPECT_EQ(dictionary_getdeffloat(d, sym("missing"), &f, 1.5), -1);
    EXPECT_EQ(f, 1.5);
    // The key exists here but holds a number. The default covers a value of the wrong type as well
    // as a missing key.
    EXPECT_EQ(dictionary_getdefsym(d, sym("n"), &s, sym("dflt")), -1);
    EXPECT_EQ(s, sym("dflt"));
    t_atom def[2] = {longAtom(7), longAtom(8)};
    // Goes in as the length of def. With the key missing, argv is pointed at def itself, so it is
    // not a copy to be freed and is valid only as long as def is.
    long argc = 2;
    t_atom *argv = nullptr;
    EXPECT_EQ(dictionary_getdefatoms(d, sym("missing"), &argc, &argv, def), -1);
    EXPECT_EQ(argv, def);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(dictionary_getlong(nullptr, sym("n"), &l), -1);
    EXPECT_EQ(dictionary_getobject(d, sym("n"), nullptr), -1);
    EXPECT_EQ(dictionary_appendatom(d, sym("x"), nullptr), -1);
    // d's own object serves as one of the wrong class, which has to be refused before it is
    // stored.
    EXPECT_EQ(dictionary_appendatomarray(d, sym("x"), &d->ob), -1) << "not an atom array";
    EXPECT_EQ(dictionary_appenddictionary(d, sym("x"), nullptr), -1);
    // None of the three refused appends may leave an entry behind under "x".
    EXPECT_EQ(dictionary_hasentry(d, sym("x")), 0);
}

TEST_F(Dictionary, ReplacingKeepsThePlaceFreesTheOwnedValueAndNotifies)
{
    // Static because the hook is a plain function pointer: its lambda can capture nothing and
    // reaches only variables of static storage.
    static std::vector<std::string> heard;
    static void *watched;
    // Statics outlive the test, so a repeated run in the same process would otherwise start with
    // the old messages.
    heard.clear();
    // The hook is set without naming a table, so messages from other tables are told apart by
    // their sender.
    watched = d->d_hashtab;
    // Makes the class now, so that newCounted does not register it while the hook is in place.
    countedClass();
    zov::HashtabNotify previous = zov::setHashtabNotify([](void *sender, t_symbol *message, void *data) -> t_zov_err {
        if (sender == watched)
            heard.push_back(std::string(message->s_name) + ":" + static_cast<t_symbol *>(data)->s_name);
        return 0;
    });
    const long freesBefore = countedFrees();
    dictionary_appendlong(d, sym("a"), 1);
    dictionary_appendobject(d, sym("b"), newCounted(1));
    dictionary_appendlong(d, sym("c"), 3);
    t_object *shared = newCounted(2);
    // The reference flag leaves ownership with the test, which is why shared is freed at the end.
    dictionary_appendobject_flags(d, sym("ref"), shared, DICTIONARY_ENTRY_REFERENCE);

    EXPECT_EQ(dictionary_appendsym(d, sym("b"), sym("new")), 0);
    EXPECT_EQ(countedFrees(), freesBefore + 1) << "the owned object is freed on replacement";
    EXPECT_EQ(dictionary_appendlong(d, sym("ref"), 0), 0);
    EXPECT_EQ(countedFrees(), freesBefore + 1) << "a reference is never freed";
    // Puts the earlier hook back; left in place, this one would also record a later table that
    // happened to get the same address.
    zov::setHashtabNotify(previous);

    EXPECT_EQ(orderedKeys(d), (std::vector<std::string>{"a", "b", "c", "ref"}));
    EXPECT_EQ(dictionary_getentrycount(d), 4);
    // Six messages for four keys: one for each first store and one for each replacement. Both use
    // the same message name, so a listener cannot tell them apart by it.
    EXPECT_EQ(heard, (std::vector<std::string>{"hashtab_entry_new:a", "hashtab_entry_new:b", "hashtab_entry_new:c",
                                               "hashtab_entry_new:ref", "hashtab_entry_new:b",
                                               "hashtab_entry_new:ref"}));
    object_free(shared);
}

TEST_F(Dictionary, DeleteFreesOwnedValuesChuckKeepsThem)
{
    const long freesBefore = countedFrees();
    t_object *kept = newCounted(3);
    dictionary_appendobject(d, sym("gone"), newCounted(4));
    dictionary_appendobject(d, sym("kept"), kept);
    EXPECT_EQ(dictionary_deleteentry(d, sym("gone")), 0);
    EXPECT_EQ(countedFrees(), freesBefore + 1);
    // Chucking removes the entry but frees nothing, so kept is the test's to free again. The count
    // goes +1 for the deletion, stays at +1 here and reaches +2 with the object_free below.
    EXPECT_EQ(dictionary_chuckentry(d, sym("kept")), 0);
    EXPECT_EQ(countedFrees(), freesBefore + 1);
    EXPECT_EQ(dictionary_getentrycount(d), 0);
    // A second deletion of the same key finds nothing and answers -1.
    EXPECT_EQ(dictionary_deleteentry(d, sym("gone")), -1);
    EXPECT_EQ(dictionary_hasentry(d, sym("kept")), 0);
    object_free(kept);
    EXPECT_EQ(countedFrees(), freesBefore + 2);
}

TEST_F(Dictionary, OrderSurvivesDeletionsAndReinsertion)
{
    for (const char *k : {"a", "b", "c", "d", "e"})
        dictionary_appendlong(d, sym(k), 0);
    dictionary_deleteentry(d, sym("b"));
    dictionary_deleteentry(d, sym("e"));
    // "b" was deleted, so it counts as new and goes to the end, while "c" is still there and keeps
    // its place: a b c d e becomes a c d, then a c d b.
    dictionary_appendlong(d, sym("b"), 1);
    dictionary_appendlong(d, sym("c"), 2);
    EXPECT_EQ(orderedKeys(d), (std::vector<std::string>{"a", "c", "d", "b"}));
    EXPECT_EQ(dictionary_getorderedkey(d, 3), sym("b"));
    // Positions start at 0, so with four keys 3 is the last one and 4 gives null.
    EXPECT_EQ(dictionary_getorderedkey(d, 4), nullptr);

    long n = 0;
    t_symbol **keys = nullptr;
    ASSERT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    std::vector<std::string> hashed;
    for (long i = 0; i < n; ++i)
        hashed.emplace_back(keys[i]->s_name);
    dictionary_freekeys(d, n, keys);
    // dictionary_getkeys promises no order, unlike dictionary_getkeys_ordered, so the names are
    // sorted before they are compared.
    std::sort(hashed.begin(), hashed.end());
    EXPECT_EQ(hashed, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Callback for dictionary_funall, which passes the entry first and then the extra argument it was
// given. That argument arrives through the variable list and is read as void *, here the
// dictionary to delete from.
void *dropDropKeys(void *entry, ...)
{
    va_list args;
    va_start(args, entry);
    auto *dict = static_cast<t_dictionary *>(va_arg(args, void *));
    va_end(args);
    // Fetched before the deletion, after which the entry may no longer be touched.
    t_symbol *key = dictionary_entry_getkey(static_cast<t_dictionary_entry *>(entry));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "drop1" matches, "keep1" does not.
    if (std::string(key->s_name).rfind("drop", 0) == 0)
        dictionary_deleteentry(dict, key);
    return nullptr;
}

TEST_F(Dictionary, FunallMayDeleteTheEntryItIsGiven)
{
    for (const char *k : {"keep1", "drop1", "keep2", "drop2"})
        dictionary_appendlong(d, sym(k), 0);
    // d appears twice, as the dictionary walked and as the callback's argument. The walk must not
    // rely on the current entry once the callback returns; "drop1" tries this in the middle and
    // "drop2" at the end.
    dictionary_funall(d, &dropDropKeys, d);
    EXPECT_EQ(orderedKeys(d), (std::vector<std::string>{"keep1", "keep2"}));
}

TEST_F(Dictionary, EmptyKeyListsAreNullWithCountZero)
{
    long n = 5;
    // Just a pointer that is not null and is never followed. With n at 5, it shows that both out
    // values are really written for an empty dictionary.
    t_symbol **keys = reinterpret_cast<t_symbol **>(&n);
    EXPECT_EQ(dictionary_getkeys(d, &n, &keys), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(keys, nullptr);
    n = 5;
    keys = reinterpret_cast<t_symbol **>(&n);
    EXPECT_EQ(dictionary_getkeys_ordered(d, &n, &keys), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(keys, nullptr);
    EXPECT_EQ(dictionary_getkeys(d, nullptr, &keys), -1);
}

TEST_F(Dictionary, ClearGivesTheDefaultSlotCountAndDropsReadOnly)
{
    t_dictionary *big = dictionary_new_hashsize(1000);
    // The table gets 1001 slots for the 1000 asked for. Clearing does not go back to that size but
    // to 59, as checked below.
    EXPECT_EQ(big->d_hashtab->slotcount, 1001);
    dictionary_readonly(big, 1);
    EXPECT_EQ(big->d_hashtab->readonly, 1);
    EXPECT_EQ(big->d_linklist->readonly, 1);
    dictionary_appendobject(big, sym("o"), newCounted(5));
    // Taken after the object is stored and before the clear, so the difference is the clear alone.
    const long freesBefore = countedFrees();
    EXPECT_EQ(dictionary_clear(big), 0);
    EXPECT_EQ(countedFrees(), freesBefore + 1);
    EXPECT_EQ(big->d_hashtab->slotcount, 59);
    EXPECT_EQ(big->d_hashtab->readonly, 0);
    EXPECT_EQ(dictionary_getentrycount(big), 0);
    object_free(big);
}

TEST_F(Dictionary, ReadOnlyModeStillStoresAndReads)
{
    /* Read-only only switches the containers' locking off (for documents built once and then
       read); the class prototypes are filled after they are made read-only. */
    dictionary_readonly(d, 1);
    // Storing, and deleting below, both work in this mode; with locking off they rely on one
    // thread using the dictionary, as here.
    EXPECT_EQ(dictionary_appendlong(d, sym("x"), 11), 0);
    t_atom_long l = 0;
    EXPECT_EQ(dictionary_getlong(d, sym("x"), &l), 0);
    EXPECT_EQ(l, 11);
    EXPECT_EQ(dictionary_deleteentry(d, sym("x")), 0);
}

TEST_F(Dictionary, AtomsAndBinbufsAreStoredAsOwningAtomArrays)
{
    const long freesBefore = countedFrees();
    t_atom held[] = {objectAtom(newCounted(6)), longAtom(2)};
    dictionary_appendatoms(d, sym("owning"), 2, held);
    t_atom shared[] = {objectAtom(newCounted(7))};
    // The flag passes through to the array made for the atoms: its flags read 0 below, so it does
    // not own the object it holds.
    dictionary_appendatoms_flags(d, sym("sharing"), 1, shared, DICTIONARY_ENTRY_REFERENCE);
    t_object *array = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, sym("sharing"), &array), 0);
    EXPECT_EQ(atomarray_getflags(reinterpret_cast<t_atomarray *>(array)), 0);

    t_binbuf *b = binbuf_new();
    t_atom words[] = {symbolAtom("metro"), longAtom(100)};
    binbuf_append(b, nullptr, 2, words);
    EXPECT_EQ(dictionary_appendbinbuf(d, sym("buf"), b), 0);
    std::vector<t_atom> atoms = atomsOf(d, "buf");
    // Only the first two atoms are compared, so further ones after them would not matter.
    ASSERT_GE(atoms.size(), 2u);
    EXPECT_EQ(atoms[0].a_w.w_sym, sym("metro"));
    EXPECT_EQ(atoms[1].a_w.w_long, 100);
    binbuf_clear(b);
    // A binbuf without atoms is refused with -1. b stays the caller's throughout, so it can be
    // cleared, offered again and then freed.
    EXPECT_EQ(dictionary_appendbinbuf(d, sym("empty"), b), -1);
    object_free(b);

    // Two counted objects were stored, 6 in the owning array and 7 in the sharing one. The count
    // rises by one for 6, and the test frees 7 itself.
    dictionary_clear(d);
    EXPECT_EQ(countedFrees(), freesBefore + 1) << "only the owning array frees what it holds";
    object_free(shared[0].a_w.w_obj);
}

TEST_F(Dictionary, CopyAtomsCopiesIntoTheCallersArrayOrANewOne)
{
    t_atom list[] = {longAtom(1), longAtom(2), longAtom(3)};
    dictionary_appendatoms(d, sym("list"), 3, list);
    t_atom mine[2];
    // Goes in as the room in mine and comes out as the number copied. Of three atoms the two that
    // fit are copied, and the call still succeeds.
    long argc = 2;
    t_atom *argv = mine;
    ASSERT_EQ(dictionary_copyatoms(d, sym("list"), &argc, &argv), 0);
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(argv, mine);
    EXPECT_EQ(mine[1].a_w.w_long, 2);
    argc = 0;
    // With a null array the function allocates one for all three atoms, which the caller must
    // release with sysmem_freeptr.
    argv = nullptr;
    ASSERT_EQ(dictionary_copyatoms(d, sym("list"), &argc, &argv), 0);
    ASSERT_EQ(argc, 3);
    EXPECT_NE(argv, nullptr);
    EXPECT_EQ(argv[2].a_w.w_long, 3);
    sysmem_freeptr(argv);
}

/* Eight threads read keys while another adds them and takes them out again (deleting and
   chucking in turn). A read racing the removal of its key must not read the removed entry
   after it is freed (the sanitizers report it); it finds the key's whole value or nothing. */
TEST_F(Dictionary, EightReadersBesideAWriterThatAddsAndRemovesKeys)
{
    // The symbols are made before the threads start and the two vectors are not changed
    // afterwards, so all threads may read them without a lock. A key and its symbol value share an
    // index.
    std::vector<t_symbol *> keys, names;
    for (int n = 0; n < 32; ++n) {
        keys.push_back(sym(("churn" + std::to_string(n)).c_str()));
        names.push_back(sym(("name" + std::to_string(n)).c_str()));
    }
    /* Even keys stay; odd keys come and go, a number one round and a symbol the next. */
    for (size_t n = 0; n < keys.size(); n += 2)
        dictionary_appendlong(d, keys[n], static_cast<t_atom_long>(n) + 1);

    // Atomic because eight readers may add to it at once.
    std::atomic<long> wrong{0};
    auto readOnce = [&](std::mt19937 &random) {
        const size_t n = random() % keys.size();
        // One more than the index, so a stored number is never 0 and key 0 holds 1. That keeps a
        // real number apart from the 0 that a symbol gives when read as a long.
        const auto number = static_cast<t_atom_long>(n) + 1;
        bool right = true;
        switch (random() % 4) {
        case 0: {
            // No accepted answer is -1, so a read that reports success without writing l is
            // counted as wrong.
            t_atom_long l = -1;
            if (dictionary_getlong(d, keys[n], &l) == 0)
                right = l == number || l == 0;
            break;
        }
        case 1: {
            // Type and value must come from the same store: key 5 may give the long 6 or the
            // symbol "name5", but never one's type with the other's value.
            t_atom a{};
            if (dictionary_getatom(d, keys[n], &a) == 0)
                right = (a.a_type == ATOM_LONG && a.a_w.w_long == number) ||
                        (a.a_type == ATOM_SYMBOL && a.a_w.w_sym == names[n]);
            break;
        }
        case 2: {
            // An entry holding a number reads as an empty text, so that is accepted beside the
            // symbol's own name.
            const char *text = nullptr;
            if (dictionary_getstring(d, keys[n], &text) == 0)
                right = text && (*text == 0 || std::strcmp(text, names[n]->s_name) == 0);
            break;
        }
        default:
            // The writer stores only numbers and symbols, so no key may ever be reported as a
            // string, whether present or gone.
            right = dictionary_entryisstring(d, keys[n]) == 0;
            break;
        }
        if (!right)
            wrong.fetch_add(1);
    };
    // A plain long is enough, since only the writer's function changes it.
    long failed = 0;
    readersBesideWriter(8, 1989, readOnce, [&] {
        for (int round = 0; round < 2000; ++round) {
            for (size_t n = 1; n < keys.size(); n += 2) {
                // Even rounds store a number, odd rounds a symbol, so a reader can meet either
                // kind under the same key.
                const t_zov_err stored = round % 2 ? dictionary_appendsym(d, keys[n], names[n])
                                                   : dictionary_appendlong(d, keys[n], static_cast<t_atom_long>(n) + 1);
                // Switches every two rounds, so that each kind of value is removed both ways. For
                // n = 1, rounds 0 and 1 delete and rounds 2 and 3 chuck; for n = 3 it is the other
                // way round.
                const t_zov_err removed = (round / 2 + n / 2) % 2 ? dictionary_chuckentry(d, keys[n])
                                                                  : dictionary_deleteentry(d, keys[n]);
                failed += stored != 0 || removed != 0;
            }
        }
    });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(wrong.load(), 0);
    // Each odd key is removed in the round that stored it, so the 16 even keys remain.
    EXPECT_EQ(dictionary_getentrycount(d), static_cast<t_atom_long>(keys.size() / 2));
}

TEST_F(Dictionary, InstanceCountFollowsCreationAndFree)
{
    // d already exists and is counted, so only the change is compared. A clone counts like a
    // dictionary made new, giving +2.
    const long before = zov::data::dictionaryInstances();
    t_dictionary *a = dictionary_new();
    t_dictionary *b = dictionary_clone(a);
    EXPECT_EQ(zov::data::dictionaryInstances(), before + 2);
    object_free(a);
    object_free(b);
    EXPECT_EQ(zov::data::dictionaryInstances(), before);
}

TEST_F(Dictionary, ClassAnswersItsMessagesByName)
{
    // Message arguments travel as pointer-sized values, so the number is cast to a pointer, while
    // getlong below receives a real address to write to.
    object_method(d, sym("appendlong"), sym("n"), reinterpret_cast<void *>(t_atom_long{5}));
    t_atom_long l = 0;
    object_method(d, sym("getlong"), sym("n"), &l);
    EXPECT_EQ(l, 5);
    // The clone is a separate object with its own entry and has to be freed separately from d.
    auto *clone = static_cast<t_dictionary *>(object_clone(d));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(dictionary_getentrycount(clone), 1);
    object_free(clone);
    EXPECT_EQ(object_classname(d), sym("dictionary"));
    EXPECT_NE(class_findbyname(sym("nobox"), sym("dictionary_entry")), nullptr);
}

} // namespace

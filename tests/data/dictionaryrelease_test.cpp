/* The reader's own store beside the ordinary one, and the release of whole documents: what a
   document owns goes, what others hold or retain stays. */
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "jsontest.h"
#include "object/liveobjects.h"
#include "object/registration.h"

namespace zovtest {
namespace {

class DictionaryRelease : public DataTest {};

/* The reader remembers a bounded number of keys per dictionary and asks the table past that
   bound: a repeated key must keep its first place and take the last value on both sides of
   the bound, exactly as the ordinary store does. */
TEST_F(DictionaryRelease, ReaderStoresAsTheOrdinaryStoreDoes)
{
    struct Case {
        const char *name;
        std::vector<int> keys; /* key numbers in document order; the value is the position */
    };
    std::vector<int> wide;
    for (int i = 0; i < 40; ++i)
        wide.push_back(i);
    std::vector<int> wideRepeats = wide;
    wideRepeats.insert(wideRepeats.end(), {3, 15, 16, 39, 3});
    /* More distinct keys than the reader keeps at hand, so that keys share its places. */
    std::vector<int> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(i);
    many.insert(many.end(), {0, 1023, 1024, 2999});
    const Case cases[] = {
        {"distinct", {0, 1, 2}},
        {"repeat within the remembered keys", {0, 1, 0, 2, 1}},
        {"repeat of the last remembered key", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15}},
        {"repeats on both sides of the bound", wideRepeats},
        {"many keys", many},
    };
    for (const Case &c : cases) {
        std::string text = "{ \"first\" : { \"inner\" : 1, \"inner\" : 2 }";
        t_dictionary *expected = dictionary_new();
        t_dictionary *inner = dictionary_new();
        dictionary_appendlong(inner, sym("inner"), 1);
        dictionary_appendlong(inner, sym("inner"), 2);
        dictionary_appenddictionary(expected, sym("first"), &inner->ob);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const std::string key = "k" + std::to_string(c.keys[i]);
            text += ", \"" + key + "\" : " + std::to_string(i);
            dictionary_appendlong(expected, sym(key.c_str()), static_cast<t_atom_long>(i));
        }
        text += " }";
        Parsed parsed;
        parseInto(parsed, text);
        ASSERT_EQ(parsed.err, 0) << c.name;
        t_atom built = objectAtom(&expected->ob);
        EXPECT_EQ(shape(parsed.value), shape(built)) << c.name;
        auto *read = reinterpret_cast<t_dictionary *>(parsed.value.a_w.w_obj);
        EXPECT_EQ(orderedKeys(read), orderedKeys(expected)) << c.name;
        EXPECT_EQ(dictionary_getentrycount(read), dictionary_getentrycount(expected)) << c.name;
        for (const std::string &key : orderedKeys(expected))
            EXPECT_EQ(dictionary_hasentry(read, sym(key.c_str())), 1) << c.name << " " << key;
        /* Built read-only, yet a later store and delete work as on any dictionary. */
        EXPECT_NE(read->d_linklist->readonly, 0) << c.name;
        EXPECT_EQ(dictionary_appendlong(read, sym("k0"), -1), 0);
        EXPECT_EQ(dictionary_deleteentry(read, sym("first")), 0);
        EXPECT_EQ(orderedKeys(read).front(), "k0") << c.name;
        object_free(expected);
    }
}

/* Freeing a document frees what it owns once, leaves what it only refers to, and leaves alone
   a sub-dictionary that was detached or that something else retains. */
TEST_F(DictionaryRelease, FreeingADocumentFreesOnlyWhatItOwns)
{
    for (bool deep : {true, false}) {
        Parsed parsed;
        parseInto(parsed, "{ \"kept\" : { \"n\" : 7, \"list\" : [ 1, { \"m\" : 8 } ] },"
                          "  \"detached\" : { \"text\" : \"words\" },"
                          "  \"rows\" : [ { \"a\" : \"x\" }, [ \"y\", { \"b\" : 2 } ] ] }");
        ASSERT_EQ(parsed.err, 0);
        auto *top = reinterpret_cast<t_dictionary *>(parsed.value.a_w.w_obj);
        parsed.value = t_atom{};

        const long before = countedFrees();
        t_object *owned = newCounted(1);
        t_object *referred = newCounted(2);
        t_object *inArray = newCounted(3);
        dictionary_appendobject(top, sym("owned"), owned);
        dictionary_appendobject_flags(top, sym("referred"), referred, DICTIONARY_ENTRY_REFERENCE);
        t_atom one = objectAtom(inArray);
        dictionary_appendatoms(top, sym("array"), 1, &one);

        t_object *kept = nullptr;
        t_object *detached = nullptr;
        ASSERT_EQ(dictionary_getdictionary(top, sym("kept"), &kept), 0);
        ASSERT_EQ(dictionary_getdictionary(top, sym("detached"), &detached), 0);
        ASSERT_EQ(object_retain(kept), 0);
        ASSERT_EQ(dictionary_chuckentry(top, sym("detached")), 0);

        if (deep)
            zov::data::freeValueDeep(&top->ob);
        else
            object_free(top);
        EXPECT_EQ(countedFrees() - before, 2) << "the owned object and the one in the array";

        auto *k = reinterpret_cast<t_dictionary *>(kept);
        t_atom_long n = 0;
        EXPECT_EQ(dictionary_getlong(k, sym("n"), &n), 0) << "a retained dictionary keeps its entries";
        EXPECT_EQ(n, 7);
        std::vector<t_atom> list = atomsOf(k, "list");
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(shape(list[1]), "{m=8}");
        const char *text = nullptr;
        EXPECT_EQ(dictionary_getstring(reinterpret_cast<t_dictionary *>(detached), sym("text"), &text), 0);
        EXPECT_STREQ(text, "words");

        object_release(kept);
        zov::data::freeValueDeep(detached);
        object_free(referred);
        EXPECT_EQ(countedFrees() - before, 3);
    }
}

/* An entry somebody retained outlives the document that held it, with its value, under
   either release of the document. */
TEST_F(DictionaryRelease, ARetainedEntryOutlivesItsDocument)
{
    for (bool deep : {true, false}) {
        t_dictionary *top = dictionary_new();
        const long before = countedFrees();
        dictionary_appendobject(top, sym("owned"), newCounted(1));
        dictionary_appendlong(top, sym("plain"), 3);
        t_object *entry = nullptr;
        ASSERT_EQ(hashtab_lookup(top->d_hashtab, sym("owned"), &entry), 0);
        ASSERT_EQ(object_retain(entry), 0);

        if (deep)
            zov::data::freeValueDeep(&top->ob);
        else
            object_free(top);
        EXPECT_EQ(countedFrees() - before, 0) << "the retained entry still holds its value";
        EXPECT_EQ(dictionary_entry_getkey(reinterpret_cast<t_dictionary_entry *>(entry)), sym("owned"));

        object_release(entry);
        EXPECT_EQ(countedFrees() - before, 1) << "released, the entry frees its value";
    }
}

long entryHasKeyB(void *entry, void *) { return static_cast<t_dictionary_entry *>(entry)->key == gensym("b"); }

/* The containers of a dictionary are private to it, yet one that someone retained must
   outlive the document under either release, and go cleanly when let go. */
TEST_F(DictionaryRelease, RetainedContainersOutliveTheirDocument)
{
    for (bool deep : {true, false}) {
        Parsed parsed;
        parseInto(parsed, "{ \"inner\" : { \"a\" : 1, \"b\" : \"text\", \"c\" : [ 1, 2 ] }, \"n\" : 2 }");
        ASSERT_EQ(parsed.err, 0);
        auto *top = reinterpret_cast<t_dictionary *>(parsed.value.a_w.w_obj);
        parsed.value = t_atom{};
        t_object *inner = nullptr;
        ASSERT_EQ(dictionary_getdictionary(top, sym("inner"), &inner), 0);
        t_hashtab *table = reinterpret_cast<t_dictionary *>(inner)->d_hashtab;
        t_linklist *list = reinterpret_cast<t_dictionary *>(inner)->d_linklist;
        t_linklist *topList = top->d_linklist;
        ASSERT_EQ(object_retain(&table->ob), 0);
        ASSERT_EQ(object_retain(&list->ob), 0);
        ASSERT_EQ(object_retain(&topList->ob), 0);

        if (deep)
            zov::data::freeValueDeep(&top->ob);
        else
            object_free(top);
        EXPECT_TRUE(zov::live_object_contains(table)) << deep;
        EXPECT_TRUE(zov::live_object_contains(list)) << deep;
        EXPECT_TRUE(zov::live_object_contains(topList)) << deep;
        EXPECT_EQ(linklist_getsize(list), 3) << "a held list keeps its entries";
        t_dictionary_entry *b = nullptr;
        ASSERT_EQ(linklist_findfirst(list, reinterpret_cast<void **>(&b), &entryHasKeyB, nullptr), 1);
        EXPECT_EQ(std::string(string_getptr(reinterpret_cast<t_string *>(b->value.a_w.w_obj))), "text");

        object_release(&table->ob);
        object_release(&list->ob);
        object_release(&topList->ob);
        EXPECT_FALSE(zov::live_object_contains(table)) << deep;
        EXPECT_FALSE(zov::live_object_contains(list)) << deep;
    }
}

} // namespace
} // namespace zovtest

#include <string>

#include "jsontest.h"

namespace zovtest {
namespace {

class JsonBlobs : public DataTest {};

TEST_F(JsonBlobs, AtomArrayRoundTripsThroughItsBlob)
{
    t_atom atoms[] = {longAtom(1), floatAtom(2.5), symbolAtom("foo")};
    t_atomarray *a = atomarray_new(3, atoms);
    t_handle blob = nullptr;
    ASSERT_EQ(atomarray_serializeblob(a, &blob), 0);
    EXPECT_STREQ(*blob, "[ 1, 2.5, \"foo\" ]");
    t_atomarray *back = atomarray_new(0, nullptr);
    EXPECT_EQ(atomarray_deserializeblob(back, static_cast<long>(sysmem_handlesize(blob)), *blob), 0);
    EXPECT_EQ(shape(objectAtom(back)), "[1,2.5f,y'foo']");
    sysmem_freehandle(blob);
    object_free(back);
    object_free(a);
    EXPECT_EQ(atomarray_serializeblob(nullptr, &blob), -1);
    EXPECT_EQ(atomarray_deserializeblob(nullptr, 3, "[1]"), -1);
}

TEST_F(JsonBlobs, AtomArrayBlobParsesOnlyTheGivenLengthAndKeepsItsOwnership)
{
    t_object *held = newCounted(1);
    t_atom atoms[] = {objectAtom(held)};
    t_atomarray *a = atomarray_new(1, atoms);
    /* past the length the text is never read: the garbage after it does not matter */
    const char text[] = "[ \"x\", [ 2 ] ]{{{";
    countedFrees() = 0;
    EXPECT_EQ(atomarray_deserializeblob(a, 14, text), 0);
    EXPECT_EQ(shape(objectAtom(a)), "[y'x',[2]]");
    /* the array did not own the object it held, so the exchange leaves it alone */
    EXPECT_EQ(countedFrees(), 0);
    /* a cut text, a broken one or one whose top value is not an array changes nothing */
    EXPECT_EQ(atomarray_deserializeblob(a, 5, text), -1);
    EXPECT_EQ(atomarray_deserializeblob(a, 7, "{\"a\":1}"), 0);
    EXPECT_EQ(atomarray_deserializeblob(a, 2, "[1"), 0);
    EXPECT_EQ(atomarray_deserializeblob(a, 4, "[1 1"), -1);
    EXPECT_EQ(shape(objectAtom(a)), "[y'x',[2]]");
    object_free(a);
    object_free(held);
}

TEST_F(JsonBlobs, DictionaryRoundTripsThroughItsBlobAndFreesTheOldContents)
{
    t_dictionary *d = dictionary_fromjson(R"({"a":1,"b":{"c":["x",2.5]}})");
    ASSERT_NE(d, nullptr);
    t_handle blob = nullptr;
    ASSERT_EQ(dictionary_serializeblob(d, &blob), 0);
    t_dictionary *target = dictionary_new();
    countedFrees() = 0;
    dictionary_appendobject(target, sym("old"), newCounted(7));
    EXPECT_EQ(dictionary_deserializeblob(target, static_cast<long>(sysmem_handlesize(blob)), *blob), 0);
    EXPECT_EQ(countedFrees(), 1);
    EXPECT_EQ(shape(objectAtom(target)), shape(objectAtom(d)));
    /* an array, an error or a cut text leaves the dictionary as it was */
    EXPECT_EQ(dictionary_deserializeblob(target, 3, "[1]"), 0);
    EXPECT_EQ(dictionary_deserializeblob(target, 6, "{\"a\" 1"), -1);
    EXPECT_EQ(dictionary_deserializeblob(target, 4, "{\"a\":1}"), 0);
    EXPECT_EQ(shape(objectAtom(target)), "{a=1,b={c=[s'x',2.5f]}}");
    /* the dictionary keeps its own locking: stores into it still work */
    EXPECT_EQ(dictionary_appendlong(target, sym("z"), 9), 0);
    EXPECT_EQ(orderedKeys(target), (std::vector<std::string>{"a", "b", "z"}));
    sysmem_freehandle(blob);
    object_free(target);
    object_free(d);
    EXPECT_EQ(dictionary_serializeblob(nullptr, &blob), -1);
    EXPECT_EQ(dictionary_deserializeblob(nullptr, 2, "{}"), -1);
}

TEST_F(JsonBlobs, BlobsAreMessagesOfTheirClasses)
{
    t_dictionary *d = dictionary_fromjson("{\"k\":[1,2]}");
    t_handle blob = nullptr;
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(d, sym("serializeblob"), &blob)), 0);
    ASSERT_NE(blob, nullptr);
    EXPECT_STREQ(*blob, "{\n\t\"k\" : [ 1, 2 ]\n}\n");
    t_object *array = nullptr;
    dictionary_getatomarray(d, sym("k"), &array);
    object_method(array, sym("deserializeblob"), reinterpret_cast<void *>(5), "[ 3 ]");
    EXPECT_EQ(shape(objectAtom(d)), "{k=[3]}");
    sysmem_freehandle(blob);
    object_free(d);
}

} // namespace
} // namespace zovtest

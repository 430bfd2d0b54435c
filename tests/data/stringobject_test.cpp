/* The string object: growth by appends, chopping, copies into callers' buffers, clones,
   adopted buffers, strings without a buffer, and its messages. */
#include <cstring>
#include <string>

#include "data/stringobject.h"
#include "datatest.h"
#include "kernel/memory.h"
#include "object/objectstore.h"

namespace {

using namespace zovtest;

using StringObject = DataTest;

// Exercises the string object through its functions and its messages, checking the text with
// string_getptr and the buffer through s_size. For a fresh string s_size is the text length plus
// the ending zero, and it is 0 when there is no buffer; after an append it may be larger than the
// text needs. Each test makes and frees its own objects, and also frees the buffers, atoms and
// handles it is given.
TEST_F(StringObject, AppendGrowsBySlackAndKeepsTheText)
{
    t_string *s = string_new("hello");
    EXPECT_EQ(s->s_size, 6);
    string_append(s, "0123456789");
    // Growth takes the old size, the appended length and 512 spare bytes: 6 + 10 + 512 = 528.
    EXPECT_EQ(s->s_size, 528);
    EXPECT_STREQ(string_getptr(s), "hello0123456789");
    string_append(s, "!");
    EXPECT_EQ(s->s_size, 528) << "room is left: no growth";
    EXPECT_STREQ(string_getptr(s), "hello0123456789!");
    object_free(s);
}

TEST_F(StringObject, ManySmallAppendsBuildTheWholeText)
{
    t_string *s = string_new("");
    std::string expected;
    // The pieces add up to 23890 characters, so the text outgrows the spare 512 bytes many times
    // over.
    for (int i = 0; i < 5000; ++i) {
        std::string piece = std::to_string(i) + ",";
        string_append(s, piece.c_str());
        expected += piece;
    }
    EXPECT_EQ(string_getptr(s), expected);
    EXPECT_GT(s->s_size, static_cast<t_atom_long>(expected.size()));
    object_free(s);
}

TEST_F(StringObject, ChopClearAndReplace)
{
    // The count is taken from the end of the text. More than the length empties it, and zero or a
    // negative count changes nothing.
    const struct {
        long chop;
        const char *left;
    } cases[] = {{0, "abcde"}, {2, "abc"}, {5, ""}, {100, ""}, {-3, "abcde"}};
    for (const auto &c : cases) {
        t_string *s = string_new("abcde");
        string_chop(s, c.chop);
        EXPECT_STREQ(string_getptr(s), c.left) << c.chop;
        object_free(s);
    }
    t_string *s = string_new("some");
    string_clear(s);
    EXPECT_STREQ(string_getptr(s), "");
    string_replace(s, "other words");
    EXPECT_STREQ(string_getptr(s), "other words");
    object_free(s);
}

TEST_F(StringObject, AStringWithoutBufferReadsAsEmpty)
{
    t_string *s = string_new(nullptr);
    EXPECT_EQ(string_getptr(s), nullptr);
    EXPECT_EQ(s->s_size, 0);
    // Neither call may touch the missing buffer; the append further down is what first creates
    // one.
    string_chop(s, 3);
    string_clear(s);
    long argc = 0;
    t_atom *argv = nullptr;
    EXPECT_EQ(string_getvalueof(s, &argc, &argv), 0);
    EXPECT_EQ(argc, 0);
    sysmem_freeptr(argv);
    string_append(s, "grown");
    EXPECT_STREQ(string_getptr(s), "grown");
    // The old size is 0 here, so the ending zero is not part of the sum and takes its place from
    // the 512 spare bytes.
    EXPECT_EQ(s->s_size, 5 + 512);
    object_free(s);

    t_string *r = string_new(nullptr);
    string_replace(r, "replaced");
    EXPECT_STREQ(string_getptr(r), "replaced");
    object_free(r);
}

TEST_F(StringObject, ValueTextIntoTheCallersBufferOrANewOne)
{
    t_string *s = string_new("abcde");
    char small[4];
    // A non-null text pointer means the caller's buffer, with size as its capacity: 4 bytes leave
    // room for three characters and the ending zero.
    long size = sizeof small;
    char *text = small;
    EXPECT_EQ(string_getvaluetext(s, &size, &text), 0);
    EXPECT_STREQ(small, "abc");
    // Size 0 with a null pointer asks for a new buffer. Its size comes back with the ending zero
    // counted, and the caller has to free it.
    size = 0;
    text = nullptr;
    EXPECT_EQ(string_getvaluetext(s, &size, &text), 0);
    EXPECT_EQ(size, 6);
    EXPECT_STREQ(text, "abcde");
    sysmem_freeptr(text);
    EXPECT_EQ(string_setvaluetext(s, "new"), 0);
    EXPECT_EQ(s->s_size, 4);
    EXPECT_STREQ(string_getptr(s), "new");
    object_free(s);
}

TEST_F(StringObject, CloneOfAGrownStringHasAnExactBufferOfItsOwn)
{
    t_string *s = string_new("ab");
    string_append(s, "cd");
    t_string *clone = string_clone(s);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->s_text, s->s_text);
    // The source has grown by the spare bytes, but the clone gets just four characters and the
    // ending zero.
    EXPECT_EQ(clone->s_size, 5);
    // Changing the clone and then freeing the source shows that neither relies on the other's
    // buffer.
    string_append(clone, "efghijklmnop");
    EXPECT_STREQ(string_getptr(clone), "abcdefghijklmnop");
    EXPECT_STREQ(string_getptr(s), "abcd");
    object_free(s);
    EXPECT_STREQ(string_getptr(clone), "abcdefghijklmnop");
    object_free(clone);

    t_string *empty = string_new(nullptr);
    auto *emptyClone = static_cast<t_string *>(object_clone(empty));
    ASSERT_NE(emptyClone, nullptr) << "object_clone reaches the class's clone";
    EXPECT_EQ(string_getptr(emptyClone), nullptr);
    object_free(empty);
    object_free(emptyClone);
}

TEST_F(StringObject, AdoptedBufferKeepsItsRealSize)
{
    char *buffer = sysmem_newptr(8);
    std::strcpy(buffer, "abc");
    t_string *s = string_new("old");
    // No length is passed, so the size has to come from the allocation: 8 bytes, not the 4 that
    // "abc" fills. The buffer now belongs to the string and is not freed here.
    string_setptr(s, buffer);
    EXPECT_EQ(s->s_size, 8);
    // Seven characters and the ending zero fill the 8 bytes exactly, so the next append has to
    // grow the adopted buffer.
    string_append(s, "defg");
    EXPECT_STREQ(string_getptr(s), "abcdefg");
    string_append(s, "hijklmnopqrstuvwxyz");
    EXPECT_STREQ(string_getptr(s), "abcdefghijklmnopqrstuvwxyz");
    object_free(s);
}

TEST_F(StringObject, ValuesParseAndPrintAsAtoms)
{
    t_string *s = string_new("1 2.5 three");
    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(string_getvalueof(s, &argc, &argv), 0);
    ASSERT_EQ(argc, 3);
    EXPECT_EQ(argv[0].a_w.w_long, 1);
    EXPECT_EQ(argv[1].a_w.w_float, 2.5);
    // Symbols are unique per name, so comparing pointers is enough.
    EXPECT_EQ(argv[2].a_w.w_sym, sym("three"));
    sysmem_freeptr(argv);
    t_atom atoms[] = {longAtom(4), symbolAtom("five")};
    EXPECT_EQ(string_setvalueof(s, 2, atoms), 0);
    EXPECT_STREQ(string_getptr(s), "4 five");
    string_append(s, " six");
    EXPECT_STREQ(string_getptr(s), "4 five six");
    object_free(s);
}

TEST_F(StringObject, BlobsCarryTheText)
{
    t_string *s = string_new("blob text");
    t_handle h = nullptr;
    ASSERT_EQ(string_serializeblob(s, &h), 0);
    EXPECT_STREQ(*h, "blob text");
    EXPECT_EQ(string_serializeblob(s, nullptr), -1);
    t_string *t = string_new(nullptr);
    // Of the five bytes "blob " four are kept and the last place goes to the ending zero, so the
    // space is gone and the next append joins on directly.
    EXPECT_EQ(string_deserializeblob(t, 5, *h), 0);
    EXPECT_STREQ(string_getptr(t), "blob");
    EXPECT_EQ(t->s_size, 5);
    string_append(t, "s and more");
    EXPECT_STREQ(string_getptr(t), "blobs and more");
    sysmem_freehandle(h);
    object_free(s);
    object_free(t);
}

TEST_F(StringObject, MessagesReachTheFunctions)
{
    t_string *s = string_new("a");
    object_method(s, sym("append"), const_cast<char *>("bc"));
    EXPECT_STREQ(static_cast<const char *>(object_method(s, sym("getptr"))), "abc");
    EXPECT_EQ(object_classname(s), sym("string"));
    EXPECT_EQ(object_namespace(&s->s_obj), sym("nobox"));
    object_free(s);
}

} // namespace

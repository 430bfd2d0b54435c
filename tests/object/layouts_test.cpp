/*
 * Pins down the binary shape of atoms, objects, classes and message records, then checks that live
 * classes and instances really have that shape. The offsets are compared with fixed numbers, so
 * moving or resizing a field fails here even if everything still compiles. The remaining tests
 * make a class with class_new or newPlainClass, look at its message list or constructor types, and
 * read an instance's header as raw words. An instance leads back to its class through the record
 * just before the one its header points at.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "object/liveobjects.h"
#include "objecttest.h"

namespace {

using zovtest::ObjectSystemTest;

// Copies all eight bytes of m_type into an integer; memcpy avoids reading a character array
// through a pointer of another type. The record is 24 bytes and m_type starts at 16, so the copy
// ends exactly at the record's end.
uint64_t tagOf(const t_messlist &record)
{
    uint64_t tag;
    std::memcpy(&tag, record.m_type, sizeof tag);
    return tag;
}

class Layouts : public ObjectSystemTest {};

TEST_F(Layouts, RecordSizesAndFieldOffsetsAreTheExportedOnes)
{
    EXPECT_EQ(sizeof(t_atom), 16u);
    EXPECT_EQ(offsetof(t_atom, a_w), 8u);
    EXPECT_EQ(offsetof(t_object, o_magic), 8u);
    EXPECT_EQ(sizeof(t_object), 32u);
    EXPECT_EQ(sizeof(t_messlist), 24u);
    EXPECT_EQ(offsetof(t_messlist, m_type), 16u);

    struct Field {
        size_t offset;
        size_t expected;
    };
    // Each pair is the real offset and the required one. The two one-byte fields at 24 and 25 are
    // followed by padding up to the next pointer at 32.
    const Field classFields[] = {
        {offsetof(t_class, c_sym), 0},          {offsetof(t_class, c_freefun), 8},
        {offsetof(t_class, c_size), 16},        {offsetof(t_class, c_tiny), 24},
        {offsetof(t_class, c_noinlet), 25},     {offsetof(t_class, c_filename), 32},
        {offsetof(t_class, c_newmess), 40},     {offsetof(t_class, c_menufun), 48},
        {offsetof(t_class, c_flags), 56},       {offsetof(t_class, c_messcount), 64},
        {offsetof(t_class, c_messlist), 72},    {offsetof(t_class, c_attributes), 80},
        {offsetof(t_class, c_extra), 88},       {offsetof(t_class, c_obexoffset), 96},
        {offsetof(t_class, c_methods), 104},    {offsetof(t_class, c_attr_gethook), 112},
        {offsetof(t_class, c_attr_gettargethook), 120}, {offsetof(t_class, c_attr_getnameshook), 128},
        {offsetof(t_class, c_superclass), 136},
    };
    for (const Field &f : classFields)
        EXPECT_EQ(f.offset, f.expected);
}

TEST_F(Layouts, FreshClassHasHeadClassnameAndTerminator)
{
    t_class *c = zovtest::newPlainClass(zovtest::uniqueName("fresh"));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->c_messcount, 3);
    // Record 0 is no method: its m_sym slot holds the class's own address instead of a symbol.
    EXPECT_EQ(reinterpret_cast<t_class *>(c->c_messlist[0].m_sym), c);
    EXPECT_EQ(c->c_messlist[0].m_fun, nullptr);
    // All eight bytes are compared, so the upper four must be zero.
    EXPECT_EQ(tagOf(c->c_messlist[0]), 0x6F626578u);
    EXPECT_EQ(c->c_messlist[1].m_sym, gensym("classname"));
    EXPECT_EQ(c->c_messlist[1].m_type[0], ATOM_NOTCALLABLE);
    // A null selector ends the list, and c_messcount includes this terminator: head, classname and
    // end make 3.
    EXPECT_EQ(c->c_messlist[2].m_sym, nullptr);
    EXPECT_EQ(c->c_filename, c->c_sym);
    EXPECT_EQ(c->c_newmess->m_sym, c->c_sym);
    class_free(c);
}

TEST_F(Layouts, InstanceHeaderPointsAtRecordOneAndCarriesTheValidityWord)
{
    t_class *c = zovtest::newPlainClass(zovtest::uniqueName("header"));
    auto *x = static_cast<zovtest::Plain *>(object_alloc(c));
    ASSERT_NE(x, nullptr);

    // Four words of 8 bytes are the whole 32-byte header, read here without relying on field
    // names.
    uint64_t words[4];
    std::memcpy(words, x, sizeof words);
    EXPECT_EQ(words[0], reinterpret_cast<uint64_t>(&c->c_messlist[1]));
    EXPECT_EQ(words[1], 0x68CEBD9Bu);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
    // The header points at record 1, so index -1 is the head record that holds the class.
    EXPECT_EQ(reinterpret_cast<t_class *>(x->ob.o_messlist[-1].m_sym), c);
    EXPECT_EQ(object_class(x), c);
    EXPECT_EQ(object_classname(x), c->c_sym);
    EXPECT_EQ(x->first, nullptr);
    EXPECT_EQ(x->second, nullptr);

    EXPECT_EQ(object_free(x), 0);
    class_free(c);
}

TEST_F(Layouts, ShortHeaderInstancesHaveOnlyListAndValidity)
{
    // Two pointers are 16 bytes, room for o_messlist and o_magic but not for the full 32-byte
    // header. c_tiny is set before the first instance is made, so allocation can take it into
    // account.
    t_class *c = class_new(zovtest::uniqueName("tiny").c_str(), nullptr, nullptr, 2 * sizeof(void *), nullptr, 0);
    c->c_tiny = 1;
    auto *x = static_cast<t_object *>(object_alloc(c));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->o_magic, OBJECT_VALIDITY);
    EXPECT_EQ(object_class(x), c);
    object_free(x);
    class_free(c);
}

TEST_F(Layouts, ClassNewKeepsConstructorTypesUpToTheEndingCode)
{
    struct Case {
        // Entries not listed are zero, so every case has an ending 0 among the eight values handed
        // to class_new. Seven longs keep only six codes, while a varlist or not-callable code is
        // itself kept and ends the list.
        int types[8];
        const char *expected;
    };
    const Case cases[] = {
        {{ATOM_LONG, ATOM_FLOAT, 0}, "\x01\x02"},
        {{ATOM_LONG, ATOM_VARLIST, ATOM_LONG, 0}, "\x01\x08"},
        {{ATOM_NOTCALLABLE, ATOM_LONG, 0}, "\x09"},
        {{ATOM_SYMBOL, ATOM_VARLIST_RESULT, ATOM_LONG, 0}, "\x03\x0e"},
        {{1, 1, 1, 1, 1, 1, 1, 0}, "\x01\x01\x01\x01\x01\x01"},
        {{0}, ""},
    };
    for (const Case &k : cases) {
        const int *t = k.types;
        // The first type is a named short parameter; the others travel as variable arguments and
        // must be ints.
        t_class *c = class_new(zovtest::uniqueName("ctor").c_str(), nullptr, nullptr, sizeof(t_object), nullptr,
                               static_cast<short>(t[0]), t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->c_newmess->m_type, k.expected);
        class_free(c);
    }
}

TEST_F(Layouts, ZeroingClearsTheBodyAndKeepsTheHeader)
{
    t_class *c = zovtest::newPlainClass(zovtest::uniqueName("nozero"));
    auto *first = static_cast<zovtest::Plain *>(object_alloc(c));
    // Storing the object's own address makes the body non-zero, so the null seen afterwards must
    // come from the zeroing.
    first->first = first;
    object_zero_do(first);
    EXPECT_EQ(first->first, nullptr);
    EXPECT_EQ(first->ob.o_magic, OBJECT_VALIDITY);
    object_free(first);
    class_free(c);
}

} // namespace

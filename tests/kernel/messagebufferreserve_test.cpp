/*
 * Checks message buffers whose storage is laid out before it is filled, with type codes in front
 * and values from b_valoffset on. Appending through binbuf_insq and filling through ReservedFill
 * must both stay within that layout, and binbuf_getatom must read the atoms back. The last test
 * looks at the kernel's view of a large block through /proc/self/smaps.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/messagebuffer.h"
#include "kernel/messagebufferstorage.h"
#include "kernel/symbols.h"
#include "messagebuffer_fixture.h"
#include "object/objects.h"
#include "testatoms.h"

namespace {

class MessageBufferReserve : public bbtest::MessageBufferTest {};

TEST_F(MessageBufferReserve, AppendingWhatWasReservedMovesNothing)
{
    t_binbuf *b = binbuf_new();
    ASSERT_TRUE(zov::binbuf_reserve(b, 1000, 1000 * 8));
    const t_atom_long offset = b->b_valoffset;
    // 1000 type codes and the terminator have to fit before the first value.
    EXPECT_GE(offset, 1001);
    std::vector<t_atom> atoms;
    // Every tenth atom is a semicolon, which has no value, so the 900 integers use 7200 of the
    // 8000 reserved value bytes.
    for (int i = 0; i < 1000; i++)
        atoms.push_back(i % 10 == 9 ? t_atom{ATOM_SEMICOLON, {}} : zovtest::longAtom(i));
    for (size_t at = 0; at < atoms.size(); at += 100)
        ASSERT_EQ(binbuf_insq(b, 100, atoms.data() + at, 1, 1), 0);
    EXPECT_EQ(b->b_valoffset, offset);
    EXPECT_EQ(binbuf_countatoms(b), 1000);
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    // binbuf_getatom moves both positions forward itself, so they must start at 0 and be passed on
    // unchanged.
    for (int i = 0; binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0; i++) {
        ASSERT_EQ(a.a_type, atoms[static_cast<size_t>(i)].a_type) << i;
        if (a.a_type == ATOM_LONG) {
            ASSERT_EQ(a.a_w.w_long, i);
        }
    }
    EXPECT_FALSE(zov::binbuf_reserve(b, 10, 80)) << "only an empty buffer is laid out again";
    EXPECT_EQ(binbuf_countatoms(b), 1000);
    binbuf_clear(b);
    EXPECT_TRUE(zov::binbuf_reserve(b, 0, 0));
    EXPECT_EQ(binbuf_countatoms(b), 0);
    object_free(b);
}

TEST_F(MessageBufferReserve, FillingInPlaceStopsAtTheEndOfTheRoom)
{
    t_binbuf *b = binbuf_new();
    // Three codes and the terminator need 4 bytes, but values start at a multiple of 8, so there
    // is room for 7 codes. The 16 value bytes are used up by the integer and the symbol.
    ASSERT_TRUE(zov::binbuf_reserve(b, 3, 2 * 8));
    zov::binbuf_detail::ReservedFill fill(b);
    const std::vector<t_atom> atoms = {zovtest::longAtom(5), t_atom{ATOM_SEMICOLON, {}}, zovtest::symbolAtom("x")};
    for (const t_atom &a : atoms)
        ASSERT_TRUE(fill.put(a));
    // A refused atom must leave the buffer as it was: the four commas still fit, and the count
    // ends at 3 + 4 = 7.
    EXPECT_FALSE(fill.put(zovtest::longAtom(6))) << "no value bytes are left";
    for (int i = 0; i < 4; i++)
        EXPECT_TRUE(fill.put(t_atom{ATOM_COMMA, {}})) << "commas take no value bytes";
    EXPECT_FALSE(fill.put(t_atom{ATOM_COMMA, {}})) << "nor is a type code left, with the terminator";
    EXPECT_EQ(binbuf_countatoms(b), 7);
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    ASSERT_EQ(binbuf_getatom(b, &typeIndex, &valueOffset, &a), 0);
    EXPECT_EQ(a.a_w.w_long, 5);
    ASSERT_EQ(binbuf_getatom(b, &typeIndex, &valueOffset, &a), 0);
    EXPECT_EQ(a.a_type, ATOM_SEMICOLON);
    ASSERT_EQ(binbuf_getatom(b, &typeIndex, &valueOffset, &a), 0);
    EXPECT_EQ(a.a_w.w_sym, gensym("x"));
    object_free(b);
}

/* The flags of the mapping that holds the address, as /proc/self/smaps lists them. */
std::string mappingFlags(const void *address)
{
    std::ifstream smaps("/proc/self/smaps");
    auto at = reinterpret_cast<uintptr_t>(address);
    // True from the address line of the mapping that contains the address until the next address
    // line, so the VmFlags line found belongs to that mapping.
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0, to = 0;
        // Both numbers are required, as an attribute line such as "AnonHugePages:" can still yield
        // one, from its leading hex digit.
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) // a mapping's first line
            inside = from <= at && at < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return "";
}

TEST_F(MessageBufferReserve, LargeStorageAsksForHugePages)
{
    // A call of length zero touches no memory and just tells whether the kernel accepts the
    // advice.
    if (madvise(nullptr, 0, MADV_HUGEPAGE) != 0)
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    t_binbuf *b = binbuf_new();
    // A file read lays out room for every atom its bytes could hold: 8 MB of them here.
    ASSERT_TRUE(zov::binbuf_reserve(b, 1 << 20, (1 << 20) * 8));
    // 4 MB in is well inside the block of about 9 MB, away from edges that may lie in another
    // mapping.
    EXPECT_NE(mappingFlags(*b->b_storage + (4 << 20)).find(" hg"), std::string::npos);
    object_free(b);
}

} // namespace

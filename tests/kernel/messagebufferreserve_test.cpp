#include <gtest/gtest.h>

#include <vector>

#include "kernel/messagebuffer.h"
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
    EXPECT_GE(offset, 1001);
    std::vector<t_atom> atoms;
    for (int i = 0; i < 1000; i++)
        atoms.push_back(i % 10 == 9 ? t_atom{ATOM_SEMICOLON, {}} : zovtest::longAtom(i));
    for (size_t at = 0; at < atoms.size(); at += 100)
        ASSERT_EQ(binbuf_insq(b, 100, atoms.data() + at, 1, 1), 0);
    EXPECT_EQ(b->b_valoffset, offset);
    EXPECT_EQ(binbuf_countatoms(b), 1000);
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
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

} // namespace

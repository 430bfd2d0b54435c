/*
 * Builds string lists in memory and checks how sysres_copyindex picks a string by index, and that
 * a lookup that fails returns -1 and leaves an empty string.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "kernel/sysres.h"
#include "object/obexinit.h"

namespace {

/* A string list as the resource table holds them: a 16-bit count, then each string as a
   length byte and its characters. */
std::vector<unsigned char> stringList(const std::vector<std::string> &strings)
{
    std::vector<unsigned char> list(2);
    uint16_t count = static_cast<uint16_t>(strings.size());
    std::memcpy(list.data(), &count, sizeof count);
    for (const std::string &s : strings) {
        // One byte holds the length, so 255 is the limit; 256 would be stored as 0.
        list.push_back(static_cast<unsigned char>(s.size()));
        list.insert(list.end(), s.begin(), s.end());
    }
    return list;
}

class Sysres : public ::testing::Test {
protected:
    void SetUp() override { zov::start_object_system(); }
};

TEST_F(Sysres, GetStringWritesAnEmptyStringAndFails)
{
    sysres_init();
    // Filled beforehand, so an empty result shows that the call wrote it.
    char out[SYSRES_STRING_MAX] = "untouched";
    EXPECT_EQ(sysres_getstring(gensym("sysres_test_strings"), 1, out), -1);
    EXPECT_STREQ(out, "");
}

TEST_F(Sysres, CopyIndexFindsTheIndexedString)
{
    const std::string longest(255, 'z');
    std::vector<unsigned char> list = stringList({"first", "", "third", longest});
    struct Case {
        long index;
        t_zov_err result;
        std::string text;
    };
    // Indices count from 1. With four strings, 0 and 5 fall just outside; index 2 is a real empty
    // string, told from a failure by the result 0 alone.
    const Case cases[] = {
        {1, 0, "first"}, {2, 0, ""}, {3, 0, "third"}, {4, 0, longest}, {0, -1, ""}, {5, -1, ""}, {-1, -1, ""},
    };
    for (const Case &c : cases) {
        char out[SYSRES_STRING_MAX] = "untouched";
        EXPECT_EQ(sysres_copyindex(list.data(), c.index, out), c.result) << "index " << c.index;
        EXPECT_EQ(std::string(out), c.text) << "index " << c.index;
    }
}

TEST_F(Sysres, CopyIndexOfNoListFails)
{
    char out[SYSRES_STRING_MAX] = "untouched";
    EXPECT_EQ(sysres_copyindex(nullptr, 1, out), -1);
    EXPECT_STREQ(out, "");
    // Just the two count bytes, so index 1 is already past the end.
    std::vector<unsigned char> empty = stringList({});
    EXPECT_EQ(sysres_copyindex(empty.data(), 1, out), -1);
}

} // namespace

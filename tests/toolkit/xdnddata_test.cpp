/* Another program's drop data read as the program's drag: the URI list's line forms, the
   limits on what a peer may send, colours of exactly four channels, and unknown types. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/xdnddata.h"

using zov::toolkit::readXdndData;
using Kind = zov::toolkit::XdndDrop::Kind;

namespace {

TEST(XdndData, UriListLinesBecomeFilesOrOneUrl)
{
    // %20 becomes a space, and a host of localhost counts as none, while another host is refused.
    // A line with %00 is dropped and the next one kept. The bytes FF and FE, not valid UTF-8, each
    // become U+FFFD (EF BF BD). One web address among file lines wins, and the files are left out.
    struct Row {
        std::string data;
        Kind kind;
        std::vector<std::string> files;
        std::string url;
    } rows[] = {
        {"file:///tmp/a%20b.zovpat\r\nfile://localhost/tmp/c\r\n", Kind::files, {"/tmp/a b.zovpat", "/tmp/c"}, ""},
        {"# comment\nfile:/tmp/x\n\n", Kind::files, {"/tmp/x"}, ""},
        {"file://otherhost/tmp/x\n", Kind::refused, {}, ""},
        {"file:///tmp/nul%00here\nfile:///tmp/ok\n", Kind::files, {"/tmp/ok"}, ""},
        {"file:///tmp/bad%zz\n", Kind::refused, {}, ""},
        {"file:///tmp/%FF%FE.txt\n", Kind::files, {"/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.txt"}, ""},
        {"browserfile:/tmp/one\nbrowserfile:/tmp/two\n", Kind::files, {"/tmp/one", "/tmp/two"}, ""},
        {"browserfile:/tmp/one\nhttps://example.org/x\nfile:///tmp/y\n", Kind::url, {}, "https://example.org/x"},
        {"relative/path\n", Kind::url, {}, "relative/path"},
        {"", Kind::refused, {}, ""},
    };
    for (const Row &r : rows) {
        const auto drop = readXdndData("text/uri-list", r.data);
        EXPECT_EQ(drop.kind, r.kind) << r.data;
        EXPECT_EQ(drop.files, r.files) << r.data;
        EXPECT_EQ(drop.url, r.url) << r.data;
    }
}

TEST(XdndData, APeerSendingTooMuchIsRefused)
{
    std::string many;
    // The <= makes one item more than the limit.
    for (std::size_t i = 0; i <= zov::toolkit::kXdndMaxItems; ++i)
        many += "file:///tmp/f" + std::to_string(i) + "\n";
    // Makes sure that the number of items, not the size, is what gets this refused.
    ASSERT_LT(many.size(), zov::toolkit::kXdndMaxBytes);
    EXPECT_EQ(readXdndData("text/uri-list", many).kind, Kind::refused) << "10,001 files";
    // A single line, so here the size alone can be the reason.
    const std::string huge = "file:///tmp/" + std::string(zov::toolkit::kXdndMaxBytes, 'a') + "\n";
    EXPECT_EQ(readXdndData("text/uri-list", huge).kind, Kind::refused) << "over a megabyte";
    std::string tenThousand;
    // Exactly the limit, which is still accepted whole.
    for (std::size_t i = 0; i < zov::toolkit::kXdndMaxItems; ++i)
        tenThousand += "file:///tmp/f" + std::to_string(i) + "\n";
    EXPECT_EQ(readXdndData("text/uri-list", tenThousand).files.size(), zov::toolkit::kXdndMaxItems);
}

TEST(XdndData, ColoursAreFourChannelsAndOtherTypesAreRefused)
{
    // The length is given because the zero bytes would end a plain C string. Each channel is 16
    // bits; ffff and 0000 read the same in either byte order.
    const std::string red("\xff\xff\x00\x00\x00\x00\xff\xff", 8);
    const auto drop = readXdndData("application/x-color", red);
    ASSERT_EQ(drop.kind, Kind::colour);
    EXPECT_EQ(drop.rgba[0], 1.0f);
    EXPECT_EQ(drop.rgba[1], 0.0f);
    EXPECT_EQ(drop.rgba[3], 1.0f);
    // One byte short and one too long are both refused.
    EXPECT_EQ(readXdndData("application/x-color", red.substr(0, 7)).kind, Kind::refused);
    EXPECT_EQ(readXdndData("application/x-color", red + "x").kind, Kind::refused);
    EXPECT_EQ(readXdndData("text/x-moz-url", "https://example.org/\nTitle").url, "https://example.org/");
    // The declared type decides, even when the text would be a fine URI list.
    EXPECT_EQ(readXdndData("text/plain", "file:///tmp/a").kind, Kind::refused);
}

} // namespace

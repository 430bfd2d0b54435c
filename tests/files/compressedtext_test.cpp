/*
 * Checks that patcher text survives compression and that damaged text is refused. A writer
 * deflates the text, spells the bytes in a six-bit alphabet and puts the byte count and a '.' in
 * front; the marked form also cuts this payload into lines between a begin and an end marker.
 * written() and readBack() run a writer or a reader on a fresh handle and check what it leaves
 * there, so most tests only compare texts and error codes. payloadOf() and zlibOf() build payloads
 * without the writers, which lets a test spoil one chosen part.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/binarydata.h"
#include "files/compressedtext.h"
#include "kernel/memory.h"

namespace {

// Both markers are 38 bytes long: ten dashes on each side of an 18-letter name here, eleven on
// each side of a 16-letter name below. The reader's rule about the last 38 bytes rests on that
// length.
const std::string beginMarker = "----------begin_zov5_patcher----------";
const std::string endMarker = "-----------end_zov5_patcher-----------";

using Writer = t_zov_err (*)(const char *, long, t_handle);
using Reader = t_zov_err (*)(const char *, long, t_handle);

/* What a writer made: the text before the terminator, which must sit at the handle's end. */
std::string written(Writer write, const std::string &text)
{
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(write(text.data(), static_cast<long>(text.size()), h), 0);
    const std::size_t size = sysmem_handlesize(h);
    EXPECT_GE(size, 1u);
    std::string out(*h, size ? size - 1 : 0);
    EXPECT_EQ((*h)[size - 1], '\0');
    sysmem_freehandle(h);
    return out;
}

/* The reader's result and text; the input sits in a block of exactly its size, so that the
   address sanitizer sees any read past it. */
struct ReadResult {
    t_zov_err err;
    std::string text;
};

ReadResult readBack(Reader read, const std::string &input)
{
    std::vector<char> exact(input.begin(), input.end());
    // The handle starts out holding "old", so that a failed read that touched it can be told from
    // one that did not.
    t_handle h = sysmem_newhandle(3);
    std::memcpy(*h, "old", 3);
    const t_zov_err err = read(exact.data(), static_cast<long>(exact.size()), h);
    const std::size_t size = sysmem_handlesize(h);
    ReadResult r{err, {}};
    if (err == 0) {
        EXPECT_GE(size, 1u);
        EXPECT_EQ((*h)[size - 1], '\0');
        // Assigning by length keeps zero bytes inside the text, which one of the round trips
        // contains.
        r.text.assign(*h, size - 1);
    } else {
        EXPECT_EQ(std::string(*h, size), "old") << "a failed read leaves the handle alone";
    }
    sysmem_freehandle(h);
    return r;
}

std::string patcherJson(int boxes)
{
    std::string json = "{\n\t\"patcher\" : \t{\n\t\t\"boxes\" : [ ";
    // The coordinates vary with the index, box 20 getting 240.0 and 420.0, so the boxes are not
    // mere copies of each other when compressed.
    for (int i = 0; i < boxes; ++i) {
        json += "\t\t\t{\n\t\t\t\t\"box\" : \t{\n\t\t\t\t\t\"id\" : \"obj-" + std::to_string(i) +
                "\",\n\t\t\t\t\t\"maxclass\" : \"newobj\",\n\t\t\t\t\t\"patching_rect\" : [ " +
                std::to_string(i * 37 % 500) + ".0, " + std::to_string(i * 91 % 700) +
                ".0, 50.0, 22.0 ],\n\t\t\t\t\t\"text\" : \"metro " + std::to_string(i) + "\"\n\t\t\t\t}\n\t\t\t}" +
                (i + 1 < boxes ? ", " : "");
    }
    return json + " ]\n\t}\n}\n";
}

/* The bare payload of bytes made straight from zlib and the six-bit codec. */
std::string payloadOf(const std::string &compressed)
{
    std::string chars(zov::data::sixBitTextLength(compressed.size()), '?');
    zov::data::sixBitEncode(reinterpret_cast<const unsigned char *>(compressed.data()), compressed.size(),
                            chars.data());
    // The count is the number of compressed bytes, not of characters: 10 bytes are 80 bits and
    // take 14 six-bit characters. As '.' is itself in the alphabet, only the first one ends the
    // count.
    return std::to_string(compressed.size()) + "." + chars;
}

std::string zlibOf(const std::string &text, int level = 9)
{
    // compressBound gives the worst case. compress2 then overwrites size with the real length, to
    // which the string is cut below.
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.data()),
              text.size(), level);
    out.resize(size);
    return out;
}

TEST(CompressedText, BarePayloadIsTheLevelNineZlibStreamInSixBitForm)
{
    // Made with python3's zlib.compress(data, 9) and the six-bit alphabet.
    struct Case {
        std::string text, payload;
    } cases[] = {
        {"", "8.3o8......D."},
        {"{}", "10.3o8ptV..ATG.4C"},
        {"{\"a\":1}", "15.3o8pVoDUxJCqE..BpHPB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(written(compression_compressjson_headless, c.text), c.payload) << c.text;
}

TEST(CompressedText, MarkedFormCutsThePayloadIntoLinesEndedByCarriageReturns)
{
    const std::string json = patcherJson(40);
    const std::string payload = written(compression_compressjson_headless, json);
    // More than 150 characters means at least three lines, so the cutting at 60 is really
    // exercised.
    ASSERT_GT(payload.size(), 150u);
    std::string expected = "<pre><code>\r" + beginMarker + "\r";
    // substr stops at the end of the payload, so the last line may be shorter and still gets its
    // carriage return.
    for (std::size_t at = 0; at < payload.size(); at += 60)
        expected += payload.substr(at, 60) + "\r";
    expected += endMarker + "\r</code></pre>\r";
    EXPECT_EQ(written(compression_compressjson, json), expected);
    EXPECT_EQ(beginMarker.size(), 38u);
    EXPECT_EQ(endMarker.size(), 38u);
}

TEST(CompressedText, BothFormsGiveBackTheSameBytes)
{
    const std::string texts[] = {"", "{}", patcherJson(3), patcherJson(3000), std::string("a\0b\0c", 5),
                                 std::string(100000, 'x')};
    for (const std::string &text : texts) {
        SCOPED_TRACE(text.size());
        const ReadResult marked = readBack(compression_decompressjson, written(compression_compressjson, text));
        EXPECT_EQ(marked.err, 0);
        EXPECT_EQ(marked.text, text);
        const ReadResult bare =
            readBack(compression_decompressjson_headless, written(compression_compressjson_headless, text));
        EXPECT_EQ(bare.err, 0);
        EXPECT_EQ(bare.text, text);
    }
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    // The search resumes behind the inserted text. Otherwise replacing "\r" by "\r\n" would find
    // its own result again and never end.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

TEST(CompressedText, PastedTextAmidWordsWithAnyBreaksAndIndentationOpens)
{
    const std::string json = patcherJson(30);
    const std::string marked = written(compression_compressjson, json);
    // The last two variants put blanks and '>' inside the payload, as indenting or quoting does,
    // and the reader has to pass over them without counting them as payload.
    const std::string pasted[] = {
        "Here is my patch:\n\n" + marked + "\nThanks, anyone?",
        replaceAll(marked, "\r", "\n"),
        replaceAll(marked, "\r", "\r\n"),
        replaceAll(marked, "\r", "\n    "),
        "> " + replaceAll(marked, "\r", "\n> "),
    };
    for (const std::string &text : pasted) {
        EXPECT_EQ(compression_istextcompressedjson(text.data(), static_cast<long>(text.size())), 1);
        const ReadResult r = readBack(compression_decompressjson, text);
        EXPECT_EQ(r.err, 0);
        EXPECT_EQ(r.text, json);
    }
}

TEST(CompressedText, RecognisesTheBeginMarkerOnlyBeforeTheLastThirtyEightBytes)
{
    const std::string two = "xx" + beginMarker;
    // The marker must start before length - 38. In the first row it starts at 2 and the length is
    // 40, so 2 is not below 2 and the answer is 0; one more byte makes it 1. The row beginning
    // "ab\0" shows that the search ends at a zero byte.
    struct Case {
        std::string text;
        long length;
        long expected;
    } cases[] = {
        {two, static_cast<long>(two.size()), 0},
        {two + "y", static_cast<long>(two.size()) + 1, 1},
        {beginMarker, 38, 0},
        {beginMarker + "\r", 39, 1},
        {beginMarker + "\r", 10, 0},
        {"", 0, 0},
        {std::string("ab\0", 3) + beginMarker + "\r", 42, 0},
        {"----------begin_zov5_patcher---------x\r" + std::string(50, ' '), 89, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(compression_istextcompressedjson(c.text.data(), c.length), c.expected) << c.text;
        // A marker so near the end leaves no payload before the unread tail.
        t_handle h = sysmem_newhandle(0);
        EXPECT_EQ(compression_decompressjson(c.text.data(), c.length, h), -1);
        sysmem_freehandle(h);
    }
    EXPECT_EQ(compression_istextcompressedjson(nullptr, 100), 0);
    EXPECT_EQ(compression_istextcompressedjson(two.data(), -5), 0);
}

TEST(CompressedText, RefusesPayloadsThatAreNotWhole)
{
    const std::string json = patcherJson(20);
    const std::string compressed = zlibOf(json);
    const std::string payload = payloadOf(compressed);
    const std::size_t dot = payload.find('.');
    std::string damaged = compressed;
    // Changes a byte in the middle of the compressed data.
    damaged[damaged.size() / 2] ^= 0x5A;
    std::string wrongCheck = compressed;
    // A zlib stream ends with a checksum of the text. Changing its last byte leaves the data
    // whole, so only the comparison of checksums can refuse it.
    wrongCheck.back() ^= 1;
    const std::string bare[] = {
        "",
        "12345",                                                            // no '.'
        ".abc",                                                             // no count
        "1x2." + payload.substr(dot + 1),                                   // not a number
        std::to_string(compressed.size() + 10) + payload.substr(dot),       // more than the characters fill
        "99999999999999999999." + payload.substr(dot + 1),                  // a count past any size
        std::to_string(compressed.size() / 2) + payload.substr(dot),        // the stream cut short
        payloadOf(damaged),
        payloadOf(wrongCheck),
        payloadOf(""),
    };
    for (const std::string &text : bare)
        EXPECT_EQ(readBack(compression_decompressjson_headless, text).err, -1) << text;
    // The same payloads must fail between markers too, and readBack also checks that the handle is
    // left alone.
    for (const std::string &text : bare) {
        const std::string marked = beginMarker + "\r" + text + "\r" + endMarker + "\r";
        EXPECT_EQ(readBack(compression_decompressjson, marked).err, -1) << text;
    }
    // The payload is sound, but the marked reader does not look for one without a begin marker.
    EXPECT_EQ(readBack(compression_decompressjson, "no marker here, just words " + payload).err, -1);
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(compression_decompressjson(nullptr, 10, h), -1);
    EXPECT_EQ(compression_decompressjson_headless(nullptr, 10, h), -1);
    EXPECT_EQ(compression_compressjson(nullptr, 10, h), -1);
    EXPECT_EQ(compression_compressjson_headless("{}", -1, h), -1);
    EXPECT_EQ(compression_compressjson("{}", 2, nullptr), -1);
    sysmem_freehandle(h);
}

TEST(CompressedText, TheMarkedFormNeedsItsLastThirtyEightBytes)
{
    const std::string json = patcherJson(5);
    const std::string marked = written(compression_compressjson, json);
    const std::size_t end = marked.find(endMarker);
    // Without the end marker the payload's last characters fall in the unread tail.
    EXPECT_EQ(readBack(compression_decompressjson, marked.substr(0, end)).err, -1);
    // The marker fills exactly the 38 bytes that are not read as payload, so the tags that
    // normally follow it are not needed.
    const ReadResult r = readBack(compression_decompressjson, marked.substr(0, end) + endMarker);
    EXPECT_EQ(r.err, 0);
    EXPECT_EQ(r.text, json);
}

TEST(CompressedText, StopsAtAZeroByte)
{
    const std::string payload = written(compression_compressjson_headless, patcherJson(5));
    std::string cut = payload;
    // The zero ends the text halfway, leaving fewer characters than the count calls for.
    cut[cut.size() / 2] = '\0';
    EXPECT_EQ(readBack(compression_decompressjson_headless, cut).err, -1);
    // The reader never looks past length, terminator or not.
    const ReadResult r = readBack(compression_decompressjson_headless, payload);
    EXPECT_EQ(r.err, 0);
}

TEST(CompressedText, RefusesATextThatExpandsPastTheLimit)
{
    // 300 MB of zeros deflate to about 300 KB.
    z_stream s{};
    ASSERT_EQ(deflateInit(&s, 1), Z_OK);
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::string compressed;
    std::vector<unsigned char> out(1 << 16);
    // The first 300 rounds feed one megabyte each; the last feeds nothing and finishes the stream.
    for (int i = 0; i <= 300; ++i) {
        s.next_in = zeros.data();
        s.avail_in = i < 300 ? static_cast<uInt>(zeros.size()) : 0;
        const int flush = i < 300 ? Z_NO_FLUSH : Z_FINISH;
        // A full output buffer may mean that deflate has more to give, so it is called again until
        // some space is left over.
        do {
            s.next_out = out.data();
            s.avail_out = static_cast<uInt>(out.size());
            deflate(&s, flush);
            compressed.append(reinterpret_cast<char *>(out.data()), out.size() - s.avail_out);
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    // The stream is complete and its count is right, so the refusal comes from the size it expands
    // to.
    EXPECT_EQ(readBack(compression_decompressjson_headless, payloadOf(compressed)).err, -1);
}

} // namespace

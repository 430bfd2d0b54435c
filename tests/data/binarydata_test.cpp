/* Byte blocks in dictionaries: the six-bit text form, round trips, the bit fields under it,
   and malformed values read back. */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "data/binarydata.h"
#include "data/stringobject.h"
#include "datatest.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"

namespace {

using namespace zovtest;

// Gives each test its own dictionary, and two helpers that look at the encoder and the decoder
// separately, so that an error in one is not hidden by the same error in the other.
class BinaryData : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        d = dictionary_new();
    }
    void TearDown() override { object_free(d); }

    /* The stored text of a value appended under "blob". */
    std::string storedText(const std::vector<unsigned char> &bytes)
    {
        // Tests call this repeatedly with the same key; the check for three atoms shows that a new
        // value replaces the old one and is not added to it.
        EXPECT_EQ(binarydata_appendtodictionary(bytes.data(), static_cast<long>(bytes.size()), sym("blob"),
                                                sym("state"), d),
                  0);
        std::vector<t_atom> atoms = atomsOf(d, "blob");
        EXPECT_EQ(atoms.size(), 3u);
        return atoms.size() == 3 ? atoms[2].a_w.w_sym->s_name : "";
    }

    /* A value of three atoms with a given count and text, decoded. */
    t_zov_err decodeValue(t_atom first, const char *text, std::vector<unsigned char> *out = nullptr)
    {
        t_string *s = string_new(text);
        t_atom atoms[] = {first, symbolAtom("type"), objectAtom(s)};
        t_atomarray *array = atomarray_new(3, atoms);
        // Makes the array own the string object, so freeing the array at the end frees the string
        // too.
        atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
        void *data = nullptr;
        // Starts at -1, so the 0 expected after a failure must have been written by the decoder.
        long length = -1;
        t_symbol *type = nullptr;
        t_zov_err err = atomarray_decodebinarydata(array, &data, &length, &type);
        if (err == 0) {
            EXPECT_EQ(type, sym("type"));
            // The bytes are copied out here because the decoded block is freed before the helper
            // returns.
            if (out)
                out->assign(static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + length);
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(length, 0);
        }
        sysmem_freeptr(data);
        object_free(array);
        return err;
    }

    t_dictionary *d = nullptr;
};

TEST_F(BinaryData, EncodesLeastSignificantBitsFirst)
{
    const struct {
        std::vector<unsigned char> bytes;
        const char *text;
    } cases[] = {{{0x01, 0x02}, "AH."}, {{0xFF}, "+C"}, {{0x61, 0x62, 0x63}, "gI1X"}, {{0x00}, ".."}};
    // Bits are taken six at a time from the low end. 0xFF gives 63 and then the remaining two
    // bits, 3, written "+C"; 0x01 0x02 gives 1, 8 and 0, written "AH.".
    for (const auto &c : cases) {
        EXPECT_EQ(storedText(c.bytes), c.text);
        std::vector<unsigned char> back;
        EXPECT_EQ(decodeValue(longAtom(static_cast<t_atom_long>(c.bytes.size())), c.text, &back), 0) << c.text;
        EXPECT_EQ(back, c.bytes) << c.text;
    }
}

TEST_F(BinaryData, StoredValueIsCountTypeAndString)
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(binarydata_appendtodictionary(bytes, 5, sym("blob"), sym("plugstate"), d), 0);
    long argc = 0;
    t_atom *argv = nullptr;
    ASSERT_EQ(dictionary_getatoms_ext(d, sym("blob"), 0, &argc, &argv), 0);
    ASSERT_EQ(argc, 3);
    EXPECT_EQ(argv[0].a_w.w_long, 5);
    EXPECT_EQ(argv[1].a_w.w_sym, sym("plugstate"));
    t_string *s = zov::data::stringInAtom(argv + 2);
    ASSERT_NE(s, nullptr);
    // 5 bytes are 40 bits, and six full characters hold only 36, so a seventh is needed.
    EXPECT_EQ(std::strlen(s->s_text), 7u);

    t_object *array = nullptr;
    ASSERT_EQ(dictionary_getatomarray(d, sym("blob"), &array), 0);
    void *data = nullptr;
    long length = 0;
    t_symbol *type = nullptr;
    // The same array that the dictionary holds is decoded in place; only the decoded block is
    // freed here, as the array still belongs to the dictionary.
    ASSERT_EQ(atomarray_decodebinarydata(reinterpret_cast<t_atomarray *>(array), &data, &length, &type), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(type, sym("plugstate"));
    EXPECT_EQ(std::memcmp(data, bytes, 5), 0);
    sysmem_freeptr(data);
}

TEST_F(BinaryData, RandomBlocksRoundTripThroughTheDictionary)
{
    std::mt19937 random(142);
    // Steps of 7 move the remainder by three on each time, so whole and partly filled last
    // characters both occur.
    for (long n = 1; n < 200; n += 7) {
        std::vector<unsigned char> bytes(static_cast<size_t>(n));
        for (unsigned char &b : bytes)
            b = static_cast<unsigned char>(random());
        std::string text = storedText(bytes);
        // The number of six-bit characters rounded up: 8 bytes are 64 bits, and (64 + 5) / 6 = 11.
        EXPECT_EQ(text.size(), static_cast<size_t>((8 * n + 5) / 6));
        std::vector<unsigned char> back;
        EXPECT_EQ(decodeValue(longAtom(n), text.c_str(), &back), 0);
        EXPECT_EQ(back, bytes);
    }
}

TEST_F(BinaryData, LongerTextsAreCutShorterOnesLeaveZeros)
{
    std::vector<unsigned char> back;
    // One byte needs two characters, so the other four are ignored.
    EXPECT_EQ(decodeValue(longAtom(1), "+C++++", &back), 0);
    EXPECT_EQ(back, (std::vector<unsigned char>{0xFF}));
    // The single character fills the low six bits, 0x3F, and the rest of the three bytes must be
    // zero, not whatever the allocation held.
    EXPECT_EQ(decodeValue(longAtom(3), "+", &back), 0);
    EXPECT_EQ(back, (std::vector<unsigned char>{0x3F, 0, 0}));
}

TEST_F(BinaryData, MalformedValuesFail)
{
    // The count has to be a positive integer atom: zero, a negative count and a float are refused
    // even though the text is valid. The other three texts each hold one character outside the
    // alphabet.
    EXPECT_EQ(decodeValue(longAtom(0), "AH."), -1);
    EXPECT_EQ(decodeValue(longAtom(-4), "AH."), -1);
    EXPECT_EQ(decodeValue(floatAtom(2.0), "AH."), -1);
    EXPECT_EQ(decodeValue(longAtom(2), "AH/"), -1);
    EXPECT_EQ(decodeValue(longAtom(2), "A=."), -1);
    EXPECT_EQ(decodeValue(longAtom(2), "A H"), -1);

    t_atom two[] = {longAtom(2), symbolAtom("type")};
    t_atomarray *shortArray = atomarray_new(2, two);
    // The outputs start with wrong values on purpose, since a failed call has to overwrite them
    // with null and 0 and not leave a caller with an old pointer.
    void *data = reinterpret_cast<void *>(1);
    long length = 9;
    t_symbol *type = sym("x");
    EXPECT_EQ(atomarray_decodebinarydata(shortArray, &data, &length, &type), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(type, nullptr);
    // A null array is an ordinary failure too, with the same result as one that is too short.
    EXPECT_EQ(atomarray_decodebinarydata(nullptr, &data, &length, &type), -1);
    object_free(shortArray);
}

TEST_F(BinaryData, RandomTextsNeverWritePastTheBlock)
{
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 40, ' ');
        // Values run from 1 to 255, because a NUL would end the C string early and shorten the
        // text.
        for (char &c : text)
            c = static_cast<char>(1 + random() % 255);
        // Counts of 1 to 16 bytes need 2 to 22 characters, against texts of 0 to 39, so both too
        // short and too long ones occur. The result is not checked, as either outcome is allowed.
        decodeValue(longAtom(1 + random() % 16), text.c_str());
    }
}

TEST_F(BinaryData, BitRangesCrossBytesAndKeepOtherBits)
{
    unsigned char buffer[4] = {0xFF, 0x00, 0xFF, 0x00};
    // Writes six bits from bit 6. The low two bits of 0x15, 01, fill the top of byte 0 and turn
    // 0xFF into 0x7F; the other four, 0101, become the 0x05 in byte 1.
    setBitRange(buffer, 4, 6, 6, 0x15);
    EXPECT_EQ(getBitRange(buffer, 4, 6, 6), 0x15u);
    EXPECT_EQ(buffer[0], 0x7F);
    EXPECT_EQ(buffer[1], 0x05);
    EXPECT_EQ(buffer[2], 0xFF);
    // Read as one number, the first byte is the lowest, so the bytes 7F 05 FF 00 give 0x00FF057F.
    EXPECT_EQ(getBitRange(buffer, 4, 0, 32), 0x00FF057Fu);
    EXPECT_EQ(getBitRange(buffer, 4, 30, 6), 0u) << "bits past the end read as 0";
    EXPECT_EQ(getBitRange(buffer, 4, 3, 0), 0u);
    // Bits 28 to 35 are asked for but the buffer ends at 31, so only the top four bits of the last
    // byte are set.
    setBitRange(buffer, 4, 28, 8, 0xFF);
    EXPECT_EQ(buffer[3], 0xF0) << "writes stop at the end of the buffer";
}

} // namespace

/*
 * Checks the compact byte form of message atoms in both directions: atoms to exact bytes, bytes
 * back to atoms, and damaged bytes to the atoms and console lines they still give. Encoder and
 * Decoder number symbols as they go, so encode() and decode() make a fresh one per call and a
 * symbol's number depends on what came earlier in that call. Lists are compared through
 * describe(), which turns atoms into readable strings. The fixture empties the shared console sink
 * first, because several tests compare its whole contents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "kernel/messagebuffercompact.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zov::compact::ByteSource;
using zov::compact::Decoder;
using zov::compact::Encoder;
using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::dollarSymbolAtom;
using zovtest::symbolAtom;
using zovtest::typedAtom;

using Bytes = std::vector<unsigned char>;

Bytes encode(const std::vector<t_atom> &atoms)
{
    // One encoder serves the whole list, otherwise a repeated symbol would be spelled out again
    // instead of being written by number.
    Encoder encoder;
    std::string out;
    for (const t_atom &a : atoms)
        encoder.put(out, a);
    return Bytes(out.begin(), out.end());
}

ByteSource over(const Bytes &bytes)
{
    ByteSource s;
    // The source points into the vector, which must therefore outlive it and keep its storage.
    // With no refill set here, the end of the vector is the end of the data.
    s.next = bytes.data();
    s.end = bytes.data() + bytes.size();
    return s;
}

std::vector<t_atom> decode(const Bytes &bytes)
{
    Decoder decoder;
    ByteSource source = over(bytes);
    std::vector<t_atom> atoms;
    t_atom a;
    while (decoder.next(source, &a))
        atoms.push_back(a);
    // The loop ends when next() returns false, and that failed read must leave ATOM_NONE behind.
    // This holds for empty input too, where no earlier read has filled the atom.
    EXPECT_EQ(a.a_type, ATOM_NONE);
    return atoms;
}

std::string describe(const t_atom &a)
{
    // The prefix keeps the type in the comparison: an integer 1 gives "i1" and a float 1 gives
    // "f1.000000".
    switch (a.a_type) {
    case ATOM_LONG:
        return "i" + std::to_string(a.a_w.w_long);
    case ATOM_FLOAT:
        return "f" + std::to_string(a.a_w.w_float);
    case ATOM_SYMBOL:
        return "s:" + std::string(a.a_w.w_sym->s_name);
    case ATOM_DOLLARSYM:
        return "$s:" + std::string(a.a_w.w_sym->s_name);
    case ATOM_DOLLAR:
        return "$" + std::to_string(a.a_w.w_long);
    case ATOM_SEMICOLON:
        return ";";
    case ATOM_COMMA:
        return ",";
    default:
        return "?" + std::to_string(a.a_type);
    }
}

std::vector<std::string> describeAll(const std::vector<t_atom> &atoms)
{
    std::vector<std::string> out;
    for (const t_atom &a : atoms)
        out.push_back(describe(a));
    return out;
}

class CompactCodec : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
    }
};

TEST_F(CompactCodec, EncodesEachAtomByItsTable)
{
    struct Case {
        t_atom atom;
        Bytes bytes;
    };
    // Integers take the shortest form that holds them: 0 to 15 inside the kind byte, 16 to 255 in
    // one unsigned byte, other signed 16-bit values in two bytes and the rest in four, low byte
    // first. So 40000, which is 0x9C40, becomes 40 9C 00 00, and -1 needs two bytes because the
    // one-byte form has no sign. A dollar number has just the low four bits: 17 is 0x11 and gives
    // 0xC1.
    const Case cases[] = {
        {longAtom(7), {0x57}},
        {longAtom(0), {0x50}},
        {longAtom(15), {0x5F}},
        {longAtom(16), {0x11, 0x10}},
        {longAtom(200), {0x11, 0xC8}},
        {longAtom(255), {0x11, 0xFF}},
        {longAtom(256), {0x12, 0x00, 0x01}},
        {longAtom(-1), {0x12, 0xFF, 0xFF}},
        {longAtom(-32768), {0x12, 0x00, 0x80}},
        {longAtom(32767), {0x12, 0xFF, 0x7F}},
        {longAtom(40000), {0x14, 0x40, 0x9C, 0x00, 0x00}},
        {longAtom(-40000), {0x14, 0xC0, 0x63, 0xFF, 0xFF}},
        {floatAtom(0.5), {0x24, 0x00, 0x00, 0x00, 0x3F}},
        {typedAtom(ATOM_SEMICOLON), {0xA0}},
        {typedAtom(ATOM_COMMA), {0xB0}},
        {typedAtom(ATOM_DOLLAR, 3), {0xC3}},
        {typedAtom(ATOM_DOLLAR, 17), {0xC1}},
        {dollarSymbolAtom("1-x"), {0x90, '1', '-', 'x', 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(encode({c.atom}), c.bytes) << describe(c.atom);
}

TEST_F(CompactCodec, WritesASymbolOnceThenByNumber)
{
    // The low four bits hold the symbol's number. A number seen for the first time is followed by
    // the text and a NUL; the second "foo" is the single byte 0x70.
    EXPECT_EQ(encode({symbolAtom("foo"), symbolAtom("bar"), symbolAtom("foo")}),
              (Bytes{0x70, 'f', 'o', 'o', 0, 0x71, 'b', 'a', 'r', 0, 0x70}));
    // Symbols and dollar symbols share one numbering.
    EXPECT_EQ(encode({symbolAtom("a"), dollarSymbolAtom("a"), dollarSymbolAtom("b")}),
              (Bytes{0x70, 'a', 0, 0x90, 0x91, 'b', 0}));
}

TEST_F(CompactCodec, LongSymbolNumbersUseTheLongForms)
{
    std::vector<t_atom> atoms;
    // 300 different symbols pass both limits: numbers above 15 no longer fit the kind byte, and
    // numbers above 255 no longer fit one byte.
    for (int i = 0; i < 300; i++)
        atoms.push_back(symbolAtom(("n" + std::to_string(i)).c_str()));
    atoms.push_back(symbolAtom("n16"));
    atoms.push_back(symbolAtom("n299"));
    Bytes bytes = encode(atoms);
    // Symbol 16 takes the one-byte form, and 299, which is 0x012B, the two-byte form as 2B 01.
    const Bytes tail = {0x31, 16, 0x32, 0x2B, 0x01};
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);
    EXPECT_EQ(decode(bytes).size(), atoms.size());
    EXPECT_EQ(describeAll(decode(bytes)), describeAll(atoms));
}

TEST_F(CompactCodec, IntegersOutside32BitsAreCutWithAWarning)
{
    // The nearest values outside the range, 2147483648 and -2147483649. Each pass expects exactly
    // one warning, which relies on consoleLines() taking away the lines it returns.
    for (t_atom_long v : {t_atom_long(1) << 31, -(t_atom_long(1) << 31) - 1}) {
        Bytes bytes = encode({longAtom(v)});
        ASSERT_EQ(bytes.size(), 5u);
        EXPECT_EQ(bytes[0], 0x14);
        EXPECT_EQ(zovtest::consoleLines(),
                  (std::vector<zovtest::Line>{{CONSOLE_WARNING, "bf_putatom: atom contains value too big for binbuf!"}}))
            << v;
    }
    // The limits themselves, -2147483648 and 2147483647, still fit and must stay quiet.
    encode({longAtom(-(t_atom_long(1) << 31)), longAtom((t_atom_long(1) << 31) - 1)});
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(CompactCodec, RefusesAtomsWithoutACompactForm)
{
    int dummy = 0;
    EXPECT_TRUE(encode({zovtest::objectAtom(&dummy)}).empty());
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{CONSOLE_BUG, "bf_putatom"}}));
}

TEST_F(CompactCodec, RoundTripsEveryKind)
{
    // The second "patcher" is read back by number, and -1.25 is exact as a 32-bit float, so
    // nothing is lost to rounding.
    std::vector<t_atom> atoms = {longAtom(0),         longAtom(-7),        longAtom(70000),   longAtom(-2147483648LL),
                                 floatAtom(-1.25),    symbolAtom("patcher"), symbolAtom(""),   symbolAtom("with space"),
                                 typedAtom(ATOM_COMMA),   typedAtom(ATOM_DOLLAR, 9), dollarSymbolAtom("2-foo"), symbolAtom("patcher"),
                                 typedAtom(ATOM_SEMICOLON)};
    EXPECT_EQ(describeAll(decode(encode(atoms))), describeAll(atoms));
}

TEST_F(CompactCodec, DamagedDataEndsTheAtoms)
{
    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<std::string> atoms;
        std::vector<std::string> posted;
    };
    // A symbol of 5,000 bytes, then a reference to it.
    Bytes longText(5003, 'q');
    // Byte 0 defines symbol 0, bytes 1 to 5000 are its text, 5001 is the NUL and 5002 refers back
    // to it.
    longText[0] = 0x70;
    longText[5001] = 0;
    longText[5002] = 0x70;
    // An unknown kind stops the reading, so the 0x52 after 0x40 gives no atom, and cut data ends
    // without a console line. A number outside the table is an error while the table is empty;
    // later it yields the first symbol, as 0x75 does after "a". An integer of size 3 gives 0 and
    // takes no value bytes, which is why 0x57 is then read as 7.
    const Case cases[] = {
        {"unknown kind", {0x51, 0x40, 0x52}, {"i1"}, {"bad file byte 64"}},
        {"kind 15", {0xF3}, {}, {"bad file byte 243"}},
        {"reference before any symbol", {0x71}, {}, {"bad file byte 113"}},
        {"long reference before any symbol", {0x31, 0x05}, {}, {"bad file byte 49"}},
        {"reference past the symbols", {0x70, 'a', 0, 0x75, 0x31, 0x09}, {"s:a", "s:a", "s:a"}, {}},
        {"negative reference", {0x70, 'a', 0, 0x71, 'b', 0, 0x32, 0xFF, 0xFF}, {"s:a", "s:b", "s:a"}, {}},
        {"integer cut", {0x14, 0x01, 0x02}, {}, {}},
        {"float cut", {0x24, 0x00}, {}, {}},
        {"text without NUL", {0x70, 'a', 'b'}, {}, {}},
        {"index cut", {0x32, 0x01}, {}, {}},
        {"float of a wrong size", {0x28, 0x00, 0x00, 0x80, 0x3F}, {"f1.000000"}, {"unknown floating-point size"}},
        {"integer of a wrong size", {0x13, 0x57}, {"i0", "i7"}, {"bf_getlong: data size error 3"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describeAll(decode(c.bytes)), c.atoms) << c.what;
        EXPECT_EQ(zovtest::consoleTexts(), c.posted) << c.what;
    }
    std::vector<t_atom> atoms = decode(longText);
    ASSERT_EQ(atoms.size(), 2u);
    // The text is kept up to the limit, but the rest must still be consumed through its NUL, or
    // the final 0x70 would not be read as the second atom.
    EXPECT_EQ(std::strlen(atoms[0].a_w.w_sym->s_name), zov::compact::kSymbolTextLimit);
    EXPECT_EQ(atoms[1].a_w.w_sym, atoms[0].a_w.w_sym);
}

TEST_F(CompactCodec, ReadsAcrossRefilledWindows)
{
    std::vector<t_atom> atoms;
    for (int i = 0; i < 200; i++) {
        // The values run from -50000 to 144423 and so use both the two-byte and the four-byte
        // form.
        atoms.push_back(longAtom(i * 977 - 50000));
        atoms.push_back(symbolAtom(("word" + std::to_string(i % 40)).c_str()));
        atoms.push_back(floatAtom(i * 0.25));
    }
    Bytes bytes = encode(atoms);
    // Three bytes at a time, so that every atom is split somewhere.
    struct Chunks {
        const Bytes *all;
        size_t at = 0;
    } chunks{&bytes};
    ByteSource source;
    source.context = &chunks;
    // The lambda captures nothing and finds its position through the context pointer, so chunks
    // must outlive the reading.
    source.refill = [](ByteSource &s) {
        auto *c = static_cast<Chunks *>(s.context);
        if (c->at >= c->all->size())
            return false;
        // The last window may be shorter than three bytes; once nothing is left, false tells the
        // decoder that the data has ended.
        size_t n = std::min<size_t>(3, c->all->size() - c->at);
        s.next = c->all->data() + c->at;
        s.end = s.next + n;
        c->at += n;
        return true;
    };
    Decoder decoder;
    std::vector<t_atom> read;
    t_atom a;
    while (decoder.next(source, &a))
        read.push_back(a);
    EXPECT_EQ(describeAll(read), describeAll(atoms));
}

TEST_F(CompactCodec, HeaderIsALittleEndianVersion)
{
    std::string header;
    zov::compact::appendHeader(header, 2);
    // The length is given because the literal contains NULs; without it the string would stop
    // after the first byte.
    EXPECT_EQ(header, std::string("\x02\x00\x00\x00", 4));
    const unsigned char three[4] = {3, 0, 0, 0};
    EXPECT_EQ(zov::compact::headerVersion(three), 3);
    // 1 and 4 lie on either side of the accepted versions, and 0x01000000 is a 1 whose bytes are
    // in the opposite order.
    for (int32_t v : {1, 4, 0x01000000})
        EXPECT_FALSE(zov::compact::acceptedVersion(v)) << v;
    EXPECT_TRUE(zov::compact::acceptedVersion(2));
    EXPECT_TRUE(zov::compact::acceptedVersion(3));
}

} // namespace

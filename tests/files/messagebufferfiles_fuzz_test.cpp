/* The compact reader on damaged data: every truncation of files the writer made, random
   bytes after a header, tiny files, wild symbol numbers and a huge symbol without its NUL.
   It must answer atoms or an end, never read past the data or loop. Fixed seeds. */
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filereplacement.h"
#include "files/messagebufferfiles.h"
#include "kernel/memory.h"
#include "object/objects.h"
#include "testatoms.h"

namespace {

/* The atoms the exported reader takes from the bytes, held in a handle of exactly their
   size so that any over-read is caught by the address sanitizer. */
long readAtoms(const std::string &bytes, bool *opened)
{
    t_handle h = sysmem_newhandle(bytes.size());
    if (!bytes.empty())
        std::memcpy(*h, bytes.data(), bytes.size());
    t_toolfile *t = toolfile_fromhandle(h, static_cast<t_ptr_int>(bytes.size()));
    long count = 0;
    *opened = bf_openfromtoolfile(t, 1) == 0;
    if (*opened) {
        t_atom a;
        for (bf_getatom(&a); a.a_type != ATOM_NONE; bf_getatom(&a)) {
            EXPECT_TRUE(a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT || a.a_type == ATOM_SYMBOL ||
                        a.a_type == ATOM_DOLLARSYM || a.a_type == ATOM_DOLLAR || a.a_type == ATOM_SEMICOLON ||
                        a.a_type == ATOM_COMMA);
            if (a.a_type == ATOM_SYMBOL || a.a_type == ATOM_DOLLARSYM) {
                EXPECT_LE(std::strlen(a.a_w.w_sym->s_name), 4096u);
            }
            // Every atom takes at least one byte: more atoms than bytes would be a loop.
            if (++count > static_cast<long>(bytes.size()))
                break;
        }
        bf_closeread();
    } else {
        object_free(t);
    }
    sysmem_freehandle(h);
    EXPECT_LE(count, static_cast<long>(bytes.size()));
    return count;
}

/* A file the writer made from a patcher-like buffer. */
std::string writtenFile(const std::string &folder, short id)
{
    t_binbuf *b = binbuf_new();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 6);
    for (int i = 0; i < 300; i++) {
        t_atom a{};
        switch (kind(rng)) {
        case 0:
            a = zovtest::longAtom(static_cast<t_atom_long>(rng()) - (1LL << 31));
            break;
        case 1:
            a = zovtest::floatAtom(static_cast<double>(rng() % 1000) / 8);
            break;
        case 2:
        case 3:
            a = zovtest::symbolAtom(("s" + std::to_string(rng() % 40)).c_str());
            break;
        case 4:
            a.a_type = ATOM_DOLLAR;
            a.a_w.w_long = rng() % 10;
            break;
        default:
            a.a_type = i % 2 ? ATOM_SEMICOLON : ATOM_COMMA;
            break;
        }
        binbuf_insq(b, 1, &a, 1, 0);
    }
    EXPECT_EQ(binbuf_write(b, "seed", id, 1), 0);
    object_free(b);
    return zovtest::readFile(folder + "/seed");
}

using CompactReaderFuzz = zovtest::WrittenFilesTest;

TEST_F(CompactReaderFuzz, EveryTruncationOfAWrittenFile)
{
    const std::string whole = writtenFile(folder, id);
    bool opened = false;
    const long all = readAtoms(whole, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(all, 300);
    long previous = 0;
    for (size_t n = 0; n <= whole.size(); n++) {
        long count = readAtoms(whole.substr(0, n), &opened);
        EXPECT_EQ(opened, n >= 4) << n;
        EXPECT_GE(count, previous) << "a longer prefix never gives fewer atoms, at " << n;
        previous = count;
    }
    consoleTexts();
}

TEST_F(CompactReaderFuzz, RandomBytesAfterAHeader)
{
    const std::string whole = writtenFile(folder, id);
    std::mt19937 rng(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; round++) {
        std::string bytes = round % 2 ? whole.substr(0, 4) : whole;
        if (round % 2 == 0) {
            // Flip a few bytes of a real file: damage in the middle of good data.
            for (int k = 0; k < 4; k++)
                bytes[4 + rng() % (bytes.size() - 4)] = static_cast<char>(byte(rng));
        } else {
            size_t length = rng() % 300;
            for (size_t k = 0; k < length; k++)
                bytes.push_back(static_cast<char>(byte(rng)));
        }
        bool opened = false;
        readAtoms(bytes, &opened);
        EXPECT_TRUE(opened);
        zov::ConsoleSink::instance().clear();
    }
}

TEST_F(CompactReaderFuzz, TinyFilesWildIndexesAndAHugeSymbol)
{
    const std::string header("\x02\x00\x00\x00", 4);
    bool opened = true;
    for (const std::string &tiny : {std::string(), std::string("\x02", 1), std::string("\x02\x00", 2),
                                    std::string("\x02\x00\x00", 3)}) {
        EXPECT_EQ(readAtoms(tiny, &opened), 0);
        EXPECT_FALSE(opened);
    }
    const std::string wild[] = {
        header + std::string("\x34\xFF\xFF\xFF\x7F", 5),
        header + std::string("\x70" "a\x00" "\x34\x00\x00\x00\x80" "\x34\xFF\xFF\xFF\x7F" "\xD2\x00\x80", 16),
        header + std::string("\x9F\x3F\xDF", 3),
    };
    const long atoms[] = {0, 4, 0};
    for (size_t i = 0; i < std::size(wild); i++)
        EXPECT_EQ(readAtoms(wild[i], &opened), atoms[i]) << i;
    std::string huge = header + "\x70" + std::string(1 << 20, 'h');
    EXPECT_EQ(readAtoms(huge, &opened), 0);
    huge.push_back('\0');
    huge.push_back('\x57');
    EXPECT_EQ(readAtoms(huge, &opened), 2);
    consoleTexts();
}

} // namespace

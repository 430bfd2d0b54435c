/* Outside bytes through seq's readers: each seed file cut at every byte and mutated at random
   (fixed seeds), then "read", "write" and "read" again. Nothing may crash or hang, and the
   sequence never grows past its limit. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "midi/midiseq.h"
#include "midi/miditest.h"
#include "testconsole.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

// Writes a MIDI variable-length number: seven bits a byte, highest first, with the top bit set on
// every byte but the last. 200 gives 0x81 0x48, since 1 * 128 + 72 = 200, and 0 still gives one
// byte.
Bytes vlq(uint64_t n)
{
    Bytes out{static_cast<unsigned char>(n & 0x7F)};
    while (n >>= 7)
        out.insert(out.begin(), static_cast<unsigned char>(0x80 | (n & 0x7F)));
    return out;
}

// Builds a file of one track. The length is separate from the track's bytes so that a seed can
// claim more than it holds; numbers are written high byte first, as the format demands.
Bytes midiFile(uint16_t format, uint16_t division, const Bytes &track, uint32_t length)
{
    const unsigned char header[22] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<unsigned char>(format), 0, 1,
                                      static_cast<unsigned char>(division >> 8), static_cast<unsigned char>(division),
                                      'M', 'T', 'r', 'k', static_cast<unsigned char>(length >> 24),
                                      static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 8),
                                      static_cast<unsigned char>(length)};
    Bytes b(header, header + sizeof header);
    for (unsigned char c : track)
        b.push_back(c);
    return b;
}

// The plain form, whose track length is true.
Bytes midiFile(uint16_t format, uint16_t division, const Bytes &track)
{
    return midiFile(format, division, track, static_cast<uint32_t>(track.size()));
}

/* The seeds: the fixtures and the shapes that stress the reader most. */
std::vector<Bytes> seeds()
{
    std::vector<Bytes> list;
    for (const auto &entry : fs::directory_iterator(ZOV_MIDI_FIXTURES)) {
        // The suffix is compared exactly, so text fixtures are passed over.
        if (entry.path().extension() != ".mid")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        list.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A note-on at delta 0 for key 60 with velocity 100, and no end-of-track event after it.
    const Bytes note = {0x00, 0x90, 0x3C, 0x64};
    // The largest number that fits in four bytes, 268,435,455.
    Bytes bigDelta = vlq((1u << 28) - 1);
    bigDelta.insert(bigDelta.end(), {0x90, 0x3C, 0x64});
    list.push_back(midiFile(0, 96, note, 0xFFFFFFFFu));              /* a length of 2^32 - 1 */
    // With one tick to the quarter note, a tick lasts 500 ms at the standard tempo; 268,435,455 *
    // 500 / 65,535 is about 2.05 million.
    list.push_back(midiFile(0, 1, bigDelta));                        /* two million fillers */
    list.push_back(midiFile(0, 96, {0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 0x3C, 0x64})); /* five-byte number */
    // A division of zero, by which no tick length can be worked out.
    list.push_back(midiFile(0, 0, note));
    // The top bit marks a division in frames per second, and here both the frames and the ticks
    // per frame are zero.
    list.push_back(midiFile(0, 0x8000, note));
    list.push_back(midiFile(1, 96, note));
    // After the empty text event a data byte follows directly, so the reader must decide whether
    // the note's running status still holds.
    list.push_back(midiFile(0, 96, {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3E, 0x64}));
    // The system-exclusive packet holds a status byte, 0x90, and an 0xF7 of its own, and a
    // continuation packet comes after it.
    list.push_back(midiFile(0, 96, {0x00, 0xF0, 0x04, 0x01, 0x90, 0x02, 0xF7, 0x00, 0xF7, 0x01, 0xF7}));
    // Tempo events whose bodies are not the usual three bytes: missing, short, and far too long.
    // The note after each shows where reading goes on.
    for (unsigned char length : {0, 2, 100}) {
        Bytes track = {0x00, 0xFF, 0x51, length};
        track.insert(track.end(), length, 0x07);
        track.insert(track.end(), {0x60, 0x90, 0x3C, 0x64});
        list.push_back(midiFile(0, 96, track));
    }
    return list;
}

class SeqFuzz : public zovtest::MidiTest {
protected:
    void SetUp() override
    {
        MidiTest::SetUp();
        // The process number keeps two runs at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("zov_seqfuzz_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        MidiTest::TearDown();
    }

    // File messages are deferred, so the pump has to finish one before the next relies on its
    // file.
    void message(t_midiseq *x, const char *selector, const std::string &name)
    {
        t_atom a;
        atom_setsym(&a, gensym(name.c_str()));
        sendAtoms(&x->ob, 0, gensym(selector), 1, &a);
        pumpToIdle();
    }

    /* Reads the bytes as a file of the given suffix, writes both forms and reads them back. */
    void exercise(t_midiseq *x, const Bytes &bytes, const char *suffix)
    {
        const std::string input = (dir / (std::string("in") + suffix)).string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is read.
        std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        message(x, "read", input);
        ASSERT_LE(x->count, zov::midi::SEQ_MAX_EVENTS);
        // What the first read left in the sequence, however odd, goes through the writer and must
        // be readable again.
        message(x, "write", (dir / "out.mid").string());
        message(x, "read", (dir / "out.mid").string());
        ASSERT_LE(x->count, zov::midi::SEQ_MAX_EVENTS);
        message(x, "write", (dir / "out.txt").string());
        message(x, "read", (dir / "out.txt").string());
        ASSERT_LE(x->count, zov::midi::SEQ_MAX_EVENTS);
        // Damaged input posts a lot, and the tests call this many times; clearing keeps the
        // console and the alerts from piling up.
        zov::ConsoleSink::instance().clear();
        zov::app::takeAlerts();
    }

    fs::path dir;
};

TEST_F(SeqFuzz, MidiFilesCutAndMutated)
{
    // One object serves for all inputs, so every read also has to replace what the previous one
    // left.
    auto *x = reinterpret_cast<t_midiseq *>(make("seq"));
    ASSERT_NE(x, nullptr);
    std::mt19937 rng(62);
    for (const Bytes &seed : seeds()) {
        // Both ends are included: cut 0 is an empty file and the last cut is the whole seed.
        for (size_t cut = 0; cut <= seed.size(); ++cut)
            exercise(x, Bytes(seed.begin(), seed.begin() + static_cast<long>(cut)), ".mid");
        for (int round = 0; round < 15; ++round) {
            Bytes mutated = seed;
            // One to four bytes get any value. The test for empty guards the remainder, since a
            // seed may come from a file of any size.
            for (int k = 1 + static_cast<int>(rng() % 4); k > 0 && !mutated.empty(); --k)
                mutated[rng() % mutated.size()] = static_cast<unsigned char>(rng());
            exercise(x, mutated, ".mid");
        }
    }
}

TEST_F(SeqFuzz, TextFilesCutAndMutated)
{
    auto *x = reinterpret_cast<t_midiseq *>(make("seq"));
    ASSERT_NE(x, nullptr);
    // In turn: a good file with a split system-exclusive message, times of plus and minus 2 to the
    // power 62, words in place of numbers, a missing semicolon, too many or unusual bytes in a
    // line, and broken system-exclusive runs.
    const std::vector<std::string> seedTexts = {
        "0 144 60 100;\n500 240 1 2 3;\n500 4 247;\n750 192 9;\n1750 128 60 0;\n",
        "4611686018427387904 144 60 100;\n-4611686018427387904 144 60 0;\n",
        "0 foo 60 100;\n1 144 bar;\n2 240 1 2;\n",
        "0 144 60 100\n10 144 62 0;\n",
        "0 240 1 2 3 4 5;\n1 250 1 2;\n2 254 0 0;\n",
        "0 240 1;\n5 247;\n6 240 200 1;\n",
    };
    std::mt19937 rng(62);
    // Mutations draw on the characters of the text form plus one letter, so many results still
    // parse as lines and get past the first check.
    const char pieces[] = "0123456789 ;-\nf";
    for (const std::string &seed : seedTexts) {
        for (size_t cut = 0; cut <= seed.size(); ++cut)
            exercise(x, Bytes(seed.begin(), seed.begin() + static_cast<long>(cut)), ".txt");
        for (int round = 0; round < 15; ++round) {
            std::string mutated = seed;
            // No test for empty is needed here, as each seed has text and replacing keeps its
            // length.
            for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
                mutated[rng() % mutated.size()] = pieces[rng() % (sizeof pieces - 1)];
            exercise(x, Bytes(mutated.begin(), mutated.end()), ".txt");
        }
    }
}

} // namespace

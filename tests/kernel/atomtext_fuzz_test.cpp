// Random and malformed text through the tokenizer and the writer: whatever the bytes, reading
// ends, consumes the whole text, gives well-formed atoms, and what the current dialect reads
// is written so that it reads back the same. Fixed seeds keep failures reproducible.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/symbols.h"
#include "randomtext.h"

namespace {

using zovtest::randomText;

bool wellFormed(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG:
    case ATOM_FLOAT:
    case ATOM_SEMICOLON:
    case ATOM_COMMA:
        return true;
    case ATOM_DOLLAR:
        return a.a_w.w_long >= 0 && a.a_w.w_long <= 9;
    case ATOM_SYMBOL:
    case ATOM_DOLLARSYM:
        return a.a_w.w_sym && a.a_w.w_sym->s_name;
    default:
        return false;
    }
}

// Reads every atom of a counted text, checking that each call makes progress.
std::vector<t_atom> readChecked(const std::string &text, long flags, bool old)
{
    std::vector<char> token(ATOMTEXT_TOKEN_SIZE);
    char *start = const_cast<char *>(text.data());
    long length = static_cast<long>(text.size());
    long position = 0;
    std::vector<t_atom> atoms;
    t_atom atom;
    for (;;) {
        long before = position;
        long got = old ? readatom_old(token.data(), &start, &position, length, &atom)
                       : readatom_new_flags(token.data(), &start, &position, length, &atom, flags);
        if (!got)
            break;
        EXPECT_GT(position, before);
        EXPECT_TRUE(wellFormed(atom));
        atoms.push_back(atom);
        if (position <= before || atoms.size() > text.size())
            break;
    }
    EXPECT_EQ(position, length);
    return atoms;
}

// The documented exceptions to reading back the same: a symbol beginning "$0" is written
// bare and reads back as a dollar, a dollar symbol holding white space splits, and an
// infinite float is written "inf".
bool writesFaithfully(const t_atom &a)
{
    if (a.a_type == ATOM_FLOAT)
        return std::isfinite(a.a_w.w_float);
    if (a.a_type == ATOM_SYMBOL)
        return std::string_view(a.a_w.w_sym->s_name).substr(0, 2) != "$0";
    if (a.a_type == ATOM_DOLLARSYM)
        return std::string_view(a.a_w.w_sym->s_name).find_first_of(" \t\r\n\v\f") == std::string_view::npos;
    return true;
}

bool sameAtom(const t_atom &a, const t_atom &b)
{
    if (a.a_type != b.a_type)
        return false;
    switch (a.a_type) {
    case ATOM_FLOAT:
        // The float tidy moves a value by less than a thousandth.
        return std::fabs(a.a_w.w_float - b.a_w.w_float) <= 1.1e-3;
    case ATOM_LONG:
    case ATOM_DOLLAR:
        return a.a_w.w_long == b.a_w.w_long;
    case ATOM_SYMBOL:
    case ATOM_DOLLARSYM:
        return a.a_w.w_sym == b.a_w.w_sym;
    default:
        return true;
    }
}

TEST(AtomTextFuzz, RandomTextReadsInBothDialectsAndWritesBack)
{
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string text = randomText(rng, 120);
        long flags = round % 4;
        std::vector<t_atom> current = readChecked(text, flags, false);
        std::vector<t_atom> older = readChecked(text, 0, true);

        std::string written;
        bool faithful = true;
        for (const t_atom &a : current) {
            zov::writeAtom(written, a, flags);
            written += ' ';
            faithful = faithful && writesFaithfully(a);
        }
        for (const t_atom &a : older) {
            std::string ignored;
            zov::writeAtom(ignored, a);
        }
        if (!faithful)
            continue;
        std::vector<t_atom> again = readChecked(written, flags, false);
        ASSERT_EQ(again.size(), current.size()) << "text: " << text << "\nwritten: " << written;
        for (std::size_t i = 0; i < again.size(); ++i)
            ASSERT_TRUE(sameAtom(again[i], current[i])) << "text: " << text << "\nwritten: " << written << "\natom " << i;
    }
}

TEST(AtomTextFuzz, LargeMalformedTextsEndWithoutOverrun)
{
    std::mt19937 rng(7);
    std::vector<std::string> texts = {
        std::string(70000, '"'),
        std::string(70000, '\\'),
        std::string(70000, ';'),
        "\"" + std::string(50000, 'a'),
        std::string(50000, '$') + "1",
        std::string(40000, '9') + ".5",
    };
    for (int i = 0; i < 4; ++i)
        texts.push_back(randomText(rng, 60000));
    for (const std::string &text : texts) {
        std::vector<t_atom> current = readChecked(text, 0, false);
        readChecked(text, 0, true);
        std::vector<char> plain(ATOMTEXT_WORK_SIZE);
        zov::atomsToText(plain.data(), plain.size(), static_cast<long>(current.size()), current.data());
        for (const t_atom &a : current)
            atom_string(&a);
    }
    std::vector<t_atom> big;
    zov::textToAtoms(std::string(40000, '9') + ".5", big);
    ASSERT_EQ(big.size(), 2u);
    EXPECT_TRUE(std::isinf(big[0].a_w.w_float) || big[0].a_type == ATOM_LONG);
}

// Each thread's diagnostics text stays its own while other threads format theirs.
TEST(AtomTextConcurrency, DiagnosticBuffersArePerThread)
{
    constexpr int threads = 4;
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &mismatches] {
            t_atom a{};
            a.a_type = ATOM_LONG;
            a.a_w.w_long = 1000 + t;
            union word w{};
            w.w_long = 2000 + t;
            std::string expected = std::to_string(1000 + t), expectedAttostr = std::to_string(2000 + t);
            for (int i = 0; i < 20000; ++i) {
                const char *text = atom_string(&a);
                const char *other = attostr(ATOM_LONG, &w);
                if (expected != text || expectedAttostr != other)
                    ++mismatches[t];
            }
        });
    }
    for (std::thread &w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

} // namespace

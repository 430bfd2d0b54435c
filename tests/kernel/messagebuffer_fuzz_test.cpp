// Malformed text through the tokenizer, the writer, editing and evaluation: every input must
// end as atoms or console errors, never a crash, an overrun or a hang. The seeds are fixed so
// a failure reproduces; the sanitizer build runs the same cases.
#include "messagetextcheck.h"

#include <random>

using namespace bbtest;

namespace {

/* Pieces that stress quoting, escaping, dollars, separators, numbers and encodings. */
const char *const kPieces[] = {
    "\"", "\\", "$", "$1", "$0-", "$12", "#1", "#2-x", ";", ",", " ", "\t", "\n", "\r", "0x", "-",
    ".", "1", "2.5", "-0x1F", "1e5", "9.999999", "a", "bbfz", "bbfzjunk", "set", "append", "\xE2\x80\x98",
    "\xE2\x80", "\xC3", "\xFF", "\x8A", std::string_view("\0", 1).data(), "\"a b\"", "\\;", "(", "int", "list",
};

std::string randomText(std::mt19937 &rng, size_t pieces)
{
    std::string text;
    std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
    for (size_t i = 0; i < pieces; i++) {
        size_t k = pick(rng);
        if (kPieces[k][0] == 0)
            text += '\0';
        else
            text += kPieces[k];
    }
    return text;
}

} // namespace

TEST_F(MessageBufferTest, MalformedTextNeverBreaksReadingWritingOrEvaluation)
{
    t_object *r = receiver();
    MessageTextTargets targets(empty());
    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 rng(seed);
        std::string input = randomText(rng, 1 + rng() % 200);
        SCOPED_TRACE(seed);
        exerciseMessageBuffer(input, rng, r, targets);
        zov::ConsoleSink::instance().clear();
        zov::app::takeAlerts();
    }
}

TEST_F(MessageBufferTest, AHundredThousandAtomsReadAndEvaluate)
{
    std::string input;
    for (int i = 0; i < 100000; i++)
        input += i % 1000 == 999 ? "x;" : "1 ";
    t_binbuf *b = text(input);
    EXPECT_EQ(binbuf_countatoms(b), 100000 + 100);
    t_object *r = receiver();
    binbuf_eval(b, 0, nullptr, r);
    // The first message goes to the receiver; "x" then names an unbound target.
    EXPECT_EQ(received().size(), 1u);
    std::string written = toText(b);
    // Each "x;" gains a carriage return and the space before it; "x;1" loses none.
    EXPECT_EQ(written.size(), input.size() + 100);
    EXPECT_EQ(written.substr(0, 8), "1 1 1 1 ");
    EXPECT_EQ(written.substr(written.size() - 6), " 1 x;\r");
}

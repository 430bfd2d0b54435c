// Box texts from files and from typing can be anything: each must become an atom buffer of at
// most 4,096 atoms that writes, saves and evaluates without a crash, an overrun or a hang. The
// seeds are fixed so a failure reproduces; the sanitizer build runs the same cases.
#include "messagetextcheck.h"

#include <random>

#include "randomtext.h"

using namespace bbtest;

TEST_F(MessageBufferTest, AtomBuffersTakeAnyText)
{
    t_object *r = receiver();
    std::string many;
    for (int i = 0; i < 100000; i++)
        many += i % 7 == 6 ? "$3, " : "$1 ";
    const std::string edge[] = {
        "",
        " \t\r\n",
        "\"unbalanced quote",
        "a \"b c",
        "\\",
        "$9 $1-x $0 $5- $0-y $99 $",
        "go $9, $7 x; $3 y",
        ";;;,,,",
        many,
    };
    for (const std::string &input : edge)
        exerciseAtomBuffer(input, r);

    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 rng(seed);
        SCOPED_TRACE(seed);
        exerciseAtomBuffer(zovtest::randomText(rng, 400), r);
        zov::ConsoleSink::instance().clear();
        zov::app::takeAlerts();
    }
}

TEST_F(MessageBufferTest, AtomBufferOfAHundredThousandAtomsKeepsTheFirst4096)
{
    std::string many;
    for (int i = 0; i < 100000; i++)
        many += "w ";
    t_atombuf *x = atombuf_new(0, nullptr);
    char *chars = many.data();
    ASSERT_EQ(atombuf_text(&x, &chars, static_cast<long>(many.size())), 0);
    EXPECT_EQ(x->a_argc, ATOMBUF_TEXT_MAX);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"atombuf_text"});
    atombuf_free(x);
}

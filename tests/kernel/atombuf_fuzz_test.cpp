// Box texts from files and from typing can be anything: each must become an atom buffer of at
// most 4,096 atoms that writes, saves and evaluates without a crash, an overrun or a hang. The
// seeds are fixed so a failure reproduces; the sanitizer build runs the same cases.
#include "messagebuffer_fixture.h"

#include <random>

#include "kernel/atombuf.h"
#include "randomtext.h"
#include "testatoms.h"

using namespace bbtest;

namespace {

/* Everything a box does with its text, each step checked for what must hold whatever the text. */
void exercise(const std::string &input, t_object *receiver, unsigned seed)
{
    t_atombuf *x = atombuf_new(0, nullptr);
    char *chars = const_cast<char *>(input.data());
    ASSERT_EQ(atombuf_text(&x, &chars, static_cast<long>(input.size())), 0) << seed;
    ASSERT_LE(x->a_argc, ATOMBUF_TEXT_MAX) << seed;
    EXPECT_EQ(atombuf_count(x), x->a_argc) << seed;

    t_handle h = sysmem_newhandle(0);
    long size = -1;
    ASSERT_EQ(atombuf_totext(x, h, &size), 0) << seed;
    ASSERT_EQ(static_cast<t_ptr_uint>(size), sysmem_handlesize(h)) << seed;

    // The written text read again never holds more atoms than the box kept.
    t_atombuf *again = atombuf_new(0, nullptr);
    ASSERT_EQ(atombuf_text(&again, h, size), 0) << seed;
    EXPECT_LE(again->a_argc, ATOMBUF_TEXT_MAX) << seed;
    atombuf_free(again);
    sysmem_freehandle(h);

    std::vector<t_atom> saved(static_cast<size_t>(x->a_argc) + 1);
    atombuf_save(x, saved.data(), static_cast<long>(saved.size()));
    long kind = atombuf_misc(x);
    EXPECT_TRUE(kind >= 0 && kind <= 3) << seed;

    std::vector<t_atom> args;
    for (int i = 0; i < 30; i++)
        args.push_back(i % 2 ? zovtest::symbolAtom("arg") : zovtest::longAtom(i));
    for (long argc : {0L, 2L, 30L})
        atombuf_eval(x, argc, args.data(), receiver);
    atombuf_free(x);
}

} // namespace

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
        exercise(input, r, 0);

    for (unsigned seed = 1; seed <= 300; seed++) {
        std::mt19937 rng(seed);
        exercise(zovtest::randomText(rng, 400), r, seed);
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

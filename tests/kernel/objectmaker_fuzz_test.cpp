// Arbitrary box texts through the object maker, as texts from files and from typing reach it:
// each makes an object or answers null after reporting, never a crash or an overrun. The seeds
// are fixed so a failure reproduces; the sanitizer build runs the same cases.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "messagebuffer_fixture.h"
#include "object/liveobjects.h"
#include "randomtext.h"

namespace {

struct Made {
    t_object ob;
    long count;
};
t_class *g_fuzzClass = nullptr;
/* Every object made and not yet freed: a text of several "#N" lines makes more than the one
   the loader answers, and nothing else owns the others. */
std::vector<void *> g_alive;

void *fuzzNew(t_symbol *, long argc, t_atom *)
{
    auto *x = static_cast<Made *>(object_alloc(g_fuzzClass));
    if (x) {
        x->count = argc;
        g_alive.push_back(x);
    }
    return x;
}

void fuzzFree(Made *x) { std::erase(g_alive, x); }

void freeTheRest()
{
    while (!g_alive.empty())
        object_free(g_alive.back());
}

/* Names the maker answers, a class it can make, and names it cannot. */
const char *const kWords[] = {"fuzzmade", "FuzzMade", "float", "f", "vpatcher", "vpreset", "opened", "stripnote",
                              "vtable", "sel", "anything", "#N", "$1", "$12", "$0", "$-3", "\"", "\\", ";",
                              ",", "1", "2.5", "nosuchname", "#B", "g_zov_newest"};

std::string randomBoxText(std::mt19937 &rng)
{
    std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> pieces(0, 12);
    std::uniform_int_distribution<int> coin(0, 2);
    std::string text;
    for (int i = pieces(rng); i > 0; --i) {
        text += coin(rng) ? std::string(kWords[pick(rng)]) : zovtest::randomText(rng, 12);
        text += ' ';
    }
    return text;
}

class ObjectMakerFuzz : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::start_object_system();
        if (!g_fuzzClass) {
            g_fuzzClass = class_new("fuzzmade", zov::asMethod(&fuzzNew), zov::asMethod(&fuzzFree), sizeof(Made),
                                    nullptr, ATOM_VARLIST, 0);
            class_register(gensym("box"), g_fuzzClass);
        }
    }

    void SetUp() override { zov::ConsoleSink::instance().setEcho(false); }
    void TearDown() override { zov::ConsoleSink::instance().clear(); }

    /* Null, or a live object of the one class the texts can make, which is then the newest. */
    static void expectMadeOrNothing(void *x, const std::string &text)
    {
        if (!x)
            return;
        ASSERT_TRUE(zov::live_object_contains(x)) << text;
        EXPECT_EQ(object_class(x), g_fuzzClass) << text;
        EXPECT_EQ(g_zov_newest, x) << text;
        object_free(x);
    }

    /* The atoms of the text to newinstance, the leading symbol as the class name. */
    static void throughNewinstance(const std::string &text)
    {
        t_binbuf *b = bbtest::fromText(text);
        std::vector<t_atom> atoms = bbtest::atomsOf(b);
        object_free(b);
        t_symbol *name = gensym("list");
        size_t first = 0;
        if (!atoms.empty() && atoms[0].a_type == ATOM_SYMBOL) {
            name = atoms[0].a_w.w_sym;
            first = 1;
        }
        g_zov_newest = nullptr;
        void *x = newinstance(name, static_cast<long>(atoms.size() - first), atoms.data() + first);
        expectMadeOrNothing(x, text);
    }

    /* The text as an old patcher file's "#N" line. */
    static void throughStoredLine(const std::string &text)
    {
        t_binbuf *b = bbtest::fromText("#N " + text + ";");
        g_zov_newest = nullptr;
        void *x = binbuf_loadeval(b, 0, nullptr, nullptr);
        object_free(b);
        expectMadeOrNothing(x, text);
        freeTheRest();
    }
};

TEST_F(ObjectMakerFuzz, ChosenHardTexts)
{
    std::string many = "fuzzmade";
    for (int i = 0; i < 100000; ++i)
        many += " 1";
    const std::string texts[] = {"",
                                 "fuzzmade 1 2 $1 $2",
                                 "fuzzmade \"unbalanced quote 1 2",
                                 "float \"",
                                 "f $12",
                                 "vpatcher $100 $-1 $0 $9",
                                 "opened 1 2 3",
                                 "nosuchname 1 2",
                                 "\\",
                                 many};
    for (const std::string &text : texts) {
        throughNewinstance(text);
        throughStoredLine(text);
    }
    t_binbuf *b = bbtest::fromText(many);
    std::vector<t_atom> atoms = bbtest::atomsOf(b);
    object_free(b);
    auto *x = static_cast<Made *>(newinstance(gensym("fuzzmade"), static_cast<long>(atoms.size() - 1), atoms.data() + 1));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->count, 100000);
    object_free(x);
}

TEST_F(ObjectMakerFuzz, RandomTexts)
{
    std::mt19937 rng(20261214);
    for (int i = 0; i < 3000; ++i) {
        const std::string text = randomBoxText(rng);
        throughNewinstance(text);
        throughStoredLine(text);
        zov::ConsoleSink::instance().clear();
    }
}

} // namespace

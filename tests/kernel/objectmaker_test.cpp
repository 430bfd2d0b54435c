/*
 * Drives newinstance, vtable_new and binbuf_loadeval against the object maker bound to "#N", and
 * checks what is made, what is reported and what g_zov_newest holds afterwards. The fixture swaps
 * several built-in constructors for lambdas that write their arguments into g_asked and answer the
 * address of g_made, so a test sees how atoms were converted without building real objects.
 * Box-class cases go through a really registered class, Pack, instead. The fixture resets g_asked,
 * the newest object and the console before a test and puts the default seams back after it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/classicseams.h"
#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "messagebuffer_fixture.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

using zov::asMethod;
using zovtest::Line;

/* What the built-in constructors standing in for the objects subsystem were asked. */
struct Asked {
    std::string what;
    std::vector<double> numbers;
    std::vector<std::string> names;
};
Asked g_asked;
t_object g_made{}; /* the "object" they answer: only its address is compared */

// Reads whatever is not a symbol through w_long, so it suits long and symbol atoms; a float atom
// would need a branch of its own.
std::string textOf(const t_atom &a)
{
    return a.a_type == ATOM_SYMBOL ? a.a_w.w_sym->s_name : std::to_string(a.a_w.w_long);
}

// Puts the message name in front of the arguments in names, so "sel 3 x" is recorded as {"sel",
// "3", "x"} and a test can see which spelling arrived.
void *askedVarlist(const char *what, t_symbol *s, long argc, t_atom *argv)
{
    g_asked = {what, {}, {s->s_name}};
    for (long i = 0; i < argc; ++i)
        g_asked.names.push_back(textOf(argv[i]));
    return &g_made;
}

class ObjectMaker : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zov::start_object_system(); }

    void SetUp() override
    {
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        g_asked = {};
        g_zov_newest = nullptr;
        // Starting from the defaults leaves the seams not replaced below, such as the one behind
        // "swap", at their default behaviour.
        zov::ClassicSeams seams = zov::defaultClassicSeams();
        seams.realNew = [](double f) -> void * {
            g_asked = {"real", {f}, {}};
            return &g_made;
        };
        seams.vpatcherNew = [](t_atom_long l, t_atom_long t, t_atom_long r, t_atom_long b) -> void * {
            g_asked = {"vpatcher", {double(l), double(t), double(r), double(b)}, {}};
            return &g_made;
        };
        seams.stripnoteNew = []() -> void * {
            g_asked = {"stripnote", {}, {}};
            return &g_made;
        };
        seams.openedNew = [](t_symbol *a, t_symbol *b) -> void * {
            g_asked = {"opened", {}, {a->s_name, b->s_name}};
            return &g_made;
        };
        seams.selectNew = [](t_symbol *s, long argc, t_atom *argv) { return askedVarlist("select", s, argc, argv); };
        zov::setClassicSeams(seams);
    }

    // The seams outlive a test, so without this the recording lambdas would stay in place for
    // whatever runs next in the process.
    void TearDown() override { zov::setClassicSeams(zov::defaultClassicSeams()); }
};

TEST_F(ObjectMaker, IsBoundToItsNameAndNamesTheNewestObjectsPlace)
{
    t_object *maker = zov::objectmaker();
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(gensym("#N")->s_thing, maker);
    // The symbol holds the address of the variable, not of an object, so it stays valid while the
    // newest object changes.
    EXPECT_EQ(gensym("g_zov_newest")->s_thing, &g_zov_newest);
    t_class *c = object_class(maker);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->c_sym, gensym("#N"));
    EXPECT_EQ(c->c_size, 32);
    EXPECT_EQ(c->c_freefun, nullptr);

    struct Message {
        const char *name;
        std::string types;
    } messages[] = {
        {"anything", "\x08"}, {"vpatcher", "\x01\x01\x01\x01"}, {"vpreset", "\x05"}, {"picture", "\x08"},
        {"comlet", "\x08"},   {"f", "\x06"},       {"float", "\x06"},   {"unpack", "\x08"},
        {"swap", "\x08"},     {"fswap", "\x08"},   {"select", "\x08"},  {"sel", "\x08"},
        {"vtable", "\x08"},   {"seq", "\x08"},     {"stripnote", ""},   {"setclock", "\x08"},
        {"opened", "\x07\x07"},
    };
    // The list is walked in step with the table above, so the order of the messages counts as well
    // as their names and types.
    const t_messlist *m = maker->o_messlist;
    for (const Message &expected : messages) {
        SCOPED_TRACE(expected.name);
        // Fatal on purpose: with a list shorter than the table, going on would read past its null
        // terminator.
        ASSERT_NE(m->m_sym, nullptr);
        EXPECT_EQ(m->m_sym, gensym(expected.name));
        EXPECT_EQ(std::string(m->m_type), expected.types);
        ++m;
    }
    // The entry after the last expected one must be the terminator, so a message added to the
    // maker fails here until the table has it too.
    EXPECT_EQ(m->m_sym, nullptr);
}

TEST_F(ObjectMaker, EachMessageMakesItsBuiltInWithTheConvertedArgumentsAndRecordsTheNewest)
{
    t_atom floatArgs[] = {zovtest::floatAtom(2.5)};
    EXPECT_EQ(newinstance(gensym("f"), 1, floatArgs), &g_made);
    EXPECT_EQ(g_zov_newest, &g_made);
    EXPECT_EQ(g_asked.what, "real");
    EXPECT_EQ(g_asked.numbers, std::vector<double>{2.5});

    /* An optional float that is missing arrives as 0. */
    g_zov_newest = nullptr;
    EXPECT_EQ(newinstance(gensym("float"), 0, nullptr), &g_made);
    EXPECT_EQ(g_asked.numbers, std::vector<double>{0.0});
    EXPECT_EQ(g_zov_newest, &g_made);

    // The float corner shows the conversion to an integer argument: 20.9 is cut to 20, not rounded
    // to 21.
    t_atom corners[] = {zovtest::longAtom(10), zovtest::floatAtom(20.9), zovtest::longAtom(300),
                        zovtest::longAtom(400)};
    EXPECT_EQ(newinstance(gensym("vpatcher"), 4, corners), &g_made);
    EXPECT_EQ(g_asked.what, "vpatcher");
    EXPECT_EQ(g_asked.numbers, (std::vector<double>{10, 20, 300, 400}));

    EXPECT_EQ(newinstance(gensym("stripnote"), 0, nullptr), &g_made);
    EXPECT_EQ(g_asked.what, "stripnote");

    t_atom names[] = {zovtest::symbolAtom("one")};
    EXPECT_EQ(newinstance(gensym("opened"), 1, names), &g_made);
    EXPECT_EQ(g_asked.names, (std::vector<std::string>{"one", ""}));

    t_atom selectArgs[] = {zovtest::longAtom(3), zovtest::symbolAtom("x")};
    EXPECT_EQ(newinstance(gensym("sel"), 2, selectArgs), &g_made);
    EXPECT_EQ(g_asked.what, "select");
    EXPECT_EQ(g_asked.names, (std::vector<std::string>{"sel", "3", "x"}));
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST_F(ObjectMaker, ANullAnswerBecomesTheNewestToo)
{
    // Begins with a non-null value so that the null seen below must have been written by the call.
    g_zov_newest = &g_made;
    /* "swap" has no constructor until the objects subsystem exists. */
    EXPECT_EQ(newinstance(gensym("swap"), 0, nullptr), nullptr);
    EXPECT_EQ(g_zov_newest, nullptr);
}

TEST_F(ObjectMaker, BadArgumentsAreReportedAndMakeNothing)
{
    t_atom word[] = {zovtest::symbolAtom("word")};
    // Unlike a constructor that answers null, a message refused for its arguments never reaches a
    // constructor and leaves the previous newest object in place.
    g_zov_newest = &g_made;
    EXPECT_EQ(newinstance(gensym("float"), 1, word), nullptr);
    EXPECT_EQ(g_asked.what, "");
    EXPECT_EQ(g_zov_newest, &g_made);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_ERROR, "bad arguments for message \"float\""}}));
}

// The t_object header comes first because object_alloc's result is used both as the object and as
// a Pack.
struct Pack {
    t_object ob;
    long count;
};
t_class *g_packClass = nullptr;

void *packNew(t_symbol *, long argc, t_atom *)
{
    auto *x = static_cast<Pack *>(object_alloc(g_packClass));
    if (x)
        x->count = argc;
    return x;
}

/* A box class, registered on first use. */
t_class *packClass()
{
    // The class lives as long as the process, so tests sharing it must not register the name a
    // second time.
    if (!g_packClass) {
        g_packClass = class_new("maker_pack", asMethod(&packNew), nullptr, sizeof(Pack), nullptr, ATOM_VARLIST, 0);
        EXPECT_EQ(class_register(gensym("box"), g_packClass), 0);
    }
    return g_packClass;
}

TEST_F(ObjectMaker, OtherNamesMakeObjectsOfBoxClassesAndReportTheRest)
{
    ASSERT_NE(packClass(), nullptr);
    t_atom args[] = {zovtest::longAtom(0), zovtest::longAtom(0), zovtest::symbolAtom("b")};
    // The class was registered as "maker_pack"; the mixed case here checks that the lookup ignores
    // case.
    auto *x = static_cast<Pack *>(newinstance(gensym("Maker_Pack"), 3, args));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x), g_packClass);
    EXPECT_EQ(x->count, 3);
    EXPECT_EQ(g_zov_newest, x);
    object_free(x);

    // The failed lookup also replaces the newest object, which at this point still names the Pack
    // just freed.
    EXPECT_EQ(newinstance(gensym("no_class_of_this_name"), 3, args), nullptr);
    EXPECT_EQ(g_zov_newest, nullptr);
    EXPECT_EQ(zovtest::consoleLines(),
              (std::vector<Line>{{CONSOLE_ERROR, "no_class_of_this_name: No such object"}}));

    /* "vtable" asks the loader for a "table". */
    EXPECT_EQ(vtable_new(gensym("vtable"), 0, nullptr), nullptr);
    // Expects the new line alone, so it relies on the earlier consoleLines call having taken the
    // first error away.
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_ERROR, "table: No such object"}}));
    EXPECT_EQ(qnew_getclass(), nullptr);
}

/* What "f" makes in the threads test: the cell its argument numbers. */
t_object g_cells[2]{};

/* Each thread reads back the newest object it made itself, whatever another thread made
   meanwhile; the symbol "g_zov_newest" names the cell of the thread that started the object
   system (this one), so an external here reads the same. */
TEST_F(ObjectMaker, EachThreadReadsBackTheNewestObjectItMade)
{
    zov::ClassicSeams seams = zov::classicSeams();
    // The argument is used directly as an index into g_cells, so makeCell may be given only 0 or
    // 1.
    seams.realNew = [](double f) -> void * { return &g_cells[static_cast<int>(f)]; };
    zov::setClassicSeams(seams);
    auto makeCell = [](int n) {
        t_atom number = zovtest::floatAtom(n);
        return newinstance(gensym("f"), 1, &number);
    };
    auto *throughSymbol = static_cast<void **>(static_cast<void *>(gensym("g_zov_newest")->s_thing));

    /* One after the other: the other thread's object comes last. */
    ASSERT_EQ(makeCell(0), &g_cells[0]);
    void *otherNewest = nullptr;
    // Joining at once orders the two makings and makes it safe to read otherNewest afterwards.
    std::thread([&] {
        makeCell(1);
        otherNewest = g_zov_newest;
    }).join();
    EXPECT_EQ(otherNewest, &g_cells[1]);
    // With one variable shared by the threads this would be cell 1, the object made last.
    EXPECT_EQ(g_zov_newest, &g_cells[0]);
    EXPECT_EQ(*throughSymbol, &g_cells[0]);

    /* At the same time. */
    std::atomic<int> wrong{0};
    // Compares the returned object and the thread's own cell in every round; a newest object
    // leaking across from the other thread counts as wrong.
    auto makeMany = [&](int n) {
        for (int i = 0; i < 2000; ++i) {
            if (makeCell(n) != g_zov_newest || g_zov_newest != &g_cells[n])
                ++wrong;
        }
    };
    std::thread other(makeMany, 1);
    makeMany(0);
    other.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(*throughSymbol, &g_cells[0]);
}

/* The flag the box layer sets before making a box's object is taken by the next box-class
   object made on the same thread, not by one another thread makes meanwhile. */
TEST_F(ObjectMaker, TheFreshBoxFlagIsTakenOnlyOnTheThreadThatSetIt)
{
    // Registers the class before the second thread starts, since packClass does its first-use
    // check without a lock.
    t_class *c = packClass();
    ASSERT_NE(c, nullptr);
    g_jnewobj_fresh_poundb = 1;
    // Starts at -1 so that the 0 expected below can only come from the thread's own reading of the
    // flag.
    long otherSees = -1;
    std::thread([&] {
        otherSees = g_jnewobj_fresh_poundb;
        object_free(object_alloc(c));
    }).join();
    EXPECT_EQ(otherSees, 0);
    EXPECT_EQ(g_jnewobj_fresh_poundb, 1);
    // Making an object of the same class here does take the flag, which shows that the allocation
    // in the other thread could have taken it had it been shared.
    object_free(object_alloc(c));
    EXPECT_EQ(g_jnewobj_fresh_poundb, 0);
}

TEST_F(ObjectMaker, StoredBoxTextsEvaluateThroughTheMakerToTheNewestObject)
{
    t_binbuf *b = bbtest::fromText("#N f 4.5;");
    // A loaded text's result must be a live object: the stand-in counts as one meanwhile.
    zov::live_object_add(&g_made);
    EXPECT_EQ(binbuf_loadeval(b, 0, nullptr, nullptr), &g_made);
    zov::live_object_remove(&g_made);
    EXPECT_EQ(g_asked.what, "real");
    EXPECT_EQ(g_asked.numbers, std::vector<double>{4.5});
    object_free(b);
}

} // namespace

/*
 * Drives setclock objects with numbers, messages and scheduler polls, and checks which client
 * clocks fire, at what time and in what order. A Client is a small object owning a clock; when the
 * clock fires, clientFired appends its label and the setclock's current time to g_fired, which a
 * test takes with fired(). The callback reads the time from g_clockSource, which the fixture's
 * setclock() points at the box made last. Tests cover the time modes, objects sharing a name, one
 * setclock driving another, and changes made during a tick or from another thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kernel/objectmaker.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/objectstest.h"
#include "testatoms.h"
#include "testconsole.h"
#include "time/clocks.h"
#include "time/setclock.h"

namespace {

/* What the clients heard: "<label>@<setclock time during the call>". */
std::vector<std::string> g_fired;
// Shared by the callback and the tests. Making a second setclock moves it, so a client set on the
// first would then report the second one's time.
t_object *g_clockSource = nullptr;

// The object header has to stay the first member, because the pointer from object_alloc is used
// directly as a Client.
struct Client {
    t_object ob;
    long label;
    t_clock *clock;
    long action; /* 0 record; 1 re-set itself with delay 0; 2 free the setclock */
};

// The time is read and recorded before the action, since action 2 frees the setclock it is read
// from.
void clientFired(Client *c)
{
    char text[64];
    std::snprintf(text, sizeof text, "%ld@%g", c->label, setclock_fgettime(g_clockSource));
    g_fired.push_back(text);
    if (c->action == 1)
        setclock_fdelay(g_clockSource, c->clock, 0.0);
    else if (c->action == 2)
        object_free(g_clockSource);
}

t_class *clientClass()
{
    // The static makes the class once, on the first call, so later tests share it and do not
    // register the name again.
    static t_class *c = [] {
        t_class *made = class_new("setclocktest_client", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

class Setclock : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        g_fired.clear();
        g_clockSource = nullptr;
    }
    void TearDown() override
    {
        // The fixture owns the clients. A clock goes before its client, since the client is the
        // argument its callback would get, and both go before the base class tears down.
        for (Client *c : clients_) {
            clock_free(c->clock);
            object_free(c);
        }
        clients_.clear();
        // The external times outlive a test; without this reset the "ext" row in ModesAndLimits
        // could start from the times of another test.
        zov::time::setExternalTimes(0, 0);
        ObjectsTest::TearDown();
    }

    Client *client(long label, long action = 0)
    {
        auto *c = static_cast<Client *>(object_alloc(clientClass()));
        c->label = label;
        c->action = action;
        c->clock = clock_new(c, zov::asMethod(&clientFired));
        clients_.push_back(c);
        return c;
    }

    t_setclock *setclock(const std::string &box)
    {
        auto *x = reinterpret_cast<t_setclock *>(make(box));
        g_clockSource = &x->ob;
        return x;
    }

    // Sends the number to the left inlet as a float atom, so NAN and INFINITY can be sent just
    // like ordinary values.
    static void number(t_setclock *x, double f)
    {
        t_atom a = zovtest::floatAtom(f);
        sendAtoms(&x->ob, 0, gensym("float"), 1, &a);
    }

    // Takes the record and leaves it empty, so an expectation sees just what fired since the
    // previous call.
    std::vector<std::string> fired()
    {
        std::vector<std::string> f;
        f.swap(g_fired);
        return f;
    }

    std::vector<Client *> clients_;
};

TEST_F(Setclock, PassFiresInOrderAtTheirDueTimes)
{
    t_setclock *x = setclock("setclock sc_pass");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->mode, SETCLOCK_PASS);
    EXPECT_EQ(gensym("sc_pass")->s_thing, x);
    // All four delays count from the same time. The single number 10 then passes three due times,
    // and each client sees its own: 3 at 4, then 1 and 2 at 10 in the order they were set. The
    // client due at 20 stays waiting.
    setclock_fdelay(&x->ob, client(1)->clock, 10);
    setclock_fdelay(&x->ob, client(2)->clock, 10);
    setclock_fdelay(&x->ob, client(3)->clock, 4);
    setclock_fdelay(&x->ob, client(4)->clock, 20);
    number(x, 10);
    EXPECT_EQ(fired(), (std::vector<std::string>{"3@4", "1@10", "2@10"}));
    EXPECT_EQ(setclock_fgettime(&x->ob), 10);
    /* Going back fires nothing more; the time is the number. */
    number(x, 5);
    EXPECT_TRUE(fired().empty());
    EXPECT_EQ(setclock_gettime(&x->ob), 5);
    /* A client due at 20 is unset from outside: it never fires. */
    setclock_unset(&x->ob, clients_[3]->clock);
    number(x, 100);
    EXPECT_TRUE(fired().empty());
    /* "set" moves the time and ticks; "bang" sends the stored time. */
    watch(&x->ob, 0);
    // The time is 100 here, so a delay of 1 is due at 101, just where "set 101" arrives.
    setclock_fdelay(&x->ob, client(5)->clock, 1);
    send(&x->ob, 0, "set 101");
    EXPECT_EQ(fired(), (std::vector<std::string>{"5@101"}));
    send(&x->ob, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 float 101"}));
}

TEST_F(Setclock, ModesAndLimits)
{
    struct Case {
        const char *box;
        std::vector<double> numbers;
        double time;
    };
    // "add" sums the numbers: 3 + 4.5 - 1 = 6.5. "pass" keeps the last one, even a negative one.
    // NaN and infinity are ignored, so 3 stays, and in "ext" mode numbers do not move the time.
    const std::vector<Case> cases = {
        {"setclock sc_m1 add", {3, 4.5, -1}, 6.5},
        {"setclock sc_m2 pass", {3, 4.5, -1}, -1},
        {"setclock sc_m3", {3, NAN, INFINITY}, 3},
        {"setclock sc_m4 ext", {3, 4}, 0},
    };
    for (const Case &c : cases) {
        t_setclock *x = setclock(c.box);
        for (double n : c.numbers)
            number(x, n);
        EXPECT_EQ(x->time, c.time) << c.box;
        release(&x->ob);
    }
    t_setclock *x = setclock("setclock sc_lim mul 2");
    // The interval is held between 0.001 and 50000, so 0 and -3 both become 0.001 and 100000
    // becomes 50000.
    const std::vector<std::pair<const char *, double>> intervals = {{"0", 0.001}, {"100000", 50000}, {"7.5", 7.5}, {"-3", 0.001}};
    for (const auto &[text, expected] : intervals) {
        send(&x->ob, 1, text);
        EXPECT_EQ(x->interval, expected) << text;
    }
    send(&x->ob, 1, "5");
    // The increment is the interval over the factor, 5 / 2.
    EXPECT_EQ(x->increment, 2.5);
    setclock("setclock sc_bad nonsense");
    EXPECT_EQ(zovtest::consoleTexts().back(), "setclock: no mode nonsense");
    EXPECT_EQ(make("setclock"), nullptr);
    EXPECT_EQ(make("setclock 5"), nullptr);
    // An exact list of two lines works because the earlier reading has already taken the "no mode"
    // message.
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"setclock: bad arguments", "setclock: bad arguments"}));
}

TEST_F(Setclock, MulAdvancesIntervalOverFactor)
{
    // Polling at the present time first lets the later polls be counted from a scheduler that is
    // up to date.
    pollAt(systimer_gettime());
    double start = systimer_gettime();
    t_setclock *x = setclock("setclock sc_mul mul 2");
    double t0 = x->time;
    setclock_fdelay(&x->ob, client(1)->clock, 7);
    // Four polls 5 apart advance the time by 2.5 each, 10 in all. The client due at 7 falls
    // between the second step (5) and the third (7.5), and must still report t0 + 7.
    for (int step = 1; step <= 4; ++step)
        pollAt(start + 5 * step);
    EXPECT_DOUBLE_EQ(x->time, t0 + 4 * 2.5);
    char due[64];
    std::snprintf(due, sizeof due, "1@%g", t0 + 7);
    EXPECT_EQ(fired(), (std::vector<std::string>{due}));
}

TEST_F(Setclock, ShadowsPassOnAndTakeOver)
{
    t_setclock *owner = setclock("setclock sc_sh pass");
    // The name is already owned, so this one becomes a shadow: its mode is off and its numbers and
    // bangs act on the owner.
    t_setclock *shadow = setclock("setclock sc_sh add");
    EXPECT_EQ(shadow->master, owner);
    EXPECT_EQ(shadow->mode, SETCLOCK_NONE);
    number(shadow, 42);
    EXPECT_EQ(owner->time, 42);
    watch(&shadow->ob, 0);
    send(&shadow->ob, 0, "bang");
    EXPECT_EQ(heard(), (std::vector<std::string>{"0 float 42"}));
    // Freeing the owner hands the name to the shadow, which now takes the mode from its own
    // argument. It adds from 0, not from the owner's 42, so the number 3 gives 3.
    release(&owner->ob);
    EXPECT_EQ(gensym("sc_sh")->s_thing, shadow);
    EXPECT_EQ(shadow->master, nullptr);
    EXPECT_EQ(shadow->mode, SETCLOCK_ADD);
    number(shadow, 3);
    EXPECT_EQ(setclock_fgettime(&shadow->ob), 3);
    release(&shadow->ob);
    EXPECT_EQ(gensym("sc_sh")->s_thing, nullptr);
    /* A name bound to something else: made, inert. */
    gensym("sc_taken")->s_thing = gensym("sc_taken");
    t_setclock *inert = setclock("setclock sc_taken");
    ASSERT_NE(inert, nullptr);
    EXPECT_EQ(inert->mode, SETCLOCK_NONE);
    EXPECT_EQ(zovtest::consoleTexts().back(), "sc_taken in use");
    // The symbol outlives the test, so the made-up binding is removed by hand.
    gensym("sc_taken")->s_thing = nullptr;
}

TEST_F(Setclock, ClientsSetDuringADequeueWaitForTheNextUpdate)
{
    t_setclock *x = setclock("setclock sc_loop");
    // The client sets itself again with delay 0, so it is due at once, at 1. Were it taken up in
    // the same pass, the tick would never end.
    setclock_fdelay(&x->ob, client(1, 1)->clock, 1);
    number(x, 5);
    EXPECT_EQ(fired(), (std::vector<std::string>{"1@1"}));
    /* It was set at the time of its call (1) and fires at the next number, once. */
    number(x, 6);
    EXPECT_EQ(fired(), (std::vector<std::string>{"1@1"}));
}

TEST_F(Setclock, FreedByAClientFinishesTheTick)
{
    /* Made outside the fixture's list: a client frees it. */
    t_atom name = zovtest::symbolAtom("sc_free");
    auto *x = static_cast<t_setclock *>(newinstance(gensym("setclock"), 1, &name));
    ASSERT_NE(x, nullptr);
    g_clockSource = &x->ob;
    setclock_fdelay(&x->ob, client(1, 2)->clock, 1);
    // Due at 2, within the same number 5, but the first client frees the setclock at 1, so this
    // one must not fire. The name must also be unbound by the time the number returns.
    setclock_fdelay(&x->ob, client(2)->clock, 2);
    number(x, 5);
    EXPECT_EQ(fired(), (std::vector<std::string>{"1@1"}));
    EXPECT_EQ(gensym("sc_free")->s_thing, nullptr);
}

TEST_F(Setclock, ExternalJumpsMoveTheClients)
{
    t_setclock *x = setclock("setclock sc_ext ext");
    // Set at time 0, so due at 100. The move to 50 leaves 50 to go; the jump to 1050 shifts the
    // due time to 1100 instead of firing the client late.
    setclock_fdelay(&x->ob, client(1)->clock, 100);
    zov::time::setExternalTimes(50, 0);
    // In this mode the argument of "set" does not count: the message makes the object take up the
    // external time, 50.
    send(&x->ob, 0, "set 0");
    EXPECT_EQ(x->time, 50);
    EXPECT_TRUE(fired().empty());
    /* A jump of 1000: the client keeps its distance of 50 to the time. */
    zov::time::setExternalTimes(1050, 0);
    send(&x->ob, 0, "set 0");
    EXPECT_TRUE(fired().empty());
    zov::time::setExternalTimes(1100, 0);
    send(&x->ob, 0, "set 0");
    EXPECT_EQ(fired(), (std::vector<std::string>{"1@1100"}));
    EXPECT_EQ(getexttime(), 1100);
}

TEST_F(Setclock, FreeingADriverReturnsItsClocksToTheScheduler)
{
    t_setclock *driver = setclock("setclock sc_drv");
    t_setclock *driven = setclock("setclock sc_driven mul 1");
    send(&driven->ob, 0, "clock sc_drv");
    EXPECT_EQ(driven->driver, driver);
    // An unknown name brings a complaint but keeps the current driver, as the number sent to it
    // below shows by moving the driven time.
    send(&driven->ob, 0, "clock sc_none");
    EXPECT_EQ(zovtest::consoleTexts().back(), "sc_none not a setclock");
    double before = driven->time;
    number(driver, 0);
    EXPECT_GT(driven->time, before); /* the timer ran on the driver's time */
    release(&driver->ob);
    EXPECT_EQ(driven->driver, nullptr);
    EXPECT_NE(driven->timer->c_list.load(), nullptr); /* restarted on the scheduler */
}

/* Clients unset from the main thread while the setclock ticks on another thread. */
TEST_F(Setclock, UnsetFromAnotherThreadWhileTicking)
{
    t_setclock *x = setclock("setclock sc_threads");
    std::vector<Client *> list;
    for (long i = 0; i < 64; ++i)
        list.push_back(client(i));
    for (Client *c : list)
        setclock_fdelay(&x->ob, c->clock, static_cast<double>(c->label));
    std::atomic<bool> done{false};
    // Until the join, only this thread ticks and so runs the callbacks that write g_fired; the
    // main thread must leave the record alone.
    std::thread ticker([&] {
        for (int round = 0; round < 2000 && !done; ++round) {
            // Clients are set again as the rounds go on, so the main thread keeps finding waiting
            // clocks to unset.
            setclock_fdelay(&x->ob, list[round % 64]->clock, 1.0);
            zov::time::setclockNumber(x, static_cast<double>(round));
        }
    });
    // 7 and 64 share no factor, so the steps 0, 7, 14 and so on reach all 64 clients, in another
    // order than the ticker's. What fires depends on timing, so no output is compared; the test
    // has to run to its end.
    for (int round = 0; round < 2000; ++round)
        setclock_unset(&x->ob, list[(round * 7) % 64]->clock);
    done = true;
    // The join comes before the record is cleared and before the fixture frees the clocks the
    // ticker uses.
    ticker.join();
    g_fired.clear();
}

} // namespace

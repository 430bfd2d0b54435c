/*
 * Drives cord animations with a hand-moved clock and checks how they progress and end. The
 * CordAnimation fixture installs fake time and modifier sources, so time passes only when a test
 * or runAnimator adds to g_now. A test starts an animation through a jpatchline call, then either
 * ticks the animator or writes progress straight into the cord's animation record, and reads the
 * outcome from cordMotion or the record. SignalCord extends the fixture with a source whose probe
 * handlers log to g_probeCalls. The curved-cord transition has its own phase and tick function,
 * but runs on the same fake clock.
 */
#include <cmath>
#include <string>
#include <vector>

#include "cordtest.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "patcher/patcheranimator.h"
#include "patcher/patchlineanimation.h"
#include "patcher/patchlinegeometry.h"
#include "patcher/standins.h"
#include "testatoms.h"
#include "time/inputstate.h"
#include "zov/inputstate.h"

namespace {

using namespace zov::patcher;
using zovtest::CordTest;

// Milliseconds, handed to the animator through fakeNow. It stands still between explicit
// additions, which is what makes exact tick counts possible.
double g_now = 0;
double fakeNow() { return g_now; }

long g_modifiers = 0;
long fakeModifiers() { return g_modifiers; }

std::vector<std::string> g_probeCalls;

class CordAnimation : public CordTest {
protected:
    void SetUp() override
    {
        CordTest::SetUp();
        g_now = 5000;
        g_modifiers = 0;
        setAnimatorTime(&fakeNow);
        // The empty braces clear the members that are not set here, so nothing indeterminate is
        // installed.
        zov::time::InputSource s{};
        s.modifiers = &fakeModifiers;
        // The input source outlives a single test, so the one in place before is kept for TearDown
        // to put back.
        previousInput = zov::time::setInputSource(s);
        // Both boxes share x = 10 and b lies 90 lower, so a cord from a to b runs downwards.
        a = boxAt("obj-1", 10, 10);
        b = boxAt("obj-2", 10, 100);
        g_probeCalls.clear();
    }
    void TearDown() override
    {
        // The base tears down while the fakes are still installed, so whatever it runs still sees
        // the fake clock and modifiers. Only then are the earlier input source and the default
        // time restored.
        CordTest::TearDown();
        zov::time::setInputSource(previousInput);
        setAnimatorTime(nullptr);
    }
    /* Ticks the patcher's animator every 33 ms while it is set; answers the ticks. */
    int runAnimator()
    {
        t_object *animator = existingAnimator(patcher);
        int n = 0;
        // The cap of 1000 turns an animator that never disarms into a wrong count instead of a
        // hang.
        while (animator && animatorArmed(animator) && n < 1000) {
            // The tick comes before the clock moves, so the first one sees the very time at which
            // the animation was started.
            animatorTick(animator);
            ++n;
            g_now += 33;
        }
        return n;
    }
    /* Where a cord into inlet 0 of b ends. */
    void inletPoint(double &x, double &y)
    {
        // Measures with a throwaway cord, freed again below so that it does not stay in the
        // patcher. A failed ASSERT here leaves only this helper: the caller goes on with x and y
        // as it had set them.
        t_jpatchline *probe = cordOf({zovtest::objectAtom(patcher), zovtest::objectAtom(a), zovtest::longAtom(1),
                                      zovtest::objectAtom(b), zovtest::longAtom(0)});
        ASSERT_NE(probe, nullptr);
        jpatchline_getendpoint(probe, &x, &y);
        object_free(probe);
    }
    // Makes a cord with a source but no destination, by passing only patcher, box and outlet. The
    // points are flattened to x, y, x, y for the trail; with an empty list no trail is set at all.
    t_jpatchline *pendingFromA(std::vector<std::pair<double, double>> points)
    {
        t_jpatchline *line = cordOf({zovtest::objectAtom(patcher), zovtest::objectAtom(a), zovtest::longAtom(0)});
        std::vector<t_atom> trail;
        for (auto [px, py] : points) {
            trail.push_back(zovtest::floatAtom(px));
            trail.push_back(zovtest::floatAtom(py));
        }
        if (!trail.empty())
            jpatchline_settrail(line, static_cast<long>(trail.size()), trail.data());
        return line;
    }
    t_object *animator() { return existingAnimator(patcher); }
    // Null while the cord has no animation. A new wiggle replaces the record, so fetch it again
    // after starting one.
    t_jpatchline_animation *record(t_jpatchline *x) { return static_cast<t_jpatchline_animation *>(x->animation); }

    t_jbox *a = nullptr;
    t_jbox *b = nullptr;
    zov::time::InputSource previousInput{};
};

TEST_F(CordAnimation, AWiggleRunsItsTimeThenDropsItsRecord)
{
    t_jpatchline *line = pendingFromA({});
    ASSERT_EQ(jpatchline_completeconnection(line, b, 0), ZOV_ERR_NONE);
    EXPECT_EQ(line->animation, nullptr); // no user event: no animation
    jpatchline_wiggle(line, 350);
    ASSERT_NE(record(line), nullptr);
    EXPECT_TRUE(cordMotion(line).animating);
    // 0, 33 ... 330 are under 350 ms, then the last tick ends it.
    EXPECT_EQ(runAnimator(), 12);
    EXPECT_EQ(line->animation, nullptr);
    EXPECT_FALSE(cordMotion(line).animating);
    // Only the record is dropped when a wiggle ends; the cord itself stays, unlike one started by
    // jpatchline_free_animated.
    EXPECT_EQ(cordCount(), 1);
}

TEST_F(CordAnimation, AUserConnectionSnapsOnlyFromMoreThanTenPixels)
{
    double ex = 0, ey = 0;
    inletPoint(ex, ey);
    // The free end lies dx to the side of the inlet at the same height, so |dx| is the whole
    // distance. 20 and -11 exceed 10 and get a slide over the first quarter of the animation;
    // exactly 10 does not.
    struct Case {
        double dx;
        double snap;
    } cases[] = {{20, 0.25}, {-11, 0.25}, {10, 0}, {3, 0}};
    for (const Case &c : cases) {
        t_jpatchline *line = pendingFromA({{ex + c.dx, ey}});
        double fx = 0, fy = 0;
        // Taken before the connection is completed, because afterwards the cord ends at the inlet.
        // The record must remember this earlier point as the place the slide starts from.
        jpatchline_getendpoint(line, &fx, &fy);
        // Completing the connection inside a user interface event is what makes it animate; the
        // same call outside one leaves no record.
        eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, nullptr);
        ASSERT_EQ(jpatchline_completeconnection(line, b, 0), ZOV_ERR_NONE);
        eventcontext_end();
        t_jpatchline_animation *r = record(line);
        ASSERT_NE(r, nullptr) << c.dx;
        EXPECT_EQ(r->snapfraction, c.snap) << c.dx;
        EXPECT_EQ(r->endmoves, 1);
        EXPECT_EQ(r->startmoves, 0);
        EXPECT_EQ(r->x, fx);
        EXPECT_EQ(r->y, fy);
        // Freed so that the next case connects the same outlet and inlet afresh.
        object_free(line);
    }
}

TEST_F(CordAnimation, TheMovingEndSlidesThenTheCordWiggles)
{
    // u is the slide, progress / snap up to 1; t is the wiggle, (progress - snap) / (1 - snap),
    // and reads 1 while the slide is under way. With snap 0.25 and progress 0.625, u is 1 and t is
    // 0.375 / 0.75 = 0.5. A snap of 0 skips the slide, so t equals progress.
    struct Case {
        double snap;
        double progress;
        double u;
        double t;
    } cases[] = {
        {0.25, 0.0, 0.0, 1.0}, {0.25, 0.125, 0.5, 1.0}, {0.25, 0.25, 1.0, 0.0},
        {0.25, 0.625, 1.0, 0.5}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.4, 1.0, 0.4},
    };
    t_jpatchline *line = pendingFromA({});
    jpatchline_completeconnection(line, b, 0);
    for (const Case &c : cases) {
        // Starts a fresh record for the case. No tick runs before cordMotion reads it, so the
        // values written by hand stand.
        jpatchline_wiggle(line, 350);
        record(line)->snapfraction = c.snap;
        record(line)->progress = c.progress;
        record(line)->endmoves = 1;
        const CordMotion m = cordMotion(line);
        EXPECT_DOUBLE_EQ(m.u, c.u) << c.snap << " " << c.progress;
        EXPECT_DOUBLE_EQ(m.t, c.t) << c.snap << " " << c.progress;
        EXPECT_TRUE(m.endMoves);
    }
}

TEST_F(CordAnimation, AnAbandonedCordRetractsToItsPreviousMidpointThenIsFreed)
{
    // The last trail point is the loose end and the two before it become midpoints, hence a count
    // of 2 and a record holding (80, 140).
    t_jpatchline *line = pendingFromA({{30, 60}, {80, 60}, {80, 140}});
    jpatchline_free_animated(line, 350);
    // The cord must outlive the call, since it is still to be drawn while it retracts; the
    // record's freewhendone flag puts the freeing off to the end.
    ASSERT_EQ(cordCount(), 1);
    t_jpatchline_animation *r = record(line);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(object_attr_getlong(line, gensym("nummidpoints")), 2);
    EXPECT_EQ(r->x, 80);
    EXPECT_EQ(r->y, 140);
    EXPECT_EQ(r->endmoves, 1);
    EXPECT_EQ(r->freewhendone, 1);
    // Half way through, u is 0.5 while t still reads 1, so the retraction fills the whole duration
    // and no wiggle follows.
    r->progress = 0.5;
    EXPECT_DOUBLE_EQ(cordMotion(line).u, 0.5);
    EXPECT_DOUBLE_EQ(cordMotion(line).t, 1.0);
    // The last tick frees the cord, so neither line nor r may be used after this.
    runAnimator();
    EXPECT_EQ(cordCount(), 0);
}

TEST_F(CordAnimation, ACordFreedMidWiggleIsNotCalledAgain)
{
    t_jpatchline *line = pendingFromA({});
    jpatchline_completeconnection(line, b, 0);
    jpatchline_wiggle(line, 350);
    t_object *animator = existingAnimator(patcher);
    animatorTick(animator);
    object_free(line);
    // Freeing a cord must take its task off the animator, or the next tick would reach a dead
    // cord. The animator itself remains, and may need one more tick to find its list empty and
    // disarm.
    EXPECT_EQ(animatorTaskCount(animator), 0);
    EXPECT_LE(runAnimator(), 1);
}

TEST_F(CordAnimation, ANewWiggleReplacesTheRunningOne)
{
    t_jpatchline *line = pendingFromA({});
    jpatchline_completeconnection(line, b, 0);
    jpatchline_wiggle(line, 350);
    animatorTick(animator());
    g_now += 100;
    jpatchline_wiggle(line, 350);
    // A cord has one task at a time: the second call takes the place of the first instead of
    // adding to it.
    EXPECT_EQ(animatorTaskCount(animator()), 1);
    EXPECT_EQ(record(line)->progress, 0.0);
}

void probeMethod(t_object *, const char *name) { g_probeCalls.push_back(name); }
void signalStart(t_object *o) { probeMethod(o, "signal_startprobe"); }
void signalEnd(t_object *o) { probeMethod(o, "signal_endprobe"); }
// Stands in for a source's probe handler. *count comes in as the room in atoms and goes out as 1;
// the two numbers received are logged so that a test can check them.
void signalValue(t_object *, int fixed, long position, long *result, long *count, t_atom *atoms)
{
    g_probeCalls.push_back("signal_probevalue " + std::to_string(fixed) + " " + std::to_string(position));
    if (*count > 0)
        atom_setfloat(atoms, 0.5);
    *count = 1;
    *result = 0;
}
void signalIn(t_object *) {}
void noPaint(t_jpatchline *, t_object *, long, long) {}

// Adds two cords from a to b that differ in their outlet's type: signal leaves outlet 1, which is
// typed, and plain leaves outlet 0, which is not. Paint method, outlet type and handlers are all
// in place before the cords are made.
class SignalCord : public CordAnimation {
protected:
    void SetUp() override
    {
        CordAnimation::SetUp();
        jpatchline_addpaintmethod(gensym("signal"), reinterpret_cast<t_jpatchline_paintfn>(&noPaint), 1, 1);
        static_cast<t_outlet *>(jbox_getoutlet(a, 1))->o_type = gensym("signal");
        t_class *c = object_class(jbox_get_object(reinterpret_cast<t_object *>(a)));
        class_addmethod(c, zov::asMethod(&signalIn), "signal", ATOM_NOTCALLABLE, 0);
        // A handler's name is the outlet's type, an underscore and the probe message, so
        // startprobe on a signal cord reaches signal_startprobe. The methods are added to the
        // class, not to this one object.
        class_addmethod(c, zov::asMethod(&signalStart), "signal_startprobe", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&signalEnd), "signal_endprobe", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&signalValue), "signal_probevalue", ATOM_NOTCALLABLE, 0);
        signal = cordOf({zovtest::objectAtom(patcher), zovtest::objectAtom(a), zovtest::longAtom(1),
                         zovtest::objectAtom(b), zovtest::longAtom(0)});
        EXPECT_NE(signal, nullptr);
        plain = cordOf({zovtest::objectAtom(patcher), zovtest::objectAtom(a), zovtest::longAtom(0),
                        zovtest::objectAtom(b), zovtest::longAtom(1)});
    }
    long show(t_jpatchline *x, double v)
    {
        // A double does not pass through object_method's pointer-sized words: called directly.
        using Show = void (*)(t_jpatchline *, double, long *);
        // Show must match the method's real signature exactly, since nothing converts or checks
        // the arguments of a call through this pointer.
        auto show = reinterpret_cast<Show>(reinterpret_cast<void (*)()>(zgetfn(&x->ob, gensym("showprobe"))));
        long changed = 0;
        show(x, v, &changed);
        return changed;
    }
    t_jpatchline *signal = nullptr;
    t_jpatchline *plain = nullptr;
};

TEST_F(SignalCord, TheProbePhaseAdvancesOnValuesAndWrapsAt32)
{
    ASSERT_TRUE(paintsAs(signal, gensym("signal")));
    // Nonzero values advance the phase, NaN and negatives included, while 0.0 leaves it alone. The
    // first 0.0 still reports a change, but a 0.0 after 0.5 does not.
    struct Step {
        double value;
        int phase;
        long changed;
    } steps[] = {{0.0, 0, 1}, {0.5, 1, 1}, {0.0, 1, 0}, {NAN, 2, 1}, {-3, 3, 1}};
    for (const Step &s : steps) {
        EXPECT_EQ(show(signal, s.value), s.changed) << s.value;
        EXPECT_EQ(signal->probephase, s.phase) << s.value;
    }
    // Runs 28 times, from phase 3 to 31, the highest one; the next value wraps to 0.
    for (int i = 3; i < 31; ++i)
        show(signal, 0.5);
    EXPECT_EQ(signal->probephase, 31);
    show(signal, 0.5);
    EXPECT_EQ(signal->probephase, 0);
    // Moves the phase to 1, so that exitprobe has something to reset.
    show(signal, 1);
    long changed = 0;
    object_method(signal, gensym("exitprobe"), &changed);
    EXPECT_EQ(signal->probephase, 0);
    EXPECT_EQ(changed, 1);
}

TEST_F(SignalCord, ACordThatDoesNotPaintAsSignalKeepsItsPhase)
{
    EXPECT_EQ(show(plain, 1.0), 0);
    long changed = 0;
    object_method(plain, gensym("exitprobe"), &changed);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(plain->probephase, 0);
}

TEST_F(SignalCord, ProbesAskTheSourceUnderItsOutletsType)
{
    // Starts at a value that neither outcome gives, so that 0 and -1 below are known to be written
    // by the call.
    long result = 5;
    object_method(signal, gensym("startprobe"), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(signal->probing, 1);
    t_atom value[4];
    long count = 4;
    object_method(signal, gensym("getprobevalue"), nullptr, &count, value);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(atom_getfloat(value), 0.5);
    object_method(signal, gensym("endprobe"));
    EXPECT_EQ(signal->probing, 0);
    object_method(signal, gensym("endprobe")); // not probing: nothing is asked
    object_method(plain, gensym("startprobe"), &result);
    EXPECT_EQ(result, -1); // an untyped outlet has no type to ask under
    count = 4;
    object_method(plain, gensym("getprobevalue"), nullptr, &count, value);
    EXPECT_EQ(count, 0);
    object_method(signal, gensym("startprobe"), &result);
    object_free(signal); // freeing a probing cord ends its probe
    // The repeated endprobe and both messages to plain add no entry, and the last signal_endprobe
    // comes from object_free alone.
    EXPECT_EQ(g_probeCalls, (std::vector<std::string>{"signal_startprobe", "signal_probevalue -1 2",
                                                      "signal_endprobe", "signal_startprobe", "signal_endprobe"}));
}

TEST_F(CordAnimation, PulsatingSetsTheFlagAndTellsTheViews)
{
    t_atom pa = zovtest::objectAtom(patcher);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &pa));
    t_jpatchline *line = pendingFromA({});
    jpatchline_completeconnection(line, b, 0);
    // The flag is passed as a pointer-sized word and stored as 0 or 1, so 7 becomes 1. Both calls
    // notify the view once.
    object_method(line, gensym("pulsate"), reinterpret_cast<void *>(7));
    EXPECT_EQ(line->pulsate, 1);
    object_method(line, gensym("pulsate"), reinterpret_cast<void *>(0));
    EXPECT_EQ(line->pulsate, 0);
    std::vector<std::string> n = viewNotifications(view);
    EXPECT_EQ(std::count(n.begin(), n.end(), "linenotify pulsate"), 2);
    object_free(view);
}

struct TransitionCase {
    long value;
    long modifiers;
    double duration;
};

TEST_F(CordAnimation, TheCurvedCordsTransitionRunsItsDuration)
{
    // Value 1 takes 1000 ms and value 0 takes 500; with shift held both take 2500.
    const TransitionCase cases[] = {{1, 0, 1000}, {0, 0, 500}, {1, MODIFIER_SHIFT, 2500}, {0, MODIFIER_SHIFT, 2500}};
    for (const TransitionCase &c : cases) {
        g_modifiers = c.modifiers;
        const double began = g_now;
        startCurveTransition(c.value);
        // Below the starting phase of 0, so that the first strict comparison holds.
        double last = -1;
        int ticks = 0;
        while (curveTransitionPhase() < 1 && ticks < 1000) {
            EXPECT_GT(curveTransitionPhase(), last);
            last = curveTransitionPhase();
            g_now += 33;
            curveTransitionTick();
            ++ticks;
        }
        // The run may overshoot by less than one step: 1000 ms takes 31 ticks, 1023 ms, and 500 ms
        // takes 16 ticks, 528 ms.
        EXPECT_GE(g_now - began, c.duration) << c.value << " " << c.modifiers;
        EXPECT_LT(g_now - began, c.duration + 33) << c.value << " " << c.modifiers;
    }
}

TEST_F(CordAnimation, TheTransitionDoesNotRunAtStartUpAndRedrawsEveryCordWhenItDoes)
{
    t_atom pa = zovtest::objectAtom(patcher);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &pa));
    t_jpatchline *line = pendingFromA({});
    jpatchline_completeconnection(line, b, 0);
    eventcontext_begin(EVENTCONTEXT_CLASS_STARTUP, 0, 0, nullptr);
    startCurveTransition(1);
    eventcontext_end();
    // A phase of 1 means that no transition is running, which is also how the loops here detect
    // the end.
    EXPECT_EQ(curveTransitionPhase(), 1.0);
    // Delivers notifications left over from building the cord, so that the count taken next is a
    // steady baseline.
    zovtest::runQueues();
    const auto changes = [&] {
        std::vector<std::string> n = viewNotifications(view);
        return std::count(n.begin(), n.end(), "linenotify linechanged");
    };
    const long before = changes();
    startCurveTransition(1);
    EXPECT_EQ(curveTransitionPhase(), 0.0);
    // The cord has no animation record here, as it was connected outside a user event; the running
    // transition alone makes it count as animating.
    EXPECT_TRUE(cordMotion(line).animating);
    // The redraw notice goes through the queue, so it reaches the view only once the queue is run.
    zovtest::runQueues();
    EXPECT_EQ(changes(), before + 1);
    while (curveTransitionPhase() < 1) {
        g_now += 33;
        curveTransitionTick();
    }
    EXPECT_FALSE(cordMotion(line).animating);
    object_free(view);
}

} // namespace

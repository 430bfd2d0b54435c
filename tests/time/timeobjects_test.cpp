/*
 * Checks time objects, which hold a time value for an owner, convert it between ticks and
 * milliseconds, and call the owner back when it has passed. The fixture makes a Sequencer with an
 * "interval" object whose callback adds the clock's time to calls. Values arrive through setTo or
 * the owner's attribute; a fixed unit such as ms is timed on the clock, others on the map. Most of
 * this uses the global map, which outlives each test, so tests that change its tempo or signature
 * set them back and TearDown pauses it.
 */
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "object/attributeapi.h"
#include "object/attributes.h"
#include "testatoms.h"
#include "time/timeobjects.h"
#include "timemaptest.h"

namespace {

using zovtest::longAtom;
using zovtest::symbolAtom;

/* An owner with a time attribute "interval", a mirrored "intervalms" and the companions. */
struct Sequencer {
    t_object ob;
    double intervalms;
    // Belongs to the fixture and outlives the owner, so a callback can write to it for as long as
    // the owner exists.
    std::vector<double> *calls;
};

// Records milliseconds of scheduler time, not ticks, whichever way the call was scheduled.
void sequencerTick(Sequencer *x, long) { x->calls->push_back(clock_gettime()); }

/* An owner frees its time objects: its interface, freed with it, leaves them. */
void sequencerFree(Sequencer *x)
{
    // A test that makes a time object under another name must add the name here. Names the owner
    // does not have are skipped, so an owner without time objects can be freed too.
    for (const char *name : {"interval", "grid", "cue"})
        if (t_timeobject *t = time_getnamed(&x->ob, gensym(name)))
            object_free(t);
}

t_class *sequencerClass()
{
    // The class is made and registered on the first call, and later calls return the same one.
    static t_class *c = [] {
        t_class *made = class_new("timeobjects_sequencer", nullptr, zov::asMethod(&sequencerFree), sizeof(Sequencer),
                                  nullptr, 0);
        // time_listen finds this attribute by its name and writes the milliseconds there.
        class_addattr(made, attr_offset_new("intervalms", gensym("float64"), 0, nullptr, nullptr,
                                            offsetof(Sequencer, intervalms)));
        // Besides "interval" this adds the companion attributes, such as "defer", "eventlist" and
        // "transport", that a test below sets on the owner.
        class_time_addattr(made, "interval", "Interval", 0x20 | 0x100 | 0x200);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

class TimeObjects : public zovtest::TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        owner = static_cast<Sequencer *>(object_alloc(sequencerClass()));
        owner->calls = &calls;
        interval = time_new(&owner->ob, gensym("interval"), zov::asMethod(&sequencerTick), 0x10 | 0x20);
        ASSERT_NE(interval, nullptr);
    }

    void TearDown() override
    {
        // Stops the shared map before the owner goes, so the next test does not find it running.
        itm_pause(itm_getglobal());
        // Frees the interval object as well, through sequencerFree.
        object_free(owner);
        TimeTest::TearDown();
    }

    // Takes the atoms by value because time_setvalue wants a pointer it could write through. The
    // selector is null, so the list alone is the value.
    void setTo(std::vector<t_atom> atoms)
    {
        time_setvalue(interval, nullptr, static_cast<long>(atoms.size()), atoms.data());
    }

    void playTo(double ms)
    {
        for (double t = std::floor(systimer_gettime()) + 1; t <= ms; t += 1)
            pollAt(t);
    }

    std::vector<double> calls;
    Sequencer *owner = nullptr;
    t_timeobject *interval = nullptr;
};

TEST_F(TimeObjects, KeepTheValueAndWhetherItsUnitIsFixed)
{
    EXPECT_EQ(time_getnamed(&owner->ob, gensym("interval")), interval);
    EXPECT_EQ(time_getitm(interval), itm_getglobal());
    setTo({symbolAtom("4n")});
    EXPECT_DOUBLE_EQ(time_getticks(interval), 480);
    EXPECT_FALSE(time_isfixedunit(interval));
    EXPECT_DOUBLE_EQ(time_getms(interval), 500);
    setTo({longAtom(250), symbolAtom("ms")});
    EXPECT_TRUE(time_isfixedunit(interval));
    EXPECT_DOUBLE_EQ(time_getms(interval), 250);
    // A unit that cannot be read leaves both the value and its fixed flag as they were.
    setTo({symbolAtom("zzz")});
    EXPECT_DOUBLE_EQ(time_getms(interval), 250);
    EXPECT_TRUE(time_isfixedunit(interval));
    /* A selector is the first atom of the value. */
    time_setvalue(interval, gensym("8n"), 0, nullptr);
    EXPECT_DOUBLE_EQ(time_getticks(interval), 240);
}

TEST_F(TimeObjects, ScheduleFixedValuesOnTheClockAndOthersOnTheMap)
{
    setTo({longAtom(100), symbolAtom("ms")});
    time_schedule(interval, nullptr);
    playTo(150);
    // The call comes at exactly 100, since a fixed value does not depend on the map, which has not
    // been started yet.
    EXPECT_EQ(calls, (std::vector<double>{100}));

    itm_resume(itm_getglobal());
    setTo({symbolAtom("4n")});
    time_schedule(interval, nullptr);
    playTo(700);
    ASSERT_EQ(calls.size(), 2u);
    // The map starts at 150 ms and a quarter note takes 500, hence 650. One millisecond is allowed
    // for the polling step.
    EXPECT_NEAR(calls[1], 650, 1.0);
    time_schedule(interval, nullptr);
    // Without the stop, this call would come near 1200 ms, well before the polling ends.
    time_stop(interval);
    playTo(1300);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(TimeObjects, QuantizeToTheNextMultiple)
{
    t_timeobject *grid = time_new(&owner->ob, gensym("grid"), nullptr, 0);
    t_atom q[] = {symbolAtom("4n")};
    time_setvalue(grid, nullptr, 1, q);
    struct Case {
        double position, value, expected;
    };
    // The result is the wait from the present position, not the tick to reach. From 100, a value
    // of 480 aims at 580 and is drawn to the grid line at 480, a wait of 380. From 400, a value of
    // 0 waits 80 for the same line.
    for (Case c : {Case{100, 480, 380}, Case{0, 480, 480}, Case{100, 100, 380}, Case{400, 0, 80}}) {
        // The old position is the map's present one, so each case starts from its own position
        // whatever the last one left.
        itm_seek(itm_getglobal(), itm_getticks(itm_getglobal()), c.position);
        t_atom v[] = {zovtest::floatAtom(c.value), symbolAtom("ticks")};
        setTo({v[0], v[1]});
        EXPECT_DOUBLE_EQ(time_calcquantize(interval, itm_getglobal(), grid), c.expected) << c.position << " " << c.value;
    }
    itm_seek(itm_getglobal(), itm_getticks(itm_getglobal()), 0);
}

TEST_F(TimeObjects, LimitCallsToOneAnInterval)
{
    setTo({longAtom(100), symbolAtom("ms")});
    time_schedule_limit(interval, nullptr); /* at 0: at once */
    pollAt(30);
    time_schedule_limit(interval, nullptr); /* too soon: waits for 100 */
    time_schedule_limit(interval, nullptr); /* already waiting: nothing */
    playTo(150);
    EXPECT_EQ(calls, (std::vector<double>{0, 100}));
    playTo(210);
    time_schedule_limit(interval, nullptr); /* the tick moved the next allowed time to 200 */
    // Checked without another poll: at 210 the allowed time of 200 has passed, so the callback
    // runs inside the call itself.
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(TimeObjects, MirrorTheValueInMillisecondsAndFollowTheTempo)
{
    setTo({symbolAtom("4n")});
    // Fills in the mirror at once: a quarter note at 120 is 500 ms.
    time_listen(interval, gensym("intervalms"), 0);
    EXPECT_DOUBLE_EQ(owner->intervalms, 500);
    // The value itself is not set again; the tempo change alone makes the quarter note 1000 ms and
    // updates the mirror.
    object_attr_setfloat(itm_getglobal(), gensym("tempo"), 60.0);
    EXPECT_DOUBLE_EQ(owner->intervalms, 1000);
    setTo({symbolAtom("8n")});
    EXPECT_DOUBLE_EQ(owner->intervalms, 500);
    object_attr_setfloat(itm_getglobal(), gensym("tempo"), 120.0);
}

TEST_F(TimeObjects, TheTimeAttributeSetsAndFormatsTheValue)
{
    t_atom value[] = {longAtom(1), longAtom(2), longAtom(3)};
    EXPECT_EQ(object_attr_setvalueof(owner, gensym("interval"), 3, value), 0);
    // Read as a length, counted from zero: 1 bar of 1920, 2 beats of 480 and 3 units make 2883.
    EXPECT_DOUBLE_EQ(time_getticks(interval), 2883);
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(owner, gensym("interval"), &ac, &av), 0);
    // Reading gives one atom more than was written, because the unit's name follows the three
    // numbers.
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(av[0].a_w.w_long, 1);
    EXPECT_EQ(av[2].a_w.w_long, 3);
    EXPECT_EQ(av[3].a_w.w_sym, gensym("bars.beats.units"));
    sysmem_freeptr(av);

    t_atom on[] = {longAtom(1)};
    object_attr_setvalueof(owner, gensym("defer"), 1, on);
    // The value set on the owner ends up in the time object's own field.
    EXPECT_EQ(interval->defer, 1);
    t_atom list[] = {symbolAtom("chorus")};
    object_attr_setvalueof(owner, gensym("eventlist"), 1, list);
    EXPECT_EQ(object_attr_getsym(owner, gensym("eventlist")), gensym("chorus"));

    t_atom transport[] = {symbolAtom("timeobjects_transport")};
    object_attr_setvalueof(owner, gensym("transport"), 1, transport);
    // Naming a transport moves the time object from the global map to the map of that name.
    EXPECT_EQ(itm_getname(time_getitm(interval)), gensym("timeobjects_transport"));
    EXPECT_EQ(object_attr_getsym(owner, gensym("transport")), gensym("timeobjects_transport"));
}

TEST_F(TimeObjects, AccessorsOfAMissingTimeObjectAnswerAnError)
{
    // Allocated without time_new, so the class has the attribute but this owner has no time object
    // behind it.
    auto *bare = static_cast<Sequencer *>(object_alloc(sequencerClass()));
    long ac = 0;
    t_atom *av = nullptr;
    EXPECT_NE(object_attr_getvalueof(bare, gensym("interval"), &ac, &av), 0);
    t_atom value[] = {longAtom(5)};
    // Setting must get through the missing object too; only the getter's error code is checked.
    object_attr_setvalueof(bare, gensym("interval"), 1, value);
    sysmem_freeptr(av);
    object_free(bare);
}

TEST_F(TimeObjects, PositionsFollowASignatureChange)
{
    // These flags make the value a position, where bars and beats count from one: 3.1.0 is two
    // whole bars in, 2 times 1920.
    t_timeobject *cue = time_new(&owner->ob, gensym("cue"), zov::asMethod(&sequencerTick), 0x10 | 0x20 | 0x1 | 0x80);
    t_atom at[] = {symbolAtom("3.1.0")};
    time_setvalue(cue, nullptr, 1, at);
    EXPECT_DOUBLE_EQ(time_getticks(cue), 3840);
    // The value is kept as bars and beats, so the same 3.1.0 is now two bars of 1440 ticks.
    itm_settimesignature(itm_getglobal(), 3, 4);
    EXPECT_DOUBLE_EQ(time_getticks(cue), 2880); /* bar 3 of 3/4 */
    itm_settimesignature(itm_getglobal(), 4, 4);
    EXPECT_DOUBLE_EQ(time_getticks(cue), 3840);
}

} // namespace

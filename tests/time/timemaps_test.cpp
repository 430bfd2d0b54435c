/*
 * Checks a time map's transport: its tempo, position, signature, names, references, outside clock
 * sources and the record it fills for hosts. Tests change a map through calls, attributes or a
 * source's notifications and read the result back through the getters. The position is worked out
 * from scheduler time when asked for, so advanceTo is enough and no clock has to run. The fixture
 * frees its map after each test, so a test that frees it early must put another in its place.
 */
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "object/attributeapi.h"
#include "object/notify.h"
#include "object/registration.h"
#include "timemaptest.h"

namespace {

using zovtest::TimeMapTest;

using TimeMaps = TimeMapTest;

TEST_F(TimeMaps, StartStoppedAtZeroIn44At120)
{
    long num = 0, den = 0;
    itm_gettimesignature(map, &num, &den);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(den, 4);
    EXPECT_DOUBLE_EQ(itm_gettempo(map), 120);
    EXPECT_DOUBLE_EQ(itm_getticks(map), 0);
    EXPECT_EQ(itm_getstate(map), 0);
    EXPECT_DOUBLE_EQ(itm_getsr(map), 44100);
    // The attribute and the getter must give the same sample rate.
    EXPECT_DOUBLE_EQ(object_attr_getfloat(map, gensym("sr")), 44100);
    EXPECT_EQ(object_attr_getlong(map, gensym("externalsync")), 0);
}

TEST_F(TimeMaps, AdvancesFromSchedulerTimeAtItsTempo)
{
    itm_resume(map);
    EXPECT_EQ(itm_getstate(map), 1);
    advanceTo(1000);
    // 120 beats a minute are 2 a second, and a beat has 480 ticks, so one second gives 960.
    EXPECT_NEAR(itm_getticks(map), 960, 1.0);

    object_attr_setfloat(map, gensym("tempo"), 60.0);
    EXPECT_NEAR(itm_getticks(map), 960, 1.0); /* the ticks reached so far stay */
    advanceTo(2000);
    // The second at the new tempo adds 480 to the 960 reached before. Working out the whole time
    // at 60 would give 960 instead.
    EXPECT_NEAR(itm_getticks(map), 1440, 1.0); /* half the rate from then on */

    itm_pause(map);
    double stopped = itm_getticks(map);
    advanceTo(3000);
    // Compared exactly, since a paused map must not drift at all as time goes on.
    EXPECT_DOUBLE_EQ(itm_getticks(map), stopped);
}

TEST_F(TimeMaps, RefusesATempoOfZeroOrLess)
{
    for (double bad : {0.0, -5.0}) {
        object_attr_setfloat(map, gensym("tempo"), bad);
        EXPECT_DOUBLE_EQ(itm_gettempo(map), 120) << bad;
        std::vector<std::string> lines = zovtest::consoleTexts();
        // One line in each round: the message of the first bad value must be gone from the console
        // when the second is tried.
        ASSERT_EQ(lines.size(), 1u) << bad;
        EXPECT_NE(lines[0].find("cannot set master clock tempo negative or zero"), std::string::npos);
    }
}

// A client hears of the map by attaching to it and having a "notify" method; this one writes down
// the message names in order.
TEST_F(TimeMaps, NotifiesStartAndStopToItsClients)
{
    struct Listener {
        t_object ob;
        // Points to the test's own vector, because object_alloc gives raw object memory in which a
        // vector member would not be constructed.
        std::vector<std::string> *heard;
    };
    static t_class *c = [] {
        t_class *made = class_new("timemaps_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
        // The plus sign turns the lambda into a plain function pointer, which asMethod can take.
        class_addmethod(made, zov::asMethod(+[](Listener *x, t_symbol *, t_symbol *msg, void *, void *) {
                            x->heard->push_back(msg->s_name);
                            return ZOV_ERR_NONE;
                        }),
                        "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    std::vector<std::string> heard;
    auto *listener = static_cast<Listener *>(object_alloc(c));
    // Set before attaching, so that the first notification already finds somewhere to write.
    listener->heard = &heard;
    object_attach_byptr(listener, map);
    itm_resume(map);
    itm_pause(map);
    itm_settimesignature(map, 3, 4);
    // The same signature again changes nothing, so only one "timesigchanged" is heard.
    itm_settimesignature(map, 3, 4);
    EXPECT_EQ(heard, (std::vector<std::string>{"start", "stop", "timesigchanged"}));
    // Detached before it is freed, so the map keeps no client that is gone.
    object_detach_byptr(listener, map);
    object_free(listener);
}

TEST_F(TimeMaps, FindsMapsByNameAndScheduler)
{
    EXPECT_EQ(itm_getnamed(gensym(""), nullptr, nullptr, 0), itm_getglobal());
    EXPECT_EQ(itm_getnamed(gensym("<default>"), nullptr, nullptr, 0), itm_getglobal());
    EXPECT_EQ(itm_getnamed(itm_getname(map), nullptr, nullptr, 0), map);

    t_scheduler *other = scheduler_new();
    // The last argument decides whether a missing map is made (1) or only looked up (0). The same
    // name on another scheduler is another map.
    t_itm *second = itm_getnamed(itm_getname(map), other, nullptr, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, map);
    EXPECT_EQ(itm_getnamed(itm_getname(map), other, nullptr, 0), second);

    /* Freeing the first map of a name leaves the other in the table. */
    t_symbol *name = itm_getname(map);
    // The name was read beforehand because the map is gone after this. The replacement gives
    // TearDown a valid map to free.
    object_free(map);
    map = itm_new(gensym("timemaps_replacement"), nullptr, nullptr);
    EXPECT_EQ(itm_getnamed(name, other, nullptr, 0), second);
    // The lookup must not fall back to the map that has this name on the other scheduler.
    EXPECT_EQ(itm_getnamed(name, nullptr, nullptr, 0), nullptr);
    object_free(second);
    object_free(other);
}

// Making a map does not count as a reference: two references need two releases, and the second
// frees the map, so the test does not call object_free.
TEST_F(TimeMaps, ReferencesKeepAMapUntilTheLastIsDropped)
{
    t_itm *counted = itm_new(gensym("timemaps_counted"), nullptr, nullptr);
    itm_reference(counted);
    itm_reference(counted);
    itm_dereference(counted);
    EXPECT_EQ(itm_getnamed(gensym("timemaps_counted"), nullptr, nullptr, 0), counted);
    itm_dereference(counted);
    EXPECT_EQ(itm_getnamed(gensym("timemaps_counted"), nullptr, nullptr, 0), nullptr);
}

TEST_F(TimeMaps, ANewlyNamedSourceReportsAStoppedTransportAt127)
{
    // Naming an unknown source creates it. Nobody has filled in its functions, so the map reports
    // the values such a source starts with.
    itm_clocksource_assign(map, gensym("timemaps_unfilled"));
    EXPECT_DOUBLE_EQ(itm_gettempo(map), 127);
    EXPECT_DOUBLE_EQ(itm_getticks(map), 0);
    EXPECT_EQ(itm_getstate(map), 0);
    EXPECT_EQ(object_attr_getlong(map, gensym("externalsync")), 1);
    EXPECT_EQ(object_attr_getsym(map, gensym("clocksource")), gensym("timemaps_unfilled"));
    long count = 0;
    t_symbol **names = nullptr;
    // The caller frees the array, so the names are copied out first.
    itm_getclocksources(&count, &names);
    std::vector<std::string> listed;
    for (long i = 0; i < count; ++i)
        listed.push_back(names[i]->s_name);
    sysmem_freeptr(names);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "timemaps_unfilled"), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "internal"), listed.end());
    // Going back to the default source ends the external sync.
    itm_clocksource_assign(map, gensym("default"));
    EXPECT_EQ(object_attr_getlong(map, gensym("externalsync")), 0);
}

/* A source outside the time layer, as a host sequencer would provide one. */
struct FakeHost {
    // Static, because the source's functions are plain pointers whose lambdas cannot capture
    // anything. The test changes these values and the map sees them at its next question.
    static inline double ticks = 0;
    static inline long running = 0;
    static inline double tempo = 100;
    static inline long numerator = 7;
    static inline long denominator = 8;
};

TEST_F(TimeMaps, FollowsAFilledSourceAndItsNotifications)
{
    // The 1 creates the source. Its functions are filled in before the map is assigned to it, so
    // the map starts with the host's answers.
    t_itm_clocksource *source = itm_clocksource_getnamed(gensym("timemaps_host"), 1);
    source->getticks = [](t_itm_clocksource *, t_itm *, double *t) { *t = FakeHost::ticks; };
    source->getstate = [](t_itm_clocksource *, t_itm *) { return FakeHost::running; };
    source->gettempo = [](t_itm_clocksource *, t_itm *, double *bpm) { *bpm = FakeHost::tempo; };
    source->gettimesignature = [](t_itm_clocksource *, t_itm *, long *n, long *d) {
        *n = FakeHost::numerator;
        *d = FakeHost::denominator;
    };
    source->getsr = [](t_itm_clocksource *, t_itm *, double *rate) { *rate = 48000; };
    itm_clocksource_assign(map, gensym("timemaps_host"));
    FakeHost::ticks = 960;
    // No notification was sent: the map asks the source for the position on each call.
    EXPECT_DOUBLE_EQ(itm_getticks(map), 960);
    EXPECT_DOUBLE_EQ(itm_gettempo(map), 100);
    EXPECT_DOUBLE_EQ(itm_getsr(map), 48000);
    long num = 0, den = 0;
    itm_gettimesignature(map, &num, &den);
    EXPECT_EQ(num, 7);
    EXPECT_EQ(den, 8);

    /* The host starts: a clock set on the map is scheduled from the host's position. */
    FakeHost::running = 1;
    int dummy = 1;
    object_notify(source, gensym("updatestate"), &dummy);
    EXPECT_EQ(itm_getstate(map), 1);
    double tempo = 150;
    // The value sent is 150 but the source still answers 100, and the source's answer is the one
    // that counts.
    object_notify(source, gensym("tempo"), &tempo);
    EXPECT_DOUBLE_EQ(object_attr_getfloat(map, gensym("tempo")), 100); /* still what the host reports */
    FakeHost::numerator = 3;
    FakeHost::denominator = 4;
    // The new signature, 3/4, then the tick and the bar at which it begins.
    t_itm_timesigchange change{3, 4, 1920, 2};
    object_notify(source, gensym("timesigchanged"), &change);
    t_atom_long bars = 0, beats = 0;
    double units = 0;
    // Three beats after 1920 make one full bar of 3/4, so this is the first beat of bar 3.
    itm_tickstobarbeatunits(map, &bars, &beats, &units, 1, 1920 + 480 * 3);
    EXPECT_EQ(bars, 3); /* the host's own origin: bar 2 at 1920 */
    EXPECT_EQ(beats, 1);
    itm_clocksource_assign(map, gensym(""));
}

// With the bar count reset, a new signature starts a bar where it is set. A 4/4 bar has 1920
// ticks, so 1920 begins bar 2. At 2000, 80 ticks later, the new bar is still number 2, but at
// 2400, a full beat in, it is number 3.
TEST_F(TimeMaps, ChangesOfSignatureSetTheirOrigin)
{
    struct Case {
        double at;
        t_atom_long bar;
    };
    for (Case c : {Case{1920, 2}, Case{2000, 2}, Case{2400, 3}}) {
        SCOPED_TRACE(c.at);
        // A new map for each case, since the signature and its origin would carry over to the
        // next.
        t_itm *x = itm_new(gensym("timemaps_origin"), nullptr, nullptr);
        object_attr_setlong(x, gensym("resetbarcount"), 1);
        itm_seek(x, 0, c.at);
        itm_settimesignature(x, 3, 4);
        t_atom_long bars = 0, beats = 0;
        double units = 0;
        itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, c.at);
        EXPECT_EQ(bars, c.bar);
        EXPECT_EQ(beats, 1);
        EXPECT_DOUBLE_EQ(units, 0);
        itm_tickstobarbeatunits(x, &bars, &beats, &units, 1, c.at + 3 * 480);
        EXPECT_EQ(bars, c.bar + 1); /* a bar of the new meter later */
        EXPECT_EQ(beats, 1);
        object_free(x);
    }
}

TEST_F(TimeMaps, RefusesSignaturesWithoutABeat)
{
    struct Sig {
        long num, den;
    };
    // A numerator of zero or less, and a denominator that is negative or far too large, are
    // refused with one console line, and 4/4 stays.
    for (Sig s : {Sig{0, 0}, Sig{-3, 4}, Sig{4, 100000}, Sig{4, -1}}) {
        itm_settimesignature(map, s.num, s.den);
        long num = 0, den = 0;
        itm_gettimesignature(map, &num, &den);
        EXPECT_EQ(num, 4) << s.num << "/" << s.den;
        EXPECT_EQ(den, 4) << s.num << "/" << s.den;
        EXPECT_EQ(zovtest::consoleTexts().size(), 1u);
    }
    // A denominator of zero is not refused: it is taken as 1, and the numerator is still used.
    itm_settimesignature(map, 5, 0);
    long num = 0, den = 0;
    itm_gettimesignature(map, &num, &den);
    EXPECT_EQ(num, 5);
    EXPECT_EQ(den, 1);
}

TEST_F(TimeMaps, FillsTheHostSyncRecord)
{
    // Code that reads the record by byte offset depends on its layout, so a field added before the
    // tempo stops the build here.
    static_assert(offsetof(t_itm_hostsync, tempo) == 120);
    // The shared record is found through the symbol's s_thing and belongs to the global map.
    auto *record = static_cast<t_itm_hostsync *>(gensym("##plugsync_host##")->s_thing);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->map, itm_getglobal());
    EXPECT_EQ(record->numerator, 4);
    EXPECT_FLOAT_EQ(record->quartersperbeat, 1.0f);

    // 2520 ticks are one 4/4 bar of 1920, one beat of 480 and 120 more: bar 2, beat 2, a quarter
    // of the way through the beat, or 5.25 quarters from the start.
    itm_seek(map, 0, 2400 + 120);
    t_itm_hostsync own{};
    own.map = map;
    // Both fields start with other values to show that itm_syncproc overwrites them and does not
    // add to them.
    own.flags = 0x100;
    own.zero8 = 5;
    itm_syncproc(&own);
    EXPECT_EQ(own.bar, 2);
    EXPECT_EQ(own.beat, 2);
    EXPECT_DOUBLE_EQ(own.beatfraction, 120.0 / 480.0);
    EXPECT_DOUBLE_EQ(own.quarters, 2520.0 / 480.0);
    // At 120 a quarter lasts half a second, which is 22050 samples.
    EXPECT_DOUBLE_EQ(own.samplesperquarter, 44100.0 * 60 / 120);
    EXPECT_EQ(own.flags, 0x1e);
    EXPECT_EQ(own.zero8, 0);
    EXPECT_EQ(own.running, 0);
    EXPECT_DOUBLE_EQ(own.tempo, 120);
}

} // namespace

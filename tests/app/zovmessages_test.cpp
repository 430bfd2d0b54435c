/* The "zov" object's timing, query, settings and web messages, sent as patchers send them. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/finder.h"
#include "graphics/jgraphics.h"
#include "app/zovdocmessages.h"
#include "app/zovobject.h"
#include "app/zovquerymessages.h"
#include "app/zovsettingmessages.h"
#include "box/boxcolors.h"
#include "app/zovtimingmessages.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "testatoms.h"
#include "testconsole.h"
#include "time/lowqueue.h"
#include "time/scheduler.h"
#include "time/timerthread.h"
#include "toolkit/fonttables.h"
#include "waiting.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;


/* A receiver bound to a name that notes every message it gets as text. */
struct ZovHeard {
    // The object header has to come first, because object_alloc's result is used as a t_object
    // pointer. The struct has no fields of its own, since what it hears goes into g_zovHeard.
    t_object ob;
};
// Shared by the receiver's handlers and the tests. The Receiver constructor and setThenGet empty
// it; between those points answers pile up in the order they were heard, which is what the
// whole-list comparisons rely on.
std::vector<std::string> g_zovHeard;

// Writes the message name and then each atom after one space, so "hello" with the long 3 becomes
// "hello 3". An atom that is neither long, float nor symbol leaves just its space.
std::string textOf(t_symbol *s, long argc, t_atom *argv)
{
    std::string t = s->s_name;
    for (long i = 0; i < argc; ++i) {
        t += ' ';
        if (argv[i].a_type == ATOM_LONG)
            t += std::to_string(argv[i].a_w.w_long);
        else if (argv[i].a_type == ATOM_FLOAT) {
            char b[64];
            // %g drops trailing zeros and keeps six significant digits: 20.0 is written "20" and
            // 1.25 stays "1.25". The expected answers in the tables are spelled to match.
            std::snprintf(b, sizeof b, "%g", argv[i].a_w.w_float);
            t += b;
        } else if (argv[i].a_type == ATOM_SYMBOL)
            t += argv[i].a_w.w_sym->s_name;
    }
    return t;
}

// Serves both "list" and "anything". The selector comes in as s, so a list is noted as "list 10
// 255 0" and another message under its own name.
void heardAnything(ZovHeard *, t_symbol *s, long argc, t_atom *argv) { g_zovHeard.push_back(textOf(s, argc, argv)); }
// A method typed ATOM_LONG gets the bare number without its selector, so the word "int" is put
// back here to keep the notes in one form.
void heardInt(ZovHeard *, t_atom_long v) { g_zovHeard.push_back("int " + std::to_string(v)); }
void heardFloat(ZovHeard *, double v)
{
    // Goes through textOf for its %g form; std::to_string would give "20.000000" and match none of
    // the expected answers.
    t_atom a = floatAtom(v);
    g_zovHeard.push_back(textOf(gensym("float"), 1, &a));
}

/* Bound to "zovmsg_r" for the test's life. */
struct Receiver {
    t_object *ob;
    Receiver()
    {
        // A static local, so the class is made and registered once per process however many tests
        // construct a Receiver.
        static t_class *const c = [] {
            t_class *k = class_new("zovmsg_receiver", nullptr, nullptr, sizeof(ZovHeard), nullptr, 0);
            class_addmethod(k, zov::asMethod(&heardInt), "int", ATOM_LONG, 0);
            class_addmethod(k, zov::asMethod(&heardFloat), "float", ATOM_FLOAT, 0);
            class_addmethod(k, zov::asMethod(&heardAnything), "list", ATOM_VARLIST, 0);
            class_addmethod(k, zov::asMethod(&heardAnything), "anything", ATOM_VARLIST, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        ob = static_cast<t_object *>(object_alloc(c));
        // The binding overwrites whatever the name held, and the destructor sets it to null
        // without looking. Two receivers alive at once would therefore take the name from each
        // other, so keep one per scope.
        gensym("zovmsg_r")->s_thing = ob;
        g_zovHeard.clear();
    }
    ~Receiver()
    {
        // Unbound before the free, so that a message sent to the name cannot reach a freed object.
        gensym("zovmsg_r")->s_thing = nullptr;
        object_free(ob);
    }
};

// Sends to the "zov" object by name with no return value, so tests see the effect through the
// receiver, the console or a recorded call. The atoms are taken by value, which lets a method
// write into them without touching the caller's. The count is narrowed to short, so longer lists
// than a short can hold must go through object_method_typed.
void send(const char *message, std::vector<t_atom> atoms = {})
{
    typedmess(zov::app::zovObject(), gensym(message), static_cast<short>(atoms.size()), atoms.empty() ? nullptr : atoms.data());
}

/* Sends message with one argument, then the getter with the receiver's name; what it heard. */
std::string setThenGet(const char *set, t_atom value, const char *get)
{
    // Emptied first so that the last entry can only be the answer to this getter. A refused value
    // shows up as the earlier one being answered again. A Receiver must be alive, otherwise
    // nothing is heard and the result is "".
    g_zovHeard.clear();
    send(set, {value});
    send(get, {symbolAtom("zovmsg_r")});
    return g_zovHeard.empty() ? "" : g_zovHeard.back();
}

TEST(ZovTimingMessages, SettersKeepTheirBoundsAndGettersAnswer)
{
    Receiver r;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *set;
        t_atom value;
        const char *get;
        const char *answer;
    };
    // The rows run in order and depend on each other: a refused value expects the last accepted
    // one. After 20 is accepted, 21, 0.5 and NaN all still answer 20. The 0.5 row shows that a
    // value out of range is dropped and not moved to the nearest bound, which would have answered
    // 1.
    const Case cases[] = {
        {"interval", floatAtom(1.0), "sendinterval", "float 1"},
        {"interval", floatAtom(20.0), "sendinterval", "float 20"},
        {"interval", floatAtom(21.0), "sendinterval", "float 20"},
        {"interval", floatAtom(0.5), "sendinterval", "float 20"},
        {"interval", floatAtom(nan), "sendinterval", "float 20"},
        {"setslop", floatAtom(3.0), "getslop", "float 3"},
        {"setslop", floatAtom(0.5), "getslop", "float 3"},
        {"setslop", floatAtom(nan), "getslop", "float 3"},
        {"setpollthrottle", longAtom(7), "getpollthrottle", "int 7"},
        {"setpollthrottle", longAtom(0), "getpollthrottle", "int 7"},
        {"setqueuethrottle", longAtom(9), "getqueuethrottle", "int 9"},
        {"setqueuethrottle", longAtom(std::numeric_limits<t_atom_long>::min()), "getqueuethrottle", "int 9"},
        {"setsysqelemthrottle", longAtom(11), "getsysqelemthrottle", "int 11"},
        {"setsysqelemthrottle", longAtom(-1), "getsysqelemthrottle", "int 11"},
        {"seteventinterval", longAtom(5), "geteventinterval", "int 5"},
        {"seteventinterval", longAtom(0), "geteventinterval", "int 5"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(setThenGet(k.set, k.value, k.get), k.answer) << k.set;
    // The "zov" object is shared by all tests of the process, so the event interval goes back to
    // 2, which the "sendattr" test expects to read, and the timer interval to 1. The slop and the
    // throttles keep the values of the table.
    send("seteventinterval", {longAtom(2)});
    systimer_setinterval(1.0);
}

TEST(ZovTimingMessages, IntervalSetsTheOptionsFlagOnlyWhenAccepted)
{
    // Cleared first, since an accepted "interval" in an earlier test may have left the flag set
    // and the first check would then fail for the wrong reason.
    zov::app::setOptionsDirty(false);
    send("interval", {floatAtom(21.0)});
    EXPECT_FALSE(zov::app::optionsDirty());
    send("interval", {floatAtom(2.0)});
    EXPECT_TRUE(zov::app::optionsDirty());
    zov::app::setOptionsDirty(false);
    systimer_setinterval(1.0);
}

/* The states overdrive took, as the attribute reads them after each step. */
TEST(ZovTimingMessages, OverdriveLocksNestAndRestore)
{
    Receiver r;
    auto overdrive = [] { return object_attr_getlong(zov::app::zovObject(), gensym("overdrive")); };
    // Returns the value of the last enable call recorded for the overdrive menu command, or -1 if
    // there was none. Taking the calls also empties the record, so each step sees just what
    // happened since the step before.
    auto enabled = [] {
        long last = -1;
        for (const zov::app::StandInCall &c : zov::app::takeStandInCalls())
            if (c.name == "jmenu_command_enable" && c.symbol == gensym("overdrive"))
                last = c.value;
        return last;
    };
    // One lock or unlock with its state argument, then the overdrive value and the menu item's
    // enabled state expected after it. The item is disabled while a lock is held and enabled again
    // by the last unlock.
    struct Step {
        bool lock;
        t_atom_long state;
        t_atom_long overdriveAfter;
        long enabledAfter;
    };
    /* from off: a first lock with 0 keeps it off, a nested lock with 1 turns it on, a nested
       unlock with 0 sets it on, the last unlock restores off */
    const Step fromOff[] = {{true, 0, 0, 0}, {true, 1, 1, 0}, {false, 0, 1, 0}, {false, 0, 0, 1}};
    object_attr_setlong(zov::app::zovObject(), gensym("overdrive"), 0);
    // Drops the calls recorded up to here, including those that setting the attribute may have
    // caused, so that the first step reads its own.
    zov::app::takeStandInCalls();
    for (const Step &s : fromOff) {
        (s.lock ? zov_lockoverdrive : zov_unlockoverdrive)(zov::app::zovObject(), s.state);
        EXPECT_EQ(overdrive(), s.overdriveAfter);
        EXPECT_EQ(enabled(), s.enabledAfter);
    }
    /* from on: a first lock with 0 turns it off, the last unlock turns it on again */
    object_attr_setlong(zov::app::zovObject(), gensym("overdrive"), 1);
    zov_lockoverdrive(zov::app::zovObject(), 0);
    EXPECT_EQ(overdrive(), 0);
    send("checkpreempt", {symbolAtom("zovmsg_r")});
    // The argument is 0 and yet overdrive comes back as 1: the last unlock goes by the state kept
    // from before the first lock and not by what it is given. In the table above, a nested unlock
    // with 0 likewise leaves overdrive at 1.
    zov_unlockoverdrive(zov::app::zovObject(), 0);
    EXPECT_EQ(overdrive(), 1);
    send("checkpreempt", {symbolAtom("zovmsg_r")});
    EXPECT_EQ(g_zovHeard, (std::vector<std::string>{"int 0", "int 1"})) << "checkpreempt follows switches by locks";
    /* an unlock without a lock changes nothing */
    zov_unlockoverdrive(zov::app::zovObject(), 1);
    EXPECT_EQ(overdrive(), 1);
    // "preempt" is checked through both the attribute and the g_zov_preempt global, which must
    // agree after a switch.
    send("preempt", {longAtom(0)});
    EXPECT_EQ(overdrive(), 0);
    EXPECT_EQ(g_zov_preempt, 0);
    // Empties the record so that the calls made here are not counted by a later test that reads
    // it.
    zov::app::takeStandInCalls();
}

TEST(ZovTimingMessages, LoadbangSuspendAndResumeAnswerZero)
{
    for (const char *message : {"loadbangsuspend", "loadbangresume"}) {
        // Starts at 99 so that a method that never writes its result would fail the check for 0.
        t_atom rv = longAtom(99);
        EXPECT_EQ(object_method_typed(zov::app::zovObject(), gensym(message), 0, nullptr, &rv), ZOV_ERR_NONE);
        EXPECT_EQ(rv.a_type, ATOM_LONG);
        EXPECT_EQ(rv.a_w.w_long, 0) << message;
    }
}

TEST(ZovQueryMessages, AnswersAndRouting)
{
    Receiver r;
    // Discards what earlier tests posted; the check at the end that the console is empty then
    // speaks for these messages alone.
    zovtest::consoleLines();
    send("getsystem", {symbolAtom("zovmsg_r")});
    send("getarch", {symbolAtom("zovmsg_r")});
    send("getruntime", {symbolAtom("zovmsg_r")});
    // "system" and "runtime" pass the rest of their atoms on as a new message when the first atom
    // matches the running system or runtime, and drop it otherwise. Of the ten sends here, the one
    // for "linux", the one for runtime 0 and the one to an unbound name produce nothing, which
    // leaves seven answers and no console post.
    send("system", {symbolAtom("macintosh"), symbolAtom("getruntime"), symbolAtom("zovmsg_r")});
    send("system", {symbolAtom("linux"), symbolAtom("getruntime"), symbolAtom("zovmsg_r")});
    send("runtime", {longAtom(1), symbolAtom("getarch"), symbolAtom("zovmsg_r")});
    send("runtime", {longAtom(0), symbolAtom("getarch"), symbolAtom("zovmsg_r")});
    send("sendtonamed", {symbolAtom("zovmsg_r"), symbolAtom("hello"), longAtom(3)});
    send("sendtonamed", {symbolAtom("zovmsg_nobody"), symbolAtom("hello")});
    send("sendattr", {symbolAtom("eventinterval"), symbolAtom("zovmsg_r")});
    EXPECT_EQ(g_zovHeard, (std::vector<std::string>{"macintosh", "x64", "int 1", "int 1", "x64", "hello 3",
                                                  "eventinterval 2"}));
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

TEST(ZovQueryMessages, GotoCountsSecondsSince1904)
{
    zovtest::consoleLines();
    // The atoms are month, day and year. The two dates are one day apart, so the posted
    // hexadecimal numbers must differ by 24 * 60 * 60 = 86400.
    send("goto", {longAtom(1), longAtom(1), longAtom(1904)});
    send("goto", {longAtom(1), longAtom(2), longAtom(1904)});
    std::vector<std::string> texts = zovtest::consoleTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(std::stoull(texts[1], nullptr, 16) - std::stoull(texts[0], nullptr, 16), 86400u);
}

// These counters and the argument list are globals because the seam takes plain function pointers.
// They are not reset, so the exact counts hold for one run of the test per process.
int g_serversMade = 0;
int g_serversFreed = 0;
std::vector<long> g_serverArgs;
void *makeServer()
{
    ++g_serversMade;
    // Any non-null address will do as the server's handle. Nothing is allocated, so freeServer has
    // only to count.
    return &g_serversMade;
}
void startServer(void *, long argc, t_atom *) { g_serverArgs.push_back(argc); }
void freeServer(void *) { ++g_serversFreed; }

TEST(ZovQueryMessages, OneServerRunsAtATime)
{
    // Ends a server that an earlier test may have left running, so that the counting functions
    // start with none.
    send("stopzovserver");
    zov::app::setRemoteServerSeam({&makeServer, &startServer, &freeServer});
    send("startzovserver", {longAtom(7400)});
    // A start while a server runs neither makes a second one nor passes its arguments on. That is
    // why the recorded argument counts are 1 and 0, from the first start and from the one after
    // the stop, with no entry for this one.
    send("startzovserver");
    EXPECT_EQ(g_serversMade, 1);
    EXPECT_TRUE(zov::app::remoteServerRunning());
    send("stopzovserver");
    send("stopzovserver");
    EXPECT_EQ(g_serversFreed, 1);
    send("startzovserver");
    EXPECT_EQ(g_serversMade, 2);
    EXPECT_EQ(g_serverArgs, (std::vector<long>{1, 0}));
    // Stopped while the counting functions are still in place, so that the handle from makeServer
    // goes back to freeServer and not to whatever the empty seam stands for.
    send("stopzovserver");
    zov::app::setRemoteServerSeam({});
}

TEST(ZovQueryMessages, PostsOfTheDebuggingAids)
{
    zovtest::consoleLines();
    // The second atom is a long and is still posted as 2.000000, so the method reads its numbers
    // as floats whichever kind they have.
    send("test2floats", {floatAtom(1.5), longAtom(2)});
    send("test5floats", {floatAtom(1), floatAtom(2), floatAtom(3), floatAtom(4), floatAtom(5)});
    send("debug", {longAtom(1)});
    EXPECT_EQ(g_zov_debug, 1);
    // With no atom the argument counts as 0, which turns debugging off.
    send("debug");
    EXPECT_EQ(g_zov_debug, 0);
    send("debugbreak"); /* no debugger attached: nothing */
    // "crash" returns like any other message here, and neither it nor "debugbreak" adds a line to
    // the posts expected below.
    send("crash");
    send("testdialog", {symbolAtom("Name?"), symbolAtom("x")});
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"f1=1.500000, f2=2.000000",
                                        "f1=1.000000, f2=2.000000, f3=3.000000, f4=4.000000, f5=5.000000",
                                        "turning on debugging", "turning off debugging", "result is 0"}));
    // An untyped call passes raw machine words, so the version number travels as a pointer value.
    // Version 0 gives no warning, and 15 gives the five-line one.
    EXPECT_EQ(object_method(zov::app::zovObject(), gensym("checkpatcherversion"), reinterpret_cast<void *>(0)), nullptr);
    EXPECT_TRUE(zovtest::consoleLines().empty());
    object_method(zov::app::zovObject(), gensym("checkpatcherversion"), reinterpret_cast<void *>(15));
    std::vector<std::string> warning = zovtest::consoleTexts();
    ASSERT_EQ(warning.size(), 5u);
    EXPECT_EQ(warning[0], "You are opening a patcher or device created with Zov 15 in an older");
    // rfind with start 0 tests for a prefix only; the remainder of the line is left open.
    EXPECT_EQ(warning[4].rfind("is available from ", 0), 0u);
}

TEST(ZovSettingMessages, StoredValuesAndTheirBounds)
{
    Receiver r;
    struct Case {
        const char *set;
        t_atom value;
        const char *get;
        const char *answer;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // As in the timing table, a refused value expects the last accepted one, so the order of the
    // rows matters. Both infinities are refused as a refresh rate. 65536 + 50 is 65586, which
    // would turn into 50 if it were cut to 16 bits, and the height has to stay 300. "autoboxedit"
    // with 5 reads back as 1, so a switch keeps on or off and not the number.
    const Case cases[] = {
        {"refreshrate", floatAtom(25), "getrefreshrate", "float 25"},
        {"refreshrate", floatAtom(0), "getrefreshrate", "float 25"},
        {"refreshrate", floatAtom(-inf), "getrefreshrate", "float 25"},
        {"refreshrate", floatAtom(inf), "getrefreshrate", "float 25"},
        {"setdefaultpatcherwidth", longAtom(101), "getdefaultpatcherwidth", "int 101"},
        {"setdefaultpatcherwidth", longAtom(100), "getdefaultpatcherwidth", "int 101"},
        {"setdefaultpatcherheight", longAtom(300), "getdefaultpatcherheight", "int 300"},
        {"setdefaultpatcherheight", longAtom(65536 + 50), "getdefaultpatcherheight", "int 300"},
        {"fixwidthratio", floatAtom(1.25), "getfixwidthratio", "float 1.25"},
        {"fixwidthratio", floatAtom(std::nan("")), "getfixwidthratio", "float 1.25"},
        {"fixwidthratio", floatAtom(0), "getfixwidthratio", "float 1.25"},
        {"autoboxedit", longAtom(5), "getautoboxedit_patching", "int 1"},
        {"selecttextonclick_patching", longAtom(1), "getselecttextonclick_patching", "int 1"},
        {"enablerefresh", longAtom(0), "getenablerefresh", "int 0"},
        {"setmirrortoconsole", longAtom(0), "getmirrortoconsole", "int 0"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(setThenGet(k.set, k.value, k.get), k.answer) << k.set;
    double period = 0;
    // The flush period is shared between threads, so it is read with an atomic load. At the
    // accepted rate of 25 a second it is 1000 / 25 = 40 milliseconds.
    __atomic_load(&g_zov_flushrate, &period, __ATOMIC_RELAXED);
    EXPECT_DOUBLE_EQ(period, 40.0);
    // Puts back the values later code may read. The default patcher size and the console mirroring
    // stay as the table left them.
    send("refreshrate", {floatAtom(30)});
    send("fixwidthratio", {floatAtom(1.0)});
    send("enablerefresh", {longAtom(1)});
    // The setting is stored the other way round from the message: 0 hides the item and sets
    // noStatusItem, 1 shows it and clears the flag.
    send("zovinwmenu", {longAtom(0)});
    EXPECT_TRUE(zov::app::zovSettings().noStatusItem.load());
    send("zovinwmenu", {longAtom(1)});
    EXPECT_FALSE(zov::app::zovSettings().noStatusItem.load());
}

std::vector<bool> g_cursorShows;
TEST(ZovSettingMessages, CursorHidingAndShowingBalance)
{
    zov::app::SettingServices s;
    s.showCursor = [](bool show) { g_cursorShows.push_back(show); };
    zov::app::setSettingServices(s);
    // Four messages must lead to exactly one hide and one show. Calls that don't change the
    // cursor's visibility are not handed on to the service.
    send("hidecursor");
    send("hidecursor");
    send("showcursor");
    send("showcursor");
    EXPECT_EQ(g_cursorShows, (std::vector<bool>{false, true}));
    // Replaces the recording service with an empty set, so that later tests no longer write into
    // g_cursorShows.
    zov::app::setSettingServices({});
}

TEST(ZovSettingMessages, LegacyBoxColoursKeepTheirIndexRange)
{
    Receiver r;
    // Each component is held to 0 to 255, so 300 is stored as 255 and -4 as 0, giving 10 255 0 for
    // index 3.
    send("boxcolor", {longAtom(3), longAtom(10), longAtom(300), longAtom(-4), longAtom(0)});
    send("boxcolor", {longAtom(16), longAtom(1), longAtom(1), longAtom(1), longAtom(0)});
    send("boxcolor", {longAtom(0), longAtom(1), longAtom(1), longAtom(1), longAtom(0)});
    // Three questions get two answers: index 16 is past the table and is met with silence, both
    // when set and when asked for.
    for (t_atom_long index : {3, 0, 16})
        send("getboxcolor", {longAtom(index), symbolAtom("zovmsg_r")});
    // Index 0 is the table's own grey, which "boxcolor" cannot change.
    EXPECT_EQ(g_zovHeard, (std::vector<std::string>{"list 10 255 0", "list 170 170 170"}));
    // One table: the patcher's conversions see what the message set.
    t_rgb16 set{10 << 8, 255 << 8, 0};
    // The conversion takes 16-bit components with the 8-bit value in the high byte, so 10 becomes
    // 2560 and 255 becomes 65280. The colour set above must be found at index 3.
    EXPECT_EQ(boxcolor_rgb2index(&set), 3);
}

TEST(ZovSettingMessages, SetcolorTakesExactlyFiveAtoms)
{
    send("setcolor", {symbolAtom("zovmsg_colour"), floatAtom(0.5), floatAtom(0.25), floatAtom(1), floatAtom(1)});
    // With two atoms in place of the name and four components, nothing is stored, and the lookup
    // of this name below returns -1.
    send("setcolor", {symbolAtom("zovmsg_other"), floatAtom(0.5)});
    t_jrgba on{}, off{};
    ASSERT_EQ(jcolor_getcolor(gensym("zovmsg_colour"), &on, &off), 0);
    EXPECT_DOUBLE_EQ(on.green, 0.25);
    EXPECT_EQ(jcolor_getcolor(gensym("zovmsg_other"), &on, &off), -1);
}

/* "fontinfo" adds to the font tables old patchers are read with: both ways, any case. */
TEST(ZovSettingMessages, FontinfoAddsAFontNumberAndName)
{
    send("fontinfo", {longAtom(400), symbolAtom("Helvetica")});
    EXPECT_EQ(fontinfo_getname(400), gensym("Helvetica"));
    EXPECT_EQ(fontinfo_getnumber(gensym("helvetica")), 400);
    EXPECT_EQ(fontinfo_getnumber(gensym("HELVETICA")), 400);
}

/* A stub xdg-open first on PATH writes the arguments it got, one a line, into a file. */
TEST(ZovDocMessages, BrowserAddressesReachTheLauncherAsOneArgument)
{
    namespace fs = std::filesystem;
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("zovmsg_xdg_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / "args";
    const fs::path marker = dir / "ran";
    {
        std::ofstream stub(dir / "xdg-open");
        // The stub writes to a temporary name and then renames it. A rename within one folder
        // happens in one step, so a test that waits for "args" to exist cannot read a half-written
        // file.
        stub << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string() << ".tmp'\nmv '"
             << out.string() << ".tmp' '" << out.string() << "'\n";
    }
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The stub's folder goes in front so that its xdg-open is found first. The old path stays
    // behind it because the stub itself needs mv.
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    // Each address holds something a shell would act on: quotes, two kinds of command
    // substitution, and a line break followed by a second command. If a shell ever read one of the
    // last three, it could create the marker file.
    const std::string hostile[] = {
        "https://example.org/?q=\"quoted\"",
        "https://example.org/$(touch " + marker.string() + ")",
        "https://example.org/`touch " + marker.string() + "`",
        "https://example.org/a\nb; touch " + marker.string(),
    };
    for (const std::string &address : hostile) {
        // Removes the result of the address before, so that the wait below ends on this launch's
        // file and not on an old one.
        fs::remove(out);
        ASSERT_EQ(zov::app::spawnBrowser(address.c_str()), 0);
        // The launcher runs as a process of its own, so its file may appear only after
        // spawnBrowser has returned.
        zovtest::eventually([&] { return fs::exists(out); });
        std::ifstream in(out);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, address + "\n");
    }
    EXPECT_FALSE(fs::exists(marker)) << "nothing but the launcher ran";
    // An address that starts with a dash would be read by the launcher as an option, so it is
    // refused with EINVAL before anything starts.
    EXPECT_EQ(zov::app::spawnBrowser("-x https://example.org"), EINVAL);
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
}

TEST(ZovDocMessages, HeadlessLaunchesNothingAndSaysSo)
{
    const bool wasHeadless = zov::app::headless();
    zov::app::setHeadlessForTests(true);
    zovtest::consoleLines();
    send("launchbrowser", {symbolAtom("https://example.org")});
    // Given back before the check, so the headless state is restored whatever the console shows.
    zov::app::setHeadlessForTests(wasHeadless);
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"Zov could not launch URL. err = -1"}));
}

/* Every row of these families with no atoms, wrong kinds, extreme numbers, a long list and a
   long symbol: its result or nothing, never a crash. Rows that would quit, move the timer or
   the pointer, change symbol lookup or open a browser or a web page's window are left out. */
TEST(ZovMessages, BadInputToEveryRowIsSurvived)
{
    const std::vector<std::string> skip = {"quit", "quitnow", "set", "setcontext", "launchbrowser", "launch_browser",
                                           "openweb",
                                           "supportpage", "communitypage", "doctesting", "movecursor", "preempt",
                                           "refresh", "debug", "debugbreak"};
    std::vector<t_atom> many(10000, longAtom(1));
    const std::string big(100 * 1024, 'x');
    // The kinds of input, in order: no atoms, symbols where numbers are expected, NaN and the
    // infinities, the smallest integer, a 100 KB symbol, and 10,000 atoms. The smallest integer
    // has no positive counterpart, so a plain negation or a subtraction from it overflows.
    const std::vector<std::vector<t_atom>> inputs = {
        {},
        {symbolAtom("a"), symbolAtom("b"), symbolAtom("c"), symbolAtom("d"), symbolAtom("e")},
        {floatAtom(std::nan("")), floatAtom(std::numeric_limits<double>::infinity()),
         floatAtom(-std::numeric_limits<double>::infinity()), floatAtom(1), floatAtom(1)},
        {longAtom(std::numeric_limits<t_atom_long>::min()), longAtom(std::numeric_limits<t_atom_long>::min()),
         longAtom(std::numeric_limits<t_atom_long>::min()), longAtom(0), longAtom(0)},
        {symbolAtom(big.c_str()), symbolAtom(big.c_str())},
        many,
    };
    // Walks the message tables themselves, so a row added to one of these four families is covered
    // without a change here, unless its name is put in the skip list.
    for (auto rows : {zov::app::zovTimingRows(), zov::app::zovQueryRows(), zov::app::zovSettingRows(),
                      zov::app::zovDocRows()}) {
        for (std::size_t i = 0; i < rows.count; ++i) {
            const std::string name = rows.rows[i].name;
            if (std::find(skip.begin(), skip.end(), name) != skip.end())
                continue;
            for (const std::vector<t_atom> &in : inputs) {
                // A fresh copy for each call, because a method may write into its atoms and would
                // otherwise change the input for the rows after it. The result atom is passed
                // along but not read.
                std::vector<t_atom> copy = in;
                t_atom rv;
                object_method_typed(zov::app::zovObject(), gensym(name.c_str()), static_cast<long>(copy.size()),
                                    copy.empty() ? nullptr : copy.data(), &rv);
            }
        }
    }
    // The loop has run the setters with these inputs, so values that other tests depend on are put
    // back, and a server that "startzovserver" may have begun is stopped.
    send("seteventinterval", {longAtom(2)});
    send("stopzovserver");
    send("refreshrate", {floatAtom(30)});
    send("fixwidthratio", {floatAtom(1.0)});
    send("disablecfmobjects", {longAtom(0)});
    send("setmirrortoconsole", {longAtom(0)});
    send("notypeinfo", {longAtom(0)});
    systimer_setinterval(1.0);
    zovtest::consoleLines();
    zov::app::takeStandInCalls();
    // Made after the loop, so g_zovHeard holds only the two answers asked for below.
    Receiver r;
    send("geteventinterval", {symbolAtom("zovmsg_r")});
    send("getpollthrottle", {symbolAtom("zovmsg_r")});
    ASSERT_EQ(g_zovHeard.size(), 2u) << "the object still answers";
    EXPECT_EQ(g_zovHeard[0], "int 2");
    // Which throttle value the loop left is not fixed here; it is only required that the smallest
    // integer was not taken.
    EXPECT_NE(g_zovHeard[1], "int " + std::to_string(std::numeric_limits<t_atom_long>::min()));
}

} // namespace

namespace {

/* Patchers in overdrive send the setters from the timer thread while the main thread reads:
   under ThreadSanitizer this shows the values are shared without a race. */
TEST(ZovMessages, SettersFromAnotherThreadWhileTheMainThreadReads)
{
    Receiver r;
    // The thread calls typedmess with atoms of its own and asks no getter, so only the main thread
    // appends to g_zovHeard and the test adds no race itself.
    std::thread sender([] {
        for (int i = 0; i < 2000; ++i) {
            // The rate runs from 20 to 39, the slop from 1 to 5 and n from 1 to 7, so the rates
            // and slops are ones the setters accept. As a patcher width, n is under the lower
            // bound, so that message takes the refusing path.
            t_atom rate = floatAtom(20 + i % 20);
            typedmess(zov::app::zovObject(), gensym("refreshrate"), 1, &rate);
            t_atom slop = floatAtom(1 + i % 5);
            typedmess(zov::app::zovObject(), gensym("setslop"), 1, &slop);
            t_atom n = longAtom(1 + i % 7);
            typedmess(zov::app::zovObject(), gensym("setpollthrottle"), 1, &n);
            typedmess(zov::app::zovObject(), gensym("setdefaultpatcherwidth"), 1, &n);
            typedmess(zov::app::zovObject(), gensym("enablerefresh"), 1, &n);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        send("getrefreshrate", {symbolAtom("zovmsg_r")});
        send("getslop", {symbolAtom("zovmsg_r")});
        send("getenablerefresh", {symbolAtom("zovmsg_r")});
    }
    // Joined before the values are put back, since a setter still running in the thread could
    // overwrite them.
    sender.join();
    // 2000 rounds of three getters give 6000 answers. Their values depend on how the threads
    // interleave, so only the count is checked.
    EXPECT_EQ(g_zovHeard.size(), 6000u);
    send("refreshrate", {floatAtom(30)});
    send("setslop", {floatAtom(3)});
}

} // namespace

#include "app/zovpatchermessages.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "patcher/patcher.h"

namespace {

namespace fs = std::filesystem;

// Turns the fixture folder into the short path number that messages such as "openfile" take.
// Returns 0 if no reference can be made, while a missing folder makes fs::canonical throw.
short fixtureFolder()
{
    t_fsref ref;
    if (!zov::files::fsrefFromRealPath(fs::canonical(ZOV_SUBPATCHER_FIXTURES).string(), true, &ref))
        return 0;
    return path_fromfsref(&ref);
}

/* Opening loads from a folder and makes it the default; each test gives the default back. */
struct DefaultPathKept {
    // Read when the object is constructed, so it must be declared before the first open or path
    // change in a test. The destructor gives it back even when an ASSERT leaves the test early.
    short kept = path_getdefault();
    ~DefaultPathKept() { path_setdefault(kept, 0); }
};

/* Recent-file lines of the preferences are understood (and, as the recent lists keep no
   entries, store nothing); the lists sent to a receiver are therefore empty. */
TEST(ZovPatcherMessages, RecentLinesAreUnderstoodAndTheListsSendNothing)
{
    Receiver r;
    zovtest::consoleLines();
    send("recentfile", {symbolAtom("JSON"), symbolAtom("/tmp/zovmsg_recent.zovpat")});
    send("recentproject", {symbolAtom("zPrj"), symbolAtom("/tmp/zovmsg_recent.zovproj"), longAtom(3)});
    send("sendrecentlist", {symbolAtom("zovmsg_r")});
    send("sendrecentprojectlist", {symbolAtom("zovmsg_r")});
    send("sendrecentlist", {symbolAtom("zovmsg_nobody")});
    EXPECT_TRUE(g_zovHeard.empty());
    // The text after << is evaluated only when the check fails, and then the list has a first
    // element for front() to return.
    EXPECT_TRUE(zovtest::consoleTexts().empty()) << zovtest::consoleTexts().front();
}

TEST(ZovPatcherMessages, OpenfileBindsTheNameUntilClosefile)
{
    DefaultPathKept keep;
    const short folder = fixtureFolder();
    ASSERT_NE(folder, 0);
    zovtest::consoleLines();
    send("openfile", {symbolAtom("zovmsg_adder"), symbolAtom("adder.zovpat"), longAtom(folder)});
    auto *p = static_cast<t_object *>(gensym("zovmsg_adder")->s_thing);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(ispatcher(p));
    // The name is already bound, so this is refused with "symbol in use", and the patcher opened
    // first stays bound. Each of the three sends that fail here posts one line, while the
    // successful open posts none.
    send("openfile", {symbolAtom("zovmsg_adder"), symbolAtom("adder.zovpat"), longAtom(folder)});
    send("openfile", {symbolAtom("zovmsg_none"), symbolAtom("zovmsg_no_such_file.zovpat")});
    send("openfile", {symbolAtom("zovmsg_long"), symbolAtom(std::string(3000, 'a').c_str())});
    EXPECT_EQ(gensym("zovmsg_adder")->s_thing, p);
    EXPECT_EQ(gensym("zovmsg_none")->s_thing, nullptr);
    std::vector<std::string> texts = zovtest::consoleTexts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "openfile: zovmsg_adder: symbol in use");
    EXPECT_EQ(texts[1], "openfile: zovmsg_no_such_file.zovpat: file not found");
    EXPECT_EQ(texts[2].rfind("openfile: aaaa", 0), 0u) << "refused, not cut to another name";
    EXPECT_EQ(gensym("zovmsg_long")->s_thing, nullptr);

    /* a name bound to something else than a patcher frees nothing */
    Receiver r;
    // The receiver's object is bound to the name but is no patcher, so it must stay bound and
    // unfreed, and one line is posted. Closing the real patcher unbinds its name and posts
    // nothing.
    send("closefile", {symbolAtom("zovmsg_r")});
    EXPECT_EQ(gensym("zovmsg_r")->s_thing, r.ob);
    send("closefile", {symbolAtom("zovmsg_adder")});
    EXPECT_EQ(gensym("zovmsg_adder")->s_thing, nullptr);
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"closefile: no patcher associated with zovmsg_r"}));
}

TEST(ZovPatcherMessages, OpenfilefrontOpensOnceAndAgainAfterTheFree)
{
    DefaultPathKept keep;
    const short folder = fixtureFolder();
    t_atom args[] = {symbolAtom("zovmsg_front"), symbolAtom("adder.zovpat"), longAtom(folder)};
    typedmess(zov::app::zovObject(), gensym("openfilefront"), 3, args);
    // Patchers opened to the front are looked up by a name of their own and not through the
    // symbol's binding, which stays null. The name can also be read from the patcher's
    // "openfrontname" attribute.
    t_object *first = zov::app::openFrontPatcher(gensym("zovmsg_front"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(gensym("zovmsg_front")->s_thing, nullptr) << "never left bound";
    EXPECT_EQ(object_attr_getsym(first, gensym("openfrontname")), gensym("zovmsg_front"));
    typedmess(zov::app::zovObject(), gensym("openfilefront"), 3, args);
    EXPECT_EQ(zov::app::openFrontPatcher(gensym("zovmsg_front")), first) << "shown, not opened again";
    object_free(first);
    // Freeing the patcher must also remove it from the lookup; otherwise the next "openfilefront"
    // would show a freed object in place of opening a new one.
    EXPECT_EQ(zov::app::openFrontPatcher(gensym("zovmsg_front")), nullptr) << "the free was heard";
    typedmess(zov::app::zovObject(), gensym("openfilefront"), 3, args);
    t_object *second = zov::app::openFrontPatcher(gensym("zovmsg_front"));
    ASSERT_NE(second, nullptr);
    /* tinge with names no box has finds nothing and shows nothing */
    zov::app::takeStandInCalls();
    send("showtinge", {symbolAtom("zovmsg_front"), symbolAtom("zovmsg_nobox")});
    EXPECT_TRUE(zov::app::takeStandInCalls().empty());
    object_free(second);
}

t_object *g_exportView = nullptr;
std::vector<std::string> g_exports;
// Stands in for the image exporter and notes one line per call: file name, flag, then the four
// area numbers. A null file is written as "(none)", so an export without a name can be told from
// one with a name.
void recordExport(t_object *view, t_symbol *file, t_atom_long flag, const double area[4])
{
    g_exportView = view;
    char b[160];
    std::snprintf(b, sizeof b, "%s %lld %g %g %g %g", file ? file->s_name : "(none)", static_cast<long long>(flag),
                  area[0], area[1], area[2], area[3]);
    g_exports.push_back(b);
}

TEST(ZovPatcherMessages, ExportimageNeedsAPatcherWithAView)
{
    DefaultPathKept keep;
    Receiver r;
    zovtest::consoleLines();
    // Three ways to fail before an export begins: no atoms, a name bound to something else than a
    // patcher, and a number in place of a name, which is reported as "(null)".
    send("exportimage");
    send("exportimage", {symbolAtom("zovmsg_r")});
    send("exportimage", {longAtom(3)});
    send("openfile", {symbolAtom("zovmsg_export"), symbolAtom("adder.zovpat"), longAtom(fixtureFolder())});
    auto *p = static_cast<t_object *>(gensym("zovmsg_export")->s_thing);
    ASSERT_NE(p, nullptr);
    zov::app::setImageExporter(&recordExport);
    send("exportimage", {symbolAtom("zovmsg_export")});
    std::vector<std::string> texts = zovtest::consoleTexts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], "exportimage: missing arguments"); /* the console drops the line end */
    EXPECT_EQ(texts[1], "exportimage: no patcher associated with zovmsg_r");
    EXPECT_EQ(texts[2], "exportimage: no patcher associated with (null)");
    // Whether the patcher has a view depends on how the tests run, so both outcomes are checked.
    // With a view, the earlier send without options gives "(none) 0 0 0 0 0" and the full one
    // passes its atoms on; without one, a line is posted and the exporter is not called.
    if (jpatcher_get_firstview(p)) {
        send("exportimage", {symbolAtom("zovmsg_export"), symbolAtom("out.png"), longAtom(1), floatAtom(1),
                             floatAtom(2), floatAtom(3), floatAtom(4)});
        EXPECT_EQ(g_exports, (std::vector<std::string>{"(none) 0 0 0 0 0", "out.png 1 1 2 3 4"}));
    } else {
        EXPECT_EQ(texts.back(), "exportimage: no patcherview for patcher");
        EXPECT_TRUE(g_exports.empty());
    }
    zov::app::setImageExporter(nullptr);
    send("closefile", {symbolAtom("zovmsg_export")});
}

TEST(ZovPatcherMessages, JargonWritesTheClueOnlyForDefinedTerms)
{
    send("definejargon", {symbolAtom("zovmsg_term"), symbolAtom("a"), longAtom(2)});
    // "clear" is a word of the "jargon" message itself, so a definition under that name is never
    // shown: sending it below empties the clue.
    send("definejargon", {symbolAtom("clear"), symbolAtom("never")});
    // Counting writes tells a clue left alone from one written again with the same text, which
    // comparing the text could not do.
    const long before = zov::app::lastClue().writes;
    send("jargon", {symbolAtom("zovmsg_undefined")});
    EXPECT_EQ(zov::app::lastClue().writes, before) << "unchanged";
    send("jargon", {symbolAtom("zovmsg_term")});
    EXPECT_EQ(zov::app::lastClue().headline, "zovmsg_term");
    EXPECT_EQ(zov::app::lastClue().text, "a 2");
    send("jargon", {symbolAtom("clear")});
    EXPECT_EQ(zov::app::lastClue().headline, "");
    EXPECT_EQ(zov::app::lastClue().text, "");
    send("jargon", {symbolAtom("clear")});
    send("killjargon");
    // Read after "clear" and "killjargon", so that writes made by those two don't count against
    // the term that is asked for next.
    const long after = zov::app::lastClue().writes;
    send("jargon", {symbolAtom("zovmsg_term")});
    EXPECT_EQ(zov::app::lastClue().writes, after) << "the glossary is gone";
}

TEST(ZovPatcherMessages, FileformatNeedsTwoSymbols)
{
    zovtest::consoleLines();
    send("fileformat", {symbolAtom(".zovmsgx"), symbolAtom("ZMSG"), longAtom(0), symbolAtom("test kind")});
    // The second atom is a number and not a symbol, so nothing is registered, and this extension
    // must not turn up in the posted list.
    send("fileformat", {symbolAtom(".zovmsgy"), longAtom(3)});
    send("formats");
    std::string all;
    for (const std::string &t : zovtest::consoleTexts())
        all += t + "\n";
    EXPECT_NE(all.find(".zovmsgx"), std::string::npos);
    EXPECT_EQ(all.find(".zovmsgy"), std::string::npos);
}

} // namespace

#include "app/zovsupportmessages.h"
#include "data/dictionary.h"
#include "files/fileoperations.h"

namespace {

// Returns the dictionary's keys in stored order, or nothing if they can't be read. The names are
// copied into strings before dictionary_freekeys gives the key array back.
std::vector<std::string> keysOf(t_dictionary *d)
{
    long n = 0;
    t_symbol **keys = nullptr;
    std::vector<std::string> names;
    if (dictionary_getkeys_ordered(d, &n, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < n; ++i)
            names.push_back(keys[i]->s_name);
        dictionary_freekeys(d, n, keys);
    }
    return names;
}

TEST(ZovSupportMessages, SupportInformationGrowsFromFourKeysToTwelveOnCopy)
{
    auto *d = reinterpret_cast<t_dictionary *>(gensym("#zov:supportinfo")->s_thing);
    ASSERT_NE(d, nullptr);
    const std::vector<std::string> registration = {"version", "platform", "arch", "osversion"};
    std::vector<std::string> all = registration;
    for (const char *k : {"eventinterval", "overdrive", "mixerparallel", "mixercrossfade", "mixerlatency",
                          "mixerramptime", "videoengine", "packages"})
        all.push_back(k);
    // The dictionary lives as long as the process, and an earlier copy leaves it at twelve keys,
    // so the four-key state is checked only when it is still there.
    if (keysOf(d).size() == 4) {
        EXPECT_EQ(keysOf(d), registration) << "before any copy";
    }
    send("copysupportinfotoclipboard");
    EXPECT_EQ(keysOf(d), all);
    const std::string json = zov::app::lastClipboardText();
    std::size_t at = 0;
    for (const std::string &key : all) {
        // Each search starts where the key before was found, so the loop passes only if the keys
        // stand in the text in this order and not merely somewhere in it.
        const std::size_t found = json.find("\"" + key + "\"", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    EXPECT_NE(json.find("\"platform\" : \"mac\""), std::string::npos) << json;
    send("copysupportinfotoclipboard");
    EXPECT_EQ(keysOf(d).size(), 12u) << "values stored again replace the earlier ones";
}

TEST(ZovSupportMessages, CollectiontestFindsNoCollection)
{
    // Capture has to be on before the message is sent, and the text is taken before it is switched
    // off again. This output is separate from the console lines.
    zov::app::setDebugOutputCapture(true);
    send("collectiontest");
    const std::string out = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    EXPECT_NE(out.find("failed. Collection not found"), std::string::npos) << out;
}

TEST(ZovSupportMessages, MembenchWritesItsFourPhasesOnTheCallingThread)
{
    /* Left lowered for the process: the clocked pass stays pending until a later test services
       the scheduler, and would otherwise allocate 10,240 blocks of 20 MB there. */
    zov::app::setMembenchIterations(64);
    zov::app::setDebugOutputCapture(true);
    send("membench");
    const std::string out = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    // Only the presence of each line is checked, not the order or the timings between them.
    for (const char *line : {"membench: overdrive is off", "entering getbytes iteration in main thread",
                             "entering 3. > getbytes iteration in main thread", "size < SYSMEM_MAX_GETBYTES",
                             "size > SYSMEM_MAX_GETBYTES"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

TEST(ZovSupportMessages, SnippetConversionNumbersItsFolderAndSkipsLinks)
{
    DefaultPathKept keep;
    const fs::path root = fs::temp_directory_path() / ("zovmsg_snip_" + std::to_string(getpid()));
    const fs::path desk = root / "desk";
    const fs::path source = root / "source";
    // The usual output folder is made beforehand, so the conversion has to choose the next free
    // name, "Converted Snippets 1", and leave this one as it is.
    fs::create_directories(desk / "Converted Snippets");
    fs::create_directories(source / "inner");
    fs::copy_file(fs::path(ZOV_SUBPATCHER_FIXTURES) / "adder.zovpat", source / "adder.zovpat");
    fs::copy_file(fs::path(ZOV_SUBPATCHER_FIXTURES) / "adder.zovpat", source / "inner" / "deep.zovpat");
    // The link points back to the folder that holds it, so a conversion that followed links would
    // go round without end.
    fs::create_directory_symlink(source, source / "loop");
    // Gives the path number of a folder, or 0 if no reference can be made. The path is resolved
    // first because the temporary folder may itself be reached through a link.
    auto pathOf = [](const fs::path &p) {
        t_fsref ref;
        return zov::files::fsrefFromRealPath(fs::canonical(p).string(), true, &ref) ? path_fromfsref(&ref) : short(0);
    };
    const short made = zov::app::convertToSnippets(pathOf(source), pathOf(desk));
    EXPECT_NE(made, 0);
    const fs::path out = desk / "Converted Snippets 1";
    EXPECT_TRUE(fs::exists(out / "adder.zovsnip"));
    EXPECT_TRUE(fs::exists(out / "inner" / "deep.zovsnip"));
    EXPECT_FALSE(fs::exists(out / "loop")) << "a linked folder is not entered";
    fs::remove_all(root);
}

} // namespace

#include "app/apptest.h"

namespace {

TEST(ZovDocMessages, DocumentationPagesOpenInTheDocumentationWindow)
{
    DefaultPathKept keep;
    const fs::path dir = fs::temp_directory_path() / ("zovmsg_docs_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of the statement, which writes and closes the
    // file before any page is looked for.
    std::ofstream(dir / "zovmsgobj.zovref.xml") << "<c74object name=\"zovmsgobj\"/>";
    std::ofstream(dir / "zovmsgvig.zovvig.xml") << "<vignette/>";
    t_fsref ref;
    ASSERT_TRUE(zov::files::fsrefFromRealPath(fs::canonical(dir).string(), true, &ref));
    // The pages are found through the default path, so the temporary folder takes its place until
    // the kept value is given back.
    path_setdefault(path_fromfsref(&ref), 0);
    Receiver docs;
    // The documentation messages need an object bound to this name. The Receiver's destructor
    // clears only "zovmsg_r", so the test has to clear this second binding itself, as it does
    // below.
    gensym("##virerorud_docs##")->s_thing = docs.ob;
    zov::app::takeDocWindowRequests();
    zovtest::consoleLines();

    send("showdoc", {symbolAtom("zovmsgobj.zovref.xml")});
    send("showdoc", {symbolAtom("zovmsgobj.zovref.xml"), symbolAtom("style"), symbolAtom("sec one")});
    send("opendoc", {symbolAtom("zovmsgvig.zovvig.xml")});
    // A page that is not found makes no request and no post, so these eight messages give seven
    // requests.
    send("showdoc", {symbolAtom("zovmsg_unknown_page")});
    send("docintro");
    send("docnew");
    send("zovindex");
    send("openunibrowser", {symbolAtom("#documentation/x")});
    std::vector<zov::app::DocWindowRequest> got = zov::app::takeDocWindowRequests();
    std::vector<std::string> pages;
    std::vector<long> flags;
    for (const auto &r : got) {
        pages.push_back(r.page);
        flags.push_back(r.newWindow);
    }
    // The section name is joined to the page with an escaped "#", so "sec one" becomes
    // "%23sec%20one". A reference page goes by its object name, a vignette by its file name, and
    // "docintro" asks for the empty page.
    EXPECT_EQ(pages, (std::vector<std::string>{"#zovobject/zovmsgobj", "#zovobject/zovmsgobj%23sec%20one",
                                               "#documentation/zovmsgvig.zovvig.xml", "",
                                               "#documentation/docnew.zovvig.xml",
                                               "#documentation/zovindex.zovtut.xml", "#documentation/x"}));
    // Only "opendoc" and "openunibrowser" ask for a new window; the others reuse the one that is
    // there.
    EXPECT_EQ(flags, (std::vector<long>{0, 0, 1, 0, 0, 0, 1}));

    /* without the documentation page object nothing opens */
    gensym("##virerorud_docs##")->s_thing = nullptr;
    send("showdoc", {symbolAtom("zovmsgobj.zovref.xml")});
    EXPECT_TRUE(zov::app::takeDocWindowRequests().empty());

    send("showdoc");
    send("htmlref", {symbolAtom("zovmsg_noref")});
    apptest::runLoopUntil([] { return true; });
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"zov showdoc needs URL/filename and optional style arg",
                                        "Zov could not locate zovmsg_noref.zovref.xml",
                                        "Please make sure that the xml object ", "reference is in the Zov search path."}));
    fs::remove_all(dir);
}

} // namespace

namespace {

/* "oblist" keeps categories and their classes sorted without regard to case; a class named
   twice is listed twice; the lists handed out are the same as "findertest" posts. */
TEST(ZovPatcherMessages, OblistKeepsCategoriesAndClassesSortedWithoutCase)
{
    zovtest::consoleLines();
    const char *lines[][2] = {{"zovcat_b", "Zeta"}, {"zovcat_B2", "alpha"}, {"zovcat_b", "alpha"},
                              {"zovcat_A", "mid"},  {"zovcat_b", "Beta"},   {"zovcat_b", "alpha"}};
    for (const auto &line : lines)
        send("oblist", {symbolAtom(line[0]), symbolAtom(line[1]), symbolAtom("ignored")});
    // A category without a class adds nothing, so this name must not appear in either list.
    send("oblist", {symbolAtom("zovcat_only_one")});
    send("findertest");
    std::vector<std::string> ours;
    bool inOurs = false;
    for (const std::string &t : zovtest::consoleTexts()) {
        // A "cat: " line decides whether the class lines after it are kept, so categories that are
        // not from this test are left out.
        if (t.rfind("cat: ", 0) == 0)
            inOurs = t.rfind("cat: zovcat_", 0) == 0;
        if (inOurs)
            ours.push_back(t);
    }
    // An order by character code would put "zovcat_B2" before "zovcat_b" and "Beta" before
    // "alpha". Without case, "zovcat_b" comes first as the shorter of two names with the same
    // start.
    EXPECT_EQ(ours, (std::vector<std::string>{"cat: zovcat_A", " mid", "cat: zovcat_b", " alpha", " alpha", " Beta",
                                              " Zeta", "cat: zovcat_B2", " alpha"}));

    long count = 0;
    t_symbol **names = nullptr;
    // The array handed out belongs to the caller and is given back with sysmem_freeptr. The four
    // classes are alpha, alpha, Beta and Zeta, which puts Beta at index 2.
    finder_getclasses(gensym("zovcat_b"), &count, &names);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(names[2], gensym("Beta"));
    sysmem_freeptr(names);
    // For an unknown category the pointer is set to null and not left alone; here it still holds
    // the array just freed. There is nothing to free afterwards.
    finder_getclasses(gensym("zovcat_none"), &count, &names);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    finder_getcategories(&count, &names);
    std::vector<std::string> categories;
    for (long i = 0; i < count; ++i)
        if (std::string(names[i]->s_name).rfind("zovcat_", 0) == 0)
            categories.push_back(names[i]->s_name);
    sysmem_freeptr(names);
    EXPECT_EQ(categories, (std::vector<std::string>{"zovcat_A", "zovcat_b", "zovcat_B2"}));
}

/* The patcher "openweb" makes: locked, titled "Web Page", kept out of the workspace, with one
   web box that keeps the address as one symbol (its "@" words choose nothing) and saves it. */
TEST(ZovDocMessages, OpenwebMakesALockedPatcherWhoseWebBoxKeepsTheAddress)
{
    zovtest::consoleLines();
    send("openweb");
    send("openweb", {longAtom(3)});
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"zov showweb needs URL/filename", "zov showweb needs URL/filename"}));

    // "openweb" hands nothing back, so the new patcher is found as the one that was not in the
    // list before.
    const std::vector<t_object *> before = zov::patcher::topLevelPatchers();
    // The spaces and "@zovclass toggle" would split up or be read as an attribute if the address
    // were parsed as box text. The checks below want the class to stay "jweb" and the url to be
    // this whole text.
    const char *address = "https://example.org/a page?q=1 @zovclass toggle";
    send("openweb", {symbolAtom(address)});
    std::vector<t_object *> made;
    for (t_object *p : zov::patcher::topLevelPatchers())
        if (std::find(before.begin(), before.end(), p) == before.end())
            made.push_back(p);
    ASSERT_EQ(made.size(), 1u);
    t_object *p = made[0];
    EXPECT_EQ(object_attr_getsym(p, gensym("title")), gensym("Web Page"));
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("workspacedisabled")), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("count")), 1);
    auto *box = reinterpret_cast<t_object *>(object_attr_getobj(p, gensym("firstobject")));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_classname(box), gensym("jweb"));
    EXPECT_EQ(object_attr_getsym(box, gensym("url")), gensym(address));

    t_handle h = sysmem_newhandle(0);
    std::string saved;
    // The length is bounded by the handle's size, so the copy stops at the first zero byte or at
    // the end of the handle if there is none.
    if (jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(p), h) == ZOV_ERR_NONE && *h)
        saved.assign(*h, strnlen(*h, static_cast<std::size_t>(sysmem_handlesize(h))));
    sysmem_freehandle(h);
    EXPECT_NE(saved.find(address), std::string::npos) << "the address is saved with the box";
    // The test owns the patcher it caused to be made; left alone, it would stay among the
    // top-level patchers of the process.
    object_free(p);
}

} // namespace

/*
 * Runs freeobject and its companions with hooks that record what they are asked, and compares the
 * recorded lines in g_events, so that both the steps and their order are checked. The g_ variables
 * steer the hooks' answers, for instance to refuse a release. The fixture saves the installed
 * hooks, makes a fresh timer region for each test and puts the hooks back afterwards. The last
 * tests use real threads to check the count that within_freeobject() gives while releases are
 * under way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "testconsole.h"

namespace {

/* What the recording hooks saw, in order. */
std::vector<std::string> g_events;

/* Stand-ins for the layers freeobject consults. */
int classA, classB, classC, linkClass;
// The addresses alone matter: the hooks hand them out and compare them to tell the two schedulers
// apart.
int objectScheduler, globalScheduler;
t_critical g_region = nullptr;
// The class of each object made by newValidObject. Entries stay after the object is freed, and an
// object made later at the same address replaces the old entry. There is no lock, so no thread may
// add an entry while another uses the map.
std::map<t_object *, void *> g_classes;
// Makes the releaseCanFree hook answer no, which must stop a release before anything else happens.
bool g_retained = false;
// Makes the unregister hook return -1, which must stop a release halfway, after the notification.
bool g_staysRegistered = false;
t_atom_long g_storeFlags = 0;
// The header kind for all classes but linkClass; 1 is the short header, which has no store.
long g_headerKind = 0;
// When this is the object being freed, freeobject also has to free the scheduler it owns.
t_object *g_schedulerOwner = nullptr;
t_symbol *g_notified = nullptr;

std::string releaseState() { return std::to_string(within_freeobject()); }

/* Whether another thread could enter the timer critical region now. */
bool regionIsFree()
{
    // Asked from a separate thread, because a region that its holder may enter again would look
    // free to the holder. The join makes the result readable here, and -1 stays if the attempt set
    // nothing.
    short result = -1;
    std::thread other([&result] {
        result = critical_tryenter(g_region);
        // An attempt that succeeded must be undone, or the region would stay held by a thread that
        // is about to end.
        if (result == 0)
            critical_exit(g_region);
    });
    other.join();
    return result == 0;
}

void *freeA(void *, ...)
{
    // Records the release count and the region as they are while the free function runs, which is
    // when both must be in force.
    g_events.push_back("free A, releasing " + releaseState() + (regionIsFree() ? ", region free" : ", region held"));
    return nullptr;
}

void *freeC(void *, ...)
{
    g_events.push_back("free C");
    return nullptr;
}

/* A link object (inlet or outlet) unlinks itself from its owner when released. */
struct LinkObject {
    // Must stay the first member, because pointers to the link and to its header are cast into
    // each other.
    t_object header;
    t_object *owner;
    LinkObject *next;
    bool isOutlet;
    const char *name;
};

void *freeLink(void *x, ...)
{
    auto *link = static_cast<LinkObject *>(x);
    g_events.push_back(std::string("free ") + link->name);
    // The owner's list head moves on to the next link, so the freed one is no longer reachable:
    // o_outlet goes from outlet 1 to outlet 2 and then to null.
    if (link->isOutlet)
        link->owner->o_outlet = reinterpret_cast<struct outlet *>(link->next);
    else
        link->owner->o_inlet = reinterpret_cast<struct inlet *>(link->next);
    return nullptr;
}

zov::FreeObjectHooks recordingHooks()
{
    // Starts from the defaults, so a hook that is not replaced below keeps its normal behaviour.
    zov::FreeObjectHooks hooks = zov::defaultFreeObjectHooks();
    hooks.releaseCanFree = [](t_object *) {
        g_events.push_back("can free");
        return !g_retained;
    };
    hooks.unregister = [](t_object *) -> long {
        g_events.push_back("unregister, releasing " + releaseState());
        return g_staysRegistered ? -1 : 0;
    };
    hooks.notify = [](t_object *, t_symbol *message) {
        g_notified = message;
        g_events.push_back("notify");
    };
    hooks.consolePurge = [](t_object *) { g_events.push_back("console purge"); };
    hooks.storeFlags = [](t_object *) { return g_storeFlags; };
    hooks.freeStore = [](t_object *) { g_events.push_back("free store, releasing " + releaseState()); };
    // An object that is not in the map has no class, and the release then runs without any class
    // free function.
    hooks.classOf = [](t_object *x) -> void * {
        auto found = g_classes.find(x);
        return found == g_classes.end() ? nullptr : found->second;
    };
    // classA is the one box class, so a release takes the timer region for its objects and for no
    // others.
    hooks.classIsBox = [](void *cls) { return cls == &classA; };
    hooks.classFreeFunction = [](void *cls) -> method {
        if (cls == &classA)
            return freeA;
        if (cls == &classC)
            return freeC;
        if (cls == &linkClass)
            return freeLink;
        return nullptr;
    };
    // The chain is classA, classB, classC. classB has no free function, so releasing a classA
    // object must pass over it and record "free A" and then "free C".
    hooks.superclassOf = [](void *cls) -> void * {
        if (cls == &classA)
            return &classB;
        if (cls == &classB)
            return &classC;
        return nullptr;
    };
    // Links have the short header whatever g_headerKind says, so they add no "free store" lines of
    // their own.
    hooks.headerKind = [](void *cls) -> long { return cls == &linkClass ? 1 : g_headerKind; };
    hooks.globalScheduler = []() -> void * { return &globalScheduler; };
    hooks.schedulerOf = [](t_object *) -> void * { return &objectScheduler; };
    hooks.timerCritical = [](void *) { return g_region; };
    hooks.purgeClocks = [](void *scheduler, t_object *) {
        g_events.push_back(scheduler == &globalScheduler ? "purge clocks of global" : "purge clocks of own");
    };
    hooks.purgeQueueElements = [](t_object *) { g_events.push_back("purge queue elements"); };
    hooks.schedulerOwner = [](void *) { return g_schedulerOwner; };
    hooks.freeScheduler = [](void *) { g_events.push_back("free scheduler, releasing " + releaseState()); };
    hooks.clearEventSubject = [](t_object *x) {
        // Reads the object, so its memory must still be there at this step although its validity
        // mark is already cleared.
        g_events.push_back(x->o_magic == 0 ? "clear subject, validity cleared" : "clear subject, still valid");
    };
    hooks.forgetObject = [](t_object *) { g_events.push_back("forget"); };
    return hooks;
}

t_object *newValidObject(void *cls, t_ptr_uint size = sizeof(t_object))
{
    // The cleared memory leaves the inlet and outlet lists empty; the mark set next is what makes
    // freeobject accept the object. A larger size makes room for a struct that begins with
    // t_object.
    auto *x = reinterpret_cast<t_object *>(sysmem_newptrclear(size));
    x->o_magic = OBJECT_VALIDITY;
    g_classes[x] = cls;
    return x;
}

class FreeObject : public ::testing::Test {
protected:
    // The hooks the object system installed, put back so later suites see them.
    zov::FreeObjectHooks saved{};

    void SetUp() override
    {
        g_events.clear();
        g_classes.clear();
        g_retained = false;
        g_staysRegistered = false;
        g_storeFlags = 0;
        g_headerKind = 0;
        g_schedulerOwner = nullptr;
        g_notified = nullptr;
        // Must come before a test installs its own hooks, or TearDown would put back the wrong
        // ones.
        saved = zov::freeObjectHooks();
        critical_new(&g_region);
        zov::ConsoleSink::instance().setEcho(false);
        zov::ConsoleSink::instance().clear();
        zov::app::setDebugOutputCapture(true);
        // Throws away debug output from before the test, since some tests expect none at all.
        zov::app::takeDebugOutput();
    }

    void TearDown() override
    {
        // The hooks go back before the region is freed, because the recording hooks hand out
        // g_region.
        zov::setFreeObjectHooks(saved);
        critical_free(g_region);
        g_region = nullptr;
        zov::app::setDebugOutputCapture(false);
        zov::ConsoleSink::instance().clear();
        zov::ConsoleSink::instance().setEcho(true);
    }

    static std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }
};

TEST_F(FreeObject, ValidObjectIsReleasedWithTheDefaultHooks)
{
    // With a null class and the default hooks the release has to go through without a word on the
    // console or in the debug output.
    t_object *x = newValidObject(nullptr);
    freeobject(x);
    EXPECT_EQ(within_freeobject(), 0);
    EXPECT_TRUE(consoleTexts().empty());
    EXPECT_EQ(zov::app::takeDebugOutput(), "");
}

TEST_F(FreeObject, BadObjectIsRefusedAndNothingIsFreed)
{
    // Cleared memory has no validity mark, so freeobject must refuse it and leave it allocated.
    // The null pointer is refused in the same way and reported as 0.
    char *plainBlock = sysmem_newptrclear(32);
    freeobject(reinterpret_cast<t_object *>(plainBlock));
    freeobject(nullptr);
    char expected[64];
    std::snprintf(expected, sizeof expected, "freeobject: %lx: bad object",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(plainBlock)));
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{expected, "freeobject: 0: bad object"}));
    /* Still ours: a second release would be reported by the allocator checks. */
    sysmem_freeptr(plainBlock);
    EXPECT_EQ(zov::app::takeDebugOutput(), "");
}

TEST_F(FreeObject, StepsRunInOrder)
{
    zov::setFreeObjectHooks(recordingHooks());
    t_object *x = newValidObject(&classA);
    // All three purge flags are set, the class is a box and the object owns its scheduler, so
    // every optional step with a recording hook takes part.
    g_storeFlags = OBJECT_STORE_PURGE_CLOCKS | OBJECT_STORE_PURGE_QELEMS | OBJECT_STORE_PURGE_CONSOLE;
    g_schedulerOwner = x;
    freeobject(x);
    // The count is 1 from unregistering until the store is freed and is back at 0 when the
    // scheduler goes. The region is already held when the first free function runs, and validity
    // is cleared before the event subject is looked at.
    EXPECT_EQ(g_events, (std::vector<std::string>{
                            "can free",
                            "console purge",
                            "notify",
                            "unregister, releasing 1",
                            "free A, releasing 1, region held",
                            "free C",
                            "purge clocks of own",
                            "purge clocks of global",
                            "purge queue elements",
                            "free store, releasing 1",
                            "free scheduler, releasing 0",
                            "clear subject, validity cleared",
                            "forget",
                        }));
    EXPECT_EQ(within_freeobject(), 0);
    EXPECT_TRUE(regionIsFree());
}

TEST_F(FreeObject, WillfreeIsTheNotification)
{
    zov::setFreeObjectHooks(recordingHooks());
    freeobject(newValidObject(nullptr));
    EXPECT_EQ(g_notified, gensym("willfree"));
}

TEST_F(FreeObject, StoreFlagsChooseThePurges)
{
    zov::setFreeObjectHooks(recordingHooks());
    // With this flag alone, neither clocks nor console lines are purged. The object does not own a
    // scheduler either, so none is freed.
    g_storeFlags = OBJECT_STORE_PURGE_QELEMS;
    freeobject(newValidObject(&classC));
    EXPECT_EQ(g_events, (std::vector<std::string>{"can free", "notify", "unregister, releasing 1", "free C",
                                                  "purge queue elements", "free store, releasing 1",
                                                  "clear subject, validity cleared", "forget"}));
}

TEST_F(FreeObject, ShortHeaderHasNoStoreToFree)
{
    zov::setFreeObjectHooks(recordingHooks());
    // Compared with the test above, the step that frees the store drops out along with the queue
    // purge.
    g_headerKind = 1;
    freeobject(newValidObject(&classC));
    EXPECT_EQ(g_events, (std::vector<std::string>{"can free", "notify", "unregister, releasing 1", "free C",
                                                  "clear subject, validity cleared", "forget"}));
}

TEST_F(FreeObject, RetainedObjectIsLeftAlone)
{
    zov::setFreeObjectHooks(recordingHooks());
    t_object *x = newValidObject(&classA);
    // A refusal at the first question must leave everything as it was: no notification goes out
    // and the object stays valid.
    g_retained = true;
    freeobject(x);
    EXPECT_EQ(g_events, std::vector<std::string>{"can free"});
    EXPECT_EQ(x->o_magic, OBJECT_VALIDITY);

    // The same object can be released later; this second call runs to the end, so the test leaks
    // nothing.
    g_retained = false;
    freeobject(x);
    EXPECT_EQ(g_events.back(), "forget");
}

TEST_F(FreeObject, ObjectThatStaysRegisteredIsLeftAloneAndTheRegionLeft)
{
    zov::setFreeObjectHooks(recordingHooks());
    t_object *x = newValidObject(&classA);
    // By this point the notification has gone out, the region is held and the count is raised.
    // Giving up must undo the last two, or later releases would block or be miscounted.
    g_staysRegistered = true;
    freeobject(x);
    EXPECT_EQ(g_events, (std::vector<std::string>{"can free", "notify", "unregister, releasing 1"}));
    EXPECT_EQ(within_freeobject(), 0);
    EXPECT_TRUE(regionIsFree());
    EXPECT_EQ(x->o_magic, OBJECT_VALIDITY);

    g_staysRegistered = false;
    freeobject(x);
    EXPECT_EQ(g_events.back(), "forget");
}

TEST_F(FreeObject, OutletsThenInletsAreReleasedByDefault)
{
    zov::FreeObjectHooks hooks = recordingHooks();
    // recordingHooks() copies the default here, so the field is cleared on purpose to check that
    // setFreeObjectHooks fills the gap.
    hooks.freeOutletsAndInlets = nullptr; /* keeps the default */
    zov::setFreeObjectHooks(hooks);
    t_object *x = newValidObject(&classC);
    auto makeLink = [x](const char *name, bool isOutlet, LinkObject *next) {
        auto *link = reinterpret_cast<LinkObject *>(newValidObject(&linkClass, sizeof(LinkObject)));
        link->owner = x;
        link->next = next;
        link->isOutlet = isOutlet;
        link->name = name;
        return link;
    };
    // The inner call makes outlet 2 first and gives it to outlet 1 as its next link, so the list
    // reads 1, 2.
    x->o_outlet = reinterpret_cast<struct outlet *>(makeLink("outlet 1", true, makeLink("outlet 2", true, nullptr)));
    x->o_inlet = reinterpret_cast<struct inlet *>(makeLink("inlet 1", false, nullptr));
    g_events.clear();
    freeobject(x);

    std::vector<std::string> released;
    // Picks out the free functions of the object and its links. "can free" starts differently, and
    // the object's own store line is left out by name.
    for (const std::string &event : g_events)
        if (event.rfind("free ", 0) == 0 && event != "free store, releasing 1")
            released.push_back(event);
    // The object's own free function comes first, while its outlets and inlets still exist.
    EXPECT_EQ(released, (std::vector<std::string>{"free C", "free outlet 1", "free outlet 2", "free inlet 1"}));
}

TEST_F(FreeObject, LockIsTakenOnlyForBoxClassesWithARegion)
{
    zov::setFreeObjectHooks(recordingHooks());
    t_object *box = newValidObject(&classA);
    t_object *plain = newValidObject(&classC);
    EXPECT_EQ(freeobject_lock_enter(plain), nullptr);
    EXPECT_EQ(freeobject_lock_enter(nullptr), nullptr);

    // A returned region has already been entered, and the caller has to leave it, as the test does
    // below.
    EXPECT_EQ(freeobject_lock_enter(box), g_region);
    EXPECT_FALSE(regionIsFree());
    critical_exit(g_region);

    t_critical region = g_region;
    // A box whose scheduler has no region gets null, so null means that there is nothing to leave.
    g_region = nullptr;
    EXPECT_EQ(freeobject_lock_enter(box), nullptr);
    // Put back for TearDown, which frees the region through this variable.
    g_region = region;
    sysmem_freeptr(box);
    sysmem_freeptr(plain);
}

/* A box's release brackets its timer region with the box-release hooks, on the path where the
   object is freed and on the one where it stays registered; other objects take neither. */
TEST_F(FreeObject, BoxReleaseHooksBracketTheRegionOnEveryPath)
{
    zov::FreeObjectHooks hooks = recordingHooks();
    // The region must be free both here and in the leave hook: the first runs before the region is
    // entered and the second after it has been left.
    hooks.enterBoxRelease = [] {
        g_events.push_back(regionIsFree() ? "enter box release, region free" : "enter box release, region held");
    };
    hooks.leaveBoxRelease = [] {
        g_events.push_back(regionIsFree() ? "leave box release, region free" : "leave box release, region held");
    };
    zov::setFreeObjectHooks(hooks);
    struct Case {
        const char *name;
        void *cls;
        bool staysRegistered;
        std::vector<std::string> bracket; /* the events that name the hooks, in order */
    };
    const std::vector<std::string> both{"enter box release, region free", "leave box release, region free"};
    const Case cases[] = {
        {"a box freed", &classA, false, both},
        {"a box that stays registered", &classA, true, both},
        {"not a box", &classC, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_events.clear();
        g_staysRegistered = c.staysRegistered;
        t_object *x = newValidObject(c.cls);
        freeobject(x);
        std::vector<std::string> bracket;
        // Copied before any second release below, whose own enter and leave lines would otherwise
        // be counted too.
        for (const std::string &e : g_events)
            if (e.find("box release") != std::string::npos)
                bracket.push_back(e);
        EXPECT_EQ(bracket, c.bracket);
        // Other objects have an empty bracket, and front() and back() may not be called on an
        // empty vector.
        if (!c.bracket.empty()) {
            const auto enter = std::find(g_events.begin(), g_events.end(), c.bracket.front());
            const auto unregister = std::find(g_events.begin(), g_events.end(), "unregister, releasing 1");
            const auto leave = std::find(g_events.begin(), g_events.end(), c.bracket.back());
            EXPECT_LT(enter, unregister) << "entered before the region and the release steps";
            EXPECT_LT(unregister, leave);
        }
        // The object that stayed registered is still allocated, so it is released again with the
        // refusal lifted.
        if (c.staysRegistered) {
            g_staysRegistered = false;
            freeobject(x);
        }
    }
}

TEST_F(FreeObject, FreerawCallsTheClassFreeFunctionThenForgetsTheObject)
{
    zov::setFreeObjectHooks(recordingHooks());
    freeraw(newValidObject(nullptr), &classC);
    freeraw(newValidObject(nullptr), nullptr);
    // freeraw neither asks, notifies nor unregisters. With a class it calls the free function and
    // then forgets the object; with a null class it just forgets it.
    EXPECT_EQ(g_events, (std::vector<std::string>{"free C", "forget", "forget"}));
}

// Atomic because the releasing thread and the test thread both use them without a lock.
std::atomic<bool> g_insideBlockingFree{false};
std::atomic<bool> g_blockingFreeMayEnd{false};

void *freeBlocking(void *, ...)
{
    // Tells the test that the release is under way, then holds it there until the test allows it
    // to end.
    g_insideBlockingFree = true;
    while (!g_blockingFreeMayEnd)
        std::this_thread::yield();
    return nullptr;
}

/* A release on one thread is seen by every thread, on the full sequence and the plain one,
   and the count goes back to 0 as threads end. */
TEST_F(FreeObject, ReleaseOnAnotherThreadIsSeenByEveryThread)
{
    for (bool sideRecords : {true, false}) {
        SCOPED_TRACE(sideRecords ? "full sequence" : "plain object");
        zov::FreeObjectHooks hooks = zov::defaultFreeObjectHooks();
        hooks.classOf = [](t_object *) -> void * { return &classC; };
        hooks.classFreeFunction = [](void *) -> method { return freeBlocking; };
        // Without this hook the full sequence runs; a hook that answers no selects the plain one.
        // The plus sign turns the lambda into a function pointer, which the conditional needs
        // beside nullptr.
        hooks.hasSideRecords = sideRecords ? nullptr : +[](t_object *) { return false; };
        zov::setFreeObjectHooks(hooks);
        // Both flags are reset before the thread starts. Left over from the first pass, they would
        // end the wait early and let the free function return at once.
        g_insideBlockingFree = false;
        g_blockingFreeMayEnd = false;
        t_object *x = newValidObject(&classC);
        std::thread releasing([x] { freeobject(x); });
        while (!g_insideBlockingFree)
            std::this_thread::yield();
        // Read on this thread while the other one is inside its free function, so the count cannot
        // belong to the calling thread alone.
        EXPECT_EQ(within_freeobject(), 1);
        g_blockingFreeMayEnd = true;
        releasing.join();
        EXPECT_EQ(within_freeobject(), 0);
    }
    g_blockingFreeMayEnd = true;
    std::vector<std::thread> threads;
    // The object is made in the capture, which runs on this thread, so the eight threads do not
    // write to the class map. The hooks of the last pass are still installed.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([x = newValidObject(&classC)] { freeobject(x); });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(within_freeobject(), 0);
}

t_object *g_innerObject = nullptr;
long g_seenInside = -1;

void *freeOuterThenInner(void *, ...)
{
    // Frees a second object from inside a free function, so two releases are under way on one
    // thread at the same time.
    freeobject(g_innerObject);
    return nullptr;
}

void *recordReleasesUnderway(void *, ...)
{
    // Keeps the count as the innermost free function sees it; the tests check it after the
    // releases are done.
    g_seenInside = within_freeobject();
    return nullptr;
}

/* Releases under way add up over threads and nesting: with one thread held in a free
   function, a free function on this thread that frees another object sees three, on the
   full sequence and the plain one; every count is back at 0 once both are done, also after
   the other thread has ended and a new one has taken its count. */
TEST_F(FreeObject, ReleasesUnderwayAddUpOverThreadsAndNesting)
{
    for (bool sideRecords : {true, false}) {
        SCOPED_TRACE(sideRecords ? "full sequence" : "plain object");
        zov::FreeObjectHooks hooks = zov::defaultFreeObjectHooks();
        // The lookup changes nothing in the map, so both threads can do it at once as long as no
        // entry is being added.
        hooks.classOf = [](t_object *x) -> void * { return g_classes.at(x); };
        hooks.classFreeFunction = [](void *cls) -> method {
            if (cls == &classA)
                return freeOuterThenInner;
            if (cls == &classB)
                return recordReleasesUnderway;
            return freeBlocking;
        };
        hooks.hasSideRecords = sideRecords ? nullptr : +[](t_object *) { return false; };
        zov::setFreeObjectHooks(hooks);
        g_insideBlockingFree = false;
        g_blockingFreeMayEnd = false;
        /* Made before the other thread starts: the class map is not guarded. */
        t_object *held = newValidObject(&classC);
        t_object *outer = newValidObject(&classA);
        g_innerObject = newValidObject(&classB);
        std::thread releasing([held] { freeobject(held); });
        while (!g_insideBlockingFree)
            std::this_thread::yield();
        g_seenInside = -1;
        freeobject(outer);
        // One release is held on the other thread, and the outer and inner ones run on this
        // thread: 1 + 2 = 3.
        EXPECT_EQ(g_seenInside, 3);
        // This thread's two releases are done and the held one is still counted.
        EXPECT_EQ(within_freeobject(), 1);
        g_blockingFreeMayEnd = true;
        releasing.join();
        EXPECT_EQ(within_freeobject(), 0);
    }
    // A new thread may add to the map here because the earlier one has been joined and this one
    // waits in join().
    std::thread([] {
        g_innerObject = newValidObject(&classB);
        freeobject(newValidObject(&classA));
    }).join();
    // With no other release held, the inner free function sees just the outer release and its own.
    EXPECT_EQ(g_seenInside, 2);
    EXPECT_EQ(within_freeobject(), 0);
}

} // namespace

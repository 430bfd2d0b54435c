/*
 * Checks a patcher's life from its defaults to its teardown: ids, lists, notifications, undo,
 * names, attributes and threads. Recorder objects stand in for boxes, cords and views and write
 * what happens to them into one shared log, so a test that compares the log clears it first. Work
 * put off to the main thread happens when a test calls runQueues, which lets the tests look at the
 * state before and after delivery. The last tests run patchers on several threads, and the final
 * one stages a lock conflict through a notification hook.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patchernotify.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"
#include "time/scheduler.h"
#include "patchertest.h"
#include "waiting.h"

namespace {

using zovtest::PatcherTest;

/* A box or cord stand-in that writes its freeing into a shared log. */
std::vector<std::string> g_log;

struct Recorder {
    t_object ob;
    // Kept as a bare pointer, so the text has to outlive the object; the tests pass string
    // literals.
    const char *label;
};

t_class *recorderClass()
{
    static t_class *c = [] {
        // The unary plus turns a lambda without captures into a plain function pointer, the form
        // asMethod is given elsewhere.
        t_class *k = class_new("patchertest_recorder", nullptr,
                               zov::asMethod(+[](Recorder *x) { g_log.push_back(std::string("free ") + x->label); }),
                               sizeof(Recorder), nullptr, 0, 0);
        class_addmethod(k,
                        zov::asMethod(+[](Recorder *x, t_symbol *s, long argc, t_atom *argv) {
                            // An entry reads label, message, first argument, as in "view
                            // patchernotify free". Without arguments the last part is empty and
                            // argv is not touched.
                            g_log.push_back(std::string(x->label) + " " + s->s_name + " " +
                                            (argc > 0 ? atom_getsym(argv)->s_name : ""));
                        }),
                        "patchernotify", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Makes an object that belongs to the caller until it is linked as a box or cord, which the
// patcher frees in its teardown. A recorder linked as a view is told of the teardown but not
// freed, so the test frees it.
t_object *newRecorder(const char *label)
{
    auto *x = static_cast<Recorder *>(object_alloc(recorderClass()));
    x->label = label;
    return &x->ob;
}

// Reads the counter value out of the id, so "pat-12" gives 12. An id of another form leaves n at
// 0.
long patcherNumber(t_jpatcher *p)
{
    long n = 0;
    std::sscanf(p->patcherid->s_name, "pat-%ld", &n);
    return n;
}

TEST_F(PatcherTest, NewPatcherHasItsDefaults)
{
    t_jpatcher *p = zovtest::newPatcher();
    ASSERT_NE(p, nullptr);
    t_rect r{};
    ASSERT_EQ(jpatcher_get_rect(p, &r), ZOV_ERR_NONE);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 640);
    EXPECT_EQ(r.height, 480);
    double gx = 0, gy = 0;
    ASSERT_EQ(jpatcher_get_gridsize(p, &gx, &gy), ZOV_ERR_NONE);
    EXPECT_EQ(gx, 15);
    EXPECT_EQ(gy, 15);
    EXPECT_EQ(jpatcher_get_fileversion(p), 1);
    EXPECT_EQ(jpatcher_get_locked(p), 1);
    EXPECT_EQ(jpatcher_get_default_fontname(p), gensym("Arial"));
    EXPECT_EQ(jpatcher_get_default_fontsize(p), 12.0f);
    EXPECT_EQ(object_attr_getlong(p, gensym("boxanimatetime")), 200);
    EXPECT_EQ(object_attr_getlong(p, gensym("statusbarvisible")), 2);
    EXPECT_EQ(object_attr_getlong(p, gensym("objectsnaponopen")), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("cansave")), 1);
    EXPECT_EQ(jpatcher_get_title(p), gensym(""));
    EXPECT_EQ(jpatcher_get_count(p), 0);
    EXPECT_EQ(jpatcher_get_box(p), nullptr);
    EXPECT_EQ(jpatcher_getparentpatcher(p), nullptr);
    // A patcher without a parent is its own top patcher, while its parent getter gives null.
    EXPECT_EQ(jpatcher_get_toppatcher(p), &p->ob);
    EXPECT_NE(jpatcher_get_controller(p), nullptr);
    EXPECT_TRUE(jpatcher_is_box_namespace(p));
    t_jrgba bg{};
    ASSERT_EQ(jpatcher_get_bgcolor(p, &bg), ZOV_ERR_NONE);
    EXPECT_DOUBLE_EQ(bg.alpha, 1.0);
    object_free(p);
}

/* A top-level patcher owns the scheduler its objects run on and takes it with it when freed;
   a patcher made inside it shares that scheduler and leaves it alone. Outside a plug-in host
   nothing but the timer thread runs clocks, so the scheduler shares the global one's list (and
   its timer region): unchained, no clock of the patcher would ever fire. */
TEST_F(PatcherTest, ATopLevelPatcherOwnsItsSchedulerAndFreesIt)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_scheduler *s = scheduler_fromobject(&p->ob);
    ASSERT_NE(s, scheduler_getglobal());
    EXPECT_EQ(object_attr_getobj(s, gensym("owner")), &p->ob);
    EXPECT_EQ(object_attr_getlong(s, gensym("chaintoglobal")), 1);
    EXPECT_EQ(scheduler_getclkset(s), scheduler_getclkset(scheduler_getglobal()));
    EXPECT_EQ(scheduler_get_timer_critical(s), scheduler_get_timer_critical(scheduler_getglobal()));
    t_symbol *poundP = gensym("#P");
    void *outer = poundP->s_thing;
    // A patcher made while "#P" is bound takes the bound one as its surroundings. The old binding
    // goes back at once so that later patchers are not nested by accident.
    poundP->s_thing = &p->ob;
    t_jpatcher *inner = zovtest::newPatcher();
    poundP->s_thing = outer;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(scheduler_fromobject(&inner->ob), s);
    object_free(inner);
    EXPECT_TRUE(zov::live_object_contains(s)) << "the inner patcher does not own it";
    object_free(p);
    // The scheduler's memory may be gone by now, so its address is looked up among the live
    // objects instead of being read.
    EXPECT_FALSE(zov::live_object_contains(s));
}

TEST_F(PatcherTest, IdsComeFromOneCounterAndLeaveTheTableWithTheirPatcher)
{
    t_jpatcher *a = zovtest::newPatcher();
    t_jpatcher *b = zovtest::newPatcher();
    EXPECT_EQ(patcherNumber(b), patcherNumber(a) + 1);
    EXPECT_EQ(std::string(a->patcherid->s_name), "pat-" + std::to_string(patcherNumber(a)));
    EXPECT_EQ(zov::patcher::patcherForId(a->patcherid), a);
    // The symbol is fetched before the free, since b cannot be read afterwards.
    t_symbol *gone = b->patcherid;
    object_free(b);
    EXPECT_EQ(zov::patcher::patcherForId(gone), nullptr);
    t_jpatcher *c = zovtest::newPatcher();
    // If a got 7, b got 8, and c has to be above 8 although b's number is no longer in use.
    EXPECT_GT(patcherNumber(c), patcherNumber(a) + 1) << "numbers are never handed out twice";
    object_free(a);
    object_free(c);
}

TEST_F(PatcherTest, BoxesAndCordsLinkAtTheHeadViewsAtTheTail)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_object *box1 = newRecorder("box1"), *box2 = newRecorder("box2");
    t_object *view1 = newRecorder("view1"), *view2 = newRecorder("view2");
    jpatcher_linkbox(p, box1);
    jpatcher_linkbox(p, box2);
    jpatcher_linkview(p, view1);
    jpatcher_linkview(p, view2);
    EXPECT_EQ(jpatcher_get_firstobject(p), box2);
    EXPECT_EQ(jpatcher_get_lastobject(p), box1);
    EXPECT_EQ(jpatcher_get_firstview(p), view1);
    EXPECT_EQ(jpatcher_get_count(p), 2);
    // Unlinking an object that was not linked has to leave the list as it is.
    t_object *stranger = newRecorder("stranger");
    jpatcher_unlinkbox(p, stranger);
    EXPECT_EQ(jpatcher_get_count(p), 2);
    // Unlinking takes box2 off the list but does not free it; from here it belongs to the test
    // again.
    jpatcher_unlinkbox(p, box2);
    EXPECT_EQ(jpatcher_get_firstobject(p), box1);
    long count = 0;
    t_atom *boxes = nullptr;
    ASSERT_EQ(jpatcher_getboxes(p, &count, &boxes), ZOV_ERR_NONE);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getobj(boxes), box1);
    // The atom array was allocated for the caller, so it is released here; the box it names stays
    // with the patcher.
    sysmem_freeptr(boxes);
    jpatcher_unlinkview(p, view1);
    jpatcher_unlinkview(p, view2);
    object_free(p);
    // box1 was still linked and went with the patcher. These four were unlinked or never linked,
    // so the test frees them.
    for (t_object *o : {box2, view1, view2, stranger})
        object_free(o);
}

TEST_F(PatcherTest, TeardownTellsViewsFirstAndFreesCordsBeforeBoxes)
{
    t_jpatcher *p = zovtest::newPatcher();
    jpatcher_linkbox(p, newRecorder("box1"));
    jpatcher_linkbox(p, newRecorder("box2"));
    jpatcher_linkline(p, newRecorder("cord1"));
    t_object *view = newRecorder("view");
    jpatcher_linkview(p, view);
    // Drops what earlier tests logged, since the comparison below is on the whole log.
    g_log.clear();
    object_free(p);
    // Boxes link at the head, so walking the list from its front frees box2 before box1. The view
    // comes first because it has to hear of the end while the contents still exist.
    const std::vector<std::string> expected{"view patchernotify free", "free cord1", "free box2", "free box1"};
    EXPECT_EQ(g_log, expected);
    object_free(view);
}

TEST_F(PatcherTest, StandInViewHearsNotificationsAndFreesItselfWithItsPatcher)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_atom a = zov::objectAtom(p);
    // The patcher is passed as the argument, and the new view links itself to it, which the count
    // of 1 below confirms.
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(object_attr_getlong(p, gensym("numviews")), 1);
    jpatcher_set_title(p, gensym("Mixer"));
    object_attr_setlong(p, gensym("bglocked"), 1);
    t_object *controller = jpatcher_get_controller(p);
    jpatchercontroller_begintransaction_localized(controller, gensym("move"));
    // The step is what makes the transaction count as an edit; its "dirty" notice arrives before
    // the notice that the transaction ended.
    zov::patcher::controllerAddStep(controller);
    jpatchercontroller_endtransaction(controller);
    const std::vector<std::string> expected{"patchernotify title", "patchernotify bglocked", "notify begintransaction",
                                            "patchernotify dirty", "notify endtransaction"};
    EXPECT_EQ(zov::patcher::viewNotifications(view), expected);
    // The view goes with its patcher here, unlike a recorder, so it is not freed separately.
    object_free(p);
}

/* A notification on the main thread reaches the views open at that moment (none: no one);
   one from another thread waits for the main thread and reaches the views open then. */
TEST_F(PatcherTest, NotificationsReachTheViewsOpenWhenTheyAreDelivered)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_object *subject = &p->ob;
    // With no view open, these two are lost: they do not show up in the view made later.
    jpatcher_boxnotify(p, subject, gensym("beforeview"));
    jpatcher_patchernotify(p, gensym("beforeview"));
    // Joining at once means both notices are already queued before the view is made.
    std::thread([&] {
        jpatcher_boxnotify(p, subject, gensym("fromthread"));
        jpatcher_patchernotify(p, gensym("fromthread"));
    }).join();
    t_atom a = zov::objectAtom(p);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    ASSERT_NE(view, nullptr);
    // Sent on the main thread, this one is delivered directly and so overtakes the two that were
    // queued earlier.
    jpatcher_boxnotify(p, subject, gensym("withview"));
    EXPECT_EQ(zov::patcher::viewNotifications(view), std::vector<std::string>{"boxnotify withview"});
    zovtest::runQueues();
    const std::vector<std::string> expected{"boxnotify withview", "boxnotify fromthread", "patchernotify fromthread"};
    EXPECT_EQ(zov::patcher::viewNotifications(view), expected);
    object_free(p);
}

/* A "free" told from another thread keeps its subject's memory until the views heard it, and
   the memory goes even when the patcher (and so every view) went first. */
TEST_F(PatcherTest, AFreeFromAnotherThreadKeepsTheSubjectUntilTheViewsHeardIt)
{
    // Both orders are run: the views hear the notice and then the patcher goes, or the patcher
    // goes while the notice still waits.
    for (const bool patcherGoesFirst : {false, true}) {
        t_jpatcher *p = zovtest::newPatcher();
        t_atom a = zov::objectAtom(p);
        auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
        ASSERT_NE(view, nullptr);
        auto *subject = static_cast<t_object *>(object_new(gensym("nobox"), gensym("linklist")));
        ASSERT_NE(subject, nullptr);
        std::thread([&] {
            // The notice has to come before the free: it marks the subject as going, and that mark
            // is what keeps its memory when object_free follows.
            jpatcher_boxnotify(p, subject, gensym("free"));
            object_free(subject);
        }).join();
        EXPECT_TRUE(zov::patcher::objectIsGoing(subject)) << patcherGoesFirst;
        EXPECT_TRUE(zov::patcher::viewNotifications(view).empty()) << patcherGoesFirst;
        if (patcherGoesFirst) {
            object_free(p);
            // No view is left to tell, but the queued call still has to run, because it is what
            // lets the subject's memory go.
            zovtest::runQueues();
        } else {
            zovtest::runQueues();
            EXPECT_EQ(zov::patcher::viewNotifications(view), std::vector<std::string>{"boxnotify free"});
            object_free(p);
        }
        EXPECT_FALSE(zov::patcher::objectIsGoing(subject)) << patcherGoesFirst;
    }
}

/* Without a view no one is told: the memory goes at once and nothing waits on the queue. */
TEST_F(PatcherTest, AFreeFromAnotherThreadWithoutViewsTellsNoOne)
{
    t_jpatcher *p = zovtest::newPatcher();
    auto *subject = static_cast<t_object *>(object_new(gensym("nobox"), gensym("linklist")));
    ASSERT_NE(subject, nullptr);
    std::thread([&] {
        jpatcher_boxnotify(p, subject, gensym("free"));
        // Asked between the notice and the free, where a view would have caused the mark to be
        // set.
        EXPECT_FALSE(zov::patcher::objectIsGoing(subject));
        object_free(subject);
    }).join();
    object_free(p);
}

TEST_F(PatcherTest, DirtyFollowsTheUndoSerialUnlessThePatcherCannotSave)
{
    struct Case {
        const char *name;
        bool step;
        bool cansave;
        long dirty;
    };
    const Case cases[] = {
        {"an edit", true, true, 1},
        {"an empty transaction", false, true, 0},
        {"an edit where nothing can be saved", true, false, 0},
    };
    for (const Case &c : cases) {
        t_jpatcher *p = zovtest::newPatcher();
        // Set straight on the record, before the transaction, so that the edit is judged under
        // this setting when it ends.
        p->cansave = c.cansave;
        t_object *controller = jpatcher_get_controller(p);
        jpatchercontroller_begintransaction_localized(controller, gensym("edit"));
        // Without a step the transaction leaves no undo command, so the serial does not move and
        // the patcher stays clean.
        if (c.step)
            zov::patcher::controllerAddStep(controller);
        jpatchercontroller_endtransaction(controller);
        // Two getters with nearly the same name are both asked, and they have to agree.
        EXPECT_EQ(jpatcher_getdirty(p), c.dirty) << c.name;
        EXPECT_EQ(jpatcher_get_dirty(p), c.dirty) << c.name;
        // The attribute records nothing: only a save cleans.
        jpatcher_clean(p);
        EXPECT_EQ(jpatcher_getdirty(p), c.dirty) << c.name;
        object_free(p);
    }
}

TEST_F(PatcherTest, NestedTransactionsMakeOneUndoCommand)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_object *controller = jpatcher_get_controller(p);
    jpatchercontroller_begintransaction_localized(controller, gensym("outer"));
    jpatchercontroller_begintransaction_localized(controller, gensym("inner"));
    zov::patcher::controllerAddStep(controller);
    // Ends the inner level alone. The step is held until the outermost end, where the serial goes
    // from 0 to 1 once for both levels.
    jpatchercontroller_endtransaction(controller);
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller), 0) << "the outer level is still open";
    EXPECT_TRUE(jpatchercontroller_insidetransaction(controller));
    jpatchercontroller_endtransaction(controller);
    EXPECT_EQ(jpatchercontroller_topserialnumber(controller), 1);
    object_free(p);
}

TEST_F(PatcherTest, DisposeIsDeferredRunsOnceAndFindsNothingWhenThePatcherIsGone)
{
    t_jpatcher *p = zovtest::newPatcher();
    t_object *view = newRecorder("view");
    jpatcher_linkview(p, view);
    g_log.clear();
    object_method(p, gensym("dispose"));
    // The second request comes while the first still waits. The single log entry below shows that
    // the patcher was freed once.
    object_method(p, gensym("dispose"));
    EXPECT_TRUE(g_log.empty()) << "nothing is freed before the queue runs";
    zovtest::runQueues();
    EXPECT_EQ(g_log, std::vector<std::string>{"view patchernotify free"});

    t_jpatcher *q = zovtest::newPatcher();
    // The request is queued and the patcher is then freed directly, so the queued call must not
    // rely on a pointer to it.
    jpatcher_dispose(q);
    object_free(q);
    zovtest::runQueues(); // the deferred call looks the id up and finds nothing
    object_free(view);
}

TEST_F(PatcherTest, GlobalNamesTakeTheFirstFreeNumber)
{
    t_jpatcher *a = zovtest::newPatcher();
    t_jpatcher *b = zovtest::newPatcher();
    t_jpatcher *c = zovtest::newPatcher();
    object_attr_setsym(a, gensym("globalpatchername"), gensym("mixer"));
    object_attr_setsym(b, gensym("globalpatchername"), gensym("mixer"));
    object_attr_setsym(c, gensym("globalpatchername"), gensym("mixer"));
    EXPECT_EQ(object_attr_getsym(a, gensym("globalpatchername")), gensym("mixer"));
    EXPECT_EQ(object_attr_getsym(b, gensym("globalpatchername")), gensym("mixer[1]"));
    EXPECT_EQ(object_attr_getsym(c, gensym("globalpatchername")), gensym("mixer[2]"));
    // Freeing b gives "mixer[1]" back. The next patcher takes that gap, not "mixer[3]", unlike
    // patcher ids, whose numbers are not reused.
    object_free(b);
    t_jpatcher *d = zovtest::newPatcher();
    object_attr_setsym(d, gensym("globalpatchername"), gensym("mixer"));
    EXPECT_EQ(object_attr_getsym(d, gensym("globalpatchername")), gensym("mixer[1]"));
    for (t_jpatcher *p : {a, c, d})
        object_free(p);
}

TEST_F(PatcherTest, AttributeSettersKeepTheirRules)
{
    t_jpatcher *p = zovtest::newPatcher();
    jpatcher_set_gridsize(p, 0.5, 0.5);
    double gx = 0, gy = 0;
    jpatcher_get_gridsize(p, &gx, &gy);
    EXPECT_EQ(gx, 15) << "a grid of 1 or less is refused";
    // A single value sets both directions of the grid, so x and y both become 20.
    t_atom twenty = zov::longAtom(20);
    object_attr_setvalueof(p, gensym("gridsize"), 1, &twenty);
    jpatcher_get_gridsize(p, &gx, &gy);
    EXPECT_EQ(gx, 20);
    EXPECT_EQ(gy, 20);
    jpatcher_set_gridsize(p, 0.1 + 20, 20);
    // Either output may be left out by passing null; here gy is not wanted.
    jpatcher_get_gridsize(p, &gx, nullptr);
    EXPECT_EQ(gx, static_cast<double>(static_cast<float>(20.1))) << "set in single precision";

    // Three components and no alpha: the color has to come out opaque.
    t_atom rgb[3] = {zov::floatAtom(0.2), zov::floatAtom(0.3), zov::floatAtom(0.4)};
    object_attr_setvalueof(p, gensym("locked_bgcolor"), 3, rgb);
    t_jrgba c{};
    jpatcher_get_bgcolor(p, &c);
    EXPECT_DOUBLE_EQ(c.alpha, 1.0);

    // A value above the range is clipped instead of refused, so 99999 becomes 10000, whereas the
    // grid of 0.5 above was dropped and the old 15 kept.
    t_atom big = zov::longAtom(99999);
    object_attr_setvalueof(p, gensym("boxanimatetime"), 1, &big);
    EXPECT_EQ(object_attr_getlong(p, gensym("boxanimatetime")), 10000);

    EXPECT_EQ(jpatcher_get_filename(p), gensym("")) << "no file: the title, which is empty";
    jpatcher_set_title(p, gensym("Untitled 3"));
    EXPECT_EQ(jpatcher_get_filename(p), gensym("Untitled 3"));

    object_method(p, gensym("allowedit"), gensym("now"));
    // From here editing is barred, so the next call tests that "now" does not lift it and the one
    // after that "please" does.
    object_method(p, gensym("noedit"));
    object_method(p, gensym("allowedit"), gensym("now"));
    EXPECT_EQ(jpatcher_get_noedit(p), 1) << "allowedit without \"please\" changes nothing";
    object_method(p, gensym("allowedit"), gensym("please"));
    EXPECT_EQ(jpatcher_get_noedit(p), 0);
    object_free(p);
}

TEST_F(PatcherTest, TwoThreadsMakeAndFreePatchers)
{
    // Through the class constructor: object_new also sets the kernel's newest-object cell,
    // one unguarded process-wide word that this layer does not own.
    auto work = [] {
        // Each thread makes and frees 200 patchers, 400 in all, so that the shared id counter and
        // table are used from both sides at once.
        for (int i = 0; i < 200; ++i) {
            auto *p = static_cast<t_jpatcher *>(jpatcher_new(gensym("jpatcher"), 0, nullptr));
            // ASSERT leaves just this lambda, which therefore returns nothing; the other thread
            // and the test carry on.
            ASSERT_NE(p, nullptr);
            jpatcher_set_title(p, gensym("worker"));
            object_free(p);
        }
    };
    std::thread one(work), two(work);
    one.join();
    two.join();
    // Whatever the threads left for the main thread runs now, after their patchers are gone, and
    // has to cope with that.
    zovtest::runQueues();
}

/* A client that runs a step when its server is about to go: its server's "free" notification
   comes while the server's release holds the timer region. */
struct FreeWatcher {
    t_object ob;
};
// The step to run on a server's "free". It is called on whichever thread frees the server, and an
// empty function means that nothing is done.
std::function<void()> g_onServerFree;

void freeWatcherNotify(FreeWatcher *, t_symbol *, t_symbol *msg, void *, void *)
{
    if (msg == gensym("free") && g_onServerFree)
        g_onServerFree();
}

t_object *newFreeWatcher()
{
    static t_class *c = [] {
        t_class *k = class_new("patchertest_freewatcher", nullptr, nullptr, sizeof(FreeWatcher), nullptr, 0);
        // Attaching to a server makes its notifications arrive at this method, which acts on
        // "free" and ignores the rest.
        class_addmethod(k, zov::asMethod(&freeWatcherNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

/* One thread frees a box that holds a subpatcher, in a patcher whose scheduler is chained to
   the global one, so that the release holds the default critical region; while it does, a
   second thread (a loading thread) starts making a patcher, which registers it inside that
   region. The box's teardown of its subpatcher and the second thread's construction both
   need the construction lock: both threads must finish. */
TEST_F(PatcherTest, ABoxHoldingASubpatcherIsFreedWhileAnotherThreadMakesAPatcher)
{
    t_jpatcher *p = zovtest::patcherFromJson(
        R"({"patcher": {"boxes": [{"box": {"zovclass": "newobj", "patching_rect": [0, 0, 60, 22], "text": "p inner",
            "patcher": {"title": "inner", "boxes": []}}}]}})");
    ASSERT_NE(p, nullptr);
    scheduler_chaintoglobal(static_cast<t_scheduler *>(p->scheduler), 1);
    auto *holder = static_cast<t_object *>(linklist_getindex(p->boxes, 0));
    ASSERT_NE(holder, nullptr);
    // A client attaches to a registered object, so the box gets a unique name first. Without that
    // the watcher would not hear the release.
    ASSERT_EQ(object_register(gensym("box"), symbol_unique(), holder), holder);
    t_object *watcher = newFreeWatcher();
    ASSERT_EQ(object_attach_byptr(watcher, holder), ZOV_ERR_NONE);

    std::future<bool> making;
    std::atomic<pid_t> maker{0};
    // Runs inside object_free of the box, on the releasing thread, and does not return until the
    // other thread is in place. That holds the release open at the moment the two threads can
    // collide.
    g_onServerFree = [&] {
        g_onServerFree = nullptr;
        // The future is kept outside the hook on purpose: one from std::async waits in its
        // destructor, so a local one would block the release until the patcher was made.
        making = std::async(std::launch::async, [&maker] {
            // Published before construction starts, so that the waiting side can tell a thread
            // that has not begun (0) from one asleep in a lock.
            maker.store(zovtest::threadId());
            auto *made = static_cast<t_jpatcher *>(jpatcher_new(gensym("jpatcher"), 0, nullptr));
            const bool ok = made != nullptr;
            object_free(made);
            return ok;
        });
        // The other thread gets into making its patcher and waits there (or has made it).
        EXPECT_TRUE(zovtest::eventually([&] {
            // A wait of zero seconds merely asks whether the thread is done. Otherwise a sleeping
            // thread is taken as one that has reached the lock.
            return making.wait_for(std::chrono::seconds(0)) == std::future_status::ready ||
                   (maker.load() != 0 && zovtest::sleeping(maker.load()));
        }));
    };
    // The release gets its own thread so that this one stays free to watch the clock.
    auto releasing = std::async(std::launch::async, [holder] { object_free(holder); });
    // Two threads that wait for each other never finish: say so rather than hang the run.
    const auto deadline = std::chrono::steady_clock::now() + zovtest::GENEROUS;
    // Both waits share one deadline, so the second gets just the time the first has left.
    auto finishesInTime = [deadline](auto &work) {
        if (work.wait_until(deadline) == std::future_status::ready)
            return;
        std::fprintf(stderr, "freeing a subpatcher's box and making a patcher deadlocked\n");
        // An ordinary return would destroy the futures, and their destructors would wait for the
        // stuck threads. _Exit ends the process without running them.
        std::_Exit(EXIT_FAILURE);
    };
    finishesInTime(releasing);
    // The hook wrote the making future on the releasing thread, so that thread has to be finished
    // before the future is looked at here.
    releasing.get();
    ASSERT_TRUE(making.valid()) << "the box's client heard \"free\" while the box was released";
    finishesInTime(making);
    EXPECT_TRUE(making.get());
    // The box is already gone, freed by the releasing thread, so what remains is the watcher and
    // the emptied patcher.
    object_free(watcher);
    object_free(p);
    zovtest::runQueues();
}

} // namespace

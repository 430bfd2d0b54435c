/* The close guard, the deferred window actions and id paths. */
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "kernel/symbols.h"
#include "messaging/messagetrace.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/boxpaths.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patcher/patcherwindows.h"
#include "servicetest.h"

using namespace zovtest;

namespace {

// Shared by the view callbacks, which get no fixture pointer, and by the tests. Entries stay in
// arrival order, so a test can compare the whole sequence, and SetUp empties it.
std::vector<std::string> g_shown;

/* A view with a window of its own that writes down its patcher's showings ("<id> shown") and
   the moves onto a display ("<id> moved"); it goes with its patcher, as a real view does. */
struct WindowView {
    t_object ob;
    char viewownswindow;
    t_jpatcher *patcher;
};

// The first atom names the event. With no arguments `what` is null and matches neither branch.
void windowViewNotify(WindowView *x, t_symbol *, long argc, t_atom *argv)
{
    t_symbol *what = argc > 0 ? atom_getsym(argv) : nullptr;
    if (what == gensym("vis"))
        g_shown.push_back(std::string(x->patcher->patcherid->s_name) + " shown");
    else if (what == gensym("free")) {
        // Unlinking comes before freeing, so the patcher's view list does not keep a pointer to a
        // dead object. Nothing may touch x after the free.
        jpatcher_unlinkview(x->patcher, &x->ob);
        object_free(x);
    }
}

void windowViewMove(WindowView *x) { g_shown.push_back(std::string(x->patcher->patcherid->s_name) + " moved"); }

// The class is made and registered once per process through the static initialiser, although SetUp
// calls this for each test. The caller does not free the view, which frees itself on the patcher's
// "free" notification.
WindowView *newWindowView(t_jpatcher *p)
{
    static t_class *c = [] {
        t_class *k = class_new("bwindowview", nullptr, nullptr, sizeof(WindowView), nullptr, 0);
        class_addmethod(k, zov::asMethod(&windowViewNotify), "patchernotify", ATOM_VARLIST, 0);
        class_addmethod(k, zov::asMethod(&windowViewMove), "moveifoffdisplay", 0);
        class_addattr(k, attr_offset_new("viewownswindow", gensym("char"), 0, nullptr, nullptr,
                                         offsetof(WindowView, viewownswindow)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *v = static_cast<WindowView *>(object_alloc(c));
    v->viewownswindow = 1;
    v->patcher = p;
    jpatcher_linkview(p, &v->ob);
    return v;
}

// Counts the " shown" entries and leaves out the " moved" ones. The size test comes first because
// s.size() - 6 is unsigned and would wrap on a shorter string.
size_t showings() { return static_cast<size_t>(std::count_if(g_shown.begin(), g_shown.end(), [](const std::string &s) {
    return s.size() > 6 && s.compare(s.size() - 6, 6, " shown") == 0;
})); }

/* The low-priority queue serves a few calls a pass: run it until it is empty. */
void drain()
{
    // A fixed budget of passes with no check for emptiness. It has to cover the 600 messages the
    // thread test sends in one round.
    for (int i = 0; i < 400; ++i)
        runQueues();
}
// What the replaced seams answer: the window in front, and the patcher that a view shows. They are
// globals because the seam lambdas capture nothing.
t_object *g_topWindow = nullptr;
t_object *g_viewShows = nullptr;

class PatcherWindows : public PatcherTest {
protected:
    void SetUp() override
    {
        PatcherTest::SetUp();
        registerServiceProbes();
        saved_ = zov::patcher::patcherSeams();
        // Starting from a copy of the saved seams leaves those not replaced here as they were.
        zov::patcher::PatcherSeams s = saved_;
        s.windowsShow = [] { return true; };
        s.topWindow = [] { return g_topWindow; };
        s.viewPatcher = [](t_object *) { return g_viewShows; };
        zov::patcher::setPatcherSeams(s);
        g_shown.clear();
        // Three levels deep: p_ holds obj-1 and obj-2, the patcher inside obj-2 holds obj-3 and
        // obj-4, and the one inside obj-4 holds obj-5.
        p_ = patcherFromJson(patcherJson(objectBox("obj-1", "bquiet") + "," +
                                         subpatcherBox("obj-2", "inner",
                                                       objectBox("obj-3", "bquiet") + "," +
                                                           subpatcherBox("obj-4", "deeper", objectBox("obj-5", "bprobe")))));
        ASSERT_NE(p_, nullptr);
        newWindowView(p_);
    }
    void TearDown() override
    {
        // A test that gets rid of the patcher itself must set p_ to null, or it would be freed
        // twice.
        if (p_)
            object_free(p_);
        // Calls still waiting run before the seams are restored, so they meet the test's answers
        // and not the real ones.
        runQueues();
        zov::patcher::setPatcherSeams(saved_);
        g_topWindow = nullptr;
        g_viewShows = nullptr;
    }
    t_jpatcher *subOf(t_jpatcher *p, const char *id)
    {
        long index = 0;
        return static_cast<t_jpatcher *>(object_subpatcher(objectWithId(p, id), &index, nullptr));
    }

    t_jpatcher *p_ = nullptr;
    zov::patcher::PatcherSeams saved_;
};

TEST_F(PatcherWindows, CloseIsRefusedWhileTheDebuggerHoldsAnObjectOfThePatcher)
{
    EXPECT_EQ(jpatcher_forbidclose(p_), 0);
    t_msg_stack *stack = msg_stack_current();
    // An object of another patcher on the stack does not hold this one open.
    t_jpatcher *other = patcherFromJson(patcherJson(objectBox("obj-1", "bquiet")));
    // The stack now holds an object of the other patcher alone, then one of each. A single entry
    // belonging to p_ is enough to refuse the close.
    msg_stack_push(stack, objectWithId(other, "obj-1"), gensym("int"), 0, nullptr);
    EXPECT_EQ(jpatcher_forbidclose(p_), 0);
    msg_stack_push(stack, objectWithId(p_, "obj-1"), gensym("int"), 0, nullptr);
    EXPECT_NE(jpatcher_forbidclose(p_), 0);
    // One line in total: the two calls that allowed the close reported nothing.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"patcher cannot be closed because objects are in use by debugger"});
    // Both entries come off before `other` is freed, so the stack is not left pointing at its
    // object.
    msg_stack_pop(stack);
    msg_stack_pop(stack);
    EXPECT_EQ(jpatcher_forbidclose(p_), 0);
    object_free(other);
}

TEST_F(PatcherWindows, DisposingASubpatcherFreesItsBox)
{
    t_jpatcher *inner = subOf(p_, "obj-2");
    ASSERT_NE(inner, nullptr);
    // The queues are not run before the checks, so the box must be gone when this call returns.
    jpatcher_dodispose(inner);
    EXPECT_EQ(jpatcher_getboxfromid(p_, gensym("obj-2")), nullptr);
    EXPECT_NE(jpatcher_getboxfromid(p_, gensym("obj-1")), nullptr);
}

TEST_F(PatcherWindows, FrontAndSelectRunLaterAndNotForAFreedPatcher)
{
    const std::string id = p_->patcherid->s_name;
    object_method(p_, gensym("front"));
    object_method(p_, gensym("frontnocheck"));
    EXPECT_TRUE(g_shown.empty());
    runQueues();
    // The first two entries come from "front", the last from "frontnocheck". Their order also
    // shows that deferred calls run in the order they were sent.
    EXPECT_EQ(g_shown, (std::vector<std::string>{id + " shown", id + " moved", id + " shown"}))
        << "\"front\" brings windows off the displays back, \"frontnocheck\" leaves them";

    ServiceView *view = newServiceView(p_, true, true);
    static t_class *windowClass = [] {
        struct Window {
            t_object ob;
            char active;
            t_object *assoc;
        };
        t_class *k = class_new("bwindow", nullptr, nullptr, sizeof(Window), nullptr, 0);
        class_addattr(k, attr_offset_new("active", gensym("char"), 0, nullptr, nullptr, offsetof(Window, active)));
        class_addattr(k, attr_offset_new("assoc", gensym("object"), 0, nullptr, nullptr, offsetof(Window, assoc)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    t_object *window = static_cast<t_object *>(object_alloc(windowClass));
    object_attr_setobj(window, gensym("assoc"), &view->ob);
    g_topWindow = window;
    struct Case {
        const char *name;
        long active;
        t_object *shows;
        long selects;
    };
    // Either condition alone gives no selection: an inactive window showing p_ counts 0, and so
    // does an active one whose view shows something else. Together they give exactly one.
    const Case cases[] = {{"inactive window", 0, &p_->ob, 0},
                          {"view of another patcher", 1, nullptr, 0},
                          {"active window showing the patcher", 1, &p_->ob, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        view->selectCount = 0;
        object_attr_setlong(window, gensym("active"), c.active);
        g_viewShows = c.shows;
        object_method(p_, gensym("select"));
        runQueues();
        EXPECT_EQ(view->selectCount, c.selects);
    }

    g_shown.clear();
    object_method(p_, gensym("front"));
    object_method(p_, gensym("select"));
    // Both messages are still queued when the view and the patcher go. Running the queues
    // afterwards must drop them, so g_shown stays empty.
    freeServiceView(p_, view);
    object_free(p_);
    p_ = nullptr;
    runQueues();
    EXPECT_TRUE(g_shown.empty());
    // The seam must stop answering with this window before it is freed.
    g_topWindow = nullptr;
    object_free(window);
}

TEST_F(PatcherWindows, FrontAndSelectFromThreadsWhileThePatcherIsDisposed)
{
    // Starts three senders that spin until `go` is true, then send 200 messages each. Threads 0
    // and 2 send "front", thread 1 sends "select". `go` is captured by reference and must outlive
    // the threads.
    auto sendFromThreads = [this](std::atomic<bool> &go) {
        std::vector<std::thread> senders;
        for (int t = 0; t < 3; ++t)
            senders.emplace_back([&go, t, this] {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 200; ++i)
                    object_method(p_, gensym(t == 1 ? "select" : "front"));
            });
        return senders;
    };
    std::atomic<bool> go{true};
    for (std::thread &s : sendFromThreads(go))
        s.join();
    drain();
    // Two threads times 200 "front" messages: none may be lost or merged with another.
    EXPECT_EQ(showings(), 400u);

    g_shown.clear();
    // Starts false, holding the senders back until the line before the dispose, so that their
    // messages overlap with it.
    std::atomic<bool> later{false};
    std::vector<std::thread> senders = sendFromThreads(later);
    later = true;
    jpatcher_dispose(p_);
    // The senders hold the patcher's address: they finish before the queues may free it.
    for (std::thread &s : senders)
        s.join();
    for (int i = 0; i < 50; ++i)
        runQueues();
    p_ = nullptr;
    drain();
    // Whatever ran before the patcher went ran on a live patcher; nothing ran after.
    EXPECT_LE(showings(), 400u);
}

TEST_F(PatcherWindows, BoxPathsNameBoxesFromTheTopAndResolveBack)
{
    t_jpatcher *inner = subOf(p_, "obj-2");
    t_jpatcher *deeper = subOf(inner, "obj-4");
    ASSERT_NE(deeper, nullptr);
    struct Case {
        t_jpatcher *patcher;
        const char *id;
        const char *path;
    };
    const Case cases[] = {{p_, "obj-1", "obj-1"}, {inner, "obj-3", "obj-2::obj-3"}, {deeper, "obj-5", "obj-2::obj-4::obj-5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        t_object *box = jpatcher_getboxfromid(c.patcher, gensym(c.id));
        // Symbols are interned, so comparing pointers compares the text of the paths.
        EXPECT_EQ(jbox_get_boxpath(box), gensym(c.path));
        // Paths are resolved from p_ whatever patcher the box sits in. This call gives the box,
        // the next one the object inside it.
        EXPECT_EQ(jpatcher_resolvebox_boxpath(p_, gensym(c.path)), box);
        EXPECT_EQ(jpatcher_resolveobj_boxpath(p_, gensym(c.path)), objectWithId(c.patcher, c.id));
    }
    EXPECT_EQ(jpatcher_get_boxpath(p_), gensym(""));
    EXPECT_EQ(jpatcher_get_boxpath(deeper), gensym("obj-2::obj-4"));
    // Besides unknown ids, these include paths that try to go down through a box holding no
    // patcher, such as obj-1 in "obj-1::obj-3".
    for (const char *missing : {"obj-9", "obj-2::obj-9", "obj-1::obj-3", "obj-2::obj-4::obj-5::obj-6", "", "::"})
        EXPECT_EQ(jpatcher_resolvebox_boxpath(p_, gensym(missing)), nullptr) << missing;
}

} // namespace

/* The patcher holder and its click screen: a handler scripted per selector, a target that
   records "showtarget", and the real pointer through XTest for clicks on a box and outside. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "box/boxseams.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "window/patcherholder.h"
#include "windowtest.h"
#include "xinput.h"
#include "xsession.h"
#include "zov/patcher.h"

namespace {

using zovtest::WindowTest;
using zov::window::JPatcherHolderComponent;
using zov::window::PatcherClickScreen;

/* What a handler or target heard and what it answers. */
struct HolderScript {
    // Selectors in the order the calls came. Neither `open` nor `freeView` empties it, so a test
    // clears it just before the step whose calls it wants to check.
    std::vector<std::string> heard;
    // Keyed by selector name. An entry stays in force over later openings until it is overwritten
    // or erased, and a selector without one leaves the caller's result atom as it was.
    std::map<std::string, t_atom> answers;
    t_atom_long options = -1;        /* -1: no answer to "holderoptions" */
    std::vector<double> limits;      /* empty: no answer to "resizelimits" */
    std::function<void(const std::string &)> during; /* runs inside each handler call */
    // Width, then height, from the latest "resizeaction" that came with two atoms.
    std::vector<float> resized;
    bool has(const std::string &s) const { return std::find(heard.begin(), heard.end(), s) != heard.end(); }
};

// `ob` has to stay the first field: the block from `object_alloc` is cast to this struct, and the
// rest of the program gets `&x->ob` and passes the same address back as a `HolderProbe`.
struct HolderProbe {
    t_object ob;
    // Borrowed from the test fixture, whose `TearDown` frees the probes while its scripts still
    // exist.
    HolderScript *script;
};

// The selector is recorded before `during` runs, so the hook already finds its own call in
// `heard`, and a hook that frees the holder still leaves a record of the call that did it.
void probeNote(HolderProbe *x, const std::string &s)
{
    x->script->heard.push_back(s);
    if (x->script->during)
        x->script->during(s);
}

// One function serves eight selectors; `s` tells which of them was sent and is the key into the
// scripted answers.
t_zov_err probeAction(HolderProbe *x, t_symbol *s, long ac, t_atom *av, t_atom *rv)
{
    // With another number of atoms a "resizeaction" falls through to the general path: it is still
    // noted, but `resized` keeps its old value.
    if (s == gensym("resizeaction") && ac == 2) {
        x->script->resized = {float(atom_getfloat(av)), float(atom_getfloat(av + 1))};
        probeNote(x, s->s_name);
        return ZOV_ERR_NONE;
    }
    // The answer is stored before `probeNote`, because the hook run there may free the holder that
    // is waiting for it. Nothing is written to `rv` after the hook.
    auto it = x->script->answers.find(s->s_name);
    if (it != x->script->answers.end() && rv)
        *rv = it->second;
    probeNote(x, s->s_name);
    return ZOV_ERR_NONE;
}

t_class *holderProbeClass()
{
    // The static initialiser runs once, so the class is built with the first probe and shared by
    // handler and target in all tests of the process.
    static t_class *c = [] {
        t_class *k = class_new("holderprobe", nullptr, nullptr, sizeof(HolderProbe), nullptr, 0);
        for (const char *s : {"trackaction", "clickaction", "doubleclickaction", "keyaction", "caption",
                              "specialcount", "specialclick", "resizeaction"})
            class_addmethod(k, zov::asMethod(&probeAction), s, ATOM_VARLIST_RESULT, 0);
        // The unary plus turns the captureless lambda into a plain function pointer, which
        // `asMethod` can then convert.
        class_addmethod(k, zov::asMethod(+[](HolderProbe *x) { probeNote(x, "invisaction"); }), "invisaction",
                        ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(+[](HolderProbe *x) { probeNote(x, "showtarget"); }), "showtarget",
                        ATOM_NOTCALLABLE, 0);
        // The reply goes through the pointer. A negative `options` leaves the caller's value
        // untouched, while 0 is a real answer and is written. This query is not noted in `heard`.
        class_addmethod(k, zov::asMethod(+[](HolderProbe *x, t_atom_long *out) {
                            if (x->script->options >= 0)
                                *out = x->script->options;
                        }),
                        "holderoptions", ATOM_NOTCALLABLE, 0);
        // Writes at most four doubles, in the order minimum width, minimum height, maximum width,
        // maximum height. A shorter list leaves the remaining ones as the caller set them.
        class_addmethod(k, zov::asMethod(+[](HolderProbe *x, double *out) {
                            for (size_t i = 0; i < x->script->limits.size() && i < 4; ++i)
                                out[i] = x->script->limits[i];
                        }),
                        "resizelimits", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_object *newProbe(HolderScript &script)
{
    auto *x = static_cast<HolderProbe *>(object_alloc(holderProbeClass()));
    x->script = &script;
    return &x->ob;
}

t_atom longAtom(t_atom_long v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

t_atom objAtom(void *o)
{
    t_atom a;
    atom_setobj(&a, o);
    return a;
}

// A test scripts the answers first, then calls `open`, which builds the view and fetches the
// holder and its click screen, and `show` if it needs them on the display. `freeView` drops the
// lot, so a loop can open again with other answers.
class PatcherHolder : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Position, then size. The content must reach past `other`, which ends at 220, 150,
        // because the drag test presses on empty space at 270, 185.
        const double rect[4] = {200, 200, 300, 200};
        object_attr_setdouble_array(patcher, gensym("defrect"), 4, const_cast<double *>(rect));
        box = makeAt(zovtest::kPlainBox, 40, 40, 60, 30);
        other = makeAt(zovtest::kPlainBox, 160, 120, 60, 30);
        handler = newProbe(handlerScript);
        target = newProbe(targetScript);
    }
    void TearDown() override
    {
        // The view goes before the probes, since its holder sends messages to both of them.
        freeView();
        object_free(handler);
        object_free(target);
        // The clock hook is static and outlasts the fixture. One that reads a test's local
        // variable must not be left in place for the next test.
        PatcherClickScreen::setClock(nullptr);
        WindowTest::TearDown();
    }
    /* The view shown in a holder made with the handler's answers as they stand. */
    void open()
    {
        // The view takes the patcher, the class of the window to be shown in, the target and the
        // handler, in that order. With the last two swapped, "showtarget" would go to the wrong
        // probe.
        t_atom a[4];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, gensym("jpatcherholder"));
        atom_setobj(a + 2, target);
        atom_setobj(a + 3, handler);
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 4, a));
        // The ASSERT macros need a function that returns void, and a failure here ends `open`
        // alone, not the test that called it.
        ASSERT_NE(view, nullptr);
        holder = zov::window::patcherHolderComponent(window());
        ASSERT_NE(holder.getComponent(), nullptr);
        screen = holder->getClickScreen();
        ASSERT_NE(screen, nullptr);
    }
    t_object *window()
    {
        // "getwind" answers through the pointer, so `w` starts as null for the case that nothing
        // is written.
        t_object *w = nullptr;
        object_method(view, gensym("getwind"), &w);
        return w;
    }
    void show()
    {
        // Also used to bring back a holder that has closed itself, since closing hides the view
        // and does not free it. Whether it is showing depends on the display, so the message loop
        // is run until it is.
        patcherview_set_visible(view, 1);
        ASSERT_TRUE(pumpUntil([&] { return holder && holder->isShowing(); }));
    }
    void freeView()
    {
        // May be called again after the view is gone, which the tests rely on: a hook can free the
        // view in mid-gesture, and the test and `TearDown` then call this once more.
        if (view)
            object_free(view);
        view = nullptr;
    }
    juce::Component *boxComponent(t_jbox *b)
    {
        // Box components belong to the canvas of the current view, so they are looked up at each
        // use and not kept from one `open` to the next.
        return zov::view::canvasOf(view)->boxComponentFromBox(reinterpret_cast<t_object *>(b));
    }
    bool keyUsed(int code) { return screen->keyPressed(juce::KeyPress(code)); }
    /* A mouse event at a point of the component (its own coordinates). */
    static juce::MouseEvent mouseAt(juce::Component *c, juce::Point<float> at, bool dragged = false)
    {
        // The press position and time equal the current ones and the click count is 1, so
        // `dragged` alone decides whether the event counts as the end of a drag.
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0, 0, 0, 0, 0, c, c, now,
                                at, now, 1, dragged);
    }
    /* A pointer move over the box's centre (dx to the right), given to the click screen. */
    void moveOver(t_jbox *b, int dx = 0)
    {
        // The centre is taken in the box's coordinates and converted to those of the click screen,
        // which receives the move. Different values of `dx` give successive moves over one box
        // different positions.
        juce::Component *bc = boxComponent(b);
        const juce::Point<float> at = screen->getLocalPoint(bc, bc->getLocalBounds().getCentre().toFloat()) +
                                      juce::Point<float>(float(dx), 0);
        screen->mouseMove(mouseAt(screen, at));
    }
    bool boxesShow()
    {
        return pumpUntil([&] { return boxComponent(box)->isShowing() && boxComponent(other)->isShowing(); });
    }

    HolderScript handlerScript, targetScript;
    t_object *handler = nullptr, *target = nullptr, *view = nullptr;
    t_jbox *box = nullptr, *other = nullptr;
    // Becomes null by itself when the component is deleted, which is how a test sees that the
    // holder is gone. `screen` is a raw pointer and must not be used after `freeView`.
    juce::Component::SafePointer<JPatcherHolderComponent> holder;
    PatcherClickScreen *screen = nullptr;
};

TEST_F(PatcherHolder, MadeOnlyWithThreeObjects)
{
    t_atom a[3] = {objAtom(patcher), objAtom(target), longAtom(3)};
    // 0 and 2 atoms are too few. With 3 the count is right, but the last atom is a number where
    // the handler object belongs.
    for (long n : {0L, 2L, 3L})
        EXPECT_EQ(object_new_typed(gensym("nobox"), gensym("jpatcherholder"), n, a), nullptr) << n << " atoms";
}

TEST_F(PatcherHolder, OptionsAndLimitsComeFromTheHandler)
{
    struct Case {
        const char *what;
        t_atom_long options;
        std::vector<double> limits;
        bool resizable, constrained;
        int minW, maxW; /* the limits in force, -1 unchecked */
    };
    const double nan = std::nan("");
    // In `options` the value 1 makes the holder resizable and 4 adds the aspect constrainer, so 5
    // does both. A maximum below its minimum is raised to it: 300 and 100 give 300 and 300. A
    // maximum of 1e9 is cut to 32768.
    const std::vector<Case> cases = {
        {"unanswered", -1, {}, false, false, -1, -1},
        {"resizable", 1, {}, true, false, -1, -1},
        {"aspect", 4, {}, false, true, -1, -1},
        {"limits", 1, {50, 40, 900, 700}, true, false, 50, 900},
        {"limits on the constrainer", 5, {60, 40, 800, 700}, true, true, 60, 800},
        {"maximum below minimum", 1, {300, 40, 100, 700}, true, false, 300, 300},
        {"not a number", 1, {nan, 40, 100, 700}, true, false, -1, -1},
        {"beyond the display range", 1, {10, 10, 1e9, 1e9}, true, false, 10, 32768},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        handlerScript.options = c.options;
        handlerScript.limits = c.limits;
        // The handler's options and limits are read while the holder is being made, so each case
        // sets them first and opens a new one.
        open();
        EXPECT_EQ(holder->isResizable(), c.resizable);
        EXPECT_EQ(holder->getAspectConstrainer() != nullptr, c.constrained);
        // The cases with -1 have no width limits to compare, and for them it is not even required
        // that a constrainer exists.
        if (c.minW >= 0) {
            juce::ComponentBoundsConstrainer *k = holder->getConstrainer();
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(k->getMinimumWidth(), c.minW);
            EXPECT_EQ(k->getMaximumWidth(), c.maxW);
        }
        freeView();
    }
}

TEST_F(PatcherHolder, TheContentRectangleRoundTripsAndTheAspectFollowsIt)
{
    // 1 and 4 together: resizable, with a fixed aspect ratio.
    handlerScript.options = 5;
    open();
    t_object *w = window();
    // The position is fractional on purpose. The window sits on whole pixels, so 120.4 may come
    // back as 120, which is within the tolerance of 0.5, while the whole-numbered size must come
    // back exactly.
    t_rect set{120.4, 130.6, 200, 100}, got{};
    object_method(w, gensym("setrect"), &set);
    ASSERT_EQ(reinterpret_cast<t_atom_long>(object_method(w, gensym("getrect"), &got)), 1);
    EXPECT_NEAR(got.x, set.x, 0.5);
    EXPECT_NEAR(got.y, set.y, 0.5);
    EXPECT_EQ(got.width, 200);
    EXPECT_EQ(got.height, 100);
    // The outer bounds are the content grown by the border; the ratio is theirs.
    const juce::Rectangle<int> outer = holder->getBounds();
    ASSERT_GT(outer.getHeight(), 0);
    EXPECT_DOUBLE_EQ(holder->getAspectConstrainer()->getFixedAspectRatio(),
                     double(outer.getWidth()) / outer.getHeight());
    // The user's resize keeps it.
    juce::Rectangle<int> b = outer.withWidth(outer.getWidth() + 100);
    // The last flag says that the right edge is being dragged, so the width leads and the
    // constrainer works out the height. An outer size of 210 by 110 widened to 310 would need a
    // height of 162.38. Rounding to 162 shifts the ratio by about 0.005, which the tolerance of
    // 0.02 allows.
    holder->getConstrainer()->setBoundsForComponent(holder, b, false, false, false, true);
    EXPECT_NEAR(double(holder->getWidth()) / holder->getHeight(), double(outer.getWidth()) / outer.getHeight(), 0.02);
    // Not a number moves nothing.
    const juce::Rectangle<int> before = holder->getBounds();
    t_rect bad{std::nan(""), 0, 10, 10};
    object_method(w, gensym("setrect"), &bad);
    EXPECT_EQ(holder->getBounds(), before);
}

TEST_F(PatcherHolder, KeysAskTheHandlerWhichBoxToMark)
{
    open();
    show();
    struct Case {
        const char *what;
        t_atom answer;
        bool used;
        t_jbox *marked; /* after the key, from a state with `box` marked */
        bool closes;
    };
    // The key counts as used for two kinds of answer: a live box other than the marked one, which
    // takes over the mark, and the number 1, which closes the holder. Every other answer here
    // leaves `box` marked and the key unused.
    const std::vector<Case> cases = {
        {"another live box", objAtom(other), true, other, false},
        {"the marked box", objAtom(box), false, box, false},
        {"an object that is no box", objAtom(target), false, box, false},
        {"the patcher", objAtom(patcher), false, box, false},
        {"a symbol", [] { t_atom a; atom_setsym(&a, gensym("x")); return a; }(), false, box, false},
        {"nothing", longAtom(0), false, box, false},
        {"close", longAtom(1), true, box, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts each case in the same starting state. The result of this key is not checked,
        // because `box` may still be marked from the case before, and naming the marked box again
        // reports the key as unused.
        handlerScript.answers["keyaction"] = objAtom(box);
        keyUsed('a'); // marks `box`
        ASSERT_EQ(screen->getTrackingBox(), reinterpret_cast<t_object *>(box));
        handlerScript.heard.clear();
        targetScript.heard.clear();
        handlerScript.answers["keyaction"] = c.answer;
        EXPECT_EQ(keyUsed('b'), c.used);
        // Closing tells both the handler and the target, but the view survives, so `show` can open
        // it again.
        if (c.closes) {
            EXPECT_TRUE(handlerScript.has("invisaction"));
            EXPECT_TRUE(targetScript.has("showtarget"));
            EXPECT_FALSE(holder->isVisible());
            show();
        } else {
            EXPECT_EQ(screen->getTrackingBox(), reinterpret_cast<t_object *>(c.marked));
            EXPECT_FALSE(targetScript.has("showtarget"));
        }
    }
}

// The clue lambdas capture nothing, so what they record has to live outside the test.
std::vector<std::string> g_clueCalls;

/* Hovering the prototype button shows the clue table's "objectpalette" / "protobutton" in the
   clue window; leaving it clears the window. */
TEST_F(PatcherHolder, HoveringThePrototypeButtonShowsItsClueAndLeavingClearsIt)
{
    // Two entries of a copy are replaced, so the other box services go on working. The saved set
    // is put back before the final check, whatever that check finds.
    const zov::box::BoxServices saved = zov::box::boxServices();
    zov::box::BoxServices s = saved;
    s.writeClueMessage = [](t_symbol *cls, t_symbol *element) {
        g_clueCalls.push_back(std::string(cls->s_name) + "/" + element->s_name);
    };
    s.showClue = [](long kind, const char *headline, const char *text) {
        g_clueCalls.push_back(std::to_string(kind) + " '" + headline + "' '" + text + "'");
    };
    zov::box::setBoxServices(s);
    handlerScript.answers["keyaction"] = objAtom(box);
    // A button is made for a count other than 0, and the test needs one to hover.
    handlerScript.answers["specialcount"] = longAtom(3);
    open();
    show();
    ASSERT_TRUE(keyUsed('a'));
    zov::window::PrototypeButtonComponent *button = screen->getPrototypeButton();
    ASSERT_NE(button, nullptr);
    // Drops whatever opening and marking may have written, so that the final comparison sees just
    // the enter and the exit.
    g_clueCalls.clear();
    button->mouseEnter(mouseAt(button, button->getLocalBounds().getCentre().toFloat()));
    button->mouseExit(mouseAt(button, {-5.0f, -5.0f}));
    zov::box::setBoxServices(saved);
    EXPECT_EQ(g_clueCalls, (std::vector<std::string>{"objectpalette/protobutton", "-1 '' ''"}));
}

TEST_F(PatcherHolder, ANewlyMarkedBoxTakesItsCaptionAndButton)
{
    handlerScript.answers["keyaction"] = objAtom(box);
    t_atom name;
    atom_setsym(&name, gensym("mark me"));
    handlerScript.answers["caption"] = name;
    handlerScript.answers["specialcount"] = longAtom(12);
    open();
    show();
    ASSERT_TRUE(keyUsed('a'));
    // Symbols are unique for their text, so comparing pointers compares the names.
    EXPECT_EQ(screen->getCaption(), gensym("mark me"));
    zov::window::PrototypeButtonComponent *button = screen->getPrototypeButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getNumber(), 12);
    // Centred on the top edge of the box.
    const juce::Rectangle<int> b = screen->getLocalArea(boxComponent(box), boxComponent(box)->getLocalBounds());
    const juce::Rectangle<int> p = button->getBounds();
    EXPECT_NEAR(p.getCentreX(), b.getCentreX(), 1);
    EXPECT_NEAR(p.getCentreY(), b.getY(), 1);
    // Tab takes the button away before the handler hears the key; an unused Tab clears the mark.
    handlerScript.answers["keyaction"] = longAtom(0);
    // The check runs inside the handler call because the order matters: looked at after the key, a
    // button removed too late would be missing just the same.
    handlerScript.during = [&](const std::string &s) {
        if (s == "keyaction") {
            EXPECT_EQ(screen->getPrototypeButton(), nullptr);
        }
    };
    EXPECT_FALSE(keyUsed(juce::KeyPress::tabKey));
    EXPECT_EQ(screen->getTrackingBox(), nullptr);
    EXPECT_EQ(screen->getCaption(), nullptr);
    handlerScript.during = nullptr;
    // A count of 0 makes no button.
    handlerScript.answers["keyaction"] = objAtom(other);
    handlerScript.answers["specialcount"] = longAtom(0);
    ASSERT_TRUE(keyUsed('a'));
    EXPECT_EQ(screen->getPrototypeButton(), nullptr);
    // Showing again starts with nothing marked.
    patcherview_set_visible(view, 0);
    show();
    EXPECT_EQ(screen->getTrackingBox(), nullptr);
}

// Every call to the handler may delete the holder, the click screen and the button under the
// caller's feet. Code that makes such a call must check that it still exists before it touches its
// own members again.
TEST_F(PatcherHolder, AHandlerMayFreeTheHolderFromAnyCall)
{
    t_atom caption;
    atom_setsym(&caption, gensym("c"));
    auto onBox = [&] {
        juce::Component *bc = boxComponent(box);
        return mouseAt(screen, screen->getLocalPoint(bc, bc->getLocalBounds().getCentre().toFloat()));
    };
    struct Case {
        const char *selector;
        std::function<void()> gesture;
    };
    // The first three cases share one gesture: a key asks "keyaction", and a newly marked box then
    // brings "caption" and "specialcount". Each case frees the holder at a different point of that
    // chain.
    const std::vector<Case> cases = {
        {"keyaction", [&] { keyUsed('a'); }},
        {"caption", [&] { keyUsed('a'); }},
        {"specialcount", [&] { keyUsed('a'); }},
        {"trackaction", [&] { moveOver(box); }},
        {"clickaction", [&] { screen->mouseDown(onBox()); }},
        {"doubleclickaction", [&] { screen->mouseDoubleClick(onBox()); }},
        {"specialclick",
         [&] {
             // The key marks the box and, with the count of 3, makes the button to press. The hook
             // lets these calls pass, as it waits for "specialclick".
             keyUsed('a');
             juce::Component *button = screen->getPrototypeButton();
             const juce::Point<float> centre = button->getLocalBounds().getCentre().toFloat();
             button->mouseDown(mouseAt(button, centre));
             button->mouseUp(mouseAt(button, centre));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        handlerScript.answers["keyaction"] = objAtom(box);
        handlerScript.answers["specialcount"] = longAtom(3);
        handlerScript.answers["trackaction"] = caption;
        handlerScript.answers["clickaction"] = longAtom(-1);
        handlerScript.answers["doubleclickaction"] = longAtom(-1);
        open();
        show();
        ASSERT_TRUE(boxesShow());
        // The hook hears every selector but frees the view at the one under test, so the earlier
        // calls of a gesture go through undisturbed.
        handlerScript.during = [&, selector = std::string(c.selector)](const std::string &s) {
            if (s == selector)
                freeView();
        };
        c.gesture();
        handlerScript.during = nullptr;
        // This also proves that the call was made at all: had the handler not heard the selector,
        // the holder would still be alive.
        EXPECT_EQ(holder.getComponent(), nullptr);
        freeView();
        // Runs the message loop so that anything the freed holder left queued is delivered within
        // this case.
        pump(20);
    }
}

TEST_F(PatcherHolder, WithoutAKeyTheMouseMarksAndAfterOneItRests)
{
    juce::uint32 now = 1000;
    // The clock function captures nothing, so it reaches the local `now` through a static pointer.
    // The test moves time by changing `now`.
    static juce::uint32 *clock = nullptr;
    clock = &now;
    PatcherClickScreen::setClock(+[] { return *clock; });
    t_atom name;
    atom_setsym(&name, gensym("hovered"));
    handlerScript.answers["trackaction"] = name;
    open();
    show();
    ASSERT_TRUE(boxesShow());
    pump(200);
    ASSERT_TRUE(holder->isVisible());
    moveOver(box, 0);
    EXPECT_EQ(screen->getTrackingBox(), reinterpret_cast<t_object *>(box));
    handlerScript.answers["keyaction"] = objAtom(other);
    ASSERT_TRUE(keyUsed('a'));
    // The key came at 1000. At 1099 only 99 ms have passed and the move is ignored; at 1100 the
    // full 100 ms are over and the mouse marks again.
    now += 99;
    moveOver(box, 1);
    EXPECT_EQ(screen->getTrackingBox(), reinterpret_cast<t_object *>(other)) << "the key's choice holds for 100 ms";
    now += 1;
    moveOver(box, 2);
    EXPECT_EQ(screen->getTrackingBox(), reinterpret_cast<t_object *>(box));
}

/* A window of the program's behind the holder: a press there is input the modal holder refuses. */
struct HolderBackdrop : juce::Component {
    HolderBackdrop()
    {
        // Large enough to lie under the press made 150 pixels right of and below the holder. For
        // content at 200, 200 sized 300 by 200, borders aside, that is the point 650, 550.
        setBounds(0, 0, 1200, 1000);
        addToDesktop(0);
        setVisible(true);
    }
    ~HolderBackdrop() override { removeFromDesktop(); }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::grey); }
};

TEST_F(PatcherHolder, AClickOnABoxTellsTheHandlerAndOneOutsideClosesToTheTarget)
{
    // Put up before the holder, so that the holder opens over it.
    HolderBackdrop backdrop;
    ASSERT_TRUE(pumpUntil([&] { return backdrop.isShowing(); }));
    handlerScript.answers["clickaction"] = longAtom(0);
    open();
    show();
    ASSERT_TRUE(zovtest::focusOn(holder.getComponent()));
    juce::Component *bc = boxComponent(box);
    // The real pointer needs the box's true place on the display, so its position is read once the
    // box is showing with a size.
    ASSERT_TRUE(pumpUntil([&] { return bc->isShowing() && !bc->getScreenBounds().isEmpty(); }));
    const juce::Point<int> onBox = bc->getScreenBounds().getCentre();
    namespace xs = zovtest::xsession;
    ASSERT_TRUE(zovtest::gestureArrives([&] { xs::moveTo(onBox.x, onBox.y); xs::click(); },
                                        [&] { return handlerScript.has("clickaction"); }));
    EXPECT_TRUE(holder->isVisible()) << "an answer of 0 leaves the holder open";
    // A key typed into the held canvas (focused, as showing the view leaves it) reaches the
    // handler once and goes no further.
    zov::view::canvasOf(view)->grabKeyboardFocus();
    ASSERT_TRUE(pumpUntil([&] { return zov::view::canvasOf(view)->hasKeyboardFocus(true); }));
    handlerScript.heard.clear();
    ASSERT_TRUE(zovtest::gestureArrives([&] { xs::key("a", true); xs::key("a", false); },
                                        [&] { return handlerScript.has("keyaction"); }));
    // Gives a second delivery of the same key time to arrive before the calls are counted.
    pump(50);
    EXPECT_EQ(std::count(handlerScript.heard.begin(), handlerScript.heard.end(), "keyaction"), 1);
    // Outside the window: hidden, the target shown, the handler not told.
    handlerScript.heard.clear();
    // Read before the press, while the holder is still on the display.
    const juce::Rectangle<int> shown = holder->getScreenBounds();
    ASSERT_TRUE(zovtest::gestureArrives([&] { xs::moveTo(shown.getRight() + 150, shown.getBottom() + 150); xs::click(); },
                                        [&] { return targetScript.has("showtarget"); }));
    EXPECT_FALSE(holder->isVisible());
    EXPECT_FALSE(patcherview_get_visible(view));
    // A window manager may take the focus away before the press arrives, which closes the
    // holder by the focus path (telling the handler); a bare server has only the press.
    if (!zovtest::xsession::hasWindowManager()) {
        EXPECT_FALSE(handlerScript.has("invisaction"));
    }
}

TEST_F(PatcherHolder, ATrackedBoxIsHoveredUntilThePointerLeavesIt)
{
    t_atom track;
    // This symbol is a special answer to "trackaction": instead of becoming the caption of a
    // marked box, it makes the click screen treat the box's own component as hovered.
    atom_setsym(&track, gensym("__track__"));
    handlerScript.answers["trackaction"] = track;
    open();
    show();
    ASSERT_TRUE(boxesShow());
    moveOver(box);
    EXPECT_EQ(screen->getHoveredBoxComponent(), boxComponent(box));
    EXPECT_EQ(screen->getCaption(), nullptr);
    EXPECT_EQ(screen->getTrackingBox(), nullptr) << "a tracked box is not marked";
    // With no answer for `other`, moving onto it has to end the hover on `box` without starting a
    // new one.
    handlerScript.answers.erase("trackaction");
    moveOver(other);
    EXPECT_EQ(screen->getHoveredBoxComponent(), nullptr);
}

TEST_F(PatcherHolder, TheButtonTellsAClickOnlyWhenItEndsAsOne)
{
    handlerScript.answers["keyaction"] = objAtom(box);
    handlerScript.answers["specialcount"] = longAtom(5);
    handlerScript.answers["specialclick"] = longAtom(1);
    open();
    show();
    ASSERT_TRUE(keyUsed('a'));
    zov::window::PrototypeButtonComponent *button = screen->getPrototypeButton();
    ASSERT_NE(button, nullptr);
    const juce::Point<float> centre = button->getLocalBounds().getCentre().toFloat();
    handlerScript.heard.clear();
    button->mouseDown(mouseAt(button, centre));
    // The release is at the same point as the press, so the drag flag alone keeps it from being a
    // click. The next pair has no drag but is released outside the button.
    button->mouseUp(mouseAt(button, centre, true));
    button->mouseDown(mouseAt(button, centre));
    button->mouseUp(mouseAt(button, {-5.0f, -5.0f}));
    EXPECT_FALSE(handlerScript.has("specialclick")) << "a drag, or a release off the button, is no click";
    EXPECT_EQ(screen->getTrackingBox(), reinterpret_cast<t_object *>(box));
    button->mouseDown(mouseAt(button, centre));
    button->mouseUp(mouseAt(button, centre));
    EXPECT_TRUE(handlerScript.has("specialclick"));
    // Answered with 1, the click also removes the mark and the button.
    EXPECT_EQ(screen->getTrackingBox(), nullptr);
    EXPECT_EQ(screen->getPrototypeButton(), nullptr);
    pump(20); // the button, let go inside its own release, is deleted later
}

TEST_F(PatcherHolder, AMarkedBoxFreedTakesItsMarkAndButtonAlong)
{
    // The count of 0 gives a marked box without a button, so the mark has to be dropped on its own
    // account and not along with the button.
    for (long count : {4L, 0L}) {
        SCOPED_TRACE(count ? "with a button" : "without a button");
        // Made afresh in each round, because the round frees it.
        t_jbox *marked = makeAt(zovtest::kPlainBox, 120, 40, 40, 20);
        handlerScript.answers["keyaction"] = objAtom(marked);
        handlerScript.answers["specialcount"] = longAtom(count);
        open();
        show();
        ASSERT_TRUE(keyUsed('a'));
        ASSERT_EQ(screen->getPrototypeButton() != nullptr, count != 0);
        object_free(marked);
        pump(20);
        EXPECT_EQ(screen->getPrototypeButton(), nullptr);
        // The next key asks about no box, and the screen paints without it.
        handlerScript.answers["keyaction"] = longAtom(0);
        keyUsed('b');
        EXPECT_EQ(screen->getTrackingBox(), nullptr);
        // A snapshot paints at once, so a leftover use of the freed box would show up here and not
        // at some later repaint.
        screen->createComponentSnapshot(screen->getLocalBounds());
        freeView();
    }
}

TEST_F(PatcherHolder, ADragOnEmptySpaceMovesTheWindow)
{
    open();
    show();
    ASSERT_TRUE(zovtest::focusOn(holder.getComponent()));
    juce::Component *canvas = zov::view::canvasOf(view);
    // Empty space: right of both boxes, below them.
    const juce::Point<int> from = canvas->localPointToGlobal(juce::Point<int>(270, 185));
    const juce::Point<int> before = holder->getScreenPosition();
    namespace xs = zovtest::xsession;
    xs::moveTo(from.x, from.y);
    // Cleared before the loop runs, so a question caused by the pointer arriving on empty space
    // would count as well.
    handlerScript.heard.clear();
    pump(20);
    // The moves must not start until the press has arrived, or the first of them would not belong
    // to the drag.
    ASSERT_TRUE(zovtest::gestureArrives([&] { xs::button(1, true); },
                                        [&] { return juce::Desktop::getInstance().getMainMouseSource().isDragging(); }));
    // Four steps of 10 and 5 pixels end 40 to the right and 20 down, the offset expected of the
    // window.
    for (int step = 1; step <= 4; ++step) {
        xs::moveTo(from.x + 10 * step, from.y + 5 * step);
        pump(10);
    }
    xs::button(1, false);
    EXPECT_TRUE(pumpUntil([&] { return holder->getScreenPosition() == before + juce::Point<int>(40, 20); }))
        << "at " << holder->getScreenPosition().toString() << " from " << before.toString();
    EXPECT_TRUE(handlerScript.heard.empty()) << "empty space asks the handler nothing";
}

// Unlike a press outside the window, losing the focus tells the handler "invisaction" as well as
// sending "showtarget" to the target.
TEST_F(PatcherHolder, TheFocusLeavingClosesItTellingHandlerAndTarget)
{
    open();
    show();
    ASSERT_TRUE(zovtest::focusOn(holder.getComponent()));
    handlerScript.heard.clear();
    // The close may follow through the message loop, so the test waits for it and does not check
    // at once.
    juce::Component::unfocusAllComponents();
    EXPECT_TRUE(pumpUntil([&] { return !holder->isVisible(); }));
    EXPECT_TRUE(handlerScript.has("invisaction"));
    EXPECT_TRUE(targetScript.has("showtarget"));
    EXPECT_FALSE(patcherview_get_visible(view));
}

TEST_F(PatcherHolder, ResizingThePatcherTellsTheHandler)
{
    open();
    // The holder is never shown here: the change of the canvas size is enough to tell the handler.
    zov::view::canvasOf(view)->setSize(250, 180);
    ASSERT_EQ(handlerScript.resized.size(), 2u);
    EXPECT_EQ(handlerScript.resized[0], 250.0f);
    EXPECT_EQ(handlerScript.resized[1], 180.0f);
    // The click screen follows the canvas and covers all of it, so no part of the patcher gets the
    // mouse directly.
    EXPECT_EQ(screen->getBounds(), juce::Rectangle<int>(0, 0, 250, 180));
}

} // namespace

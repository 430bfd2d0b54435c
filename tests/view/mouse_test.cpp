/*
 * Drives a canvas with synthetic mouse and key input and checks who gets it: the object in the
 * box, the canvas's own editing, or nobody. The fixture's view holds a recording box whose
 * handlers write what they hear into g_rec, and g_rec's other fields set how that box answers or
 * what it frees in a handler. A test calls setUpView, sends moves, presses and releases with event
 * or click, then compares names() with the expected messages. Many tests also check that the drag
 * watcher saw as many ends as starts, so no gesture stays open. The last test registers separate
 * listener objects on the view itself.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mouserouting.h"
#include "scopedpreferences.h"
#include "viewtest.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/registration.h"
#include "messaging/outlets.h"
#include "patcher/patchline.h"
#include "view/patchlinecomponent.h"
#include "toolkit/toolkitlife.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patcherview.h"

using zov::view::BoxComponent;
using zov::view::PatcherComponent;

namespace {

using zovtest::DragWatcher;
using zovtest::g_rec;
using zovtest::Heard;
using zovtest::kDeltaBox;
using zovtest::kRecBox;
using zovtest::MouseRouting;

using Names = std::vector<std::string>;

TEST_F(MouseRouting, RunModePressIsTheObjectsGesture)
{
    t_jbox *b = setUpView(true);
    // A move without a button comes first, as with a real pointer, so the box is already under the
    // mouse when the press arrives.
    event(50, 45, {});
    event(50, 45, juce::ModifierKeys::leftButtonModifier);
    event(60, 50, juce::ModifierKeys::leftButtonModifier);
    event(60, 50, {});
    EXPECT_EQ((Names{"mousedown", "mousedrag", "mouseup"}), names());
    const Heard *down = first("mousedown");
    ASSERT_NE(nullptr, down);
    // The box stands at (40, 40), so the press at (50, 45) reaches the object as (10, 5).
    EXPECT_DOUBLE_EQ(10.0, down->x) << "relative to the box, in canvas units";
    EXPECT_DOUBLE_EQ(5.0, down->y);
    EXPECT_EQ(16, down->mods) << "the left button";
    // Recorded inside the handler: the gesture is open while the object handles the press, and the
    // check further down finds it closed after the release.
    EXPECT_TRUE(down->gestureOpen);
    EXPECT_EQ(EVENTCONTEXT_VARIANT_MOUSE, down->variant);
    EXPECT_FALSE(usergesture_isopen(1)) << "the release closes the gesture";
    EXPECT_EQ(0, unlockedInteraction());
    EXPECT_EQ(1, watcher->starts);
    EXPECT_EQ(1, watcher->ends) << "a release the object took ends the drag too";
    EXPECT_EQ(0, canvas()->getSelectedBoxes().getNumSelected());
    (void)b;
}

TEST_F(MouseRouting, ContextPressAsksForTheBoxMenuFirst)
{
    setUpView(true);
    g_rec.contextMenuAnswer = 1;
    click(50, 45, {}, true);
    // The answer 1 means the object dealt with the menu itself, and the press ends there. With 0
    // the same press goes on to the object as an ordinary one.
    EXPECT_EQ((Names{"boxcontextmenu"}), names());
    // Without clearing, the second comparison would include what the first click left behind.
    g_rec.heard.clear();
    g_rec.contextMenuAnswer = 0;
    click(50, 45, {}, true);
    EXPECT_EQ((Names{"boxcontextmenu", "mousedown", "mouseup"}), names());
    ASSERT_NE(nullptr, first("mousedown"));
    // The mask keeps just these two bits, so other modifier bits may be set without failing the
    // test.
    EXPECT_EQ(32 | 128, first("mousedown")->mods & (32 | 128));
}

TEST_F(MouseRouting, RunModeClicksThatTheObjectDoesNotTake)
{
    struct Case {
        const char *name;
        bool ignoreclick;
        long hit;
    };
    for (const Case &c : {Case{"ignoreclick", true, 1}, Case{"hit test finds nothing", false, 0}}) {
        t_jbox *b = setUpView(true);
        g_rec.hitAnswer = c.hit;
        if (c.ignoreclick) {
            object_attr_setlong(b, gensym("ignoreclick"), 1);
            // Unlocking and locking again makes the view enter its locked state with ignoreclick
            // already set.
            patcherview_set_locked(g_rec.view, 0);
            patcherview_set_locked(g_rec.view, 1);
        }
        click(50, 45);
        EXPECT_EQ(Names{}, names()) << c.name;
        EXPECT_EQ(0, unlockedInteraction()) << c.name;
        EXPECT_EQ(watcher->starts, watcher->ends) << c.name;
        // Each case needs an untouched view, so the fixture is taken down and set up by hand. The
        // last SetUp leaves something for gtest's own TearDown to take down.
        TearDown();
        SetUp();
    }
}

TEST_F(MouseRouting, EditModePressesSelectAndShiftTogglesAtTheRelease)
{
    t_jbox *b = setUpView(false);
    BoxComponent *bc = canvas()->boxComponentFromBox(&b->b_ob);
    click(50, 48);
    EXPECT_TRUE(bc->isSelected());
    EXPECT_EQ(Names{}, names()) << "the object hears nothing while editing";
    // Each click builds on the selection the one before it left, so the order of these steps is
    // part of the test.
    click(50, 48, juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE(bc->isSelected()) << "Shift on a selected box deselects it at the release";
    click(50, 48, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(bc->isSelected()) << "Shift on an unselected box selects it and the release keeps it";
    click(200, 150, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(bc->isSelected()) << "Shift on the empty canvas keeps the selection";
    click(200, 150);
    EXPECT_FALSE(bc->isSelected()) << "a press on the empty canvas deselects";
    EXPECT_EQ(watcher->starts, watcher->ends);
}

TEST_F(MouseRouting, CommandPressInEditModeGoesToTheObject)
{
    setUpView(false);
    click(50, 48, juce::ModifierKeys::commandModifier);
    EXPECT_EQ((Names{"mousedown", "mouseup"}), names());
    ASSERT_NE(nullptr, first("mousedown"));
    EXPECT_EQ(1, first("mousedown")->mods & 1);
    EXPECT_EQ(0, unlockedInteraction());
    EXPECT_EQ(0, canvas()->getSelectedBoxes().getNumSelected());
}

TEST_F(MouseRouting, ABoxWantingTheMouseBecomesTheBoxInUse)
{
    t_jbox *b = setUpView(false);
    t_jbox *other = makeAt(zovtest::kPlainBox, 150, 40);
    BoxComponent *bc = canvas()->boxComponentFromBox(&b->b_ob);
    // Another box is selected first, so that the empty selection at the end shows the box in use
    // has cleared it.
    canvas()->getSelectedBoxes().selectOnly(canvas()->boxComponentFromBox(&other->b_ob));
    g_rec.wantsUnlocked = 1;
    // A press on the inlet leaves the box out of use.
    t_rect inlet{};
    // The last argument picks the side: 0 asks for an inlet here, while the outlet test below
    // passes 1.
    ASSERT_EQ(ZOV_ERR_NONE, jbox_ioplacement(b, g_rec.view, 0, &inlet, nullptr, 0));
    // The placement is relative to the box, hence the 40 added to each coordinate. The extra pixel
    // keeps the press inside the box, a little below the inlet's centre.
    click(40 + inlet.x + inlet.width / 2, 40 + inlet.y + inlet.height / 2 + 1);
    EXPECT_EQ(nullptr, canvas()->currentUseBox.getComponent());
    EXPECT_EQ(Names{}, names()) << "the inlet press is the canvas's (a connection)";
    EXPECT_TRUE(canvas()->hasPendingLines()) << "a click on an inlet leaves its cord pending";
    click(200, 150);
    EXPECT_FALSE(canvas()->hasPendingLines()) << "a click on the empty canvas abandons it";
    // The click on the empty canvas deselected the other box, so it has to be selected again
    // before the press that counts.
    canvas()->getSelectedBoxes().selectOnly(canvas()->boxComponentFromBox(&other->b_ob));
    click(50, 50);
    EXPECT_EQ(bc, canvas()->currentUseBox.getComponent());
    EXPECT_EQ(0, canvas()->getSelectedBoxes().getNumSelected());
    EXPECT_EQ((Names{"mousedown", "mouseup"}), names());
}

TEST_F(MouseRouting, HoverOverABoxFindsTheCordAcrossIt)
{
    t_jbox *a = setUpView(false);
    t_jbox *b = makeAt(zovtest::kPlainBox, 40, 160);
    // Placed across the cord's way: it spans x 20 to 80 and y 90 to 120, between the two connected
    // boxes.
    t_jbox *under = makeAt(zovtest::kPlainBox, 20, 90, 60, 30);
    t_object *cord = connect(a, 0, b, 0);
    ASSERT_NE(nullptr, cord);
    double sx = 0, sy = 0;
    // The cord is asked where it starts, so the test does not depend on how outlets are laid out.
    jpatchline_getstartpoint(reinterpret_cast<t_jpatchline *>(cord), &sx, &sy);
    event(sx + 10, sy + 45, {});
    EXPECT_EQ(PatcherComponent::HIT_BOX, canvas()->mouseNearHitCode) << "beside the cord: the box";
    event(sx, sy + 45, {});
    EXPECT_EQ(PatcherComponent::HIT_LINE, canvas()->mouseNearHitCode);
    // The component near the mouse has to be the cord's own, not just some line: the hit code
    // alone would not tell.
    EXPECT_EQ(static_cast<juce::Component *>(canvas()->lineComponentFromLine(cord)),
              canvas()->mouseNearComponent.getComponent());
    (void)under;
}

/* The keyboard focus goes only to the window in front. */
class MouseRoutingFocus : public MouseRouting {
protected:
    static void SetUpTestSuite()
    {
        ownServerUnlessStarted();
        MouseRouting::SetUpTestSuite();
    }
};

TEST_F(MouseRoutingFocus, KeysGoToAFocusedBoxAndEachKeyupOnce)
{
    t_jbox *b = setUpView(true);
    BoxComponent *bc = canvas()->boxComponentFromBox(&b->b_ob);
    // Two presses before the focus goes stand for a repeated key. They owe a single keyup, and the
    // second loss of focus finds nothing left to send.
    bc->keyPressed(juce::KeyPress('a'));
    bc->keyPressed(juce::KeyPress('a'));
    bc->focusLost(juce::Component::focusChangedDirectly);
    bc->focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ((Names{"key", "key", "keyup"}), names());
    // Escape that the object ignores gives the focus back to the canvas.
    canvas()->grabKeyboardFocus();
    bc->grabKeyboardFocus();
    bc->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    // The focus lies with the canvas's content component, so that is the one to ask and not the
    // canvas.
    EXPECT_TRUE(canvas()->getContent()->hasKeyboardFocus(false));
    // A box that goes owes no keyup.
    g_rec.heard.clear();
    bc->keyPressed(juce::KeyPress('b'));
    object_free(b);
    // The key b is still owed a keyup when its box is freed. Sending the keyups now must not reach
    // the freed object.
    zov::view::BoxComponent::sendKeyUps(true);
    EXPECT_EQ((Names{"key"}), names());
}

TEST_F(MouseRouting, DragDeltaSendsScreenMovesAndReleasesAtThePress)
{
    setUpView(true, kDeltaBox);
    event(50, 45, {});
    event(50, 45, juce::ModifierKeys::leftButtonModifier);
    event(50, 45, juce::ModifierKeys::leftButtonModifier);  // no move: nothing
    event(57, 49, juce::ModifierKeys::leftButtonModifier);
    event(57, 49, {});
    EXPECT_EQ((Names{"mousedown", "mousedragdelta", "mouseup"}), names());
    const Heard *delta = first("mousedragdelta");
    ASSERT_NE(nullptr, delta);
    // The distance moved since the last event, from (50, 45) to (57, 49), and not a position in
    // the box.
    EXPECT_DOUBLE_EQ(7.0, delta->x);
    EXPECT_DOUBLE_EQ(4.0, delta->y);
    // 50 - 40 = 10, although the pointer was let go at 57, which would have given 17.
    EXPECT_DOUBLE_EQ(10.0, first("mouseup")->x) << "the release carries the press point";
}

TEST_F(MouseRouting, HelpInLockedPatchersLetsOptionSkipTheBoxMenu)
{
    struct Case {
        t_atom_long help;
        bool option;
        Names wanted;
    };
    const Case cases[] = {
        {0, true, {"boxcontextmenu"}},
        {1, false, {"boxcontextmenu"}},
        {1, true, {"mousedown", "mouseup"}},
    };
    for (const Case &c : cases) {
        // The preference has to be set before the press and lasts until the end of this pass, so
        // the next case starts from its own value.
        zovtest::ScopedPreferences prefs({{"helpinlockedpatchers", c.help}});
        setUpView(true);
        // The object would accept the menu each time, so a mousedown in the third case can only
        // mean that the menu was never asked for.
        g_rec.contextMenuAnswer = 1;
        click(50, 45, c.option ? juce::ModifierKeys::altModifier : juce::ModifierKeys(), true);
        EXPECT_EQ(c.wanted, names()) << "help " << c.help << " option " << c.option;
        TearDown();
        SetUp();
    }
}

TEST_F(MouseRouting, PatchingPreferencesShapeTheEditPress)
{
    struct Case {
        t_atom_long segmented, selectText;
        bool shift, onOutlet;
        bool segmentedCord, editAtRelease;
    };
    const Case cases[] = {
        {0, 0, false, true, false, false},
        {1, 0, false, true, true, false},
        {1, 0, true, true, false, false},  // Shift inverts the preference
        {0, 0, true, true, true, false},
        {0, 0, false, false, false, false},  // an unselected box: no text entry
        {0, 1, false, false, false, true},   // unless text is edited on click
    };
    for (const Case &c : cases) {
        zovtest::ScopedPreferences prefs(
            {{"segpatchcords", c.segmented}, {"selecttextonclick_patching", c.selectText}});
        t_jbox *b = setUpView(false);
        double x = 60, y = 50;
        if (c.onOutlet) {
            t_rect outlet{};
            ASSERT_EQ(ZOV_ERR_NONE, jbox_ioplacement(b, g_rec.view, 0, &outlet, nullptr, 1));
            // Turns the outlet's box-relative centre into canvas coordinates. The y below is moved
            // up one pixel, to stay inside the box.
            x = 40 + outlet.x + outlet.width / 2;
            y = 40 + outlet.y + outlet.height / 2 - 1;
        }
        const juce::ModifierKeys held = c.shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys();
        event(x, y, held);
        // Only a press, without the release: what is checked next holds while the button is down.
        event(x, y, held.withFlags(juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ(c.onOutlet ? PatcherComponent::HIT_OUTLET : PatcherComponent::HIT_BOX, canvas()->mouseDownHitCode);
        EXPECT_EQ(c.onOutlet, canvas()->hasPendingLines()) << "a connection starts at the press";
        // connectSegmented says something only when a connection was started, so the rows that
        // press on the box skip it. Its value is the preference flipped by Shift: 1 with Shift
        // gives false, 0 with Shift gives true.
        if (c.onOutlet) {
            EXPECT_EQ(c.segmentedCord, canvas()->connectSegmented) << "segmented " << c.segmented << " shift " << c.shift;
        }
        EXPECT_EQ(c.editAtRelease, canvas()->editOnMouseUp) << "select text " << c.selectText;
        event(x, y, held);
        EXPECT_EQ(watcher->starts, watcher->ends);
        TearDown();
        SetUp();
    }
}

// One way for the object to vanish during the mouse handling: freeBoxOn or freeViewOn names the
// message in whose handler the box or the whole view is freed.
struct FreeCase {
    const char *name;
    bool locked;
    const char *freeBoxOn;
    const char *freeViewOn;
};

class MouseFreeing : public MouseRouting, public ::testing::WithParamInterface<FreeCase> {};

TEST_P(MouseFreeing, HandlingStopsAndTheGestureEnds)
{
    const FreeCase &c = GetParam();
    setUpView(c.locked);
    g_rec.freeBoxOn = c.freeBoxOn;
    g_rec.freeViewOn = c.freeViewOn;
    // Copied because the fixture's pointer is cleared below when the view has gone, while the
    // object still has to be freed.
    DragWatcher *w = watcher;
    event(50, 45, {});
    event(50, 45, juce::ModifierKeys::leftButtonModifier);
    event(55, 47, juce::ModifierKeys::leftButtonModifier);
    event(55, 47, {});
    // One more move after the release, so that the canvas is also used after a box freed in
    // mouseup has gone.
    event(58, 47, {});
    if (g_rec.view) {
        EXPECT_EQ(w->starts, w->ends) << c.name;
        EXPECT_EQ(0, unlockedInteraction()) << c.name;
        EXPECT_FALSE(usergesture_isopen(1)) << c.name;
    } else {
        // With the view gone the test frees the watcher itself. The fixture's pointer is cleared
        // first, so that TearDown does not use it again.
        watcher = nullptr;
        object_free(w);
    }
}

// The name in each row becomes part of the gtest name, so it has to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Table, MouseFreeing,
                         ::testing::Values(FreeCase{"BoxOnMouseDown", true, "mousedown", ""},
                                           FreeCase{"BoxOnMouseDrag", true, "mousedrag", ""},
                                           FreeCase{"BoxOnMouseUp", true, "mouseup", ""},
                                           FreeCase{"BoxOnMouseMove", true, "mousemove", ""},
                                           FreeCase{"BoxOnMouseEnter", true, "mouseenter", ""},
                                           FreeCase{"ViewOnMouseDown", true, "", "mousedown"},
                                           FreeCase{"ViewOnMouseDrag", true, "", "mousedrag"},
                                           FreeCase{"ViewOnMouseUp", true, "", "mouseup"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A listener object for the canvas. The list is held by pointer and belongs to the test:
// object_alloc runs no C++ constructor, so a vector as a member would never be set up.
struct Watcher {
    t_object ob;
    std::vector<std::string> *heard;
};

void watcherDown(Watcher *x, t_object *, t_pt pt, long) { x->heard->push_back("down " + std::to_string(pt.x)); }
void watcherUp(Watcher *x, t_object *, t_pt, long) { x->heard->push_back("up"); }

t_class *watcherClass()
{
    // The static makes the class once and registers it on first use. It has no constructor, so the
    // test creates its objects with object_alloc and fills in heard before adding them.
    static t_class *c = [] {
        t_class *w = class_new("mouselistenertest", nullptr, nullptr, sizeof(Watcher), nullptr, 0);
        class_addmethod(w, zov::asMethod(&watcherDown), "mousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(w, zov::asMethod(&watcherUp), "mouseup", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), w);
        return w;
    }();
    return c;
}

TEST_F(MouseRouting, MouseListenersHearTheCanvasUntilRemoved)
{
    setUpView(false);
    std::vector<std::string> first, second;
    auto *a = static_cast<Watcher *>(object_alloc(watcherClass()));
    auto *b = static_cast<Watcher *>(object_alloc(watcherClass()));
    a->heard = &first;
    b->heard = &second;
    // The method's result comes back as a pointer, so it goes through intptr_t before it is read
    // as an error code.
    auto call = [&](const char *msg, void *o) {
        return static_cast<t_zov_err>(reinterpret_cast<intptr_t>(object_method(g_rec.view, gensym(msg), o)));
    };
    EXPECT_EQ(ZOV_ERR_GENERIC, call("removemouselistener", a)) << "no list yet";
    EXPECT_EQ(ZOV_ERR_NONE, call("addmouselistener", a));
    EXPECT_EQ(ZOV_ERR_NONE, call("addmouselistener", b));
    EXPECT_EQ(ZOV_ERR_GENERIC, call("addmouselistener", nullptr));
    click(150, 100);
    // The position is in canvas units. The expected text is made with the same to_string as the
    // recorded one, so the number of decimals agrees.
    EXPECT_EQ((std::vector<std::string>{"down " + std::to_string(150.0), "up"}), first);
    EXPECT_EQ(ZOV_ERR_NONE, call("removemouselistener", a));
    EXPECT_EQ(ZOV_ERR_GENERIC, call("removemouselistener", a));
    click(150, 100);
    EXPECT_EQ(2u, first.size()) << "a removed listener hears nothing";
    // Two clicks with a press and a release each make four entries.
    EXPECT_EQ(4u, second.size()) << "the other object's listener stays";
    // The view goes with a listener still registered: it is released with the canvas.
    object_detach_byptr(watcher, g_rec.view);
    // The second listener is still registered, so it may be freed only after the view that points
    // to it.
    object_free(g_rec.view);
    // Cleared so that the fixture does not use or free the view again.
    g_rec.view = nullptr;
    object_free(a);
    object_free(b);
}

} // namespace

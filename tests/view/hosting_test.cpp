/* What box components host: components objects place in their boxes, progress bars, the
   watcher of a component's moves and visibility, and patcher views shown inside boxes. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <memory>

#include "viewtest.h"
#include "box/boxaccessors.h"
#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/boxcomponent.h"
#include "view/gestureinput.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewholderboxcomponent.h"

using zov::view::BoxComponent;
using zov::view::PatcherComponent;
using zov::view::ViewHolderBoxComponent;
using zovtest::ViewTest;

namespace {

const char *const kHostBox = "viewtesthostbox";
/* No box border: a view holder's own frame is what shows at its edge. */
constexpr long kHostFlags = JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX;

/* A box that watches its component and can show a patcher inside itself: the patcher in
   g_inner, through a windowless view per outer view. */
struct HostBox {
    // Must stay the first member: the tests cast the t_jbox pointer they get from host() to
    // HostBox.
    t_jbox box;
    // registerHostBox exposes these by offset as "char" attributes, so their type and the
    // registration have to change together. The field display goes by the name "viewvisibility"
    // there.
    char display, clickthrough, lockeddragscroll, border;
    // The view made by hostNewView and released by hostFreeView, or null while there is none.
    t_object *contained;
};

// While this is null hostNewView makes nothing, so a test that wants a contained view sets it
// before the view is built. TearDown frees it.
t_jpatcher *g_inner = nullptr;
int g_screenRectChanges = 0;
// Starts at -1, which means not told yet, because 0 and 1 are both real answers.
int g_lastVisible = -1;
// Counts views really freed: a call to hostFreeView with nothing contained does not add to it.
int g_freedViews = 0;

void *hostNew(t_symbol *s, long argc, t_atom *argv)
{
    auto *x = static_cast<HostBox *>(object_alloc(class_findbyname(gensym("box"), s)));
    if (!x || jbox_new(&x->box, kHostFlags, argc, argv) != ZOV_ERR_NONE)
        return nullptr;
    // The box names itself as the receiver for its first inlet.
    x->box.b_firstin = &x->box.b_ob;
    // The class carries CLASS_FLAG_NEWDICTIONARY, so the first argument is the dictionary the box
    // is made from.
    auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
    t_atom_long display = 0;
    dictionary_getlong(d, gensym("display"), &display);
    // Stored before jbox_ready, so that hostDisplays already gives the dictionary's answer to
    // whoever asks once the box is ready.
    x->display = static_cast<char>(display);
    jbox_ready(&x->box);
    return x;
}

// Does not touch contained: that view goes through hostFreeView, which freeing a box is expected
// to reach, as the tests check with g_freedViews.
void hostFree(HostBox *x) { jbox_free(&x->box); }

long hostDisplays(HostBox *x) { return x->display; }
// Says that the box is able to show a view at all. Whether it does so now is hostDisplays' answer.
long hostCanDisplay(HostBox *) { return 1; }

// Makes a view of g_inner, asks it for its canvas and hands that canvas to the outer view, which
// puts it into this box's component. The box keeps the view, while the outer view only gets the
// component to show.
void hostNewView(HostBox *x, t_object *outer)
{
    // One contained view at a time: making another here would overwrite the only pointer to the
    // first.
    if (!g_inner || x->contained)
        return;
    t_atom a[2];
    atom_setobj(a, g_inner);
    atom_setsym(a + 1, gensym(""));
    x->contained = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    juce::Component *inner = nullptr;
    // The canvas comes back through the pointer argument, so inner starts as null.
    object_method(x->contained, gensym("patchercomponent"), &inner);
    object_method(outer, gensym("setcontainedcomponent"), x, inner);
}

void hostFreeView(HostBox *x, t_object *)
{
    if (!x->contained)
        return;
    object_free(x->contained);
    // Clearing the pointer makes a second call harmless and lets hostNewView build a view again,
    // which "rebuildcontainedview" relies on.
    x->contained = nullptr;
    ++g_freedViews;
}

void hostScreenRect(HostBox *, t_object *) { ++g_screenRectChanges; }
void hostVisibility(HostBox *, t_object *, long visible) { g_lastVisible = static_cast<int>(visible); }

void registerHostBox()
{
    t_class *c = class_new(kHostBox, zov::asMethod(&hostNew), zov::asMethod(&hostFree), sizeof(HostBox), nullptr,
                           ATOM_VARLIST, 0);
    // hostNew takes its first argument as a dictionary object, so without this flag it would read
    // the wrong thing.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    // The class gets the same flags that hostNew passes to jbox_new for each box.
    jbox_initclass(c, kHostFlags);
    class_addmethod(c, zov::asMethod(&hostDisplays), "displaycontainingview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&hostCanDisplay), "candisplayview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&hostNewView), "internalnewpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&hostFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&hostScreenRect), "boxscreenrectchanged", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&hostVisibility), "boxvisibilitychanged", ATOM_NOTCALLABLE, 0);
    // The type "char" has to match the one-byte fields: the four stand next to each other in
    // HostBox, and a wider type would write over the neighbours.
    for (auto [name, offset] : {std::pair{"viewvisibility", offsetof(HostBox, display)},
                                std::pair{"clickthrough", offsetof(HostBox, clickthrough)},
                                std::pair{"lockeddragscroll", offsetof(HostBox, lockeddragscroll)},
                                std::pair{"border", offsetof(HostBox, border)}})
        class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, static_cast<long>(offset)));
    class_register(gensym("box"), c);
}

// Sends the view a "boxnotify" message with two atoms, the name of what happened and the box it
// concerns. The tests use it to make the view free, rebuild or remake what a box shows.
void boxNotify(t_object *view, const char *what, t_jbox *box)
{
    t_atom a[2];
    atom_setsym(a, gensym(what));
    atom_setobj(a + 1, box);
    object_method_typed(view, gensym("boxnotify"), 2, a, nullptr);
}

/* A component that says when it goes. */
struct Probe : juce::Component {
    /* Clicks on itself but not on its children: flags a host must give back when locked. */
    explicit Probe(bool *gone) : gone(gone) { setInterceptsMouseClicks(true, false); }
    // Writes through the caller's pointer, so the bool has to outlive the component.
    ~Probe() override { *gone = true; }
    bool *gone;
};

// Adds the host box's class, the counters and the inner patcher to the view fixture. The globals
// are shared by all tests here, so SetUp resets the counters and TearDown clears g_inner.
class HostingTest : public ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTest::SetUpTestSuite();
        static bool registered = false;
        // The suite's set-up can run more than once in a process, for instance when gtest repeats
        // the tests, but the class may be registered only once.
        if (!registered)
            registerHostBox();
        registered = true;
    }

    void SetUp() override
    {
        ViewTest::SetUp();
        // Reset after the base set-up, so that a test counts only from its own start.
        g_screenRectChanges = 0;
        g_lastVisible = -1;
        g_freedViews = 0;
    }

    /* The outer patcher goes first: its boxes free the views they show of the inner one. */
    void TearDown() override
    {
        ViewTest::TearDown();
        if (g_inner)
            object_free(g_inner);
        // Without this the next test's host boxes would try to show a patcher that has been freed.
        g_inner = nullptr;
    }

    // Makes a host box from dictionary text. The display flag is written as 0 or 1 because hostNew
    // reads it back with dictionary_getlong.
    t_jbox *host(double x, double y, double w, double h, bool display)
    {
        char json[256];
        std::snprintf(json, sizeof json, R"({"zovclass": "%s", "patching_rect": [%g, %g, %g, %g], "display": %d})",
                      kHostBox, x, y, w, h, display ? 1 : 0);
        return make(json);
    }
};

TEST_F(HostingTest, AContainedComponentFillsTheBoxAndIsOwned)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    BoxComponent *bc = canvas(view)->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(nullptr, bc);
    bool firstGone = false, secondGone = false;
    // Created with plain new because ownership passes to the box component, which deletes it when
    // it is replaced or when the view goes.
    auto *first = new Probe(&firstGone);
    object_method(view, gensym("setcontainedcomponent"), box, first);
    EXPECT_EQ(bc, first->getParentComponent());
    EXPECT_TRUE(first->isVisible());
    // The component has a margin of 7 on each side of the box, so the 40 x 20 box fills (7, 7, 40,
    // 20) of a 54 x 34 component.
    EXPECT_EQ(juce::Rectangle<int>(7, 7, 40, 20), first->getBounds());
    juce::Component *got = nullptr;
    object_method(view, gensym("getcontainedcomponent"), box, &got);
    EXPECT_EQ(first, got);

    // Unlocked, the box takes the clicks; locked, the component has its own flags back.
    bool self = true, children = true;
    first->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    patcherview_set_locked(view, 1);
    first->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    // The false for children shows that these are the flags set by Probe's constructor: a
    // component's default would be true for both.
    EXPECT_FALSE(children);

    patcherview_set_zoomfactor(view, 1.5);
    // The margin grows with the zoom too: 7 x 1.5 = 10.5 comes out as 11, which leaves 59 x 29 of
    // the 81 x 51 component.
    EXPECT_EQ(juce::Rectangle<int>(11, 11, 81 - 22, 51 - 22), first->getBounds());  // (40 + 14, 20 + 14) x 1.5

    auto *second = new Probe(&secondGone);
    object_method(view, gensym("setcontainedcomponent"), box, second);
    // The first component is deleted as soon as another takes its place, and not only when the
    // view goes.
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(secondGone);
    object_free(view);
    EXPECT_TRUE(secondGone);
}

TEST_F(HostingTest, ContainedRowsOfABoxWithoutAComponentAnswerNothing)
{
    t_object *view = newView();
    t_jbox *other = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    // Starts as a pointer that isn't null, so the null found below must have been written by the
    // call.
    juce::Component *got = reinterpret_cast<juce::Component *>(&got);
    object_method(view, gensym("getcontainedcomponent"), nullptr, &got);
    EXPECT_EQ(nullptr, got);
    double value = 0.5;
    // Neither this call nor the next has a box to find, and both have to return without doing
    // anything.
    object_method(view, gensym("startprogress"), nullptr, &value);
    object_method(view, gensym("forgetcontainedcomponent"), nullptr);
    BoxComponent *bc = canvas(view)->boxComponentFromBox(&other->b_ob);
    ASSERT_NE(nullptr, bc);
    EXPECT_EQ(nullptr, bc->getProgressBar());
    // A plain box component owns its component: forgetting it is for view holders only.
    bool gone = false;
    object_method(view, gensym("setcontainedcomponent"), other, new Probe(&gone));
    object_method(view, gensym("forgetcontainedcomponent"), other);
    // Had the call been obeyed, the component would have lost its owner and gone would stay false
    // after the view is freed.
    EXPECT_NE(nullptr, bc->getContainedComponent());
    object_free(view);
    EXPECT_TRUE(gone);
}

TEST_F(HostingTest, AProgressBarCoversTheBoxUntilStopped)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 60, 20);
    t_object *view = newView();
    BoxComponent *bc = canvas(view)->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(nullptr, bc);
    // A juce::ProgressBar reads its progress through a reference, so the variable has to live for
    // as long as the bar does.
    double value = 0.5;
    object_method(view, gensym("startprogress"), box, &value);
    juce::ProgressBar *bar = bc->getProgressBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(bc, bar->getParentComponent());
    EXPECT_EQ(juce::Rectangle<int>(7, 7, 60, 20), bar->getBounds());
    object_method(view, gensym("startprogress"), box, &value);
    // Starting twice keeps the bar already there and does not stack a second one over it.
    EXPECT_EQ(bar, bc->getProgressBar());
    // The bar is painted over the box, half transparent: the box's own colour no longer shows
    // unchanged in the half the bar has done (its background may be clear).
    const juce::Colour paint = juce_color_from_jrgba(&zovtest::kPaint);
    juce::Image shot = bc->createComponentSnapshot(bc->getLocalBounds(), true, 1.0f);
    // At 0.5 the bar has filled 30 of its 60 pixels. The sample lies 15 in and halfway down, well
    // inside the filled half.
    EXPECT_NE(paint, shot.getPixelAt(7 + 15, 7 + 10));
    object_method(view, gensym("stopprogress"), box);
    EXPECT_EQ(nullptr, bc->getProgressBar());
    // A snapshot is a still image, so a new one is needed to see the box without its bar.
    shot = bc->createComponentSnapshot(bc->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(paint, shot.getPixelAt(7 + 15, 7 + 10));
}

TEST_F(HostingTest, ObjectsThatAskHearTheirComponentMoveAndHide)
{
    // The box shows no patcher here: hearing of moves and visibility does not depend on a
    // contained view.
    t_jbox *box = host(20, 30, 40, 20, false);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    ASSERT_NE(nullptr, c->boxComponentFromBox(&box->b_ob));
    // Showing and hiding is told only on the screen.
    c->setSize(300, 200);
    c->addToDesktop(0);
    c->setVisible(true);
    EXPECT_EQ(1, g_lastVisible);
    const int before = g_screenRectChanges;
    double r[4] = {60, 70, 40, 20};
    object_attr_setdouble_array(box, gensym("patching_rect"), 4, r);
    // Only a rise is asked for, as one move may be reported more than once. What has to be exact
    // is the silence below, when the rectangle is set to what it already is.
    EXPECT_GT(g_screenRectChanges, before);
    const int afterMove = g_screenRectChanges;
    object_attr_setdouble_array(box, gensym("patching_rect"), 4, r);  // the same place again
    EXPECT_EQ(afterMove, g_screenRectChanges);

    // The hidden attribute is set while the view is unlocked, and the box is expected to be out of
    // sight once the view is locked.
    object_attr_setchar(box, gensym("hidden"), 1);
    patcherview_set_locked(view, 1);
    EXPECT_EQ(0, g_lastVisible);
    c->removeFromDesktop();
}

TEST_F(HostingTest, ABoxShowingItsPatcherHoldsTheContainedCanvas)
{
    // The inner patcher has to exist before the box: hostNewView looks at g_inner when the view
    // asks for a contained view.
    g_inner = zovtest::newPatcher();
    t_object *view = newView();
    t_jbox *box = host(100, 100, 200, 150, true);
    PatcherComponent *outer = canvas(view);
    // The cast tells the two kinds of component apart: it gives null for a box that has a plain
    // component.
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(outer->boxComponentFromBox(&box->b_ob));
    ASSERT_NE(nullptr, holder);
    EXPECT_TRUE(holder->doesDisplayPatcherView());
    auto *x = reinterpret_cast<HostBox *>(box);
    ASSERT_NE(nullptr, x->contained);
    PatcherComponent *inner = canvas(x->contained);
    EXPECT_EQ(holder, inner->getParentComponent());
    EXPECT_EQ(juce::Rectangle<int>(7, 7, 200, 150), inner->getBounds());
    // The contained view answers with the outer one as its top view, not with itself.
    EXPECT_EQ(view, patcherview_get_topview(x->contained));

    // The view frees the contained view through the box and forgets its canvas.
    boxNotify(view, "freecontainedview", box);
    EXPECT_EQ(1, g_freedViews);
    EXPECT_EQ(nullptr, holder->getContainedComponent());
    boxNotify(view, "rebuildcontainedview", box);
    // A new view, made possible because hostFreeView set contained to null.
    ASSERT_NE(nullptr, x->contained);
    EXPECT_EQ(holder, canvas(x->contained)->getParentComponent());

    // Freeing the box frees the contained view once; its canvas is its view's to delete.
    object_free(box);
    // One from the notification above and one from freeing the box with its rebuilt view.
    EXPECT_EQ(2, g_freedViews);
}

TEST_F(HostingTest, AHolderNeitherDeletesNorKeepsAComponentThatWentFirst)
{
    g_inner = zovtest::newPatcher();
    t_object *view = newView();
    t_jbox *box = host(20, 20, 100, 80, true);
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(canvas(view)->boxComponentFromBox(&box->b_ob));
    ASSERT_NE(nullptr, holder);
    // Takes away the view the box made for itself, so that the holder is empty before the test
    // gives it a component of its own.
    boxNotify(view, "freecontainedview", box);
    bool gone = false;
    // The test keeps ownership. A holder that deleted what it shows would make the unique_ptr
    // delete it a second time.
    auto shown = std::make_unique<Probe>(&gone);
    object_method(view, gensym("setcontainedcomponent"), box, shown.get());
    EXPECT_EQ(holder, shown->getParentComponent());
    shown.reset();  // its owner deletes it while the holder shows it
    // The holder has to notice the deletion by itself, because nobody tells it: a pointer kept
    // here would dangle.
    EXPECT_EQ(nullptr, holder->getContainedComponent());
    shown = std::make_unique<Probe>(&gone);
    object_method(view, gensym("setcontainedcomponent"), box, shown.get());
    object_free(box);
    // The opposite order: the box and its holder go first, and the component is still alive and no
    // longer has a parent.
    EXPECT_EQ(nullptr, shown->getParentComponent());
}

TEST_F(HostingTest, SwitchingTheViewOnRemakesTheComponentAndSelectsIt)
{
    g_inner = zovtest::newPatcher();
    t_jbox *box = host(20, 20, 100, 80, false);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    EXPECT_EQ(nullptr, dynamic_cast<ViewHolderBoxComponent *>(c->boxComponentFromBox(&box->b_ob)));
    // Writing the field tells nobody, so the plain component stays until the notification on the
    // next line.
    reinterpret_cast<HostBox *>(box)->display = 1;
    boxNotify(view, "viewvisibilitychanged", box);
    // Looked up again because the component was remade: a pointer taken before the notification
    // would be to the old one.
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(c->boxComponentFromBox(&box->b_ob));
    ASSERT_NE(nullptr, holder);
    EXPECT_TRUE(holder->isSelected());
    EXPECT_EQ(1, c->getSelectedBoxes().getNumSelected());
    EXPECT_EQ(1, object_attr_getlong(box, gensym("growboth")));
}

TEST_F(HostingTest, AHolderFramesItsViewByLockAndBorder)
{
    g_inner = zovtest::newPatcher();
    t_jbox *box = host(20, 20, 100, 80, true);
    t_object *view = newView();
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(canvas(view)->boxComponentFromBox(&box->b_ob));
    ASSERT_NE(nullptr, holder);
    // Draws the holder afresh on each call, so a change written straight into the HostBox shows
    // without any repaint being asked for. The sample (57, 7) is halfway along the top edge of a
    // box 100 wide.
    auto frameAt = [&] {
        juce::Image shot = holder->createComponentSnapshot(holder->getLocalBounds(), true, 1.0f);
        return shot.getPixelAt(7 + 50, 7);  // the top edge of the frame, inset by the margin
    };
    EXPECT_EQ(juce::Colours::lightblue, frameAt());
    patcherview_set_locked(view, 1);
    // Locked and without a border there is no frame, so the pixel is whatever lies there, and the
    // test only says which colours it isn't.
    EXPECT_NE(juce::Colours::lightblue, frameAt());
    EXPECT_NE(juce::Colours::black, frameAt());
    reinterpret_cast<HostBox *>(box)->border = 1;
    EXPECT_EQ(juce::Colours::black, frameAt());
    patcherview_set_locked(view, 0);
    // The border wins over the lock state: unlocking does not bring back the blue frame.
    EXPECT_EQ(juce::Colours::black, frameAt());
}

TEST_F(HostingTest, ALockedHolderLetsClicksThroughWhereItsPatcherIsEmpty)
{
    g_inner = zovtest::newPatcher();
    make(R"({"zovclass": "testbox", "patching_rect": [10, 10, 40, 20]})", g_inner);
    t_jbox *box = host(100, 100, 200, 150, true);
    t_object *view = newView();
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(canvas(view)->boxComponentFromBox(&box->b_ob));
    ASSERT_NE(nullptr, holder);
    patcherview_set_locked(view, 1);
    auto *x = reinterpret_cast<HostBox *>(box);
    // The contained view has a lock of its own, which locking the outer view is not relied on to
    // set.
    patcherview_set_locked(x->contained, 1);
    // The offset of 7 is the holder's margin. The first point is (30, 20) in the inner patcher,
    // inside its box from (10, 10) to (50, 30), and the second is (150, 120), where nothing lies.
    const juce::Point<int> overInnerBox{7 + 30, 7 + 20}, empty{7 + 150, 7 + 120};
    // The last row is the counterpart of the second: without clickthrough the holder takes the
    // press over empty canvas too.
    struct Case {
        char clickthrough;
        juce::Point<int> at;
        bool hit;
    } cases[] = {{1, overInnerBox, true}, {1, empty, false}, {0, empty, true}};
    for (const Case &c : cases) {
        x->clickthrough = c.clickthrough;
        EXPECT_EQ(c.hit, holder->hitTest(c.at.x, c.at.y)) << int(c.clickthrough) << " " << c.at.toString();
    }
}

TEST_F(HostingTest, WithoutItsViewShownTheBorderFramesNothingLocked)
{
    g_inner = zovtest::newPatcher();
    t_jbox *box = host(20, 20, 100, 80, true);
    t_object *view = newView();
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(canvas(view)->boxComponentFromBox(&box->b_ob));
    ASSERT_NE(nullptr, holder);
    auto *x = reinterpret_cast<HostBox *>(box);
    // The border counts only while the view is shown: black needs both shown and border. In the
    // other rows the frame is blue when unlocked and absent when locked.
    struct Case {
        char shown, border, locked;
        juce::Colour frame; // transparent: no frame
    } cases[] = {{1, 1, 0, juce::Colours::black},     {1, 1, 1, juce::Colours::black},
                 {1, 0, 0, juce::Colours::lightblue}, {1, 0, 1, juce::Colour()},
                 {0, 1, 0, juce::Colours::lightblue}, {0, 1, 1, juce::Colour()}};
    for (const Case &c : cases) {
        x->display = c.shown; // read as "viewvisibility"; the holder stays until told
        x->border = c.border;
        patcherview_set_locked(view, c.locked);
        const juce::Image shot = holder->createComponentSnapshot(holder->getLocalBounds(), true, 1.0f);
        const juce::Colour edge = shot.getPixelAt(7 + 50, 7);
        // With no frame the pixel shows what lies beneath, which the table does not fix, so only
        // the two frame colours are ruled out.
        if (c.frame.isTransparent())
            EXPECT_TRUE(edge != juce::Colours::black && edge != juce::Colours::lightblue)
                << int(c.shown) << int(c.border) << int(c.locked);
        else
            EXPECT_EQ(c.frame, edge) << int(c.shown) << int(c.border) << int(c.locked);
    }
}

TEST_F(HostingTest, ClickThroughAsksTheContainedPatchersOwnHitTest)
{
    g_inner = zovtest::newPatcher();
    make(R"({"zovclass": "testbox", "patching_rect": [10, 10, 40, 20]})", g_inner);
    make(R"({"zovclass": "testbox", "patching_rect": [10, 60, 40, 20], "hidden": 1})", g_inner);
    make(R"({"zovclass": "testbox", "patching_rect": [10, 110, 40, 20], "ignoreclick": 1})", g_inner);
    t_jbox *box = host(100, 100, 200, 150, true);
    t_object *view = newView();
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(canvas(view)->boxComponentFromBox(&box->b_ob));
    ASSERT_NE(nullptr, holder);
    patcherview_set_locked(view, 1);
    auto *x = reinterpret_cast<HostBox *>(box);
    patcherview_set_locked(x->contained, 1);
    x->clickthrough = 1;
    // Each point is 20 across and 10 down into its inner box, whose tops are at 10, 60 and 110.
    // The last point is level with the first box but 100 pixels past its right edge.
    struct Case {
        const char *what;
        juce::Point<int> at;
        bool hit;
    } cases[] = {{"a box", {7 + 30, 7 + 20}, true},
                 {"a hidden box", {7 + 30, 7 + 70}, false},
                 {"a box ignoring clicks", {7 + 30, 7 + 120}, false},
                 {"empty canvas beside a box", {7 + 150, 7 + 20}, false}};
    for (const Case &c : cases)
        EXPECT_EQ(c.hit, holder->hitTest(c.at.x, c.at.y)) << c.what;
}

// The modifier keys that heldForHosting reports. A global, because the gesture input takes a plain
// function, which can't capture a test's variables.
juce::ModifierKeys g_held;
juce::ModifierKeys heldForHosting() { return g_held; }

TEST_F(HostingTest, CommandShiftDragScrollsALockedHoldersContents)
{
    g_inner = zovtest::newPatcher();
    make(R"({"zovclass": "testbox", "patching_rect": [10, 10, 40, 20]})", g_inner);
    // This box reaches to x = 640 and y = 520, far outside the 200 x 150 view, so there is
    // something to scroll to.
    make(R"({"zovclass": "testbox", "patching_rect": [600, 500, 40, 20]})", g_inner);
    t_jbox *box = host(100, 100, 200, 150, true);
    t_object *view = newView();
    PatcherComponent *outer = canvas(view);
    outer->setBounds(0, 0, 500, 400);
    outer->setVisible(true); // a windowless view's canvas is hidden, and takes no point
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(outer->boxComponentFromBox(&box->b_ob));
    ASSERT_NE(nullptr, holder);
    auto *x = reinterpret_cast<HostBox *>(box);
    PatcherComponent *inner = canvas(x->contained);
    patcherview_set_locked(view, 1);
    patcherview_set_locked(x->contained, 1);
    x->lockeddragscroll = 1;
    // From here the view code reads the held keys from g_held. The setting outlives the test's
    // objects, which is why the last line of the test puts the default back.
    zov::view::setGestureInput({nullptr, &heldForHosting});
    const juce::Point<int> overInnerBox = holder->localPointToGlobal(juce::Point<int>(7 + 30, 7 + 20));
    // Asks the outer canvas which component lies under the point, going through the hit tests of
    // the holder and the inner canvas just as a real press would.
    auto taker = [&] { return outer->getComponentAt(outer->getLocalPoint(nullptr, overInnerBox)); };

    g_held = juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(holder, taker()) << "the holder takes a Command-Shift press even over a box";
    // This refusal is what lets the holder win: a canvas that took the point would lie in front of
    // it.
    EXPECT_FALSE(inner->hitTest(30, 20));
    g_held = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(taker() != holder && inner->isParentOf(taker())) << "a plain press goes to the contained patcher";

    g_held = juce::ModifierKeys(juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier);
    const t_rect before = inner->visibleCanvasRect();
    const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> down(150, 120);
    // Positions are in the holder's coordinates. The press point stays the same in each event, so
    // a drag's distance is measured from there.
    auto event = [&](juce::Point<float> at) {
        return juce::MouseEvent(source, at, g_held, 1.0f, 0, 0, 0, 0, holder, holder, now, down, now, 1, true);
    };
    holder->mouseDown(event(down));
    holder->mouseDrag(event(down + juce::Point<float>(-40, -30)));
    const t_rect moved = inner->visibleCanvasRect();
    // Dragging 40 to the left moves the visible part 40 to the right, so the content stays under
    // the pointer.
    EXPECT_DOUBLE_EQ(moved.x, before.x + 40) << "the contents follow the pointer";
    EXPECT_DOUBLE_EQ(moved.y, before.y + 30);
    holder->mouseDrag(event(down + juce::Point<float>(-5000, -5000)));
    const t_rect far = inner->visibleCanvasRect();
    // Unclamped, a drag of 5000 would put the visible part near x = 5000. It has to stop with the
    // far box's right edge, 600 + 40 = 640, still reachable.
    EXPECT_LT(far.x, 700) << "clamped to the contained canvas";
    EXPECT_GE(far.x + far.width, 640);
    holder->mouseDrag(event(down + juce::Point<float>(5000, 5000)));
    // The other way the clamp stops at about the starting position, with one pixel of tolerance.
    EXPECT_GE(inner->visibleCanvasRect().x, before.x - 1);
    holder->mouseUp(event(down));
    zov::view::setGestureInput({});
}

} // namespace

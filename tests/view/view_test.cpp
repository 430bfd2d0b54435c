/*
 * Checks the patcher view against a live patcher: the native view object, the canvas component
 * behind it, and the component that stands for each box. Nearly all tests take the same path: put
 * boxes in the fixture's patcher, open a view on it, change something through attributes or the
 * view functions, then read back state, component order or pixels. Box changes made while a view
 * is open reach the canvas through queues, so such tests call runQueues before looking. Pixel
 * tests compare against kPaint, the colour the plain test box fills itself with. State placed on
 * the patcher or a box before newView tests what a view picks up when it opens; state set
 * afterwards tests how it follows changes.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "viewtest.h"
#include "box/boxaccessors.h"
#include "kernel/memory.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcherviews.h"
#include "toolkit/fontservice.h"
#include "view/boxcomponent.h"
#include "view/boxlayer.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patcherviewport.h"
#include "view/patcherview.h"
#include "view/viewstartup.h"

using zov::view::BoxComponent;
using zov::view::PatcherComponent;
using zovtest::newPatcher;
using zovtest::runQueues;

namespace {

using zovtest::kPaint;
using zovtest::ViewTest;

// A view is built from an atom list whose first entry must be a patcher object: no atoms, or a
// number in that place, gives null and no view. The lock is set on the patcher before the view
// opens, so the 1 read back from the view shows that it was copied at creation.
TEST_F(ViewTest, CreationNeedsAPatcherAndCopiesItsState)
{
    EXPECT_EQ(nullptr, object_new_typed(gensym("nobox"), gensym("patcherview"), 0, nullptr));
    t_atom notPatcher;
    atom_setlong(&notPatcher, 3);
    EXPECT_EQ(nullptr, object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &notPatcher));

    object_attr_setchar(patcher, gensym("locked"), 1);
    t_object *view = newView();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(view, jpatcher_get_firstview(patcher));
    EXPECT_EQ(1, patcherview_get_locked(view));
    EXPECT_EQ(patcher, reinterpret_cast<t_jpatcher *>(patcherview_get_patcher(view)));
    juce::Component *component = nullptr;
    // The component comes back through the pointer argument, so it starts as null and a call that
    // wrote nothing would fail the comparison with canvas.
    object_method(view, gensym("getcomponent"), &component);
    EXPECT_EQ(canvas(view), component);

    // A view keeps its own lock: changing it never writes the patcher's.
    patcherview_set_locked(view, 0);
    EXPECT_EQ(0, patcherview_get_locked(view));
    EXPECT_EQ(1, jpatcher_get_locked(patcher));
}

// Compares viewCount with its value at the start rather than with fixed numbers, so views alive
// elsewhere don't disturb the result. Two views raise it by 2, and freeing only the patcher must
// bring it back.
TEST_F(ViewTest, FreeingThePatcherFreesItsViews)
{
    const long before = zov::view::viewCount();
    newView();
    newView();
    EXPECT_EQ(before + 2, zov::view::viewCount());
    object_free(patcher);
    // The fixture's pointer would otherwise still name the freed patcher, so it gets a new one,
    // which has no view and leaves the count alone.
    patcher = newPatcher();
    EXPECT_EQ(before, zov::view::viewCount());
}

TEST_F(ViewTest, MakeViewAnswersAView)
{
    t_object *view = jpatcher_makeview(patcher, nullptr);
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(gensym("patcherview"), object_classname(view));
    EXPECT_EQ(nullptr, jpatcher_makeview(nullptr, nullptr));
}

// The cases run in order on one view, each starting from the zoom the one before left. 1.005 is
// set while the zoom is 2.0, a real change, and lands on 1.0; 1.5005 is set at 1.5, a change of
// 0.0005, and is accepted without effect. The refused factors that follow must all leave 1.5 in
// place.
TEST_F(ViewTest, ZoomSnapsAndRefusesBadFactors)
{
    t_object *view = newView();
    struct Case {
        double set;
        t_zov_err answer;
        double after;
    } cases[] = {
        {2.0, ZOV_ERR_NONE, 2.0},
        {1.005, ZOV_ERR_NONE, 1.0},
        {1.5, ZOV_ERR_NONE, 1.5},
        {1.5005, ZOV_ERR_NONE, 1.5},  // a change under 0.001 does nothing
        {std::nan(""), ZOV_ERR_GENERIC, 1.5},
        {std::numeric_limits<double>::infinity(), ZOV_ERR_GENERIC, 1.5},
        {0.0, ZOV_ERR_GENERIC, 1.5},
        {-2.0, ZOV_ERR_GENERIC, 1.5},
        {1e300, ZOV_ERR_GENERIC, 1.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(c.answer, patcherview_set_zoomfactor(view, c.set));
        EXPECT_DOUBLE_EQ(c.after, patcherview_get_zoomfactor(view));
    }
}

// Covers three kinds of bad rectangle: too few atoms, a width that is not a number, and a width of
// zero with a height of 100. The zoom must still be 1.0 at the end, so a refused visiblecanvasrect
// can't have changed the scale on its way out.
TEST_F(ViewTest, RectangleSettersRefuseShortAndNonFiniteInput)
{
    t_object *view = newView();
    // Gives the canvas a real size, so that the refusals below come from the rectangles and not
    // from an empty canvas.
    canvas(view)->setSize(400, 300);
    t_atom three[3], bad[4], empty[4];
    for (int i = 0; i < 3; ++i)
        atom_setfloat(three + i, 10);
    // Index 2 is the width, as the order is x, y, width, height.
    for (int i = 0; i < 4; ++i)
        atom_setfloat(bad + i, i == 2 ? std::nan("") : 10.0);
    atom_setfloat(empty, 0), atom_setfloat(empty + 1, 0), atom_setfloat(empty + 2, 0), atom_setfloat(empty + 3, 100);
    EXPECT_EQ(ZOV_ERR_GENERIC, object_attr_setvalueof(view, gensym("rect"), 3, three));
    EXPECT_EQ(ZOV_ERR_GENERIC, object_attr_setvalueof(view, gensym("visiblecanvasrect"), 3, three));
    EXPECT_EQ(ZOV_ERR_GENERIC, object_attr_setvalueof(view, gensym("visiblecanvasrect"), 4, bad));
    EXPECT_EQ(ZOV_ERR_GENERIC, object_attr_setvalueof(view, gensym("visiblecanvasrect"), 4, empty));
    EXPECT_DOUBLE_EQ(1.0, patcherview_get_zoomfactor(view));
}

// A lone atom names the event but carries no box or line to go with it. Both handlers must cope
// with the short list, and no box component may appear.
TEST_F(ViewTest, NotificationsWithOneAtomDoNothing)
{
    t_object *view = newView();
    t_atom one;
    atom_setsym(&one, gensym("newobject"));
    object_method_typed(view, gensym("boxnotify"), 1, &one, nullptr);
    object_method_typed(view, gensym("linenotify"), 1, &one, nullptr);
    EXPECT_TRUE(canvas(view)->getBoxComponents().empty());
}

// The boxes are added after the view is open, so their components come from notifications and
// exist only once the queues have run. Deleting one box must remove its own component and leave
// the other one findable.
TEST_F(ViewTest, OneComponentPerBoxFollowsTheModel)
{
    t_object *view = newView();
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 100, 10);
    runQueues();
    PatcherComponent *c = canvas(view);
    ASSERT_EQ(2u, c->getBoxComponents().size());
    BoxComponent *bc = c->boxComponentFromBox(&b->b_ob);
    ASSERT_NE(nullptr, bc);
    jpatcher_deleteobj(patcher, &b->b_ob);
    runQueues();
    EXPECT_EQ(1u, c->getBoxComponents().size());
    EXPECT_EQ(nullptr, c->boxComponentFromBox(&b->b_ob));
    EXPECT_NE(nullptr, c->boxComponentFromBox(&a->b_ob));
}

// The component is larger than its box by a margin on every side: 40 + 2 x 7 = 54 wide and 20 + 2
// x 7 = 34 high at a zoom of 1.
TEST_F(ViewTest, ComponentBoundsAreTheBoxGrownByTheMargin)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    BoxComponent *bc = c->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(nullptr, bc);
    EXPECT_EQ(7, bc->getMarginForScreen());
    EXPECT_EQ(juce::Rectangle<int>(54, 34), bc->getBounds().withZeroOrigin());
    patcherview_set_zoomfactor(view, 1.5);
    // 7 x 1.5 is 10.5, which rounds up to 11. The width below scales the whole 54 to 81 instead of
    // adding two rounded margins, which would give 60 + 22 = 82.
    EXPECT_EQ(11, bc->getMarginForScreen());
    EXPECT_EQ(81, bc->getWidth());  // (40 + 14) x 1.5
}

// The box covers x from 20 to 59 and y from 30 to 49. The points tested outside lie 2 pixels from
// its edge, still within the component's margin of 7, so they show that the object's paint is
// clipped to the box and not to the component.
TEST_F(ViewTest, SnapshotShowsTheObjectsPaintInsideTheBoxOnly)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    PatcherComponent *c = canvas(view);
    c->setSize(300, 200);
    // The area starts at 0, 0 and the zoom is 1, so pixel positions in the picture equal canvas
    // positions.
    const t_rect area{0, 0, 100, 80};
    juce::Image shot = c->createPatcherSnapshot(&area, false, true);
    ASSERT_TRUE(shot.isValid());
    EXPECT_EQ(juce_color_from_jrgba(&kPaint), ViewTest::pixel(shot, 40, 40));
    EXPECT_NE(juce_color_from_jrgba(&kPaint), ViewTest::pixel(shot, 40, 51));  // below the box
    EXPECT_NE(juce_color_from_jrgba(&kPaint), ViewTest::pixel(shot, 18, 40));  // left of it
    (void)box;
}

// The grid is switched on before the view opens, so a grid drawn in a locked view would break the
// single colour. The points lie 15 apart over the whole 200 x 200 picture, and the first wrong one
// ends the test and prints its position.
TEST_F(ViewTest, LockedViewPaintsOneColourOnly)
{
    object_attr_setlong(patcher, gensym("gridonopen"), 1);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(200, 200);
    t_jrgba bg{0.2, 0.3, 0.4, 1.0};
    double v[4] = {bg.red, bg.green, bg.blue, bg.alpha};
    object_attr_setdouble_array(patcher, gensym("locked_bgcolor"), 4, v);
    patcherview_set_locked(view, 1);
    juce::Image shot = c->createPatcherSnapshot(nullptr, false, true);
    for (int y = 0; y < 200; y += 15)
        for (int x = 0; x < 200; x += 15)
            ASSERT_EQ(juce_color_from_jrgba(&bg), ViewTest::pixel(shot, x, y)) << x << "," << y;
}

// A tile must hold a whole number of grid cells, or the pattern would break where tiles meet. With
// cells of 15 at a zoom of 1, 34 cells fill exactly 510 pixels and nothing is left over.
TEST_F(ViewTest, GridTilesHoldWholeCells)
{
    double grid[2] = {15, 15};
    object_attr_setdouble_array(patcher, gensym("gridsize"), 2, grid);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(300, 300);
    auto *content = c->getContent();
    content->makeGridBrushImageCurrent();
    ASSERT_NE(nullptr, content->getGridImage());
    EXPECT_EQ(510, content->getGridImage()->getWidth());
    EXPECT_DOUBLE_EQ(0.0, content->gridResidueX);
    // The counter of tiles made tells a reused tile from one redrawn with the same size, which the
    // width alone can't show.
    const long made = content->gridTilesMade;
    content->makeGridBrushImageCurrent();
    EXPECT_EQ(made, content->gridTilesMade);  // unchanged inputs reuse the tile
    patcherview_set_zoomfactor(view, 0.25);
    content->makeGridBrushImageCurrent();
    // At a zoom of 0.25 a cell is 3.75 pixels, so 137 cells take 513.75. The image needs whole
    // pixels and gets 514, and the difference of 0.25 is what gridResidueX reports.
    EXPECT_EQ(514, content->getGridImage()->getWidth());
    EXPECT_DOUBLE_EQ(0.25, content->gridResidueX);
}

// Among sibling components a higher child index is painted in front. Cords therefore lie under the
// boxes in a locked view, and between the boxes and the overlay in an unlocked one.
TEST_F(ViewTest, CordLayerSitsBelowBoxesWhenLockedAndAboveWhenUnlocked)
{
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    juce::Component *world = c->getWorld();
    auto index = [&](juce::Component *layer) { return world->getIndexOfChildComponent(layer); };
    // Locked comes twice, so the order must also be restored after an unlocked spell and not just
    // be right the first time.
    for (int locked : {1, 0, 1}) {
        patcherview_set_locked(view, static_cast<char>(locked));
        if (locked)
            EXPECT_LT(index(c->cordLayer), index(c->boxLayer));
        else {
            EXPECT_GT(index(c->cordLayer), index(c->boxLayer));
            EXPECT_LT(index(c->cordLayer), index(c->overlayLayer));
        }
    }
    patcherview_set_presentation(view, 1);
    EXPECT_FALSE(c->patchingOverlayLayer->isVisible());
    EXPECT_TRUE(c->presentationOverlayLayer->isVisible());
}

// Hiding takes effect only in a locked view. The box keeps its component while unlocked, and
// locking and unlocking must switch its visibility there and back without any change to the box.
TEST_F(ViewTest, HiddenBoxesDisappearOnlyWhenLocked)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 10, 10);
    object_attr_setchar(box, gensym("hidden"), 1);
    t_object *view = newView();
    runQueues();
    BoxComponent *bc = canvas(view)->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(nullptr, bc);
    EXPECT_TRUE(bc->isVisible());
    patcherview_set_locked(view, 1);
    EXPECT_FALSE(bc->isVisible());
    patcherview_set_locked(view, 0);
    EXPECT_TRUE(bc->isVisible());
}

/* An owner that keeps the rectangle of the views it holds. */
struct RectOwner {
    // Comes first so that a pointer to the owner can also be used as an object pointer, as the
    // atom that hands it to the view requires.
    t_object ob;
    t_rect kept;
    // Counts the setrect calls, so a test can tell one write from several that leave the same
    // rectangle.
    long sets;
};

void *ownerGetRect(RectOwner *x, t_object *, t_rect *r)
{
    *r = x->kept;
    // The rectangle goes back through r; the returned pointer is just the owner itself, not a
    // result to read.
    return x;
}

void *ownerSetRect(RectOwner *x, t_object *, t_rect *r)
{
    x->kept = *r;
    ++x->sets;
    return x;
}

// A second atom at creation names an owner, and from then on the view's rect attribute goes
// through the owner's getrect and setrect. Reads must show what the owner keeps, and a write must
// reach it exactly once.
TEST_F(ViewTest, AnOwnerTakesTheRectangleOver)
{
    // A static local runs its initialiser once, so the class is registered a single time even if
    // the test is repeated in the same process.
    static t_class *ownerClass = [] {
        t_class *c = class_new("viewtestrectowner", nullptr, nullptr, sizeof(RectOwner), nullptr, 0);
        class_addmethod(c, zov::asMethod(&ownerGetRect), "getrect", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerSetRect), "setrect", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    auto *owner = static_cast<RectOwner *>(object_alloc(ownerClass));
    // The count of sets isn't assigned here, so the 1 expected further down depends on
    // object_alloc giving out zeroed memory.
    owner->kept = {1, 2, 3, 4};
    t_atom a[2];
    atom_setobj(a, patcher);
    atom_setobj(a + 1, owner);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    ASSERT_NE(nullptr, view);
    double got[4] = {};
    ASSERT_EQ(4, object_attr_getdouble_array(view, gensym("rect"), 4, got));
    // The kept rectangle is 1, 2, 3, 4, so index 2 is its width.
    EXPECT_EQ(3.0, got[2]);
    const double set[4] = {10, 20, 300, 200};
    EXPECT_EQ(ZOV_ERR_NONE, object_attr_setdouble_array(view, gensym("rect"), 4, const_cast<double *>(set)));
    EXPECT_EQ(1, owner->sets);
    EXPECT_EQ(300.0, owner->kept.width);
    ASSERT_EQ(4, object_attr_getdouble_array(view, gensym("rect"), 4, got));
    EXPECT_EQ(200.0, got[3]);
    // The view goes first, so that it never outlives the owner it was given.
    object_free(view);
    object_free(owner);
}

// With nothing hidden the call answers an error but still sets the count to 0 and the pointer to
// null; the count starts at -1 to prove that it is written.
TEST_F(ViewTest, HiddenBoxesAreListedInComponentOrder)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    makeAt(zovtest::kPlainBox, 60, 10);
    t_jbox *c = makeAt(zovtest::kPlainBox, 110, 10);
    t_object *view = newView();
    long count = -1;
    t_atom *atoms = nullptr;
    EXPECT_EQ(ZOV_ERR_GENERIC, canvas(view)->getHiddenBoxes(&count, &atoms)) << "nothing hidden";
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, atoms);
    // The last box is hidden before the first, so a list in the order of hiding would differ from
    // one in component order.
    object_attr_setchar(c, gensym("hidden"), 1);
    object_attr_setchar(a, gensym("hidden"), 1);
    runQueues();
    ASSERT_EQ(ZOV_ERR_NONE, canvas(view)->getHiddenBoxes(&count, &atoms));
    std::vector<void *> expected;
    // The expected list is taken from the canvas's own component order rather than written down by
    // hand, and the comparison below checks the order as well as the members.
    for (BoxComponent *bc : canvas(view)->getBoxComponents())
        if (bc->box == &a->b_ob || bc->box == &c->b_ob)
            expected.push_back(bc->box);
    ASSERT_EQ(2, count);
    EXPECT_EQ(expected, (std::vector<void *>{atom_getobj(atoms), atom_getobj(atoms + 1)}));
    // The array was allocated by the call and belongs to the caller.
    sysmem_freeptr(atoms);
}

/* The viewport and the boxes that ask for it paint from images; freeing the cached images
   keeps them buffered, and a box too large for an image paints without one. */
TEST_F(ViewTest, CachedImagesFollowTheBoxesAndTheViewport)
{
    t_jbox *buffered = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *plain = makeAt(zovtest::kPlainBox, 60, 10);
    object_attr_setchar(plain, gensym("useimagebuffer"), 0);
    // 20000 units wide, this box asks for an image like the others but is past the size that gets
    // one.
    t_jbox *huge = makeAt(zovtest::kPlainBox, 10, 60, 20000, 20);
    t_object *view = newView();
    runQueues();
    PatcherComponent *c = canvas(view);
    auto cached = [&](t_jbox *b) { return c->boxComponentFromBox(&b->b_ob)->getCachedComponentImage() != nullptr; };
    EXPECT_NE(nullptr, c->getViewport()->getCachedComponentImage());
    EXPECT_TRUE(cached(buffered));
    EXPECT_FALSE(cached(plain));
    EXPECT_FALSE(cached(huge));
    c->freeCachedImages();
    EXPECT_NE(nullptr, c->getViewport()->getCachedComponentImage());
    EXPECT_TRUE(cached(buffered));
    EXPECT_FALSE(cached(plain));
    // 5.0 is 500 percent. The same box had an image at a zoom of 1, so the zoom alone takes it
    // away.
    patcherview_set_zoomfactor(view, 5.0);
    EXPECT_FALSE(cached(buffered)) << "no image buffers above 400%";
}

// One background box exists before the view opens and one is added and marked afterwards, so both
// ways into the background layer are covered. Being in a separate layer keeps them behind the
// foreground box whatever their index; within the layer the newer box lies in front of the older.
TEST_F(ViewTest, NewBackgroundBoxGoesBehindForegroundBoxes)
{
    t_jbox *bg1 = makeAt(zovtest::kPlainBox, 10, 10);
    object_attr_setchar(bg1, gensym("background"), 1);
    t_jbox *fg1 = makeAt(zovtest::kPlainBox, 10, 40);
    t_object *view = newView();
    t_jbox *bg2 = makeAt(zovtest::kPlainBox, 10, 70);
    object_attr_setchar(bg2, gensym("background"), 1);
    runQueues();
    PatcherComponent *c = canvas(view);
    BoxComponent *b1 = c->boxComponentFromBox(&bg1->b_ob), *f1 = c->boxComponentFromBox(&fg1->b_ob),
                 *b2 = c->boxComponentFromBox(&bg2->b_ob);
    ASSERT_TRUE(b1 && f1 && b2);
    EXPECT_EQ(c->backgroundLayer, b1->getParentComponent());
    EXPECT_EQ(c->backgroundLayer, b2->getParentComponent());
    EXPECT_EQ(c->boxLayer, f1->getParentComponent());
    EXPECT_GT(c->backgroundLayer->getIndexOfChildComponent(b2), c->backgroundLayer->getIndexOfChildComponent(b1));
}

// jbox_start_layer gives a drawing context only when the layer has to be drawn again, and null
// when the stored image still serves. Each context obtained is closed with jbox_end_layer before
// the next request.
TEST_F(ViewTest, LayersAreRedrawnOnlyWhenInvalidOrResized)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 10, 10, 10, 10);
    t_object *view = newView();
    t_symbol *name = gensym("mylayer");
    auto start = [&] { return jbox_start_layer(&box->b_ob, view, name, 10, 10); };
    t_jgraphics *g = start();
    ASSERT_NE(nullptr, g);
    jbox_end_layer(&box->b_ob, view, name);
    EXPECT_EQ(nullptr, start());  // still valid: the cached image is painted
    // No view is named here, and the layer made for this view must still count as invalid, as the
    // next start shows.
    EXPECT_EQ(0, jbox_invalidate_layer(&box->b_ob, nullptr, name));
    ASSERT_NE(nullptr, start());
    jbox_end_layer(&box->b_ob, view, name);
    patcherview_set_zoomfactor(view, 6.0);
    ASSERT_NE(nullptr, start());  // a new pixel size redraws
    jbox_end_layer(&box->b_ob, view, name);
    int w = 0, h = 0;
    zov::view::layerPixelSize(jbox_get_layer(&box->b_ob, view, name), w, h);
    // The layer is 10 units wide and the zoom is 6, but the drawing scale stops at 4, so the image
    // is 10 x 4 = 40 pixels and not 60.
    EXPECT_EQ(40, w);  // drawn at 4x, magnified above
    EXPECT_EQ(40, h);
    EXPECT_EQ(0, jbox_remove_layer(&box->b_ob, view, name));
    // Once the layer is removed there is nothing to paint, which is answered with -1.
    EXPECT_EQ(-1, jbox_paint_layer(&box->b_ob, view, name, 0, 0));
}

// The last two arguments reserve empty atoms before and after the boxes. With 2 in front, 3 boxes
// and 1 behind, the array has 6 atoms: 0 and 1 empty, 2 to 4 the boxes in the order selected, 5
// empty.
TEST_F(ViewTest, SelectedBoxesAsAtomsWithSlots)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 60, 10);
    t_jbox *d = makeAt(zovtest::kPlainBox, 110, 10);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    for (t_jbox *x : {a, b, d})
        c->getSelectedBoxes().addToSelection(c->boxComponentFromBox(&x->b_ob));
    // A count of 0 with a null pointer makes the call allocate the array, which is freed at the
    // end of the test.
    long count = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(ZOV_ERR_NONE, c->getSelectedBoxes(&count, &atoms, 2, 1));
    ASSERT_EQ(6, count);
    EXPECT_EQ(ATOM_NONE, atom_gettype(atoms));
    EXPECT_EQ(&a->b_ob, atom_getobj(atoms + 2));
    EXPECT_EQ(&d->b_ob, atom_getobj(atoms + 4));
    EXPECT_EQ(ATOM_NONE, atom_gettype(atoms + 5));
    // With an array already supplied, the count says how many atoms it has room for. Room for 2 is
    // too little for the 6 needed, so the call refuses.
    long small = 2;
    EXPECT_EQ(ZOV_ERR_GENERIC, c->getSelectedBoxes(&small, &atoms, 2, 1));
    sysmem_freeptr(atoms);
    // Locking empties the selection.
    patcherview_set_locked(view, 1);
    EXPECT_EQ(0, c->getSelectedBoxes().getNumSelected());
}

} // namespace

namespace {

/* The box component painted alone (its paint and its paint over children), as the canvas
   would paint it. */
juce::Image boxPicture(BoxComponent *bc) { return bc->createComponentSnapshot(bc->getLocalBounds(), true, 1.0f); }

// The picture includes the margin, so the box's corner is at 7, 7. The points tried are 16, 9 for
// the inlet, 16, 25 for the outlet and 27, 17 for the middle. A mark is recognised by its pixel
// differing from the object's own paint, and each of the two other modes must hide both marks.
TEST_F(ViewTest, InletsAndOutletsShowWhileEditingOnly)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    BoxComponent *bc = canvas(view)->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(nullptr, bc);
    const juce::Colour paint = juce_color_from_jrgba(&kPaint);
    // The inlet's half disc hangs below the top edge, the outlet's sits above the bottom edge;
    // the first of each is 6 in from the left (7 pixels of margin, then the box).
    struct Case {
        const char *mode;
        char locked, presentation;
        bool marks;
    } cases[] = {{"unlocked", 0, 0, true}, {"locked", 1, 0, false}, {"presentation", 0, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Only shown boxes paint in presentation; outside it a box in the presentation
        // would also get its pink frame.
        object_attr_setchar(box, gensym("presentation"), c.presentation);
        patcherview_set_locked(view, c.locked);
        patcherview_set_presentation(view, c.presentation);
        juce::Image shot = boxPicture(bc);
        EXPECT_EQ(c.marks, shot.getPixelAt(7 + 9, 7 + 2) != paint);
        EXPECT_EQ(c.marks, shot.getPixelAt(7 + 9, 7 + 20 - 2) != paint);
        EXPECT_EQ(paint, shot.getPixelAt(7 + 20, 7 + 10));  // the middle is the object's paint
    }
}

// The box has two inlets and one outlet. Locking hides the marks, and highlighting inlet 0 must
// bring back that one alone.
TEST_F(ViewTest, ALockedBoxShowsAHighlightedInletOnly)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20, 2, 1);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    BoxComponent *bc = canvas(view)->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(nullptr, bc);
    const juce::Colour paint = juce_color_from_jrgba(&kPaint);
    bc->setHilitedInletOutlet(0, false);
    juce::Image shot = boxPicture(bc);
    EXPECT_NE(paint, shot.getPixelAt(7 + 9, 7 + 2));       // the highlighted inlet
    EXPECT_EQ(paint, shot.getPixelAt(7 + 40 - 9, 7 + 2));  // the other, unconnected one: nothing
    // An index of -1 clears the highlight, and the pixel returns to the object's paint.
    bc->setHilitedInletOutlet(-1, false);
    EXPECT_EQ(paint, boxPicture(bc).getPixelAt(7 + 9, 7 + 2));
}

// The box's left edge is at column 7 of the picture, so the outline takes columns 5 and 6. Column
// 5 is tested for ink and column 2 for staying clear; row 17 is halfway down the box.
TEST_F(ViewTest, SelectionOutlineSurroundsTheBoxOutsidePresentation)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    BoxComponent *bc = c->boxComponentFromBox(&box->b_ob);
    ASSERT_NE(nullptr, bc);
    EXPECT_EQ(0, boxPicture(bc).getPixelAt(5, 17).getAlpha());
    c->getSelectedBoxes().addToSelection(bc);
    juce::Colour outline = boxPicture(bc).getPixelAt(5, 17);  // 2 pixels wide, just outside the box
    EXPECT_GT(outline.getAlpha(), 0);
    EXPECT_GT(outline.getBlue(), outline.getRed());
    EXPECT_EQ(0, boxPicture(bc).getPixelAt(2, 17).getAlpha());
    patcherview_set_presentation(view, 1);
    object_attr_setchar(box, gensym("presentation"), 1);
    // The box is selected again after the switch, so that a selection emptied by the change of
    // mode can't be the reason for the missing outline.
    c->getSelectedBoxes().addToSelection(bc);
    EXPECT_EQ(0, boxPicture(bc).getPixelAt(5, 17).getAlpha());
}

TEST_F(ViewTest, ObjectBoxesShowTheirText)
{
    t_jbox *box = make(R"({"zovclass": "newobj", "patching_rect": [10, 10, 120, 22], "text": "nosuchobject here"})");
    ASSERT_NE(nullptr, box);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    PatcherComponent *c = canvas(view);
    c->setSize(300, 100);
    // The area is exactly the box, so the picture's corner is the box's corner and the rows below
    // count from its top edge.
    const t_rect area{10, 10, 120, 22};
    juce::Image shot = c->createPatcherSnapshot(&area, false, true);
    ASSERT_EQ(120, shot.getWidth());
    // The fill sits under the text: the row through the text has more than one colour, the
    // fill colour the most and the text's the rest.
    std::map<juce::uint32, int> counts;
    // Row 11 is the middle of the 22 high box and crosses the letters; row 5 lies above them. Four
    // pixels are left out at each end to keep the border out of the count. Smoothed letter edges
    // add in-between colours, so the text row must show more colours than the empty one.
    for (int x = 4; x < 116; ++x)
        ++counts[shot.getPixelAt(x, 11).getARGB()];
    EXPECT_GT(counts.size(), 2u);
    std::map<juce::uint32, int> empty;
    for (int x = 4; x < 116; ++x)
        ++empty[shot.getPixelAt(x, 5).getARGB()];
    EXPECT_GT(counts.size(), empty.size());
}

} // namespace

namespace {

/* Frees a view when the view it watches announces a new box (a host closing a second view). */
struct ViewCloser {
    t_object ob;
    // The view to free, or null once that has been done.
    t_object *victim;
};

t_zov_err closerNotify(ViewCloser *x, t_symbol *, t_symbol *msg, void *, void *)
{
    // Only the announcement of a new box sets it off, and clearing the victim keeps a second
    // announcement from freeing the same view twice.
    if (msg == gensym("boxnotify_newobject") && x->victim) {
        object_free(x->victim);
        x->victim = nullptr;
    }
    return ZOV_ERR_NONE;
}

// The closer watches the first view and frees the second while the patcher's views are being told
// about a new box. The walk over the views must survive losing one of them, and the first view
// must still get its component.
TEST_F(ViewTest, AViewFreedWhileViewsAreToldIsSkipped)
{
    static t_class *closerClass = [] {
        t_class *c = class_new("viewtestcloser", nullptr, nullptr, sizeof(ViewCloser), nullptr, 0);
        class_addmethod(c, zov::asMethod(&closerNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    t_object *first = newView();
    t_object *second = newView();
    auto *closer = static_cast<ViewCloser *>(object_alloc(closerClass));
    closer->victim = second;
    object_attach_byptr(closer, first);
    // Taken after both views exist, so exactly one fewer afterwards means the closer really ran.
    const long views = zov::view::viewCount();
    t_jbox *box = makeAt(zovtest::kPlainBox, 10, 10);
    runQueues();
    EXPECT_EQ(views - 1, zov::view::viewCount());
    EXPECT_NE(nullptr, canvas(first)->boxComponentFromBox(&box->b_ob));
    // Detached before it is freed, so the first view has no freed watcher left to notify.
    object_detach_byptr(closer, first);
    object_free(closer);
}

} // namespace

namespace {

// The extent starts at the origin and covers the canvas, less at most a scroll bar. The two boxes
// then stretch it both ways: left and top to -50 and -20, right and bottom to 900 + 40 = 940 and
// 700 + 20 = 720. Calling doUpdateBounds brings the extent up to date before each reading.
TEST_F(ViewTest, TheExtentCoversTheCanvasAndEveryBox)
{
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    c->doUpdateBounds();
    t_rect span = c->viewSpan();
    EXPECT_DOUBLE_EQ(0, span.x);
    EXPECT_DOUBLE_EQ(0, span.y);
    EXPECT_GE(span.width, 400 - c->getViewport()->getScrollBarThickness());
    makeAt(zovtest::kPlainBox, -50, -20, 40, 20);
    makeAt(zovtest::kPlainBox, 900, 700, 40, 20);
    runQueues();
    c->doUpdateBounds();
    span = c->viewSpan();
    EXPECT_DOUBLE_EQ(-50, span.x);
    EXPECT_DOUBLE_EQ(-20, span.y);
    EXPECT_GE(span.x + span.width, 940);
    EXPECT_GE(span.y + span.height, 720);
    // The minimum view span widens it too.
    double m[4] = {-200, 0, 10, 10};
    // The minimum span starts at x = -200, left of every box, so the left edge moves there from
    // -50.
    object_attr_setdouble_array(view, gensym("minimumviewspan"), 4, m);
    c->doUpdateBounds();
    EXPECT_DOUBLE_EQ(-200, c->viewSpan().x);
}

TEST_F(ViewTest, ScrollingToShowMovesAsLittleAsNeeded)
{
    // The far box widens the extent; without it there would be nothing to scroll to.
    makeAt(zovtest::kPlainBox, 900, 700, 40, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    c->doUpdateBounds();
    auto *vp = c->getViewport();
    const t_rect visible{10, 10, 50, 50};
    // This rectangle is already in view, so the position must not move at all.
    c->scrollViewportToShow(&visible, false);
    EXPECT_EQ(0, vp->getViewPositionX());
    EXPECT_EQ(0, vp->getViewPositionY());
    const t_rect far{900, 700, 40, 20};
    c->scrollViewportToShow(&far, false);
    const t_rect now = c->visibleCanvasRect();
    EXPECT_DOUBLE_EQ(940, now.x + now.width);  // right edges aligned
    EXPECT_DOUBLE_EQ(720, now.y + now.height);
}

// Time is driven by hand: the viewport's clock is replaced, and each turn of the loop moves it on
// by one timer period before calling step. The animation then runs the same way on a slow machine
// as on a fast one.
TEST_F(ViewTest, AnimatedScrollsEndExactlyOnTheirTarget)
{
    makeAt(zovtest::kPlainBox, 900, 700, 40, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    c->doUpdateBounds();
    auto *vp = c->getViewport();
    juce::uint32 now = 1000;
    // The replacement holds a reference to the local variable now, so the real clock has to be put
    // back before the test returns. That is why the checks up to that point are EXPECTs: an ASSERT
    // would leave the test early.
    zov::view::PatcherViewport::clock = [&now] { return now; };
    const t_pt target{300, 200};
    c->scrollViewportTo(&target, true);
    EXPECT_TRUE(vp->isAnimating());
    int x = 0, y = 0;
    c->canvasToComponentPosition(c->getContent(), 300, 200, x, y);
    EXPECT_EQ(x, vp->getViewPositionX());  // the program sees the target at once
    int steps = 0, last = vp->getViewPosition().x;
    bool forward = true;
    // The limit of 100 ends the loop if the animation never stops; the check after it then fails
    // instead of the test hanging.
    while (vp->isAnimating() && steps < 100) {
        now += zov::view::PatcherViewport::kTimerPeriod;
        vp->step();
        // Stays true only if no step moves the view back to the left.
        forward = forward && vp->getViewPosition().x >= last;
        last = vp->getViewPosition().x;
        ++steps;
    }
    zov::view::PatcherViewport::clock = [] { return juce::Time::getMillisecondCounter(); };
    EXPECT_FALSE(vp->isAnimating());
    EXPECT_TRUE(forward);
    EXPECT_GT(steps, 2);  // 200 ms in 33 ms steps
    // Six periods of 33 ms make 198 ms, just short of 200, so the seventh step is the last that
    // can be needed.
    EXPECT_LE(steps, 7);
    EXPECT_EQ(juce::Point<int>(x, y), vp->getViewPosition());
}

} // namespace

namespace {

/* Pixels that are not transparent in the surface. */
int inkedPixels(t_jsurface *s)
{
    int n = 0;
    for (int y = 0; y < jgraphics_image_surface_get_height(s); ++y)
        for (int x = 0; x < jgraphics_image_surface_get_width(s); ++x) {
            // Starts out fully transparent, so a pixel that isn't filled in is not counted as ink.
            t_jrgba c{};
            jgraphics_image_surface_get_pixel(s, x, y, &c);
            n += c.alpha > 0;
        }
    return n;
}

// The text size is looked for between a starting size and a minimum, and text that can't be fitted
// leaves the surface untouched rather than being cut off.
TEST_F(ViewTest, TextIsFittedOrNotDrawnAtAll)
{
    struct Case {
        double w, h, minsize, startsize;
        bool drawn;
    } cases[] = {
        {200, 60, 10, 24, true},  // fits at some size from 24 down
        {20, 6, 10, 24, false},   // not even 10 fits
        {200, 60, 10, 8, false},  // a start below the minimum draws nothing
    };
    t_jrgba grey{0.4, 0.4, 0.4, 1};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        // The surface is 200 x 60 in every case and only the text rectangle shrinks, so text
        // spilling out of the small rectangle would still be found.
        t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 200, 60);
        t_jgraphics *g = jgraphics_create(s);
        t_rect r{0, 0, c.w, c.h};
        jgraphics_textbox(g, "(sometext)", &r, &grey, 9, "Arial", 0, 0, 0.1, c.minsize, c.startsize);
        // The context is finished before the pixels are read, and the surface is released only
        // after they have been counted.
        jgraphics_destroy(g);
        EXPECT_EQ(c.drawn, inkedPixels(s) > 0);
        jgraphics_surface_destroy(s);
    }
}

} // namespace

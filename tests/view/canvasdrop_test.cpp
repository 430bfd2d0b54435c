/* The canvas as a drop target: snapping the dragged point to box edges (with guides) or the grid
   of an unlocked view, colours never snapping, guides gone on exit, and a drop on a zoomed
   canvas handed on in canvas units. */
#include "viewtest.h"

#include <cmath>
#include <string>
#include <vector>

#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "patcher/patcher.h"
#include "patcher/patchergeometry.h"
#include "zov/boxaccessors.h"
#include "zov/patcher.h"
#include "toolkit/dragitems.h"
#include "toolkit/dragobject.h"
#include "view/alignmentguide.h"
#include "view/boxcomponent.h"
#include "zov/attributeapi.h"
#include "zov/attributes.h"
#include "zov/classes.h"
#include "zov/objects.h"

using zov::view::AlignmentGuideComponent;
using zov::view::PatcherComponent;

namespace {

struct NamedItem {
    t_object ob;
    t_symbol *dragrole;
    t_symbol *name;
};
t_symbol *namedItemName(NamedItem *x) { return x->name; }
t_class *g_namedItem = nullptr;

class CanvasDrop : public zovtest::ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ViewTest::SetUpTestSuite();
        zov::editing::start();
        if (!g_namedItem) {
            t_class *c = class_new("canvasdropitem", nullptr, nullptr, sizeof(NamedItem), nullptr, 0, 0);
            class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr,
                                             offsetof(NamedItem, dragrole)));
            class_addmethod(c, zov::asMethod(&namedItemName), "getname", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), c);
            g_namedItem = c;
        }
    }
    void TearDown() override
    {
        for (t_object *o : owned)
            object_free(o);
        ViewTest::TearDown();
    }
    std::vector<AlignmentGuideComponent *> guides(PatcherComponent *c)
    {
        std::vector<AlignmentGuideComponent *> out;
        for (juce::Component *child : c->overlayLayer->getChildren())
            if (auto *g = dynamic_cast<AlignmentGuideComponent *>(child))
                out.push_back(g);
        return out;
    }
    std::string patcherDrag(const char *name)
    {
        t_jdrag *d = jdrag_new();
        auto *item = static_cast<NamedItem *>(object_alloc(g_namedItem));
        item->dragrole = gensym("patcher");
        item->name = gensym(name);
        owned.push_back(&item->ob);
        jdrag_addsource(&d->ob, item, nullptr);
        return jdrag_tostring(&d->ob);
    }
    static juce::DragAndDropTarget::SourceDetails at(const std::string &text, juce::Component *source, int x, int y)
    {
        return {juce::var(juce::String(text)), source, {x, y}};
    }
    std::vector<t_object *> owned;
};

TEST_F(CanvasDrop, ThePointSnapsToABoxEdgeWithAGuideOrElseToTheGrid)
{
    makeAt(zovtest::kPlainBox, 100, 100, 40, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    c->doUpdateBounds();
    jpatcher_setgridsize(patcher, 15, 15);
    object_attr_setchar(view, gensym("gridsnap"), 1);
    object_attr_setchar(view, gensym("snaptoobjects"), 1);
    const std::string text = patcherDrag("a.zovpat");

    struct Row {
        double cx, cy;      // the dragged point, canvas units
        double wantX, wantY;
        size_t guides;
    } rows[] = {
        {102, 140, 100, 140, 1},  // near the left edge: x snaps, y stays off the grid
        {52, 98, 52, 100, 1},     // near the top edge only
        {101, 101.5, 100, 100, 2},
        {52, 68, 45, 75, 0},      // near no box: the grid
    };
    for (const Row &r : rows) {
        int x = 0, y = 0;
        c->canvasToComponentPosition(c, r.cx, r.cy, x, y);
        c->snapDragPosition(juce::String(text), nullptr, x, y);
        double sx = 0, sy = 0;
        c->componentPositionToCanvas(c, x, y, sx, sy);
        EXPECT_NEAR(sx, r.wantX, 0.51) << r.cx << "," << r.cy;
        EXPECT_NEAR(sy, r.wantY, 0.51) << r.cx << "," << r.cy;
        EXPECT_EQ(guides(c).size(), r.guides) << r.cx << "," << r.cy;
    }
    // A colour never snaps: the image offset stays.
    const std::string colour = jdrag_color_tostring(gensym(""), 1, 0, 0, 1);
    juce::Point<int> offset(3, 4);
    EXPECT_TRUE(c->itemGetDragImageOffset(juce::String(colour), nullptr, 101, 101, offset));
    EXPECT_EQ(offset, juce::Point<int>(3, 4));

    // Leaving removes the guides; a locked view moves nothing and shows none.
    int x = 0, y = 0;
    c->canvasToComponentPosition(c, 102, 140, x, y);
    c->snapDragPosition(juce::String(text), nullptr, x, y);
    ASSERT_FALSE(guides(c).empty());
    c->itemDragExit(at(text, nullptr, x, y));
    EXPECT_TRUE(guides(c).empty());
    object_attr_setchar(view, gensym("locked"), 1);
    c->canvasToComponentPosition(c, 102, 140, x, y);
    const int x0 = x, y0 = y;
    c->snapDragPosition(juce::String(text), nullptr, x, y);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
    EXPECT_TRUE(guides(c).empty());
}

TEST_F(CanvasDrop, ADropOnAZoomedCanvasMakesTheBoxAtTheCanvasPoint)
{
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    object_attr_setfloat(view, gensym("zoomfactor"), 2.0);
    c->doUpdateBounds();
    const std::string text = patcherDrag("b.zovpat");
    juce::Component source;
    ASSERT_TRUE(c->isInterestedInDragSource(at(text, &source, 0, 0)));
    int x = 0, y = 0;
    c->canvasToComponentPosition(c, 60.7, 30.2, x, y);
    c->itemDropped(at(text, &source, x, y));
    t_object *box = jpatcher_get_firstobject(patcher);
    ASSERT_NE(box, nullptr);
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    double cx = 0, cy = 0;
    c->componentPositionToCanvas(c, x, y, cx, cy);
    EXPECT_EQ(r.x, static_cast<int>(cx));
    EXPECT_EQ(r.y, static_cast<int>(cy));
    const juce::Point<int> screen = c->localPointToGlobal(juce::Point<int>(x, y));
    EXPECT_EQ(zov::toolkit::currentDrag()->globalX, screen.x);
    EXPECT_EQ(zov::toolkit::currentDrag()->globalY, screen.y);
    EXPECT_FALSE(c->dragAndDropActive) << "the drop ends the highlight";
}

} // namespace

namespace {

TEST_F(CanvasDrop, ABoxTakesTheDragsItOffersActionsForAndLeavesTheRestToTheCanvas)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 40, 40, 40, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    c->doUpdateBounds();
    zov::view::BoxComponent *component = c->boxComponentFromBox(&b->b_ob);
    ASSERT_NE(component, nullptr);
    juce::Component source;
    const std::string colour = jdrag_color_tostring(gensym("color"), 0, 1, 0, 1);
    EXPECT_TRUE(component->isInterestedInDragSource(at(colour, &source, 5, 5)));
    component->itemDragEnter(at(colour, &source, 5, 5));
    EXPECT_EQ(b->b_draghighlight, 1);
    component->itemDragExit(at(colour, &source, 5, 5));
    EXPECT_EQ(b->b_draghighlight, 0);
    const std::string file = patcherDrag("c.zovpat");
    EXPECT_FALSE(component->isInterestedInDragSource(at(file, &source, 5, 5)));
    EXPECT_TRUE(c->isInterestedInDragSource(at(file, &source, 45, 45)));
}

} // namespace

namespace {

/* Where the canvas's sorted edges and the search over every box could part: equal edges, boxes
   over one another, a point as near two boxes, boxes outside the visible part, rectangles that
   are empty, inverted or not finite, and every kind of change to the boxes and the view. */
TEST_F(CanvasDrop, SnappingFromTheSortedEdgesAnswersAsTheSearchOverEveryBox)
{
    const double nan = std::nan("");
    const t_rect layout[] = {
        {40, 40, 40, 20},  {40, 70, 40, 20},  {40, 50, 60, 30},  // one left edge, overlapping
        {90, 40, 20, 20},  {90, 40, 20, 20},                     // the same rectangle twice
        {130, 40, 0, 0},   {150, 38, -10, 20},                   // empty, inverted
        {170, 40, nan, 20}, {190, nan, 20, 20},                  // not finite
        {60, 120, 30, 16}, {96, 120, 30, 16}, {78, 150, 30, 16}, // a point as near two boxes
        {2000, 40, 30, 16},                                      // beyond the visible part
    };
    std::vector<t_jbox *> boxes;
    for (const t_rect &r : layout)
        boxes.push_back(makeAt(zovtest::kPlainBox, r.x, r.y, r.width, r.height));
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    c->doUpdateBounds();
    auto *p = reinterpret_cast<t_jpatcher *>(patcher);

    // The canvas snaps the left edge, then the top edge from the point the first left.
    const auto agree = [&](const char *stage) {
        for (double tolerance : {0.0, 3.0, 10.0})
            for (double y = 20; y <= 200; y += 1.25)
                for (double x = 20; x <= 240; x += 1.25) {
                    double ax = x, ay = y, bx = x, by = y;
                    for (long mode : {1L, 2L}) {
                        t_object *a = jpatcher_snappointtoobject(p, view, &ax, &ay, 0, nullptr, tolerance, 0, nullptr, mode);
                        t_object *b = c->getSnapEdges().snap(p, view, &bx, &by, tolerance, mode);
                        ASSERT_EQ(a, b) << stage << " at " << x << "," << y << " tolerance " << tolerance << " mode " << mode;
                        ASSERT_EQ(ax, bx) << stage << " at " << x << "," << y;
                        ASSERT_EQ(ay, by) << stage << " at " << x << "," << y;
                    }
                }
    };
    agree("laid out");

    // The choices among equals, as the patcher makes them: between two boxes (indexes into the
    // layout), the later in the patcher's list when the point is inside both, else the earlier.
    const auto place = [&](size_t i) {
        long n = 0;
        for (t_object *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(o), ++n)
            if (o == &boxes[i]->b_ob)
                return n;
        return -1L;
    };
    struct Row {
        double x, y;
        long mode;
        size_t a, b;
        bool later;
    } rows[] = {
        {42, 75, 1, 1, 2, true},     // inside boxes 1 and 2
        {38, 65, 1, 2, 2, false},    // left of 0, 1 and 2: 2, level with the point, is the nearest
        {93, 35, 1, 3, 4, false},    // the same rectangle twice, outside
        {93, 45, 1, 3, 4, true},     // inside both
        {93, 118, 2, 9, 10, false},  // as near boxes 9 and 10
    };
    for (const Row &r : rows) {
        const size_t want = (place(r.a) > place(r.b)) == r.later ? r.a : r.b;
        double x = r.x, y = r.y;
        EXPECT_EQ(c->getSnapEdges().snap(p, view, &x, &y, 3, r.mode), &boxes[want]->b_ob) << r.x << "," << r.y;
    }
    EXPECT_EQ(c->getSnapEdges().snap(p, view, nullptr, nullptr, 3, 1), nullptr);

    // Each change to what the edges were taken from is seen without the index being told.
    t_rect moved{93, 121, 30, 16};
    jbox_set_patching_rect(&boxes[2]->b_ob, &moved);
    agree("moved");
    jpatcher_deleteobj(patcher, &boxes[0]->b_ob);
    agree("freed");
    makeAt(zovtest::kPlainBox, 44, 100, 20, 20);
    agree("added");
    object_attr_setfloat(view, gensym("zoomfactor"), 2.0);
    c->doUpdateBounds();
    agree("zoomed");
}

} // namespace

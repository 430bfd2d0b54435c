/* Subpatcher boxes in a view: the box shows its patcher through a view inside it, a double
   click on empty space there opens another view of the patcher, and the inlet and outlet boxes
   inside draw their triangle and their number. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxview.h"
#include "box/bpatcher.h"
#include "box/inoutlet.h"
#include "kernel/atomarray.h"
#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/tinge.h"
#include "view/viewholderboxcomponent.h"
#include "viewtest.h"

using zov::view::BoxComponent;
using zov::view::PatcherComponent;
using zov::view::ViewHolderBoxComponent;
using zovtest::ViewTest;

namespace {

/* An embedded patcher holding a test box (painted in kPaint) at 40, 30 and two inlet boxes. */
const char *const kSubpatcher = R"({"zovclass": "bpatcher", "embed": 1, "patching_rect": [100, 50, 200, 150],
    "patcher": {"boxes": [
        {"box": {"zovclass": "testbox", "id": "inside", "patching_rect": [40, 30, 40, 20]}},
        {"box": {"zovclass": "inlet", "id": "second", "patching_rect": [150, 10, 30, 30]}},
        {"box": {"zovclass": "inlet", "id": "first", "patching_rect": [10, 10, 30, 30]}},
        {"box": {"zovclass": "inlet", "id": "narrow", "patching_rect": [100, 100, 12, 12]}}]}})";

// Every picture here is of a whole box component, which keeps a margin of 7 pixels around the box.
// A point x, y of the box is therefore pixel 7 + x, 7 + y of the image, and the pixel checks below
// are written as that sum.
class SubpatcherView : public ViewTest {
protected:
    // Valid only while the box holds an embedded patcher. Without one, jbox_getobject gives the
    // box itself, and this cast would treat a box as a patcher.
    t_jpatcher *inner(t_jbox *b) { return reinterpret_cast<t_jpatcher *>(jbox_getobject(b)); }
    // Makes a patcherview straight from its class instead of through newView(), so a test can view
    // any patcher, also the one inside a box.
    static t_object *windowlessView(t_jpatcher *p)
    {
        t_atom a[2];
        atom_setobj(a, p);
        atom_setsym(a + 1, gensym(""));
        return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    }
    // The scale of 1.0 keeps one image pixel to one unit of the component, which the fixed pixel
    // positions in the tests rely on.
    static juce::Image picture(BoxComponent *bc) { return bc->createComponentSnapshot(bc->getLocalBounds(), true, 1.0f); }
    /* The colours in a rectangle of an image. */
    static std::set<juce::uint32> colours(const juce::Image &image, juce::Rectangle<int> area)
    {
        // Right and bottom edges are exclusive. A result of size 1 means the area is one flat
        // colour, so nothing is drawn over its background.
        std::set<juce::uint32> found;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                found.insert(image.getPixelAt(x, y).getARGB());
        return found;
    }
};

TEST_F(SubpatcherView, TheBoxShowsItsPatcherThroughAViewInsideIt)
{
    t_jbox *b = make(kSubpatcher);
    ASSERT_NE(b, nullptr);
    t_object *view = newView();
    PatcherComponent *outer = canvas(view);
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(outer->boxComponentFromBox(&b->b_ob));
    ASSERT_NE(holder, nullptr);
    juce::Component *shown = holder->getContainedComponent();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getBounds(), juce::Rectangle<int>(7, 7, 200, 150));
    // The view inside the box counts as a view of the inner patcher, so the count is 1 before any
    // double click has opened another.
    EXPECT_EQ(object_attr_getlong(inner(b), gensym("numviews")), 1);

    // The inner test box is drawn at its place inside the box.
    patcherview_set_locked(view, 1);
    const juce::Image shot = picture(holder);
    // The inner test box covers 40..80 by 30..50, so 60, 40 is its centre.
    EXPECT_EQ(shot.getPixelAt(7 + 60, 7 + 40), juce_color_from_jrgba(&zovtest::kPaint));
    // 120, 40 lies 40 to the right of the test box and touches none of the inlet boxes, so the
    // paint colour must be missing there.
    EXPECT_NE(shot.getPixelAt(7 + 120, 7 + 40), juce_color_from_jrgba(&zovtest::kPaint));

    // Another patcher shown in the box replaces the inner view; clearing the box frees it.
    object_attr_setlong(b, gensym("embed"), 0);
    EXPECT_EQ(holder->getContainedComponent(), nullptr);
    // With no patcher left to show, the box reports itself as its object, so inner(b) must not be
    // used from here on.
    EXPECT_EQ(jbox_getobject(b), &b->b_ob);
}

TEST_F(SubpatcherView, EachOuterViewGetsItsOwnInnerViewAndFreesIt)
{
    t_jbox *b = make(kSubpatcher);
    ASSERT_NE(b, nullptr);
    t_object *first = newView();
    t_object *second = newView();
    // One inner view for each outer view. Freeing an outer view takes its own inner view along, so
    // the count falls from 2 to 1 to 0 while the box keeps its patcher.
    EXPECT_EQ(object_attr_getlong(inner(b), gensym("numviews")), 2);
    object_free(second);
    EXPECT_EQ(object_attr_getlong(inner(b), gensym("numviews")), 1);
    object_free(first);
    EXPECT_EQ(object_attr_getlong(inner(b), gensym("numviews")), 0);
}

TEST_F(SubpatcherView, ADoubleClickOpensAViewOnlyOverEmptySpace)
{
    t_jbox *b = make(kSubpatcher);
    ASSERT_NE(b, nullptr);
    t_object *view = newView();
    // The handler is called directly, with points measured from the box's own corner, so no mouse
    // event or component margin is involved.
    auto *x = reinterpret_cast<t_jbpatcher *>(b);
    // The cases share one box and run in this order, so the counts add up: the click on the inner
    // box leaves the one contained view, the click on empty space adds a second.
    struct Case {
        const char *where;
        t_pt at;
        long views;
    } cases[] = {{"on the inner box", {50, 35}, 1}, {"on empty space", {120, 120}, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        jbpatcher_mousedoubleclick(x, view, c.at, 0);
        EXPECT_EQ(object_attr_getlong(inner(b), gensym("numviews")), c.views);
    }
    // A view that shows no inner view of the box (a view of another patcher) opens nothing.
    t_jpatcher *other = zovtest::newPatcher();
    t_object *elsewhere = windowlessView(other);
    // The same point opened a view in the loop above, so only the view passed in can explain why
    // the count stays at 2.
    jbpatcher_mousedoubleclick(x, elsewhere, {120, 120}, 0);
    EXPECT_EQ(object_attr_getlong(inner(b), gensym("numviews")), 2);
    object_free(other);
}

TEST_F(SubpatcherView, TheOffsetAndBorderReachEveryViewAndAreSavedWithTheBox)
{
    std::string saved = kSubpatcher;
    // Position 1 is just after the opening brace. The inserted text ends with a comma so that the
    // entries already there can follow it.
    saved.insert(1, R"("offset": [10, 20], "border": 1, )");
    t_jbox *b = make(saved);
    ASSERT_NE(b, nullptr);
    t_object *views[2] = {newView(), newView()};
    for (t_object *view : views) {
        patcherview_set_locked(view, 1);
        auto *holder = dynamic_cast<ViewHolderBoxComponent *>(canvas(view)->boxComponentFromBox(&b->b_ob));
        ASSERT_NE(holder, nullptr);
        const juce::Image shot = picture(holder);
        // The inner box (40, 30, 40 x 20) moved by the offset; the frame is black.
        EXPECT_EQ(shot.getPixelAt(7 + 10 + 60, 7 + 20 + 40), juce_color_from_jrgba(&zovtest::kPaint));
        // The moved box covers 50..90 by 50..70. The point 60, 35 lies inside its old place and 15
        // above the new one, so paint here would mean the offset was ignored.
        EXPECT_NE(shot.getPixelAt(7 + 60, 7 + 35), juce_color_from_jrgba(&zovtest::kPaint));
        // A point on the left edge, halfway down the height of 150, where only the frame can be
        // black.
        EXPECT_EQ(shot.getPixelAt(7, 7 + 75), juce::Colours::black);
    }
    // A new offset scrolls the views already showing the box; a wrong one is refused.
    t_atom back[2] = {zov::floatAtom(0), zov::floatAtom(0)};
    EXPECT_EQ(object_attr_setvalueof(b, gensym("offset"), 2, back), ZOV_ERR_NONE);
    // The offset needs both coordinates. A single value gives an error, and the picture below
    // shows the offset of 0, 0 still in force.
    EXPECT_NE(object_attr_setvalueof(b, gensym("offset"), 1, back), ZOV_ERR_NONE);
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(canvas(views[1])->boxComponentFromBox(&b->b_ob));
    ASSERT_NE(holder, nullptr);
    // 60, 40 is the centre of the box without an offset and was outside it at 10, 20. The view
    // checked is one that was open before the change.
    EXPECT_EQ(picture(holder).getPixelAt(7 + 60, 7 + 40), juce_color_from_jrgba(&zovtest::kPaint));

    // Saved with the box and read back; at their defaults they are not written.
    t_atom moved[2] = {zov::floatAtom(5), zov::floatAtom(6)};
    // These values differ from the defaults so that they must be written, while border goes back
    // from 1 to 0 so that it must not be.
    object_attr_setvalueof(b, gensym("offset"), 2, moved);
    object_attr_setchar(b, gensym("clickthrough"), 1);
    object_attr_setchar(b, gensym("border"), 0);
    t_dictionary *outer = dictionary_new();
    ASSERT_EQ(jpatcher_appendtodictionary(patcher, outer), ZOV_ERR_NONE);
    // This local hides the fixture's inner() for the rest of the test. It belongs to outer, as do
    // the box entries read below, so outer is freed only at the end.
    t_dictionary *inner = zovtest::innerOf(outer);
    t_atomarray *boxes = nullptr;
    ASSERT_EQ(dictionary_getatomarray(inner, gensym("boxes"), reinterpret_cast<t_object **>(&boxes)), ZOV_ERR_NONE);
    t_atom *first = nullptr;
    long count = 0;
    atomarray_getatoms(boxes, &count, &first);
    // The test put one box in the patcher, so the first entry is the box under test.
    ASSERT_EQ(count, 1);
    t_object *box = nullptr;
    ASSERT_EQ(dictionary_getdictionary(static_cast<t_dictionary *>(atom_getobj(first)), gensym("box"), &box),
              ZOV_ERR_NONE);
    auto *written = reinterpret_cast<t_dictionary *>(box);
    EXPECT_TRUE(dictionary_hasentry(written, gensym("offset")));
    EXPECT_TRUE(dictionary_hasentry(written, gensym("clickthrough")));
    EXPECT_FALSE(dictionary_hasentry(written, gensym("border")));
    // Never set in this test, so it still has its default.
    EXPECT_FALSE(dictionary_hasentry(written, gensym("enablehscroll")));
    t_jpatcher *copy = zovtest::newPatcherFrom(inner);
    ASSERT_NE(copy, nullptr);
    t_object *again = jpatcher_get_firstobject(copy);
    ASSERT_NE(again, nullptr);
    double offset[2] = {};
    object_attr_getdouble_array(again, gensym("offset"), 2, offset);
    EXPECT_EQ(offset[0], 5);
    EXPECT_EQ(offset[1], 6);
    EXPECT_EQ(object_attr_getchar(again, gensym("clickthrough")), 1);
    // Border was left out of the dictionary, so this 0 is the default that the new box starts
    // with.
    EXPECT_EQ(object_attr_getchar(again, gensym("border")), 0);
    object_free(copy);
    object_free(outer);
}

TEST_F(SubpatcherView, ADoubleClickTakesTheOffsetIntoAccount)
{
    t_jbox *b = make(kSubpatcher);
    ASSERT_NE(b, nullptr);
    t_object *view = newView();
    auto *x = reinterpret_cast<t_jbpatcher *>(b);
    t_atom offset[2] = {zov::floatAtom(100), zov::floatAtom(0)};
    object_attr_setvalueof(b, gensym("offset"), 2, offset);
    // The inner box now shows at 140..180: a click there hits it, one at its old place does not.
    jbpatcher_mousedoubleclick(x, view, {150, 35}, 0);
    EXPECT_EQ(object_attr_getlong(inner(b), gensym("numviews")), 1);
    // Nothing covers 50, 35 any more: the test box is at 140..180 and the inlet box that was at
    // 10..40 is now at 110..140. The click therefore opens a view and the count goes to 2.
    jbpatcher_mousedoubleclick(x, view, {50, 35}, 0);
    EXPECT_EQ(object_attr_getlong(inner(b), gensym("numviews")), 2);
}

TEST_F(SubpatcherView, ZoomingAWindowZoomsOnlyTheViewInsideItsBox)
{
    t_jbox *b = make(kSubpatcher);
    ASSERT_NE(b, nullptr);
    t_object *views[2] = {newView(), newView()};
    // Each lookup takes the box and an outer view, and gives the inner view that belongs to that
    // pair. The array hides the fixture's inner() in this test.
    t_object *inner[2] = {jboxview_find_containedview(b, views[0]), jboxview_find_containedview(b, views[1])};
    ASSERT_NE(inner[0], nullptr);
    ASSERT_NE(inner[1], nullptr);
    patcherview_set_zoomfactor(views[0], 2.0);
    EXPECT_EQ(patcherview_get_zoomfactor(inner[0]), 2.0);
    EXPECT_EQ(patcherview_get_zoomfactor(inner[1]), 1.0);
}

TEST_F(SubpatcherView, TheBackgroundModeChoosesTheContainedBackground)
{
    std::string saved = kSubpatcher;
    saved.insert(1, R"("bgcolor": [0, 0, 1, 1], )");
    t_jbox *b = make(saved);
    ASSERT_NE(b, nullptr);
    t_atom red[4] = {zov::floatAtom(1), zov::floatAtom(0), zov::floatAtom(0), zov::floatAtom(1)};
    // Red belongs to the inner patcher and blue to the box, so the colour found in the picture
    // tells which of the two was used.
    object_attr_setvalueof(inner(b), gensym("locked_bgcolor"), 4, red);
    t_object *view = newView();
    patcherview_set_locked(view, 1);
    auto *holder = dynamic_cast<ViewHolderBoxComponent *>(canvas(view)->boxComponentFromBox(&b->b_ob));
    ASSERT_NE(holder, nullptr);
    const juce::Colour blue(0xff0000ff), redColour(0xffff0000);
    // Mode 1 shows the patcher's own background, mode 2 the box's bgcolor, and mode 0 neither.
    // Both colours are checked in each mode, so a wrong choice cannot pass.
    struct Case {
        long mode;
        bool shows_red, shows_blue;
    } cases[] = {{1, true, false}, {2, false, true}, {0, false, false}};
    for (const Case &c : cases) {
        object_attr_setlong(b, gensym("bgmode"), c.mode);
        const juce::Colour at = picture(holder).getPixelAt(7 + 150, 7 + 120);  // empty space inside
        EXPECT_EQ(at == redColour, c.shows_red) << "mode " << c.mode << " " << at.toString();
        EXPECT_EQ(at == blue, c.shows_blue) << "mode " << c.mode << " " << at.toString();
        // The box's bgcolor attribute is enabled only in mode 2, the one mode that paints with it.
        EXPECT_EQ(object_attr_getdisabled(&b->b_ob, gensym("bgcolor")), c.mode == 2 ? 0 : 1) << c.mode;
    }
}

TEST_F(SubpatcherView, DoubleClickingAnInletBoxTingesItsHoldingBoxInTheParent)
{
    t_jbox *b = make(kSubpatcher);
    ASSERT_NE(b, nullptr);
    t_object *view = newView();
    PatcherComponent *outer = canvas(view);
    // Gathers the tinges now lying on the outer canvas's overlay layer. The pointers are borrowed
    // from that layer.
    auto tinges = [&] {
        std::vector<zov::view::TingeComponent *> found;
        for (juce::Component *child : outer->overlayLayer->getChildren())
            if (auto *t = dynamic_cast<zov::view::TingeComponent *>(child))
                found.push_back(t);
        return found;
    };
    auto *first = reinterpret_cast<t_jinlet *>(jpatcher_getboxfromid(inner(b), gensym("first")));
    ASSERT_NE(first, nullptr);
    // No view is passed, so the tinge has to reach the parent's canvas by way of the inlet's
    // patcher and the box that holds it.
    jinlet_mousedoubleclick(first, nullptr, {5, 5}, 0);
    const auto shown = tinges();
    ASSERT_EQ(shown.size(), 1u);
    double x, y, w, h;
    shown[0]->getBoundsCanvasRelative(x, y, w, h);
    // The box's rectangle of 100, 50, 200, 150 grown by 4 on every side: 100 - 4 = 96, 50 - 4 =
    // 46, 200 + 8 = 208 and 150 + 8 = 158.
    EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({96, 46, 208, 158})) << "the holding box";
}

TEST_F(SubpatcherView, InletBoxesDrawTheirTriangleAndTheirNumber)
{
    t_jbox *b = make(kSubpatcher);
    ASSERT_NE(b, nullptr);
    t_jpatcher *p = inner(b);
    // The inner patcher is viewed directly, so the inlet boxes have components of their own on
    // this canvas and no outer view is needed.
    t_object *view = windowlessView(p);
    patcherview_set_locked(view, 1);  // no port marks over the drawing
    PatcherComponent *c = canvas(view);
    auto component = [&](const char *id) { return c->boxComponentFromBox(jpatcher_getboxfromid(p, gensym(id))); };
    double red[4] = {1, 0, 0, 1};
    for (const char *id : {"first", "second", "narrow"})
        object_attr_setdouble_array(jpatcher_getboxfromid(p, gensym(id)), gensym("tricolor"), 4, red);

    const juce::Image first = picture(component("first"));
    const juce::Image second = picture(component("second"));
    const juce::Image narrow = picture(component("narrow"));
    // The triangle points down in the lower half: its middle is the triangle colour, the top
    // corners of the box are not.
    EXPECT_EQ(first.getPixelAt(7 + 15, 7 + 21), juce::Colours::red);
    // 2, 27 is near the lower left corner of the 30 x 30 box, where a triangle pointing down has
    // already narrowed away.
    EXPECT_NE(first.getPixelAt(7 + 2, 7 + 27), juce::Colours::red);
    // In the 12 x 12 box the triangle is still drawn: 6, 8 is in the middle across and in the
    // lower half.
    EXPECT_EQ(narrow.getPixelAt(7 + 6, 7 + 8), juce::Colours::red);

    // The number sits in the upper half (the two boxes show different ones); a box narrower
    // than 14 shows none.
    const juce::Rectangle<int> label(7 + 6, 7 + 2, 18, 14);
    EXPECT_GT(colours(first, label).size(), 1u);
    // Both boxes have the same size and triangle colour, so a differing pixel in the label area
    // comes from the number. One is enough, and both loops stop there.
    bool differ = false;
    for (int y = label.getY(); y < label.getBottom() && !differ; ++y)
        for (int x = label.getX(); x < label.getRight() && !differ; ++x)
            differ = first.getPixelAt(x, y) != second.getPixelAt(x, y);
    EXPECT_TRUE(differ) << "the two inlets show different numbers";
    // The upper half of the 12 x 12 box, where a number would sit. A single colour means none was
    // drawn.
    EXPECT_EQ(colours(narrow, {7, 7, 12, 6}).size(), 1u);
    // This view came from windowlessView(), so the test frees it itself.
    object_free(view);
}

} // namespace

/* The canvas's overlays where they lie at zoom 1 and 2 (the palette target, the inspector
   button, the drag-over badge, a guide), the view's "showtarget", and the background colour
   the frame paints by the lock. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "box/boxaccessors.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/alignmentguide.h"
#include "view/boxcomponent.h"
#include "view/overlays.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "viewtest.h"
#include "zov/patcher.h"

using zov::view::PatcherComponent;
using zovtest::ViewTest;

namespace {

class CanvasOverlays : public ViewTest {};

TEST_F(CanvasOverlays, RectanglesInUnitsAndPixelsAtZoomOneAndTwo)
{
    t_jbox *b = makeAt(zovtest::kPlainBox, 100, 100, 60, 20);
    t_object *view = newView();
    PatcherComponent *pc = canvas(view);
    zov::view::BoxComponent *c = pc->boxComponentFromBox(&b->b_ob);
    ASSERT_NE(nullptr, c);
    struct Case {
        double zoom;
        int targetPixels, buttonPixels, badgePixels;
    };
    // Expected widths in pixels. The target (20 units) and the badge (16 units) scale, giving 40
    // and 32 at zoom 2, while the button keeps 16.
    for (const Case z : {Case{1.0, 20, 16, 16}, Case{2.0, 40, 16, 32}}) {
        SCOPED_TRACE(z.zoom);
        pc->ZoomTo(z.zoom);
        pc->showTarget(30, 40);
        auto *target = dynamic_cast<zov::view::PaletteTargetComponent *>(pc->paletteTarget.getComponent());
        ASSERT_NE(nullptr, target);
        double x = 0, y = 0, w = 0, h = 0;
        target->getBoundsCanvasRelative(x, y, w, h);
        // Canvas units don't change with the zoom, so the same rectangle is expected in both
        // passes.
        EXPECT_EQ((juce::Rectangle<double>{30, 40, 20, 20}), (juce::Rectangle<double>{x, y, w, h}));
        EXPECT_EQ(z.targetPixels, target->getWidth());

        // The layer doesn't own a child added this way. The unique_ptr deletes the button at the
        // end of the pass, and a JUCE component leaves its parent when destroyed, so the next zoom
        // starts without it.
        auto button = std::make_unique<zov::view::InspectorButtonComponent>(c);
        pc->overlayLayer->addAndMakeVisible(button.get());
        button->updateComponentBounds();
        // The right edge is checked because the left one moves: it stays at 103.5, but 16 pixels
        // are 16 units at zoom 1 and 8 at zoom 2, which puts x at 87.5 and then 95.5. Vertically
        // the box spans 100 to 120, hence the centre at 110.
        button->getBoundsCanvasRelative(x, y, w, h);
        // The box component is the box grown by 7: the button's right edge is 3.5 inside the box.
        EXPECT_DOUBLE_EQ(100 - 7 + 1.5 * 7, x + w);
        EXPECT_DOUBLE_EQ(110, y + h / 2) << "centred on the box";
        EXPECT_EQ(z.buttonPixels, button->getWidth()) << "16 pixels at every zoom";
        EXPECT_EQ(z.buttonPixels, button->getHeight());

        auto badge = std::make_unique<zov::view::DragoverFeedbackBadgeComponent>(c, nullptr, 16);
        pc->patchingOverlayLayer->addAndMakeVisible(badge.get());
        badge->updateComponentBounds();
        badge->getBoundsCanvasRelative(x, y, w, h);
        // The box component's right edge is 100 + 60 + 7 = 167, so a badge 16 units wide starts at
        // 151, with its top at 93.
        EXPECT_DOUBLE_EQ(100 + 60 + 7 - 16, x) << "at the box component's top-right corner";
        EXPECT_DOUBLE_EQ(100 - 7, y);
        EXPECT_EQ(z.badgePixels, badge->getWidth()) << "grows with the zoom";

        // The guide is never added to a layer; its bounds come from its two end points. From y 50
        // to 200 it is 150 units long and 1 wide, so 300 pixels high at zoom 2.
        zov::view::AlignmentGuideComponent guide(pc, {10, 50}, {10, 200});
        guide.getBoundsCanvasRelative(x, y, w, h);
        EXPECT_EQ((juce::Rectangle<double>{10, 50, 1, 150}), (juce::Rectangle<double>{x, y, w, h}));
        EXPECT_EQ(static_cast<int>(150 * z.zoom), guide.getHeight());
    }
    pc->ZoomTo(1.0);
    object_free(view);
}

TEST_F(CanvasOverlays, ShowTargetKeepsOneMarkerAndHidesIt)
{
    t_object *view = newView();
    PatcherComponent *pc = canvas(view);
    // Counts the markers among the layer's children rather than asking paletteTarget, which refers
    // to one component at most and would not reveal an old marker left behind.
    auto targets = [pc] {
        int n = 0;
        for (juce::Component *child : pc->overlayLayer->getChildren())
            n += dynamic_cast<zov::view::PaletteTargetComponent *>(child) != nullptr;
        return n;
    };
    // The arguments are integers carried in pointers: 1 to show or 0 to hide, then x and y.
    object_method(view, gensym("showtarget"), reinterpret_cast<void *>(1), reinterpret_cast<void *>(10),
                  reinterpret_cast<void *>(20));
    object_method(view, gensym("showtarget"), reinterpret_cast<void *>(1), reinterpret_cast<void *>(50),
                  reinterpret_cast<void *>(60));
    EXPECT_EQ(1, targets()) << "a new target replaces the old";
    auto *target = dynamic_cast<zov::view::PaletteTargetComponent *>(pc->paletteTarget.getComponent());
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(50, target->x);
    const double before = target->alpha;
    // Called by hand, so the test needs neither a running message loop nor a wait. Only a change
    // of alpha is checked, not its direction.
    target->timerCallback();
    EXPECT_NE(before, target->alpha) << "it pulses";
    // The target pointer taken above is not used past this point, as hiding removes the marker
    // from the layer.
    object_method(view, gensym("showtarget"), reinterpret_cast<void *>(0), nullptr, nullptr);
    EXPECT_EQ(0, targets());
    object_free(view);
}

TEST_F(CanvasOverlays, TheBackgroundFollowsTheLock)
{
    t_jrgba locked{0.2, 0.3, 0.4, 1}, editing{0.9, 0.8, 0.7, 1};
    // Passing the address of red hands over the whole colour: the four doubles of a t_jrgba lie
    // one after another, in the order red, green, blue, alpha.
    object_attr_setdouble_array(reinterpret_cast<t_object *>(patcher), gensym("locked_bgcolor"), 4, &locked.red);
    object_attr_setdouble_array(reinterpret_cast<t_object *>(patcher), gensym("editing_bgcolor"), 4, &editing.red);
    t_object *view = newView();
    PatcherComponent *pc = canvas(view);
    patcherview_set_locked(view, 0);
    // The expected colour goes through the toolkit's own conversion, so rounding to 8 bits a
    // channel can't cause a mismatch. The two colours differ in red, green and blue, so mixing up
    // the lock states would fail.
    EXPECT_EQ(juce_color_from_jrgba(&editing), pc->getCurrentBackgroundColour());
    patcherview_set_locked(view, 1);
    EXPECT_EQ(juce_color_from_jrgba(&locked), pc->getCurrentBackgroundColour());
    object_free(view);
}

} // namespace

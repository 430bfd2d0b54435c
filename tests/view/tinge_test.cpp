/* The view's "tinge" and "fadetinge": a flash over the named boxes that fades by itself, or
   stays until it is faded from outside. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "box/boxaccessors.h"
#include "object/attributeapi.h"
#include "object/notify.h"
#include "object/objects.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/tinge.h"
#include "viewtest.h"
#include "waiting.h"

using zov::view::PatcherComponent;
using zov::view::TingeComponent;
using zovtest::ViewTest;

namespace {

class ViewTinge : public ViewTest {
protected:
    static std::vector<TingeComponent *> tinges(PatcherComponent *c)
    {
        std::vector<TingeComponent *> found;
        // Tinges are found among the overlay layer's children by their type, so other overlays
        // there don't count.
        for (juce::Component *child : c->overlayLayer->getChildren())
            if (auto *t = dynamic_cast<TingeComponent *>(child))
                found.push_back(t);
        return found;
    }
    static void *tinge(t_object *view, std::vector<t_atom> boxes, long persistent)
    {
        // The message takes its arguments as pointers, so both integers are widened to pointer
        // size first. The atoms are this function's own copy and live only until the call returns.
        return object_method(view, gensym("tinge"), reinterpret_cast<void *>(static_cast<t_ptr_int>(boxes.size())),
                             boxes.data(), nullptr, reinterpret_cast<void *>(1), nullptr,
                             reinterpret_cast<void *>(static_cast<t_ptr_int>(persistent)));
    }
    static bool pumpUntil(const std::function<bool()> &holds)
    {
        // Runs the message loop for 5 ms before every check: the test holds the main thread, so
        // timers and queued messages are handled only while it pumps.
        return zovtest::eventually([&] {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            return holds();
        });
    }
};

TEST_F(ViewTinge, APersistentTingeCoversTheBoxesGrownBy4UntilFaded)
{
    t_jbox *first = makeAt(zovtest::kPlainBox, 100, 100, 100, 20);
    t_jbox *second = makeAt(zovtest::kPlainBox, 150, 200, 30, 30);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    void *handle = tinge(view, {zov::objectAtom(first), zov::objectAtom(second)}, 1);
    ASSERT_NE(handle, nullptr);
    const std::vector<TingeComponent *> shown = tinges(c);
    // Two boxes named in one message share a single tinge.
    ASSERT_EQ(shown.size(), 1u);
    double x, y, w, h;
    shown[0]->getBoundsCanvasRelative(x, y, w, h);
    // The boxes span x 100 to 200 and y 100 to 230, a union of 100 by 130 at (100, 100). Four more
    // on each side moves the corner to (96, 96) and adds 8 to both sizes: 108 by 138.
    EXPECT_EQ(std::vector<double>({x, y, w, h}), std::vector<double>({96, 96, 108, 138}));
    EXPECT_FALSE(shown[0]->fading);

    // The fade only begins here: the component is still present and marked as fading, and leaves
    // the overlay layer later, while the loop is pumped.
    object_method(view, gensym("fadetinge"), handle);
    EXPECT_TRUE(shown[0]->fading);
    EXPECT_TRUE(pumpUntil([&] { return tinges(c).empty(); })) << "gone at the end of its fade";
    // A null handle must be accepted, as that is what a fleeting or refused tinge answers.
    PatcherComponent::fadeTingeAndDelete(nullptr);
}

TEST_F(ViewTinge, AFleetingTingeAnswersNoHandleAndGoesByItself)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    // The null answer doesn't mean failure here: the next line finds the tinge on the canvas. Only
    // a persistent one gives the caller something to release.
    EXPECT_EQ(tinge(view, {zov::objectAtom(box)}, 0), nullptr);
    ASSERT_EQ(tinges(c).size(), 1u);
    EXPECT_TRUE(pumpUntil([&] { return tinges(c).empty(); }));

    // Nothing named that lies in the patcher, or nothing at all: no tinge.
    t_jpatcher *other = zovtest::newPatcher();
    EXPECT_EQ(tinge(view, {zov::objectAtom(other)}, 1), nullptr);
    // With no boxes the count is zero and the atom pointer may be null, so the count has to be
    // looked at first.
    EXPECT_EQ(tinge(view, {}, 1), nullptr);
    EXPECT_TRUE(tinges(c).empty());
    object_free(other);
}

TEST_F(ViewTinge, AHeldTingeOutlivedByItsCanvasIsOnlyReleased)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    t_object *view = newView();
    void *handle = tinge(view, {zov::objectAtom(box)}, 1);
    ASSERT_NE(handle, nullptr);
    // The canvas goes with its view while the caller still holds the handle. Handing it back
    // afterwards must not reach for the canvas; the test passes by getting through that call.
    object_free(view);
    PatcherComponent::fadeTingeAndDelete(handle);
}

/* Two views of one patcher, one in presentation: boxes selected in either are tinted in the
   other, never in itself, and a drag's selection only once the drag ends. */
TEST_F(ViewTinge, ASelectionInOneViewIsTintedInTheViewOfTheOtherMode)
{
    t_jbox *box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
    // The box has to be in presentation too, or the second view would have nothing to tint.
    jbox_setpresentation(box, 1);
    t_object *patching = newView();
    t_object *presentation = newView();
    object_attr_setlong(presentation, gensym("presentation"), 1);
    t_atom selected = zov::objectAtom(box);
    object_attr_setvalueof(patching, gensym("selectedboxes"), 1, &selected);
    // (Set through the attribute, the selection is told twice: by the setter and by the set.)
    EXPECT_FALSE(tinges(canvas(presentation)).empty());
    EXPECT_TRUE(tinges(canvas(patching)).empty());
    // Waits until the tint has gone, so that the checks further down start from a canvas without
    // tinges.
    EXPECT_TRUE(pumpUntil([&] { return tinges(canvas(presentation)).empty(); }));

    // The same selection the other way round: now the presenting view selects and the patching
    // view is tinted.
    object_attr_setvalueof(presentation, gensym("selectedboxes"), 1, &selected);
    EXPECT_FALSE(tinges(canvas(patching)).empty());
    EXPECT_TRUE(pumpUntil([&] { return tinges(canvas(patching)).empty(); }));

    // The drag's start and end are notified by hand, with no mouse involved; selections made in
    // between are held back.
    object_notify(patching, gensym("startdrag"), nullptr);
    // The box is still selected in this view from the first step, so it is cleared first to make
    // selecting it a change again.
    object_attr_setvalueof(patching, gensym("selectedboxes"), 0, nullptr);
    object_attr_setvalueof(patching, gensym("selectedboxes"), 1, &selected);
    EXPECT_TRUE(tinges(canvas(presentation)).empty()) << "not while dragging";
    object_notify(patching, gensym("enddrag"), nullptr);
    // Exactly one, although the selection was set twice during the drag, first to nothing and then
    // to the box.
    EXPECT_EQ(tinges(canvas(presentation)).size(), 1u) << "once, when the drag ends";
    EXPECT_TRUE(pumpUntil([&] { return tinges(canvas(presentation)).empty(); }));
}

} // namespace

/* What the canvas shows at the view's request (the disable screen, the drag highlight, an
   offset outside the content) and the view's rows for text entry in its boxes. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "viewtest.h"
#include "box/boxaccessors.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "kernel/dispatch.h"
#include "object/objects.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patcherview.h"
#include "view/patcherviewport.h"

using zov::view::PatcherComponent;
using zovtest::runQueues;
using zovtest::ViewTest;

namespace {

void send(t_object *view, const char *message, long value)
{
    object_method(view, gensym(message), reinterpret_cast<void *>(static_cast<t_ptr_int>(value)));
}

void updateOffset(t_object *view, double x, double y)
{
    auto f = reinterpret_cast<void (*)(t_object *, double, double)>(
        reinterpret_cast<void (*)()>(zgetfn(view, gensym("updateoffset"))));
    ASSERT_NE(nullptr, f);
    f(view, x, y);
}

std::vector<t_object *> objectsOf(t_object *view, const char *attr)
{
    long n = 0;
    t_atom *atoms = nullptr;
    object_attr_getvalueof(view, gensym(attr), &n, &atoms);
    std::vector<t_object *> out;
    for (long i = 0; i < n; ++i)
        out.push_back(static_cast<t_object *>(atom_getobj(atoms + i)));
    sysmem_freeptr(atoms);
    return out;
}

TEST_F(ViewTest, TheDisableScreenCoversTheCanvasOnceAndFollowsItsSize)
{
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setBounds(0, 0, 300, 200);
    c->setVisible(true);  // hit tests find nothing in a hidden component
    const int children = c->getNumChildComponents();

    send(view, "disableui", 0);  // nothing to remove
    EXPECT_EQ(nullptr, c->getDisableScreen());
    send(view, "disableui", 1);
    send(view, "disableui", 1);
    juce::Component *screen = c->getDisableScreen();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(children + 1, c->getNumChildComponents());
    EXPECT_EQ(c->getLocalBounds(), screen->getBounds());
    // Clicks anywhere on the canvas reach the screen, not the viewport below it.
    EXPECT_EQ(screen, c->getComponentAt(150, 100));
    EXPECT_EQ(screen, c->getComponentAt(2, 2));

    c->setBounds(0, 0, 500, 260);
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 500, 260), screen->getBounds());
    c->setTopLeftPosition(40, 30);  // moved only: the screen stays at the canvas's origin
    EXPECT_EQ(juce::Rectangle<int>(0, 0, 500, 260), screen->getBounds());

    // The veil lightens what lies below it.
    t_jrgba bg{0.0, 0.0, 0.0, 1.0};
    double v[4] = {bg.red, bg.green, bg.blue, bg.alpha};
    object_attr_setdouble_array(patcher, gensym("locked_bgcolor"), 4, v);
    patcherview_set_locked(view, 1);
    juce::Image shot = c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f);
    const juce::Colour p = shot.getPixelAt(100, 100);
    EXPECT_GT(p.getRed(), 150);
    EXPECT_EQ(p.getRed(), p.getBlue());

    send(view, "disableui", 0);
    EXPECT_EQ(nullptr, c->getDisableScreen());
    EXPECT_EQ(children, c->getNumChildComponents());
    juce::Component *hit = c->getComponentAt(150, 100);
    EXPECT_TRUE(hit == c->getViewport() || c->getViewport()->isParentOf(hit));
    // Left disabled: the view is freed with its screen still on the canvas.
    send(view, "disableui", 1);
    object_free(view);
}

TEST_F(ViewTest, AnActiveDragFramesTheVisibleAreaUntilItEnds)
{
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(300, 200);
    t_jrgba bg{1.0, 1.0, 1.0, 1.0};
    double v[4] = {bg.red, bg.green, bg.blue, bg.alpha};
    object_attr_setdouble_array(patcher, gensym("locked_bgcolor"), 4, v);
    patcherview_set_locked(view, 1);
    auto *content = c->getContent();
    auto edge = [&] {
        return content->createComponentSnapshot(content->getLocalBounds(), true, 1.0f).getPixelAt(2, 2);
    };
    const juce::Colour white = juce_color_from_jrgba(&bg);
    EXPECT_EQ(white, edge());
    send(view, "dragactive", 1);
    EXPECT_TRUE(c->dragAndDropActive);
    EXPECT_NE(white, edge());
    EXPECT_GT(edge().getBlue(), edge().getRed());  // the blue highlight
    send(view, "dragactive", 5);  // any nonzero value is the same state
    EXPECT_TRUE(c->dragAndDropActive);
    send(view, "dragactive", 0);
    EXPECT_FALSE(c->dragAndDropActive);
    EXPECT_EQ(white, edge());
}

TEST_F(ViewTest, AnOffsetShowsAPointOutsideTheContentAndKeepsItThere)
{
    makeAt(zovtest::kPlainBox, 20, 20, 40, 20);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    c->setSize(400, 300);
    c->doUpdateBounds();
    updateOffset(view, 10, 20);
    t_rect visible = c->visibleCanvasRect();
    EXPECT_DOUBLE_EQ(-10, visible.x);
    EXPECT_DOUBLE_EQ(-20, visible.y);
    double span[4] = {0, 0, 0, 0};
    ASSERT_EQ(4, object_attr_getdouble_array(view, gensym("minimumviewspan"), 4, span));
    EXPECT_DOUBLE_EQ(-10, span[0]);
    EXPECT_DOUBLE_EQ(-20, span[1]);
    EXPECT_DOUBLE_EQ(400, span[2]);
    EXPECT_DOUBLE_EQ(300, span[3]);
    // A later bounds update (the boxes' extent alone starts at 0, 0) does not pull it back.
    c->doUpdateBounds();
    runQueues();
    visible = c->visibleCanvasRect();
    EXPECT_DOUBLE_EQ(-10, visible.x);
    EXPECT_DOUBLE_EQ(-20, visible.y);

    // The span is in canvas units: half the pixels at zoom 2.
    patcherview_set_zoomfactor(view, 2.0);
    updateOffset(view, 30, 5);
    ASSERT_EQ(4, object_attr_getdouble_array(view, gensym("minimumviewspan"), 4, span));
    EXPECT_DOUBLE_EQ(200, span[2]);
    EXPECT_DOUBLE_EQ(150, span[3]);
    visible = c->visibleCanvasRect();
    EXPECT_DOUBLE_EQ(-30, visible.x);
    EXPECT_DOUBLE_EQ(-5, visible.y);
}

TEST_F(ViewTest, BeginningAnEditEmptiesTheSelectionOfKnownBoxesOnly)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 60, 10);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    auto selectBoth = [&] {
        for (t_jbox *x : {a, b})
            c->getSelectedBoxes().addToSelection(c->boxComponentFromBox(&x->b_ob));
    };

    // A box of another patcher, a null object and no atom at all leave the selection alone.
    t_jpatcher *other = zovtest::newPatcher();
    t_jbox *foreign = make(R"({"zovclass": "testbox", "patching_rect": [10, 10, 40, 20]})", other);
    ASSERT_NE(nullptr, foreign);
    selectBoth();
    t_atom arg;
    atom_setobj(&arg, &foreign->b_ob);
    object_method_typed(view, gensym("begineditbox"), 1, &arg, nullptr);
    atom_setobj(&arg, nullptr);
    object_method_typed(view, gensym("begineditbox"), 1, &arg, nullptr);
    object_method_typed(view, gensym("begineditbox"), 0, nullptr, nullptr);
    object_method(view, gensym("insertboxtext"), &foreign->b_ob, const_cast<char *>("abc"));
    EXPECT_EQ(2, c->getSelectedBoxes().getNumSelected());
    object_free(other);

    // A box named by object or by its id is edited alone.
    atom_setobj(&arg, &a->b_ob);
    object_method_typed(view, gensym("begineditbox"), 1, &arg, nullptr);
    EXPECT_EQ(0, c->getSelectedBoxes().getNumSelected());
    selectBoth();
    atom_setsym(&arg, object_attr_getsym(&b->b_ob, gensym("id")));
    object_method_typed(view, gensym("begineditbox"), 1, &arg, nullptr);
    EXPECT_EQ(0, c->getSelectedBoxes().getNumSelected());
    selectBoth();
    object_method(view, gensym("insertboxtext"), &b->b_ob, const_cast<char *>("abc"));
    EXPECT_EQ(0, c->getSelectedBoxes().getNumSelected());

    // Boxes cannot be edited yet: nothing is the edit box.
    EXPECT_TRUE(objectsOf(view, "editbox").empty());
}

TEST_F(ViewTest, TheFontTargetIsTheEditedBoxElseTheSelectionElseThePatcher)
{
    t_jbox *a = makeAt(zovtest::kPlainBox, 10, 10);
    t_jbox *b = makeAt(zovtest::kPlainBox, 60, 10);
    t_object *view = newView();
    PatcherComponent *c = canvas(view);
    EXPECT_EQ(std::vector<t_object *>{reinterpret_cast<t_object *>(patcher)}, objectsOf(view, "fonttarget"));
    c->getSelectedBoxes().addToSelection(c->boxComponentFromBox(&b->b_ob));
    c->getSelectedBoxes().addToSelection(c->boxComponentFromBox(&a->b_ob));
    EXPECT_EQ((std::vector<t_object *>{&b->b_ob, &a->b_ob}), objectsOf(view, "fonttarget"));
    c->setCurrentEditBox(c->boxComponentFromBox(&a->b_ob));
    EXPECT_EQ(std::vector<t_object *>{&a->b_ob}, objectsOf(view, "fonttarget"));
    EXPECT_EQ(std::vector<t_object *>{&a->b_ob}, objectsOf(view, "editbox"));
    // The edit box is forgotten with its component.
    jpatcher_deleteobj(patcher, &a->b_ob);
    runQueues();
    EXPECT_TRUE(objectsOf(view, "editbox").empty());
    // Read-only: neither can be set.
    t_atom x;
    atom_setobj(&x, &b->b_ob);
    object_attr_setvalueof(view, gensym("editbox"), 1, &x);
    EXPECT_TRUE(objectsOf(view, "editbox").empty());
}

} // namespace

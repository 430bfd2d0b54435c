#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "editing/controller.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "editing/editingstartup.h"
#include "windowtest.h"

namespace {

/* The application object as far as the panel asks it: the front non-floating window. */
struct FakeApplication {
    // First member, so that the object header sits at the start of the block that object_alloc
    // returns.
    t_object ob;
    t_object *front;
};

t_object *newFakeApplication(t_object *front)
{
    // A static local runs the lambda once per process, so the class is registered a single time
    // however often this function is called.
    static t_class *c = [] {
        t_class *k = class_new("colourtest_app", nullptr, nullptr, sizeof(FakeApplication), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("activenonfloatingwindow", gensym("object"), 0, nullptr, nullptr,
                                         offsetof(FakeApplication, front)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<FakeApplication *>(object_alloc(c));
    x->front = front;
    return &x->ob;
}

// Reads the colour from the attribute that the object itself names in colorattrname, or from
// "color" when it names none. The -1 start values stay visible if the read fails, and no real
// channel equals them.
std::vector<double> colourOf(t_object *o)
{
    t_symbol *name = object_attr_getsym(o, gensym("colorattrname"));
    if (!name || name == gensym(""))
        name = gensym("color");
    double c[4] = {-1, -1, -1, -1};
    object_attr_getdouble_array(o, name, 4, c);
    return {c[0], c[1], c[2], c[3]};
}

class SelectionColour : public zovtest::WindowTest {
protected:
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        colorpanel_initclass();
        zov::editing::start();
    }
};

TEST_F(SelectionColour, AnUnclaimedPanelColoursTheSelectionInOneUndoStep)
{
    // The JSON is left open after the patching_rect key; each make call adds its own rectangle and
    // the closing brace.
    const std::string box = std::string(R"({"zovclass": ")") + zovtest::kPlainBox + R"(", "patching_rect": )";
    t_jbox *a = make(box + "[30, 30, 40, 20]}");
    t_jbox *b = make(box + "[30, 120, 40, 20]}");
    t_jbox *c = make(box + "[130, 120, 40, 20]}");
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    t_object *cord = jpatcher_get_firstline(patcher);
    ASSERT_NE(cord, nullptr);
    object_method(patcher, gensym("vis"));
    t_object *view = jpatcher_get_firstview(patcher);
    t_object *window = windowOf(patcher);
    ASSERT_TRUE(view && window);
    zovtest::runQueues();
    pump(50);
    object_attr_setchar(view, gensym("locked"), 0); // a locked view selects nothing
    pump(20);

    t_atom boxes[2];
    atom_setobj(boxes, a);
    atom_setobj(boxes + 1, b);
    object_attr_setvalueof(view, gensym("selectedboxes"), 2, boxes);
    t_atom line;
    atom_setobj(&line, cord);
    object_attr_setvalueof(view, gensym("selectedlines"), 1, &line);

    // Kept in the order a, b, cord, c; c is never selected and serves as the control.
    const std::vector<std::vector<double>> before = {colourOf(&a->b_ob), colourOf(&b->b_ob), colourOf(cord),
                                                     colourOf(&c->b_ob)};
    t_symbol *zov = gensym("zov");
    void *application = zov->s_thing;
    t_object *fake = newFakeApplication(window);
    zov->s_thing = reinterpret_cast<t_object *>(fake);

    // A claimed panel would send the pick to its target, so the selection is coloured only while
    // this is null.
    ASSERT_EQ(zov::toolkitboxes::colourPanelTarget(), nullptr);
    t_jrgba picked{0.75, 0.25, 0.5, 1.0};
    object_method(zov::toolkitboxes::colourPanel(), gensym("colorchanged"), &picked);
    // These channels are exact in binary, even in single precision, so the vectors can be compared
    // with ==.
    const std::vector<double> expected = {0.75, 0.25, 0.5, 1.0};
    EXPECT_EQ(colourOf(&a->b_ob), expected);
    EXPECT_EQ(colourOf(&b->b_ob), expected);
    EXPECT_EQ(colourOf(cord), expected);
    EXPECT_EQ(colourOf(&c->b_ob), before[3]) << "an unselected box keeps its colour";

    // One undo must restore both boxes and the cord; with a step for each object, some would keep
    // the new colour.
    EXPECT_EQ(jpatchercontroller_undo(jpatcher_get_controller(patcher)), 0);
    EXPECT_EQ(colourOf(&a->b_ob), before[0]);
    EXPECT_EQ(colourOf(&b->b_ob), before[1]);
    EXPECT_EQ(colourOf(cord), before[2]);

    // The symbol gets its old object back before the fake is freed, so it never points at freed
    // memory.
    zov->s_thing = static_cast<t_object *>(application);
    object_free(fake);
}

} // namespace

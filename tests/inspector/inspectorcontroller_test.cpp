/* The inspector controller without windows: setup over boxes builds the window patcher's
   inspector and tab bar once per selection, titles name what is shown, and the commands'
   enablers follow what there is to act on. */
#include "inspectortest.h"

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "panels/inspector/inspectorcontroller.h"
#include "panels/inspector/inspectorinternal.h"
#include "toolkit/dataview/dataview.h"
#include "zov/commands.h"

using namespace zovtest;

namespace {

// Setup hands back one controller shared by the whole process, so state from one test would reach
// the next if nobody emptied it. That is why the teardown sets up an empty selection.
class Controller : public InspectorTest {
protected:
    t_object *box(const char *cls, double y = 0) { return &makeAt(cls, 0, y)->b_ob; }
    // Packs the boxes into object atoms in the order given, and that order counts as part of the
    // selection. The atom array is gone when the call returns.
    static t_inspectorcontroller *show(std::vector<t_object *> objects)
    {
        std::vector<t_atom> atoms(objects.size());
        for (size_t i = 0; i < objects.size(); i++)
            atom_setobj(&atoms[i], objects[i]);
        return inspectorcontroller_setup(nullptr, static_cast<long>(atoms.size()), atoms.data(), 0);
    }
    void TearDown() override
    {
        // Has to come before the base teardown, while the world the boxes live in still stands.
        inspectorcontroller_setup(nullptr, 0, nullptr, 0); /* the shared controller lets go of the boxes */
        InspectorTest::TearDown();
    }
};

TEST_F(Controller, TheSameBoxesAgainDoNotRebuildTheInspector)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_inspectorcontroller *x = show({a, b});
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->inspector, nullptr) << "no inspector box was made";
    EXPECT_NE(x->tabbar, nullptr);
    // Kept for its address: getting the same pointer back from the next setup shows that the
    // inspector was reused rather than built afresh.
    t_jinspector *first = x->inspector;
    EXPECT_EQ(show({a, b})->inspector, first);
    EXPECT_EQ(objectlist_count(first->inspectees), 2);
    // The reversed order asks for a different selection, so from here on the test reads the new
    // inspector and leaves the old pointer alone.
    t_jinspector *other = show({b, a})->inspector;
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->inspectees->objects[0], b) << "another order is another selection";
}

TEST_F(Controller, TitlesNameTheClassOrSaySeveralObjects)
{
    t_object *a = box(kDial), *b = box(kDial, 40), *c = box(kSlider, 80);
    char expected[256];
    // The class name goes into the translated pattern; where the pattern stays untranslated this
    // gives "inspectdial inspector".
    std::snprintf(expected, sizeof expected, gensym_tr("%s inspector")->s_name, kDial);
    struct Case {
        std::vector<t_object *> objects;
        std::string title;
    } cases[] = {
        {{a, b}, expected},
        {{a, c}, std::string(gensym_tr("multiple objects")->s_name) + " " + gensym_tr("inspector")->s_name},
        {{}, gensym_tr("inspector")->s_name},
    };
    // Two dials share a class and get its name, a dial with a slider gets the wording for several
    // objects, and an empty selection still has a patcher, titled with the bare word.
    for (const Case &k : cases) {
        t_inspectorcontroller *x = k.objects.empty() ? inspectorcontroller_setup(nullptr, 0, nullptr, 0) : show(k.objects);
        ASSERT_NE(x->patcher, nullptr);
        EXPECT_EQ(std::string(object_attr_getsym(x->patcher, gensym("title"))->s_name), k.title);
    }
}

TEST_F(Controller, WithoutASelectedRowOnlyTheListCommandsAreEnabled)
{
    t_inspectorcontroller *x = show({box(kDial)});
    ASSERT_NE(x->inspector, nullptr);
    // No row has been selected since setup, so copying, removing, freezing, unfreezing and
    // reverting have nothing to act on, while adding an attribute needs no more than the inspected
    // box.
    struct Case {
        const char *command;
        bool enabled;
    } cases[] = {{"addattr", true},  {"attr_reveal", true}, {"showattrs", true}, {"copy", false},
                 {"removeattr", false}, {"freeze", false}, {"unfreeze", false}, {"revert", false},
                 {"closesidebar", false}, {"sidebarpatcherinspector", true}};
    for (const Case &c : cases)
        EXPECT_EQ(object_commandenabled(&x->ob, gensym(c.command)) != 0, c.enabled) << c.command;
    /* Once the box is gone, nothing that needs it is enabled. */
    object_free(x->inspector);
    // Freeing the inspector directly, not through setup, must also clear the controller's pointer,
    // because the enabler called next runs on a controller that is still alive.
    EXPECT_EQ(x->inspector, nullptr);
    EXPECT_FALSE(object_commandenabled(&x->ob, gensym("addattr")));
}

} // namespace

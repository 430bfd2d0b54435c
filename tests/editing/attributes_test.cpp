/* Attribute edits through the controller: box attributes and their undo, refused counts, the
   flag commands, parameter attributes whose values change size, global objects (not undoable),
   and removal refused while the message debugger holds an object. */
#include "editing/editingtest.h"

#include <algorithm>

#include "editing/editingseams.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/messagetrace.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

using namespace zovtest;

namespace {

/* A parameter object: a "values" attribute of up to 8 numbers and its long name. */
struct Parameter {
    t_object ob;
    // The count member is the live length of "values". The array attribute below gets its offset,
    // so a set can shrink or grow the list within the 8 slots.
    long count;
    double values[8];
    t_symbol *longname;
};
t_class *g_parameterClass = nullptr;
// This lives at file scope because the lambda that hands it out captures nothing and can only
// reach it as a global.
Parameter *g_parameter = nullptr;

class Attributes : public EditingTest {
protected:
    // A static of this name hides the base one, so the base set-up has to be called by hand,
    // before any class is made.
    static void SetUpTestSuite()
    {
        EditingTest::SetUpTestSuite();
        // The class outlives the suite. If set-up runs again in the same process, the early return
        // keeps "editparam" from being created and registered twice.
        if (g_parameterClass)
            return;
        g_parameterClass = class_new("editparam", nullptr, nullptr, sizeof(Parameter), nullptr, 0, 0);
        class_addattr(g_parameterClass, attr_offset_array_new("values", gensym("float64"), 8, 0, nullptr, nullptr,
                                                              offsetof(Parameter, count), offsetof(Parameter, values)));
        class_addattr(g_parameterClass, attr_offset_new("parameter_longname", gensym("symbol"), 0, nullptr, nullptr,
                                                        offsetof(Parameter, longname)));
        class_register(gensym("nobox"), g_parameterClass);
    }
    // Takes the atoms after the message name: attribute, a long that is -1 throughout these tests,
    // the number of values, the values, then the boxes. The vector is passed by value so that its
    // data can go to the call as non-const atoms.
    long setattr(std::vector<t_atom> v)
    {
        return jpatchercontroller_setattr_msg(controller(), gensym("setattr"), static_cast<long>(v.size()), v.data());
    }
};

TEST_F(Attributes, SetattrUndoesToTheOldValueOnEveryBox)
{
    t_jbox *a = makeAt(kPlainBox, 0, 0);
    t_jbox *b = makeAt(kPlainBox, 0, 50);
    // Box b already has the value about to be set. Undo must therefore restore each box's own old
    // value, 0 for a and 1 for b; one old value shared by both would fail one of the two checks
    // below.
    b->b_hidden = 1;
    EXPECT_EQ(setattr({zov::symbolAtom(gensym("hidden")), zov::longAtom(-1), zov::longAtom(1), zov::longAtom(1), box(a),
                       box(b)}),
              0);
    EXPECT_EQ(a->b_hidden, 1);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "setattr");
    jpatchercontroller_undo(controller());
    EXPECT_EQ(a->b_hidden, 0);
    EXPECT_EQ(b->b_hidden, 1);
    jpatchercontroller_redo(controller());
    EXPECT_EQ(a->b_hidden, 1);
}

TEST_F(Attributes, CountsThatLieOrNoBoxAreRefused)
{
    t_jbox *a = makeAt(kPlainBox, 0, 0);
    const t_atom hidden = zov::symbolAtom(gensym("hidden"));
    // The third atom is the value count. In "count beyond the atoms" it claims 5 values where only
    // two atoms follow, and in "values but no box" the single value uses up the list and leaves no
    // target.
    struct Case {
        const char *name;
        std::vector<t_atom> args;
    } cases[] = {
        {"too few atoms", {hidden, zov::longAtom(-1), zov::longAtom(0)}},
        {"negative count", {hidden, zov::longAtom(-1), zov::longAtom(-1), box(a)}},
        {"count beyond the atoms", {hidden, zov::longAtom(-1), zov::longAtom(5), zov::longAtom(1), box(a)}},
        {"values but no box", {hidden, zov::longAtom(-1), zov::longAtom(1), zov::longAtom(1)}},
        {"a box that is not there", {hidden, zov::longAtom(-1), zov::longAtom(1), zov::longAtom(1),
                                     zov::symbolAtom(gensym("obj-99"))}},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(setattr(k.args), -1);
    }
    // The first call below starts at the 9 and so has no attribute symbol in front. The second has
    // the symbol, but its count claims 9 values while one atom follows.
    t_atom lying[3] = {hidden, zov::longAtom(9), zov::longAtom(1)};
    EXPECT_EQ(jpatchercontroller_setpatcherattr_msg(controller(), gensym("setpatcherattr"), 2, lying + 1), -1);
    EXPECT_EQ(jpatchercontroller_setpatcherattr_msg(controller(), gensym("setpatcherattr"), 3, lying), -1);
    EXPECT_EQ(a->b_hidden, 0);
    // A refused call must not leave an empty step on the undo stack either.
    EXPECT_FALSE(jpatchercontroller_canundo(controller()));
}

TEST_F(Attributes, FlagCommandsSetTheirAttributeInOneUndoableStep)
{
    t_jbox *a = makeAt(kPlainBox, 0, 0);
    // The cases run in pairs on one field and build on each other: "hide" leaves b_hidden at 1,
    // which is what "show" needs in order to change anything. Reordering them would break the undo
    // check.
    struct Case {
        const char *message;
        char *field;
        char value;
    } cases[] = {{"hide", &a->b_hidden, 1},           {"show", &a->b_hidden, 0},
                 {"ignoreclick", &a->b_ignoreclick, 1}, {"respondtoclick", &a->b_ignoreclick, 0},
                 {"addtopresentation", &a->b_presentation, 1}, {"removefrompresentation", &a->b_presentation, 0}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.message);
        t_atom one = box(a);
        EXPECT_EQ(jpatchercontroller_flagattr(controller(), gensym(k.message), 1, &one), 0);
        EXPECT_EQ(*k.field, k.value);
        // The serial is read after the edit. Undo followed by redo must come back to the same
        // number, not to a fresh one.
        const t_atom_long serial = jpatchercontroller_topserialnumber(controller());
        jpatchercontroller_undo(controller());
        // The old value is the opposite of the new one, because the case before it, or the new
        // box, left the field that way.
        EXPECT_EQ(*k.field, k.value ? 0 : 1);
        jpatchercontroller_redo(controller());
        EXPECT_EQ(jpatchercontroller_topserialnumber(controller()), serial);
    }
}

TEST_F(Attributes, PatcherAttributesUndo)
{
    t_atom v[2] = {zov::floatAtom(22), zov::floatAtom(33)};
    EXPECT_EQ(jpatchercontroller_setpatcherattr(controller(), gensym("gridsize"), 2, v), 0);
    long n = 0;
    t_atom *got = nullptr;
    object_attr_getvalueof(patcher, gensym("gridsize"), &n, &got);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(atom_getfloat(got), 22);
    sysmem_freeptr(got);
    jpatchercontroller_undo(controller());
    // The buffer was just freed, so the pointer is cleared; the getter takes a non-null pointer as
    // memory supplied by the caller.
    got = nullptr;
    object_attr_getvalueof(patcher, gensym("gridsize"), &n, &got);
    // Compared only with the value that was set, so the test does not depend on the patcher's
    // default grid size.
    EXPECT_NE(atom_getfloat(got), 22);
    sysmem_freeptr(got);
}

TEST_F(Attributes, ParameterValuesOfAnotherSizeUndoToTheOldOnes)
{
    // The class has no constructor, so each member the test relies on is filled in by hand.
    g_parameter = static_cast<Parameter *>(object_alloc(g_parameterClass));
    g_parameter->longname = gensym("volume");
    g_parameter->count = 3;
    g_parameter->values[0] = 1, g_parameter->values[1] = 2, g_parameter->values[2] = 3;
    // This is a copy. Changing a member has no effect until setEditingSeams installs it, and the
    // second copy keeps the previous seams for the end of the test.
    zov::editing::EditingSeams seams = zov::editing::editingSeams();
    const zov::editing::EditingSeams saved = seams;
    EXPECT_EQ(jpatchercontroller_setparameterattr(controller(), gensym("volume"), gensym("values"), 0, nullptr), -1)
        << "no parameters yet";
    // Symbols from gensym are unique per string, so comparing pointers is enough to recognise
    // "volume". Other names get null, meaning no such parameter.
    seams.parameterObject = [](t_jpatcher *, t_symbol *name) -> t_object * {
        return name == gensym("volume") ? &g_parameter->ob : nullptr;
    };
    zov::editing::setEditingSeams(seams);
    // One value replaces three, so the count goes from 3 to 1. Undo has to bring back the old
    // length as well as the old numbers, and redo has to shrink the list again.
    t_atom one = zov::floatAtom(9);
    EXPECT_EQ(jpatchercontroller_setparameterattr(controller(), gensym("volume"), gensym("values"), 1, &one), 0);
    EXPECT_EQ(g_parameter->count, 1);
    jpatchercontroller_undo(controller());
    ASSERT_EQ(g_parameter->count, 3);
    EXPECT_EQ(g_parameter->values[2], 3);
    jpatchercontroller_redo(controller());
    EXPECT_EQ(g_parameter->count, 1);
    EXPECT_EQ(g_parameter->values[0], 9);
    // The seams outlast the test and the lambda returns an address inside g_parameter, so they are
    // put back before the object is freed.
    zov::editing::setEditingSeams(saved);
    object_free(g_parameter);
    g_parameter = nullptr;
}

TEST_F(Attributes, GlobalAttributesChangeWithoutAnUndoStep)
{
    t_object *o = static_cast<t_object *>(object_alloc(g_parameterClass));
    // The object is found through the symbol bound to it, so the test makes that binding itself.
    // Symbols outlive the object, which is why the binding is cleared before the object is freed.
    gensym("editglobal")->s_thing = o;
    t_atom args[4] = {zov::symbolAtom(gensym("editglobal")), zov::symbolAtom(gensym("parameter_longname")),
                      zov::longAtom(1), zov::symbolAtom(gensym("named"))};
    EXPECT_EQ(jpatchercontroller_setglobalattr(controller(), gensym("setglobalattr"), 4, args), 0);
    EXPECT_EQ(reinterpret_cast<Parameter *>(o)->longname, gensym("named"));
    EXPECT_FALSE(jpatchercontroller_canundo(controller()));
    gensym("editglobal")->s_thing = nullptr;
    object_free(o);
}

TEST_F(Attributes, RemovalIsRefusedWhileTheDebuggerHoldsTheObject)
{
    t_jbox *a = makeAt(kPlainBox, 0, 0);
    t_msg_stack *stack = msg_stack_current();
    ASSERT_NE(stack, nullptr);
    // Puts an entry for the box on the message stack, as if it were in the middle of handling a
    // "bang". The pop after the removal attempt keeps the stack balanced for whatever runs next.
    msg_stack_push(stack, &a->b_ob, gensym("bang"), 0, nullptr);
    t_atom one = box(a);
    // The refusal still returns 0, so the result alone proves nothing. The box count, the console
    // line and the empty undo stack show that nothing was removed.
    EXPECT_EQ(jpatchercontroller_removeobjects(controller(), 1, &one), 0);
    msg_stack_pop(stack);
    EXPECT_EQ(order().size(), 1u);
    const std::vector<std::string> lines = consoleTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("removeobject: object in use by debugger"), std::string::npos) << lines.back();
    EXPECT_FALSE(jpatchercontroller_canundo(controller()));
}

TEST_F(Attributes, SetDefaultsReturnsAppearanceAttributesToTheirDefaultsAsOneEdit)
{
    t_jbox *a = makeAt(kPlainBox, 0, 0);
    t_object *o = &a->b_ob;
    struct Attr {
        const char *name;
        const char *defaultKey; // "default", "defaultname" or none
        bool appearance;
        bool jboxattr;
        // Each attribute starts at 7 and its default, where it has a numeric one, is 2. A 2 here
        // therefore means it was reset and a 7 that it was left alone.
        long reset; // the value after "setdefaults"
    } attrs[] = {
        {"thickness", "default", true, false, 2},
        {"count", "default", false, false, 7},  // a default that is not part of the look
        {"edge", "default", true, true, 7},     // kept by the box itself
        {"shade", nullptr, true, false, 7},     // nothing to return to
        {"legacy", "defaultname", true, false, 7},
    };
    for (const Attr &k : attrs) {
        ASSERT_EQ(object_addattr_parse(o, k.name, gensym("long"), 0, "7"), ZOV_ERR_NONE) << k.name;
        // An attribute with "defaultname" gets a symbol, "old", in place of the number; it keeps
        // its 7 and is reported on the console.
        const bool named = k.defaultKey && std::string(k.defaultKey) == "defaultname";
        if (k.defaultKey)
            object_attr_addattr_parse(o, k.name, k.defaultKey, gensym(named ? "symbol" : "long"), 0, named ? "old" : "2");
        if (k.appearance)
            object_attr_addattr_parse(o, k.name, "appearance_default", gensym("long"), 0, "1");
        if (k.jboxattr)
            object_attr_addattr_parse(o, k.name, "jboxattr", gensym("long"), 0, "1");
    }
    consoleTexts();
    t_atom one = box(a);
    EXPECT_EQ(jpatchercontroller_setdefaults(controller(), 1, &one), 0);
    for (const Attr &k : attrs)
        EXPECT_EQ(object_attr_getlong(o, gensym(k.name)), k.reset) << k.name;
    const std::vector<std::string> lines = consoleTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string(kPlainBox) + ": legacy attr uses defaultname, no longer supported"),
              lines.end());
    EXPECT_TRUE(jpatchercontroller_canundo(controller()));
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(object_attr_getlong(o, gensym("thickness")), 7);
    // A single undo must empty the stack, although the command looked at five attributes.
    EXPECT_FALSE(jpatchercontroller_canundo(controller())) << "one edit";
    EXPECT_EQ(jpatchercontroller_redo(controller()), 0);
    EXPECT_EQ(object_attr_getlong(o, gensym("thickness")), 2);
}

} // namespace

/* How one attribute of one object is classified for the inspector: shown or not, editor type,
   numeric class, parameter settings, labels and value texts. */
#include "inspectortest.h"

#include <cstring>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "panels/inspector/attributeinspection.h"

using namespace zovtest;

namespace {

class AttributeInspection : public InspectorTest {
protected:
    // Returns the frozen value's text when frozen is 1 and the current value's when it is 0. The
    // text arrives in memory the caller must free, so it is copied into a string first; a null
    // result fails the expectation but still reads as empty.
    static std::string text(t_object *x, const char *name, long frozen)
    {
        long size = -1;
        char *made = nullptr;
        EXPECT_EQ(object_attr_gettext_frozen(x, gensym(name), frozen, &size, &made), ZOV_ERR_NONE);
        EXPECT_NE(made, nullptr) << "every text is handed out, an empty one too";
        std::string out = made ? made : "";
        sysmem_freeptr(made);
        return out;
    }
};

// The rows pair each attribute with its editor and numeric class: 1 for a long, 2 for a float, 0
// for whatever is not edited as one number. An unknown name falls back to the text editor and
// class 0 and raises no error.
TEST_F(AttributeInspection, EditorTypeAndNumericClassFollowStyleTypeAndSize)
{
    t_object *dial = &makeAt(kDial, 0, 0)->b_ob;
    /* A font attribute with an enumerated style: a box with font attributes has "fontsize". */
    t_object *font = &makeAt(kFontBox, 0, 40)->b_ob;
    t_atom style = zov::symbolAtom(gensym("enum"));
    // The style must be attached before the table runs: the "fontsize" row shows that the font
    // size keeps its own editor and stays class 2, whereas style enum makes "mode" an enum of
    // class 0.
    object_attr_addattr_atoms(font, "fontsize", "style", gensym("symbol"), 0, 1, &style);
    struct Case {
        t_object *x;
        const char *name;
        const char *editor;
        long numeric;
    } cases[] = {
        {dial, "size", "number", 1},      /* long without style */
        {dial, "level", "flonum", 2},     /* float64 without style */
        {dial, "mode", "enum", 0},        /* a symbol with style enum */
        {dial, "pair", "text", 0},        /* two elements */
        {font, "fontsize", "fontsize", 2}, /* style enum on the font size */
        {dial, "nosuch", "text", 0},
    };
    for (const Case &c : cases) {
        // Symbols are compared by pointer, which works because gensym gives one symbol per name.
        EXPECT_EQ(object_attr_geteditortype(c.x, gensym(c.name)), gensym(c.editor)) << c.name;
        EXPECT_EQ(object_attr_numeric(c.x, gensym(c.name)), c.numeric) << c.name;
    }
    /* An untyped value (type "atom") without style edits as text. */
    t_atom none = zov::longAtom(0);
    object_addattr_atoms(dial, "loose", gensym("atom"), 0, 1, &none);
    EXPECT_EQ(object_attr_geteditortype(dial, gensym("loose")), gensym("text"));
}

// Being inspectable and being unique are separate answers: "uniq" has both, "size" only the first.
// The attribute named "hidden" is shown all the same, while an unknown name answers 0 to both.
TEST_F(AttributeInspection, WhatMayBeShown)
{
    t_object *dial = &makeAt(kDial, 0, 0)->b_ob;
    struct Case {
        const char *name;
        long inspectable, unique;
    } cases[] = {
        {"size", 1, 0}, {"uniq", 1, 1}, {"secret", 0, 0}, {"nosuch", 0, 0}, {"hidden", 1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(object_attr_inspectable(dial, gensym(c.name)), c.inspectable) << c.name;
        EXPECT_EQ(object_attr_unique(dial, gensym(c.name)), c.unique) << c.name;
    }
    t_atom other = zov::symbolAtom(gensym("size"));
    // Attached only after the table has run, since the alias takes "level" out of the inspector.
    // Its label is still answered below, and is the plain name because "level" has no label of its
    // own.
    object_attr_addattr_atoms(dial, "level", "alias", gensym("symbol"), 0, 1, &other);
    EXPECT_FALSE(object_attr_inspectable(dial, gensym("level"))) << "an alias of another attribute";
    EXPECT_EQ(object_attr_getlabel(dial, gensym("size")), gensym("Dial Size"));
    EXPECT_EQ(object_attr_getlabel(dial, gensym("level")), gensym("level"));
}

// Quotes go only as an outer pair, and only one pair goes: "Say "so"" within quotes keeps the
// inner two. A lone quote is first and last character at once, yet it is no pair and stays.
TEST_F(AttributeInspection, ALabelStoredBetweenQuotesIsShownWithout)
{
    t_object *dial = &makeAt(kDial, 0, 0)->b_ob;
    struct Case {
        const char *stored, *shown;
    } cases[] = {
        {"\"Patch Cord Color\"", "Patch Cord Color"},
        {"Plain", "Plain"},
        {"\"Say \"so\"\"", "Say \"so\""},
        {"\"", "\""},
        {"\"open", "\"open"},
        {"\"\"", "pair"}, /* nothing between the quotes: no label, the name */
    };
    for (const Case &c : cases) {
        t_atom label = zov::symbolAtom(gensym(c.stored));
        // Each round sets the label of the same attribute again, so every case also relies on the
        // new label replacing the one before.
        object_attr_addattr_atoms(dial, "pair", "label", gensym("symbol"), 0, 1, &label);
        EXPECT_STREQ(object_attr_getlabel(dial, gensym("pair"))->s_name, c.shown) << c.stored;
    }
}

// Purgeable needs two things: the attribute is a parameter setting, and parameter mode is off. The
// switch itself, "parameter_enable", is not purgeable even while it is off.
TEST_F(AttributeInspection, ParameterSettingsArePurgeableOnlyWhileParameterModeIsOff)
{
    t_object *dial = &makeAt(kDial, 0, 0)->b_ob;
    t_object *slider = &makeAt(kSlider, 0, 40)->b_ob;
    EXPECT_TRUE(object_attr_isparam(dial, gensym("param_range")));
    EXPECT_FALSE(object_attr_isparam(dial, gensym("size")));
    EXPECT_TRUE(object_attr_params_purgeable(dial, gensym("param_range")));
    EXPECT_FALSE(object_attr_params_purgeable(dial, gensym("parameter_enable")));
    // Turning the mode on changes only whether "param_range" may be purged; it remains a parameter
    // setting.
    object_attr_setlong(dial, gensym("parameter_enable"), 1);
    EXPECT_FALSE(object_attr_params_purgeable(dial, gensym("param_range")));
    EXPECT_TRUE(object_attr_isparam(dial, gensym("param_range")));
    EXPECT_FALSE(object_attr_isparam(slider, gensym("level"))) << "no parameter mode at all";
}

// Freezing keeps the value of that moment. 1/3 is frozen and reads "0.33" even after the live
// value has moved to 0.25, and the comparison turns false with that move. Before a freeze there is
// no frozen text and nothing compares equal.
TEST_F(AttributeInspection, FrozenValuesShowWithTwoDecimalsAndCompareAtomForAtom)
{
    t_object *dial = &makeAt(kDial, 0, 0)->b_ob;
    object_attr_setfloat(dial, gensym("level"), 1.0 / 3.0);
    EXPECT_EQ(text(dial, "level", 1), "") << "nothing frozen yet";
    EXPECT_FALSE(frozen_comparevalue(dial, gensym("level")));
    ASSERT_EQ(object_attr_freeze(dial, gensym("level"), 1), ZOV_ERR_NONE);
    EXPECT_TRUE(frozen_comparevalue(dial, gensym("level")));
    object_attr_setfloat(dial, gensym("level"), 0.25);
    EXPECT_FALSE(frozen_comparevalue(dial, gensym("level")));
    EXPECT_EQ(text(dial, "level", 1), "0.33");
    EXPECT_EQ(text(dial, "level", 0), "0.25");
    EXPECT_EQ(text(dial, "nosuch", 0), "");
    object_attr_setsym(dial, gensym("mode"), gensym("high"));
    EXPECT_EQ(text(dial, "mode", 0), "high");
}

// "hidden" is saveable as it comes, "size" is not. Attaching a "save" attribute of 1 to "size" on
// this box is enough to turn the answer round.
TEST_F(AttributeInspection, SaveableMeansSavedBoxOrSelfSaved)
{
    t_object *dial = &makeAt(kDial, 0, 0)->b_ob;
    EXPECT_TRUE(object_attr_saveable(dial, gensym("hidden")));
    EXPECT_FALSE(object_attr_saveable(dial, gensym("size")));
    t_atom on = zov::longAtom(1);
    object_attr_addattr_atoms(dial, "size", "save", gensym("long"), 0, 1, &on);
    EXPECT_TRUE(object_attr_saveable(dial, gensym("size")));
}

} // namespace

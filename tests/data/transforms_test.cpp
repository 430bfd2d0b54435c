/* Transforms: declared on a class's method objects, the generic transform made from its "@"
   text, and the standard transform that carries an object's changed attributes into its box
   text. A stub box holds an object and a text editor (a string answering "getptr"). */
#include <cstddef>
#include <string>
#include <vector>

#include "data/stringobject.h"
#include "data/transforms.h"
#include "datatest.h"
#include "kernel/atomtext.h"
#include "data/dictionaryattributes.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"

namespace {

using namespace zovtest;

// Sets up a widget class with three attributes and a box class whose instances point at a widget,
// then checks the dictionaries that transforms produce from them. The fixture installs a seam that
// leads from the box to its inner object; the transform combines that object's attributes with the
// text in the box's editor. Dirty and frozen marks stay on the widget between calls, so tests that
// change attributes clean them afterwards. The seams are shared by the whole program and are put
// back to their defaults after each test.
struct Widget {
    // Has to stay the first member, since the same address is used both as a t_object and as a
    // Widget.
    t_object ob;
    t_atom_long level;
    t_symbol *label;
    t_atom_long locked;
};

// The fixture frees textfield itself, while inner is only borrowed and points at a widget that is
// freed separately.
struct StubBox {
    t_object ob;
    t_object *textfield;
    t_object *inner;
};

t_class *widgetClass()
{
    // A static local, so the class is built and registered once, however many tests ask for it.
    static t_class *c = [] {
        t_class *k = class_new("xformwidget", nullptr, nullptr, sizeof(Widget), nullptr, 0, 0);
        class_addattr(k, attr_offset_new("level", sym("long"), 0, nullptr, nullptr, offsetof(Widget, level)));
        class_addattr(k, attr_offset_new("label", sym("symbol"), 0, nullptr, nullptr, offsetof(Widget, label)));
        // The program can set this attribute but the user may not, which a later test relies on.
        class_addattr(k, attr_offset_new("locked", sym("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                         offsetof(Widget, locked)));
        // The percent signs would be altered if the text were ever used as a format. The four
        // backslashes in the source are two in the text, and parsing makes them one.
        class_addtransform(k, nullptr, "to_meter", "meter_enable", "Widget to Meter",
                           "@zovclass meter @text \"meter 100% %s \\\\ done\"");
        class_addtransform(k, nullptr, "to_quoted", nullptr, "\"Already Quoted\"", "\"@zovclass quoted\"");
        class_addtransform(k, nullptr, "to_nowhere", nullptr, "Nowhere", nullptr);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_class *boxClass()
{
    static t_class *c = [] {
        t_class *k = class_new("xformbox", nullptr, nullptr, sizeof(StubBox), nullptr, 0, 0);
        // The seam hands out only the inner object, so the editor is offered by name, as an
        // attribute.
        class_addattr(k, attr_offset_new("textfield", sym("object"), 0, nullptr, nullptr,
                                         offsetof(StubBox, textfield)));
        jnewobj_addstandardtransforms(k);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

t_symbol *methodText(t_class *c, const char *message, const char *attr)
{
    t_object *mo = class_getmethod_object(c, gensym(message));
    // A missing method and a missing attribute both give null. The attribute is looked up first so
    // that its symbol is only read when it exists.
    if (!mo || !object_attr_get(mo, gensym(attr)))
        return nullptr;
    return object_attr_getsym(mo, gensym(attr));
}

class Transforms : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // Zero-initialised, so the seams other than boxObject stay null.
        zov::data::TransformSeams seams{};
        seams.boxObject = [](t_object *box) { return reinterpret_cast<StubBox *>(box)->inner; };
        zov::data::setTransformSeams(seams);
        widget = static_cast<Widget *>(object_alloc(widgetClass()));
        box = static_cast<StubBox *>(object_alloc(boxClass()));
        box->inner = &widget->ob;
    }

    void TearDown() override
    {
        zov::data::setTransformSeams(zov::data::defaultTransformSeams());
        // The box class is made without a free function, so its editor has to be freed here,
        // before the box that points to it.
        if (box->textfield)
            object_free(box->textfield);
        object_free(box);
        object_free(widget);
    }

    void setText(const std::string &text)
    {
        if (box->textfield)
            object_free(box->textfield);
        box->textfield = reinterpret_cast<t_object *>(string_new(text.c_str()));
    }

    /* Sets each attribute the "@" text names, as the program would after the box was made. */
    void applyChanges(const char *text)
    {
        t_dictionary *changes = dictionary_fromtext(text);
        for (const std::string &key : orderedKeys(changes)) {
            std::vector<t_atom> value = atomsOf(changes, key.c_str());
            // Setting through the attribute call marks the attribute dirty, which is what the
            // transform looks for; writing the struct field directly would leave no mark.
            object_attr_setvalueof(widget, gensym(key.c_str()), static_cast<long>(value.size()), value.data());
        }
        object_free(changes);
    }

    /* The "text" of the transform's dictionary, or "<none>" when it made none. */
    std::string transformedText()
    {
        t_dictionary *d = nullptr;
        /* The transform's own arguments begin with its name. */
        t_symbol *name = gensym("transform_changedattrs");
        // The name goes in twice: the first picks the method, the second is the first argument the
        // method receives.
        object_method(box, name, name, &d);
        if (!d)
            return "<none>";
        t_symbol *cls = nullptr;
        t_symbol *text = nullptr;
        dictionary_getsym(d, gensym("zovclass"), &cls);
        dictionary_getsym(d, gensym("text"), &text);
        EXPECT_EQ(cls, gensym("newobj"));
        // Copied before the dictionary is freed, so the result does not depend on it.
        std::string result = text ? text->s_name : "<no text>";
        object_free(d);
        return result;
    }

    Widget *widget = nullptr;
    StubBox *box = nullptr;
};

TEST_F(Transforms, DeclarationKeepsTextLabelAndEnablerOnTheMethodObject)
{
    t_class *c = widgetClass();
    EXPECT_EQ(methodText(c, "to_meter", "transformlabel"), gensym("Widget to Meter"));
    EXPECT_EQ(methodText(c, "to_meter", "transformenabler"), gensym("meter_enable"));
    EXPECT_EQ(methodText(c, "to_meter", "transform"), gensym("@zovclass meter @text \"meter 100% %s \\\\ done\""));
    /* A text already between quotes keeps what is inside them. */
    EXPECT_EQ(methodText(c, "to_quoted", "transformlabel"), gensym("Already Quoted"));
    EXPECT_EQ(methodText(c, "to_quoted", "transform"), gensym("@zovclass quoted"));
    EXPECT_EQ(methodText(c, "to_nowhere", "transform"), nullptr);
    EXPECT_EQ(methodText(c, "to_nowhere", "transformenabler"), nullptr);

    t_class *b = boxClass();
    EXPECT_EQ(methodText(b, "transform_changedattrs", "transformlabel"), gensym("Changed Attributes to Arguments"));
    EXPECT_EQ(methodText(b, "transform_changedattrs", "transformenabler"), gensym("transform_changedattrs_enable"));
    // The standard transform does its work in a function of its own, so it has a label and an
    // enabler but no "@" text.
    EXPECT_EQ(methodText(b, "transform_changedattrs", "transform"), nullptr);
}

TEST_F(Transforms, GenericTransformParsesItsTextWithoutFormatting)
{
    t_dictionary *d = nullptr;
    t_symbol *name = gensym("to_meter");
    void *answer = object_method(widget, name, name, &d);
    ASSERT_NE(d, nullptr);
    // The return value and the out parameter are the same dictionary, so it is freed once.
    EXPECT_EQ(answer, d);
    t_symbol *value = nullptr;
    dictionary_getsym(d, gensym("zovclass"), &value);
    EXPECT_EQ(value, gensym("meter"));
    dictionary_getsym(d, gensym("text"), &value);
    EXPECT_EQ(value, gensym("meter 100% %s \\ done"));
    object_free(d);
}

TEST_F(Transforms, GenericTransformWithoutTextAnswersNull)
{
    struct Case {
        const char *message;
    };
    for (const Case &c : {Case{"to_nowhere"}, Case{"no_such_message"}}) {
        auto *d = reinterpret_cast<t_dictionary *>(&widget->ob); /* anything not null */
        // One message has a method without a text, the other has no method. Starting from a
        // non-null pointer shows that d is really set to null, unlike in
        // object_transform_changedattrs, which leaves it alone when it fails.
        EXPECT_EQ(object_transform_parse(&widget->ob, gensym(c.message), &d), nullptr) << c.message;
        EXPECT_EQ(d, nullptr) << c.message;
    }
}

TEST_F(Transforms, ChangedAttributesBecomeArguments)
{
    struct Case {
        const char *boxText;
        const char *changes; /* "@" text applied to the object after the box was made */
        bool freezeLevel;
        const char *expected;
    };
    // An attribute already in the text is changed in its place ("@level 2 @label foo" becomes
    // "@level 7 @label foo"), and a new one is added at the end. An "@" inside a word or between
    // quotes starts no attribute, and a run of spaces shrinks to one.
    const Case cases[] = {
        {"xformwidget 5", "@level 3", false, "xformwidget 5 @level 3"},
        {"xformwidget 5 @level 2 @label foo", "", false, "xformwidget 5 @level 2 @label foo"},
        {"xformwidget @level 2 @label foo", "@level 7", false, "xformwidget @level 7 @label foo"},
        {"xformwidget", "@label \"two words\"", false, "xformwidget @label \"two words\""},
        {"xformwidget a@b 1 @level 2", "", false, "xformwidget a@b 1 @level 2"},
        {"xformwidget \"x @y\"   @level 2", "", false, "xformwidget \"x @y\" @level 2"},
        {"xformwidget 2", "@level 4", true, "xformwidget 2 @level 4"},
    };
    for (const Case &c : cases) {
        // Direct writes reset the values without marking them dirty, so a case starts clean of the
        // one before.
        widget->level = 0;
        widget->label = nullptr;
        setText(c.boxText);
        applyChanges(c.changes);
        if (c.freezeLevel) {
            /* Frozen but no longer dirty: the freeze alone carries it. */
            object_attr_cleanall(&widget->ob);
            object_attr_freeze(&widget->ob, gensym("level"), 1);
        }
        EXPECT_EQ(transformedText(), c.expected) << c.boxText;
        // Both the freeze and the dirty marks are taken back, or level would turn up in the next
        // case's result.
        if (c.freezeLevel)
            object_attr_freeze(&widget->ob, gensym("level"), 0);
        object_attr_cleanall(&widget->ob);
    }
    /* Reading attributes that were never frozen is not an error. */
    EXPECT_EQ(consoleLines(), std::vector<Line>{});
}

TEST_F(Transforms, AttributeTheUserMayNotSetIsNeverAdded)
{
    setText("xformwidget 1");
    applyChanges("@locked 1 @level 2");
    // Makes sure that locked is missing from the result because of its flag, not because the
    // change never happened.
    ASSERT_TRUE(object_attr_getdirty(&widget->ob, gensym("locked")));
    EXPECT_EQ(transformedText(), "xformwidget 1 @level 2");
    object_attr_cleanall(&widget->ob);
}

TEST_F(Transforms, CleanAttributesAreNotAdded)
{
    setText("xformwidget 9");
    // The value now differs from its start but carries no mark, so the transform must leave it
    // out.
    object_attr_setlong(widget, gensym("level"), 3);
    object_attr_cleanall(&widget->ob);
    EXPECT_EQ(transformedText(), "xformwidget 9");
}

TEST_F(Transforms, ResultTextReadsBackAsTheBoxWouldParseIt)
{
    setText("xformwidget 1");
    // The label mixes a space, quotes, a percent sign and a backslash, so a mistake in quoting or
    // escaping any of them changes the symbol read back.
    object_attr_setsym(widget, gensym("label"), gensym("a \"quoted\" 50% back\\slash"));
    std::string text = transformedText();
    zov::OwnedAtoms atoms;
    // Splits the result into atoms and gathers the "@" arguments from them, so the test depends on
    // what the text means when read and not on how it is quoted.
    atom_setparse(&atoms.count, &atoms.atoms, text.c_str());
    t_dictionary *args = dictionary_new();
    attr_args_dictionary(args, static_cast<short>(atoms.count), atoms.atoms);
    t_symbol *label = nullptr;
    dictionary_getsym(args, gensym("label"), &label);
    EXPECT_EQ(label, gensym("a \"quoted\" 50% back\\slash")) << text;
    object_free(args);
    object_attr_cleanall(&widget->ob);
}

TEST_F(Transforms, LongTextsAndQuotesSurviveWhole)
{
    std::string longWord(5000, 'w');
    struct Case {
        std::string boxText;
        std::string expected;
    };
    // No attribute is changed here, so the rebuilt text has to equal the box text, down to the
    // escaped quote outside quotes and a word of 5000 characters.
    const Case cases[] = {
        {"xformwidget " + longWord + " @level 1", "xformwidget " + longWord + " @level 1"},
        {"xformwidget \"50% %s\" \\\"x", "xformwidget \"50% %s\" \\\"x"},
    };
    for (const Case &c : cases) {
        setText(c.boxText);
        EXPECT_EQ(transformedText(), c.expected);
    }
}

TEST_F(Transforms, MissingObjectOrTextLeavesResultUnset)
{
    // Only an address to compare with, never used as a dictionary. It must still be in d after
    // each failed call.
    auto *sentinel = reinterpret_cast<t_dictionary *>(&widget->ob);
    /* No text editor. */
    t_dictionary *d = sentinel;
    EXPECT_EQ(object_transform_changedattrs(&box->ob, gensym("transform_changedattrs"), &d), ZOV_ERR_GENERIC);
    EXPECT_EQ(d, sentinel);
    /* A text but no object. */
    setText("xformwidget 1");
    // The text is in place now, so the missing object alone makes the call fail.
    box->inner = nullptr;
    EXPECT_EQ(object_transform_changedattrs(&box->ob, gensym("transform_changedattrs"), &d), ZOV_ERR_GENERIC);
    EXPECT_EQ(d, sentinel);
    /* Without a box layer nothing is found at all. */
    zov::data::setTransformSeams(zov::data::defaultTransformSeams());
    // The object is put back, so the failure comes from the default seams, which do not lead from
    // this box to it.
    box->inner = &widget->ob;
    EXPECT_EQ(object_transform_changedattrs(&box->ob, gensym("transform_changedattrs"), &d), ZOV_ERR_GENERIC);
    EXPECT_EQ(d, sentinel);
}

} // namespace

/* The everyday attribute API on real attribute records: typed values, arrays, the dirty mark
   and "@" creation arguments. */
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zovtest::longAtom;
using zovtest::ObjectSystemTest;
using zovtest::symbolAtom;
using zovtest::uniqueName;

// The offsetof calls in newWidgetClass address these fields, so a type or array length changed
// here must be changed there too. ob has to stay first, because the memory from object_alloc is
// cast to Widget and used as an object.
struct Widget {
    t_object ob;
    t_atom_long level;
    double gain;
    t_symbol *label;
    char mood;
    t_object *partner;
    // Number of values in use in size, kept by the "size" attribute: setting three values leaves 3
    // here.
    long sizecount;
    t_atom_long size[8];
    t_atom_long locked;
};

using zovtest::sym;

/* Every class attribute reads a field of the widget, except "values" and "notes", whose records
   keep any atoms themselves. */
t_class *newWidgetClass()
{
    // The instance size must cover the whole Widget, since the attributes below write into its
    // fields by offset.
    t_class *c = class_new(uniqueName("widget").c_str(), nullptr, nullptr, sizeof(Widget), nullptr, 0);
    class_addattr(c, attr_offset_new("level", sym("long"), 0, nullptr, nullptr, offsetof(Widget, level)));
    class_addattr(c, attr_offset_new("gain", sym("float64"), 0, nullptr, nullptr, offsetof(Widget, gain)));
    class_addattr(c, attr_offset_new("label", sym("symbol"), 0, nullptr, nullptr, offsetof(Widget, label)));
    class_addattr(c, attr_offset_new("mood", sym("char"), 0, nullptr, nullptr, offsetof(Widget, mood)));
    class_addattr(c, attr_offset_new("partner", sym("object"), 0, nullptr, nullptr, offsetof(Widget, partner)));
    // The 8 is the length of Widget::size. The first offset is that of the count and the second
    // that of the values, and swapping them would write values over the count.
    class_addattr(c, attr_offset_array_new("size", sym("long"), 8, 0, nullptr, nullptr, offsetof(Widget, sizecount),
                                           offsetof(Widget, size)));
    // The flag closes the attribute to the user: object_attr_usercanset answers 0 and
    // attr_args_process refuses "@locked".
    class_addattr(c, attr_offset_new("locked", sym("long"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     offsetof(Widget, locked)));
    // With no offset to write to, these two hold their value in the record, so the new class made
    // in SetUp keeps one test's atoms out of the next.
    class_addattr(c, attribute_new("values", sym("atom"), 0, nullptr, nullptr));
    class_addattr(c, attribute_new("notes", sym("atom"), 0, nullptr, nullptr));
    return c;
}

// Gives each test a new class and one widget. The helpers go through the generic value calls,
// while the tests also look at the fields of w directly.
class AttributeApi : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        cls = newWidgetClass();
        w = static_cast<Widget *>(object_alloc(cls));
        // A fatal failure in SetUp skips the test body, so the tests may use w without checking
        // it.
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        // The object goes before its class, which describes it.
        object_free(w);
        class_free(cls);
    }

    /* The value of an attribute as atoms. */
    std::vector<t_atom> valueOf(const char *name)
    {
        // Starting from zero and null makes the call hand back an array of its own, which is
        // released here once copied. With no values, the range from atoms to atoms + 0 is empty
        // and so is the vector.
        long count = 0;
        t_atom *atoms = nullptr;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and work
        // only in void functions.
        EXPECT_EQ(object_attr_getvalueof(w, sym(name), &count, &atoms), 0) << name;
        std::vector<t_atom> value(atoms, atoms + count);
        sysmem_freeptr(atoms);
        return value;
    }

    std::vector<t_atom_long> longsOf(const char *name)
    {
        // Reads w_long without looking at the atom's type, so it suits only attributes that hold
        // longs.
        std::vector<t_atom_long> longs;
        for (const t_atom &a : valueOf(name))
            longs.push_back(a.a_w.w_long);
        return longs;
    }

    // An empty vector sends a count of 0, which leaves the attribute with no values.
    void setValues(const char *name, std::vector<t_atom> atoms)
    {
        ASSERT_EQ(object_attr_setvalueof(w, sym(name), static_cast<long>(atoms.size()), atoms.data()), 0);
    }

    t_class *cls = nullptr;
    Widget *w = nullptr;
};

// Values go in through the setters and are checked in the fields before the getters are tried, so
// a setter and getter that are wrong in the same way cannot hide each other.
TEST_F(AttributeApi, SingleValuesRoundTripThroughTheAttributes)
{
    // Only the address of this zeroed local is stored and compared, so it need not come from
    // object_alloc.
    Widget partner{};
    EXPECT_EQ(object_attr_setlong(w, sym("level"), 42), 0);
    EXPECT_EQ(object_attr_setfloat(w, sym("gain"), 0.25), 0);
    EXPECT_EQ(object_attr_setsym(w, sym("label"), sym("hello")), 0);
    EXPECT_EQ(object_attr_setobj(w, sym("partner"), &partner.ob), 0);
    EXPECT_EQ(w->level, 42);
    EXPECT_EQ(w->gain, 0.25);
    EXPECT_EQ(w->label, sym("hello"));
    EXPECT_EQ(w->partner, &partner.ob);

    EXPECT_EQ(object_attr_getlong(w, sym("level")), 42);
    EXPECT_EQ(object_attr_getfloat(w, sym("gain")), 0.25);
    EXPECT_EQ(object_attr_getsym(w, sym("label")), sym("hello"));
    EXPECT_EQ(object_attr_getobj(w, sym("partner")), &partner.ob);
    /* Each getter converts the first atom of whatever the attribute holds. */
    EXPECT_EQ(object_attr_getfloat(w, sym("level")), 42.0);
    // 0.25 loses its fraction on the way to a long.
    EXPECT_EQ(object_attr_getlong(w, sym("gain")), 0);
}

TEST_F(AttributeApi, TypedGettersHideMissingAttributesAndNullArgumentsBehindZero)
{
    struct Case {
        const char *what;
        void *object;
        t_symbol *name;
    };
    const Case cases[] = {
        {"missing name", w, sym("nothing")},
        {"null name", w, nullptr},
        {"null object", nullptr, sym("level")},
    };
    // A value other than 0 would show if a getter fell back on it, and the check after the loop
    // proves that no refused setter wrote its 1 here.
    w->level = 7;
    for (const Case &c : cases) {
        // Puts the case's name into the message of whichever of the ten checks fails.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(object_attr_getlong(c.object, c.name), 0);
        EXPECT_EQ(object_attr_getfloat(c.object, c.name), 0.0);
        EXPECT_EQ(object_attr_getsym(c.object, c.name), nullptr);
        EXPECT_EQ(object_attr_getobj(c.object, c.name), nullptr);
        EXPECT_EQ(object_attr_getchar(c.object, c.name), 0);
        EXPECT_EQ(object_attr_setlong(c.object, c.name, 1), -1);
        EXPECT_EQ(object_attr_setfloat(c.object, c.name, 1.0), -1);
        EXPECT_EQ(object_attr_setsym(c.object, c.name, sym("x")), -1);
        EXPECT_EQ(object_attr_setobj(c.object, c.name, nullptr), -1);
        EXPECT_EQ(object_attr_setchar(c.object, c.name, 1), -1);
    }
    EXPECT_EQ(w->level, 7);
    // These refusals are silent, unlike those of attr_args_process, which posts a message.
    EXPECT_TRUE(consoleTexts().empty());
    /* An attribute holding no value at all also reads as 0 and null. */
    setValues("values", {});
    EXPECT_EQ(object_attr_getlong(w, sym("values")), 0);
    EXPECT_EQ(object_attr_getsym(w, sym("values")), nullptr);
}

TEST_F(AttributeApi, CharsAreSignedSinglyAndUnsignedAsByteArrays)
{
    // As a signed 8-bit number 200 is 200 - 256 = -56, and that is the long the attribute
    // receives.
    object_attr_setchar(w, sym("values"), static_cast<char>(200));
    EXPECT_EQ(longsOf("values"), std::vector<t_atom_long>{-56});

    const unsigned char bytes[] = {200, 7};
    // The array form widens each byte without a sign, so 200 stays 200.
    EXPECT_EQ(object_attr_setchar_array(w, sym("values"), 2, bytes), 0);
    EXPECT_EQ(longsOf("values"), (std::vector<t_atom_long>{200, 7}));

    /* The getter narrows to 8 bits with the sign; the byte array getter keeps the byte. */
    EXPECT_EQ(object_attr_getchar(w, sym("values")), -56);
    unsigned char back[2] = {};
    EXPECT_EQ(object_attr_getchar_array(w, sym("values"), 2, back), 2);
    EXPECT_EQ(back[0], 200);
    EXPECT_EQ(back[1], 7);
}

TEST_F(AttributeApi, ArrayGettersCopyAtMostTheMaximumAndAnswerTheFullCount)
{
    setValues("values", {longAtom(1), longAtom(2), longAtom(3), longAtom(4), longAtom(5)});
    const double sentinel = -99;

    // The third slot lies beyond the maximum of 2. Its -99 must survive, although the getter
    // answers 5 for all the values held.
    t_atom_long longs[3] = {0, 0, -99};
    EXPECT_EQ(object_attr_getlong_array(w, sym("values"), 2, longs), 5);
    EXPECT_EQ(longs[0], 1);
    EXPECT_EQ(longs[1], 2);
    EXPECT_EQ(longs[2], -99);

    double doubles[3] = {0, 0, sentinel};
    EXPECT_EQ(object_attr_getdouble_array(w, sym("values"), 2, doubles), 5);
    EXPECT_EQ(doubles[1], 2.0);
    EXPECT_EQ(doubles[2], sentinel);

    // Here the room exceeds the values: five are copied and the sixth slot keeps its 0.
    float floats[6] = {};
    EXPECT_EQ(object_attr_getfloat_array(w, sym("values"), 6, floats), 5);
    EXPECT_EQ(floats[4], 5.0f);
    EXPECT_EQ(floats[5], 0.0f);

    setValues("values", {symbolAtom("a"), symbolAtom("b")});
    t_symbol *syms[2] = {};
    // With a maximum of 1 the second symbol is counted but not copied, so its slot stays null.
    EXPECT_EQ(object_attr_getsym_array(w, sym("values"), 1, syms), 2);
    EXPECT_EQ(syms[0], sym("a"));
    EXPECT_EQ(syms[1], nullptr);
}

// A refused getter answers 0, the same as for an attribute without values, while a refused setter
// answers -1.
TEST_F(AttributeApi, ArrayFormsRefuseNullArgumentsAndMissingAttributes)
{
    t_atom_long longs[2] = {1, 2};
    EXPECT_EQ(object_attr_getlong_array(w, sym("values"), 2, nullptr), 0);
    EXPECT_EQ(object_attr_getlong_array(nullptr, sym("values"), 2, longs), 0);
    EXPECT_EQ(object_attr_getlong_array(w, sym("nothing"), 2, longs), 0);
    EXPECT_EQ(object_attr_setlong_array(w, sym("values"), 2, nullptr), -1);
    EXPECT_EQ(object_attr_setlong_array(w, nullptr, 2, longs), -1);
    EXPECT_EQ(object_attr_setlong_array(w, sym("nothing"), 2, longs), -1);
    // A null object is refused even when there are no values to set.
    EXPECT_EQ(object_attr_setsym_array(nullptr, sym("values"), 0, nullptr), -1);
    EXPECT_EQ(longs[0], 1);
}

TEST_F(AttributeApi, ArraySettersReachArrayFieldsAndTakeMoreThanTheirBuffer)
{
    t_atom_long sizes[] = {3, 4, 5};
    EXPECT_EQ(object_attr_setlong_array(w, sym("size"), 3, sizes), 0);
    // Writing through the attribute updates the count as well as the values.
    EXPECT_EQ(w->sizecount, 3);
    EXPECT_EQ(longsOf("size"), (std::vector<t_atom_long>{3, 4, 5}));

    double gains[] = {0.5, 1.5};
    EXPECT_EQ(object_attr_setdouble_array(w, sym("values"), 2, gains), 0);
    // "values" takes any atoms, so the doubles stay floats and 1.5 is not cut to 1.
    std::vector<t_atom> value = valueOf("values");
    ASSERT_EQ(value.size(), 2u);
    EXPECT_EQ(value[1].a_type, ATOM_FLOAT);
    EXPECT_EQ(value[1].a_w.w_float, 1.5);

    // The numbers 0 to 299 all differ, so a lost, repeated or misplaced value would fail the
    // comparison.
    std::vector<t_atom_long> many(300);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<t_atom_long>(i);
    EXPECT_EQ(object_attr_setlong_array(w, sym("values"), 300, many.data()), 0);
    EXPECT_EQ(longsOf("values"), many);
}

TEST_F(AttributeApi, ArgsOffsetFindsTheFirstAtSymbol)
{
    struct Case {
        const char *what;
        std::vector<t_atom> atoms;
        long expected;
    };
    // The answer is the index of the first symbol that begins with "@", so two longs before
    // "@size" give 2. Without one it is the number of atoms. An "@" further inside a symbol does
    // not count, but a lone "@" does.
    const std::vector<Case> cases = {
        {"plain then attribute", {longAtom(1), longAtom(2), symbolAtom("@size"), longAtom(10)}, 2},
        {"attribute first", {symbolAtom("@size")}, 0},
        {"no attribute", {symbolAtom("size"), longAtom(3)}, 2},
        {"@ inside a symbol", {symbolAtom("a@b"), symbolAtom("@c")}, 1},
        {"bare @", {longAtom(1), symbolAtom("@")}, 1},
    };
    for (const Case &c : cases) {
        // The cases are const, so a copy supplies writable atoms.
        std::vector<t_atom> atoms = c.atoms;
        EXPECT_EQ(attr_args_offset(static_cast<short>(atoms.size()), atoms.data()), c.expected) << c.what;
    }
    t_atom one = longAtom(1);
    // With null atoms, or a count of 0 or less, the count comes back unchanged.
    EXPECT_EQ(attr_args_offset(3, nullptr), 3);
    EXPECT_EQ(attr_args_offset(0, &one), 0);
    EXPECT_EQ(attr_args_offset(-1, &one), -1);
}

TEST_F(AttributeApi, ArgsProcessSetsEachAttributeToTheValuesUpToTheNextAtName)
{
    // The two leading longs belong to no attribute and are skipped. "@size" then takes 10 and 20,
    // stopping at "@label", which takes "red".
    std::vector<t_atom> args = {longAtom(1),  longAtom(2),          symbolAtom("@size"), longAtom(10),
                                longAtom(20), symbolAtom("@label"), symbolAtom("red")};
    attr_args_process(w, static_cast<short>(args.size()), args.data());
    EXPECT_EQ(longsOf("size"), (std::vector<t_atom_long>{10, 20}));
    EXPECT_EQ(w->label, sym("red"));
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(AttributeApi, ArgsProcessAppliesEmptyListsButNotAFinalBareName)
{
    // Both start with a value, so that clearing an attribute can be told from leaving it alone.
    setValues("values", {longAtom(9)});
    setValues("notes", {longAtom(8)});
    // "@values" is followed at once by another name and is set to an empty list, whereas "@notes"
    // has nothing after it and keeps its 8.
    std::vector<t_atom> args = {symbolAtom("@values"), symbolAtom("@level"), longAtom(1), symbolAtom("@notes")};
    attr_args_process(w, static_cast<short>(args.size()), args.data());
    EXPECT_TRUE(valueOf("values").empty());
    EXPECT_EQ(w->level, 1);
    EXPECT_EQ(longsOf("notes"), std::vector<t_atom_long>{8});
}

TEST_F(AttributeApi, ArgsProcessReportsNamesTheUserCannotSetAndGoesOn)
{
    w->locked = 3;
    // The settable "@level" comes last, to show that the two refusals before it do not end the
    // pass.
    std::vector<t_atom> args = {symbolAtom("@nothing"), longAtom(4), symbolAtom("@locked"),
                                longAtom(5),            symbolAtom("@level"), longAtom(6)};
    attr_args_process(w, static_cast<short>(args.size()), args.data());
    std::string classname = object_classname(w)->s_name;
    // An unknown name and one closed to the user get the same message, in the order of the
    // arguments.
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{classname + ": \"nothing\" is not a valid attribute argument",
                                                        classname + ": \"locked\" is not a valid attribute argument"}));
    EXPECT_EQ(w->locked, 3);
    EXPECT_EQ(w->level, 6);

    /* Nothing happens without atoms. */
    attr_args_process(w, 4, nullptr);
    EXPECT_EQ(w->level, 6);
}

TEST_F(AttributeApi, SettingMarksDirtyAndCleanallClearsEveryAttribute)
{
    // This record is added to the object and the others belong to the class, so marking and
    // cleaning must reach both places.
    t_object *extra = attribute_new("extra", sym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(&w->ob, extra), 0);

    EXPECT_EQ(object_attr_getdirty(&w->ob, sym("level")), 0);
    // A missing attribute reads as clean, so 0 does not prove that the name exists.
    EXPECT_EQ(object_attr_getdirty(&w->ob, sym("nothing")), 0);
    object_attr_setlong(w, sym("level"), 1);
    object_attr_setlong(w, sym("extra"), 2);
    EXPECT_EQ(object_attr_getdirty(&w->ob, sym("level")), ATTR_DIRTY);
    EXPECT_EQ(object_attr_getdirty(&w->ob, sym("extra")), ATTR_DIRTY);
    // Setting one attribute leaves the marks of the others alone.
    EXPECT_EQ(object_attr_getdirty(&w->ob, sym("gain")), 0);

    object_attr_cleanall(&w->ob);
    for (const char *name : {"level", "extra", "gain"})
        EXPECT_EQ(object_attr_getdirty(&w->ob, sym(name)), 0) << name;
    /* Cleaning keeps the other flags. */
    EXPECT_EQ(object_attr_usercanset(&w->ob, sym("locked")), 0);
}

} // namespace

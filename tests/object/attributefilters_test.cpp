/*
 * Checks the filters that sit on an attribute record and change atoms on their way in through set
 * or out through get. A typical test makes a record over a field of Target, attaches a clip,
 * clip-and-scale or callback filter, sends a value through object_method and compares the field or
 * the atoms read back. The filter has to be attached before the value is sent, because it acts on
 * atoms in transit and not on what is already stored. The fixture frees the records listed in its
 * vector after the test body, while filters and objects made by hand are freed by the test that
 * made them.
 */
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/atomaccessors.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zov::asMethod;
using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::ObjectSystemTest;
using zovtest::symbolAtom;
using zovtest::uniqueName;

/* The fields the filtered records keep their values in, so a test sees what was stored. */
struct Target {
    t_object ob;
    t_atom_long level;
    double gain;
    t_symbol *name;
};

using Read = zov::OwnedAtoms;

// Hands over the addresses of both members of r, so that the getter can fill in the count and the
// atom array.
void readInto(t_object *record, void *obj, Read &r)
{
    object_method(record, gensym("get"), obj, &r.count, &r.atoms);
}

// Fetches the setter the record currently answers with and calls it directly, so that its error
// code can be tested. The argument order differs from object_method: the setter takes the object
// first and the record second.
t_zov_err setThrough(t_object *record, void *obj, long ac, t_atom *av)
{
    auto set = reinterpret_cast<t_zov_err (*)(void *, t_object *, long, t_atom *)>(
        object_method(record, gensym("getmethod"), gensym("set")));
    return set(obj, record, ac, av);
}

class AttributeFilters : public ObjectSystemTest {
protected:
    void TearDown() override
    {
        for (t_object *r : records)
            object_free(r);
    }

    t_object *offsetRecord(const char *type, size_t offset)
    {
        // The offset counts bytes from the start of the object later passed to set and get. The
        // two null methods select the default offset accessors.
        t_object *r = attr_offset_new("v", gensym(type), 0, nullptr, nullptr, static_cast<long>(offset));
        records.push_back(r);
        return r;
    }

    // Value-initialised, so the fields start at zero in each test.
    Target target{};
    std::vector<t_object *> records;
};

TEST_F(AttributeFilters, ClipOnAnIntegerAttributeClampsAndTruncates)
{
    t_object *record = offsetRecord("long", offsetof(Target, level));
    ASSERT_EQ(attr_addfilter_clip(record, 1, 1, 0, 10), 0);
    struct Case {
        t_atom in;
        t_atom_long stored;
    };
    // 12.7 is cut to the upper bound 10 and -3 raised to the lower bound 0. 4.9 lies inside the
    // range and still ends as 4, so the fraction is dropped and not rounded.
    for (const Case &c : {Case{floatAtom(12.7), 10}, Case{longAtom(-3), 0}, Case{floatAtom(4.9), 4},
                          Case{longAtom(7), 7}}) {
        t_atom in = c.in;
        object_method(record, gensym("set"), &target, reinterpret_cast<void *>(1), &in);
        EXPECT_EQ(target.level, c.stored);
    }

    // A range that reaches below zero tells truncation from rounding down: -2.7 has to become -2,
    // where flooring would give -3.
    t_object *wide = offsetRecord("long", offsetof(Target, level));
    ASSERT_EQ(attr_addfilter_clip(wide, 1, 1, -10, 10), 0);
    t_atom negative = floatAtom(-2.7);
    object_method(wide, gensym("set"), &target, reinterpret_cast<void *>(1), &negative);
    EXPECT_EQ(target.level, -2);
}

TEST_F(AttributeFilters, BoundsAndScaleApplyOnlyWhenSwitchedOn)
{
    struct Case {
        long usemin, usemax;
        double scale, min, max, in, stored;
        bool scaled;
    };
    // With usemin off, -50 passes although min is 0; with usemax off, 50 passes although max is
    // 10. In the third row 3 is raised to 5 and then cut to 2. The scaled rows give 4 * 2.5 = 10
    // without bounds, and 9 * -1 = -9, which is held at the lower bound -5.
    const Case cases[] = {
        {0, 1, 1, 0, 10, -50, -50, false},
        {1, 0, 1, 0, 10, 50, 50, false},
        {1, 1, 1, 5, 2, 3, 2, false}, /* min above max: the upper bound is tested last */
        {0, 0, 2.5, 0, 0, 4, 10, true},
        {1, 1, -1, -5, 5, 9, -5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        t_object *record = offsetRecord("float64", offsetof(Target, gain));
        // The unscaled function takes no scale, so that column has no effect on rows where scaled
        // is false.
        ASSERT_EQ(c.scaled ? attr_addfilterset_clip_scale(record, c.usemin, c.usemax, c.scale, c.min, c.max)
                           : attr_addfilterset_clip(record, c.usemin, c.usemax, c.min, c.max),
                  0);
        t_atom in = floatAtom(c.in);
        object_method(record, gensym("set"), &target, reinterpret_cast<void *>(1), &in);
        EXPECT_DOUBLE_EQ(target.gain, c.stored);
    }
}

TEST_F(AttributeFilters, ScaledClipWritesScaledAndReadsBack)
{
    t_object *record = offsetRecord("float64", offsetof(Target, gain));
    ASSERT_EQ(attr_addfilter_clip_scale(record, 1, 1, 100, 0, 1), 0);
    t_atom half = floatAtom(0.5);
    object_method(record, gensym("set"), &target, reinterpret_cast<void *>(1), &half);
    // Scaling comes before clamping: 0.5 * 100 = 50 is cut to 1. Clamping first would have stored
    // 50.
    EXPECT_DOUBLE_EQ(target.gain, 1.0);
    // The caller's atom keeps its value, so the filter must not work on the array it was sent in.
    EXPECT_DOUBLE_EQ(half.a_w.w_float, 0.5);

    // Writing the field directly goes round the write filter and leaves the read direction alone
    // under test. Reading divides by the scale: 0.5 / 100 = 0.005.
    target.gain = 0.5;
    Read r;
    readInto(record, &target, r);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.atoms[0].a_type, ATOM_FLOAT);
    EXPECT_DOUBLE_EQ(r.atoms[0].a_w.w_float, 0.005);
}

TEST_F(AttributeFilters, ClipLeavesSymbolsAlone)
{
    t_object *record = offsetRecord("symbol", offsetof(Target, name));
    // A range of 0 to 1 would ruin the symbol pointer if the filter took it for a number.
    ASSERT_EQ(attr_addfilter_clip(record, 1, 1, 0, 1), 0);
    t_atom word = symbolAtom("unchanged");
    object_method(record, gensym("set"), &target, reinterpret_cast<void *>(1), &word);
    EXPECT_EQ(target.name, gensym("unchanged"));
}

TEST_F(AttributeFilters, AFreshClipFilterClampsToZeroAndOne)
{
    // Made without a record, so the values below are the filter's own defaults.
    auto *filter = static_cast<t_object *>(object_new(gensym("nobox"), gensym("attr_filter_clip")));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(object_attr_getsym(filter, gensym("type")), gensym("float64"));
    EXPECT_DOUBLE_EQ(object_attr_getfloat(filter, gensym("scale")), 1.0);
    EXPECT_EQ(object_attr_getlong(filter, gensym("usescale")), 0);
    std::vector<t_atom> atoms = {floatAtom(-2), floatAtom(0.25), floatAtom(3), longAtom(1)};
    // The filter message rewrites the atoms in place, so the vector holds the results afterwards.
    // The integer 1 comes back as a float atom.
    EXPECT_EQ(reinterpret_cast<t_zov_err>(object_method(filter, gensym("filter"), gensym("filter"),
                                                        reinterpret_cast<void *>(atoms.size()), atoms.data(),
                                                        &target, nullptr)),
              0);
    const double expected[] = {0, 0.25, 1, 1};
    for (size_t i = 0; i < atoms.size(); ++i) {
        EXPECT_EQ(atoms[i].a_type, ATOM_FLOAT);
        EXPECT_DOUBLE_EQ(atoms[i].a_w.w_float, expected[i]);
    }
    object_free(filter);
}

TEST_F(AttributeFilters, WriteFilterPassesAtMost256Atoms)
{
    // This kind of record stores the values itself and can hold many; an offset field would keep
    // just the first atom.
    t_object *record = attribute_new("v", gensym("long"), 0, nullptr, nullptr);
    records.push_back(record);
    // Both bounds are off, so no value changes. The filter is there to send the write through the
    // filtering path, where the limit applies.
    ASSERT_EQ(attr_addfilter_clip(record, 0, 0, 0, 0), 0);
    std::vector<t_atom> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(longAtom(i));
    object_method(record, gensym("set"), nullptr, reinterpret_cast<void *>(many.size()), many.data());
    Read r;
    readInto(record, nullptr, r);
    ASSERT_EQ(r.count, 256);
    // Atom i was sent with the value i, so 255 in the last place means the front of the list was
    // kept and the final 44 atoms were dropped.
    EXPECT_EQ(r.atoms[255].a_w.w_long, 255);
}

/* Doubles every value and reports an error. */
t_zov_err doubling(void *, t_attr *, long ac, t_atom *av)
{
    // Changes the integer member in place without looking at the atom type, so callers have to
    // pass integer atoms.
    for (long i = 0; i < ac; ++i)
        av[i].a_w.w_long *= 2;
    return -1;
}

// Stores the first atom and reports -4 all the same. The code differs from the -1 of doubling, so
// a test can tell whose result came back.
t_zov_err refusingSet(void *obj, t_attr *, long ac, t_atom *av)
{
    if (ac > 0)
        static_cast<Target *>(obj)->level = av[0].a_w.w_long;
    return -4;
}

TEST_F(AttributeFilters, CallbackErrorsDoNotStopTheSetter)
{
    t_object *record = attr_offset_new("v", gensym("long"), 0, nullptr, asMethod(refusingSet),
                                       offsetof(Target, level));
    records.push_back(record);
    ASSERT_EQ(attr_addfilterset_proc(record, asMethod(doubling)), 0);
    t_atom in = longAtom(21);
    // The filter turns 21 into 42 and returns -1, yet the setter still runs with 42, and it is the
    // setter's -4 that is returned. The caller's atom stays 21.
    EXPECT_EQ(setThrough(record, &target, 1, &in), -4);
    EXPECT_EQ(target.level, 42);
    EXPECT_EQ(in.a_w.w_long, 21);
}

TEST_F(AttributeFilters, ReadFilterChangesTheValueReadNotTheValueKept)
{
    t_object *record = offsetRecord("long", offsetof(Target, level));
    ASSERT_EQ(attr_addfilterget_proc(record, asMethod(doubling)), 0);
    target.level = 8;
    Read r;
    // The callback's -1 does not stop the read either: 8 in the field arrives as 16.
    readInto(record, &target, r);
    ASSERT_EQ(r.count, 1);
    EXPECT_EQ(r.atoms[0].a_w.w_long, 16);
    EXPECT_EQ(target.level, 8);
}

TEST_F(AttributeFilters, GetmethodAnswersTheWrappersWhileFiltersAreInstalled)
{
    t_object *record = offsetRecord("long", offsetof(Target, level));
    auto getmethod = [&](const char *which) { return object_method(record, gensym("getmethod"), gensym(which)); };
    EXPECT_EQ(getmethod("get"), reinterpret_cast<void *>(asMethod(attr_offset_get)));
    ASSERT_EQ(attr_addfilterget_clip(record, 1, 1, 0, 1), 0);
    // The two directions hold separate filters, here a clip for get and a callback for set, and
    // each has its own wrapper.
    ASSERT_EQ(attr_addfilterset_proc(record, asMethod(doubling)), 0);
    EXPECT_EQ(getmethod("get"), reinterpret_cast<void *>(asMethod(attr_filterget_wrap)));
    EXPECT_EQ(getmethod("set"), reinterpret_cast<void *>(asMethod(attr_filterset_wrap)));
    // The record hands out the filter object built around the callback; getproc on that object
    // gives the function itself.
    void *proc = object_method(record, gensym("get_filterset"));
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(object_method(proc, gensym("getproc")), reinterpret_cast<void *>(asMethod(doubling)));

    /* Removing a filter frees it and restores the plain methods. */
    EXPECT_EQ(reinterpret_cast<t_zov_err>(object_method(record, gensym("filterset"), nullptr)), 0);
    EXPECT_EQ(getmethod("set"), reinterpret_cast<void *>(asMethod(attr_offset_set)));
    // Called directly once the set filter is gone, the wrapper has nothing to apply and answers
    // -2.
    EXPECT_EQ(attr_filterset_wrap(&target, reinterpret_cast<t_attr *>(record), 0, nullptr), -2);
}

TEST_F(AttributeFilters, RecordsRefuseFiltersThatDoNotFilter)
{
    // The class does have a filter method, but it is method_false, and the record has to turn such
    // an object down.
    t_class *c = class_new(uniqueName("nonfilter").c_str(), nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(c, asMethod(method_false), "filter", ATOM_NOTCALLABLE, 0);
    auto *fake = static_cast<t_object *>(object_alloc(c));
    t_object *record = offsetRecord("long", offsetof(Target, level));
    // A refused filter leaves the slot empty and stays with the caller, which is why fake is freed
    // below.
    EXPECT_EQ(attr_filterset(reinterpret_cast<t_attr *>(record), fake), -1);
    EXPECT_EQ(object_method(record, gensym("get_filterset")), nullptr);
    EXPECT_EQ(attr_filterget(nullptr, fake), -2);
    /* Something that is not an attribute record takes no filter; the one made for it is freed
       (the address sanitizer build would report it otherwise). */
    EXPECT_EQ(attr_addfilter_clip(fake, 1, 1, 0, 1), -1);
    EXPECT_EQ(attr_addfilterget_proc(fake, asMethod(doubling)), -1);
    // The instance goes before the class it was allocated from.
    object_free(fake);
    class_free(c);

    // A null record gives -1 from these helpers, while attr_filterget above answers -2.
    EXPECT_EQ(attr_addfilter_clip(nullptr, 1, 1, 0, 1), -1);
    EXPECT_EQ(attr_addfilterset_proc(nullptr, asMethod(doubling)), -1);
}

TEST_F(AttributeFilters, CallbackFilterNeedsAFunctionObjectAndRecord)
{
    auto *filter = static_cast<t_attr_filter_proc *>(
        object_new(gensym("nobox"), gensym("attr_filter_proc"), asMethod(doubling)));
    ASSERT_NE(filter, nullptr);
    t_object *record = offsetRecord("long", offsetof(Target, level));
    t_atom one = longAtom(1);
    auto *attr = reinterpret_cast<t_attr *>(record);
    // This -1 is the callback's own result, passed on after it doubled the atom. The -2 results
    // below come from the filter itself.
    EXPECT_EQ(attr_filter_proc_filter(filter, nullptr, 1, &one, &target, attr), -1);
    EXPECT_EQ(one.a_w.w_long, 2);
    EXPECT_EQ(attr_filter_proc_filter(filter, nullptr, 1, &one, nullptr, attr), -2);
    EXPECT_EQ(attr_filter_proc_filter(filter, nullptr, 1, &one, &target, nullptr), -2);
    object_method(filter, gensym("setproc"), nullptr);
    // With its function cleared the filter has nothing to call. The atom still holds 2, so none of
    // the calls that returned -2 ran the callback.
    EXPECT_EQ(attr_filter_proc_filter(filter, nullptr, 1, &one, &target, attr), -2);
    EXPECT_EQ(one.a_w.w_long, 2);
    object_free(filter);
}

} // namespace

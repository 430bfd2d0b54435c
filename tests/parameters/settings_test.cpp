/* Ranges, steps and settings: what each setter stores and what the value path then holds. */
#include <cmath>
#include <limits>

#include "object/atomaccessors.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "paramtest.h"

namespace zovtest {
namespace {

// Drives a parameter object through its attributes and checks what comes out at three places: the
// raw fields of p, the atoms read back with get, and the value the value path returns or hands to
// the owner. SetUp builds a fresh owner for each test, so settings don't leak from one test to the
// next. Inside a test the order of calls matters, since type, range and steps each shape how later
// values are stored.
class ParamSettings : public ParamTest {
protected:
    void SetUp() override
    {
        ParamTest::SetUp();
        o = loadedOwner(patcher(), "knob");
        p = o->param;
    }
    void set(const char *attr, std::vector<t_atom> atoms)
    {
        // An empty vector arrives as a count of 0 with a data pointer that may be null; the tests
        // use this to send an attribute without atoms.
        object_attr_setvalueof(p, gensym(attr), static_cast<long>(atoms.size()), atoms.data());
    }
    void setLong(const char *attr, t_atom_long v) { set(attr, {zov::longAtom(v)}); }
    void setFloat(const char *attr, double v) { set(attr, {zov::floatAtom(v)}); }
    // Converts the atoms to double, so integer and float attributes compare against the same kind
    // of vector. This hides the atom type, and a test that cares about it has to call the getter
    // directly. The getter allocates the array, hence the free before returning.
    std::vector<double> get(const char *attr)
    {
        long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(p, gensym(attr), &ac, &av);
        std::vector<double> out;
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getfloat(av + i));
        sysmem_freeptr(av);
        return out;
    }
    TestOwner *o = nullptr;
    t_param_object *p = nullptr;
};

TEST_F(ParamSettings, TypeIsLimitedToTheKnownTypes)
{
    // Inputs beyond either end go to the nearest known type: 7 ends as PARAM_TYPE_FILE, while -3
    // and the smallest t_atom_long end as PARAM_TYPE_FLOAT.
    const struct {
        t_atom_long in;
        int32_t type;
    } cases[] = {{7, PARAM_TYPE_FILE}, {-3, PARAM_TYPE_FLOAT}, {1, PARAM_TYPE_INT}, {2, PARAM_TYPE_ENUM},
                 {std::numeric_limits<t_atom_long>::min(), PARAM_TYPE_FLOAT}};
    for (const auto &c : cases) {
        setLong("parameter_type", c.in);
        EXPECT_EQ(p->type, c.type) << c.in;
    }
}

TEST_F(ParamSettings, IntRangeSpansAtMost255)
{
    setLong("parameter_type", PARAM_TYPE_INT);
    set("parameter_range", {zov::longAtom(0), zov::longAtom(1000)});
    // The minimum is kept and the maximum gives way, so 0..1000 becomes 0..255.
    EXPECT_EQ(get("parameter_range"), (std::vector<double>{0, 255}));
    // A minimum of -500 below a maximum of 255 would span 755, so the old minimum stays, in lmin
    // as well as in mmin.
    setLong("parameter_mmin", -500);
    EXPECT_EQ(p->mmin, 0);
    EXPECT_EQ(p->lmin, 0);
}

// Ends given in the wrong order are swapped, not refused: 10, 2 is stored as 2..10.
TEST_F(ParamSettings, FloatRangeIsOrdered)
{
    set("parameter_range", {zov::floatAtom(10), zov::floatAtom(2)});
    EXPECT_EQ(p->mmin, 2);
    EXPECT_EQ(p->mmax, 10);
    EXPECT_EQ(get("parameter_range"), (std::vector<double>{2, 10}));
}

TEST_F(ParamSettings, RangeRefusesSymbolsAndNonFiniteNumbers)
{
    set("parameter_range", {zov::floatAtom(1), zov::floatAtom(5)});
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    set("parameter_range", {zov::symbolAtom(gensym("a")), zov::floatAtom(3)});
    set("parameter_range", {zov::floatAtom(nan), zov::floatAtom(3)});
    set("parameter_range", {zov::floatAtom(-inf), zov::floatAtom(inf)});
    set("parameter_range", {zov::floatAtom(4)});
    // The range was seeded with 1..5, so unchanged ends show that no refused call stored a part of
    // its input, such as the valid 3 beside the symbol or the lone 4.
    EXPECT_EQ(p->mmin, 1);
    EXPECT_EQ(p->mmax, 5);
    setFloat("parameter_mmax", nan);
    EXPECT_EQ(p->mmax, 5);
}

TEST_F(ParamSettings, StepsQuantiseHalvesAwayFromTheMinimum)
{
    set("parameter_range", {zov::floatAtom(0), zov::floatAtom(1)});
    setLong("parameter_steps", 5);
    // Five steps over 0..1 leave four intervals of 0.25. An input of 0.38 is 1.52 intervals and
    // goes to the second, 0.5; 0.375 is exactly 1.5 and goes up as well. Inputs outside the range
    // end on its limits.
    const struct {
        double in, out;
    } cases[] = {{0.3, 0.25}, {0.38, 0.5}, {0.375, 0.5}, {-4, 0}, {9, 1}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(param_object_parameter_do_lval_set(p, c.in), c.out) << c.in;
    // Fewer than two steps give no interval to round to, so quantising is off and 0.3 passes
    // unchanged.
    for (t_atom_long s : {1, 0, -4}) {
        setLong("parameter_steps", s);
        EXPECT_DOUBLE_EQ(param_object_parameter_do_lval_set(p, 0.3), 0.3) << s;
    }
}

TEST_F(ParamSettings, SettingStepsQuantisesTheCurrentValue)
{
    set("parameter_range", {zov::floatAtom(0), zov::floatAtom(1)});
    // The value has to be stored before the steps are set, because the test is about the setter
    // reworking an existing value: 0.3 is 1.2 intervals, which rounds to 0.25. The check of
    // o->value shows that the change also reaches the owner.
    param_object_parameter_lval_setter(p, 0.3);
    setLong("parameter_steps", 5);
    EXPECT_DOUBLE_EQ(p->lval, 0.25);
    EXPECT_DOUBLE_EQ(o->value, 0.25);
}

TEST_F(ParamSettings, IntAndEnumValuesRoundHalfAwayFromZero)
{
    setLong("parameter_type", PARAM_TYPE_INT);
    set("parameter_range", {zov::longAtom(-10), zov::longAtom(10)});
    EXPECT_EQ(param_object_parameter_do_lval_set(p, 2.5), 3);
    EXPECT_EQ(param_object_parameter_do_lval_set(p, -2.5), -3);
    // NaN can't be rounded or ordered, so it falls to the minimum of the range.
    EXPECT_EQ(param_object_parameter_do_lval_set(p, std::numeric_limits<double>::quiet_NaN()), -10);
}

TEST_F(ParamSettings, ModulationModeFollowsTheType)
{
    // The type is set before the mode because it decides which modes are kept. An int keeps
    // ABSOLUTE but turns BIPOLAR into NONE, enum and file end at NONE here, and a float limits 99
    // to ABSOLUTE.
    const struct {
        int32_t type;
        t_atom_long mode, stored, read;
    } cases[] = {{PARAM_TYPE_INT, PARAM_MOD_BIPOLAR, PARAM_MOD_NONE, PARAM_MOD_NONE},
                 {PARAM_TYPE_INT, PARAM_MOD_ABSOLUTE, PARAM_MOD_ABSOLUTE, PARAM_MOD_ABSOLUTE},
                 {PARAM_TYPE_FLOAT, PARAM_MOD_BIPOLAR, PARAM_MOD_BIPOLAR, PARAM_MOD_BIPOLAR},
                 {PARAM_TYPE_FLOAT, 99, PARAM_MOD_ABSOLUTE, PARAM_MOD_ABSOLUTE},
                 {PARAM_TYPE_ENUM, PARAM_MOD_ABSOLUTE, PARAM_MOD_NONE, PARAM_MOD_NONE},
                 {PARAM_TYPE_FILE, PARAM_MOD_UNIPOLAR, PARAM_MOD_NONE, PARAM_MOD_NONE}};
    for (const auto &c : cases) {
        setLong("parameter_type", c.type);
        setLong("parameter_modmode", c.mode);
        EXPECT_EQ(p->modmode, c.stored) << c.type << " " << c.mode;
        EXPECT_EQ(get("parameter_modmode"), std::vector<double>{static_cast<double>(c.read)});
    }
    // Choosing a mode also writes modval, 1 for UNIPOLAR and 0 for ADDITIVE, so the value left by
    // the previous mode doesn't survive the switch.
    setLong("parameter_type", PARAM_TYPE_FLOAT);
    setLong("parameter_modmode", PARAM_MOD_UNIPOLAR);
    EXPECT_EQ(p->modval, 1.0);
    setLong("parameter_modmode", PARAM_MOD_ADDITIVE);
    EXPECT_EQ(p->modval, 0.0);
}

TEST_F(ParamSettings, BlobAndFileAreNeverAutomated)
{
    // Numbers are limited to 0..2, so 9 reads as 2 and -1 as 0. For a file the lower limit is 1: 0
    // reads as 1, while 2 is left alone.
    const struct {
        int32_t type;
        t_atom_long in, read;
    } cases[] = {{PARAM_TYPE_FILE, 0, 1}, {PARAM_TYPE_BLOB, 1, 1}, {PARAM_TYPE_FILE, 2, 2},
                 {PARAM_TYPE_FLOAT, 0, 0}, {PARAM_TYPE_FLOAT, 9, 2}, {PARAM_TYPE_INT, -1, 0}};
    for (const auto &c : cases) {
        setLong("parameter_type", c.type);
        setLong("parameter_invisible", c.in);
        EXPECT_EQ(get("parameter_invisible"), std::vector<double>{static_cast<double>(c.read)});
    }
}

TEST_F(ParamSettings, EnumerationSetsTheLinearRange)
{
    set("parameter_enum", {zov::symbolAtom(gensym("low")), zov::longAtom(2), zov::symbolAtom(gensym("high"))});
    setLong("parameter_type", PARAM_TYPE_ENUM);
    // The linear range covers item indexes, so three items give 0..2.
    EXPECT_EQ(p->lmin, 0);
    EXPECT_EQ(p->lmax, 2);
    long ac = 0;
    t_atom *av = nullptr;
    // Read without get, which would turn the atom into a double and lose the fact that an enum
    // reports its maximum as an integer.
    object_attr_getvalueof(p, gensym("parameter_mmax"), &ac, &av);
    ASSERT_EQ(ac, 1);
    EXPECT_EQ(av[0].a_type, ATOM_LONG);
    EXPECT_EQ(atom_getlong(av), 2);
    sysmem_freeptr(av);
    // The item was sent as the integer 2 and is held as a symbol with that text.
    EXPECT_STREQ(atom_getsym(p->enum_items + 1)->s_name, "2");
}

// A list that is too long is cut to its limit, not refused.
TEST_F(ParamSettings, EnumerationKeepsAtMost256Items)
{
    std::vector<t_atom> many(100000, zov::symbolAtom(gensym("x")));
    set("parameter_enum", many);
    EXPECT_EQ(p->enum_count, 256);
}

TEST_F(ParamSettings, LeavingEnumReclipsIntoTheFloatRange)
{
    set("parameter_range", {zov::floatAtom(5), zov::floatAtom(6)});
    set("parameter_enum", {zov::symbolAtom(gensym("a")), zov::symbolAtom(gensym("b"))});
    setLong("parameter_type", PARAM_TYPE_ENUM);
    param_object_parameter_lval_setter(p, 1);
    EXPECT_EQ(p->lval, 1);
    // The float range 5..6 outlives the time as an enum, where 1 was a valid index. On the way
    // back 1 lies below 5, so it is clipped up and the owner receives the new value.
    setLong("parameter_type", PARAM_TYPE_FLOAT);
    EXPECT_EQ(p->lval, 5);
    EXPECT_EQ(o->value, 5);
}

TEST_F(ParamSettings, RenameQueuesRegistrationOutsideALoadOnly)
{
    set("parameter_longname", {zov::symbolAtom(gensym("gain"))});
    // A rename makes the parameter unready until the queue has run and registered it under the new
    // name.
    EXPECT_EQ(p->ready, 0);
    EXPECT_EQ(p->loadqueued, 1);
    runQueues();
    EXPECT_EQ(p->ready, 1);
    EXPECT_STREQ(p->longname->s_name, "gain");

    eventcontext_begin(EVENTCONTEXT_CLASS_LOADING, 0, 0, nullptr);
    eventcontext_begin(EVENTCONTEXT_CLASS_UI, 0, 0, nullptr); // the load is anywhere in the chain
    set("parameter_longname", {zov::symbolAtom(gensym("level"))});
    eventcontext_end();
    eventcontext_end();
    // During a load nothing is queued; the parameter stays unready until loadbang registers it, so
    // one rename doesn't cause two registrations.
    EXPECT_EQ(p->ready, 0);
    EXPECT_EQ(p->loadqueued, 0);
    loadbang(p->patcher);
    EXPECT_EQ(p->ready, 1);
    EXPECT_STREQ(p->longname->s_name, "level");
}

TEST_F(ParamSettings, EmptyNamesAreIgnored)
{
    set("parameter_shortname", {zov::symbolAtom(gensym("k"))});
    set("parameter_shortname", {});
    set("parameter_shortname", {zov::symbolAtom(gensym(""))});
    EXPECT_STREQ(p->shortname->s_name, "k");
    set("parameter_longname", {});
    // The name given in SetUp survives an empty list.
    EXPECT_STREQ(p->longname->s_name, "knob");
}

TEST_F(ParamSettings, AutomappingIndexTakesIntegersOnly)
{
    t_atom f = zov::floatAtom(3);
    // The float 3 is refused although it is a whole number: the atom type counts, not the value.
    // The setter is called directly because its return code is part of the check.
    EXPECT_EQ(param_object_parameter_mapping_index_set(p, nullptr, 1, &f), ZOV_ERR_GENERIC);
    t_atom l = zov::longAtom(4);
    EXPECT_EQ(param_object_parameter_mapping_index_set(p, nullptr, 1, &l), ZOV_ERR_NONE);
    EXPECT_EQ(p->mapping_index, 4);
}

TEST_F(ParamSettings, UnitsJoinTheirAtoms)
{
    set("parameter_units", {zov::symbolAtom(gensym("%.1f")), zov::symbolAtom(gensym("Hz"))});
    EXPECT_STREQ(p->units->s_name, "%.1f Hz");
    set("parameter_units", {});
    EXPECT_STREQ(p->units->s_name, "");
}

TEST_F(ParamSettings, InitialValueKeepsOneAtomForNumbersAndAllForBlobs)
{
    set("parameter_initial", {zov::floatAtom(3), zov::floatAtom(4)});
    // The two atoms read back as one for a number and as both for a blob. They are sent again
    // after the type change, so the test doesn't depend on whether the first write kept the second
    // atom.
    EXPECT_EQ(get("parameter_initial"), std::vector<double>{3});
    setLong("parameter_type", PARAM_TYPE_BLOB);
    set("parameter_initial", {zov::floatAtom(3), zov::floatAtom(4)});
    EXPECT_EQ(get("parameter_initial"), (std::vector<double>{3, 4}));
}

} // namespace
} // namespace zovtest

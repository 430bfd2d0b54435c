/* The palette of parameter colours and the named defaults it writes. */
#include <cmath>
#include <limits>
#include <set>

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "parameters/paramcolours.h"
#include "paramtest.h"
#include "patcher/parametercolours.h"

namespace zovtest {
namespace {

// Checks the table of named parameter colours held by the program-wide object bound to
// param_global_instance. The tests read a colour straight from the hash table bound to
// uvra_current_colors and alter it by sending that object a dictionary through "colors_changed",
// then look at the table and at the attributes of the object "getdefaults" returns. Because the
// table outlives a test, SetUp notes the names present and TearDown puts the built-in colours back
// and takes out added names. An override of either must therefore keep calling the base class.
class ParamColours : public ParamTest {
protected:
    t_param_global *global() { return reinterpret_cast<t_param_global *>(gensym("param_global_instance")->s_thing); }
    // An entry is read as four consecutive doubles: red, green, blue and alpha. A missing table or
    // name gives an empty vector, which compares unequal to a four-part colour, so an EXPECT_EQ
    // fails instead of reading through null.
    std::vector<double> colour(const char *name)
    {
        t_object *found = nullptr;
        auto *table = reinterpret_cast<t_hashtab *>(gensym("uvra_current_colors")->s_thing);
        if (!table || hashtab_lookup(table, gensym(name), &found) != ZOV_ERR_NONE)
            return {};
        const auto *c = reinterpret_cast<const double *>(found);
        return {c[0], c[1], c[2], c[3]};
    }
    // Sends one colour under one key. The dictionary stays the helper's own and is freed as soon
    // as the message returns.
    void change(const char *name, std::vector<double> values)
    {
        t_dictionary *d = dictionary_new();
        std::vector<t_atom> atoms;
        for (double v : values)
            atoms.push_back(zov::floatAtom(v));
        dictionary_appendatoms(d, gensym(name), static_cast<long>(atoms.size()), atoms.data());
        object_method(global(), gensym("colors_changed"), d);
        object_free(d);
    }
    // hashtab_getkeys allocates the key array, so it is freed here once the symbols are copied. A
    // null global gives an empty set.
    static std::set<t_symbol *> paletteNames(t_param_global *g)
    {
        std::set<t_symbol *> out;
        long count = 0;
        t_symbol **keys = nullptr;
        if (g && hashtab_getkeys(g->current, &count, &keys) == ZOV_ERR_NONE) {
            out.insert(keys, keys + count);
            sysmem_freeptr(keys);
        }
        return out;
    }
    void SetUp() override
    {
        ParamTest::SetUp();
        found_ = paletteNames(global());
    }
    /* The palette is the program's one: the built-in colours come back and names a test added
       leave it, so that the next test (or a repeat) finds it as this one did. */
    void TearDown() override
    {
        param_global_initializecolors();
        if (t_param_global *g = global()) {
            // The loop runs over a copied set of names, so entries can be taken out of the table
            // while it goes on.
            for (t_symbol *name : paletteNames(g)) {
                t_object *record = nullptr;
                if (found_.count(name) || hashtab_lookup(g->current, name, &record) != ZOV_ERR_NONE)
                    continue;
                // Chucking a key unlinks the entry without freeing it. The lookup above has to
                // come first, as it yields the pointer that is then freed by hand.
                hashtab_chuckkey(g->current, name);
                sysmem_freeptr(record);
            }
        }
        ParamTest::TearDown();
    }

    // Names in the palette before the test body ran; TearDown leaves these in place.
    std::set<t_symbol *> found_;
};

TEST_F(ParamColours, StartsWithTheBuiltInPalette)
{
    ASSERT_NE(global(), nullptr);
    const struct {
        const char *name;
        std::vector<double> rgba;
    } cases[] = {{"surface_bg", {0.552941, 0.552941, 0.552941, 1}},
                 {"control_fg", {0, 0.019608, 0.078431, 1}},
                 {"midi_assignment", {0.25098, 0.203922, 0.937255, 1}},
                 {"led_bg", {0.4, 0.4, 0.4, 1}}};
    for (const auto &c : cases)
        EXPECT_EQ(colour(c.name), c.rgba) << c.name;
    auto *names = reinterpret_cast<t_linklist *>(gensym("uvra_color_list")->s_thing);
    ASSERT_NE(names, nullptr);
    // The ordered name list and the table must agree in size, as a name found in one is expected
    // in the other.
    EXPECT_EQ(linklist_getsize(names), 24);
    EXPECT_EQ(hashtab_getsize(global()->current), 24);
}

TEST_F(ParamColours, NamesAndIndicesLookEachOtherUp)
{
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(global(), gensym("colorname_to_index"), gensym("value_bar"))), 9);
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(global(), gensym("colorname_to_index"), gensym("nope"))), -1);
    // With 24 names the last index is 23, so 24 and -1 probe just outside both ends and must give
    // null.
    EXPECT_EQ(object_method(global(), gensym("index_to_colorname"), reinterpret_cast<void *>(23)), gensym("led_bg"));
    EXPECT_EQ(object_method(global(), gensym("index_to_colorname"), reinterpret_cast<void *>(24)), nullptr);
    EXPECT_EQ(object_method(global(), gensym("index_to_colorname"), reinterpret_cast<void *>(-1)), nullptr);
}

TEST_F(ParamColours, ChangesUpdateTheNamedDefaultsOfRegisteredAttributes)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym("paramtestowner"));
    // Ties the class's bgcolor to the palette name control_bg, so a change to that name has a
    // default to write.
    class_parameter_register_default_color(c, gensym("bgcolor"), gensym("control_bg"));
    change("control_bg", {2, -1, 0.5, 1});
    // Components are clamped to 0..1: 2 becomes 1, -1 becomes 0, and 0.5 passes unchanged.
    EXPECT_EQ(colour("control_bg"), (std::vector<double>{1, 0, 0.5, 1}));
    auto *defaults = static_cast<t_object *>(object_method(global(), gensym("getdefaults")));
    ASSERT_NE(defaults, nullptr);
    long ac = 0;
    t_atom *av = nullptr;
    // The default's name is the class name, an underscore and the attribute name. Starting from a
    // zero count and a null pointer makes the call allocate the atoms, which are freed below.
    ASSERT_EQ(object_attr_getvalueof(defaults, gensym("paramtestowner_bgcolor"), &ac, &av), ZOV_ERR_NONE);
    ASSERT_EQ(ac, 4);
    EXPECT_EQ(atom_getfloat(av), 1);
    EXPECT_EQ(atom_getfloat(av + 1), 0);
    EXPECT_EQ(atom_getfloat(av + 2), 0.5);
    sysmem_freeptr(av);
}

TEST_F(ParamColours, UnknownNamesJoinThePaletteOnly)
{
    change("my_colour", {0.1, 0.2, 0.3, 1});
    EXPECT_EQ(colour("my_colour"), (std::vector<double>{0.1, 0.2, 0.3, 1}));
    // The name can be looked up in the table but has no index, and no default attribute is made
    // for it.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(global(), gensym("colorname_to_index"), gensym("my_colour"))), -1);
    auto *defaults = static_cast<t_object *>(object_method(global(), gensym("getdefaults")));
    EXPECT_EQ(object_attr_get(defaults, gensym("paramtestowner_my_colour")), nullptr);
}

TEST_F(ParamColours, NonFiniteOrMissingColoursAreSkipped)
{
    const std::vector<double> before = colour("selection");
    // One NaN rejects the whole colour: the valid 0, 0 and 1 beside it must not be stored either.
    change("selection", {std::numeric_limits<double>::quiet_NaN(), 0, 0, 1});
    EXPECT_EQ(colour("selection"), before);
    object_method(global(), gensym("colors_changed"), nullptr);
    EXPECT_EQ(colour("selection"), before);
}

} // namespace
} // namespace zovtest

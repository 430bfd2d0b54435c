/* The owner side of parameters on a real parameter-capable class: one registered in "box" with
   "getvalueof" and "setvalueof", whose value messages go through class_parameter_addmethod. */
#include "paramtest.h"
#include "patcher/oldtexttest.h"

#include <cmath>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/atomtext.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "parameters/objectparameter.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchernames.h"

using zov::asMethod;

namespace zovtest {
namespace {

// Registers a small box class with value messages and checks how a parameter object wraps its
// instances. Each Valued holds a number and a log: the value methods read and write the number,
// and the message methods log what they receive. The tests make an owner, switch parameter_enable
// on, reach its t_param_object by lookup, then compare the log, the copied attributes or the calls
// a fake device recorded. The classes sit in globals and are registered once, before the first
// owner is made. Parameters that no patcher load has made ready get their ready field set by hand
// where values must flow.
struct Valued {
    t_object ob;
    double value;
    std::vector<std::string> *calls;
};

t_class *g_valued = nullptr;
t_class *g_plain = nullptr;

// object_alloc runs no C++ constructor, so the log is a separate heap object held by pointer.
// valuedFree deletes it.
void *valuedNew()
{
    auto *x = static_cast<Valued *>(object_alloc(g_valued));
    x->calls = new std::vector<std::string>();
    return x;
}

// The parameter side is shut down first, then a parameter object still stored under "_parameter"
// is freed. The log goes last, so a setvalueof arriving during those steps would still find it.
void valuedFree(Valued *x)
{
    object_parameter_free(&x->ob);
    t_object *p = nullptr;
    if (object_obex_lookup(x, gensym("_parameter"), &p) == ZOV_ERR_NONE && p)
        object_free(p);
    delete x->calls;
}

// atom_alloc provides room for one atom when the caller passes none. The caller then owns that
// memory, which is why the tests free what they read with sysmem_freeptr.
t_zov_err valuedGet(Valued *x, long *ac, t_atom **av)
{
    char alloced = 0;
    if (atom_alloc(ac, av, &alloced) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setfloat(*av, x->value);
    return ZOV_ERR_NONE;
}

// Only the first atom is kept, so a list 1 2 3 stores 1. An empty call changes nothing and logs
// nothing. The "setvalueof" prefix is what the tests use to tell these entries from the message
// methods' own.
t_zov_err valuedSet(Valued *x, long ac, t_atom *av)
{
    if (ac > 0) {
        x->value = atom_getfloat(av);
        x->calls->push_back("setvalueof " + num(x->value));
    }
    return ZOV_ERR_NONE;
}

void realInt(Valued *x, t_atom_long n) { x->calls->push_back("real " + std::to_string(n)); }
void realFloat(Valued *x, double f) { x->calls->push_back("real " + num(f)); }
// Logs the selector and the number of atoms, not their values: "list 1 2 3" becomes "real list 3".
void realAnything(Valued *x, t_symbol *s, long ac, t_atom *) { x->calls->push_back(std::string("real ") + s->s_name + " " + std::to_string(ac)); }
// Turns 5 into 7 and passes other numbers through, so the log shows whether the real and post
// methods received this result or the original argument.
t_atom_long preInt(Valued *x, t_atom_long n)
{
    x->calls->push_back("pre " + std::to_string(n));
    return n == 5 ? 7 : n;
}
void postInt(Valued *x, t_atom_long n) { x->calls->push_back("post " + std::to_string(n)); }

// The guard matters because OwnerSideNames inherits SetUpTestSuite, so this runs once for each of
// the two suites. A second pass would register the same class names again.
void registerClasses()
{
    if (g_valued)
        return;
    t_class *c = class_new("fbvalued", asMethod(&valuedNew), asMethod(&valuedFree), sizeof(Valued), nullptr, 0, 0);
    class_addmethod(c, asMethod(&valuedGet), "getvalueof", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&valuedSet), "setvalueof", ATOM_NOTCALLABLE, 0);
    // The arguments after the flags depend on them: with both flags set, the pre method comes
    // first, then the post method, then the type codes. With flags 0, as for "float" below, the
    // type codes follow directly. A 0 ends the list.
    class_parameter_addmethod(c, asMethod(&realInt), "int", PARAM_METHOD_PRE | PARAM_METHOD_POST, asMethod(&preInt),
                              asMethod(&postInt), ATOM_LONG, 0);
    class_parameter_addmethod(c, asMethod(&realFloat), "float", 0, ATOM_FLOAT, 0);
    class_parameter_addmethod(c, asMethod(&realAnything), "anything", 0, ATOM_VARLIST, 0);
    class_register(gensym("box"), c);
    g_valued = c;

    t_class *p = class_new("fbplain", asMethod(&valuedNew), nullptr, sizeof(Valued), nullptr, 0, 0);
    class_register(gensym("nobox"), p);
    g_plain = p;
}

class OwnerSide : public ParamTest {
protected:
    // Static, so it hides the base version and has to call it itself. The base setup runs first,
    // since class registration needs the kernel it prepares.
    static void SetUpTestSuite()
    {
        ParamTest::SetUpTestSuite();
        registerClasses();
    }
    Valued *make()
    {
        auto *x = static_cast<Valued *>(object_new(gensym("box"), gensym("fbvalued")));
        made_.push_back(&x->ob);
        return x;
    }
    // Switching the attribute on creates the parameter object, so param() gives a non-null result
    // for this owner.
    Valued *enabledOwner()
    {
        Valued *x = make();
        object_attr_setlong(x, gensym("parameter_enable"), 1);
        return x;
    }
    // The 0 means look only: an owner whose parameter was never made gives null. Passing 1, as
    // some tests do, creates it.
    static t_param_object *param(Valued *x) { return object_parameter_lookup(&x->ob, 0); }
};

bool hasAttr(void *x, const char *name) { return object_attr_get(static_cast<t_object *>(x), gensym(name)) != nullptr; }

TEST_F(OwnerSide, ValuedBoxClassBecomesParameterCapable)
{
    // registerClasses sets neither this flag nor the parameter_enable attribute itself. Both come
    // from the registration calls it makes.
    EXPECT_TRUE(g_valued->c_flags & CLASS_FLAG_PARAMETER);
    EXPECT_NE(class_attr_get(g_valued, gensym("parameter_enable")), nullptr);
    Valued *x = make();
    EXPECT_EQ(param(x), nullptr); // saved settings only, until the mode is switched on
    // Asking with 1 makes the object even while the mode is off. It starts as a Blob with
    // type_enabled 2, which later tests build on.
    t_param_object *p = object_parameter_lookup(&x->ob, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, PARAM_TYPE_BLOB);
    EXPECT_EQ(p->type_enabled, 2);
}

// With the mode off, "int 5" goes straight to the real method. With it on, pre sees 5 and returns
// 7, and both real and post get 7. The float and anything methods were added without flags, so
// only their real method runs.
TEST_F(OwnerSide, ReplacementMethodsRunPreRealPost)
{
    struct Case {
        bool enabled;
        const char *message;
        std::vector<std::string> calls;
        const char *valueof; // null: not touched
    };
    const Case cases[] = {
        {false, "int 5", {"real 5"}, nullptr},
        {true, "int 5", {"pre 5", "real 7", "post 7"}, nullptr},
        {true, "float 0.25", {"real 0.25"}, "0.25"},
        {true, "list 1 2 3", {"real list 3"}, "1. 2. 3."},
        {true, "set 4", {"real set 1"}, "set 4"},
    };
    for (const Case &c : cases) {
        Valued *x = make();
        object_attr_setlong(x, gensym("parameter_enable"), c.enabled ? 1 : 0);
        x->value = -1;
        t_param_object *p = param(x);
        // The case with the mode off has no parameter, so p is null there. The others are marked
        // ready by hand, because nothing loads a patcher here.
        if (p)
            p->ready = 1;
        // Cleared only after the setup, so that anything logged while the mode was switched on
        // does not count.
        x->calls->clear();
        long ac = 0;
        t_atom *av = nullptr;
        ASSERT_EQ(atom_setparse(&ac, &av, c.message), ZOV_ERR_NONE);
        // The parsed text starts with the selector, so the arguments are the ac - 1 atoms from av
        // + 1.
        object_method_typed(x, atom_getsym(av), ac - 1, av + 1, nullptr);
        sysmem_freeptr(av);
        std::vector<std::string> real;
        // rfind from position 0 is a starts-with test. It splits the log: message methods are
        // compared in exact order, while value calls only need to have happened.
        for (const std::string &s : *x->calls)
            if (s.rfind("setvalueof", 0) != 0)
                real.push_back(s);
        EXPECT_EQ(real, c.calls) << c.message;
        if (!c.valueof)
            continue;
        // A Blob parameter (the class's starting type) hands the atoms to the owner as they are.
        std::vector<std::string> sets;
        for (const std::string &s : *x->calls)
            if (s.rfind("setvalueof", 0) == 0)
                sets.push_back(s);
        EXPECT_FALSE(sets.empty()) << c.message;
    }
}

// The third argument asks for the pre and post methods. With 0 they come back null even though
// "int" has both.
TEST_F(OwnerSide, GetMethodsTable)
{
    method real = nullptr, pre = nullptr, post = nullptr;
    Valued *x = make();
    parameter_get_methods(&x->ob, gensym("int"), 0, &real, &pre, &post);
    EXPECT_EQ(real, asMethod(&realInt));
    EXPECT_EQ(pre, nullptr);
    EXPECT_EQ(post, nullptr);
    parameter_get_methods(&x->ob, gensym("int"), 1, &real, &pre, &post);
    EXPECT_EQ(pre, asMethod(&preInt));
    EXPECT_EQ(post, asMethod(&postInt));
    // A message without its own entry takes the one for "anything".
    parameter_get_methods(&x->ob, gensym("frobnicate"), 1, &real, &pre, &post);
    EXPECT_EQ(real, asMethod(&realAnything));

    t_class *c = class_new("fbplainmethods", asMethod(&valuedNew), nullptr, sizeof(Valued), nullptr, 0, 0);
    EXPECT_EQ(class_parameter_addmethod(nullptr, asMethod(&realInt), "int", 0, ATOM_LONG, 0), -2);
    // The plain flag stores the given method itself as the message's function. Without it, as for
    // "eight" below, the class gets a wrapper, and the given method is reached through
    // parameter_get_methods.
    EXPECT_EQ(class_parameter_addmethod(c, asMethod(&realInt), "int", PARAM_METHOD_PLAIN, ATOM_LONG, 0), 0);
    // Eight codes: the record keeps the first seven.
    EXPECT_EQ(class_parameter_addmethod(c, asMethod(&realAnything), "eight", 0, 1, 1, 1, 1, 1, 1, 1, 1, 0), 0);
    t_messlist *m = class_mess(c, gensym("int"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_fun, asMethod(&realInt));
    t_messlist *eight = class_mess(c, gensym("eight"));
    ASSERT_NE(eight, nullptr);
    EXPECT_EQ(eight->m_fun, asMethod(&parameter_default_anything));
    // The length of 8 is given on both sides so that the closing zero is compared too: seven codes
    // of 1, then 0 where the eighth would have been.
    EXPECT_EQ(std::string(eight->m_type, 8), std::string("\1\1\1\1\1\1\1\0", 8));
    // This class was never registered, so the test still owns it and frees it.
    object_free(c);
}

TEST_F(OwnerSide, SwitchingOnMakesValueAttributeAndCopies)
{
    Valued *x = enabledOwner();
    t_param_object *p = param(x);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->enabled, 1);
    // The type is set first and the copies are added after it, because which settings get a copy
    // depends on the type.
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_FLOAT);
    object_parameter_add_dummy_attrs(&x->ob);
    EXPECT_NE(p->valueattr, nullptr);
    EXPECT_EQ(object_parameter_is_parameter(&x->ob), 1);
    for (const char *made : {"valueof", "annotation_name", "_parameter_longname", "_parameter_range",
                             "_parameter_initial", "_parameter_order", "_parameter_type"})
        EXPECT_TRUE(hasAttr(x, made)) << made;
    for (const char *absent : {"_parameter_mmin", "_parameter_mapping_index", "_parameter_lval", "_parameter_mmax"})
        EXPECT_FALSE(hasAttr(x, absent)) << absent;
    // The sub-attributes keep the parameter's starting type-enabled value.
    EXPECT_EQ(object_attr_getlong(p->valueattr, gensym("parameter_type_enable")), 2);

    // Off keeps the parameter object; on again finds the same one with its settings.
    object_attr_setlong(p, gensym("parameter_order"), 4);
    object_attr_setlong(x, gensym("parameter_enable"), 0);
    EXPECT_FALSE(hasAttr(x, "valueof"));
    EXPECT_FALSE(hasAttr(x, "_parameter_longname"));
    // The bogus field marks a parameter object that is kept while its owner's mode is off. It goes
    // from 1 back to 0 when the mode returns, and the order 4 set before is still there.
    EXPECT_EQ(p->bogus, 1);
    EXPECT_EQ(object_parameter_is_parameter(&x->ob), 0);
    object_attr_setlong(x, gensym("parameter_enable"), 1);
    EXPECT_EQ(param(x), p);
    EXPECT_EQ(p->bogus, 0);
    EXPECT_EQ(p->order, 4);
    EXPECT_TRUE(hasAttr(x, "_parameter_longname"));
}

// Blob offers names, order, initial and visibility settings but nothing numeric. File has fewer
// still, without short name or visibility. Float adds range, exponent and steps, while its stored
// minimum gets no copy.
TEST_F(OwnerSide, CopiesFollowTheType)
{
    struct Case {
        long type;
        std::vector<const char *> present, absent;
    };
    const Case cases[] = {
        {PARAM_TYPE_BLOB,
         {"_parameter_order", "_parameter_longname", "_parameter_shortname", "_parameter_initial_enable",
          "_parameter_initial", "_parameter_invisible"},
         {"_parameter_range", "_parameter_unitstyle", "_parameter_exponent"}},
        {PARAM_TYPE_FILE,
         {"_parameter_order", "_parameter_longname", "_parameter_initial"},
         {"_parameter_shortname", "_parameter_invisible", "_parameter_range"}},
        {PARAM_TYPE_FLOAT, {"_parameter_range", "_parameter_exponent", "_parameter_steps"}, {"_parameter_mmin"}},
    };
    for (const Case &c : cases) {
        Valued *x = enabledOwner();
        t_param_object *p = param(x);
        object_attr_setlong(p, gensym("parameter_type"), c.type);
        // The copies made when the mode was switched on belong to the starting type, Blob.
        // Removing and adding them again gives the set for c.type.
        object_parameter_remove_dummy_attrs(&x->ob);
        object_parameter_add_dummy_attrs(&x->ob);
        for (const char *name : c.present)
            EXPECT_TRUE(hasAttr(x, name)) << c.type << " " << name;
        for (const char *name : c.absent)
            EXPECT_FALSE(hasAttr(x, name)) << c.type << " " << name;
    }
}

TEST_F(OwnerSide, AccessorsReachTheParameter)
{
    Valued *x = enabledOwner();
    t_param_object *p = param(x);
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_FLOAT);
    t_object *va = p->valueattr;

    // A copy reaches the setting and marks an indexed parameter dirty.
    p->index = 2;
    object_attr_setlong(x, gensym("_parameter_order"), 3);
    EXPECT_EQ(p->order, 3);
    EXPECT_EQ(p->dirty, 1);
    EXPECT_EQ(object_attr_getlong(x, gensym("_parameter_order")), 3);

    // Type through the value attribute: refused while only Float/Int/Enum are offered.
    object_attr_setlong(va, gensym("parameter_type_enable"), 1);
    object_attr_setlong(va, gensym("parameter_type"), PARAM_TYPE_BLOB);
    EXPECT_EQ(p->type, PARAM_TYPE_FLOAT);
    object_attr_setlong(va, gensym("parameter_type_enable"), 2);
    // This is the same write that was refused above. It succeeds now only because type_enable was
    // raised to 2 first.
    object_attr_setlong(va, gensym("parameter_type"), PARAM_TYPE_BLOB);
    EXPECT_EQ(p->type, PARAM_TYPE_BLOB);
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_FLOAT);

    // Type enable also decides whether the owner has a type copy at all: 0 removes it, and 2
    // brings it back with four choices.
    object_attr_setlong(va, gensym("parameter_type_enable"), 0);
    EXPECT_FALSE(hasAttr(x, "_parameter_type"));
    object_attr_setlong(va, gensym("parameter_type_enable"), 2);
    ASSERT_TRUE(hasAttr(x, "_parameter_type"));
    long ac = 0;
    t_atom *av = nullptr;
    object_attr_attr_getvalueof(&x->ob, gensym("_parameter_type"), gensym("enumvals"), &ac, &av);
    EXPECT_EQ(ac, 4);
    sysmem_freeptr(av);

    // Initial editable adds and removes its copy.
    object_attr_setlong(va, gensym("parameter_initial_editable"), 0);
    EXPECT_FALSE(hasAttr(x, "_parameter_initial"));
    EXPECT_EQ(object_attr_getlong(va, gensym("parameter_initial_editable")), 0);
    object_attr_setlong(va, gensym("parameter_initial_editable"), 1);
    EXPECT_TRUE(hasAttr(x, "_parameter_initial"));

    // An Enum parameter's stored minimum, not 0.
    object_attr_setfloat(p, gensym("parameter_mmin"), 3);
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_ENUM);
    EXPECT_EQ(object_attr_getfloat(va, gensym("parameter_mmin")), 3);
}

// The settings lie two levels down, at saved_attribute_attributes, then valueof, while the box's
// own "valueof" holds the value 3. Processing returns a copy of the settings and removes the value
// entry from the box.
TEST_F(OwnerSide, SavedSettingsFromTheBoxDictionary)
{
    t_dictionary *box = dictionary_new();
    t_dictionary *attrs = dictionary_new();
    t_dictionary *valueof = dictionary_new();
    dictionary_appendlong(valueof, gensym("parameter_speedlim"), 0);
    dictionary_appendsym(valueof, gensym("parameter_longname"), gensym("knob"));
    dictionary_appendlong(valueof, gensym("parameter_type"), PARAM_TYPE_FLOAT);
    dictionary_appendfloat(valueof, gensym("parameter_mmax"), 10);
    dictionary_appenddictionary(attrs, gensym("valueof"), reinterpret_cast<t_object *>(valueof));
    dictionary_appenddictionary(box, gensym("saved_attribute_attributes"), reinterpret_cast<t_object *>(attrs));
    dictionary_appendfloat(box, gensym("valueof"), 3);

    Valued *x = make();
    t_dictionary *kept = object_parameter_do_dictionary_process(&x->ob, box);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(dictionary_hasentry(box, gensym("valueof")));
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(dictionary_getatoms(kept, gensym("parameter_speedlim"), &ac, &av), ZOV_ERR_NONE);
    EXPECT_EQ(atom_gettype(av), ATOM_LONG); // the copy keeps 0
    // The nested dictionary was put in by pointer, so the change shows here: the original 0 has
    // become the float 1.0, while the copy still holds the integer 0.
    ASSERT_EQ(dictionary_getatoms(valueof, gensym("parameter_speedlim"), &ac, &av), ZOV_ERR_NONE);
    EXPECT_EQ(atom_gettype(av), ATOM_FLOAT);
    EXPECT_EQ(atom_getfloat(av), 1.0);
    object_free(kept);

    // The settings the owner keeps reach the parameter object when it is made.
    gensym("#D")->s_thing = reinterpret_cast<t_object *>(box);
    Valued *y = make();
    gensym("#D")->s_thing = nullptr;
    t_param_object *p = object_parameter_lookup(&y->ob, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, PARAM_TYPE_FLOAT);
    EXPECT_EQ(p->mmax, 10);
    EXPECT_STREQ(p->longname->s_name, "knob");
    EXPECT_EQ(p->type_enabled, 2);
    // Frees the nested attrs and valueof dictionaries as well, since a dictionary owns the ones
    // appended to it. They must not be freed separately.
    object_free(box);
}

TEST_F(OwnerSide, ValueSetModes)
{
    t_object *pat = patcher();
    Valued *x = make();
    // The patcher is stored before the mode goes on, because the owner reaches its hub through
    // "#P". The hub itself is made further down, by asking for it with 1.
    object_obex_store(x, gensym("#P"), pat);
    object_attr_setlong(x, gensym("parameter_enable"), 1);
    t_param_object *p = param(x);
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_FLOAT);
    // A limit of 0 lets each set reach the owner at once, so x->value can be checked without
    // running the scheduler.
    object_attr_setfloat(p, gensym("parameter_speedlim"), 0);
    t_atom range[2];
    atom_setfloat(range, 0);
    atom_setfloat(range + 1, 100);
    object_attr_setvalueof(p, gensym("parameter_range"), 2, range);
    p->ready = 1;
    parameter_get_hub_for_patcher(pat, 1);
    ASSERT_NE(object_parameter_get_hub(&x->ob), nullptr);

    double norm = 0.25, real = 0;
    // Mode 0 takes the normalised value and fills in the real one: 0.25 of the range 0 to 100 is
    // 25. Mode 1 goes the other way and clips first, so 250 becomes 100 and norm comes back as 1.
    EXPECT_EQ(object_parameter_value_set(&x->ob, 0, &norm, &real, 0), 0);
    EXPECT_DOUBLE_EQ(p->autoval, 25);
    EXPECT_DOUBLE_EQ(x->value, 25);
    EXPECT_DOUBLE_EQ(real, 25);
    real = 250;
    EXPECT_EQ(object_parameter_value_set(&x->ob, 1, &norm, &real, 0), 0);
    EXPECT_DOUBLE_EQ(p->autoval, 100);
    EXPECT_DOUBLE_EQ(norm, 1.0);
    // No notify: the parameter moves, the owner is not told.
    const size_t before = x->calls->size();
    real = 40;
    EXPECT_EQ(object_parameter_value_set(&x->ob, 4, &norm, &real, 0), 0);
    EXPECT_DOUBLE_EQ(p->lval, 40);
    EXPECT_EQ(x->calls->size(), before);
    double out = -1;
    // The third argument picks the scale: 0 gives the normalised 40 / 100 = 0.4, and 1 gives the
    // real 40.
    object_parameter_value_get(&x->ob, 0, 0, &out);
    EXPECT_DOUBLE_EQ(out, 0.4);
    object_parameter_value_get(&x->ob, 0, 1, &out);
    EXPECT_DOUBLE_EQ(out, 40);
    EXPECT_EQ(object_parameter_value_set(&x->ob, 7, &norm, &real, 0), 0);

    // The owner's own change travels to the parameter and comes back.
    x->value = 60;
    object_parameter_value_changed(&x->ob, 0);
    EXPECT_DOUBLE_EQ(p->lval, 60);
    EXPECT_EQ(x->calls->back(), "setvalueof 60");

    // Int: the value attribute reads the owner's value rounded down.
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_INT);
    x->value = 3.7;
    EXPECT_EQ(object_attr_getfloat(x, gensym("valueof")), 3);

    // Blob and File cannot be set from a normalised value.
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_BLOB);
    EXPECT_EQ(object_parameter_value_set(&x->ob, 0, &norm, &real, 0), -1);
    object_attr_setlong(x, gensym("parameter_enable"), 0);
}

TEST_F(OwnerSide, EnumNormalisedAndRestoreChain)
{
    t_object *pat = patcher();
    Valued *x = make();
    object_obex_store(x, gensym("#P"), pat);
    parameter_get_hub_for_patcher(pat, 1);
    object_attr_setlong(x, gensym("parameter_enable"), 1);
    t_param_object *p = param(x);
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_ENUM);
    long ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, "a b c d");
    object_attr_setvalueof(p, gensym("parameter_enum"), ac, av);
    sysmem_freeptr(av);
    p->lval = 2;
    double norm = -1, real = -1;
    // Mode 2 reads the current value instead of setting one. Four names give the indices 0 to 3,
    // so index 2 is 2 / 3 of the way.
    EXPECT_EQ(object_parameter_value_set(&x->ob, 2, &norm, &real, 0), 0);
    EXPECT_DOUBLE_EQ(norm, 2.0 / 3.0);

    t_object *device = newDevice("zfu_device");
    made_.push_back(device);
    EXPECT_EQ(object_parameter_is_in_endrestorepreset(device), 0);
    // The restore context names the device, and the set context inside it names none. The answer
    // is still 1, so the whole chain is searched, not just the innermost context. Each begin needs
    // its own end.
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_RESTORE, 0, device);
    eventcontext_begin(EVENTCONTEXT_CLASS_PARAMETER, PARAM_CONTEXT_SET, 0, nullptr);
    EXPECT_EQ(object_parameter_is_in_endrestorepreset(device), 1);
    eventcontext_end();
    eventcontext_end();
    EXPECT_EQ(object_parameter_is_in_endrestorepreset(device), 0);
    object_parameter_uvra_gesture_begin(device);
    // The call is deferred, so nothing may have arrived yet. The empty check comes first because
    // back() on an empty vector is undefined.
    EXPECT_TRUE(deviceCalls(device).empty() || deviceCalls(device).back().rfind("begingesture", 0) != 0);
    runQueues();
    ASSERT_FALSE(deviceCalls(device).empty());
    EXPECT_EQ(deviceCalls(device).back().rfind("begingesture", 0), 0u);
    // A device freed while its gesture waits is not called (the address sanitizer watches).
    t_object *gone = newDevice("uvraowner");
    object_parameter_uvra_gesture_begin(gone);
    object_free(gone);
    runQueues();
    object_attr_setlong(x, gensym("parameter_enable"), 0);
}

TEST_F(OwnerSide, ContextMenuGoesToTheHostDeviceWhenAutomated)
{
    Valued *x = enabledOwner();
    t_param_object *p = param(x);
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_FLOAT);
    object_parameter_add_dummy_attrs(&x->ob);
    t_object *holder = patcher();
    t_object *device = newDevice("zfu_device");
    made_.insert(made_.begin(), device);
    attachDevice(holder, device);
    // Stored as a reference, so freeing the owner does not free the patcher, which has its own
    // entry in made_.
    object_obex_storeflags(&x->ob, gensym("#P"), holder, OBJ_FLAG_REF);
    // Visibility alone is not enough: the parameter counts as automated here only when its index
    // is also 0 or more. The loop runs once with -1 and once with 2.
    p->invisible = PARAM_VIS_AUTOMATED;
    for (long index : {-1L, 2L}) {
        SCOPED_TRACE(index);
        p->index = index;
        deviceCalls(device).clear();
        // Starts out non-null, so the null expected for the case with index -1 proves that the
        // call cleared it.
        void *items = &items;
        const long answer = object_parameter_getcontextmenuitems(&x->ob, &items, 4, 5, 6);
        object_parameter_contextaction(&x->ob, 9);
        if (index < 0) { // not automated: no items, but the action still reaches the device
            EXPECT_EQ(answer, 0);
            EXPECT_EQ(items, nullptr);
            EXPECT_EQ(deviceCalls(device), (std::vector<std::string>{"contextmenu_action -1 9"}));
        } else {
            EXPECT_EQ(answer, 3);
            EXPECT_EQ(items, device);
            EXPECT_EQ(deviceCalls(device),
                      (std::vector<std::string>{"contextmenu_items 2 4 5 6", "contextmenu_action 2 9"}));
        }
    }
    object_obex_chuck(&x->ob, gensym("#P"));
    object_attr_setlong(x, gensym("parameter_enable"), 0);
}

/* A device that answers its menu items the way a locked box asks for them: the count in the
   first out value, the items and their check flags in the arrays after it. */
long g_menuDeviceCount = 0;
// Writes two entries whatever count it reports, so both arrays need room for two. That lets a test
// claim 1000 or -5 items without the device really writing that many.
void *menuDeviceItems(t_object *, void *, void **count, void *items, void *, void *checks)
{
    auto *out = static_cast<t_symbol **>(items);
    auto *flags = static_cast<char *>(checks);
    out[0] = gensym("Map");
    out[1] = gensym("Unmap");
    flags[0] = 1;
    flags[1] = 0;
    *count = reinterpret_cast<void *>(static_cast<t_ptr_int>(g_menuDeviceCount));
    return nullptr;
}

TEST_F(OwnerSide, ALockedBoxsMenuTakesTheDevicesItemsAndTheirChecksWithinItsRoom)
{
    // A static local runs its initialiser once, so the class is registered a single time even if
    // the test is repeated in one process.
    static t_class *menuDevice = [] {
        t_class *c = class_new("zfu_menudevice", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        class_addmethod(c, zov::asMethod(&menuDeviceItems), "contextmenu_items", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        return c;
    }();
    Valued *x = enabledOwner();
    t_param_object *p = param(x);
    object_attr_setlong(p, gensym("parameter_type"), PARAM_TYPE_FLOAT);
    object_parameter_add_dummy_attrs(&x->ob);
    t_object *holder = patcher();
    t_object *device = static_cast<t_object *>(object_alloc(menuDevice));
    attachDevice(holder, device);
    object_obex_storeflags(&x->ob, gensym("#P"), holder, OBJ_FLAG_REF);
    p->invisible = PARAM_VIS_AUTOMATED;
    p->index = 2;
    struct Case {
        long answered, room, count;
    };
    // The result is the device's count held between 0 and the room: 1000 becomes 256, 2 in a room
    // of 1 becomes 1, and -5 becomes 0.
    for (const Case &c : {Case{2, 256, 2}, Case{1000, 256, 256}, Case{2, 1, 1}, Case{-5, 256, 0}}) {
        SCOPED_TRACE(c.answered);
        g_menuDeviceCount = c.answered;
        t_symbol *items[256] = {};
        char checks[256] = {};
        EXPECT_EQ(object_parameter_boxmenuitems(&x->ob, items, checks, c.room), c.count);
        EXPECT_EQ(items[0], gensym("Map"));
        EXPECT_EQ(checks[0], 1);
        EXPECT_EQ(checks[1], 0);
    }
    p->index = -1; // not automated: the device is not asked
    t_symbol *items[4] = {};
    char checks[4] = {};
    EXPECT_EQ(object_parameter_boxmenuitems(&x->ob, items, checks, 4), 0);
    EXPECT_EQ(items[0], nullptr);
    object_obex_chuck(&x->ob, gensym("#P"));
    object_attr_setlong(x, gensym("parameter_enable"), 0);
    // The device is not in made_, so the test frees it. The holder must let go of it first, as it
    // lives on until teardown.
    object_obex_chuck(holder, gensym("##plugdevice##"));
    object_free(device);
}

TEST_F(OwnerSide, NumberedProperties)
{
    Valued *x = enabledOwner();
    t_param_object *p = param(x);
    long ac = 0;
    t_atom *av = nullptr;
    // These numbers are turned down for reading and writing alike. The device state below is
    // different: it is a known property, but it cannot be set.
    for (long refused : {19L, 38L, -1L}) {
        EXPECT_EQ(object_parameter_getinfo(&x->ob, refused, &ac, &av), -1) << refused;
        t_atom a = zov::longAtom(1);
        EXPECT_EQ(object_parameter_setinfo(&x->ob, refused, 1, &a), -1) << refused;
    }
    t_atom a = zov::longAtom(1);
    EXPECT_EQ(object_parameter_setinfo(&x->ob, PARAM_PROPERTY_DEVICESTATE, 1, &a), -1);
    // Property 22 accepts the call and returns 0, yet focus stays 0. A result of 0 therefore does
    // not prove that a field changed.
    EXPECT_EQ(object_parameter_setinfo(&x->ob, 22, 1, &a), 0);
    EXPECT_EQ(p->focus, 0);
    t_atom order = zov::longAtom(6);
    EXPECT_EQ(object_parameter_setinfo(&x->ob, 3, 1, &order), 0);
    EXPECT_EQ(p->order, 6);
    ASSERT_EQ(object_parameter_getinfo(&x->ob, 3, &ac, &av), 0);
    EXPECT_EQ(atom_getlong(av), 6);
    sysmem_freeptr(av);

    t_parameter_notify_data info{};
    t_atom name = zov::symbolAtom(gensym("volume"));
    object_attr_setvalueof(p, gensym("parameter_longname"), 1, &name);
    // Returns 1 when the changed attribute has a property number, here 4 for the long name, and
    // fills in the new value. The atoms then belong to the caller, who frees them below.
    EXPECT_EQ(object_parameter_notify(&x->ob, nullptr, gensym("attr_modified"), p,
                                      object_attr_get(reinterpret_cast<t_object *>(p), gensym("parameter_longname")),
                                      &info),
              1);
    EXPECT_EQ(info.property, 4);
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(atom_getsym(info.atoms), gensym("volume"));
    sysmem_freeptr(info.atoms);
    // The type-enable attribute has no number, so the answer is 0 and property is set to -1 rather
    // than left at 4.
    EXPECT_EQ(object_parameter_notify(&x->ob, nullptr, gensym("attr_modified"), p,
                                      object_attr_get(reinterpret_cast<t_object *>(p), gensym("parameter_type_enable")),
                                      &info),
              0);
    EXPECT_EQ(info.property, -1);
    // The attribute is a numbered one this time, but the sender is the owner instead of its
    // parameter, so the notification is not taken.
    EXPECT_EQ(object_parameter_notify(&x->ob, nullptr, gensym("attr_modified"), x,
                                      object_attr_get(reinterpret_cast<t_object *>(p), gensym("parameter_longname")),
                                      &info),
              0);
    // Mode off: refused, except the device state while there is a hub.
    object_attr_setlong(x, gensym("parameter_enable"), 0);
    EXPECT_EQ(object_parameter_getinfo(&x->ob, 3, &ac, &av), -1);
}

TEST_F(OwnerSide, ColoursByName)
{
    t_jrgba c{};
    const t_symbol *table = gensym("uvra_current_colors");
    // The colour table hangs on a global symbol. It is set aside so that the built-in colours
    // answer, and put back at the end. Only EXPECT checks stand in between, because a failed
    // ASSERT would return before the restore.
    t_object *saved = static_cast<t_object *>(table->s_thing);
    gensym("uvra_current_colors")->s_thing = nullptr;
    EXPECT_EQ(object_parameter_color_get(nullptr, gensym("value_bar"), &c), 0);
    EXPECT_NEAR(c.red, 0.94902, 1e-9);
    EXPECT_NEAR(c.green, 0.376471, 1e-9);
    EXPECT_EQ(c.blue, 0);
    EXPECT_EQ(c.alpha, 1);
    // Zeroed again so that the alpha of 1 must come from the failing call: an unknown name returns
    // -1 but still fills in opaque black.
    c = {};
    EXPECT_EQ(object_parameter_color_get(nullptr, gensym("unknown"), &c), -1);
    EXPECT_EQ(c.alpha, 1);
    EXPECT_EQ(c.red, 0);
    gensym("uvra_current_colors")->s_thing = saved;
}

} // namespace
} // namespace zovtest

namespace zovtest {
namespace {

// Adds nothing to the fixture. It only gives the tests that need pasted boxes a suite name of
// their own.
class OwnerSideNames : public OwnerSide {};

TEST_F(OwnerSideNames, LinkedNamesFollowTheScriptingName)
{
    t_jpatcher *pat = reinterpret_cast<t_jpatcher *>(patcher());
    // The objectname line names the box just before it, so only the first of the two boxes is
    // called "plain".
    pasteText(pat, "#P newex 0 0 60 196617 oldthing; #P objectname plain; #P newex 0 0 60 196617 oldthing;", false);
    t_object *box = jpatcher_getnamedbox(pat, gensym("plain"));
    ASSERT_NE(box, nullptr);
    auto *x = static_cast<Valued *>(object_new(gensym("box"), gensym("fbvalued")));
    made_.push_back(&x->ob);
    object_obex_store(x, gensym("#P"), &pat->ob);
    // The scripting name belongs to the box, not to the owner, so the owner needs the box under
    // "#B" before names can be linked.
    object_obex_store(x, gensym("#B"), box);
    object_attr_setlong(x, gensym("parameter_enable"), 1);
    t_param_object *p = object_parameter_lookup(&x->ob, 0);
    ASSERT_NE(p, nullptr);
    t_object *va = p->valueattr;

    // Switching link names on with a scripting name gives the long name that text.
    object_attr_setlong(va, gensym("parameter_linknames"), 1);
    EXPECT_STREQ(p->longname->s_name, "plain");
    // A new scripting name set through the parameter becomes the long name too.
    t_atom a = zov::symbolAtom(gensym("renamed"));
    object_attr_setvalueof(va, gensym("parameter_scriptname"), 1, &a);
    EXPECT_EQ(jbox_get_varname(box), gensym("renamed"));
    EXPECT_STREQ(p->longname->s_name, "renamed");
    // No atoms leave an existing scripting name alone.
    object_attr_setvalueof(va, gensym("parameter_scriptname"), 0, nullptr);
    EXPECT_EQ(jbox_get_varname(box), gensym("renamed"));
    object_attr_setlong(x, gensym("parameter_enable"), 0);
}

TEST_F(OwnerSideNames, PathThroughSubpatchers)
{
    t_jpatcher *pat = reinterpret_cast<t_jpatcher *>(patcher());
    pasteText(pat,
              "#N vpatcher 0 0 10 10; #P newex 0 0 60 196617 oldthing; #P objectname leaf; #P pop;"
              " #P newobj 0 0 40 196617 p; #P objectname mid;",
              false);
    t_object *mid = jpatcher_getnamedbox(pat, gensym("mid"));
    ASSERT_NE(mid, nullptr);
    // The object inside the "mid" box is the subpatcher itself. The leaf has to be looked up
    // there, since the outer patcher does not list it.
    auto *inner = reinterpret_cast<t_jpatcher *>(jbox_get_object(mid));
    t_object *leaf = jpatcher_getnamedbox(inner, gensym("leaf"));
    ASSERT_NE(leaf, nullptr);
    auto *x = static_cast<Valued *>(object_new(gensym("box"), gensym("fbvalued")));
    made_.push_back(&x->ob);
    object_obex_store(x, gensym("#P"), &inner->ob);
    object_obex_store(x, gensym("#B"), leaf);
    object_attr_setlong(x, gensym("parameter_enable"), 1);
    t_param_object *p = object_parameter_lookup(&x->ob, 0);
    long ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(object_attr_getvalueof(p->valueattr, gensym("parameter_path"), &ac, &av), ZOV_ERR_NONE);
    ASSERT_EQ(ac, 1);
    // The path is built from box ids, not scripting names, with the outermost box first and "::"
    // between the levels.
    const std::string expected = std::string(jbox_get_id(mid)->s_name) + "::" + jbox_get_id(leaf)->s_name;
    EXPECT_EQ(std::string(atom_getsym(av)->s_name), expected);
    sysmem_freeptr(av);
    object_attr_setlong(x, gensym("parameter_enable"), 0);
}

} // namespace
} // namespace zovtest

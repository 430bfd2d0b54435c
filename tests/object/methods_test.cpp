/*
 * Checks how message records are added to a class, replaced, and found again by name. Each test
 * builds its own class under a uniqueName, adds to it through class_addmethod or a sibling call,
 * and reads the result back from c_messlist or a lookup function. Two tests also call
 * class_register and compare lookups before and after it. The override test swaps the object seams
 * and puts the saved ones back before freeing its classes.
 */
#include <vector>

#include "object/methodobject.h"
#include "object/objectseams.h"
#include "objecttest.h"

namespace {

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

// The two functions return distinct non-null values, so the result of a call shows which one ran.
// The pointers are only compared, never dereferenced.
void *first(void *) { return reinterpret_cast<void *>(1); }
void *second(void *) { return reinterpret_cast<void *>(2); }

int recordsNamed(t_class *c, t_symbol *s)
{
    int count = 0;
    // Record 0 is skipped and a null m_sym ends the list, so the walk relies on that terminator
    // and not on c_messcount. A duplicated name would give a count above 1.
    for (t_messlist *m = c->c_messlist + 1; m->m_sym; ++m)
        count += m->m_sym == s;
    return count;
}

class MethodLists : public ObjectSystemTest {};

TEST_F(MethodLists, EachArgumentTypeIsKeptAndSevenAreReported)
{
    t_class *c = zovtest::newPlainClass(uniqueName("types"));
    ASSERT_EQ(class_addmethod(c, asMethod(first), "six", ATOM_LONG, ATOM_FLOAT, ATOM_SYMBOL, ATOM_OBJECT,
                              ATOM_LONG_OPT, ATOM_FLOAT_OPT, 0),
              0);
    EXPECT_TRUE(consoleTexts().empty());
    // With one type more than above, the call still returns 0 and keeps all seven types; the
    // console message is the only sign of the excess.
    ASSERT_EQ(class_addmethod(c, asMethod(first), "seven", ATOM_LONG, ATOM_FLOAT, ATOM_SYMBOL, ATOM_OBJECT,
                              ATOM_LONG_OPT, ATOM_FLOAT_OPT, ATOM_SYMBOL_OPT, 0),
              0);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"class_addmethod: too many args!"});

    EXPECT_STREQ(class_fastmess(c, gensym("six"))->m_type, "\x01\x02\x03\x04\x05\x06");
    t_messlist *seven = class_fastmess(c, gensym("seven"));
    EXPECT_STREQ(seven->m_type, "\x01\x02\x03\x04\x05\x06\x07");
    // Seven type bytes fill m_type[0] to m_type[6], so the terminating zero has to sit at index 7.
    EXPECT_EQ(seven->m_type[7], 0);
    class_free(c);
}

TEST_F(MethodLists, AddingANameAgainReplacesItsRecord)
{
    t_class *c = zovtest::newPlainClass(uniqueName("replace"));
    class_addmethod(c, asMethod(first), "bang", 0);
    class_addmethod(c, asMethod(first), "other", ATOM_LONG, 0);
    class_addmethod(c, asMethod(second), "bang", ATOM_FLOAT, 0);
    EXPECT_EQ(recordsNamed(c, gensym("bang")), 1);
    // A plain class starts with three records, as the fixed-list test below also sees, so "bang"
    // and "other" make 5 and the second "bang" adds none.
    EXPECT_EQ(c->c_messcount, 5);
    t_messlist *bang = class_fastmess(c, gensym("bang"));
    EXPECT_EQ(bang->m_fun, asMethod(second));
    EXPECT_STREQ(bang->m_type, "\x02");

    auto *x = object_alloc(c);
    EXPECT_EQ(object_method(x, gensym("bang")), reinterpret_cast<void *>(2));
    object_free(x);
    class_free(c);
}

TEST_F(MethodLists, MethodObjectsAppearWithRegistration)
{
    t_class *c = zovtest::newPlainClass(uniqueName("methodobjects"));
    class_addmethod(c, asMethod(first), "bang", 0);
    // Before registration the record is in the list but has no method object to hand out; one can
    // be fetched only after class_register.
    EXPECT_EQ(class_getmethod_object(c, gensym("bang")), nullptr);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    auto *mo = reinterpret_cast<t_method_object *>(class_getmethod_object(c, gensym("bang")));
    ASSERT_NE(mo, nullptr);
    EXPECT_EQ(object_classname(mo), gensym("method_object"));
    EXPECT_EQ(method_object_getname(mo), gensym("bang"));
    EXPECT_EQ(method_object_getmethod(mo), asMethod(first));
}

TEST_F(MethodLists, LargeRegisteredClassesFindMessagesThroughTheTable)
{
    t_class *c = zovtest::newPlainClass(uniqueName("large"));
    // Three starting records, 19 fillers and "target" give 23, above the 21 asserted below. Only
    // "target" uses second, so m_fun tells it from the fillers.
    for (int i = 0; i < 19; ++i)
        class_addmethod(c, asMethod(first), uniqueName("m").c_str(), 0);
    class_addmethod(c, asMethod(second), "target", 0);
    ASSERT_GE(c->c_messcount, 21);

    auto inList = [c](t_messlist *m) { return m >= c->c_messlist && m < c->c_messlist + c->c_messcount; };
    EXPECT_TRUE(inList(class_fastmess(c, gensym("target"))));
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    t_messlist *found = class_fastmess(c, gensym("target"));
    ASSERT_NE(found, nullptr);
    // After registration the hit lies outside c_messlist, so a found record cannot be assumed to
    // have a list index. "classname" still resolves to list record 1.
    EXPECT_FALSE(inList(found));
    EXPECT_EQ(found->m_fun, asMethod(second));
    EXPECT_EQ(class_fastmess(c, gensym("classname")), &c->c_messlist[1]);
    EXPECT_EQ(class_fastmess(c, gensym("absent")), nullptr);
}

struct OverrideRecord {
    t_object *newMethod;
    t_object *oldMethod;
};
std::vector<OverrideRecord> g_overrides;

TEST_F(MethodLists, ReplacingAnInheritedMethodMarksItOverridden)
{
    zov::ObjectSeams seams = zov::objectSeams();
    // Starting from a copy keeps the other seams as they were; only markOverridden is replaced.
    zov::ObjectSeams recording = seams;
    recording.markOverridden = [](t_object *n, t_object *o) { g_overrides.push_back({n, o}); };
    zov::setObjectSeams(recording);
    g_overrides.clear();

    t_class *base = zovtest::newPlainClass(uniqueName("base"));
    t_class *derived = zovtest::newPlainClass(uniqueName("derived"));
    derived->c_superclass = base;
    // Neither replacing "bang" within base nor adding it to derived for the first time is
    // reported. Replacing derived's own entry while base also has the name is, exactly once.
    class_addmethod(base, asMethod(first), "bang", 0);
    class_addmethod(base, asMethod(second), "bang", 0);
    class_addmethod(derived, asMethod(first), "bang", 0);
    EXPECT_TRUE(g_overrides.empty());

    // The table is fetched before the replacement and read after it, so the lookup also shows that
    // the new method object lands in the same table.
    t_object *before = static_cast<t_object *>(class_extra_lookup(derived, gensym("methods")));
    ASSERT_NE(before, nullptr);
    class_addmethod(derived, asMethod(second), "bang", 0);
    ASSERT_EQ(g_overrides.size(), 1u);
    t_object *now = nullptr;
    hashtab_lookup(reinterpret_cast<t_hashtab *>(before), gensym("bang"), &now);
    EXPECT_EQ(g_overrides[0].newMethod, now);
    EXPECT_NE(g_overrides[0].oldMethod, now);
    zov::setObjectSeams(seams);
    class_free(derived);
    class_free(base);
}

TEST_F(MethodLists, FixedListsTakeOnlyMethodObjects)
{
    t_class *c = zovtest::newPlainClass(uniqueName("fixed"));
    // With this flag set, class_addmethod leaves the list alone: the count stays at its initial 3
    // and the name is not found.
    c->c_flags |= CLASS_FLAG_REGISTERED_FIXED;
    class_addmethod(c, asMethod(first), "bang", 0);
    EXPECT_EQ(c->c_messcount, 3);
    EXPECT_EQ(class_fastmess(c, gensym("bang")), nullptr);
    EXPECT_EQ(class_addmethod(nullptr, asMethod(first), "bang", 0), -2);
    class_free(c);
}

TEST_F(MethodLists, TypedWrappersAndStickyTables)
{
    t_class *c = zovtest::newPlainClass(uniqueName("wrapped"));
    EXPECT_EQ(class_typedwrapper_get(c, gensym("go")), nullptr);
    ASSERT_EQ(class_addtypedwrapper(c, asMethod(first), "go", ATOM_LONG, ATOM_SYMBOL, 0), 0);
    t_messlist *wrapper = class_typedwrapper_get(c, gensym("go"));
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(wrapper->m_type, "\x01\x03");

    t_object *marker = static_cast<t_object *>(object_alloc(zovtest::newPlainClass(uniqueName("marker"))));
    EXPECT_EQ(class_sticky(c, gensym("sticky_attr"), gensym("category"), marker), 0);
    EXPECT_NE(class_extra_lookup(c, gensym("sticky_attr")), nullptr);
    // The marker was stored under "category", yet clearing with "all" removes the whole entry, so
    // the next clear finds nothing and returns -1. A null name gives -2 instead.
    EXPECT_EQ(class_sticky_clear(c, gensym("sticky_attr"), gensym("all")), 0);
    EXPECT_EQ(class_extra_lookup(c, gensym("sticky_attr")), nullptr);
    EXPECT_EQ(class_sticky_clear(c, gensym("sticky_attr"), gensym("category")), -1);
    EXPECT_EQ(class_sticky(c, nullptr, gensym("category"), marker), -2);
    class_free(c);
}

TEST_F(MethodLists, SpecialSelectorsOfClassLookup)
{
    t_class *c = zovtest::newPlainClass(uniqueName("special"));
    EXPECT_EQ(class_method(c, gensym("free")), asMethod(object_free));
    // class_method answers an unknown name or a null class with method_false, not a null pointer.
    // class_mess does the same for a null class, but returns nullptr for an unknown name, which
    // callers must check.
    EXPECT_EQ(class_method(c, gensym("absent")), asMethod(method_false));
    EXPECT_EQ(class_method(nullptr, gensym("bang")), asMethod(method_false));
    EXPECT_EQ(class_mess(c, gensym("free"))->m_fun, asMethod(object_free));
    EXPECT_EQ(class_mess(nullptr, gensym("bang"))->m_fun, asMethod(method_false));
    EXPECT_EQ(class_mess(c, gensym("absent")), nullptr);
    class_free(c);
}

} // namespace

/*
 * Builds a small attribute object and an owner class, then calls the object side by name to check
 * sets, gets, lookups and refusals. For a set or a get, the name leads to the attribute, the
 * attribute hands over setValue or getValue through attrGetmethod, and that accessor works on the
 * value field of the owner. Attributes made by newAttr share these two accessors, so whatever
 * their names they read and write the same field. The fixture gives each test a fresh class with
 * one attribute, level, and one object of that class.
 */
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "objecttest.h"

namespace {

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

/* A small attribute record: it answers the messages the object side asks of attributes and
   keeps its value in one long field of the owning object. */
struct Attr {
    // The header has to stay the first member: newAttr hands out its address as the attribute, and
    // a test casts that pointer back to Attr to read the flags.
    t_object ob;
    t_symbol *name;
    t_atom_long flags;
};

struct AttributeOwner {
    t_object ob;
    t_atom_long value;
};

// With no buffer from the caller, one atom is allocated and the count set to 1; the caller then
// frees it with sysmem_freeptr. A buffer that is passed in needs room for one atom, and its count
// is left as it was.
t_zov_err getValue(AttributeOwner *x, Attr *, long *argc, t_atom **argv)
{
    if (!*argv) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        *argc = 1;
    }
    (*argv)[0].a_type = ATOM_LONG;
    (*argv)[0].a_w.w_long = x->value;
    return 0;
}

t_zov_err setValue(AttributeOwner *x, Attr *, long argc, t_atom *argv)
{
    // An empty list keeps the old value and still answers 0.
    if (argc > 0)
        x->value = argv[0].a_w.w_long;
    return 0;
}

t_symbol *attrGetname(Attr *a) { return a->name; }
// Symbols are compared by pointer, which works because gensym gives the same symbol for the same
// name; a name other than get or set answers null.
method attrGetmethod(Attr *, t_symbol *which)
{
    if (which == gensym("get"))
        return asMethod(getValue);
    return which == gensym("set") ? asMethod(setValue) : nullptr;
}
long attrUsercan(Attr *) { return 1; }
t_atom_long attrGetflags(Attr *a) { return a->flags; }
void attrSetflags(Attr *a, t_atom_long flags) { a->flags = flags; }

t_class *attrClass()
{
    static t_class *c = [] {
        t_class *k = class_new("test_attribute", nullptr, nullptr, sizeof(Attr), nullptr, ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrGetname), "getname", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrGetmethod), "getmethod", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrUsercan), "usercanget", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrUsercan), "usercanset", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrGetflags), "getflags", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, asMethod(attrSetflags), "setflags", ATOM_NOTCALLABLE, 0);
        return k;
    }();
    return c;
}

t_object *newAttr(const char *name)
{
    auto *a = static_cast<Attr *>(object_alloc(attrClass()));
    a->name = gensym(name);
    return &a->ob;
}

class ObjectAttributes : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        cls = class_new(uniqueName("owner").c_str(), nullptr, nullptr, sizeof(AttributeOwner), nullptr, 0);
        attr = newAttr("level");
        ASSERT_EQ(class_addattr(cls, attr), 0);
        x = static_cast<AttributeOwner *>(object_alloc(cls));
    }
    void TearDown() override
    {
        object_free(x);
        class_free(cls);
    }

    t_class *cls = nullptr;
    t_object *attr = nullptr;
    AttributeOwner *x = nullptr;
};

TEST_F(ObjectAttributes, NameSetsAndGetNameReadsThroughTheAttribute)
{
    t_atom seven{};
    seven.a_type = ATOM_LONG;
    seven.a_w.w_long = 7;
    // The set message takes a count and atoms; the count of 1 travels as a pointer because
    // object_method passes pointer-sized words.
    object_method(x, gensym("level"), reinterpret_cast<void *>(1), &seven);
    EXPECT_EQ(x->value, 7);

    long count = 0;
    t_atom *atoms = nullptr;
    // The null atoms pointer makes getValue allocate, which turns the count from 0 to 1 and leaves
    // the atom for the test to free.
    object_method(x, gensym("getlevel"), &count, &atoms);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atoms[0].a_w.w_long, 7);
    sysmem_freeptr(atoms);
}

TEST_F(ObjectAttributes, SetvalueofMarksTheAttributeDirty)
{
    t_atom three{};
    three.a_type = ATOM_LONG;
    three.a_w.w_long = 3;
    EXPECT_EQ(object_attr_setvalueof(x, gensym("level"), 1, &three), 0);
    EXPECT_EQ(x->value, 3);
    EXPECT_EQ(reinterpret_cast<Attr *>(attr)->flags & 0x20000000, 0x20000000);

    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(object_attr_getvalueof(x, gensym("level"), &count, &atoms), 0);
    EXPECT_EQ(atoms[0].a_w.w_long, 3);
    sysmem_freeptr(atoms);
    EXPECT_EQ(object_attr_getvalueof(x, gensym("missing"), &count, &atoms), -1);
}

TEST_F(ObjectAttributes, LookupAndNamesOfClassAttributes)
{
    EXPECT_EQ(object_attr_get(&x->ob, gensym("level")), attr);
    EXPECT_EQ(class_attr_get(cls, gensym("level")), attr);
    EXPECT_EQ(object_attr_get(&x->ob, gensym("missing")), nullptr);
    EXPECT_EQ(object_attr_gettarget(&x->ob, gensym("level")), x);
    EXPECT_EQ(object_attr_usercanset(&x->ob, gensym("level")), 1);
    // attrUsercan answers 1 whatever the attribute, so this 0 has to come from the lookup finding
    // none.
    EXPECT_EQ(object_attr_usercanget(&x->ob, gensym("missing")), 0);

    long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(x, &count, &names), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(names[0], gensym("level"));
    sysmem_freeptr(names);
    EXPECT_EQ(object_getmethod(x, gensym("getlevel")), asMethod(getValue));
}

TEST_F(ObjectAttributes, RegisteredClassFindsAttributesAddedBeforeAndAfterRegistering)
{
    /* A registered class's table is frozen and looked up through an index built on first
       use; an attribute added afterwards must be found too, and nothing else. Registered
       classes stay for the life of the process, so this one is not freed. */
    t_class *reg = class_new(uniqueName("registered_owner").c_str(), nullptr, nullptr, sizeof(AttributeOwner), nullptr, 0);
    t_object *level = newAttr("level");
    ASSERT_EQ(class_addattr(reg, level), 0);
    const std::vector<std::string> early = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"};
    for (const std::string &n : early)
        ASSERT_EQ(class_addattr(reg, newAttr(n.c_str())), 0);
    ASSERT_EQ(class_register(gensym("nobox"), reg), 0);
    auto *o = static_cast<AttributeOwner *>(object_alloc(reg));
    for (const std::string &n : early)
        EXPECT_NE(class_attr_get(reg, gensym(n.c_str())), nullptr) << n;
    EXPECT_EQ(object_attr_get(&o->ob, gensym("level")), level);
    // Looked up once before it is added, so that a remembered miss would show in the lookup after
    // adding.
    EXPECT_EQ(object_attr_get(&o->ob, gensym("late")), nullptr);

    t_object *late = newAttr("late");
    ASSERT_EQ(class_addattr(reg, late), 0);
    EXPECT_EQ(object_attr_get(&o->ob, gensym("late")), late);
    EXPECT_EQ(object_attr_get(&o->ob, gensym("level")), level);
    EXPECT_NE(class_attr_get(reg, gensym("a9")), nullptr);
    EXPECT_EQ(object_attr_get(&o->ob, gensym("missing")), nullptr);

    t_atom four{};
    four.a_type = ATOM_LONG;
    four.a_w.w_long = 4;
    EXPECT_EQ(object_attr_setvalueof(o, gensym("late"), 1, &four), 0);
    EXPECT_EQ(o->value, 4);
    object_free(o);
}

TEST_F(ObjectAttributes, ClassesWithoutAttributeMethodsDoNotAnswerAttributeNames)
{
    // Set after the attribute and the object were made, so the refusal has to be decided when the
    // message is sent.
    cls->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    x->value = 1;
    t_atom nine{};
    nine.a_type = ATOM_LONG;
    nine.a_w.w_long = 9;
    EXPECT_EQ(object_method(x, gensym("level"), reinterpret_cast<void *>(1), &nine), nullptr);
    EXPECT_EQ(x->value, 1);
    // Starts at 5 so that an untouched count can be told from one set to 0.
    long count = 5;
    t_symbol **names = nullptr;
    EXPECT_EQ(object_attr_getnames(x, &count, &names), 0);
    EXPECT_EQ(count, 5);
}

TEST_F(ObjectAttributes, NamelessAttributesAreRefused)
{
    t_object *nameless = newAttr("");
    EXPECT_EQ(class_addattr(cls, nameless), -2);
    // A refused attribute is not taken over by the class, so it is freed here.
    object_free(nameless);
    EXPECT_EQ(class_addattr(nullptr, attr), -2);
    EXPECT_EQ(class_addattr(cls, nullptr), -2);
}

TEST_F(ObjectAttributes, DumpoutWrapAddsAGetMessagePerReadableAttribute)
{
    ASSERT_EQ(class_dumpout_wrap(cls), 0);
    t_messlist *get = class_fastmess(cls, gensym("getlevel"));
    ASSERT_NE(get, nullptr);
    // The added message runs object_attr_dumpout with a variable list, not getValue directly.
    EXPECT_EQ(get->m_fun, asMethod(object_attr_dumpout));
    EXPECT_EQ(get->m_type[0], ATOM_VARLIST);
    t_class *bare = zovtest::newPlainClass(uniqueName("bare"));
    EXPECT_EQ(class_dumpout_wrap(bare), -1);
    class_free(bare);
}

} // namespace

/* The per-object store: where it lives for each kind of class, the keys kept in its record,
   sticky tables, and cloning. */
#include "messaging/inlets.h"
#include "kernel/memory.h"
#include "object/objectstore.h"
#include "objecttest.h"

namespace {

using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

// An instance with a value to follow through cloning and a field that holds its store.
struct WithField {
    t_object ob;
    t_atom_long value;
    t_hashtab *store;
};

class ObjectStore : public ObjectSystemTest {
protected:
    // Instances of this class have no store field, so their store is reached through the inlet
    // word.
    t_class *plainClass()
    {
        t_class *c = zovtest::newPlainClass(uniqueName("storeplain"));
        class_register(gensym("nobox"), c);
        return c;
    }
    t_class *fieldClass()
    {
        t_class *c = class_new(uniqueName("storefield").c_str(), nullptr, nullptr, sizeof(WithField), nullptr, 0);
        // This must be set before the first instance is allocated, because allocation already
        // fills the field.
        class_obexoffset_set(c, offsetof(WithField, store));
        class_register(gensym("nobox"), c);
        return c;
    }
};

TEST_F(ObjectStore, FixedKeysAnswerFromTheRecord)
{
    auto *x = static_cast<t_object *>(object_alloc(plainClass()));
    // A non-null marker proves that the lookup itself writes null, both when it fails and when the
    // key is known but unset.
    t_object *value = reinterpret_cast<t_object *>(1);
    EXPECT_EQ(object_obex_lookup(x, gensym("#P"), &value), -1);
    EXPECT_EQ(value, nullptr);

    ASSERT_NE(object_obex_enforce(x), nullptr);
    value = reinterpret_cast<t_object *>(1);
    // Once the record exists, a fixed key answers 0 even though nothing was stored under it; an
    // ordinary key such as "absent" still answers -1.
    EXPECT_EQ(object_obex_lookup(x, gensym("#P"), &value), 0);
    EXPECT_EQ(value, nullptr);

    auto *box = static_cast<t_object *>(object_alloc(plainClass()));
    EXPECT_EQ(object_obex_store(x, gensym("#B"), box), 0);
    // A fixed key cannot be removed: the call is refused and the next lookup still finds the box.
    EXPECT_EQ(object_obex_chuck(x, gensym("#B")), -1);
    EXPECT_EQ(object_obex_lookup(x, gensym("#B"), &value), 0);
    EXPECT_EQ(value, box);
    EXPECT_EQ(object_obex_lookup(x, gensym("absent"), &value), -1);
    // A null result pointer is refused even though the key has a value.
    EXPECT_EQ(object_obex_lookup(x, gensym("#B"), nullptr), -1);
    freeobject(x);
    /* "#B" was only a reference: the box outlives the store. */
    EXPECT_EQ(box->o_magic, OBJECT_VALIDITY);
    freeobject(box);
}

TEST_F(ObjectStore, PlainValuesAreKeptAndNotFreed)
{
    auto *x = static_cast<t_object *>(object_alloc(plainClass()));
    // The number -42 is no object address, so neither removing the key nor freeing x may treat it
    // as an object. The label is left in the store on purpose, so that freeobject meets a plain
    // value too.
    EXPECT_EQ(object_obex_storelong(x, gensym("count"), -42), 0);
    EXPECT_EQ(object_obex_storesym(x, gensym("label"), gensym("hello")), 0);
    t_atom_long n = 0;
    t_symbol *s = nullptr;
    EXPECT_EQ(object_obex_lookuplong(x, gensym("count"), &n), 0);
    EXPECT_EQ(n, -42);
    EXPECT_EQ(object_obex_lookupsym(x, gensym("label"), &s), 0);
    EXPECT_EQ(s, gensym("hello"));
    EXPECT_EQ(object_obex_chuck(x, gensym("count")), 0);
    EXPECT_EQ(object_obex_lookuplong(x, gensym("count"), &n), -1);
    freeobject(x);
}

TEST_F(ObjectStore, WhereTheStoreLives)
{
    auto *plain = static_cast<t_object *>(object_alloc(plainClass()));
    t_hashtab *viaContainer = object_obex_enforce(plain);
    ASSERT_NE(viaContainer, nullptr);
    // Without a store field, the inlet word points to a container that holds the store and its
    // owner. The cast holds only while the object has no real inlet.
    auto *container = reinterpret_cast<t_obex_container *>(plain->o_inlet);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->obex, viaContainer);
    EXPECT_EQ(container->owner, plain);
    EXPECT_EQ(object_obex_get(plain), viaContainer);

    auto *withField = static_cast<WithField *>(object_alloc(fieldClass()));
    ASSERT_NE(withField->store, nullptr) << "classes with a store field get it at allocation";
    EXPECT_EQ(object_obex_get(withField), withField->store);

    t_class *tiny = class_new(uniqueName("storetiny").c_str(), nullptr, nullptr, 2 * sizeof(void *), nullptr, 0);
    // Objects of a class marked tiny get no store: enforcing one gives null, and storing under a
    // key fails with -1 instead of creating one.
    tiny->c_tiny = 1;
    class_register(gensym("nobox"), tiny);
    auto *small = static_cast<t_object *>(object_alloc(tiny));
    EXPECT_EQ(object_obex_enforce(small), nullptr);
    EXPECT_EQ(object_obex_get(small), nullptr);
    EXPECT_EQ(object_obex_store(small, gensym("k"), nullptr), -1);

    freeobject(plain);
    freeobject(&withField->ob);
    freeobject(small);
}

TEST_F(ObjectStore, TheStoreFollowsTheObjectIntoItsFirstInlet)
{
    auto *x = static_cast<t_object *>(object_alloc(plainClass()));
    auto *box = static_cast<t_object *>(object_alloc(plainClass()));
    ASSERT_EQ(object_obex_store(x, gensym("#B"), box), 0);
    // The address is kept from before the inlet is made, so the test can tell a moved store from a
    // new one with copied keys.
    t_hashtab *store = object_obex_get(x);

    /* The inlet record takes the place of the container in the inlet word, and the store with it. */
    ASSERT_NE(c_inlet_new(x, x, gensym("int"), gensym("in1")), nullptr);
    EXPECT_EQ(object_obex_get(x), store);
    t_object *found = nullptr;
    EXPECT_EQ(object_obex_lookup(x, gensym("#B"), &found), 0);
    EXPECT_EQ(found, box);
    // The store must also take new keys after the move, not just answer old ones.
    EXPECT_EQ(object_obex_storelong(x, gensym("count"), 7), 0);

    /* Freeing releases the store once, then the inlet (checked by the address sanitizer). */
    freeobject(x);
    freeobject(box);
}

TEST_F(ObjectStore, ASecondStoreIsRefusedThroughTheContainer)
{
    auto *x = static_cast<t_object *>(object_alloc(plainClass()));
    t_hashtab *first = object_obex_enforce(x);
    t_hashtab *other = hashtab_new(3);
    // The object already has a store, so the second one is refused and reported on the console.
    // The refused table still belongs to the caller, which is why the test frees it itself.
    EXPECT_EQ(object_obex_set_sneaky(x, other), -1);
    std::vector<std::string> texts = consoleTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string("object_obex_set_sneaky: already existing outlet object hashtab for ") +
                            object_classname(x)->s_name);
    EXPECT_EQ(object_obex_get(x), first);
    object_free(other);
    freeobject(x);
}

TEST_F(ObjectStore, StickyTablesAreMadeOnFirstUseAndClearedWhole)
{
    auto *x = static_cast<t_object *>(object_alloc(plainClass()));
    auto *a = static_cast<t_object *>(object_alloc(plainClass()));
    auto *b = static_cast<t_object *>(object_alloc(plainClass()));
    t_symbol *methods = gensym("methods");
    // The first call makes the table under "methods" and the second adds to it. The null key is
    // refused with -2 and leaves the size at 2.
    EXPECT_EQ(object_sticky(x, methods, gensym("a"), a), 0);
    EXPECT_EQ(object_sticky(x, methods, gensym("b"), b), 0);
    EXPECT_EQ(object_sticky(x, methods, nullptr, b), -2);
    t_object *table = nullptr;
    ASSERT_EQ(object_obex_lookup(x, methods, &table), 0);
    EXPECT_EQ(hashtab_getsize(reinterpret_cast<t_hashtab *>(table)), 2);

    // Clearing one name keeps the table with its remaining entry. The name "all" drops the table
    // itself, so the old table pointer is no longer usable, and clearing "b" afterwards answers
    // -1.
    EXPECT_EQ(object_sticky_clear(x, methods, gensym("a")), 0);
    EXPECT_EQ(hashtab_getsize(reinterpret_cast<t_hashtab *>(table)), 1);
    EXPECT_EQ(object_sticky_clear(x, methods, gensym("all")), 0);
    EXPECT_EQ(object_obex_lookup(x, methods, &table), -1);
    EXPECT_EQ(object_sticky_clear(x, methods, gensym("b")), -1);
    freeobject(x);
}

TEST_F(ObjectStore, OwnMethodsLiveInTheStore)
{
    t_class *c = plainClass();
    auto *x = static_cast<t_object *>(object_alloc(c));
    // The unary plus below turns this captureless lambda into a plain function pointer, which
    // asMethod can take.
    auto own = [](void *) -> void * { return reinterpret_cast<void *>(7); };
    ASSERT_EQ(object_addmethod(x, zov::asMethod(+own), "own", 0), 0);
    EXPECT_EQ(object_method(x, gensym("own")), reinterpret_cast<void *>(7));
    // Own methods are entries of the "methods" sticky table, so dropping the table also ends the
    // dispatch; the class has no method "own" to fall back on, and the answer is null.
    EXPECT_EQ(object_sticky_clear(x, gensym("methods"), gensym("all")), 0);
    EXPECT_EQ(object_method(x, gensym("own")), nullptr);
    freeobject(x);
}

TEST_F(ObjectStore, GenericCloneCopiesTheBodyButNotTheStore)
{
    t_class *c = fieldClass();
    auto *x = static_cast<WithField *>(object_alloc(c));
    x->value = 1234;
    object_obex_storelong(x, gensym("mine"), 5);
    auto *clone = static_cast<WithField *>(object_clone_generic(x));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->value, 1234);
    // The store field must not be copied with the body: two objects sharing one store would
    // release it twice when both are freed below.
    EXPECT_NE(clone->store, x->store);
    t_atom_long v = 0;
    EXPECT_EQ(object_obex_lookuplong(clone, gensym("mine"), &v), -1);
    // The generic copy works even for an object that does not report itself as clonable.
    EXPECT_FALSE(object_clonable(x));
    EXPECT_EQ(object_clone_generic(nullptr), nullptr);
    freeobject(&x->ob);
    freeobject(&clone->ob);
}

} // namespace

#include <map>
#include <utility>

#include "object/objectseams.h"
#include "objecttest.h"

namespace {

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

/* A per-object store kept beside the objects, standing in for the store layer. */
std::map<std::pair<t_object *, t_symbol *>, t_object *> g_store;

t_zov_err lookup(t_object *x, t_symbol *key, t_object **value)
{
    auto found = g_store.find({x, key});
    *value = found == g_store.end() ? nullptr : found->second;
    return found == g_store.end() ? -1 : 0;
}

t_zov_err store(t_object *x, t_symbol *key, t_object *value)
{
    g_store[{x, key}] = value;
    return 0;
}

t_zov_err sticky(t_object *x, t_symbol *table, t_symbol *key, t_object *value)
{
    t_object *found = nullptr;
    if (lookup(x, table, &found) != 0) {
        found = reinterpret_cast<t_object *>(hashtab_new(0));
        store(x, table, found);
    }
    return hashtab_store(reinterpret_cast<t_hashtab *>(found), key, value);
}

void *answerOwn(void *) { return reinterpret_cast<void *>(11); }
void *answerShared(void *) { return reinterpret_cast<void *>(22); }

class PerObjectMethods : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        saved = zov::objectSeams();
        zov::ObjectSeams seams = saved;
        seams.storeLookup = lookup;
        seams.storeValue = store;
        seams.storeSticky = sticky;
        zov::setObjectSeams(seams);
    }
    void TearDown() override
    {
        for (auto &[key, value] : g_store)
            object_free(value);
        g_store.clear();
        zov::setObjectSeams(saved);
    }
    zov::ObjectSeams saved;
};

TEST_F(PerObjectMethods, OwnMethodsAnswerBeforeTheClassAndOnlyForTheirObject)
{
    t_class *c = zovtest::newPlainClass(uniqueName("perobject"));
    class_addmethod(c, asMethod(answerShared), "shared", 0);
    class_addmethod(c, asMethod(answerShared), "own", 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    auto *a = static_cast<t_object *>(object_alloc(c));
    auto *b = static_cast<t_object *>(object_alloc(c));

    ASSERT_EQ(object_addmethod(a, asMethod(answerOwn), "own", 0), 0);
    EXPECT_TRUE(c->c_flags & CLASS_FLAG_OBJECT_METHOD);
    EXPECT_EQ(object_method(a, gensym("own")), reinterpret_cast<void *>(11));
    EXPECT_EQ(object_method(b, gensym("own")), reinterpret_cast<void *>(22));
    EXPECT_EQ(object_method(a, gensym("shared")), reinterpret_cast<void *>(22));
    EXPECT_EQ(object_mess(a, gensym("absent")), zov::nonmethod_record());

    EXPECT_EQ(object_deletemethod(a, gensym("own")), 0);
    EXPECT_EQ(object_method(a, gensym("own")), reinterpret_cast<void *>(22));
    EXPECT_EQ(object_deletemethod(b, gensym("own")), -1);
    EXPECT_EQ(object_deletemethod(nullptr, gensym("own")), -2);
    object_free(a);
    object_free(b);
}

TEST_F(PerObjectMethods, WithoutAStoreOwnMethodsAreRefused)
{
    zov::setObjectSeams(saved);
    t_class *c = zovtest::newPlainClass(uniqueName("nostore"));
    auto *x = static_cast<t_object *>(object_alloc(c));
    EXPECT_EQ(object_addmethod(x, asMethod(answerOwn), "own", 0), -1);
    EXPECT_EQ(object_addmethod(nullptr, asMethod(answerOwn), "own", 0), -2);
    object_free(x);
    class_free(c);
}

} // namespace

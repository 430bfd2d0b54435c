/*
 * Checks methods added to a single object: they answer before a class method of the same name,
 * leave other instances alone and can be deleted again. The fixture saves the object seams and
 * puts them back, because one test swaps in the defaults, under which adding such a method is
 * refused.
 */
#include "object/objectseams.h"
#include "objecttest.h"

namespace {

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

// Two different answers let a test tell from the result which method ran.
void *answerOwn(void *) { return reinterpret_cast<void *>(11); }
void *answerShared(void *) { return reinterpret_cast<void *>(22); }

class PerObjectMethods : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        saved = zov::objectSeams();
    }
    void TearDown() override { zov::setObjectSeams(saved); }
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
    // The flag is set on the class although only one object has its own method, so b must still
    // get the class's answer, 22.
    EXPECT_TRUE(c->c_flags & CLASS_FLAG_OBJECT_METHOD);
    EXPECT_EQ(object_method(a, gensym("own")), reinterpret_cast<void *>(11));
    EXPECT_EQ(object_method(b, gensym("own")), reinterpret_cast<void *>(22));
    EXPECT_EQ(object_method(a, gensym("shared")), reinterpret_cast<void *>(22));
    // An unknown name gives the shared nonmethod record, not null.
    EXPECT_EQ(object_mess(a, gensym("absent")), zov::nonmethod_record());

    EXPECT_EQ(object_deletemethod(a, gensym("own")), 0);
    EXPECT_EQ(object_method(a, gensym("own")), reinterpret_cast<void *>(22));
    // b has no own method, so -1; the class's "own" is not deleted in its place.
    EXPECT_EQ(object_deletemethod(b, gensym("own")), -1);
    EXPECT_EQ(object_deletemethod(nullptr, gensym("own")), -2);
    object_free(a);
    object_free(b);
}

TEST_F(PerObjectMethods, WithoutAStoreLayerOwnMethodsAreRefused)
{
    zov::setObjectSeams(zov::defaultObjectSeams());
    t_class *c = zovtest::newPlainClass(uniqueName("nostore"));
    auto *x = static_cast<t_object *>(object_alloc(c));
    EXPECT_EQ(object_addmethod(x, asMethod(answerOwn), "own", 0), -1);
    EXPECT_EQ(object_addmethod(nullptr, asMethod(answerOwn), "own", 0), -2);
    object_free(x);
    class_free(c);
}

} // namespace

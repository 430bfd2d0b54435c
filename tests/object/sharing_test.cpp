/*
 * Checks that a class and its aliases or copies work on one set of tables, c_messlist and c_extra.
 * A method added through an alias therefore reaches objects that were made from the original
 * earlier. Freeing either of the two must leave the tables to the one that remains, and live
 * instances then answer through it. Names are made unique for each test, because a name that is
 * already taken in the namespace is refused.
 */
#include "object/liveobjects.h"
#include "objecttest.h"

namespace {

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

// The numbers 1 and 2 travel as pointers, so the result of object_method tells which function ran.
void *answerOne(void *) { return reinterpret_cast<void *>(1); }
void *answerTwo(void *) { return reinterpret_cast<void *>(2); }

class ClassSharing : public ObjectSystemTest {};

TEST_F(ClassSharing, AliasSharesTheTablesAndIsFlagged)
{
    std::string name = uniqueName("original");
    t_class *c = zovtest::newPlainClass(name);
    class_addmethod(c, asMethod(answerOne), "one", 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    std::string aliasName = uniqueName("alias");
    ASSERT_EQ(class_alias(c, gensym(aliasName.c_str())), 0);

    t_class *alias = class_findbyname(gensym("nobox"), gensym(aliasName.c_str()));
    ASSERT_NE(alias, nullptr);
    ASSERT_NE(alias, c);
    EXPECT_EQ(alias->c_flags & CLASS_FLAG_ALIAS, CLASS_FLAG_ALIAS);
    EXPECT_EQ(alias->c_messlist, c->c_messlist);
    EXPECT_EQ(alias->c_extra, c->c_extra);
    EXPECT_EQ(class_namespace(alias), gensym("nobox"));
    // Both names are taken in nobox by now, one by class_alias and one by class_register, and
    // either gives -3.
    EXPECT_EQ(class_alias(c, gensym(aliasName.c_str())), -3);
    EXPECT_EQ(class_alias(c, gensym(name.c_str())), -3);
    EXPECT_EQ(class_fastmess(c, gensym("one"))->m_fun, asMethod(answerOne));
}

TEST_F(ClassSharing, CopyIsRegisteredUnderTheNewNameAndKeepsTheBoxFlag)
{
    std::string name = uniqueName("boxsource");
    t_class *c = zovtest::newPlainClass(name);
    ASSERT_EQ(class_register(gensym("box"), c), 0);
    std::string copyName = uniqueName("boxcopy");
    ASSERT_EQ(class_copy(gensym("box"), gensym(name.c_str()), gensym("nobox"), gensym(copyName.c_str())), 0);
    t_class *copy = class_getifloaded(gensym("nobox"), gensym(copyName.c_str()));
    ASSERT_NE(copy, nullptr);
    // The copy's name stands in nobox, so the box flag can only come from the source class.
    EXPECT_TRUE(class_is_box(copy));
    EXPECT_TRUE(copy->c_flags & CLASS_FLAG_ALIAS);
    // An unknown source gives -1, while a target name already in use gives -3.
    EXPECT_EQ(class_copy(gensym("box"), gensym(uniqueName("nosuch").c_str()), nullptr, nullptr), -1);
    EXPECT_EQ(class_copy(gensym("box"), gensym(name.c_str()), gensym("nobox"), gensym(copyName.c_str())), -3);
}

TEST_F(ClassSharing, MethodsAddedToACopyReachInstancesOfTheOriginal)
{
    t_class *c = zovtest::newPlainClass(uniqueName("grown"));
    class_addmethod(c, asMethod(answerOne), "one", 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    // This instance is older than the alias and the methods added below.
    void *before = object_alloc(c);
    std::string aliasName = uniqueName("grownalias");
    ASSERT_EQ(class_alias(c, gensym(aliasName.c_str())), 0);
    t_class *alias = class_getifloaded(gensym("nobox"), gensym(aliasName.c_str()));
    // If forty additions make the table move, both classes must follow it to the same address and
    // count.
    for (int i = 0; i < 40; ++i)
        class_addmethod(alias, asMethod(answerTwo), uniqueName("later").c_str(), 0);
    class_addmethod(alias, asMethod(answerTwo), "two", 0);

    EXPECT_EQ(c->c_messlist, alias->c_messlist);
    EXPECT_EQ(c->c_messcount, alias->c_messcount);
    EXPECT_EQ(object_method(before, gensym("one")), reinterpret_cast<void *>(1));
    EXPECT_EQ(object_method(before, gensym("two")), reinterpret_cast<void *>(2));
    // The object still belongs to c, so "two" was found without going through the alias.
    EXPECT_EQ(object_class(before), c);
    object_free(before);
}

TEST_F(ClassSharing, FreeingAnAliasKeepsTheOriginalWhole)
{
    t_class *c = zovtest::newPlainClass(uniqueName("kept"));
    class_addmethod(c, asMethod(answerOne), "one", 0);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    std::string aliasName = uniqueName("keptalias");
    ASSERT_EQ(class_alias(c, gensym(aliasName.c_str())), 0);
    void *x = object_alloc(c);

    // Only the alias goes: c still uses c_extra, which therefore has to stay alive.
    EXPECT_EQ(class_free(class_getifloaded(gensym("nobox"), gensym(aliasName.c_str()))), 0);
    EXPECT_TRUE(zov::live_object_contains(c->c_extra));
    EXPECT_EQ(object_method(x, gensym("one")), reinterpret_cast<void *>(1));
    EXPECT_EQ(class_getmethod_object(c, gensym("one")) != nullptr, true);
    object_free(x);
}

TEST_F(ClassSharing, FreeingTheOriginalHandsItsInstancesToTheAlias)
{
    t_class *c = zovtest::newPlainClass(uniqueName("handover"));
    class_addmethod(c, asMethod(answerOne), "one", 0);
    std::string aliasName = uniqueName("handoveralias");
    ASSERT_EQ(class_alias(c, gensym(aliasName.c_str())), 0);
    t_class *alias = class_getifloaded(gensym("nobox"), gensym(aliasName.c_str()));
    void *x = object_alloc(c);

    // From here on c must not be used. The instance outlives it, reports the alias as its class
    // and is freed through that.
    EXPECT_EQ(class_free(c), 0);
    EXPECT_EQ(object_class(x), alias);
    EXPECT_EQ(object_method(x, gensym("one")), reinterpret_cast<void *>(1));
    EXPECT_TRUE(zov::live_object_contains(alias->c_extra));
    object_free(x);
}

} // namespace

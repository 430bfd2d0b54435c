/*
 * Checks how typed creation and typed message sending turn atoms into the C types a function
 * declares. Each test builds a class under a unique name through makeClass, creates an object with
 * object_new_typed, and reads what the constructor or scale left in TypedMade. The constructors
 * are plain functions, so the class reaches them through a global: makeClass must run before the
 * first creation, and each test frees its object before TearDown frees the class.
 */
#include <string>
#include <vector>

#include "kernel/dispatch.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zovtest::longAtom;
using zovtest::floatAtom;
using zovtest::symbolAtom;

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

struct TypedMade {
    t_object ob;
    t_atom_long count;
    double ratio;
};

t_class *g_madeClass = nullptr;

void *newTypedMade(long count, double ratio)
{
    auto *x = static_cast<TypedMade *>(object_alloc(g_madeClass));
    x->count = count;
    x->ratio = ratio;
    return x;
}

void *newMadeFromSymbol(t_symbol *s)
{
    auto *x = static_cast<TypedMade *>(object_alloc(g_madeClass));
    x->count = static_cast<t_atom_long>(std::string(s->s_name).size());
    return x;
}

void *scale(TypedMade *x, double factor, long offset)
{
    // The two arguments enter differently, so swapping them shows: from a ratio of 2, factor 3 and
    // offset 4 give 10, while 4 and 3 give 11.
    x->ratio = x->ratio * factor + static_cast<double>(offset);
    return nullptr;
}

class TypedCalls : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        name = uniqueName("typedmade");
    }
    void TearDown() override
    {
        if (g_madeClass)
            class_free(g_madeClass);
        g_madeClass = nullptr;
    }

    void makeClass(method constructor, short firstType, short secondType)
    {
        // A zero ends the type list, so a secondType of 0 declares a single entry.
        g_madeClass = class_new(name.c_str(), constructor, nullptr, sizeof(TypedMade), nullptr, firstType, secondType, 0);
        class_addmethod(g_madeClass, asMethod(scale), "scale", ATOM_FLOAT, ATOM_LONG, 0);
        class_register(gensym("box"), g_madeClass);
    }

    std::string name;
};

TEST_F(TypedCalls, CreationConvertsTheConstructorArguments)
{
    makeClass(asMethod(newTypedMade), ATOM_LONG, ATOM_FLOAT_OPT);
    // The types are crossed: 6.9 must be cut to 6 for the long, and 3 must arrive as 3.0 for the
    // double.
    t_atom args[] = {floatAtom(6.9), longAtom(3)};
    auto *x = static_cast<TypedMade *>(object_new_typed(gensym("box"), gensym(name.c_str()), 2, args));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->count, 6);
    EXPECT_EQ(x->ratio, 3.0);
    EXPECT_EQ(g_zov_newest, x);

    t_atom word = symbolAtom("word");
    EXPECT_EQ(object_new_typed(gensym("box"), gensym(name.c_str()), 1, &word), nullptr);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"bad arguments for message \"" + name + "\""});
    object_free(x);
}

TEST_F(TypedCalls, NotCallableConstructorsUseTheTypedWrapperForNew)
{
    makeClass(asMethod(newTypedMade), ATOM_NOTCALLABLE, 0);
    class_addtypedwrapper(g_madeClass, asMethod(newMadeFromSymbol), "new", ATOM_SYMBOL, 0);
    // Seven characters long, so a count of 7 shows that the wrapper's function ran.
    t_atom word = symbolAtom("seven77");
    auto *x = static_cast<TypedMade *>(object_new_typed(gensym("box"), gensym(name.c_str()), 1, &word));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->count, 7);
    object_free(x);
}

TEST_F(TypedCalls, MethodTypedConvertsAndPlacesMixedArguments)
{
    makeClass(asMethod(newTypedMade), ATOM_LONG_OPT, ATOM_FLOAT_OPT);
    auto *x = static_cast<TypedMade *>(object_new_typed(gensym("box"), gensym(name.c_str()), 0, nullptr));
    ASSERT_NE(x, nullptr);
    x->ratio = 2.0;
    // 4.9 becomes the long 4, so the result is 2.0 * 3 + 4 = 10.
    t_atom args[] = {longAtom(3), floatAtom(4.9)};
    EXPECT_EQ(object_method_typed(x, gensym("scale"), 2, args, nullptr), 0);
    EXPECT_EQ(x->ratio, 10.0);
    EXPECT_TRUE(consoleTexts().empty());

    // The call still returns 0, so only the console line and the unchanged ratio show that scale
    // was not run.
    EXPECT_EQ(object_method_typed(x, gensym("scale"), 1, args, nullptr), 0);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"missing arguments for message \"scale\""});
    EXPECT_EQ(x->ratio, 10.0);
    object_free(x);
}

} // namespace

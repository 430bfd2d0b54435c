/*
 * Checks how classes are registered in namespaces and found again by name, including duplicates,
 * letter case, suffixes and loading on demand. Registered classes are never freed here and stay in
 * tables shared by the whole process, so the tests make their names with uniqueName to keep them
 * from meeting. The loader is reached through seams that are also shared, so a test that replaces
 * them puts the old ones back before it ends. The test of registering too early needs a process
 * where nothing has started, and so runs in a child.
 */
#include <algorithm>
#include <cstdlib>

#include "kernel/appservices.h"
#include "kernel/memory.h"
#include "kernel/startup.h"
#include "object/objectseams.h"
#include "objecttest.h"

namespace {

using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

t_class *newClass(const std::string &name) { return zovtest::newPlainClass(name); }

/* Runs in a fresh process, where the object system has not been started. */
TEST(ClassRegistrationDeathTest, RegisteringBeforeStartUpAnswersMinusOne)
{
    // The threadsafe style runs the test binary again for the child. A plain fork would inherit an
    // object system started by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports through its exit code, which is 0 only if all three conditions hold. The
    // captured output is taken before class_register runs, so the "too early" text has to come
    // from the calls ahead of it, and object_alloc must still give a valid object.
    EXPECT_EXIT(
        {
            zov::startKernelBase();
            zov::app::setDebugOutputCapture(true);
            t_class *c = class_new("early", nullptr, nullptr, sizeof(t_object), nullptr, 0);
            static void *x = nullptr; /* kept reachable: the child ends by exit, and leak checks run */
            x = object_alloc(c);
            bool reported = zov::app::takeDebugOutput().find("trying to do this too early") != std::string::npos;
            bool valid = x && static_cast<t_object *>(x)->o_magic == OBJECT_VALIDITY;
            std::exit(class_register(gensym("nobox"), c) == -1 && reported && valid ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

class ClassRegistration : public ObjectSystemTest {};

TEST_F(ClassRegistration, NullClassAnswersMinusTwo)
{
    // A null class has its own code, -2, apart from -1 for registering too early and -3 for a
    // duplicate name.
    EXPECT_EQ(class_register(gensym("nobox"), nullptr), -2);
    EXPECT_EQ(class_doregister(gensym("nobox"), nullptr), -2);
}

TEST_F(ClassRegistration, DuplicateNamesKeepTheFirstClass)
{
    struct Case {
        const char *name_space;
        t_zov_err second;
    };
    // A second class of the same name gets -3, except in "box", where the answer is 0. Even there
    // the lookup still finds the first class, so 0 does not prove that the class passed in is the
    // one in the table.
    const Case cases[] = {{"nobox", -3}, {"box", 0}, {"mynamespace", -3}};
    for (const Case &k : cases) {
        std::string name = uniqueName("dup");
        t_class *first = newClass(name);
        t_class *second = newClass(name);
        EXPECT_EQ(class_register(gensym(k.name_space), first), 0) << k.name_space;
        EXPECT_EQ(class_register(gensym(k.name_space), second), k.second) << k.name_space;
        EXPECT_EQ(class_findbyname(gensym(k.name_space), gensym(name.c_str())), first) << k.name_space;
    }
}

TEST_F(ClassRegistration, NullNamespaceMeansNobox)
{
    std::string name = uniqueName("plainnobox");
    t_class *c = newClass(name);
    // Null stands for "nobox" both when registering and when looking up. The "box" table is
    // separate and must not know the class.
    ASSERT_EQ(class_register(nullptr, c), 0);
    EXPECT_EQ(class_getifloaded(gensym("nobox"), gensym(name.c_str())), c);
    EXPECT_EQ(class_getifloaded(nullptr, gensym(name.c_str())), c);
    EXPECT_EQ(class_namespace(c), gensym("nobox"));
    EXPECT_EQ(class_getifloaded(gensym("box"), gensym(name.c_str())), nullptr);
}

TEST_F(ClassRegistration, BoxClassesGetTheBoxFlagAndSendbox)
{
    std::string name = uniqueName("boxed");
    t_class *c = newClass(name);
    ASSERT_EQ(class_register(gensym("box"), c), 0);
    EXPECT_TRUE(class_is_box(c));
    EXPECT_EQ(class_namespace(c), gensym("box"));
    // The test never adds this method itself: registering in "box" does, with a variable argument
    // list as its type.
    t_messlist *sendbox = class_fastmess(c, gensym("sendbox"));
    ASSERT_NE(sendbox, nullptr);
    EXPECT_EQ(sendbox->m_type[0], ATOM_VARLIST);
    EXPECT_FALSE(classname_isexternal(gensym(name.c_str())));
    EXPECT_EQ(class_getpath(c), 0);
}

TEST_F(ClassRegistration, ExternalSuffixIsStrippedWhenLookingUp)
{
    std::string name = uniqueName("suffixed");
    t_class *c = newClass(name);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    // Only the suffix of externals is cut off before the lookup, so "name.zvo" finds "name". With
    // ".txt" the suffix stays part of the name and nothing matches.
    EXPECT_EQ(class_getifloaded(gensym("nobox"), gensym((name + ".zvo").c_str())), c);
    EXPECT_EQ(class_getifloaded(gensym("nobox"), gensym((name + ".txt").c_str())), nullptr);
}

TEST_F(ClassRegistration, CasefreeLookupFindsAnyLetterCase)
{
    std::string name = uniqueName("MixedCase");
    t_class *c = newClass(name);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // The plain lookup is exact about letter case, and the upper-case spelling differs from the
    // registered one. Only the casefree calls may find the class.
    EXPECT_EQ(class_getifloaded(gensym("nobox"), gensym(upper.c_str())), nullptr);
    EXPECT_EQ(class_getifloaded_casefree(gensym("nobox"), gensym(upper.c_str())), c);
    EXPECT_EQ(class_findbyname_casefree(gensym("nobox"), gensym(upper.c_str())), c);
}

TEST_F(ClassRegistration, NeverLoadedNamesAreNotLookedForOnTheSearchPath)
{
    static int loads = 0;
    zov::ObjectSeams seams = zov::objectSeams();
    zov::ObjectSeams counting = seams;
    counting.loadClass = [](t_symbol *) -> t_zov_err {
        ++loads;
        return -1;
    };
    zov::setObjectSeams(counting);
    // These two names must be answered without asking the loader. The made-up name further down
    // shows that other missing names do reach it, once per lookup.
    EXPECT_EQ(class_findbyname(nullptr, gensym("p")), nullptr);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym("patcher")), nullptr);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym(uniqueName("missing").c_str())), nullptr);
    EXPECT_EQ(loads, 1);
    // The seams are shared by the process, so leaving the counting loader in place would make
    // later lookups fail.
    zov::setObjectSeams(seams);
}

TEST_F(ClassRegistration, MissingClassIsLoadedThenFound)
{
    static t_class *loaded = nullptr;
    static std::string name;
    // The name and the class have to be set before the loader is installed, as the loader reads
    // both when it is called.
    name = uniqueName("loadable");
    loaded = newClass(name);
    zov::ObjectSeams seams = zov::objectSeams();
    zov::ObjectSeams loader = seams;
    loader.loadClass = [](t_symbol *s) -> t_zov_err {
        // The loader does not hand the class back. It registers it and answers 0, after which
        // class_findbyname has to look in the table again. Any other name fails with -1.
        return s == gensym(name.c_str()) ? class_register(gensym("box"), loaded) : -1;
    };
    zov::setObjectSeams(loader);
    EXPECT_EQ(class_findbyname(gensym("box"), gensym(name.c_str())), loaded);
    zov::setObjectSeams(seams);
}

TEST_F(ClassRegistration, SecondNamespacePostsTheDuplicateWarningAndKeepsTheNewest)
{
    std::string name = uniqueName("twice");
    t_class *c = newClass(name);
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    // The result is dropped on purpose: reading takes away the lines posted so far, so the single
    // line expected below belongs to the second registration.
    consoleTexts();
    // Unlike a second class under a used name, the same class in a second namespace is accepted
    // with 0. It only draws a warning, and the class then reports the newer namespace.
    ASSERT_EQ(class_doregister(gensym("other"), c), 0);
    std::vector<std::string> texts = consoleTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "warning duplicate class registration for " + name + " (was nobox, registering other)");
    EXPECT_EQ(class_namespace(c), gensym("other"));
}

TEST_F(ClassRegistration, NamespaceClassNamesListTheRegisteredNames)
{
    // A namespace of its own makes the count of exactly 2 possible.
    t_symbol *name_space = gensym(uniqueName("space").c_str());
    std::string a = uniqueName("a"), b = uniqueName("b");
    class_register(name_space, newClass(a));
    class_register(name_space, newClass(b));
    long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(class_namespace_getclassnames(name_space, &count, &names), 0);
    ASSERT_EQ(count, 2);
    std::vector<std::string> found{names[0]->s_name, names[1]->s_name};
    // The table order is not promised, so the names found are sorted. The expected pair is not,
    // which relies on the name made from "a" sorting before the one made from "b".
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{a, b}));
    sysmem_freeptr(names);
}

TEST_F(ClassRegistration, ExtraTableAndPathValues)
{
    t_class *c = newClass(uniqueName("extras"));
    EXPECT_EQ(class_extra_lookup(c, gensym("thing")), nullptr);
    // The 7 is no address and must never be followed. The flag marks it as plain data, and the
    // lookup has to return the same value.
    EXPECT_EQ(class_extra_storeflags(c, gensym("thing"), reinterpret_cast<t_object *>(7), OBJ_FLAG_DATA), 0);
    EXPECT_EQ(class_extra_lookup(c, gensym("thing")), reinterpret_cast<void *>(7));
    EXPECT_EQ(class_extra_store(nullptr, gensym("thing"), reinterpret_cast<t_object *>(7)), -2);
    EXPECT_EQ(class_getpath(c), 0);
    EXPECT_EQ(class_setpath(c, -5), 0);
    EXPECT_EQ(class_getpath(c), -5);
    // A null class gives -1 here but -2 from class_extra_store, so the two codes are not
    // interchangeable.
    EXPECT_EQ(class_setpath(nullptr, -5), -1);
    // This class was never registered, so no table refers to it and the test can free it.
    class_free(c);
}

TEST_F(ClassRegistration, UiAndBoxFlagsAnswerFalseForNull)
{
    EXPECT_FALSE(class_is_ui(nullptr));
    EXPECT_FALSE(class_is_box(nullptr));
    // Setting the flag on a null class has to be harmless. There is no result to check, only that
    // the call returns.
    class_set_ui(nullptr);
    t_class *c = newClass(uniqueName("ui"));
    EXPECT_FALSE(class_is_ui(c));
    class_set_ui(c);
    EXPECT_TRUE(class_is_ui(c));
    // Comparing the whole field, and not just one bit, also shows that the new class had no other
    // flags set.
    EXPECT_EQ(c->c_flags, CLASS_FLAG_UIOBJECT);
    class_free(c);
}

} // namespace

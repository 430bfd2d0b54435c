/*
 * Tests classes derived from one another: how instances are built through their superclasses, how
 * a method calls the one above it or another at its own level, and what a subclass copies from its
 * base. Most tests first build a fresh chain of four classes, make an instance at some level and
 * compare the trace its methods leave in g_trace with the expected order. While a call climbs the
 * chain, the object remembers the class level it has reached, separately for each thread. That
 * level must be back to its earlier value when the call returns, or the next call would start from
 * the wrong class.
 */
#include <array>
#include <cstddef>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/methodobject.h"
#include "object/objectstore.h"
#include "object/subclassing.h"
#include "object/atomaccessors.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zov::OwnedAtoms;
using zovtest::symbolAtom;
using zovtest::uniqueName;

using zovtest::sym;

/* A chain of classes, each derived from the one before it. Level L's constructor builds the
   instance through its superclass (level 0 allocates) and sets field[L]; level L's "int" and
   "fakebang" record what ran on this thread, and "int" above level 0 calls the superclass's
   "int" and then "fakebang" at its own level. */
enum { DEPTH = 4 };

// Every level uses this same layout, so a pointer made by level 0 fits the constructors of all
// levels. The t_object header has to stay first, because the code casts between the two pointer
// types.
struct Chain {
    t_object ob;
    // Found through the offset that level 0 sets; the other levels take that offset over when they
    // are derived.
    t_hashtab *obex;
    // An instance of level 2 built with 5 ends up with 5, 91, 92, 0.
    t_atom_long field[DEPTH];
};

// Read by chainNew while it runs, so a level must be entered here before an instance of it is
// made.
std::array<t_class *, DEPTH> g_chain{};
// One trace per thread: recording needs no lock, and a new thread starts with an empty one.
thread_local std::vector<std::string> g_trace;

// Building level 2 runs chainNew<2>, which asks for its superclass and so runs chainNew<1>, then
// chainNew<0>, where the memory is allocated. The fields are filled on the way back, from 0 to 2.
// The finished object must still be of class 2, although the allocation names g_chain[0].
template <int L>
void *chainNew(long value)
{
    Chain *x = L == 0 ? static_cast<Chain *>(object_alloc(g_chain[0]))
                      : static_cast<Chain *>(class_super_construct(g_chain[L], value));
    // A failure further up arrives as null and is handed on untouched.
    if (x)
        x->field[L] = L == 0 ? value : 90 + L;
    return x;
}

// The superclass call returns before this level sends "fakebang". A trace therefore lists "int"
// from the starting level down to 0, then "fakebang" from 1 up again.
template <int L>
void *chainInt(Chain *x, long n)
{
    g_trace.push_back("int@" + std::to_string(L) + " " + std::to_string(n));
    if (L > 0) {
        object_super_method(&x->ob, sym("int"), n);
        object_this_method(&x->ob, sym("fakebang"));
    }
    // The result names the level that answered: level 3 called with 4 gives 304.
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(100 * L + n));
}

template <int L>
void *chainFakebang(Chain *)
{
    g_trace.push_back("fakebang@" + std::to_string(L));
    return nullptr;
}

// After object_free the object may not be touched, so the trace is written first and the result
// doesn't depend on x.
void *dispose(Chain *x)
{
    g_trace.push_back("dispose");
    object_free(x);
    return reinterpret_cast<void *>(1);
}

/* Never called: their addresses tell which class's functions a subclass took. */
void *plainNew() { return nullptr; }
void plainFree(void *) {}

// A template argument can't come from a loop variable, so these tables turn a level into its
// function. Entry L must hold the instance for L, and a larger DEPTH needs more entries here,
// since those left out would be null.
const std::array<method, DEPTH> g_constructors = {asMethod(chainNew<0>), asMethod(chainNew<1>),
                                                  asMethod(chainNew<2>), asMethod(chainNew<3>)};
const std::array<method, DEPTH> g_ints = {asMethod(chainInt<0>), asMethod(chainInt<1>), asMethod(chainInt<2>),
                                          asMethod(chainInt<3>)};
const std::array<method, DEPTH> g_fakebangs = {asMethod(chainFakebang<0>), asMethod(chainFakebang<1>),
                                               asMethod(chainFakebang<2>), asMethod(chainFakebang<3>)};

class Subclassing : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        // The main thread's trace outlives a test, so each one begins by emptying it.
        g_trace.clear();
    }

    /* Registered classes stay for the life of the process: every test makes its own chain. */
    static void buildChain()
    {
        // Runs from the base upwards, because each level is derived from the entry filled in the
        // round before.
        for (int level = 0; level < DEPTH; ++level) {
            t_class *c = class_new(uniqueName("chain").c_str(), g_constructors[level], nullptr, sizeof(Chain),
                                   nullptr, ATOM_LONG, 0);
            if (level == 0) {
                class_obexoffset_set(c, offsetof(Chain, obex));
                class_addmethod(c, asMethod(dispose), "dispose", 0);
            } else {
                // Deriving comes before the level adds its own methods, so that these replace the
                // inherited "int" and "fakebang".
                ASSERT_EQ(class_subclass(g_chain[level - 1], c), 0);
            }
            class_addmethod(c, g_ints[level], "int", ATOM_LONG, 0);
            class_addmethod(c, g_fakebangs[level], "fakebang", 0);
            ASSERT_EQ(class_register(sym("nobox"), c), 0);
            g_chain[level] = c;
        }
    }

    // Goes through object_new and the registered name, as an ordinary caller would, so the class's
    // own constructor runs with value as its long argument.
    static t_object *newAtLevel(int level, long value)
    {
        return static_cast<t_object *>(object_new(sym("nobox"), g_chain[level]->c_sym, value));
    }
};

TEST_F(Subclassing, SuperclassCallsRunOneLevelUpAndThisCallsStayAtTheirLevel)
{
    buildChain();
    struct Case {
        int level;
        std::vector<std::string> trace;
    };
    // Level 0 has no "fakebang" entry in either trace, because chainInt makes its two further
    // calls only above level 0.
    const Case cases[] = {
        {1, {"int@1 4", "int@0 4", "fakebang@1"}},
        {3, {"int@3 4", "int@2 4", "int@1 4", "int@0 4", "fakebang@1", "fakebang@2", "fakebang@3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        g_trace.clear();
        t_object *x = newAtLevel(c.level, 1);
        ASSERT_NE(x, nullptr);
        // The argument is passed as a pointer to give it pointer size in the variable argument
        // list. The answer must be the starting level's own, not that of a superclass.
        EXPECT_EQ(object_method(x, sym("int"), reinterpret_cast<void *>(4)),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(100 * c.level + 4)));
        EXPECT_EQ(g_trace, c.trace);
        // Outside a call no level is set, so the next message starts at the object's real class
        // again.
        EXPECT_EQ(object_class_stack_get(x), nullptr);
        object_free(x);
    }
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(Subclassing, ThousandsOfLiveObjectsEachCallUpTheirChain)
{
    /* Each object keeps its class level in a thread-specific attribute of its own; the
       platform's thread keys alone would run out near a thousand such objects. */
    buildChain();
    std::vector<t_object *> objects;
    for (int i = 0; i < 1500; ++i)
        objects.push_back(newAtLevel(1, 1));
    size_t wrong = 0;
    for (t_object *x : objects) {
        g_trace.clear();
        object_method(x, sym("int"), reinterpret_cast<void *>(2));
        // Adds one for each object whose trace differs, so a failure is reported once and not up
        // to 1500 times.
        wrong += g_trace != std::vector<std::string>{"int@1 2", "int@0 2", "fakebang@1"};
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_TRUE(consoleTexts().empty());
    for (t_object *x : objects)
        object_free(x);
}

TEST_F(Subclassing, CallsWithoutSuchAMethodAreReportedAndCallNothing)
{
    buildChain();
    t_object *base = newAtLevel(0, 1);
    t_object *derived = newAtLevel(2, 1);
    struct Case {
        void *(*call)(t_object *, t_symbol *, ...);
        t_object *x;
        const char *selector;
        const char *report;
    };
    // The first object has the method but no superclass, the second has superclasses but no such
    // method, and a null object gets the same reports.
    const Case cases[] = {
        {&object_super_method, base, "int", "object_super_method: no super class or method for int"},
        {&object_super_method, derived, "absent", "object_super_method: no super class or method for absent"},
        {&object_this_method, derived, "absent", "object_this_method: no method for absent"},
        {&object_super_method, nullptr, "int", "object_super_method: no super class or method for int"},
        {&object_this_method, nullptr, "int", "object_this_method: no method for int"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.report);
        EXPECT_EQ(c.call(c.x, sym(c.selector), reinterpret_cast<void *>(4)), nullptr);
        // Expects exactly one text in every round, which relies on consoleTexts giving only what
        // was reported since it was last asked.
        EXPECT_EQ(consoleTexts(), std::vector<std::string>{c.report});
    }
    EXPECT_TRUE(g_trace.empty());
    object_free(base);
    object_free(derived);
}

TEST_F(Subclassing, SuperclassConstructionBuildsAnInstanceOfTheSubclass)
{
    buildChain();
    for (int level = 0; level < DEPTH; ++level) {
        SCOPED_TRACE(level);
        // The detour through void * is needed because Chain holds a t_object as a member and
        // doesn't derive from it.
        auto *x = static_cast<Chain *>(static_cast<void *>(newAtLevel(level, 5)));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(object_class(x), g_chain[level]);
        EXPECT_EQ(x->field[0], 5);
        // Constructors below the instance's own level in the hierarchy must not run. At level 1
        // the fields read 5, 91, 0, 0, the zeros being what the allocation left.
        for (int above = 1; above < DEPTH; ++above)
            EXPECT_EQ(x->field[above], above <= level ? 90 + above : 0);
        EXPECT_EQ(class_inheritance_stack_get(), nullptr);
        object_free(x);
    }
    // Level 0 has nothing above it. The refused call must not leave an entry behind that would
    // mislead the next construction.
    EXPECT_EQ(class_super_construct(g_chain[0], 5), nullptr);
    EXPECT_EQ(class_inheritance_stack_get(), nullptr);
}

TEST_F(Subclassing, DerivingCopiesTheClassAndMarksInheritedMethods)
{
    t_class *base = zovtest::newPlainClass(uniqueName("base"));
    class_obexoffset_set(base, offsetof(zovtest::Plain, second));
    // These settings differ from what a plain class would have, so finding them in the subclass
    // shows they were copied. No instance is made, so the two placeholder functions don't run.
    base->c_flags |= CLASS_FLAG_NOZERO;
    base->c_tiny = 1;
    base->c_newmess->m_fun = asMethod(plainNew);
    base->c_freefun = asMethod(plainFree);
    class_addmethod(base, asMethod(chainInt<0>), "int", ATOM_LONG, 0);
    class_addmethod(base, asMethod(chainFakebang<0>), "fakebang", 0);
    ASSERT_EQ(class_register(sym("nobox"), base), 0);
    auto *baseInt = reinterpret_cast<t_method_object *>(class_getmethod_object(base, sym("int")));
    t_atom one = zovtest::longAtom(1);
    // The mark is set before deriving, so there is something for the subclass's method to take
    // over.
    ASSERT_EQ(object_addattr(&baseInt->ob, attribute_new_atoms("documentable", sym("long"), 0, 1, &one)), 0);

    t_class *sub = zovtest::newPlainClass(uniqueName("sub"));
    ASSERT_EQ(class_subclass(base, sub), 0);
    EXPECT_EQ(sub->c_superclass, base);
    EXPECT_EQ(sub->c_tiny, 1);
    EXPECT_EQ(sub->c_flags, base->c_flags);
    EXPECT_EQ(sub->c_obexoffset, base->c_obexoffset);
    EXPECT_EQ(sub->c_newmess->m_fun, asMethod(plainNew));
    EXPECT_EQ(sub->c_freefun, asMethod(plainFree));
    // Looked up before the subclass adds its own "int", so the entry still has the base's function
    // and argument types.
    t_messlist *inherited = class_fastmess(sub, sym("int"));
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited->m_fun, asMethod(chainInt<0>));
    EXPECT_STREQ(inherited->m_type, "\x01");

    class_addmethod(sub, asMethod(chainInt<1>), "int", ATOM_LONG, 0);
    ASSERT_EQ(class_register(sym("nobox"), sub), 0);
    auto *subInt = reinterpret_cast<t_method_object *>(class_getmethod_object(sub, sym("int")));
    auto *subBang = reinterpret_cast<t_method_object *>(class_getmethod_object(sub, sym("fakebang")));
    ASSERT_NE(subInt, nullptr);
    ASSERT_NE(subBang, nullptr);
    EXPECT_EQ(method_object_getmethod(subInt), asMethod(chainInt<1>));
    // Both methods name the base in "derived", whether replaced or just taken over. Only the
    // replaced one is also marked "overridden", and the base's own method stays unmarked.
    for (t_method_object *mo : {subInt, subBang})
        EXPECT_EQ(object_attr_getsym(&mo->ob, sym("derived")), base->c_sym);
    EXPECT_EQ(object_attr_getlong(&subInt->ob, sym("overridden")), 1);
    EXPECT_EQ(object_attr_get(&subBang->ob, sym("overridden")), nullptr);
    EXPECT_EQ(object_attr_get(&baseInt->ob, sym("derived")), nullptr);

    /* The superclass method's own marks reach the subclass as copies. */
    EXPECT_EQ(object_attr_getlong(&subInt->ob, sym("documentable")), 1);
    // Two separate objects, so a change to the mark on one class's method can't show up on the
    // other's.
    t_object *copy = object_attr_get(&subInt->ob, sym("documentable"));
    EXPECT_NE(copy, object_attr_get(&baseInt->ob, sym("documentable")));
}

TEST_F(Subclassing, InheritedAttributesAreCopiesThatWorkOnTheSubclass)
{
    t_class *base = zovtest::newPlainClass(uniqueName("base"));
    class_addattr(base, attr_offset_new("value", sym("long"), 0, nullptr, nullptr, offsetof(zovtest::Plain, first)));
    t_atom label = symbolAtom("Value");
    ASSERT_EQ(class_attr_addattr_atoms(base, "value", "label", sym("symbol"), 0, 1, &label), 0);
    ASSERT_EQ(class_register(sym("nobox"), base), 0);

    t_class *sub = zovtest::newPlainClass(uniqueName("sub"));
    ASSERT_EQ(class_subclass(base, sub), 0);
    ASSERT_EQ(class_register(sym("nobox"), sub), 0);
    t_object *attr = class_attr_get(sub, sym("value"));
    ASSERT_NE(attr, nullptr);
    EXPECT_NE(attr, class_attr_get(base, sym("value")));

    t_atom other = symbolAtom("Other");
    // Changes the label through the subclass only. The loop below then reads both classes, and the
    // base must still say "Value".
    ASSERT_EQ(class_attr_attr_setvalueof(sub, sym("value"), sym("label"), 1, &other), 0);
    for (auto [c, expected] : {std::pair{base, "Value"}, std::pair{sub, "Other"}}) {
        // Declared inside the loop, so the second read doesn't start with the atoms of the first.
        OwnedAtoms read;
        ASSERT_EQ(class_attr_attr_getvalueof(c, sym("value"), sym("label"), &read.count, &read.atoms), 0);
        ASSERT_EQ(read.count, 1);
        EXPECT_EQ(read.atoms[0].a_w.w_sym, sym(expected));
    }

    auto *x = static_cast<zovtest::Plain *>(object_alloc(sub));
    ASSERT_EQ(object_attr_setlong(x, sym("value"), 9), 0);
    // The attribute was declared by offset on the base, and the same offset must reach the first
    // field of a subclass instance.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(x->first), 9);
    object_free(x);
}

TEST_F(Subclassing, DerivingRefusesChainsWithoutEnd)
{
    t_class *a = zovtest::newPlainClass(uniqueName("a"));
    t_class *b = zovtest::newPlainClass(uniqueName("b"));
    ASSERT_EQ(class_subclass(a, b), 0);
    struct Case {
        t_class *superclass, *subclass;
        t_zov_err answer;
    };
    // A null on either side gives -2. A class above itself gives -1, and so does putting b above
    // a, since b is already below a and a walk upwards would go round for ever.
    const Case cases[] = {{nullptr, b, -2}, {a, nullptr, -2}, {a, a, -1}, {b, a, -1}};
    for (const Case &c : cases)
        EXPECT_EQ(class_subclass(c.superclass, c.subclass), c.answer);
    // The refused calls must leave the links as the one successful call made them.
    EXPECT_EQ(a->c_superclass, nullptr);
    EXPECT_EQ(b->c_superclass, a);
    // The subclass goes first, because it still points to its superclass.
    class_free(b);
    class_free(a);
}

TEST_F(Subclassing, TheClassLevelIsAThreadSpecificAttributeOfTheObject)
{
    buildChain();
    t_object *x = newAtLevel(2, 1);
    // The attribute doesn't exist until a level is first set.
    EXPECT_EQ(object_attr_get(x, sym("class_stack")), nullptr);
    ASSERT_EQ(object_class_stack_set(x, g_chain[1]), 0);
    t_object *attr = object_attr_get(x, sym("class_stack"));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(object_classname(attr), sym("attribute_threadspecific"));
    EXPECT_EQ(object_class_stack_get(x), g_chain[1]);

    // Starts with a class, so a null afterwards can only have come from the other thread.
    t_class *seenElsewhere = g_chain[3];
    std::thread([&] { seenElsewhere = object_class_stack_get(x); }).join();
    EXPECT_EQ(seenElsewhere, nullptr);

    /* At level 1 a this-call reaches level 1's method and a superclass call level 0's. */
    object_this_method(x, sym("fakebang"));
    object_super_method(x, sym("fakebang"));
    EXPECT_EQ(g_trace, (std::vector<std::string>{"fakebang@1", "fakebang@0"}));
    // Both calls put back the level they found, here the one set by hand and not null.
    EXPECT_EQ(object_class_stack_get(x), g_chain[1]);
    EXPECT_EQ(object_class_stack_set(nullptr, g_chain[1]), -2);
    object_free(x);
}

TEST_F(Subclassing, ThreadsCallingUpTheChainOfOneObjectKeepTheirOwnLevels)
{
    buildChain();
    t_object *x = newAtLevel(3, 1);
    enum { ROUNDS = 200 };
    // Holds each thread until both are ready, so that their loops overlap.
    std::latch start(2);
    std::array<std::vector<std::string>, 2> traces;
    // The id serves as the argument of "int" and as the index of the result, so each thread writes
    // an element of its own and needs no lock.
    auto work = [&](long id) {
        start.arrive_and_wait();
        for (int i = 0; i < ROUNDS; ++i)
            object_method(x, sym("int"), reinterpret_cast<void *>(id));
        // The trace is lost when its thread ends, so it is copied out before that.
        traces[id] = g_trace;
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();

    for (long id = 0; id < 2; ++id) {
        const std::string n = std::to_string(id);
        // One round leaves seven entries. If one thread moved the other's level, some entry would
        // be missing, doubled or out of place.
        const std::vector<std::string> once = {"int@3 " + n, "int@2 " + n, "int@1 " + n, "int@0 " + n,
                                               "fakebang@1", "fakebang@2", "fakebang@3"};
        std::vector<std::string> expected;
        for (int i = 0; i < ROUNDS; ++i)
            expected.insert(expected.end(), once.begin(), once.end());
        EXPECT_EQ(traces[id], expected) << "thread " << id;
    }
    EXPECT_TRUE(consoleTexts().empty());
    object_free(x);
}

TEST_F(Subclassing, ASuperclassMethodMayFreeTheObject)
{
    buildChain();
    t_object *x = newAtLevel(1, 1);
    // The object is gone before object_super_method returns, so restoring the level afterwards
    // must not touch it. The method's result still has to come through, and the test itself
    // doesn't free x again.
    EXPECT_EQ(object_super_method(x, sym("dispose")), reinterpret_cast<void *>(1));
    EXPECT_EQ(g_trace, std::vector<std::string>{"dispose"});
    EXPECT_TRUE(consoleTexts().empty());
}

} // namespace

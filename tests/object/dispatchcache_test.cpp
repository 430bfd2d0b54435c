/* Dispatch by name remembers what a class answers for a selector: every change to the class's
   methods must show at once, on every path that finds a method by name, also from threads
   dispatching while another thread changes methods. */
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/dispatch.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/subclassing.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zovtest::Plain;
using zovtest::uniqueName;

void *answerOne(void *) { return reinterpret_cast<void *>(1); }
void *answerTwo(void *) { return reinterpret_cast<void *>(2); }
void *answerThree(void *) { return reinterpret_cast<void *>(3); }
void *answerFour(void *) { return reinterpret_cast<void *>(4); }

/* "add" methods: the first stores its argument, the second its argument plus 100. */
void *storeLong(Plain *x, long n)
{
    x->second = reinterpret_cast<void *>(n);
    return nullptr;
}
void *storeLongPlus100(Plain *x, long n)
{
    x->second = reinterpret_cast<void *>(n + 100);
    return nullptr;
}

long storedLong(const Plain *x) { return reinterpret_cast<long>(x->second); }

class DispatchCache : public ObjectSystemTest {};

/* A class of the given number of filler methods plus "bump" and "add"; registered when asked
   (a registered class of 21 records or more finds methods through its method table). */
t_class *classWith(int fillers, bool registered)
{
    t_class *c = zovtest::newPlainClass(uniqueName("cached"));
    for (int i = 0; i < fillers; ++i)
        class_addmethod(c, asMethod(answerOne), uniqueName("filler").c_str(), 0);
    class_addmethod(c, asMethod(answerOne), "bump", 0);
    class_addmethod(c, asMethod(storeLong), "add", ATOM_LONG, 0);
    if (registered) {
        EXPECT_EQ(class_register(gensym("nobox"), c), 0);
    }
    return c;
}

struct Shape {
    const char *name;
    int fillers;
    bool registered;
};

const Shape g_shapes[] = {
    {"small list", 2, false},
    {"small registered", 2, true},
    {"large registered", 30, true},
};

TEST_F(DispatchCache, MethodsAddedOrReplacedAfterALookupAnswerAtOnce)
{
    for (const Shape &shape : g_shapes) {
        SCOPED_TRACE(shape.name);
        t_class *c = classWith(shape.fillers, shape.registered);
        auto *x = static_cast<Plain *>(object_alloc(c));
        t_atom seven = zovtest::longAtom(7);

        EXPECT_EQ(object_method(x, gensym("bump")), reinterpret_cast<void *>(1));
        EXPECT_EQ(object_method(x, gensym("late")), nullptr);
        typedmess(&x->ob, gensym("add"), 1, &seven);
        EXPECT_EQ(storedLong(x), 7);
        EXPECT_EQ(zgetfn(&x->ob, gensym("late")), nullptr);

        class_addmethod(c, asMethod(answerTwo), "bump", 0);
        class_addmethod(c, asMethod(answerTwo), "late", 0);
        class_addmethod(c, asMethod(storeLongPlus100), "add", ATOM_LONG, 0);

        EXPECT_EQ(object_method(x, gensym("bump")), reinterpret_cast<void *>(2));
        EXPECT_EQ(object_method(x, gensym("late")), reinterpret_cast<void *>(2));
        EXPECT_EQ(zgetfn(&x->ob, gensym("late")), asMethod(answerTwo));
        typedmess(&x->ob, gensym("add"), 1, &seven);
        EXPECT_EQ(storedLong(x), 107);
        object_free(x);
    }
}

/* typedmess falls back to "anything" for a selector the class lacks; a class that gains the
   selector or the fallback later is asked through them. */
TEST_F(DispatchCache, FallbacksFollowTheMethodsTheClassGains)
{
    t_class *c = classWith(2, true);
    auto *x = static_cast<Plain *>(object_alloc(c));
    EXPECT_EQ(typedmess(&x->ob, gensym("whatever"), 0, nullptr), nullptr);
    EXPECT_EQ(consoleTexts().size(), 1u);

    class_addmethod(c, asMethod(answerOne), "anything", ATOM_VARLIST, 0);
    EXPECT_EQ(typedmess(&x->ob, gensym("whatever"), 0, nullptr), reinterpret_cast<void *>(1));
    class_addmethod(c, asMethod(answerTwo), "whatever", 0);
    EXPECT_EQ(typedmess(&x->ob, gensym("whatever"), 0, nullptr), reinterpret_cast<void *>(2));
    EXPECT_EQ(consoleTexts().size(), 0u);
    object_free(x);
}

/* A method named like an attribute takes the attribute's place as a message as soon as it is
   added, though the attribute answered the name before. */
TEST_F(DispatchCache, AMethodAddedLaterWinsOverTheAttributeOfItsName)
{
    t_class *c = zovtest::newPlainClass(uniqueName("attributed"));
    class_addattr(c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(Plain, second)));
    ASSERT_EQ(class_register(gensym("nobox"), c), 0);
    auto *x = static_cast<Plain *>(object_alloc(c));
    t_atom five = zovtest::longAtom(5);
    typedmess(&x->ob, gensym("size"), 1, &five);
    EXPECT_EQ(object_attr_getlong(x, gensym("size")), 5);

    class_addmethod(c, asMethod(storeLongPlus100), "size", ATOM_LONG, 0);
    typedmess(&x->ob, gensym("size"), 1, &five);
    EXPECT_EQ(storedLong(x), 105);
    object_free(x);
}

TEST_F(DispatchCache, AMethodAddedToOneObjectAfterCallsAnswersForThatObjectOnly)
{
    t_class *c = classWith(2, true);
    auto *a = static_cast<Plain *>(object_alloc(c));
    auto *b = static_cast<Plain *>(object_alloc(c));
    t_atom seven = zovtest::longAtom(7);
    EXPECT_EQ(object_method(a, gensym("bump")), reinterpret_cast<void *>(1));
    typedmess(&a->ob, gensym("add"), 1, &seven);
    EXPECT_EQ(storedLong(a), 7);

    ASSERT_EQ(object_addmethod(&a->ob, asMethod(answerTwo), "bump", 0), 0);
    ASSERT_EQ(object_addmethod(&a->ob, asMethod(storeLongPlus100), "add", ATOM_LONG, 0), 0);
    EXPECT_EQ(object_method(a, gensym("bump")), reinterpret_cast<void *>(2));
    EXPECT_EQ(object_method(b, gensym("bump")), reinterpret_cast<void *>(1));
    EXPECT_EQ(zgetfn(&a->ob, gensym("bump")), asMethod(answerTwo));
    typedmess(&a->ob, gensym("add"), 1, &seven);
    typedmess(&b->ob, gensym("add"), 1, &seven);
    EXPECT_EQ(storedLong(a), 107);
    EXPECT_EQ(storedLong(b), 7);
    object_free(a);
    object_free(b);
}

TEST_F(DispatchCache, ASubclassOverridingAfterLookupsAnswersWithItsOwnMethod)
{
    t_class *base = classWith(2, true);
    t_class *sub = zovtest::newPlainClass(uniqueName("cachedsub"));
    ASSERT_EQ(class_subclass(base, sub), 0);
    ASSERT_EQ(class_register(gensym("nobox"), sub), 0);
    auto *below = static_cast<Plain *>(object_alloc(sub));
    auto *above = static_cast<Plain *>(object_alloc(base));
    EXPECT_EQ(object_method(below, gensym("bump")), reinterpret_cast<void *>(1));

    class_addmethod(sub, asMethod(answerTwo), "bump", 0);
    EXPECT_EQ(object_method(below, gensym("bump")), reinterpret_cast<void *>(2));
    EXPECT_EQ(object_method(above, gensym("bump")), reinterpret_cast<void *>(1));
    object_free(below);
    object_free(above);
}

/* Freed classes leave nothing behind: a class made afterwards (often at the same address)
   answers with its own methods. */
TEST_F(DispatchCache, AClassMadeAfterAFreedOneAnswersWithItsOwnMethods)
{
    for (int round = 0; round < 20; ++round) {
        method expected = round % 2 ? asMethod(answerTwo) : asMethod(answerOne);
        const auto answer = reinterpret_cast<void *>(static_cast<t_ptr_int>(round % 2 ? 2 : 1));
        t_class *c = zovtest::newPlainClass(uniqueName("reused"));
        class_addmethod(c, expected, "bump", 0);
        ASSERT_EQ(class_method(c, gensym("bump")), expected);
        ASSERT_EQ(class_fastmess(c, gensym("absent")), nullptr);
        /* Twice each: the second call is answered from what the first remembered. */
        auto *x = static_cast<t_object *>(object_alloc(c));
        for (int call = 0; call < 2; ++call) {
            ASSERT_EQ(object_method(x, gensym("bump")), answer);
            ASSERT_EQ(typedmess(x, gensym("bump"), 0, nullptr), answer);
        }
        object_free(x);
        class_free(c);
    }
}

/* Readers dispatch by name on several threads while a writer keeps adding methods to another
   class, which clears what was remembered: every call still reaches its method. */
TEST_F(DispatchCache, ThreadsDispatchWhileAnotherClassChangesItsMethods)
{
    t_class *steady = classWith(30, true);
    t_class *changing = classWith(2, true);
    constexpr int readers = 4;
    constexpr int calls = 20000;
    std::vector<Plain *> objects;
    for (int i = 0; i < readers; ++i)
        objects.push_back(static_cast<Plain *>(object_alloc(steady)));
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i)
        names.push_back(uniqueName("added"));

    std::atomic<int> wrong{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (std::size_t i = 0; !done.load(); i = (i + 1) % names.size())
            class_addmethod(changing, asMethod(answerOne), names[i].c_str(), 0);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t) {
        threads.emplace_back([&, t] {
            Plain *x = objects[t];
            for (int i = 0; i < calls; ++i) {
                t_atom n = zovtest::longAtom(i);
                typedmess(&x->ob, gensym("add"), 1, &n);
                if (storedLong(x) != i || object_method(x, gensym("bump")) != reinterpret_cast<void *>(1))
                    ++wrong;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    done = true;
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
    for (Plain *x : objects)
        object_free(x);
}

/* One thread adds methods to a registered class, replaces one of them and gives an object a
   method of its own, while four threads dispatch on objects of the class. Every call answers
   as the class did before a change or after it, never anything else; a method whose adding
   had returned before a call began is found by it; once the changes are done every thread
   finds every new method. The class grows from a scanned list to one found through its
   read-only method table meanwhile. */
TEST_F(DispatchCache, ThreadsDispatchOnAClassWhileItGainsMethods)
{
    t_class *c = classWith(2, true);
    constexpr int readers = 4;
    constexpr int added = 300;
    std::vector<t_symbol *> gained;
    for (int i = 0; i < added; ++i)
        gained.push_back(gensym(uniqueName("gained").c_str()));
    std::vector<Plain *> objects;
    for (int i = 0; i <= readers; ++i)
        objects.push_back(static_cast<Plain *>(object_alloc(c)));
    Plain *ownMethods = objects[readers];

    std::atomic<int> published{0};
    std::atomic<bool> bumpReplaced{false};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        for (int i = 0; i < added; ++i) {
            class_addmethod(c, asMethod(answerThree), gained[i]->s_name, 0);
            published.store(i + 1, std::memory_order_release);
            if (i == added / 3) {
                class_addmethod(c, asMethod(answerTwo), "bump", 0);
                bumpReplaced.store(true, std::memory_order_release);
            }
            if (i == 2 * added / 3)
                object_addmethod(&ownMethods->ob, asMethod(answerFour), "bump", 0);
        }
        done = true;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t) {
        threads.emplace_back([&, t] {
            Plain *x = objects[t];
            for (int i = 0; !done.load(); ++i) {
                const int before = published.load(std::memory_order_acquire);
                const bool replaced = bumpReplaced.load(std::memory_order_acquire);
                const int k = (i * 7 + t) % added;
                void *gainedAnswer = object_method(x, gained[k]);
                if (gainedAnswer != reinterpret_cast<void *>(3) && (k < before || gainedAnswer != nullptr))
                    ++wrong;
                void *bump = object_method(x, gensym("bump"));
                if (bump != reinterpret_cast<void *>(2) && (replaced || bump != reinterpret_cast<void *>(1)))
                    ++wrong;
                t_atom n = zovtest::longAtom(i);
                typedmess(&x->ob, gensym("add"), 1, &n);
                if (storedLong(x) != i)
                    ++wrong;
            }
            for (t_symbol *name : gained) {
                if (object_method(x, name) != reinterpret_cast<void *>(3))
                    ++wrong;
            }
            if (object_method(x, gensym("bump")) != reinterpret_cast<void *>(2))
                ++wrong;
        });
    }
    writer.join();
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(object_method(ownMethods, gensym("bump")), reinterpret_cast<void *>(4));
    for (Plain *x : objects)
        object_free(x);
}

} // namespace

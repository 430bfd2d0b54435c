/* Names: finding, the single-symbol form, unique names, the namespace tables, and the
   failures reported on the console. */
#include <algorithm>
#include <cstring>
#include <set>

#include "registration_fixture.h"

namespace {

using namespace zovtest;

class RegisteredNames : public RegistrationTest {};

TEST_F(RegisteredNames, SingleSymbolFormFindsTheObjectInItsNamespaceOnly)
{
    t_symbol *n = name("single");
    Observer *x = newObserver(observerClass);
    object_register(name_space, n, x);
    t_symbol *single = reg_object_singlesym(name_space, n);
    ASSERT_NE(single, nullptr);
    // The form is "obj:", the namespace, a colon and the name, so a name "cat" in a namespace
    // "pets" would give "obj:pets:cat".
    EXPECT_EQ(std::string(single->s_name), std::string("obj:") + name_space->s_name + ":" + n->s_name);
    EXPECT_EQ(object_findregistered(name_space, single), x);

    t_symbol *elsewhere = gensym("elsewhere");
    // The single symbol carries its own namespace, and the lookup fails if that differs from the
    // one asked for. The whole list is compared below, so exactly one line may be posted, naming
    // both namespaces.
    EXPECT_EQ(object_findregistered(elsewhere, single), nullptr);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{std::string("object_findregistered: looking for single sym "
                                                                   "registered object ") +
                                                       single->s_name + " in namespace:elsewhere, but found in " +
                                                       name_space->s_name});
    // The single-symbol form is given only for names that are registered. An unknown name answers
    // null.
    EXPECT_EQ(reg_object_singlesym(name_space, name("absent")), nullptr);
    freeobject(&x->ob);
}

TEST_F(RegisteredNames, SplittingFailsWithBothOutputsCleared)
{
    // Each text fails for a different reason: the first has no second colon, the second does not
    // start with "obj:" although it contains it, and the third is well formed but names nothing
    // registered.
    const char *texts[] = {"obj:nocolon", "nobj:a:b", "obj:someplace:unregistered"};
    for (const char *text : texts) {
        // Both outputs start out non-null, so finding null afterwards proves that the failing call
        // cleared them.
        t_symbol *ns = gensym("junk");
        t_symbol *n = gensym("junk");
        EXPECT_EQ(reg_object_singlesym_split(gensym(text), &ns, &n), -1) << text;
        EXPECT_EQ(ns, nullptr) << text;
        EXPECT_EQ(n, nullptr) << text;
    }
}

TEST_F(RegisteredNames, SingleSymbolNamesAreRefusedForRegistration)
{
    Observer *x = newObserver(observerClass);
    // The refusal still answers x, so the return value does not tell a caller that registration
    // failed. The lookup by pointer, answering -1, is what shows it. The object is not freed and
    // still belongs to the test.
    EXPECT_EQ(object_register(name_space, gensym("obj:a:b"), x), x);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"object_register: trying to register object using single "
                                                       "symbol registered object syntax obj:a:b"});
    t_symbol *n = nullptr;
    EXPECT_EQ(object_findregisteredbyptr(nullptr, &n, x), -1);
    freeobject(&x->ob);
}

TEST_F(RegisteredNames, EmptyNameUnregisters)
{
    t_symbol *n = name("emptied");
    Observer *x = newObserver(observerClass);
    object_register(name_space, n, x);
    // The second call answers x, ends the registration under n and leaves the object alive. This
    // differs from freeobject, which would also release it, so the test still has to free x.
    EXPECT_EQ(object_register(name_space, gensym(""), x), x);
    EXPECT_EQ(object_findregistered(name_space, n), nullptr);
    EXPECT_TRUE(isLive(x));
    freeobject(&x->ob);
}

TEST_F(RegisteredNames, AnotherNamespaceIsRefused)
{
    t_symbol *n = name("fixed");
    Observer *x = newObserver(observerClass);
    object_register(name_space, n, x);
    // An object stays in the namespace of its first registration. The null answer does not mean
    // that x was freed, unlike the null for a name clash between classes: x keeps its old
    // registration and is freed below.
    EXPECT_EQ(object_register(gensym("otherspace"), n, x), nullptr);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{std::string("object_register: object already registered in ") +
                                                       name_space->s_name + ", cannot reregister in otherspace"});
    freeobject(&x->ob);
}

TEST_F(RegisteredNames, AttachingByPointerToAnUnregisteredServerIsReported)
{
    Observer *server = newObserver(observerClass);
    Observer *client = newObserver(observerClass);
    // Attaching by pointer needs a server that is already registered. The message names the class
    // of the server first and then that of the client. Both are the same class here, so cls
    // appears twice.
    EXPECT_EQ(object_attach_byptr(client, server), -1);
    std::string cls = observerClass->c_sym->s_name;
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"object_attach_byptr: " + cls + " is not registered. trying to attach " + cls});
    EXPECT_EQ(object_detach_byptr(client, server), -1);
    freeobject(&server->ob);
    freeobject(&client->ob);
}

TEST_F(RegisteredNames, NamesOfANamespace)
{
    Observer *a = newObserver(observerClass);
    Observer *b = newObserver(observerClass);
    t_symbol *na = name("na");
    t_symbol *nb = name("nb");
    object_register(name_space, na, a);
    object_register(name_space, nb, b);
    long count = 0;
    t_symbol **names = nullptr;
    // The call allocates the array and the caller must release it with sysmem_freeptr. The symbols
    // it points to are not the caller's to free.
    ASSERT_EQ(object_register_getnames(name_space, &count, &names), 0);
    std::vector<t_symbol *> got(names, names + count);
    // The table gives no promised order, so both lists are sorted by symbol address. The exact
    // match also needs name_space to hold no other registrations at this point.
    std::sort(got.begin(), got.end());
    std::vector<t_symbol *> expected{na, nb};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    sysmem_freeptr(names);
    EXPECT_EQ(object_register_getnames(gensym(""), &count, &names), -1);
    EXPECT_EQ(object_register_getnames(nullptr, &count, &names), -1);
    freeobject(&a->ob);
    freeobject(&b->ob);
}

TEST_F(RegisteredNames, NamespaceTablesAreMadeOnFirstUse)
{
    t_symbol *fresh = name("freshspace");
    // This has to come before the find below: a lookup leaves a missing table missing, while
    // object_findregistered creates it even when the name is not found.
    EXPECT_EQ(reg_object_namespace_lookup(fresh), nullptr);
    EXPECT_EQ(object_findregistered(fresh, gensym("anything")), nullptr);
    t_hashtab *made = reg_object_namespace_lookup(fresh);
    ASSERT_NE(made, nullptr);
    // A table made on demand has 257 slots. The "box" and "dictionary" namespaces get larger ones,
    // 10007 and 1999.
    EXPECT_EQ(made->slotcount, 257);
    EXPECT_EQ(reg_object_namespace_fromsym(gensym("box"))->slotcount, 10007);
    EXPECT_EQ(reg_object_namespace_fromsym(gensym("dictionary"))->slotcount, 1999);
    EXPECT_EQ(reg_object_namespace_fromsym(gensym("")), nullptr);
    EXPECT_EQ(reg_object_namespace_fromsym(nullptr), nullptr);
}

TEST_F(RegisteredNames, UniqueNamesAreUAndNineDigits)
{
    struct Case {
        const char *text;
        long unique;
    };
    // The rule is a lower-case u followed by exactly nine digits. The failing cases have eight
    // digits, ten digits, another first letter, a letter in the last place and a capital U.
    const Case cases[] = {{"u123456789", 1}, {"u12345678", 0}, {"u1234567890", 0}, {"x123456789", 0},
                          {"u12345678a", 0}, {"U123456789", 0}};
    for (const Case &k : cases)
        EXPECT_EQ(symbol_is_unique(gensym(k.text)), k.unique) << k.text;
    t_symbol *a = symbol_unique();
    t_symbol *b = symbol_unique();
    EXPECT_TRUE(symbol_is_unique(a));
    EXPECT_TRUE(symbol_is_unique(b));
    EXPECT_NE(a, b);
    // Skipping four characters leaves the last six digits, which act as a counter: "u123000041"
    // would give 41 and the next name 42. This is the step between two names made one right after
    // the other.
    EXPECT_EQ(std::atoi(a->s_name + 4) + 1, std::atoi(b->s_name + 4));
}

/* Released unique names wait in release order; one is reused whenever 10001 or more wait.
   Names other tests released may wait ahead of this test's. */
TEST_F(RegisteredNames, ReleasedUniqueNamesAreReusedOldestFirst)
{
    std::vector<t_symbol *> released;
    std::set<t_symbol *> ours;
    // Registers an object under a generated name and frees it, which puts the name in the pool.
    // The name has to be read before the free, as the pointer map forgets the object afterwards.
    // The vector keeps the release order and the set answers whether a name is one of this test's.
    auto registerAndFree = [&] {
        Observer *x = newObserver(observerClass);
        object_register(name_space, nullptr, x);
        t_symbol *n = nullptr;
        EXPECT_EQ(object_findregisteredbyptr(nullptr, &n, x), 0);
        freeobject(&x->ob);
        released.push_back(n);
        ours.insert(n);
    };
    for (int i = 0; i < 10001; ++i)
        registerAndFree();
    // No name came up twice while filling. When the last object registers, only 10000 of this
    // test's names are waiting, so any name reused up to then was released by another test.
    ASSERT_EQ(ours.size(), 10001u);
    t_symbol *reused = symbol_unique();
    // Draws off the names that other tests left at the front of the queue. The first one belonging
    // to this test must then be its oldest. The bound ends the loop if none ever turns up.
    for (int i = 0; i < 20000 && !ours.count(reused); ++i)
        reused = symbol_unique();
    EXPECT_EQ(reused, released[0]);
    // With released[0] taken, 10000 names wait, one short of the limit, so this name must be newly
    // made.
    t_symbol *fresh = symbol_unique();
    EXPECT_TRUE(symbol_is_unique(fresh));
    EXPECT_FALSE(ours.count(fresh));
    // One more release brings the pool back to 10001, and the next request gets the oldest name
    // waiting, released[1].
    registerAndFree();
    EXPECT_EQ(symbol_unique(), released[1]);

    /* A waiting name registered by hand and released again is not pooled twice. */
    g_zov_debug = 1;
    Observer *x = newObserver(observerClass);
    // The first two names have been handed out again by now, so released[2] is the oldest one
    // still waiting in the pool.
    object_register(name_space, released[2], x);
    freeobject(&x->ob);
    g_zov_debug = 0;
    std::vector<std::string> lines = consoleTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("object_unregister: unique sym ") + released[2]->s_name +
                            " is already in the unique pool"),
              lines.end());
}

} // namespace

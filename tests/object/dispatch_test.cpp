/*
 * Sends messages by untyped call, typed call and direct lookup, and checks which function answers,
 * what arguments reach it and how bad input is refused. The fixture's class holds methods declared
 * with different argument types; they leave their trace in the first field of the object or in the
 * shared g_typed, which SetUp resets. Refusals are also checked by console text, and each
 * consoleTexts call is expected to return only what was printed since the last one. The final
 * tests follow messages through references and decorators to other objects.
 */
#include <cstdint>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "object/objectreference.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zovtest::longAtom;
using zovtest::symbolAtom;

using zov::asMethod;
using zovtest::ObjectSystemTest;
using zovtest::Plain;
using zovtest::uniqueName;

/* The words a method received, folded so that any word out of place changes the answer. */
void *eightWords(void *x, void *a, void *b, void *c, void *d, void *e, void *f, void *g, void *h)
{
    auto *p = static_cast<Plain *>(x);
    uintptr_t words[] = {(uintptr_t)a, (uintptr_t)b, (uintptr_t)c, (uintptr_t)d,
                         (uintptr_t)e, (uintptr_t)f, (uintptr_t)g, (uintptr_t)h};
    uintptr_t folded = 0;
    // Multiplying before adding makes the order count: for the two words 1, 2 the fold is 1 * 31 +
    // 2 = 33, for 2, 1 it is 63. Overflow wraps, since the type is unsigned.
    for (uintptr_t w : words)
        folded = folded * 31 + w;
    p->first = reinterpret_cast<void *>(folded);
    return reinterpret_cast<void *>(folded);
}

void *storeSelf(Plain *x)
{
    x->first = x;
    return x;
}

struct TypedCall {
    t_symbol *selector = nullptr;
    std::vector<t_atom> atoms;
    int calls = 0;
};
TypedCall g_typed;

void *recordVarlist(void *, t_symbol *s, long argc, t_atom *argv)
{
    g_typed.selector = s;
    // The atoms are copied because the array belongs to the caller and may be gone when the test
    // looks.
    g_typed.atoms.assign(argv, argv + argc);
    ++g_typed.calls;
    return nullptr;
}

// Writes to rv without a check, so it has to be called with a result atom; for 5 the atom gets 25,
// and for no atoms -1.
t_zov_err squareFirst(void *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    ++g_typed.calls;
    rv->a_type = ATOM_LONG;
    rv->a_w.w_long = argc ? argv[0].a_w.w_long * argv[0].a_w.w_long : -1;
    return 0;
}

class Dispatch : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        cls = zovtest::newPlainClass(uniqueName("dispatch"));
        class_addmethod(cls, asMethod(eightWords), "words", ATOM_NOTCALLABLE, 0);
        class_addmethod(cls, asMethod(storeSelf), "self", 0);
        class_addmethod(cls, asMethod(recordVarlist), "gimme", ATOM_VARLIST, 0);
        class_addmethod(cls, asMethod(recordVarlist), "list", ATOM_VARLIST, 0);
        class_addmethod(cls, asMethod(squareFirst), "square", ATOM_VARLIST_RESULT, 0);
        // Shares recordVarlist with gimme, so a typed call that got through would show in
        // g_typed.calls.
        class_addmethod(cls, asMethod(recordVarlist), "hidden", ATOM_NOTCALLABLE, 0);
        x = static_cast<Plain *>(object_alloc(cls));
        g_typed = TypedCall{};
    }
    void TearDown() override
    {
        if (x)
            object_free(x);
        class_free(cls);
    }

    t_class *cls = nullptr;
    Plain *x = nullptr;
};

TEST_F(Dispatch, ObjectMethodPassesEightWordsInOrder)
{
    void *expected = eightWords(x, (void *)1, (void *)2, (void *)3, (void *)4, (void *)5, (void *)6, (void *)7,
                                (void *)8);
    // The direct call above also stored the fold, so it is cleared to prove that the dispatched
    // call stores it again.
    x->first = nullptr;
    void *answer = object_method(x, gensym("words"), (void *)1, (void *)2, (void *)3, (void *)4, (void *)5,
                                 (void *)6, (void *)7, (void *)8);
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(x->first, expected);
    EXPECT_NE(object_method(x, gensym("words"), (void *)8, (void *)7, (void *)6, (void *)5, (void *)4, (void *)3,
                            (void *)2, (void *)1),
              expected);
}

TEST_F(Dispatch, MissingMethodAnswersZeroSilently)
{
    EXPECT_EQ(object_method(x, gensym("nosuchmessage")), nullptr);
    EXPECT_TRUE(consoleTexts().empty());
}

TEST_F(Dispatch, InvalidObjectsAndNullSelectorsAreRefusedWithTheirTexts)
{
    // Has the layout of an object but never went through object_alloc, so the refusal is checked
    // for a non-null pointer as well as for null.
    Plain fake{};
    struct Case {
        void *object;
        t_symbol *selector;
        const char *text;
    };
    const Case cases[] = {
        {nullptr, gensym("bang"), "method bang called on invalid object"},
        {&fake, gensym("bang"), "method bang called on invalid object"},
        {x, nullptr, "trying to call NULL method"},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(object_method(k.object, k.selector), nullptr);
        EXPECT_EQ(consoleTexts(), std::vector<std::string>{k.text});
    }
    EXPECT_EQ(object_method_typed(nullptr, gensym("bang"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"method bang called on invalid object"});
    EXPECT_EQ(object_free(nullptr), -2);
    EXPECT_EQ(object_free(&fake), -2);
}

TEST_F(Dispatch, DirectLookupAnswersNullfnForEveryRefusal)
{
    const method refused = reinterpret_cast<method>(reinterpret_cast<void (*)()>(&nullfn));
    Plain fake{};
    struct Case {
        void *object;
        t_symbol *selector;
    };
    const Case cases[] = {
        {x, gensym("nosuchmessage")},
        {x, nullptr},
        {nullptr, gensym("self")},
        {&fake, gensym("self")},
    };
    for (const Case &k : cases)
        EXPECT_EQ(object_method_direct_getmethod(static_cast<t_object *>(k.object), k.selector), refused)
            << (k.selector ? k.selector->s_name : "(no selector)");
    consoleTexts();
    EXPECT_EQ(object_method_direct_getmethod(&x->ob, gensym("self")), asMethod(storeSelf));
}

TEST_F(Dispatch, FreeSelectorFreesTheObject)
{
    EXPECT_EQ(object_mess(&x->ob, gensym("free"))->m_fun, asMethod(object_free));
    object_method(x, gensym("free"));
    // The message has freed the object, and a null x keeps TearDown from freeing it again.
    x = nullptr;
}

TEST_F(Dispatch, GetvalueofWithoutAMethodNamesTheClass)
{
    long count = 0;
    t_atom *atoms = nullptr;
    // With no getvalueof method added, the answer is one symbol atom with the class name in
    // brackets after the word object, in memory the test has to free.
    object_method(x, gensym("getvalueof"), &count, &atoms);
    ASSERT_EQ(count, 1);
    ASSERT_NE(atoms, nullptr);
    EXPECT_EQ(atoms[0].a_type, ATOM_SYMBOL);
    EXPECT_EQ(std::string(atoms[0].a_w.w_sym->s_name), "object (" + std::string(cls->c_sym->s_name) + ")");
    sysmem_freeptr(atoms);
}

TEST_F(Dispatch, SetvalueofWithoutAtomsAnswersMinusTwoAndSendsNothing)
{
    class_addmethod(cls, asMethod(recordVarlist), "setvalueof", ATOM_NOTCALLABLE, 0);
    t_atom a = longAtom(1);
    EXPECT_EQ(object_setvalueof(x, 0, &a), -2);
    EXPECT_EQ(object_setvalueof(x, 1, nullptr), -2);
    EXPECT_EQ(g_typed.calls, 0);
}

TEST_F(Dispatch, TypedCallWithoutSelectorTakesItFromTheAtoms)
{
    // A leading symbol becomes the selector and is taken off the list, so gimme 3 arrives as gimme
    // with the one atom 3.
    t_atom setAndThree[] = {symbolAtom("gimme"), longAtom(3)};
    ASSERT_EQ(object_method_typed(x, nullptr, 2, setAndThree, nullptr), 0);
    EXPECT_EQ(g_typed.selector, gensym("gimme"));
    ASSERT_EQ(g_typed.atoms.size(), 1u);
    EXPECT_EQ(g_typed.atoms[0].a_w.w_long, 3);

    // A leading number gives the selector list and keeps both atoms.
    t_atom numbers[] = {longAtom(4), longAtom(5)};
    ASSERT_EQ(object_method_typed(x, nullptr, 2, numbers, nullptr), 0);
    EXPECT_EQ(g_typed.selector, gensym("list"));
    EXPECT_EQ(g_typed.atoms.size(), 2u);

    EXPECT_EQ(object_method_typed(x, nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(Dispatch, TypedCallsByArgumentType)
{
    t_atom five = longAtom(5);
    t_atom result = longAtom(99);
    EXPECT_EQ(object_method_typed(x, gensym("square"), 1, &five, &result), 0);
    EXPECT_EQ(result.a_type, ATOM_LONG);
    EXPECT_EQ(result.a_w.w_long, 25);

    g_typed.calls = 0;
    t_messlist *square = class_fastmess(cls, gensym("square"));
    // square needs a result atom, so without one it is refused before squareFirst could write
    // through null.
    EXPECT_EQ(object_method_typedfun(x, square, gensym("square"), 1, &five, nullptr), -1);
    EXPECT_EQ(object_method_typedfun(x, class_fastmess(cls, gensym("hidden")), gensym("hidden"), 0, nullptr,
                                     &result),
              -1);
    // The refused call also reset the type of the atom that held 25, so the old answer can't be
    // mistaken for a new one.
    EXPECT_EQ(result.a_type, ATOM_NONE);
    EXPECT_EQ(object_method_typedfun(x, nullptr, gensym("square"), 0, nullptr, nullptr), -1);
    EXPECT_EQ(g_typed.calls, 0);
}

TEST_F(Dispatch, ReferenceForwardsEveryMessageItDoesNotAnswer)
{
    t_object_reference *ref = object_reference_new(&x->ob);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(object_method(ref, gensym("self")), x);
    EXPECT_EQ(object_method_direct_getobject(&ref->ob, gensym("self")), x);
    EXPECT_EQ(object_method_direct_getmethod(&ref->ob, gensym("self")), asMethod(storeSelf));

    // The reference answers object_clone itself: the clone is a second reference to the same
    // object. Both are freed here, while x stays for TearDown.
    auto *clone = static_cast<t_object_reference *>(object_method(ref, gensym("object_clone")));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, ref);
    EXPECT_EQ(object_reference_decorator(clone), &x->ob);
    object_free(clone);
    object_free(ref);
}

t_object *g_other = nullptr;
void *answerOther(void *, t_symbol *) { return g_other; }

TEST_F(Dispatch, DecoratorsThatAnswerEachOtherStop)
{
    t_class *loop = zovtest::newPlainClass(uniqueName("loop"));
    class_addmethod(loop, asMethod(answerOther), "decorator", ATOM_NOTCALLABLE, 0);
    auto *a = static_cast<t_object *>(object_alloc(loop));
    auto *b = static_cast<t_object *>(object_alloc(loop));
    // Both objects now answer a as their decorator, so the way from b leads to a and then to a
    // again, and would never end if dispatch did not notice the repeat.
    g_other = a;
    EXPECT_EQ(object_method(b, gensym("bang")), nullptr);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"decorators of bang answer each other"});
    object_free(a);
    object_free(b);
    class_free(loop);
}

} // namespace

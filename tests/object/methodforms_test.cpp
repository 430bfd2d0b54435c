/*
 * Sends the same arguments through two families of calls, object_method_* which finds a method by
 * name and call_method_* which is given the function, and checks that both deliver the same atoms.
 * The receiving functions write what they get into the shared g_received, which tests reset before
 * a call and compare as text afterwards. Tables hold one entry per form of argument, such as text,
 * buffer, attribute value, format string or array, with the atoms expected from it. Further tests
 * cover null and oversized arrays, the move from stack to heap for large ones, and creating
 * objects and setting attributes from the same forms.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zov::asMethod;
using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;
using zovtest::uniqueName;

using Described = std::vector<std::string>;

// Turns an atom into text that carries both type and value, so a long 2 and a float 2 differ:
// "l:2" and "f:2.000000". Floats show six decimals, so smaller differences go unseen.
std::string describeArgument(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG:
        return "l:" + std::to_string(a.a_w.w_long);
    case ATOM_FLOAT:
        return "f:" + std::to_string(a.a_w.w_float);
    case ATOM_SYMBOL:
        // A null symbol is printed as such, since building a string from its name would read
        // through null.
        return std::string("s:") + (a.a_w.w_sym ? a.a_w.w_sym->s_name : "(null)");
    case ATOM_OBJECT: {
        char text[32];
        std::snprintf(text, sizeof text, "o:%p", static_cast<void *>(a.a_w.w_obj));
        return text;
    }
    // Types without a letter show their number and the raw long, so a zeroed semicolon atom reads
    // "t10:0".
    default:
        return "t" + std::to_string(a.a_type) + ":" + std::to_string(a.a_w.w_long);
    }
}

// Uses the same format as the object case of describeArgument. The two must stay alike, also for
// null, because expected and received texts are compared as strings.
std::string describeObject(const void *o)
{
    char text[32];
    std::snprintf(text, sizeof text, "o:%p", o);
    return text;
}

/* What the last recorded call received. */
struct Received {
    int calls = 0;
    void *receiver = nullptr;
    t_symbol *selector = nullptr;
    // Starts at -1 so that a method never called differs from one called with no atoms.
    long count = -1;
    bool nullAtoms = false;
    Described atoms;
    t_ptr_uint heapBytes = 0; /* the block size of the atoms when they came from the heap */
};

// Written by every recording function and shared by all tests here. Calls add to its counter, so a
// check for exactly one call needs a reset to {} first.
Received g_received;

void recordMessage(void *x, t_symbol *s, long ac, t_atom *av)
{
    ++g_received.calls;
    g_received.receiver = x;
    g_received.selector = s;
    g_received.count = ac;
    // Kept apart from the count, because a null array can arrive together with a positive count.
    g_received.nullAtoms = av == nullptr;
    g_received.atoms.clear();
    // The null test in the condition is needed: tests pass counts such as 7 with no atoms at all,
    // and the loop must then read nothing.
    for (long i = 0; av && i < ac; ++i)
        g_received.atoms.push_back(describeArgument(av[i]));
}

/* A method with a return atom, the shape both families reach. */
t_zov_err recordAndAnswer(void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv)
{
    recordMessage(x, s, ac, av);
    // call_method_* hands a null return atom through to the function, so it is checked before
    // writing. The 77 here and the 5 returned are values the tests look for to prove that both
    // answers travel back.
    if (rv)
        atom_setlong(rv, 77);
    return 5;
}

/* True for an address in a caller's frame on this thread's stack (stacks grow down, and a
   thread's stack is a few megabytes at most). */
bool inCallersFrame(const void *p)
{
    // The address of a local marks the current frame. With a stack growing down, older frames lie
    // above it, so a positive distance below 8 MB counts as a caller's frame. Integers are
    // subtracted because the difference of unrelated pointers is undefined.
    char here = 0;
    const auto distance = reinterpret_cast<intptr_t>(p) - reinterpret_cast<intptr_t>(&here);
    return distance > 0 && distance < (intptr_t(8) << 20);
}

/* Atoms that do not lie in a caller's frame arrived in a heap block, whose size is measured. */
t_zov_err recordAndMeasure(void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv)
{
    t_zov_err answer = recordAndAnswer(x, s, ac, av, rv);
    // Only a heap block may be handed to sysmem_ptrsize, so stack atoms and null give 0 instead.
    g_received.heapBytes = av && !inCallersFrame(av) ? sysmem_ptrsize(av) : 0;
    return answer;
}

// Has no return atom and no result, in contrast to recordAndAnswer, which is why its message is
// registered with ATOM_VARLIST and not ATOM_VARLIST_RESULT.
void recordList(void *x, t_symbol *s, long ac, t_atom *av)
{
    recordMessage(x, s, ac, av);
}

/* The setter of the attribute "values": records what it is given. */
t_zov_err recordSet(void *x, void *, long ac, t_atom *av)
{
    // A setter gets no selector, so the attribute's name is filled in here to fit the common
    // record.
    recordMessage(x, gensym("values"), ac, av);
    return ZOV_ERR_NONE;
}

struct Recorder {
    // The header comes first, so a Recorder pointer and a pointer to its t_object are the same
    // address.
    t_object ob;
    t_atom_long pitch;
};

class MethodForms : public zovtest::ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        g_received = {};
        // A unique name for each test's class keeps it from clashing with one registered by an
        // earlier test; TearDown frees only the two instances.
        recorderClass = class_new(uniqueName("recorder").c_str(), nullptr, nullptr, sizeof(Recorder), nullptr, 0);
        // The type code has to match the function's signature: the result form adds a return atom
        // as last parameter, the plain varlist form does not.
        class_addmethod(recorderClass, asMethod(recordAndAnswer), "take", ATOM_VARLIST_RESULT, 0);
        class_addmethod(recorderClass, asMethod(recordAndMeasure), "measure", ATOM_VARLIST_RESULT, 0);
        class_addmethod(recorderClass, asMethod(recordList), "plain", ATOM_VARLIST, 0);
        class_addattr(recorderClass, attr_offset_new("pitch", gensym("long"), 0, nullptr, nullptr,
                                                     offsetof(Recorder, pitch)));
        // Given a setter and no getter, "values" passes on whatever atoms it is set with, which
        // lets the attribute tests see the converted list.
        class_addattr(recorderClass, attribute_new("values", gensym("atom"), 0, nullptr, asMethod(recordSet)));
        class_register(gensym("nobox"), recorderClass);
        recorder = static_cast<Recorder *>(object_alloc(recorderClass));
        // A second instance serves only as the origin of attribute values; its pitch of 60 is what
        // the attrval forms must deliver.
        source = static_cast<Recorder *>(object_alloc(recorderClass));
        source->pitch = 60;
    }

    void TearDown() override
    {
        object_free(recorder);
        object_free(source);
    }

    t_class *recorderClass = nullptr;
    Recorder *recorder = nullptr;
    Recorder *source = nullptr;
};

/* One form: how each family sends it, and the atoms the receiver must see. */
struct FormCase {
    const char *form;
    // Calls through object_method_*, where the selector must name a method of the object's class.
    std::function<t_zov_err(void *x, t_symbol *s, t_atom *rv)> viaObject;
    // Takes the function as a parameter so that the same entry can also be run with a null
    // function.
    std::function<t_zov_err(method m, void *x, t_symbol *s, t_atom *rv)> viaFunction;
    Described expected;
};

TEST_F(MethodForms, EveryFormReachesTheMethodAsItsAtomsInBothFamilies)
{
    t_binbuf *buffer = binbuf_new();
    // Zeroed first, because the expected text "t10:0" includes the atom's value as well as its
    // type.
    t_atom semicolon{};
    semicolon.a_type = ATOM_SEMICOLON;
    t_atom message[] = {symbolAtom("go"), longAtom(1), semicolon};
    binbuf_append(buffer, nullptr, 3, message);
    t_atom held[] = {longAtom(1), symbolAtom("two")};
    t_atomarray *value = atomarray_new(2, held);
    t_symbol *pitch = gensym("pitch");
    t_object *origin = &source->ob;
    int marker = 0;
    // The int only lends a recognisable address. The pointer is carried in an atom and printed,
    // and the recording functions never read through it.
    auto *markerObject = reinterpret_cast<t_object *>(&marker);

    unsigned char bytes[] = {0, 200, 255};
    // The last value is 8589934592, beyond 32 bits, so any narrowing on the way would show.
    t_atom_long longs[] = {-1, 0, static_cast<t_atom_long>(1) << 33};
    // These fractions are exact in binary, so widening to double and printing six decimals gives
    // the expected text without rounding.
    float floats[] = {0.25f, -2.0f};
    double doubles[] = {1.5};
    t_symbol *symbols[] = {gensym("a"), gensym("b")};
    t_object *objects[] = {markerObject, nullptr};

    // The lambdas that capture by reference use the buffer, value and arrays above, so those must
    // live until the loop over the cases is done.
    const FormCase cases[] = {
        {"parse",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_parse(x, s, "word 3 2.5 other", rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_parse(m, x, s, "word 3 2.5 other", rv); },
         {"s:word", "l:3", "f:2.500000", "s:other"}},
        {"parse of an empty text",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_parse(x, s, "  ", rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_parse(m, x, s, "  ", rv); },
         {}},
        {"parse of no text",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_parse(x, s, nullptr, rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_parse(m, x, s, nullptr, rv); },
         {}},
        {"binbuf",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_binbuf(x, s, buffer, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_binbuf(m, x, s, buffer, rv); },
         {"s:go", "l:1", "t10:0"}},
        {"binbuf of no buffer",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_binbuf(x, s, nullptr, rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_binbuf(m, x, s, nullptr, rv); },
         {}},
        {"attrval",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_attrval(x, s, pitch, origin, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_attrval(m, x, s, pitch, origin, rv); },
         {"l:60"}},
        {"attrval of a missing attribute",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_attrval(x, s, gensym("nosuch"), origin, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) {
             // A missing attribute does not cancel the call: the method still runs, with a count
             // of 0.
             return call_method_attrval(m, x, s, gensym("nosuch"), origin, rv);
         },
         {}},
        {"objval",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_objval(x, s, &value->ob, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_objval(m, x, s, &value->ob, rv); },
         {"l:1", "s:two"}},
        {"format",
         [](void *x, t_symbol *s, t_atom *rv) {
             // Four format letters yield five atoms here, because the text given for p is parsed
             // and "x 4" becomes a symbol and a long.
             return object_method_format(x, s, rv, "sldp", gensym("a"), 3, 2.5, "x 4");
         },
         [](method m, void *x, t_symbol *s, t_atom *rv) {
             return call_method_format(m, x, s, rv, "sldp", gensym("a"), 3, 2.5, "x 4");
         },
         {"s:a", "l:3", "f:2.500000", "s:x", "l:4"}},
        {"char",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_char(x, s, 'A', rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_char(m, x, s, 'A', rv); },
         {"l:65"}},
        {"char above 127",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_char(x, s, static_cast<char>(200), rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) {
             // Where char is signed this value is -56, yet the atom must hold 200, so the
             // character has to be taken as unsigned.
             return call_method_char(m, x, s, static_cast<char>(200), rv);
         },
         {"l:200"}},
        {"long",
         [](void *x, t_symbol *s, t_atom *rv) {
             return object_method_long(x, s, static_cast<t_atom_long>(1) << 40, rv);
         },
         [](method m, void *x, t_symbol *s, t_atom *rv) {
             return call_method_long(m, x, s, static_cast<t_atom_long>(1) << 40, rv);
         },
         {"l:1099511627776"}},
        {"float",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_float(x, s, 0.5f, rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_float(m, x, s, 0.5f, rv); },
         {"f:0.500000"}},
        {"double",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_double(x, s, -1.25, rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_double(m, x, s, -1.25, rv); },
         {"f:-1.250000"}},
        {"sym",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_sym(x, s, gensym("here"), rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_sym(m, x, s, gensym("here"), rv); },
         {"s:here"}},
        {"obj",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_obj(x, s, markerObject, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_obj(m, x, s, markerObject, rv); },
         {describeObject(&marker)}},
        {"char_array",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_char_array(x, s, 3, bytes, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_char_array(m, x, s, 3, bytes, rv); },
         {"l:0", "l:200", "l:255"}},
        {"long_array",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_long_array(x, s, 3, longs, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_long_array(m, x, s, 3, longs, rv); },
         {"l:-1", "l:0", "l:8589934592"}},
        {"float_array",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_float_array(x, s, 2, floats, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_float_array(m, x, s, 2, floats, rv); },
         {"f:0.250000", "f:-2.000000"}},
        {"double_array",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_double_array(x, s, 1, doubles, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) {
             return call_method_double_array(m, x, s, 1, doubles, rv);
         },
         {"f:1.500000"}},
        {"sym_array",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_sym_array(x, s, 2, symbols, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_sym_array(m, x, s, 2, symbols, rv); },
         {"s:a", "s:b"}},
        {"obj_array",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_obj_array(x, s, 2, objects, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_obj_array(m, x, s, 2, objects, rv); },
         {describeObject(&marker), describeObject(nullptr)}},
        {"an array of no elements",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_long_array(x, s, 0, longs, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_long_array(m, x, s, 0, longs, rv); },
         {}},
        {"a null array with a count",
         [](void *x, t_symbol *s, t_atom *rv) { return object_method_double_array(x, s, 3, nullptr, rv); },
         [](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_double_array(m, x, s, 3, nullptr, rv); },
         {}},
        {"a negative count",
         [&](void *x, t_symbol *s, t_atom *rv) { return object_method_sym_array(x, s, -4, symbols, rv); },
         [&](method m, void *x, t_symbol *s, t_atom *rv) { return call_method_sym_array(m, x, s, -4, symbols, rv); },
         {}},
    };

    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.form);
        // A symbol is put in beforehand so that a return atom left unwritten cannot pass for the
        // expected long 77.
        t_atom answer = symbolAtom("stale");

        g_received = {};
        EXPECT_EQ(c.viaObject(recorder, gensym("take"), &answer), 5);
        EXPECT_EQ(g_received.calls, 1);
        EXPECT_EQ(g_received.receiver, recorder);
        EXPECT_EQ(g_received.selector, gensym("take"));
        // The count is checked besides the atoms, since an empty list alone could also mean a null
        // array with a wrong count.
        EXPECT_EQ(g_received.count, static_cast<long>(c.expected.size()));
        EXPECT_EQ(g_received.atoms, c.expected);
        EXPECT_EQ(describeArgument(answer), "l:77");

        g_received = {};
        answer = symbolAtom("stale");
        // "direct" names no method of the class, so a result of 5 shows that the function is
        // called without any lookup and still receives the selector.
        EXPECT_EQ(c.viaFunction(asMethod(recordAndAnswer), recorder, gensym("direct"), &answer), 5);
        EXPECT_EQ(g_received.calls, 1);
        EXPECT_EQ(g_received.receiver, recorder);
        EXPECT_EQ(g_received.selector, gensym("direct"));
        EXPECT_EQ(g_received.count, static_cast<long>(c.expected.size()));
        EXPECT_EQ(g_received.atoms, c.expected);
        EXPECT_EQ(describeArgument(answer), "l:77");

        g_received = {};
        answer = symbolAtom("untouched");
        // With no function the answer is -2, nothing is called and the return atom keeps its old
        // content.
        EXPECT_EQ(c.viaFunction(nullptr, recorder, gensym("direct"), &answer), -2);
        EXPECT_EQ(g_received.calls, 0);
        EXPECT_EQ(describeArgument(answer), "s:untouched");
    }
    // Covers all cases at once: empty input, missing attributes, null arrays, negative counts and
    // null functions all stay silent.
    EXPECT_TRUE(consoleTexts().empty());

    // Freed only after the loop, because the cases refer to both the value and the buffer.
    object_free(value);
    freeobject(reinterpret_cast<t_object *>(buffer));
}

TEST_F(MethodForms, NoAtomsArriveAsANullArray)
{
    t_atom answer;
    EXPECT_EQ(object_method_parse(recorder, gensym("take"), "", &answer), 5);
    EXPECT_EQ(g_received.count, 0);
    EXPECT_TRUE(g_received.nullAtoms);

    g_received = {};
    // The null return atom reaches the function, which still runs and answers 5.
    EXPECT_EQ(call_method_attrval(asMethod(recordAndAnswer), recorder, gensym("direct"), gensym("nosuch"),
                                  &source->ob, nullptr),
              5);
    EXPECT_EQ(g_received.count, 0);
    EXPECT_TRUE(g_received.nullAtoms);
}

TEST_F(MethodForms, AnArrayTooLargeToAllocateArrivesAsItsCountWithoutAtoms)
{
    /* The byte size of this count does not fit in memory's size type: nothing may be built. */
    const long huge = (1L << 60) + 1;
    // Only one element exists, so converting even a second one would read outside it.
    t_atom_long one = 1;
    g_received = {};
    EXPECT_EQ(call_method_long_array(asMethod(recordAndAnswer), recorder, gensym("direct"), huge, &one, nullptr),
              5);
    // The count still arrives unchanged, so a method must check the pointer and not rely on the
    // count alone.
    EXPECT_EQ(g_received.count, huge);
    EXPECT_TRUE(g_received.nullAtoms);
}

TEST_F(MethodForms, TheFirstFamilyAnswersWhatTypedDispatchAnswers)
{
    /* A plain list method answers 0 and needs no return atom. */
    EXPECT_EQ(object_method_long(recorder, gensym("plain"), 9, nullptr), 0);
    EXPECT_EQ(g_received.atoms, Described{"l:9"});

    /* A method with a return atom is not called without one. */
    g_received = {};
    EXPECT_EQ(object_method_double(recorder, gensym("take"), 1.0, nullptr), -1);
    EXPECT_EQ(g_received.calls, 0);

    /* An unknown selector is reported by dispatch and the converted atoms are still freed. */
    EXPECT_EQ(object_method_parse(recorder, gensym("nosuch"), "1 2 3", nullptr), -1);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"doesn't understand \"nosuch\""});

    // The by-name family rejects a null receiver before any method is reached. The direct family
    // does not look at the receiver, as the next test shows.
    EXPECT_EQ(object_method_format(nullptr, gensym("take"), nullptr, "ll", 1, 2), -1);
    // This again expects exactly one text although another was reported earlier, so reading the
    // console texts must also empty them.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"method take called on invalid object"});
}

TEST_F(MethodForms, CallMethodTypedPassesItsArgumentsOnUnchanged)
{
    t_atom atoms[] = {longAtom(4), symbolAtom("four")};
    t_atom answer;
    EXPECT_EQ(call_method_typed(asMethod(recordAndAnswer), recorder, gensym("direct"), 2, atoms, &answer), 5);
    EXPECT_EQ(g_received.receiver, recorder);
    EXPECT_EQ(g_received.selector, gensym("direct"));
    EXPECT_EQ(g_received.atoms, (Described{"l:4", "s:four"}));
    EXPECT_EQ(describeArgument(answer), "l:77");

    /* No atom is inspected or rewritten: even a count past the atoms given reaches the function. */
    g_received = {};
    // Receiver, selector and atoms are all null here; the function runs because it guards the
    // array itself.
    EXPECT_EQ(call_method_typed(asMethod(recordAndAnswer), nullptr, nullptr, 7, nullptr, nullptr), 5);
    EXPECT_EQ(g_received.count, 7);
    EXPECT_TRUE(g_received.nullAtoms);
    EXPECT_EQ(g_received.selector, nullptr);

    g_received = {};
    EXPECT_EQ(call_method_typed(nullptr, recorder, gensym("direct"), 2, atoms, &answer), -2);
    EXPECT_EQ(g_received.calls, 0);
}

TEST_F(MethodForms, LargeArraysAreSentWhole)
{
    // 2048 atoms is the largest size expected on the stack and 2049 the first on the heap, so the
    // two middle sizes test the limit from both sides.
    for (long size : {1L, 2048L, 2049L, 5000L}) {
        SCOPED_TRACE(size);
        std::vector<t_atom_long> longs(static_cast<size_t>(size));
        std::vector<double> doubles(static_cast<size_t>(size));
        Described expectedLongs, expectedDoubles;
        for (long i = 0; i < size; ++i) {
            // The values start -7, -4, -1, 2, so every element is different and some are negative;
            // a lost, repeated or shifted element changes the list.
            longs[static_cast<size_t>(i)] = i * 3 - 7;
            doubles[static_cast<size_t>(i)] = static_cast<double>(i) + 0.5;
            expectedLongs.push_back(describeArgument(longAtom(i * 3 - 7)));
            expectedDoubles.push_back(describeArgument(floatAtom(static_cast<double>(i) + 0.5)));
        }
        // Above the limit the block must be exactly as large as the atoms: 2049 of them take 32784
        // bytes. Up to the limit 0 is expected, recordAndMeasure's sign for atoms on the stack.
        t_ptr_uint heapBytes = size > 2048 ? static_cast<t_ptr_uint>(size) * sizeof(t_atom) : 0;
        t_atom answer;

        g_received = {};
        EXPECT_EQ(object_method_long_array(recorder, gensym("measure"), size, longs.data(), &answer), 5);
        EXPECT_EQ(g_received.count, size);
        // Compared inside EXPECT_TRUE so that a failure does not print thousands of strings.
        EXPECT_TRUE(g_received.atoms == expectedLongs);
        EXPECT_EQ(g_received.heapBytes, heapBytes);

        g_received = {};
        EXPECT_EQ(call_method_double_array(asMethod(recordAndMeasure), recorder, gensym("direct"), size,
                                           doubles.data(), &answer),
                  5);
        EXPECT_EQ(g_received.count, size);
        EXPECT_TRUE(g_received.atoms == expectedDoubles);
        EXPECT_EQ(g_received.heapBytes, heapBytes);

        /* Without a function the large array is still made and freed. */
        EXPECT_EQ(call_method_sym_array(nullptr, recorder, gensym("direct"), size,
                                        std::vector<t_symbol *>(static_cast<size_t>(size), gensym("s")).data(),
                                        &answer),
                  -2);
    }
}

/* ---- Creation and attributes from the converted forms ---- */

struct Made {
    t_object ob;
};

// The constructor receives only a name and atoms, so it finds the class to allocate from here. It
// must be set before the first object is created.
t_class *g_madeClass = nullptr;

// Records a null receiver because no object exists yet, then allocates. The selector it records is
// the name the class was created under.
void *newMade(t_symbol *s, long ac, t_atom *av)
{
    recordMessage(nullptr, s, ac, av);
    return object_alloc(g_madeClass);
}

/* One converted form for creation and for setting an attribute, and the atoms it yields. */
struct ConvertedCase {
    const char *form;
    std::function<void *(t_symbol *name_space, t_symbol *classname)> create;
    std::function<t_zov_err(void *x, t_symbol *attrname)> set;
    Described expected;
};

TEST_F(MethodForms, ObjectsAreMadeAndAttributesSetFromEachConvertedForm)
{
    std::string madeName = uniqueName("made");
    // ATOM_VARLIST makes the constructor take its arguments as one list, matching the signature of
    // newMade.
    g_madeClass = class_new(madeName.c_str(), asMethod(newMade), nullptr, sizeof(Made), nullptr, ATOM_VARLIST, 0);
    class_register(gensym("nobox"), g_madeClass);

    t_binbuf *buffer = binbuf_new();
    t_atom message[] = {symbolAtom("from"), floatAtom(0.75)};
    binbuf_append(buffer, nullptr, 2, message);
    t_atom held[] = {symbolAtom("held"), longAtom(-3)};
    t_atomarray *value = atomarray_new(2, held);
    t_symbol *pitch = gensym("pitch");
    t_object *origin = &source->ob;

    // In the format entry z takes a C string and gives a symbol, f takes a double and x a
    // t_atom_long, so "zfx" yields "s:named", "f:0.125000" and "l:-9".
    const ConvertedCase cases[] = {
        {"parse", [](t_symbol *n, t_symbol *c) { return object_new_parse(n, c, "one 2 3.5"); },
         [](void *x, t_symbol *a) { return object_attr_setparse(x, a, "one 2 3.5"); },
         {"s:one", "l:2", "f:3.500000"}},
        {"parse of an empty text", [](t_symbol *n, t_symbol *c) { return object_new_parse(n, c, ""); },
         [](void *x, t_symbol *a) { return object_attr_setparse(x, a, ""); }, {}},
        {"binbuf", [&](t_symbol *n, t_symbol *c) { return object_new_binbuf(n, c, buffer); },
         [&](void *x, t_symbol *a) { return object_attr_setbinbuf(x, a, buffer); }, {"s:from", "f:0.750000"}},
        {"attrval", [&](t_symbol *n, t_symbol *c) { return object_new_attrval(n, c, pitch, origin); },
         [&](void *x, t_symbol *a) { return object_attr_setattrval(x, a, pitch, origin); }, {"l:60"}},
        {"objval", [&](t_symbol *n, t_symbol *c) { return object_new_objval(n, c, &value->ob); },
         [&](void *x, t_symbol *a) { return object_attr_setobjval(x, a, &value->ob); }, {"s:held", "l:-3"}},
        {"format",
         [](t_symbol *n, t_symbol *c) { return object_new_format(n, c, "zfx", "named", 0.125, t_atom_long{-9}); },
         [](void *x, t_symbol *a) { return object_attr_setformat(x, a, "zfx", "named", 0.125, t_atom_long{-9}); },
         {"s:named", "f:0.125000", "l:-9"}},
    };

    for (const ConvertedCase &c : cases) {
        SCOPED_TRACE(c.form);
        g_received = {};
        // The class is found by namespace and name, the same way any registered class would be, so
        // this also depends on the class_register above.
        void *made = c.create(gensym("nobox"), gensym(madeName.c_str()));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(object_classname(made), gensym(madeName.c_str()));
        EXPECT_EQ(g_received.selector, gensym(madeName.c_str()));
        EXPECT_EQ(g_received.atoms, c.expected);
        object_free(made);

        g_received = {};
        // The setter's ZOV_ERR_NONE comes back as 0, and the atoms must equal those the
        // constructor saw for the same form.
        EXPECT_EQ(c.set(recorder, gensym("values")), 0);
        EXPECT_EQ(g_received.receiver, recorder);
        EXPECT_EQ(g_received.count, static_cast<long>(c.expected.size()));
        EXPECT_EQ(g_received.atoms, c.expected);

        /* Missing classes and attributes fail, and the converted atoms are freed all the same. */
        g_received = {};
        // A freshly made unique name belongs to no class, so creation fails before any constructor
        // runs and the call count stays 0.
        EXPECT_EQ(c.create(gensym("nobox"), gensym(uniqueName("unmade").c_str())), nullptr);
        EXPECT_EQ(c.set(recorder, gensym("nosuch")), -1);
        EXPECT_EQ(g_received.calls, 0);
    }

    object_free(value);
    freeobject(reinterpret_cast<t_object *>(buffer));
    // The class goes last, after the objects made from it, and the pointer is cleared so that
    // newMade cannot use a freed class.
    class_free(g_madeClass);
    g_madeClass = nullptr;
}

TEST_F(MethodForms, SettingAnAttributeFromTextChangesItsValue)
{
    // 72 differs from both the initial pitch and the source's 60, so each of the two settings has
    // to change the field to pass.
    EXPECT_EQ(object_attr_setparse(recorder, gensym("pitch"), "72"), 0);
    EXPECT_EQ(recorder->pitch, 72);
    EXPECT_EQ(object_attr_setattrval(recorder, gensym("pitch"), gensym("pitch"), &source->ob), 0);
    EXPECT_EQ(recorder->pitch, 60);
}

} // namespace

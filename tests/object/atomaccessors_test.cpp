/* Setting and reading atoms: the conversions between kinds and their failures. */
#include <cmath>

#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::ObjectSystemTest;
using zovtest::uniqueName;

class AtomAccessors : public ObjectSystemTest {};

t_atom symAtom(const char *s) { t_atom a; atom_setsym(&a, gensym(s)); return a; }
t_atom objAtom(void *o) { t_atom a; atom_setobj(&a, o); return a; }

// A null atom is reported as -2, also for a null object, and a valid one as 0. INT64_MIN shows
// that the full 64-bit range is stored unchanged.
TEST_F(AtomAccessors, SettersRefuseANullAtom)
{
    EXPECT_EQ(atom_setlong(nullptr, 1), -2);
    EXPECT_EQ(atom_setfloat(nullptr, 1), -2);
    EXPECT_EQ(atom_setsym(nullptr, gensym("a")), -2);
    EXPECT_EQ(atom_setobj(nullptr, nullptr), -2);
    t_atom a;
    EXPECT_EQ(atom_setlong(&a, INT64_MIN), 0);
    EXPECT_EQ(a.a_type, ATOM_LONG);
    EXPECT_EQ(a.a_w.w_long, INT64_MIN);
}

TEST_F(AtomAccessors, LongsFromEveryKind)
{
    struct Case {
        t_atom atom;
        t_atom_long expected;
        // Null means that the conversion must print nothing.
        const char *warning;
    };
    int dummy = 0;
    const Case cases[] = {
        {longAtom(-9), -9, nullptr},          {floatAtom(-2.7), -2, nullptr}, {floatAtom(2.7), 2, nullptr},
        {symAtom("123abc"), 123, nullptr},    {symAtom("abc"), 0, "abc: bad number"},
        {objAtom(&dummy), 0, nullptr},        {symAtom("-17"), -17, nullptr},
        // Floats no integer can hold saturate, and NaN gives 0, rather than being undefined.
        {floatAtom(std::nan("")), 0, nullptr}, {floatAtom(1e300), INT64_MAX, nullptr},
        {floatAtom(-HUGE_VAL), INT64_MIN, nullptr},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(atom_getlong(&k.atom), k.expected);
        // Taking the texts also empties the console, so a warning is compared only with the row
        // that caused it. "123abc" reads as 123 in silence; only text with no leading number
        // warns.
        std::vector<std::string> texts = consoleTexts();
        if (k.warning)
            EXPECT_EQ(texts, std::vector<std::string>{k.warning});
        else
            EXPECT_TRUE(texts.empty());
    }
    EXPECT_EQ(atom_getlong(nullptr), 0);
}

TEST_F(AtomAccessors, FloatsFromEveryKind)
{
    t_atom a = symAtom("0.1");
    // Text is read in single precision: "0.1" becomes 0.1f, about 0.1000000015 when widened, and
    // so differs from the double 0.1. A float atom, tested below, keeps its double exactly.
    EXPECT_EQ(atom_getfloat(&a), static_cast<double>(0.1f));
    EXPECT_NE(atom_getfloat(&a), 0.1);
    a = longAtom(3);
    EXPECT_EQ(atom_getfloat(&a), 3.0);
    a = floatAtom(0.1);
    EXPECT_EQ(atom_getfloat(&a), 0.1);
    a = symAtom("pi");
    EXPECT_EQ(atom_getfloat(&a), 0.0);
    // Text without a number gives 0 and one warning, as it does for longs.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"pi: bad number"});
    EXPECT_EQ(atom_getfloat(nullptr), 0.0);
}

TEST_F(AtomAccessors, SymbolsObjectsAndTypes)
{
    t_atom l = longAtom(1);
    t_atom s = symAtom("word");
    int thing = 0;
    t_atom o = objAtom(&thing);
    // An atom of another kind and a null atom give the same symbol, never a null pointer, so the
    // result can be used without a check. atom_getobj differs: it gives null for a symbol atom.
    EXPECT_EQ(atom_getsym(&l), gensym(""));
    EXPECT_EQ(atom_getsym(&s), gensym("word"));
    EXPECT_EQ(atom_getsym(nullptr), gensym(""));
    EXPECT_EQ(atom_getobj(&o), &thing);
    EXPECT_EQ(atom_getobj(&s), nullptr);
    EXPECT_EQ(atom_gettype(&o), ATOM_OBJECT);
    EXPECT_EQ(atom_gettype(nullptr), 0);
    // The type is written directly, since the setters used here make only longs, floats, symbols
    // and objects.
    t_atom semi{};
    semi.a_type = ATOM_SEMICOLON;
    EXPECT_EQ(atom_gettype(&semi), ATOM_SEMICOLON);
}

TEST_F(AtomAccessors, ColourComponentsFromBytesOrFractions)
{
    struct Case {
        t_atom atom;
        long expected;
    };
    // Floats are fractions of 255 and are cut, not rounded: 0.5 gives 127.5 and so 127. Longs are
    // taken as bytes and clamped, so 300 gives 255. A symbol gives 0 even when its text is a
    // number.
    const Case cases[] = {{floatAtom(0.5), 127}, {longAtom(300), 255}, {longAtom(-3), 0},
                          {floatAtom(1.5), 255}, {floatAtom(-0.2), 0}, {symAtom("9"), 0},
                          {floatAtom(1e300), 255}, {floatAtom(-1e300), 0}, {floatAtom(std::nan("")), 0}};
    for (const Case &k : cases)
        EXPECT_EQ(atom_getcharfix(&k.atom), k.expected);
}

/* A class named "string" with the string object's layout: header, then text. */
struct FakeString {
    // The header must come first, so that a pointer to the struct is also a pointer to the object.
    t_object ob;
    char *text;
    t_atom_long size;
};

TEST_F(AtomAccessors, StringObjectsReadAsTheirText)
{
    // Classes last for the whole process, so one already registered under this name is used again.
    t_class *c = class_getifloaded(gensym("nobox"), gensym("string"));
    if (!c) {
        c = class_new("string", nullptr, nullptr, sizeof(FakeString), nullptr, 0);
        class_register(gensym("nobox"), c);
    }
    auto *str = static_cast<FakeString *>(object_alloc(c));
    char text[] = "hello there";
    str->text = text;
    t_atom a = objAtom(str);
    EXPECT_TRUE(atomisstring(&a));
    EXPECT_FALSE(atomisdictionary(&a));
    EXPECT_FALSE(atomisatomarray(&a));
    EXPECT_EQ(atom_getsym(&a), gensym("hello there"));
    // An object with no text still gives a symbol, not a null pointer.
    str->text = nullptr;
    EXPECT_EQ(atom_getsym(&a), gensym(""));
    freeobject(&str->ob);
    t_atom l = longAtom(1);
    EXPECT_FALSE(atomisstring(&l));
    EXPECT_FALSE(atomisstring(nullptr));
}

// The arguments are the destination, the index, the count and the atoms. Values are converted to
// the type asked for: index 1 holds 2.5 and reads as the long 2.
TEST_F(AtomAccessors, ArgumentsByIndex)
{
    t_atom av[] = {longAtom(4), floatAtom(2.5), symAtom("s")};
    t_atom_long l = 0;
    float f = 0;
    double d = 0;
    t_symbol *s = gensym("unchanged");
    EXPECT_EQ(atom_arg_getlong(&l, 1, 3, av), 0);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(atom_arg_getfloat(&f, 0, 3, av), 0);
    EXPECT_EQ(f, 4.0f);
    EXPECT_EQ(atom_arg_getdouble(&d, 1, 3, av), 0);
    EXPECT_EQ(d, 2.5);
    // The array has three atoms, but the count passed is 2, so index 2 is out of range; the
    // destination keeps its old value.
    EXPECT_EQ(atom_arg_getsym(&s, 2, 2, av), -1);
    EXPECT_EQ(s, gensym("unchanged"));
    EXPECT_EQ(atom_arg_getsym(&s, 0, 0, av), -1);
    EXPECT_EQ(atom_arg_getsym(&s, 0, 3, nullptr), -1);
    EXPECT_EQ(atom_arg_getsym(nullptr, 0, 3, av), -1);
    EXPECT_EQ(atom_arg_getsym(&s, 2, 3, av), 0);
    EXPECT_EQ(s, gensym("s"));
}

TEST_F(AtomAccessors, DynamicArraysUseTheStackWhenItIsBigEnough)
{
    t_atom stack[16]{};
    // A request that exactly fills the 16 atoms still uses the stack.
    EXPECT_EQ(atom_dynamic_start(stack, 16, 16), stack);
    EXPECT_EQ(atom_dynamic_start(stack, 16, 0), stack);
    t_atom *heap = atom_dynamic_start(stack, 16, 17);
    ASSERT_NE(heap, stack);
    // One atom more moves to a heap block of exactly 17 atoms.
    EXPECT_EQ(sysmem_ptrsize(heap), 17 * sizeof(t_atom));
    // The end call takes both pointers to tell a heap block, which it must free, from the stack
    // array, which it must not. A null pointer is accepted too.
    atom_dynamic_end(stack, heap);
    atom_dynamic_end(stack, stack);
    atom_dynamic_end(stack, nullptr);
}

} // namespace

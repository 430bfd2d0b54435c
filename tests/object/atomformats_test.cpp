/*
 * Checks the conversions between atom lists and variadic formats, text, plain C arrays, message
 * buffers and object values. A typical test builds its input by hand, calls one atom function and
 * turns the resulting atoms into short strings, so that a whole list is compared in one step and a
 * mismatch can be read. Functions that produce atoms or text share one contract: a null pointer
 * with a size of 0 asks for a new block, which the test frees with sysmem_freeptr, while a
 * non-null pointer is filled in place up to the given size. That is why the count and the pointer
 * are reset before an allocating call is repeated.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::objectAtom;
using zovtest::symbolAtom;

// The value goes into w_long whatever the type says, which suits separators and other types that
// have no helper. With the default 0, typedAtom(ATOM_SYMBOL) stands for a symbol atom that has no
// symbol.
t_atom typedAtom(short type, t_atom_long value = 0)
{
    t_atom a{};
    a.a_type = type;
    a.a_w.w_long = value;
    return a;
}

// The text leaves out the leading dollar sign, which is added on writing: "1-x" is written as
// "$1-x".
t_atom dollarSymbolAtom(const char *text)
{
    t_atom a{};
    a.a_type = ATOM_DOLLARSYM;
    a.a_w.w_sym = gensym(text);
    return a;
}

/* Atoms compared by type and value, shown as text when they differ. */
std::string describeFormatted(const t_atom &a)
{
    switch (a.a_type) {
    case ATOM_LONG:
        return "l:" + std::to_string(a.a_w.w_long);
    case ATOM_FLOAT:
        // std::to_string prints six decimals, so floats that differ further down compare as equal;
        // 1.0 / 3.0 reads "f:0.333333".
        return "f:" + std::to_string(a.a_w.w_float);
    case ATOM_SYMBOL:
        // A symbol atom may carry a null symbol here, but the dollar symbol below is dereferenced
        // unchecked and must have one.
        return std::string("s:") + (a.a_w.w_sym ? a.a_w.w_sym->s_name : "(null)");
    case ATOM_DOLLARSYM:
        return std::string("$s:") + a.a_w.w_sym->s_name;
    case ATOM_OBJECT: {
        char text[32];
        // The address is the identity of an object atom, so two descriptions match when both point
        // at the same object. The object itself is not read, and any address will do.
        std::snprintf(text, sizeof text, "o:%p", static_cast<void *>(a.a_w.w_obj));
        return text;
    }
    default:
        // Separators and other types show their type number and long value: a semicolon atom reads
        // "t10:0" and a comma atom "t11:0".
        return "t" + std::to_string(a.a_type) + ":" + std::to_string(a.a_w.w_long);
    }
}

std::vector<std::string> describeAllFormatted(long count, const t_atom *atoms)
{
    std::vector<std::string> out;
    for (long i = 0; i < count; ++i)
        out.push_back(describeFormatted(atoms[i]));
    return out;
}

std::vector<std::string> describeAllFormatted(const std::vector<t_atom> &atoms)
{
    return describeAllFormatted(static_cast<long>(atoms.size()), atoms.data());
}

/* atom_gettext into a new buffer, the buffer freed. */
std::string textOf(const std::vector<t_atom> &atoms, long flags = 0)
{
    long size = 0;
    char *text = nullptr;
    // The const_cast is there because atom_gettext takes a non-const array.
    t_zov_err err = atom_gettext(static_cast<long>(atoms.size()), const_cast<t_atom *>(atoms.data()), &size, &text,
                                 flags);
    EXPECT_EQ(err, 0);
    std::string out = text ? text : "(null)";
    if (text) {
        // The reported size counts the terminator: "3 2.5 foo" has 9 characters and size 10. An
        // empty atom list reports 0 instead, so this helper needs at least one atom.
        EXPECT_EQ(size, static_cast<long>(out.size() + 1));
    }
    sysmem_freeptr(text);
    return out;
}

/* atom_setparse into a new array, the array freed. */
std::vector<t_atom> parse(const char *text)
{
    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(atom_setparse(&count, &atoms, text), 0);
    // When the text holds no atoms the pointer stays null and the count 0, which still forms a
    // valid empty range.
    std::vector<t_atom> out(atoms, atoms + count);
    sysmem_freeptr(atoms);
    return out;
}

class AtomFormats : public zovtest::ObjectSystemTest {};

/* ---- Building from a format ---- */

TEST_F(AtomFormats, SetFormatBuildsOneAtomListFromEveryKindOfLetter)
{
    t_atom given = symbolAtom("given");
    int marker = 0;
    unsigned char chars[] = {7, 255};
    t_atom_long longs[] = {1LL << 40};
    float floats[] = {0.5f};
    double doubles[] = {-1.25};
    t_symbol *symbols[] = {gensym("s1"), gensym("s2")};
    void *objects[] = {&marker};
    // The null entry checks that a missing string becomes the symbol "<NULL>" instead of ending
    // the array.
    const char *texts[] = {"t1", nullptr};
    t_atom listed[] = {longAtom(4), symbolAtom("listed")};

    long count = 0;
    t_atom *atoms = nullptr;
    // Eleven letters take eleven arguments; the spaces, the '-' and the '9' take none, or the
    // later values would shift. A null atom pointer gives the long 0. The casts matter because a
    // variadic call converts nothing to the type the letter expects.
    ASSERT_EQ(atom_setformat(&count, &atoms, "a a c l x f d s o z z - 9 ", &given, static_cast<t_atom *>(nullptr),
                             'A', -3, static_cast<t_atom_long>(1) << 33, 1.5f, 2.25, gensym("sym"),
                             static_cast<void *>(&marker), "text", static_cast<const char *>(nullptr)),
              0);
    std::vector<std::string> got = describeAllFormatted(count, atoms);
    sysmem_freeptr(atoms);
    EXPECT_EQ(got, (std::vector<std::string>{"s:given", "l:0", "l:65", "l:-3", "l:8589934592", "f:1.500000",
                                             "f:2.250000", "s:sym", describeFormatted(objectAtom(&marker)), "s:text",
                                             "s:<NULL>"}));

    // The old pointer was freed but is not null, so without this reset it would be taken for a
    // caller's array.
    count = 0;
    atoms = nullptr;
    // Capital letters take a count and then an array, adding one atom per element:
    // 2+1+1+1+2+1+2+1+2 gives 13 atoms. The null array under the second Z still yields its one
    // "<NULL>".
    ASSERT_EQ(atom_setformat(&count, &atoms, "CXFDSOZZA", 2, chars, 1, longs, 1, floats, 1, doubles, 2, symbols, 1,
                             objects, 2, texts, 1, static_cast<const char **>(nullptr), 2, listed),
              0);
    got = describeAllFormatted(count, atoms);
    sysmem_freeptr(atoms);
    EXPECT_EQ(got, (std::vector<std::string>{"l:7", "l:255", "l:1099511627776", "f:0.500000", "f:-1.250000",
                                             "s:s1", "s:s2", describeFormatted(objectAtom(&marker)), "s:t1", "s:<NULL>",
                                             "s:<NULL>", "l:4", "s:listed"}));
}

TEST_F(AtomFormats, SetFormatReadsLAsThirtyTwoBits)
{
    long count = 0;
    t_atom *atoms = nullptr;
    // The 3 is a plain int, so its upper 32 bits are unspecified where arguments travel in 64-bit
    // slots. Reading it as a 64-bit value could pick up garbage.
    atom_setformat(&count, &atoms, "ssl", gensym("a"), gensym("b"), 3);
    EXPECT_EQ(describeAllFormatted(count, atoms), (std::vector<std::string>{"s:a", "s:b", "l:3"}));
    sysmem_freeptr(atoms);

    count = 0;
    atoms = nullptr;
    // A 64-bit argument loses its upper half under 'l': 2^32 + 5 leaves 5. Values of that size
    // need 'x'.
    atom_setformat(&count, &atoms, "l", (static_cast<t_atom_long>(1) << 32) + 5);
    EXPECT_EQ(describeAllFormatted(count, atoms), (std::vector<std::string>{"l:5"}));
    sysmem_freeptr(atoms);
}

TEST_F(AtomFormats, SetFormatIntoTheCallersArrayStopsWhenFull)
{
    // The third element lies beyond the count passed in and must survive, which shows that nothing
    // is written past the room given.
    t_atom mine[3] = {longAtom(-1), longAtom(-1), symbolAtom("guard")};
    t_atom *into = mine;
    // On entry the count is the room in the array; on return it is the number of atoms written. It
    // has to be set again before the next call.
    long count = 2;
    EXPECT_EQ(atom_setformat(&count, &into, "lll", 1, 2, 3), 0);
    EXPECT_EQ(into, mine);
    EXPECT_EQ(describeAllFormatted(count, mine), (std::vector<std::string>{"l:1", "l:2"}));
    EXPECT_EQ(describeFormatted(mine[2]), "s:guard");

    /* Array letters are cut to the room left. */
    t_atom_long five[] = {1, 2, 3, 4, 5};
    count = 2;
    EXPECT_EQ(atom_setformat(&count, &into, "X", 5, five), 0);
    EXPECT_EQ(describeAllFormatted(count, mine), (std::vector<std::string>{"l:1", "l:2"}));
    EXPECT_EQ(describeFormatted(mine[2]), "s:guard");

    // Negative room counts as none: the call still answers 0, sets the count to 0 and leaves the
    // earlier "l:1" in place.
    count = -4;
    EXPECT_EQ(atom_setformat(&count, &into, "l", 9), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(describeFormatted(mine[0]), "l:1");
}

TEST_F(AtomFormats, SetFormatAllocatesExactlyAndAtMostTheWorkArray)
{
    // The 3000 values must exceed ATOM_FORMAT_WORK_SIZE, or the cut checked below would not
    // happen. The surplus is dropped without an error answer.
    std::vector<t_atom_long> many(3000, 7);
    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(atom_setformat(&count, &atoms, "X", 3000, many.data()), 0);
    EXPECT_EQ(count, ATOM_FORMAT_WORK_SIZE);
    EXPECT_EQ(sysmem_ptrsize(atoms), ATOM_FORMAT_WORK_SIZE * sizeof(t_atom));
    sysmem_freeptr(atoms);

    count = 0;
    atoms = nullptr;
    EXPECT_EQ(atom_setformat(&count, &atoms, "ll", 1, 2), 0);
    // The block is sized to the atoms found, not to the work array, so two atoms take exactly two
    // t_atom.
    EXPECT_EQ(sysmem_ptrsize(atoms), 2 * sizeof(t_atom));
    sysmem_freeptr(atoms);

    count = 0;
    atoms = nullptr;
    // Spaces and digits yield no atoms, and then no block is allocated: the pointer stays null and
    // there is nothing to free.
    EXPECT_EQ(atom_setformat(&count, &atoms, " 12 "), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
}

TEST_F(AtomFormats, TheLetterLWarnsEachTimeAndStillConverts)
{
    // 'L' reads an array of the platform's long, unlike 'X', which reads t_atom_long.
    long values[] = {11, 12};
    long count = 0;
    t_atom *atoms = nullptr;
    atom_setformat(&count, &atoms, "LL", 2, values, 1, values);
    EXPECT_EQ(describeAllFormatted(count, atoms), (std::vector<std::string>{"l:11", "l:12", "l:11"}));
    sysmem_freeptr(atoms);
    // One warning per 'L' is expected, not one per call. The later check finds just the
    // atom_getformat warning, so reading the console texts here also takes them out of the record.
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"atom_setformat: warning! 'L' is ambiguous!",
                                                        "atom_setformat: warning! 'L' is ambiguous!"}));

    long out[2] = {0, 0};
    t_atom two[] = {longAtom(5), longAtom(6)};
    atom_getformat(2, two, "L", 2, out);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], 6);
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"atom_getformat: warning! 'L' is ambiguous!"}));
}

TEST_F(AtomFormats, SetFormatTakesParsedTextBuffersAndValues)
{
    t_binbuf *b = binbuf_new();
    t_atom message[] = {symbolAtom("go"), longAtom(1), typedAtom(ATOM_SEMICOLON)};
    binbuf_append(b, nullptr, 3, message);
    t_atom held[] = {floatAtom(0.5), symbolAtom("held")};
    t_atomarray *value = atomarray_new(2, held);

    long count = 0;
    t_atom *atoms = nullptr;
    // One letter can add several atoms: 'p' parses text into 2, 'b' copies 3 from the buffer, 'v'
    // takes 2 from the object's value and 'l' adds 1, eight in all. The semicolon comes through as
    // an atom of its own.
    EXPECT_EQ(atom_setformat(&count, &atoms, "pbvl", "x 2", b, value, 9), 0);
    EXPECT_EQ(describeAllFormatted(count, atoms), (std::vector<std::string>{"s:x", "l:2", "s:go", "l:1", "t10:0",
                                                                    "f:0.500000", "s:held", "l:9"}));
    sysmem_freeptr(atoms);

    /* The parsed atoms are cut to the room of a caller's array. */
    t_atom mine[2];
    t_atom *into = mine;
    count = 2;
    atom_setformat(&count, &into, "p", "a b c d");
    EXPECT_EQ(describeAllFormatted(count, mine), (std::vector<std::string>{"s:a", "s:b"}));

    // The formatted list is a separate block, so the value object and the buffer still belong to
    // the test and are freed here.
    object_free(value);
    freeobject(reinterpret_cast<t_object *>(b));
}

struct Tuned {
    // The object header comes first, so a pointer to the struct is also a pointer to its t_object.
    t_object ob;
    t_atom_long pitch;
};

TEST_F(AtomFormats, AttributeValuesComeThroughTheFormatAndSetAttrval)
{
    t_class *c = class_new(zovtest::uniqueName("tuned").c_str(), nullptr, nullptr, sizeof(Tuned), nullptr, 0);
    // The attribute is described by the offset of its field, so the value set directly in pitch
    // below is what the attribute reads.
    class_addattr(c, attr_offset_new("pitch", gensym("long"), 0, nullptr, nullptr, offsetof(Tuned, pitch)));
    class_register(gensym("nobox"), c);
    auto *x = static_cast<Tuned *>(object_alloc(c));
    x->pitch = 60;

    long count = 0;
    t_atom *atoms = nullptr;
    // '@' takes two arguments, the attribute's name and then the object, and adds the attribute's
    // value. The 's' after it shows that exactly two were consumed.
    EXPECT_EQ(atom_setformat(&count, &atoms, "@s", gensym("pitch"), x, gensym("after")), 0);
    EXPECT_EQ(describeAllFormatted(count, atoms), (std::vector<std::string>{"l:60", "s:after"}));
    sysmem_freeptr(atoms);

    count = 0;
    atoms = nullptr;
    EXPECT_EQ(atom_setattrval(&count, &atoms, gensym("pitch"), &x->ob), 0);
    EXPECT_EQ(describeAllFormatted(count, atoms), (std::vector<std::string>{"l:60"}));
    sysmem_freeptr(atoms);
    // An unknown attribute name is reported as an error, not as an empty list.
    EXPECT_NE(atom_setattrval(&count, &atoms, gensym("nosuch"), &x->ob), 0);
    object_free(x);
}

TEST_F(AtomFormats, SetObjvalGivesTheObjectsValue)
{
    t_atom held[] = {longAtom(1), symbolAtom("two")};
    t_atomarray *value = atomarray_new(2, held);
    long count = 0;
    t_atom *atoms = nullptr;
    // An atomarray's value is the list it holds, so the result equals the two atoms it was made
    // from.
    EXPECT_EQ(atom_setobjval(&count, &atoms, &value->ob), 0);
    EXPECT_EQ(describeAllFormatted(count, atoms), (std::vector<std::string>{"l:1", "s:two"}));
    sysmem_freeptr(atoms);
    object_free(value);
}

/* ---- Unpacking ---- */

TEST_F(AtomFormats, GetFormatStoresByLetterAndStopsWhenAtomsRunOut)
{
    int marker = 0;
    // Several atoms deliberately differ in type from the letter that reads them, so conversion is
    // checked along with order.
    t_atom atoms[] = {longAtom(300), floatAtom(2.75), longAtom(-4), floatAtom(9.5), floatAtom(0.25),
                      symbolAtom("sym"), symbolAtom("text"), objectAtom(&marker), symbolAtom("whole")};
    char c = 0;
    t_atom_long l = 0, x = 0;
    float f = 0;
    double d = 0;
    t_symbol *s = nullptr;
    const char *z = nullptr;
    t_object *o = nullptr;
    t_atom a{};
    EXPECT_EQ(atom_getformat(9, atoms, "c l x f d s z o a", &c, &l, &x, &f, &d, &s, &z, &o, &a), 0);
    // 'c' keeps the low byte: 300 is 0x12C, which leaves 0x2C, or 44.
    EXPECT_EQ(c, static_cast<char>(300 & 0xFF));
    // A float read as a long loses its fraction: 2.75 gives 2.
    EXPECT_EQ(l, 2);
    EXPECT_EQ(x, -4);
    EXPECT_EQ(f, 9.5f);
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(s, gensym("sym"));
    // This compares pointers, not characters: 'z' hands out the symbol's own name, so the receiver
    // must neither free nor change it.
    EXPECT_EQ(z, gensym("text")->s_name);
    EXPECT_EQ(o, reinterpret_cast<t_object *>(&marker));
    EXPECT_EQ(describeFormatted(a), "s:whole");

    t_atom_long first = 0;
    t_symbol *untouched = gensym("before");
    t_atom one = longAtom(8);
    // The second letter finds no atom left, so its target keeps the old value. Callers can
    // therefore preset defaults before unpacking.
    atom_getformat(1, &one, "ls", &first, &untouched);
    EXPECT_EQ(first, 8);
    EXPECT_EQ(untouched, gensym("before"));
}

TEST_F(AtomFormats, GetFormatNullPointerSkipsTheAtomAndOtherLettersTakeNothing)
{
    t_atom atoms[] = {longAtom(1), longAtom(2), longAtom(3)};
    t_atom_long second = 0, third = 0;
    // The null pointer still uses up the first atom, so the next 'l' reads 2. The letters b, p, v
    // and @ and the digit take neither an atom nor a pointer; if one did, the two targets would be
    // mismatched.
    atom_getformat(3, atoms, "l b p v @ 7 l l", static_cast<t_atom_long *>(nullptr), &second, &third);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(third, 3);
}

TEST_F(AtomFormats, GetFormatArrayLettersTakeWhatRemains)
{
    t_atom atoms[] = {longAtom(1), floatAtom(2.5), symbolAtom("three"), longAtom(4)};
    t_atom_long longs[5] = {0, 0, 0, 0, -9};
    t_atom_long after = -1;
    // Four atoms meet an array of five, so the fifth element keeps -9 and the 'l' that follows
    // gets nothing. The symbol in third place reads as 0.
    atom_getformat(4, atoms, "Xl", 5, longs, &after);
    EXPECT_EQ((std::vector<t_atom_long>(longs, longs + 5)), (std::vector<t_atom_long>{1, 2, 0, 4, -9}));
    EXPECT_EQ(after, -1);

    double doubles[2] = {0, 0};
    const char *texts[1] = {nullptr};
    t_symbol *symbols[1] = {nullptr};
    t_atom_long last = -1;
    // Array letters share one position in the atoms: D takes the first two, Z the third and S the
    // fourth. That fourth atom is a long, which read as a symbol gives the empty symbol, and
    // nothing is left for 'l'.
    atom_getformat(4, atoms, "DZSl", 2, doubles, 1, texts, 1, symbols, &last);
    EXPECT_EQ(doubles[0], 1.0);
    EXPECT_EQ(doubles[1], 2.5);
    EXPECT_STREQ(texts[0], "three");
    EXPECT_EQ(symbols[0], gensym(""));
    EXPECT_EQ(last, -1);
}

/* ---- Plain arrays ---- */

TEST_F(AtomFormats, ArrayReadersFillWhatFitsAndAnswerMinusOneWhenCut)
{
    t_atom atoms[] = {longAtom(257), floatAtom(2.5), symbolAtom("x"), longAtom(4), longAtom(5)};
    t_atom_long longs[4] = {0, 0, 0, -9};
    // Five atoms do not fit in three places: the first three are still converted, the answer is -1
    // and the -9 behind them stays.
    EXPECT_EQ(atom_getlong_array(5, atoms, 3, longs), -1);
    EXPECT_EQ((std::vector<t_atom_long>(longs, longs + 4)), (std::vector<t_atom_long>{257, 2, 0, -9}));
    // Fewer atoms than room is not an error.
    EXPECT_EQ(atom_getlong_array(2, atoms, 4, longs), 0);

    unsigned char chars[2];
    EXPECT_EQ(atom_getchar_array(2, atoms, 2, chars), 0);
    // A char keeps the low byte of the long value: 257 gives 1. The float 2.5 is first cut to 2.
    EXPECT_EQ(chars[0], 1);
    EXPECT_EQ(chars[1], 2);
    long platform[2];
    EXPECT_EQ(atom_getplatformlong_array(2, atoms, 2, platform), 0);
    EXPECT_EQ(platform[1], 2);
    float floats[2];
    EXPECT_EQ(atom_getfloat_array(2, atoms, 2, floats), 0);
    EXPECT_EQ(floats[0], 257.0f);
    EXPECT_EQ(floats[1], 2.5f);
    double doubles[1];
    EXPECT_EQ(atom_getdouble_array(1, atoms + 1, 1, doubles), 0);
    EXPECT_EQ(doubles[0], 2.5);
    t_symbol *symbols[2];
    EXPECT_EQ(atom_getsym_array(2, atoms + 1, 2, symbols), 0);
    EXPECT_EQ(symbols[0], gensym(""));
    EXPECT_EQ(symbols[1], gensym("x"));
    t_atom copies[1];
    EXPECT_EQ(atom_getatom_array(1, atoms + 2, 1, copies), 0);
    EXPECT_EQ(describeFormatted(copies[0]), "s:x");
    int marker = 0;
    t_atom objects[] = {objectAtom(&marker), longAtom(1)};
    t_object *pointers[2];
    EXPECT_EQ(atom_getobj_array(2, objects, 2, pointers), 0);
    EXPECT_EQ(pointers[0], reinterpret_cast<t_object *>(&marker));
    // An atom that holds no object reads as a null pointer, so callers must check the entries.
    EXPECT_EQ(pointers[1], nullptr);
}

TEST_F(AtomFormats, ArrayReadersWriteNothingForEmptyOrNullArguments)
{
    t_atom atoms[] = {longAtom(1)};
    t_atom_long out[1] = {-9};
    // The answer follows the two counts, not the pointers: one atom with no room is a cut and
    // gives -1, while null arrays with matching counts give 0. In none of these cases is the
    // target written.
    EXPECT_EQ(atom_getlong_array(0, atoms, 1, out), 0);
    EXPECT_EQ(atom_getlong_array(1, nullptr, 1, out), 0);
    EXPECT_EQ(atom_getlong_array(1, atoms, 0, out), -1);
    EXPECT_EQ(atom_getlong_array(1, atoms, 1, nullptr), 0);
    EXPECT_EQ(out[0], -9);
}

/* ---- Text ---- */

TEST_F(AtomFormats, GetTextWritesEachAtomByTheFlags)
{
    struct Case {
        std::vector<t_atom> atoms;
        // As the cases show, 0x8 separates atoms with ", ", 0x10 prints floats with six fixed
        // decimals, 0x20 raises the precision to twelve and 0x40 lowers it to two. Without 0x10
        // trailing zeros are trimmed but the point stays, so 3.0 becomes "3." and still reads back
        // as a float. With 0x50 it is "3.00".
        long flags;
        // With flags 0 a symbol containing a space is quoted, and inside the quotes just '"' and
        // '\\' need a backslash. Without a space it stays unquoted, and commas, semicolons and
        // dollar signs are escaped too. 0x2 writes the symbol raw and 0x4 forces quotes.
        const char *text;
    };
    // A comma atom attaches to the atom before it, giving "1, 2", whereas a semicolon stands
    // between spaces. The smallest long is written as a subtraction because its magnitude does not
    // fit in a signed literal. Types with no text form, and a symbol atom without a symbol, give
    // "<unknown>".
    const Case cases[] = {
        {{longAtom(3), floatAtom(2.5), symbolAtom("foo")}, 0, "3 2.5 foo"},
        {{longAtom(3), floatAtom(2.5), symbolAtom("foo")}, 0x8, "3, 2.5, foo"},
        {{longAtom(-9223372036854775807LL - 1)}, 0, "-9223372036854775808"},
        {{symbolAtom("a b")}, 0, "\"a b\""},
        {{symbolAtom("a,b")}, 0, "a\\,b"},
        {{symbolAtom("a b")}, 0x2, "a b"},
        {{symbolAtom("a,b")}, 0x2, "a,b"},
        {{symbolAtom("q\"b\\s;c$d")}, 0, "q\\\"b\\\\s\\;c\\$d"},
        {{symbolAtom("q\"b\\s;c$d")}, 0x4, "\"q\\\"b\\\\s;c$d\""},
        {{symbolAtom("both")}, 0x6, "\"both\""},
        {{symbolAtom("a \"b\"")}, 0, "\"a \\\"b\\\"\""},
        {{symbolAtom("")}, 0, ""},
        {{floatAtom(3.0)}, 0, "3."},
        {{floatAtom(3.0)}, 0x10, "3.000000"},
        {{floatAtom(3.0)}, 0x50, "3.00"},
        {{floatAtom(3.0)}, 0x40, "3."},
        {{floatAtom(0.25)}, 0, "0.25"},
        {{floatAtom(-0.126)}, 0x40, "-0.13"},
        {{floatAtom(1.0 / 3.0)}, 0, "0.333333"},
        {{floatAtom(1.0 / 3.0)}, 0x20, "0.333333333333"},
        {{floatAtom(2.0)}, 0x30, "2.000000000000"},
        {{floatAtom(100.0)}, 0, "100."},
        {{floatAtom(1e20)}, 0, "100000000000000000000."},
        {{longAtom(1), typedAtom(ATOM_COMMA), longAtom(2)}, 0, "1, 2"},
        {{longAtom(1), typedAtom(ATOM_COMMA), longAtom(2)}, 0x8, "1,, 2"},
        {{symbolAtom("x"), typedAtom(ATOM_SEMICOLON), symbolAtom("y")}, 0, "x ; y"},
        {{typedAtom(ATOM_DOLLAR, 3)}, 0, "$3"},
        {{dollarSymbolAtom("1-x")}, 0, "$1-x"},
        {{dollarSymbolAtom("1 x")}, 0, "\"$1 x\""},
        {{dollarSymbolAtom("1-x")}, 0x4, "\"$1-x\""},
        {{dollarSymbolAtom("1 ,x")}, 0x2, "$1 ,x"},
        {{typedAtom(ATOM_NONE)}, 0, "<unknown>"},
        {{typedAtom(ATOM_LONG_OPT, 5)}, 0, "<unknown>"},
        {{typedAtom(ATOM_SYMBOL)}, 0, "<unknown>"},
        {{objectAtom(nullptr)}, 0, "<nogood_object>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textOf(c.atoms, c.flags), c.text) << "flags " << c.flags << ", expected " << c.text;
}

/* Objects of this class give their own text. */
struct Worded {
    t_object ob;
    // Borrowed, not copied or freed by the class: the text must outlive the object.
    const char *words;
};

void wordedValueText(Worded *x, long *size, char **text)
{
    *size = static_cast<long>(std::strlen(x->words) + 1);
    *text = sysmem_newptr(static_cast<t_ptr_uint>(*size));
    // The copied size includes the terminator. The new block passes to the caller, which is why it
    // comes from sysmem_newptr and x->words is not handed out directly.
    std::memcpy(*text, x->words, static_cast<size_t>(*size));
}

TEST_F(AtomFormats, GetTextOfObjectsUsesTheirTextOrClassName)
{
    t_class *worded = class_new(zovtest::uniqueName("worded").c_str(), nullptr, nullptr, sizeof(Worded), nullptr, 0);
    class_addmethod(worded, zov::asMethod(&wordedValueText), "getvaluetext", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), worded);
    auto *speaking = static_cast<Worded *>(object_alloc(worded));
    speaking->words = "my own words";
    std::string plainName = zovtest::uniqueName("plain");
    t_class *plain = zovtest::newPlainClass(plainName);
    class_register(gensym("nobox"), plain);
    auto *silent = static_cast<t_object *>(object_alloc(plain));

    // The forged object borrows a real class's message list but has a different magic number, so
    // it must be refused because of that number alone.
    t_object forged{};
    forged.o_messlist = silent->o_messlist;
    forged.o_magic = 0x12345678;

    // Three outcomes in order: text from the getvaluetext method, the class name where there is no
    // such method, and a fixed marker for something that is not a valid object.
    EXPECT_EQ(textOf({objectAtom(speaking), objectAtom(silent), objectAtom(&forged)}),
              "my own words " + plainName + " <nogood_object>");
    object_free(speaking);
    object_free(silent);
}

TEST_F(AtomFormats, GetTextIntoTheCallersBufferIsCutToFit)
{
    std::vector<t_atom> atoms = {symbolAtom("hello"), symbolAtom("world")};
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    char *text = buffer;
    // The stated size is smaller than the real buffer, so the 'z' checked at index 4 shows that
    // the size given is obeyed. Four bytes hold "hel" and the terminator.
    long size = 4;
    EXPECT_EQ(atom_gettext(2, atoms.data(), &size, &text, 0), 0);
    EXPECT_EQ(text, buffer);
    EXPECT_STREQ(buffer, "hel");
    EXPECT_EQ(buffer[4], 'z');
}

TEST_F(AtomFormats, GetTextOfNoAtomsIsTheEmptyText)
{
    char *text = nullptr;
    long size = 0;
    // No atoms is a success that still allocates, so the caller gets a valid empty string and must
    // free it. The size stays 0, although one byte holds the terminator.
    EXPECT_EQ(atom_gettext(0, nullptr, &size, &text, 0), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(size, 0);
    sysmem_freeptr(text);

    char buffer[4] = "abc";
    text = buffer;
    size = 4;
    EXPECT_EQ(atom_gettext(0, nullptr, &size, &text, 0), 0);
    EXPECT_STREQ(buffer, "");

    t_atom one = longAtom(1);
    // A negative count, or a positive count without an atom array, is an error, unlike the empty
    // list above.
    EXPECT_EQ(atom_gettext(-1, &one, &size, &text, 0), -1);
    EXPECT_EQ(atom_gettext(1, nullptr, &size, &text, 0), -1);
}

TEST_F(AtomFormats, GetTextOfLongListsAndLongSymbolsIsWhole)
{
    std::string longName(30000, 'n');
    // The space forces quotes around the long symbol, which the expected text adds below.
    longName[15000] = ' ';
    std::vector<t_atom> atoms(5000, floatAtom(-1234567.125));
    atoms.push_back(symbolAtom(longName.c_str()));
    // Each float takes 16 characters with its space, so the text is 5000 * 16 + 30002 = 110002
    // characters long, far more than a small fixed buffer would hold.
    std::string text = textOf(atoms, 0x10);
    std::string expected;
    for (int i = 0; i < 5000; ++i)
        expected += "-1234567.125000 ";
    expected += "\"" + longName + "\"";
    EXPECT_EQ(text.size(), expected.size());
    // A plain boolean check keeps a failure from printing both huge strings.
    EXPECT_TRUE(text == expected);
}

TEST_F(AtomFormats, TextOfAtomsReadsBackAsTheSameAtoms)
{
    // Each source must parse as a single dollar symbol. The escaped characters would otherwise end
    // the word or change its type, so they have to be escaped again on writing.
    const char *texts[] = {
        "$1-foo", "$0x", "$10", "$1\\;a", "$1\\,b", "$1\\\"q", "$1\\$z", "$1\\\\w", "$1\\\tt",
    };
    for (const char *source : texts) {
        std::vector<t_atom> parsed = parse(source);
        ASSERT_EQ(parsed.size(), 1u) << source;
        ASSERT_EQ(parsed[0].a_type, ATOM_DOLLARSYM) << source;
        std::string written = textOf(parsed);
        // The atoms are compared, not the text, because the written form may quote or escape
        // differently from the source.
        EXPECT_EQ(describeAllFormatted(parse(written.c_str())), describeAllFormatted(parsed)) << source << " written " << written;
    }

    // Symbols that look like separators or dollar arguments stand beside the real ones: "$x" must
    // come back as a symbol, and the separators as separators.
    std::vector<t_atom> mixed = {symbolAtom("a,b"), symbolAtom("semi;colon"), symbolAtom("sp ace"),
                                 symbolAtom("q\"uote"), symbolAtom("back\\slash"), symbolAtom("$x"), longAtom(12),
                                 floatAtom(-0.5), typedAtom(ATOM_DOLLAR, 2), typedAtom(ATOM_SEMICOLON),
                                 typedAtom(ATOM_COMMA)};
    // The temporary string from textOf lives until the end of the full expression, so its c_str()
    // stays valid while it is parsed.
    EXPECT_EQ(describeAllFormatted(parse(textOf(mixed).c_str())), describeAllFormatted(mixed));
}

/* ---- Parsing ---- */

TEST_F(AtomFormats, SetParseAllocatesTheAtomsOfTheText)
{
    EXPECT_EQ(describeAllFormatted(parse("1 2.5 foo ; bar")),
              (std::vector<std::string>{"l:1", "f:2.500000", "s:foo", "t10:0", "s:bar"}));

    const char *empties[] = {"   \t ", "", nullptr};
    for (const char *text : empties) {
        // The starting count of 3 must be replaced by 0: with a null pointer it is neither a
        // capacity nor left standing.
        long count = 3;
        t_atom *atoms = nullptr;
        EXPECT_EQ(atom_setparse(&count, &atoms, text), 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(atoms, nullptr);
    }
    t_atom *atoms = nullptr;
    // Without a count there is nowhere to report the length, so nothing is allocated, yet the
    // answer is still 0.
    EXPECT_EQ(atom_setparse(nullptr, &atoms, "1"), 0);
    EXPECT_EQ(atoms, nullptr);
}

TEST_F(AtomFormats, SetParseOfLongTextsAllocatesForEveryAtom)
{
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "7 ";
    // Parsing is not bound by the work array that limits atom_setformat: all 100000 atoms must
    // arrive.
    std::vector<t_atom> atoms = parse(many.c_str());
    ASSERT_EQ(atoms.size(), 100000u);
    EXPECT_EQ(describeFormatted(atoms.back()), "l:7");

    /* A word longer than a token is read as consecutive atoms, the same in both passes. */
    std::string word(40000, 'w');
    atoms = parse(word.c_str());
    ASSERT_EQ(atoms.size(), 2u);
    // Comparing the summed lengths shows that no character is lost at the split, without fixing
    // where the split falls.
    EXPECT_EQ(std::strlen(atoms[0].a_w.w_sym->s_name) + std::strlen(atoms[1].a_w.w_sym->s_name), word.size());
}

TEST_F(AtomFormats, SetParseIntoTheCallersArrayReadsAtMostItsCount)
{
    t_atom mine[3] = {longAtom(0), longAtom(0), symbolAtom("guard")};
    t_atom *into = mine;
    // The count limits how many atoms are read: the 9 is dropped and the call still answers 0.
    long count = 2;
    EXPECT_EQ(atom_setparse(&count, &into, "7 8 9"), 0);
    EXPECT_EQ(into, mine);
    EXPECT_EQ(describeAllFormatted(count, mine), (std::vector<std::string>{"l:7", "l:8"}));
    EXPECT_EQ(describeFormatted(mine[2]), "s:guard");
}

/* ---- Message buffers ---- */

TEST_F(AtomFormats, SetBinbufCopiesEveryAtomWithSeparators)
{
    t_binbuf *b = binbuf_new();
    t_atom message[] = {symbolAtom("a"), longAtom(1), typedAtom(ATOM_COMMA), floatAtom(2.5), typedAtom(ATOM_SEMICOLON)};
    binbuf_append(b, nullptr, 5, message);
    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(atom_setbinbuf(&count, &atoms, b), 0);
    // Commas and semicolons are copied as atoms too, so all five come back, not just the three
    // that carry data.
    EXPECT_EQ(describeAllFormatted(count, atoms), describeAllFormatted(5, message));
    EXPECT_EQ(sysmem_ptrsize(atoms), 5 * sizeof(t_atom));
    sysmem_freeptr(atoms);

    /* A caller's array too small for the buffer receives what fits and nothing beyond. */
    t_atom mine[3] = {longAtom(0), longAtom(0), symbolAtom("guard")};
    t_atom *into = mine;
    count = 2;
    EXPECT_EQ(atom_setbinbuf(&count, &into, b), 0);
    EXPECT_EQ(describeAllFormatted(count, mine), (std::vector<std::string>{"s:a", "l:1"}));
    EXPECT_EQ(describeFormatted(mine[2]), "s:guard");

    count = 0;
    atoms = nullptr;
    // A null buffer and an empty one both succeed with no atoms and no block, so there is nothing
    // to free afterwards.
    EXPECT_EQ(atom_setbinbuf(&count, &atoms, nullptr), 0);
    EXPECT_EQ(count, 0);
    t_binbuf *empty = binbuf_new();
    EXPECT_EQ(atom_setbinbuf(&count, &atoms, empty), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
    freeobject(reinterpret_cast<t_object *>(empty));
    freeobject(reinterpret_cast<t_object *>(b));
}

} // namespace

/* ---- Plain arrays into atoms ---- */

namespace {

/* A capacity and a count given to a builder whose source holds three values, and what it must
   do: its answer and how many atoms it writes. */
struct BuilderCase {
    // May be zero or negative; both mean no room, so nothing is written and a positive count is
    // answered with -1.
    long capacity;
    long count;
    bool nullSource;
    t_zov_err result;
    // Kept apart from the answer because the two can differ: a null source with matching counts
    // answers 0 but writes nothing.
    long written;
};

// The answer is -1 exactly where count exceeds capacity, even with a null source. With a real
// source, the smaller of the two is written, and never less than 0 atoms.
const BuilderCase builderCases[] = {
    {3, 3, false, 0, 3},   {2, 3, false, -1, 2},  {4, 3, false, 0, 3}, {3, 2, false, 0, 2},
    {0, 3, false, -1, 0},  {-1, 2, false, -1, 0}, {3, 0, false, 0, 0}, {2, -1, false, 0, 0},
    {3, 3, true, 0, 0},    {2, 3, true, -1, 0},
};

// Runs every case against one builder. Both source and converted must hold three entries, since
// the cases read up to three values; T is deduced from the builder and the vector together and
// must agree.
template <typename T>
void checkBuilder(t_zov_err (*build)(long, t_atom *, long, T *), std::vector<T> source,
                  const std::vector<std::string> &converted)
{
    for (const BuilderCase &c : builderCases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", count " + std::to_string(c.count) +
                     (c.nullSource ? ", null source" : ""));
        // Five places exceed the largest capacity tested, 4, so an overrun would replace a guard.
        t_atom out[5];
        for (t_atom &a : out)
            a = symbolAtom("guard");
        EXPECT_EQ(build(c.capacity, out, c.count, c.nullSource ? nullptr : source.data()), c.result);
        // The expected list is the converted prefix padded with guards: for capacity 2 and count
        // 3, two values and then three times "s:guard".
        std::vector<std::string> expected(converted.begin(), converted.begin() + c.written);
        expected.resize(5, "s:guard");
        EXPECT_EQ(describeAllFormatted(5, out), expected);
    }
    // A null destination changes nothing in the answer, which still depends on the counts alone.
    EXPECT_EQ(build(3, nullptr, 3, source.data()), 0);
    EXPECT_EQ(build(2, nullptr, 3, source.data()), -1);
}

TEST_F(AtomFormats, ArrayBuildersFillWhatFitsAndAnswerMinusOneWhenCut)
{
    int marker = 0;
    // The int is never used as an object; the builder stores just its address.
    auto *object = reinterpret_cast<t_object *>(&marker);
    // 200 and 255 would turn negative if the bytes were read as signed.
    checkBuilder(&atom_setchar_array, std::vector<unsigned char>{0, 200, 255}, {"l:0", "l:200", "l:255"});
    checkBuilder(&atom_setlong_array, std::vector<t_atom_long>{-1, static_cast<t_atom_long>(1) << 40, 7},
                 {"l:-1", "l:1099511627776", "l:7"});
    // The shift by 35 needs a 64-bit long on the platform.
    checkBuilder(&atom_setplatformlong_array, std::vector<long>{-5, 6, 1L << 35}, {"l:-5", "l:6", "l:34359738368"});
    checkBuilder(&atom_setfloat_array, std::vector<float>{0.5f, -2.0f, 3.25f},
                 {"f:0.500000", "f:-2.000000", "f:3.250000"});
    checkBuilder(&atom_setdouble_array, std::vector<double>{0.125, -1e10, 1.0 / 3.0},
                 {"f:0.125000", "f:-10000000000.000000", "f:0.333333"});
    checkBuilder(&atom_setsym_array, std::vector<t_symbol *>{gensym("a"), gensym("b c"), gensym("")},
                 {"s:a", "s:b c", "s:"});
    checkBuilder(&atom_setobj_array, std::vector<t_object *>{object, nullptr, object},
                 {describeFormatted(objectAtom(object)), describeFormatted(objectAtom(nullptr)), describeFormatted(objectAtom(object))});
    // Atoms are copied with their type, so even a comma, which carries no value, arrives unchanged
    // as "t11:0".
    checkBuilder(&atom_setatom_array, std::vector<t_atom>{longAtom(1), symbolAtom("x"), typedAtom(ATOM_COMMA)},
                 {"l:1", "s:x", "t11:0"});
}

} // namespace

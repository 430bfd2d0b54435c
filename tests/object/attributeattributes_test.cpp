/*
 * Checks attributes that are attached to other attributes and to method records: how they are
 * added, copied, read, frozen, disabled and hidden, for a class and for a single object. The
 * fixture builds small classes and makes objects from them, remembering both so that TearDown can
 * free the objects first and then the classes that were not registered. Several tests prepare the
 * class, make two objects, change one and then compare it with the other or with the class's own
 * record. Values come back as atom arrays, which the receiver releases with sysmem_freeptr.
 */
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/atomarray.h"
#include "kernel/hashtab.h"
#include "kernel/messagebuffer.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/objectstore.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zov::asMethod;
using zovtest::longAtom;
using zovtest::ObjectSystemTest;
using zovtest::symbolAtom;
using zovtest::uniqueName;

// ob must stay first, since the tests cast between the object pointer and Owner. The offsets given
// in ownerClass refer to the other two fields.
struct Owner {
    t_object ob;
    t_atom_long size;
    t_symbol *color;
};

// Two different functions to register as methods; the tests never call them.
void *first(void *) { return reinterpret_cast<void *>(1); }
void *second(void *) { return reinterpret_cast<void *>(2); }

using zovtest::sym;

/* The values of an attribute (or attribute-attribute) as atoms the test owns. */
std::vector<t_atom> valuesOf(t_object *x, const char *name)
{
    long count = 0;
    t_atom *atoms = nullptr;
    // A failed read gives an empty vector, which callers cannot tell from an attribute without
    // values.
    if (object_attr_getvalueof(x, sym(name), &count, &atoms) != 0)
        return {};
    std::vector<t_atom> values(atoms, atoms + count);
    sysmem_freeptr(atoms);
    return values;
}

// Answers the symbol only if there is exactly one value and it is a symbol. Null therefore covers
// a missing attribute, an empty one, several values and a value of another type.
t_symbol *symbolValue(t_object *attr, const char *name)
{
    std::vector<t_atom> values = valuesOf(attr, name);
    return values.size() == 1 && values[0].a_type == ATOM_SYMBOL ? values[0].a_w.w_sym : nullptr;
}

class AttributeAttributes : public ObjectSystemTest {
protected:
    /* A class with two attributes kept in the instance: "size" (long) and "color" (symbol). */
    t_class *ownerClass()
    {
        t_class *c = class_new(uniqueName("owner").c_str(), nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addattr(c, attr_offset_new("size", sym("long"), 0, nullptr, nullptr, offsetof(Owner, size)));
        class_addattr(c, attr_offset_new("color", sym("symbol"), 0, nullptr, nullptr, offsetof(Owner, color)));
        // Leaves the class to TearDown unless registerClass takes it off the list.
        unregistered.push_back(c);
        return c;
    }

    t_class *plainClass()
    {
        t_class *c = zovtest::newPlainClass(uniqueName("plain"));
        unregistered.push_back(c);
        return c;
    }

    /* Registered classes stay for the life of the process. */
    void registerClass(t_class *c, const char *name_space)
    {
        ASSERT_EQ(class_register(sym(name_space), c), 0);
        // Reached only if the registration succeeded, as ASSERT_EQ returns early. A class that
        // failed to register stays on the list and is still freed.
        std::erase(unregistered, c);
    }

    t_object *make(t_class *c)
    {
        auto *x = static_cast<t_object *>(object_alloc(c));
        // From here on TearDown frees the object, so a test must not free it as well.
        made.push_back(x);
        return x;
    }

    void TearDown() override
    {
        // Objects go before classes, because an object still refers to its class while it is being
        // freed.
        for (t_object *x : made)
            object_free(x);
        for (t_class *c : unregistered)
            class_free(c);
    }

    // Kept in the order of creation, which is also the order in which TearDown frees them.
    std::vector<t_object *> made;
    // Classes the fixture still has to free; registered ones have been taken out.
    std::vector<t_class *> unregistered;
};

TEST_F(AttributeAttributes, ReplacingAnInheritedMethodKeepsItsMarksAndAddsOverridden)
{
    t_class *base = plainClass();
    t_class *derived = plainClass();
    // The link alone makes the later replacement count as an override: base is given its own
    // "bang" only after derived has been checked, and the mark appears all the same.
    derived->c_superclass = base;
    class_addmethod(derived, asMethod(first), "bang", 0);
    t_object *earlier = class_getmethod_object(derived, sym("bang"));
    ASSERT_EQ(earlier, nullptr) << "the method table is installed at registration";
    // Until registration the method records are reached through the table kept under "methods" in
    // the class's extras, as class_getmethod_object does not find them yet.
    auto *methods = static_cast<t_hashtab *>(class_extra_lookup(derived, sym("methods")));
    ASSERT_NE(methods, nullptr);
    hashtab_lookup(methods, sym("bang"), &earlier);
    ASSERT_NE(earlier, nullptr);
    // Marks the first record, so that the test can see whether the mark is carried over when the
    // method is replaced.
    ASSERT_EQ(object_addattr_format(earlier, "undocumented", sym("long"), 0, "l", 1), 0);

    class_addmethod(derived, asMethod(second), "bang", 0);
    // The record is looked up afresh after the replacement, since the table need not hold the
    // earlier pointer any longer.
    t_object *now = nullptr;
    hashtab_lookup(methods, sym("bang"), &now);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(object_attr_getlong(now, sym("undocumented")), 1);
    EXPECT_EQ(object_attr_getlong(now, sym("overridden")), 1);

    /* A class of its own (no superclass) replaces its method without marking it. */
    class_addmethod(base, asMethod(first), "bang", 0);
    class_addmethod(base, asMethod(second), "bang", 0);
    auto *baseMethods = static_cast<t_hashtab *>(class_extra_lookup(base, sym("methods")));
    t_object *replaced = nullptr;
    hashtab_lookup(baseMethods, sym("bang"), &replaced);
    ASSERT_NE(replaced, nullptr);
    // Asks for the attribute itself, because object_attr_getlong would answer 0 both for a missing
    // mark and for one set to 0.
    EXPECT_EQ(object_attr_get(replaced, sym("overridden")), nullptr);
}

TEST_F(AttributeAttributes, StickyTablesGiveEveryLaterMethodAndAttributeTheirOwnCopy)
{
    t_class *c = ownerClass();
    // The record goes to the class through class_sticky and is not freed here. The pointer is kept
    // to look at the original once a copy has been changed.
    t_object *category = attribute_new_parse("category", sym("symbol"), 0, "group1");
    ASSERT_EQ(class_sticky(c, sym("sticky_method"), sym("category"), category), 0);
    t_object *label = attribute_new_parse("label", sym("symbol"), 0, "Sticky");
    ASSERT_EQ(class_sticky(c, sym("sticky_attr"), sym("label"), label), 0);

    class_addmethod(c, asMethod(first), "one", 0);
    class_addmethod(c, asMethod(second), "two", 0);
    // Added after the sticky table and without any values of its own, it still receives the label.
    ASSERT_EQ(class_addattr_atoms(c, "weight", sym("long"), 0, 0, nullptr), 0);

    auto *methods = static_cast<t_hashtab *>(class_extra_lookup(c, sym("methods")));
    t_object *one = nullptr;
    t_object *two = nullptr;
    hashtab_lookup(methods, sym("one"), &one);
    hashtab_lookup(methods, sym("two"), &two);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(symbolValue(one, "category"), sym("group1"));
    EXPECT_EQ(symbolValue(class_attr_get(c, sym("weight")), "label"), sym("Sticky"));
    // Makes sure that "size" has a valid record before the next check takes a null label as
    // meaning that the label is absent.
    EXPECT_EQ(class_attr_get(c, sym("size"))->o_magic, OBJECT_VALIDITY);
    EXPECT_EQ(object_attr_get(class_attr_get(c, sym("size")), sym("label")), nullptr)
        << "attributes added before the sticky table do not get it";

    /* Each holder has a copy: changing one leaves the others and the sticky original alone. */
    object_attr_setsym(one, sym("category"), sym("changed"));
    EXPECT_EQ(symbolValue(two, "category"), sym("group1"));
    // The sticky original does not carry an attribute of its own name, so this lookup gives null.
    // Its value has to be read with the "get" method, as done next.
    EXPECT_EQ(symbolValue(category, "category"), nullptr);
    long count = 0;
    t_atom *atoms = nullptr;
    // The record is asked directly, with null in place of an owning object, and a null result
    // means success.
    ASSERT_EQ(object_method(category, sym("get"), nullptr, &count, &atoms), nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atoms[0].a_w.w_sym, sym("group1"));
    sysmem_freeptr(atoms);
}

TEST_F(AttributeAttributes, AnAttributeAttributeAddedToOneObjectLeavesTheOthersAlone)
{
    t_class *c = ownerClass();
    // Placed on the class before any object exists, so both a and b start with "Size".
    ASSERT_EQ(class_attr_addattr_parse(c, "size", "label", sym("symbol"), 0, "Size"), 0);
    registerClass(c, "nobox");
    t_object *a = make(c);
    t_object *b = make(c);

    // The new label needs a "size" record that belongs to a alone; adding it to the shared one
    // would change b and the class too.
    ASSERT_EQ(object_attr_addattr_parse(a, "size", "label", sym("symbol"), 0, "Bigness"), 0);
    t_object *labelOfA = object_attr_attr_get(a, sym("size"), sym("label"));
    t_object *labelOfB = object_attr_attr_get(b, sym("size"), sym("label"));
    ASSERT_TRUE(labelOfA && labelOfB);
    EXPECT_NE(labelOfA, labelOfB);
    EXPECT_EQ(symbolValue(object_attr_get(a, sym("size")), "label"), sym("Bigness"));
    EXPECT_EQ(symbolValue(object_attr_get(b, sym("size")), "label"), sym("Size"));
    EXPECT_EQ(symbolValue(class_attr_get(c, sym("size")), "label"), sym("Size"));

    long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(object_attr_getnames(a, &count, &names), 0);
    // Now that a has its own "size" beside the one in the class, the list of names must still give
    // it once and not twice.
    int sizeSeen = 0;
    for (long i = 0; i < count; ++i)
        sizeSeen += names[i] == sym("size");
    // Only the array is released; the symbols in it are not the caller's to free.
    sysmem_freeptr(names);
    EXPECT_EQ(sizeSeen, 1);

    /* The local copy still reads and writes the object's own field. */
    object_attr_setlong(a, sym("size"), 42);
    // The copy must keep the field offset of the class's record, or the 42 would not arrive in the
    // object.
    EXPECT_EQ(reinterpret_cast<Owner *>(a)->size, 42);
    EXPECT_EQ(object_attr_getlong(a, sym("size")), 42);
}

TEST_F(AttributeAttributes, ReadingAndWritingAttributeAttributesByName)
{
    t_class *c = ownerClass();
    t_atom order = longAtom(3);
    ASSERT_EQ(class_attr_addattr_atoms(c, "size", "order", sym("long"), 0, 1, &order), 0);
    // An attribute-attribute needs an existing attribute to hang on, so an unknown name gives -1.
    EXPECT_EQ(class_attr_addattr_atoms(c, "missing", "order", sym("long"), 0, 1, &order), -1);
    EXPECT_NE(class_attr_attr_get(c, sym("size"), sym("order")), nullptr);

    t_atom five = longAtom(5);
    // Changes the class's record from 3 to 5 before any object is made, and x then reads 5 through
    // its class.
    ASSERT_EQ(class_attr_attr_setvalueof(c, sym("size"), sym("order"), 1, &five), 0);
    long count = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(class_attr_attr_getvalueof(c, sym("size"), sym("order"), &count, &atoms), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getlong(atoms), 5);
    sysmem_freeptr(atoms);

    t_object *x = make(c);
    EXPECT_EQ(object_attr_attr_getlong(x, sym("size"), sym("order")), 5);
    // A name missing at either level reads as 0, which looks the same as a stored 0.
    EXPECT_EQ(object_attr_attr_getlong(x, sym("size"), sym("absent")), 0);
    EXPECT_EQ(object_attr_attr_getlong(x, sym("absent"), sym("order")), 0);
}

TEST_F(AttributeAttributes, ConstructorsStartWithTheirValue)
{
    // Made without atoms, a symbol record still answers one value, while the long record further
    // down answers none.
    t_object *empty = attribute_new_atoms("name", sym("symbol"), 0, 0, nullptr);
    EXPECT_EQ(symbolValue(empty, "name"), nullptr) << "an attribute record has no attribute of its own name";
    long count = 0;
    t_atom *atoms = nullptr;
    // The record belongs to no object, so its "get" method is called on it directly with a null
    // owner.
    object_method(empty, sym("get"), nullptr, &count, &atoms);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atoms[0].a_w.w_sym, sym(""));
    sysmem_freeptr(atoms);
    object_free(empty);

    t_object *longs = attribute_new_atoms("n", sym("long"), 0, 0, nullptr);
    // Both variables are cleared before each further call, so that the array just freed is not
    // passed in again.
    count = 0;
    atoms = nullptr;
    object_method(longs, sym("get"), nullptr, &count, &atoms);
    EXPECT_EQ(count, 0) << "no atoms give an empty value";
    sysmem_freeptr(atoms);
    object_free(longs);

    // Each letter of the format takes one argument: s the symbol, l the long 7 and d the double
    // 2.5, which makes three atoms.
    t_object *formatted = attribute_new_format("f", sym("atom"), 0, "sld", sym("x"), 7, 2.5);
    count = 0;
    atoms = nullptr;
    object_method(formatted, sym("get"), nullptr, &count, &atoms);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(atoms[0].a_w.w_sym, sym("x"));
    EXPECT_EQ(atom_getlong(atoms + 1), 7);
    EXPECT_DOUBLE_EQ(atom_getfloat(atoms + 2), 2.5) << "floats pass through the format forms";
    sysmem_freeptr(atoms);
    object_free(formatted);

    // The text is split at the spaces into four floats, so atoms + 2 is the first 200.
    t_object *parsed = attribute_new_parse("p", sym("atom"), 0, "0. 0. 200. 200.");
    count = 0;
    atoms = nullptr;
    object_method(parsed, sym("get"), nullptr, &count, &atoms);
    ASSERT_EQ(count, 4);
    EXPECT_DOUBLE_EQ(atom_getfloat(atoms + 2), 200.0);
    sysmem_freeptr(atoms);
    object_free(parsed);
}

TEST_F(AttributeAttributes, ConstructorsTakeTheirValueFromBuffersObjectsAndOtherAttributes)
{
    t_class *c = ownerClass();
    t_object *x = make(c);
    // Gives the "another attribute" case its source value, the expected 4.
    object_attr_setlong(x, sym("size"), 4);
    t_binbuf *buffer = binbuf_new();
    binbuf_vinsert(buffer, "sl", sym("a"), 3);
    t_atom pair[2] = {longAtom(8), symbolAtom("b")};
    t_atomarray *array = atomarray_new(2, pair);

    // longs holds what atom_getlong answers for each atom, where a symbol reads as 0. firstSymbol
    // is null when the first atom is not a symbol, and its check is then skipped.
    struct Case {
        const char *what;
        t_object *attr;
        std::vector<t_atom_long> longs;
        t_symbol *firstSymbol;
    };
    // The records are made while the table is being filled, so buffer, x and array need their
    // contents before this point. The array's 8 and "b" read as {8, 0}.
    const Case cases[] = {
        /* the buffer's message ends in its semicolon, which reads as 0 */
        {"buffer", attribute_new_binbuf("b", sym("atom"), 0, buffer), {0, 3, 0}, sym("a")},
        {"another attribute", attribute_new_attrval("v", sym("long"), 0, sym("size"), x), {4}, nullptr},
        {"an object's value", attribute_new_objval("o", sym("atom"), 0, &array->ob), {8, 0}, nullptr},
    };
    for (const Case &k : cases) {
        ASSERT_NE(k.attr, nullptr) << k.what;
        long count = 0;
        t_atom *atoms = nullptr;
        object_method(k.attr, sym("get"), nullptr, &count, &atoms);
        // Stops the test on a wrong count, since the loop below uses the same index for k.longs.
        ASSERT_EQ(count, static_cast<long>(k.longs.size())) << k.what;
        for (long i = 0; i < count; ++i)
            EXPECT_EQ(atom_getlong(atoms + i), k.longs[i]) << k.what << " value " << i;
        if (k.firstSymbol) {
            EXPECT_EQ(atom_getsym(atoms), k.firstSymbol) << k.what;
        }
        sysmem_freeptr(atoms);
        object_free(k.attr);
    }
    // The sources are released only after the records made from them.
    object_free(array);
    object_free(buffer);
}

TEST_F(AttributeAttributes, AttributesMadeFromTextOrAFormatReadAsTheirValues)
{
    t_class *c = ownerClass();
    // The attribute is not declared as an array, yet it keeps all three numbers of the text.
    ASSERT_EQ(class_addattr_parse(c, "parsed", sym("long"), 0, "1 2 3"), 0);
    // The type float64 applies to both values, so the long 2 reads as 2.0 next to 0.25.
    ASSERT_EQ(class_addattr_format(c, "formatted", sym("float64"), 0, "ld", 2, 0.25), 0);
    t_object *x = make(c);
    // "own" exists only on x, which shows that an object's private attribute can carry
    // attribute-attributes just as a class's can.
    ASSERT_EQ(object_addattr_format(x, "own", sym("symbol"), 0, "s", sym("mine")), 0);
    t_atom weight = longAtom(70);
    ASSERT_EQ(object_attr_addattr_atoms(x, "own", "weight", sym("long"), 0, 1, &weight), 0);
    EXPECT_EQ(object_attr_addattr_atoms(x, "absent", "weight", sym("long"), 0, 1, &weight), -1);

    std::vector<t_atom> parsed = valuesOf(x, "parsed");
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(atom_getlong(&parsed[2]), 3);
    std::vector<t_atom> formatted = valuesOf(x, "formatted");
    ASSERT_EQ(formatted.size(), 2u);
    EXPECT_DOUBLE_EQ(atom_getfloat(&formatted[0]), 2.0);
    EXPECT_DOUBLE_EQ(atom_getfloat(&formatted[1]), 0.25);
    EXPECT_EQ(object_attr_getsym(x, sym("own")), sym("mine"));

    t_atom heavier = longAtom(90);
    // Replaces the 70 given at creation, so the 90 read back can only come from this call.
    ASSERT_EQ(object_attr_attr_setvalueof(x, sym("own"), sym("weight"), 1, &heavier), 0);
    long count = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(object_attr_attr_getvalueof(x, sym("own"), sym("weight"), &count, &atoms), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getlong(atoms), 90);
    sysmem_freeptr(atoms);
    EXPECT_EQ(object_attr_attr_getvalueof(x, sym("absent"), sym("weight"), &count, &atoms), -1);
}

TEST_F(AttributeAttributes, FreezingKeepsTheValueOfTheMomentUntilUnfrozen)
{
    t_class *c = ownerClass();
    t_object *x = make(c);
    t_object *other = make(c);
    object_attr_setlong(x, sym("size"), 5);

    // Unfreezing an attribute that was never frozen is refused, and the next check shows that the
    // attempt leaves no "frozen" record behind.
    EXPECT_EQ(object_attr_freeze(x, sym("size"), 0), -1) << "never frozen";
    EXPECT_EQ(object_attr_attr_get(x, sym("size"), sym("frozen")), nullptr);
    EXPECT_EQ(object_attr_freeze(x, sym("absent"), 1), -1);

    // Records the 5 of this moment. The field then moves on to 7, but a read that asks for the
    // frozen value still gives 5.
    ASSERT_EQ(object_attr_freeze(x, sym("size"), 1), 0);
    object_attr_setlong(x, sym("size"), 7);
    long count = 0;
    t_atom *atoms = nullptr;
    ASSERT_EQ(object_attr_getvalueof_frozen(x, sym("size"), 1, &count, &atoms), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getlong(atoms), 5);
    sysmem_freeptr(atoms);
    // The frozen value is stored for x alone, so the other object of the class has none.
    EXPECT_EQ(object_attr_attr_get(other, sym("size"), sym("frozen")), nullptr);

    ASSERT_EQ(object_attr_freeze(x, sym("size"), 0), 0);
    count = 0;
    atoms = nullptr;
    // Asking for the frozen value after unfreezing is an error and does not fall back on the
    // current one; passing 0 instead reads the current 7.
    EXPECT_EQ(object_attr_getvalueof_frozen(x, sym("size"), 1, &count, &atoms), -1);
    ASSERT_EQ(object_attr_getvalueof_frozen(x, sym("size"), 0, &count, &atoms), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getlong(atoms), 7);
    sysmem_freeptr(atoms);
    // Unlike the first attempt, which gave -1, this succeeds because the attribute has been frozen
    // before.
    EXPECT_EQ(object_attr_freeze(x, sym("size"), 0), 0) << "unfreezing again changes nothing";
}

TEST_F(AttributeAttributes, DisablingIsKeptPerObject)
{
    t_class *c = ownerClass();
    t_atom on = longAtom(1);
    // The class itself says that "color" is disabled, which is the answer for objects that have no
    // table.
    ASSERT_EQ(class_attr_addattr_atoms(c, "color", "disabled", sym("long"), 0, 1, &on), 0);
    t_object *x = make(c);
    t_object *other = make(c);

    t_object *table = nullptr;
    EXPECT_EQ(object_attr_setdisabled(x, sym("absent"), 1), -1);
    // The lookup answers something other than 0 when nothing is stored under the name, so the
    // refused call made no table.
    EXPECT_NE(object_obex_lookup(x, sym("disabledattrs"), &table), 0) << "no table for a missing attribute";

    EXPECT_EQ(object_attr_getdisabled(x, sym("color")), 1) << "without a table, the attribute says";
    EXPECT_EQ(object_attr_getdisabled(x, sym("size")), 0);
    // The first successful call gives x a table, and from then on the class's mark no longer
    // counts for x: "color" goes from 1 to 0 although only "size" was named.
    ASSERT_EQ(object_attr_setdisabled(x, sym("size"), 1), 0);
    EXPECT_EQ(object_attr_getdisabled(x, sym("size")), 1);
    EXPECT_EQ(object_attr_getdisabled(x, sym("color")), 0) << "with a table, only the table says";
    EXPECT_EQ(object_attr_getdisabled(other, sym("size")), 0);
}

TEST_F(AttributeAttributes, HidingOneObjectsAttributeLeavesTheClassAlone)
{
    t_class *c = ownerClass();
    t_atom on = longAtom(1);
    ASSERT_EQ(class_attr_addattr_atoms(c, "color", "invisible", sym("char"), 0, 1, &on), 0);
    t_object *x = make(c);
    t_object *other = make(c);

    // Showing the attribute again on x must work on a record of its own, because the class's 1
    // still has to hold for the other object.
    ASSERT_EQ(object_attr_setinvisible(x, sym("color"), 0), 0);
    EXPECT_EQ(object_attr_attr_getlong(x, sym("color"), sym("invisible")), 0);
    EXPECT_EQ(object_attr_attr_getlong(other, sym("color"), sym("invisible")), 1);
    // "size" has no "invisible" attribute in the class, so here the call has to add one and not
    // just change its value.
    ASSERT_EQ(object_attr_setinvisible(x, sym("size"), 1), 0);
    EXPECT_EQ(object_attr_attr_getlong(x, sym("size"), sym("invisible")), 1);
    EXPECT_EQ(object_attr_setinvisible(x, sym("absent"), 1), -1);
}

TEST_F(AttributeAttributes, EnforcingALocalAttributeThatDoesNotExistIsReported)
{
    t_class *c = ownerClass();
    t_object *x = make(c);
    // Gives x its own record of "size", which is why the pointer found next differs from the
    // class's.
    EXPECT_EQ(object_attr_enforcelocal(x, sym("size")), 0);
    t_object *local = object_attr_get(x, sym("size"));
    EXPECT_NE(local, class_attr_get(c, sym("size")));
    // A second call keeps the local record already there. Making another would lose changes made
    // to the first and leave pointers to it out of date.
    EXPECT_EQ(object_attr_enforcelocal(x, sym("size")), 0);
    EXPECT_EQ(object_attr_get(x, sym("size")), local);

    // Called for its effect: it takes away the texts posted so far, so that the comparison below
    // sees only the new message.
    consoleTexts();
    EXPECT_EQ(object_attr_enforcelocal(x, sym("absent")), -1);
    std::string expected = std::string("object_attr_enforcelocal: could not enforce absent in ") +
                           object_classname(x)->s_name;
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{expected});
}

TEST_F(AttributeAttributes, ObsoleteAttributesAcceptValuesAndReadEmpty)
{
    t_class *c = ownerClass();
    // With both accessors given, reading and writing go through them and not through a stored
    // value.
    class_addattr(c, attribute_new("old", sym("long"), 0, asMethod(object_attr_obsolete_getter),
                                   asMethod(object_attr_obsolete_setter)));
    t_object *x = make(c);
    t_atom value = longAtom(9);
    // The setter reports success but the 9 is not kept: the read below succeeds with a count of 0
    // and a null pointer, so there is nothing to free.
    EXPECT_EQ(object_attr_setvalueof(x, sym("old"), 1, &value), 0);
    long count = 0;
    t_atom *atoms = nullptr;
    EXPECT_EQ(object_attr_getvalueof(x, sym("old"), &count, &atoms), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(atoms, nullptr);
}

TEST_F(AttributeAttributes, ArgumentReferencesTakeThePatchersArguments)
{
    t_class *c = ownerClass();
    t_object *x = make(c);
    t_atom refs[3] = {symbolAtom("#1"), symbolAtom("#2"), symbolAtom("plain")};
    // Without a patcher to take arguments from, the call fails and leaves the atoms as they were.
    EXPECT_EQ(object_replaceargs(x, 3, refs, '#', 0), -1) << "not in a patcher";
    EXPECT_EQ(refs[0].a_w.w_sym, sym("#1"));

    t_object *patcher = make(plainClass());
    // The number after "#" is the index into this list: "#1" gives 10 and "#2" gives "foo", while
    // index 0, the 1001, is not used by these references.
    t_atom arguments[3] = {longAtom(1001), longAtom(10), symbolAtom("foo")};
    ASSERT_EQ(object_addattr_atoms(patcher, "arguments", sym("atom"), 0, 3, arguments), 0);
    // The patcher is found through the entry "#P" of the object. x was made first, so TearDown
    // frees it before the patcher it refers to.
    ASSERT_EQ(object_obex_storeflags(x, sym("#P"), patcher, 1), 0);

    EXPECT_EQ(object_replaceargs(x, 3, refs, '#', 0), 0);
    // The whole atom is replaced, type included, so the symbol "#1" becomes a long.
    EXPECT_EQ(refs[0].a_type, ATOM_LONG);
    EXPECT_EQ(refs[0].a_w.w_long, 10);
    EXPECT_EQ(refs[1].a_w.w_sym, sym("foo"));
    // A symbol that does not begin with the given "#" is left alone.
    EXPECT_EQ(refs[2].a_w.w_sym, sym("plain"));
}

TEST_F(AttributeAttributes, BoxClassesNameTheirFileAttribute)
{
    t_class *c = ownerClass();
    // The "file" style has to be on the attribute before the class is registered in "box".
    // Afterwards the class's extras give the attribute's name, "color", under "file".
    ASSERT_EQ(class_attr_addattr_parse(c, "color", "style", sym("symbol"), 0, "file"), 0);
    registerClass(c, "box");
    EXPECT_EQ(class_extra_lookup(c, sym("file")), sym("color"));
}

} // namespace

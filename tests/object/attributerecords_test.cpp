/*
 * Checks attribute records themselves: how they convert, store, resize, print, describe and clone
 * values. Three kinds of storage are compared: values kept in the record, values kept per thread,
 * and fields or arrays inside an object, found by byte offset. Most tests set atoms with setTo and
 * read them back with readRecordInto, passing the object as the place where offset records find
 * their data; records with storage of their own are often given a null object. The last fixture
 * puts offset records on a class and reaches the same fields through the object's attribute calls
 * and messages.
 */
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kernel/memory.h"
#include "object/attributes.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "object/atomaccessors.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zov::asMethod;
using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::objectAtom;
using zovtest::ObjectSystemTest;
using zovtest::symbolAtom;
using zovtest::uniqueName;

using RecordValues = zov::OwnedAtoms;

// The getter receives the addresses of the count and the array pointer and fills in both.
void readRecordInto(t_object *record, void *obj, RecordValues &r)
{
    object_method(record, gensym("get"), obj, &r.count, &r.atoms);
}

// The list is taken by value because the setter wants a writable array. An empty list goes out as
// count 0 with a null pointer, since data() of an empty vector need not be null.
void setTo(t_object *record, void *obj, std::vector<t_atom> atoms)
{
    object_method(record, gensym("set"), obj, reinterpret_cast<void *>(static_cast<long>(atoms.size())),
                  atoms.empty() ? nullptr : atoms.data());
}

// An atom of another type is reported as a failure but still added, so the result keeps the length
// that was read and later comparisons line up.
std::vector<t_atom_long> longsOf(const RecordValues &r)
{
    std::vector<t_atom_long> values;
    for (long i = 0; i < r.count; ++i) {
        EXPECT_EQ(r.atoms[i].a_type, ATOM_LONG) << "atom " << i;
        values.push_back(r.atoms[i].a_w.w_long);
    }
    return values;
}

std::vector<t_atom> longAtoms(std::initializer_list<t_atom_long> values)
{
    std::vector<t_atom> atoms;
    for (t_atom_long v : values)
        atoms.push_back(longAtom(v));
    return atoms;
}

// The type is checked first because it decides which member of the atom holds the value. The
// assertion leaves just this helper when it fails; the calling test goes on.
void expectSameAtom(const t_atom &actual, const t_atom &expected)
{
    ASSERT_EQ(actual.a_type, expected.a_type);
    switch (expected.a_type) {
    case ATOM_FLOAT:
        EXPECT_DOUBLE_EQ(actual.a_w.w_float, expected.a_w.w_float);
        break;
    case ATOM_SYMBOL:
        EXPECT_EQ(actual.a_w.w_sym, expected.a_w.w_sym);
        break;
    case ATOM_OBJECT:
        EXPECT_EQ(actual.a_w.w_obj, expected.a_w.w_obj);
        break;
    default:
        EXPECT_EQ(actual.a_w.w_long, expected.a_w.w_long);
    }
}


/* Fields an offset record can point at. */
struct Holder {
    t_object ob;
    // An atom takes 16 bytes, the largest element size in the size table tested below, so a single
    // value of each type there fits.
    t_atom field;
    long count;
    // Some tests also use these slots for symbol pointers, which have the same size of 8 bytes.
    t_atom_long longs[4];
    t_atom cells[8];
};

/* Frees a record at the end of a test. */
struct Record {
    t_object *x;
    explicit Record(t_object *made) : x(made) {}
    // A copy would free the same object a second time, so copying is ruled out.
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    ~Record() { object_free(x); }
    // Lets the wrapper stand wherever a plain record pointer is expected; ownership stays with the
    // wrapper.
    operator t_object *() const { return x; }
};

class AttributeRecords : public ObjectSystemTest {
protected:
    Holder holder{};
};

// Where the value lives: in the record, in one field of Holder, or in an array inside Holder.
enum class Store { Own, Offset, OffsetArray };

// The array case leaves the switch and is built after it, so the function returns a record on each
// path. That array has one element and no count field, which makes it comparable with the two
// single-value stores.
t_object *recordFor(Store store, t_symbol *type)
{
    switch (store) {
    case Store::Own:
        return attribute_new("v", type, 0, nullptr, nullptr);
    case Store::Offset:
        return attr_offset_new("v", type, 0, nullptr, nullptr, offsetof(Holder, field));
    case Store::OffsetArray:
        break;
    }
    return attr_offset_array_new("v", type, 1, 0, nullptr, nullptr, 0, offsetof(Holder, cells));
}

TEST_F(AttributeRecords, ValuesConvertByTheTypeTableInEveryStore)
{
    // Just the address matters; it serves as a recognisable pointer value.
    int marker = 0;
    struct Case {
        const char *type;
        t_atom in;
        t_atom out;
    };
    // A char keeps the low eight bits and reads back unsigned: 300 - 256 = 44, and -1 becomes 255.
    // An int32 keeps the low 32 bits with the sign, so 2^32 + 5 gives 5 while -7 survives. A
    // float32 rounds 0.1 to the nearest single-precision number, so the expected value is 0.1f
    // widened again and not 0.1.
    const Case cases[] = {
        {"char", longAtom(300), longAtom(44)},
        {"char", longAtom(-1), longAtom(255)},
        {"long", floatAtom(4.9), longAtom(4)},
        {"long", longAtom(-(t_atom_long(1) << 40)), longAtom(-(t_atom_long(1) << 40))},
        {"int32", longAtom((t_atom_long(1) << 32) + 5), longAtom(5)},
        {"int32", longAtom(-7), longAtom(-7)},
        {"atom_long", longAtom(t_atom_long(1) << 40), longAtom(t_atom_long(1) << 40)},
        {"float32", longAtom(3), floatAtom(3.0)},
        {"float32", floatAtom(0.1), floatAtom(static_cast<double>(0.1f))},
        {"float64", floatAtom(0.1), floatAtom(0.1)},
        {"symbol", symbolAtom("foo"), symbolAtom("foo")},
        {"object", objectAtom(&marker), objectAtom(&marker)},
        {"pointer", objectAtom(&marker), objectAtom(&marker)},
        {"atom", floatAtom(1.5), floatAtom(1.5)},
        {"atom", symbolAtom("bar"), symbolAtom("bar")},
    };
    // The holder is shared by all cases and not cleared between them; the value set in a case
    // replaces what the one before left in the field.
    for (Store store : {Store::Own, Store::Offset, Store::OffsetArray}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.type) + " in store " + std::to_string(static_cast<int>(store)));
            Record record(recordFor(store, gensym(c.type)));
            ASSERT_NE(record.x, nullptr);
            setTo(record, &holder, {c.in});
            RecordValues r;
            readRecordInto(record, &holder, r);
            ASSERT_EQ(r.count, 1);
            expectSameAtom(r.atoms[0], c.out);
        }
    }
}

TEST_F(AttributeRecords, PathIdsAreKeptOnlyByOffsetFields)
{
    struct Case {
        Store store;
        t_atom_long read;
    };
    /* 70000 keeps its low 16 bits in a path-id field; the other stores keep nothing. */
    for (const Case &c : {Case{Store::Offset, 4464}, Case{Store::Own, 0}, Case{Store::OffsetArray, 0}}) {
        Record record(recordFor(c.store, gensym("filepath")));
        setTo(record, &holder, {longAtom(70000)});
        RecordValues r;
        readRecordInto(record, &holder, r);
        ASSERT_EQ(r.count, 1);
        EXPECT_EQ(longsOf(r), std::vector<t_atom_long>{c.read});
    }
}

TEST_F(AttributeRecords, OwnStorageHoldsAsManyValuesAsLastSet)
{
    Record record(attribute_new("level", gensym("long"), 0, nullptr, nullptr));
    {
        // A new record already holds one value, and it is zero.
        RecordValues fresh;
        readRecordInto(record, nullptr, fresh);
        EXPECT_EQ(longsOf(fresh), std::vector<t_atom_long>{0});
    }
    setTo(record, nullptr, longAtoms({4, 5, 6}));
    {
        RecordValues three;
        readRecordInto(record, nullptr, three);
        EXPECT_EQ(longsOf(three), (std::vector<t_atom_long>{4, 5, 6}));
        EXPECT_EQ(reinterpret_cast<long>(object_method(record, gensym("getsize"))), 3);
    }
    // Setting no atoms empties the record, which is a different state from a new one: the count
    // drops to 0 and the read hands out no array.
    setTo(record, nullptr, {});
    RecordValues empty;
    readRecordInto(record, nullptr, empty);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.atoms, nullptr);
}

TEST_F(AttributeRecords, ReadingIntoTheCallersArrayStopsAtItsCount)
{
    Record own(attribute_new("v", gensym("long"), 0, nullptr, nullptr));
    setTo(own, nullptr, longAtoms({1, 2, 3, 4, 5}));
    // Preset to -1, so that a slot the getter failed to write would show.
    t_atom two[2] = {longAtom(-1), longAtom(-1)};
    long count = 2;
    t_atom *atoms = two;
    // When the array pointer is not null, the count going in is the room available and the count
    // coming out is the number written. Five values are stored, but two are copied, and the
    // pointer still leads to the caller's array.
    EXPECT_EQ(attribute_method_get(nullptr, reinterpret_cast<t_attribute *>(own.x), &count, &atoms), 0);
    EXPECT_EQ(atoms, two);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(two[0].a_w.w_long, 1);
    EXPECT_EQ(two[1].a_w.w_long, 2);

    Record offset(attr_offset_new("v", gensym("long"), 0, nullptr, nullptr, offsetof(Holder, longs)));
    holder.longs[0] = 9;
    count = 2;
    atoms = two;
    // An offset field holds a single value, so the count drops from 2 to 1.
    EXPECT_EQ(attr_offset_get(&holder, reinterpret_cast<t_attr_offset *>(offset.x), &count, &atoms), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(two[0].a_w.w_long, 9);
}

TEST_F(AttributeRecords, DefaultTypesOfTheConstructors)
{
    // A null type becomes atom here, so the symbol and the float set next can both keep their own
    // type.
    Record own(attribute_new("v", nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(object_method(own, gensym("gettype")), gensym("atom"));
    setTo(own, nullptr, {symbolAtom("any"), floatAtom(2.5)});
    {
        RecordValues r;
        readRecordInto(own, nullptr, r);
        ASSERT_EQ(r.count, 2);
        expectSameAtom(r.atoms[0], symbolAtom("any"));
        expectSameAtom(r.atoms[1], floatAtom(2.5));
    }

    /* An offset record keeps the type it was given, even none: it stores nothing. */
    Record offset(attr_offset_new("v", nullptr, 0, nullptr, nullptr, offsetof(Holder, longs)));
    EXPECT_EQ(object_method(offset, gensym("gettype")), nullptr);
    setTo(offset, &holder, {longAtom(12)});
    EXPECT_EQ(holder.longs[0], 0);
    RecordValues r;
    // Reading still gives one atom, a zero, and not an empty result.
    readRecordInto(offset, &holder, r);
    EXPECT_EQ(longsOf(r), std::vector<t_atom_long>{0});
}

TEST_F(AttributeRecords, OffsetFieldKeepsOnlyTheFirstAtom)
{
    // The offset is aimed at the second slot, so a write that spilled over on either side would
    // show in its neighbours.
    Record record(attr_offset_new("v", gensym("long"), 0, nullptr, nullptr, offsetof(Holder, longs) + sizeof(t_atom_long)));
    setTo(record, &holder, longAtoms({7, 8, 9}));
    EXPECT_EQ(holder.longs[0], 0);
    EXPECT_EQ(holder.longs[1], 7);
    EXPECT_EQ(holder.longs[2], 0);
    // Without an atom there is nothing to store, and the setter reports -2.
    EXPECT_EQ(attr_offset_set(&holder, reinterpret_cast<t_attr_offset *>(record.x), 0, nullptr), -2);
}

TEST_F(AttributeRecords, OffsetArraysWithAndWithoutACountField)
{
    // A count offset of 0 stands for no count field. The second record has the same four slots but
    // keeps the number of valid ones in holder.count.
    Record fixed(attr_offset_array_new("v", gensym("long"), 4, 0, nullptr, nullptr, 0, offsetof(Holder, longs)));
    Record counted(attr_offset_array_new("v", gensym("long"), 4, 0, nullptr, nullptr, offsetof(Holder, count),
                                         offsetof(Holder, longs)));
    // Leftover values in the tail, to see whether a shorter set clears them.
    holder.longs[2] = 77;
    holder.longs[3] = 78;
    setTo(fixed, &holder, longAtoms({1, 2}));
    {
        RecordValues r;
        readRecordInto(fixed, &holder, r);
        // With no count to consult, a read returns all four slots. That is why the setter had to
        // zero the two it was not given; otherwise 77 and 78 would pass for values.
        EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{1, 2, 0, 0}));
    }

    holder.longs[2] = 77;
    setTo(counted, &holder, longAtoms({3, 4}));
    EXPECT_EQ(holder.count, 2);
    // Here the count of 2 already marks the tail as unused, so the old 77 stays in memory and is
    // not read.
    EXPECT_EQ(holder.longs[2], 77);
    {
        RecordValues r;
        readRecordInto(counted, &holder, r);
        EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{3, 4}));
    }

    holder.longs[0] = 0;
    // Six atoms do not fit: the first four are stored, and the count is set to 4, not to 6.
    setTo(counted, &holder, longAtoms({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(holder.count, 4);
    RecordValues r;
    readRecordInto(counted, &holder, r);
    EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{1, 2, 3, 4}));
}

TEST_F(AttributeRecords, ACountFieldOutOfRangeNeverReadsPastTheArray)
{
    Record counted(attr_offset_array_new("v", gensym("long"), 4, 0, nullptr, nullptr, offsetof(Holder, count),
                                         offsetof(Holder, longs)));
    // The count is an ordinary field that can be written without the record, so its value is
    // brought into range on reading: 1000 is treated as the capacity 4, and -3 as 0.
    holder.count = 1000;
    {
        RecordValues r;
        readRecordInto(counted, &holder, r);
        EXPECT_EQ(r.count, 4);
    }
    holder.count = -3;
    RecordValues r;
    readRecordInto(counted, &holder, r);
    EXPECT_EQ(r.count, 0);
}

TEST_F(AttributeRecords, OffsetArraysClearTheTailOnlyForPlainTypes)
{
    Record atoms(attr_offset_array_new("v", gensym("atom"), 3, 0, nullptr, nullptr, 0, offsetof(Holder, cells)));
    holder.cells[2] = symbolAtom("kept");
    setTo(atoms, &holder, {longAtom(1)});
    // One atom was set into three cells without a count field, and the unset cell keeps its
    // symbol. In the symbol array below, the unset slot is cleared to null instead.
    expectSameAtom(holder.cells[2], symbolAtom("kept"));

    // The long slots serve as room for four symbol pointers.
    Record symbols(attr_offset_array_new("v", gensym("symbol"), 4, 0, nullptr, nullptr, 0, offsetof(Holder, longs)));
    holder.longs[1] = reinterpret_cast<t_atom_long>(gensym("gone"));
    setTo(symbols, &holder, {symbolAtom("first")});
    EXPECT_EQ(holder.longs[1], 0);
}

TEST_F(AttributeRecords, ElementSizesAndUnknownTypes)
{
    struct Case {
        const char *type;
        long bytes;
    };
    // These are the bytes one element takes in an object's field, not in an atom. A filepath
    // element has two, which is why the path-id test above loses the upper bits of 70000.
    const Case cases[] = {{"char", 1},    {"long", 8},    {"int32", 4},  {"atom_long", 8},
                          {"float32", 4}, {"float64", 8}, {"atom", 16},  {"symbol", 8},
                          {"pointer", 8}, {"object", 8},  {"filepath", 2}};
    for (const Case &c : cases)
        EXPECT_EQ(attribute_sizeof(gensym(c.type)), c.bytes) << c.type;
    // Confirms that known types print nothing, so the two lines expected below can come just from
    // the two failing calls.
    EXPECT_TRUE(consoleTexts().empty());

    EXPECT_EQ(attribute_sizeof(gensym("colour")), 0);
    EXPECT_EQ(attribute_sizeof(nullptr), 0);
    EXPECT_EQ(consoleTexts(), (std::vector<std::string>{"attribute: unknown type 'colour'",
                                                        "attribute: unknown type 'NULL'"}));
}

TEST_F(AttributeRecords, UnknownTypesOfOwnStorageReadAsZero)
{
    Record record(attribute_new("v", gensym("colour"), 0, nullptr, nullptr));
    ASSERT_NE(record.x, nullptr);
    setTo(record, nullptr, {symbolAtom("red"), symbolAtom("blue")});
    RecordValues r;
    readRecordInto(record, nullptr, r);
    // The number of values is kept even though their type is unknown: two symbols went in, two
    // zeros come out.
    EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{0, 0}));
    std::vector<std::string> lines = consoleTexts();
    ASSERT_FALSE(lines.empty());
    // How often the message is printed is left open; its wording is fixed.
    for (const std::string &line : lines)
        EXPECT_EQ(line, "attribute: unknown type 'colour'");
}

TEST_F(AttributeRecords, ChangingTheTypeKeepsTheCountAndRoomForTheNewType)
{
    Record record(attribute_new("v", gensym("char"), 0, nullptr, nullptr));
    setTo(record, nullptr, longAtoms({1, 2}));
    // The count of 2 has to survive the change of type. The test checks just the number of values
    // after it, not what they read as.
    object_method(record, gensym("settype"), gensym("long"));
    EXPECT_EQ(reinterpret_cast<long>(object_method(record, gensym("getsize"))), 2);
    {
        RecordValues r;
        readRecordInto(record, nullptr, r);
        EXPECT_EQ(r.count, 2);
    }
    /* The same count is stored in place: the block must already hold two longs. */
    setTo(record, nullptr, longAtoms({t_atom_long(1) << 40, -5}));
    RecordValues r;
    readRecordInto(record, nullptr, r);
    EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{t_atom_long(1) << 40, -5}));

    // Clearing the type falls back to atom, as the constructor does for a null type.
    object_method(record, gensym("settype"), nullptr);
    EXPECT_EQ(object_method(record, gensym("gettype")), gensym("atom"));
}

TEST_F(AttributeRecords, SizeMessageResizesWithZeros)
{
    Record record(attribute_new("v", gensym("long"), 0, nullptr, nullptr));
    setTo(record, nullptr, longAtoms({5, 6}));
    // Growing keeps 5 and 6 and adds zeros behind them. Shrinking to 1 afterwards keeps the front
    // and drops the rest.
    object_method(record, gensym("size"), reinterpret_cast<void *>(4));
    {
        RecordValues r;
        readRecordInto(record, nullptr, r);
        EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{5, 6, 0, 0}));
    }
    object_method(record, gensym("size"), reinterpret_cast<void *>(1));
    RecordValues r;
    readRecordInto(record, nullptr, r);
    EXPECT_EQ(longsOf(r), std::vector<t_atom_long>{5});
}

TEST_F(AttributeRecords, FlagsDecideAccessAndMethodTypes)
{
    Record record(attribute_new("v", gensym("long"), 0, nullptr, nullptr));
    // Messages that take no further argument are sent with a null one, so a single helper serves
    // them all.
    auto ask = [&](const char *message, const char *which = nullptr) {
        return reinterpret_cast<long>(object_method(record, gensym(message), which ? gensym(which) : nullptr));
    };
    struct Case {
        long flags;
        long canget, canset, usercanget, usercanset, gettype, settype;
    };
    // 0x202 shuts setting and leaves getting open; 0x303 shuts both. The digit at 0x10000 picks
    // the type of the get method and the one at 0x1000000 that of the set method, by the same
    // code: 0x50000 gives 67 for get, and 0x5000000 gives 67 for set. Without such a digit the
    // answer is 8.
    const Case cases[] = {
        {0x0, 1, 1, 1, 1, 8, 8},
        {0x303, 0, 0, 0, 0, 8, 8},
        {0x202, 1, 0, 1, 0, 8, 8},
        {0x10000, 1, 1, 1, 1, 65, 8},
        {0x30000, 1, 1, 1, 1, 66, 8},
        {0x50000, 1, 1, 1, 1, 67, 8},
        {0xF0000, 1, 1, 1, 1, 68, 8},
        {0x5000000, 1, 1, 1, 1, 8, 67},
        {0x3000000, 1, 1, 1, 1, 8, 66},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // The new flags replace the old ones completely, as the getflags check confirms, so no row
        // depends on the one before it.
        object_method(record, gensym("setflags"), reinterpret_cast<void *>(c.flags));
        EXPECT_EQ(ask("getflags"), c.flags);
        EXPECT_EQ(ask("canget"), c.canget);
        EXPECT_EQ(ask("canset"), c.canset);
        EXPECT_EQ(ask("usercanget"), c.usercanget);
        EXPECT_EQ(ask("usercanset"), c.usercanset);
        EXPECT_EQ(ask("getmethodtype", "get"), c.gettype);
        EXPECT_EQ(ask("getmethodtype", "set"), c.settype);
        // A name that is neither get nor set is answered with the default 8, whatever the flags
        // are.
        EXPECT_EQ(ask("getmethodtype", "other"), 8);
    }
    // Both functions accept a null record and return a neutral answer.
    EXPECT_EQ(attr_canget(nullptr), 0);
    EXPECT_EQ(attr_getname(nullptr), gensym(""));
}

// The test compares its address and does not need it to deliver a value; it reports success and
// leaves the count and the array as they are.
t_zov_err customGet(void *, t_attr *, long *, t_atom **) { return 0; }

TEST_F(AttributeRecords, NullMethodsFallBackToTheClassDefaults)
{
    struct Case {
        t_object *record;
        method get, set;
    };
    // The records are created while the table is built, and each is freed at the end of its turn
    // in the loop.
    const Case cases[] = {
        {attribute_new("a", nullptr, 0, nullptr, nullptr), asMethod(attribute_method_get), asMethod(attribute_method_set)},
        {attribute_threadspecific_new("b", nullptr, 0, nullptr, nullptr), asMethod(attribute_threadspecific_method_get),
         asMethod(attribute_threadspecific_method_set)},
        {attr_offset_new("c", gensym("long"), 0, nullptr, nullptr, 0), asMethod(attr_offset_get), asMethod(attr_offset_set)},
        {attr_offset_array_new("d", gensym("long"), 2, 0, nullptr, nullptr, 0, 0), asMethod(attr_offset_array_get),
         asMethod(attr_offset_array_set)},
    };
    for (const Case &c : cases) {
        ASSERT_NE(c.record, nullptr);
        EXPECT_EQ(object_method(c.record, gensym("getmethod"), gensym("get")), reinterpret_cast<void *>(c.get));
        EXPECT_EQ(object_method(c.record, gensym("getmethod"), gensym("set")), reinterpret_cast<void *>(c.set));
        object_method(c.record, gensym("setmethod"), gensym("get"), asMethod(customGet));
        EXPECT_EQ(object_method(c.record, gensym("getmethod"), gensym("get")), reinterpret_cast<void *>(asMethod(customGet)));
        // A null method brings the class default back, just as a null given to the constructor
        // selected it in the first place.
        object_method(c.record, gensym("setmethod"), gensym("get"), nullptr);
        EXPECT_EQ(object_method(c.record, gensym("getmethod"), gensym("get")), reinterpret_cast<void *>(c.get));
        // Asking for a method under an unknown name gives null, not one of the defaults.
        EXPECT_EQ(object_method(c.record, gensym("getmethod"), gensym("other")), nullptr);
        EXPECT_EQ(object_method(c.record, gensym("class_attribute")), reinterpret_cast<void *>(1));
        object_free(c.record);
    }
}

TEST_F(AttributeRecords, NamesAndRegistration)
{
    Record record(attr_offset_new("volume", gensym("long"), 0, nullptr, nullptr, 0));
    EXPECT_EQ(object_method(record, gensym("getname")), gensym("volume"));
    object_method(record, gensym("setname"), nullptr);
    EXPECT_EQ(object_method(record, gensym("getname")), gensym(""));

    // A unique name keeps this entry apart from others in the same namespace.
    t_symbol *name = gensym(uniqueName("registered_record").c_str());
    object_method(record, gensym("register"), gensym("attrs"), name);
    EXPECT_EQ(object_findregistered(gensym("attrs"), name), record.x);
    // The name is given up while the record still exists; the wrapper frees the record afterwards.
    object_unregister(record.x);
}

TEST_F(AttributeRecords, TheSixClassesAreRegisteredInNobox)
{
    for (const char *name : {"attribute", "attribute_threadspecific", "attr_offset", "attr_offset_array",
                             "attr_filter_clip", "attr_filter_proc"})
        EXPECT_NE(class_findbyname(gensym("nobox"), gensym(name)), nullptr) << name;
    // The six classes were just found, so this is a repeated initialisation, and it still has to
    // report success.
    EXPECT_EQ(attr_init(), 0);
}

std::string recordTextOf(t_object *record, void *obj, long maxvalues, long maxchars, long *size = nullptr)
{
    long textsize = 0;
    char *text = nullptr;
    EXPECT_EQ(reinterpret_cast<t_zov_err>(object_method(record, gensym("gettext"), obj, &textsize, &text,
                                                        reinterpret_cast<void *>(maxvalues),
                                                        reinterpret_cast<void *>(maxchars), nullptr)),
              0);
    if (!text)
        return "<none>";
    std::string result(text);
    if (size)
        *size = textsize;
    sysmem_freeptr(text);
    return result;
}

TEST_F(AttributeRecords, ValueAsTextWithLimits)
{
    Record ten(attribute_new("v", gensym("long"), 0, nullptr, nullptr));
    setTo(ten, nullptr, longAtoms({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    Record word(attribute_new("v", gensym("symbol"), 0, nullptr, nullptr));
    setTo(word, nullptr, {symbolAtom("h\xC3\xA9llo"), symbolAtom("w")});
    Record pointer(attribute_new("v", gensym("pointer"), 0, nullptr, nullptr));

    struct Case {
        t_object *record;
        long maxvalues, maxchars;
        const char *text;
    };
    // A limit of 0 means no limit, and a limit equal to the number of values cuts nothing and adds
    // no ellipsis. Five characters are enough for "1 2 3", so the rest is replaced by the
    // ellipsis. The accented text is exactly seven characters long, so the limit of 7 leaves it
    // whole although it takes eight bytes.
    const Case cases[] = {
        {ten, 3, 0, "1 2 3 ..."},
        {ten, 0, 0, "1 2 3 4 5 6 7 8 9 10"},
        {ten, 10, 0, "1 2 3 4 5 6 7 8 9 10"},
        {ten, 0, 5, "1 2 3 ..."},
        {word, 1, 0, "h\xC3\xA9llo w"},          /* symbols are never cut by count */
        {word, 0, 3, "h\xC3\xA9l ..."},          /* three characters, four bytes */
        {word, 0, 7, "h\xC3\xA9llo w"},
        {pointer, 0, 0, "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        long size = 0;
        std::string text = recordTextOf(c.record, &holder, c.maxvalues, c.maxchars, &size);
        EXPECT_EQ(text, c.text);
        // Without text the helper does not report a size, so there is nothing to compare.
        if (text != "<none>") {
            // The reported size counts the terminating zero.
            EXPECT_EQ(size, static_cast<long>(text.size()) + 1);
        }
    }
}

TEST_F(AttributeRecords, ValueAsTextIntoTheCallersBuffer)
{
    Record ten(attribute_new("v", gensym("long"), 0, nullptr, nullptr));
    setTo(ten, nullptr, longAtoms({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    Record accented(attribute_new("v", gensym("symbol"), 0, nullptr, nullptr));
    setTo(accented, nullptr, {symbolAtom("a\xC3\xA9")});

    struct Case {
        t_object *record;
        long bufferSize, maxvalues;
        const char *text;
    };
    // The size includes the terminating zero: 6 bytes hold "1 2 3" and the zero, and 8 bytes leave
    // room for a space and one dot of the ellipsis. The accented text needs 1 + 2 + 1 = 4 bytes,
    // so with 3 the two-byte character is dropped whole.
    const Case cases[] = {
        {ten, 6, 0, "1 2 3"},
        {ten, 8, 3, "1 2 3 ."},  /* the ellipsis too stays within the buffer */
        {ten, 40, 3, "1 2 3 ..."},
        {accented, 3, 0, "a"},   /* no half character at the end */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[64];
        // Fills the array with a known letter, so that a write past the announced size shows up in
        // the check of the byte just behind it.
        std::memset(buffer, 'x', sizeof buffer);
        long size = c.bufferSize;
        char *text = buffer;
        EXPECT_EQ(attr_gettext(reinterpret_cast<t_attr *>(c.record), &holder, &size, &text, c.maxvalues, 0, 0), 0);
        EXPECT_EQ(text, buffer);
        // With a buffer supplied, the size stays what the caller passed in and does not become the
        // length of the text.
        EXPECT_EQ(size, c.bufferSize);
        EXPECT_STREQ(buffer, c.text);
        EXPECT_EQ(buffer[c.bufferSize], 'x');
    }

    // Zeroed, so these calls ask for an allocated text; a missing object or a missing size pointer
    // is refused with -1.
    long size = 0;
    char *text = nullptr;
    EXPECT_EQ(attr_gettext(reinterpret_cast<t_attr *>(ten.x), nullptr, &size, &text, 0, 0, 0), -1);
    EXPECT_EQ(attr_gettext(reinterpret_cast<t_attr *>(ten.x), &holder, nullptr, &text, 0, 0, 0), -1);
}

// Collects the numbers of the dollar arguments. An atom of another type is reported as a failure
// but still added, so the length stays comparable.
std::vector<t_atom_long> dollarsOf(t_object *record, void *obj)
{
    RecordValues r;
    object_method(record, gensym("getformat"), obj, &r.count, &r.atoms);
    std::vector<t_atom_long> numbers;
    for (long i = 0; i < r.count; ++i) {
        EXPECT_EQ(r.atoms[i].a_type, ATOM_DOLLAR);
        numbers.push_back(r.atoms[i].a_w.w_long);
    }
    return numbers;
}

TEST_F(AttributeRecords, FormatIsOneDollarArgumentPerValueUpToNine)
{
    struct Case {
        long size;
        std::vector<t_atom_long> dollars;
    };
    // An empty record still gets one argument, and 20 values are held to nine.
    const Case cases[] = {
        {0, {1}}, {1, {1}}, {3, {1, 2, 3}}, {8, {1, 2, 3, 4, 5, 6, 7, 8}}, {20, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case &c : cases) {
        Record record(attribute_new("v", gensym("long"), 0, nullptr, nullptr));
        object_method(record, gensym("size"), reinterpret_cast<void *>(c.size));
        EXPECT_EQ(dollarsOf(record, &holder), c.dollars) << c.size;
    }

    /* From five values on, the value actually read decides. */
    Record counted(attr_offset_array_new("v", gensym("long"), 4 * 2, 0, nullptr, nullptr, offsetof(Holder, count),
                                         offsetof(Holder, cells)));
    holder.count = 3;
    EXPECT_EQ(dollarsOf(counted, &holder), (std::vector<t_atom_long>{1, 2, 3}));

    // Nine atoms are enough for the longest format. The count goes in as the room available and
    // comes back as the number used.
    t_atom mine[9];
    long count = 9;
    t_atom *atoms = mine;
    EXPECT_EQ(attr_getformat(reinterpret_cast<t_attr *>(counted.x), &holder, &count, &atoms), 0);
    EXPECT_EQ(atoms, mine);
    EXPECT_EQ(count, 3);
}

TEST_F(AttributeRecords, ThreadSpecificValuesBelongToTheirThread)
{
    Record record(attribute_threadspecific_new("v", gensym("long"), 0, nullptr, nullptr));
    ASSERT_NE(record.x, nullptr);
    setTo(record, nullptr, {longAtom(7)});
    // Starts at -1, and the thread writes -2 if it reads anything but one value, so a failure
    // shows what went wrong. The check waits until after the join and runs in the test's own
    // thread.
    t_atom_long otherThreadRead = -1;
    std::thread other([&] {
        RecordValues r;
        readRecordInto(record, nullptr, r);
        otherThreadRead = r.count == 1 ? r.atoms[0].a_w.w_long : -2;
        // Leaves a 9 in the other thread's storage, which must not replace the 7 read below.
        setTo(record, nullptr, {longAtom(9)});
    });
    other.join();
    EXPECT_EQ(otherThreadRead, 0);
    {
        RecordValues r;
        readRecordInto(record, nullptr, r);
        EXPECT_EQ(longsOf(r), std::vector<t_atom_long>{7});
        EXPECT_EQ(reinterpret_cast<long>(object_method(record, gensym("getsize"))), 1);
    }

    // A clone of this kind starts with a zero and does not take over the 7 of the calling thread.
    // Records with ordinary storage of their own do copy their values, as the next test shows.
    Record clone(static_cast<t_object *>(object_clone(record)));
    ASSERT_NE(clone.x, nullptr);
    RecordValues r;
    readRecordInto(clone, nullptr, r);
    EXPECT_EQ(longsOf(r), std::vector<t_atom_long>{0});
}

TEST_F(AttributeRecords, ClonedOwnStorageIsIndependent)
{
    // The flags are not zero, so that it shows whether the clone received them.
    Record source(attribute_new("v", gensym("long"), 0x200, nullptr, nullptr));
    setTo(source, nullptr, longAtoms({1, 2, 3}));
    ASSERT_EQ(attr_addfilterset_clip(source, 1, 1, 0, 100), 0);
    Record clone(static_cast<t_object *>(object_clone(source)));
    ASSERT_NE(clone.x, nullptr);
    EXPECT_NE(clone.x, source.x);
    EXPECT_EQ(object_method(clone, gensym("getname")), gensym("v"));
    EXPECT_EQ(reinterpret_cast<long>(object_method(clone, gensym("getflags"))), 0x200);
    void *sourceFilter = object_method(source, gensym("get_filterset"));
    void *cloneFilter = object_method(clone, gensym("get_filterset"));
    ASSERT_NE(cloneFilter, nullptr);
    // Removing a filter frees it, so a filter shared by both records would be gone for one as soon
    // as the other dropped it. The clone therefore needs its own.
    EXPECT_NE(cloneFilter, sourceFilter);
    {
        RecordValues r;
        readRecordInto(clone, nullptr, r);
        EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{1, 2, 3}));
    }
    // 500 comes back as 100, so the copied filter is in working order with its bounds. The source
    // must keep its three values through this.
    setTo(clone, nullptr, longAtoms({500}));
    {
        RecordValues r;
        readRecordInto(clone, nullptr, r);
        EXPECT_EQ(longsOf(r), std::vector<t_atom_long>{100});
    }
    RecordValues r;
    readRecordInto(source, nullptr, r);
    EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{1, 2, 3}));
}

TEST_F(AttributeRecords, ClonesCarryTheRecordsOwnAttributes)
{
    Record source(attr_offset_new("v", gensym("long"), 0, nullptr, nullptr, 0));
    // The attribute is added to the record itself, because a record is an object too. It is not
    // put in a Record wrapper: after object_addattr the test leaves freeing it to the source.
    t_object *label = attribute_new("label", gensym("symbol"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(source, label), 0);
    setTo(label, nullptr, {symbolAtom("first")});
    Record clone(static_cast<t_object *>(object_clone(source)));
    ASSERT_NE(clone.x, nullptr);
    t_object *cloneLabel = object_attr_get(clone, gensym("label"));
    ASSERT_NE(cloneLabel, nullptr);
    EXPECT_NE(cloneLabel, label);
    // Changing the clone's label and then reading the source's tells a real copy from a shared
    // attribute.
    setTo(cloneLabel, nullptr, {symbolAtom("second")});
    RecordValues r;
    readRecordInto(label, nullptr, r);
    ASSERT_EQ(r.count, 1);
    expectSameAtom(r.atoms[0], symbolAtom("first"));
}

TEST_F(AttributeRecords, OwnStorageReadsWholeValuesWhileAnotherThreadSetsThem)
{
    Record record(attribute_new("v", gensym("long"), 0, nullptr, nullptr));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (t_atom_long i = 1; i <= 2000; ++i) {
            // All atoms of one set carry the same number, so a read that mixes two sets shows
            // unequal values. The length runs through 2, 3 and 1, so the stored count changes with
            // every write while the reader is busy.
            std::vector<t_atom> atoms(static_cast<size_t>(i % 3 + 1), longAtom(i));
            setTo(record, nullptr, atoms);
        }
        done = true;
    });
    long torn = 0;
    // Reads for as long as the writer runs, so the number of reads varies from run to run.
    // Mismatches are added up and checked once after the join.
    while (!done) {
        RecordValues r;
        readRecordInto(record, nullptr, r);
        // Compares the later values with the first one; a read of a single value has nothing to
        // compare.
        for (long i = 1; i < r.count; ++i)
            torn += r.atoms[i].a_w.w_long != r.atoms[0].a_w.w_long;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

/* A class whose values are attr_offset fields, used through the object's attribute calls. */
struct RecordOwner {
    t_object ob;
    t_atom_long level;
    double gain;
    // The array record for steps keeps its count of valid elements here.
    long stepcount;
    t_atom_long steps[4];
};

class OffsetAttributesOfAClass : public ObjectSystemTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, before the class and its records are made.
        ObjectSystemTest::SetUp();
        cls = class_new(uniqueName("owner").c_str(), nullptr, nullptr, sizeof(RecordOwner), nullptr, 0);
        // The pointer is kept so that the test can ask the record for its flags. The fixture does
        // not free it or the other two records after handing them to the class.
        level = attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(RecordOwner, level));
        class_addattr(cls, level);
        class_addattr(cls, attr_offset_new("gain", gensym("float64"), 0, nullptr, nullptr, offsetof(RecordOwner, gain)));
        class_addattr(cls, attr_offset_array_new("steps", gensym("long"), 4, 0, nullptr, nullptr,
                                                 offsetof(RecordOwner, stepcount), offsetof(RecordOwner, steps)));
        x = static_cast<RecordOwner *>(object_alloc(cls));
    }
    void TearDown() override
    {
        // The object goes first, since it still depends on its class and on the records attached
        // to that class.
        object_free(x);
        class_free(cls);
    }

    t_class *cls = nullptr;
    t_object *level = nullptr;
    RecordOwner *x = nullptr;
};

TEST_F(OffsetAttributesOfAClass, ObjectCallsReadAndWriteTheFields)
{
    t_atom twelve = longAtom(12);
    EXPECT_EQ(object_attr_setvalueof(x, gensym("level"), 1, &twelve), 0);
    EXPECT_EQ(x->level, 12);
    // The mask picks out one flag, because others may be set as well. The flag is on the record
    // that belongs to the class, not on the object whose field was written.
    EXPECT_EQ(reinterpret_cast<long>(object_method(level, gensym("getflags"))) & ATTR_DIRTY, ATTR_DIRTY);

    t_atom half = floatAtom(0.5);
    // The attribute's name works as a message that sets it, with a count and atoms as arguments;
    // the name with get in front reads it, as used further down.
    object_method(x, gensym("gain"), reinterpret_cast<void *>(1), &half);
    EXPECT_DOUBLE_EQ(x->gain, 0.5);

    std::vector<t_atom> steps = longAtoms({3, 1, 4});
    EXPECT_EQ(object_attr_setvalueof(x, gensym("steps"), 3, steps.data()), 0);
    // The record updated the count field along with the array. Three of the four slots are in use,
    // so the read below returns three values.
    EXPECT_EQ(x->stepcount, 3);

    RecordValues r;
    EXPECT_EQ(object_attr_getvalueof(x, gensym("steps"), &r.count, &r.atoms), 0);
    EXPECT_EQ(longsOf(r), (std::vector<t_atom_long>{3, 1, 4}));
    RecordValues g;
    object_method(x, gensym("getgain"), &g.count, &g.atoms);
    ASSERT_EQ(g.count, 1);
    expectSameAtom(g.atoms[0], floatAtom(0.5));
}

} // namespace

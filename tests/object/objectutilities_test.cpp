/* Symbol ordering and quotes, the store's purge flags, touching attributes and the setter that
   hands an attribute's value to a typed method. */
#include <cstddef>
#include <string>
#include <vector>

#include "kernel/console.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/methodobject.h"
#include "object/objectutilities.h"
#include "registration_fixture.h"
#include "testatoms.h"

namespace {

using namespace zovtest;

/* Sorting goes through a linked list, whose class the object system's start-up registers. */
class SymbolUtilities : public ObjectSystemTest {};

TEST_F(SymbolUtilities, CompareAndSortUseByteOrder)
{
    // The comparison is true when the first symbol does not come after the second, so equal
    // symbols give true as well. "B" is byte 0x42 and "a" is 0x61, hence capitals come first.
    EXPECT_TRUE(symbol_compare(sym("B"), sym("a")));
    EXPECT_FALSE(symbol_compare(sym("a"), sym("B")));
    EXPECT_TRUE(symbol_compare(sym("same"), sym("same")));
    EXPECT_TRUE(symbol_compare(sym(""), sym("a")));
    // When one text is the start of the other, the shorter comes first.
    EXPECT_FALSE(symbol_compare(sym("ab"), sym("a")));

    // The list holds a duplicate, which must survive, and a two-byte UTF-8 letter. Its first byte
    // 0xC3 sorts after all ASCII only if bytes are compared as unsigned.
    std::vector<t_symbol *> symbols = {sym("b"), sym("a"), sym("B"), sym("ab"), sym(""), sym("A"), sym("\xc3\xa9"),
                                       sym("a")};
    EXPECT_EQ(symbolarray_sort(static_cast<long>(symbols.size()), symbols.data()), 0);
    std::vector<t_symbol *> expected = {sym(""),  sym("A"), sym("B"),  sym("a"),
                                        sym("a"), sym("ab"), sym("b"), sym("\xc3\xa9")};
    EXPECT_EQ(symbols, expected);

    // Null is accepted for an empty array, but with a count of 2 it answers -2.
    EXPECT_EQ(symbolarray_sort(0, nullptr), 0);
    EXPECT_EQ(symbolarray_sort(2, nullptr), -2);
}

TEST_F(SymbolUtilities, StripquotesRemovesOnlyAPairOfQuotes)
{
    struct Case {
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        {"\"hello world\"", "hello world"},
        {"\"\"", ""},
        {"\"", ""},
        {"\"open", "\"open"},
        {"close\"", "close\""},
        {"plain", "plain"},
        {"", ""},
        {"\"in\"side\"", "in\"side"},
    };
    // Quotes go only when both ends have one, and only the outer pair: "in"side" inside quotes
    // keeps its inner mark. A lone quote counts as both ends and leaves the empty symbol. Equal
    // texts share one symbol, so comparing pointers is enough.
    for (const Case &c : cases)
        EXPECT_EQ(symbol_stripquotes(sym(c.text)), sym(c.expected)) << c.text;
    EXPECT_EQ(symbol_stripquotes(nullptr), nullptr);
}

class ObexFlags : public ObjectSystemTest {};

TEST_F(ObexFlags, PurgeFlagsSetAndClearTheirBitsOnly)
{
    t_class *c = newPlainClass(uniqueName("purging"));
    auto *x = static_cast<t_object *>(object_alloc(c));
    ASSERT_EQ(object_obex_get(x), nullptr);
    // An object without a store reads as having no flags, and reading does not make a store.
    EXPECT_EQ(object_obex_flags_get(x), 0);
    EXPECT_EQ(object_obex_needsconsolepurge_get(x), 0);

    /* The console flag needs an existing store; the other two make one. */
    EXPECT_EQ(object_obex_needsconsolepurge_set(x, 1), -1);
    // The refused console call must not have made a store on the way.
    EXPECT_EQ(object_obex_get(x), nullptr);
    EXPECT_EQ(object_obex_needsschedpurge_set(x, 1), 0);
    ASSERT_NE(object_obex_get(x), nullptr);
    EXPECT_EQ(object_obex_needsqueuepurge_set(x, 1), 0);
    EXPECT_EQ(object_obex_needsconsolepurge_set(x, 1), 0);
    // Together the flags give 0x70. Clearing the queue flag takes away 0x20 and leaves 0x50, which
    // shows that the other two bits are untouched.
    EXPECT_EQ(object_obex_flags_get(x), 0x10 | 0x20 | 0x40);
    EXPECT_EQ(object_obex_needsconsolepurge_get(x), 1);

    object_obex_needsqueuepurge_set(x, 0);
    EXPECT_EQ(object_obex_flags_get(x), 0x10 | 0x40);
    object_obex_needsschedpurge_set(x, 0);
    object_obex_needsconsolepurge_set(x, 0);
    EXPECT_EQ(object_obex_flags_get(x), 0);

    object_free(x);
    class_free(c);
}

TEST_F(ObexFlags, ObjectsThatCannotHaveAStoreAreRefused)
{
    t_class *tiny = class_new(uniqueName("tinypurge").c_str(), nullptr, nullptr, 2 * sizeof(void *), nullptr, 0);
    // Marking the class tiny before allocation is what denies the instance a store, so the two
    // calls that would otherwise make one fail with -1.
    tiny->c_tiny = 1;
    auto *small = static_cast<t_object *>(object_alloc(tiny));
    EXPECT_EQ(object_obex_needsschedpurge_set(small, 1), -1);
    EXPECT_EQ(object_obex_needsqueuepurge_set(small, 1), -1);
    EXPECT_EQ(object_obex_flags_get(small), 0);
    EXPECT_EQ(object_obex_needsschedpurge_set(nullptr, 1), -1);
    EXPECT_EQ(object_obex_needsconsolepurge_set(nullptr, 1), -1);
    EXPECT_EQ(object_obex_flags_get(nullptr), 0);
    object_free(small);
    class_free(tiny);
}

// An instance with two long attributes and a pointer to the fixture's list, through which the
// typed method reports the arguments it was given.
struct UtilityTuned {
    t_object ob;
    t_atom_long pitch;
    t_atom_long volume;
    std::vector<t_atom_long> *received;
};

/* The typed method that an attribute's value is handed to. */
void setPitchAndVolume(UtilityTuned *x, t_atom_long pitch, t_atom_long volume)
{
    x->received->push_back(pitch);
    x->received->push_back(volume);
}

class AttributeTouch : public RegistrationTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first: it makes the observer class and the namespace used below
        // and empties the log.
        RegistrationTest::SetUp();
        cls = class_new(uniqueName("tuned").c_str(), nullptr, nullptr, sizeof(UtilityTuned), nullptr, 0);
        class_addattr(cls, attr_offset_new("pitch", sym("long"), 0, nullptr, nullptr, offsetof(UtilityTuned, pitch)));
        class_addattr(cls, attr_offset_new("volume", sym("long"), 0, nullptr, nullptr, offsetof(UtilityTuned, volume)));
        x = static_cast<UtilityTuned *>(object_alloc(cls));
        // The class has no constructor, so the pointer is set by hand before any typed call can
        // follow it.
        x->received = &received;
        client = newObserver(observerClass);
        object_attach_byptr_register(client, x, name_space);
        // The log is emptied after attaching, so that a test counts only what its own calls cause.
        heard().clear();
    }
    void TearDown() override
    {
        // The client is detached while both objects are alive, and the class is freed only after
        // its instance.
        object_detach_byptr(client, x);
        object_free(client);
        object_free(x);
        class_free(cls);
    }

    /* The attribute records the client was told were modified. */
    std::vector<void *> modified()
    {
        std::vector<void *> records;
        // Only "attr_modified" from x to this client counts. The data of that message is the
        // attribute record, which the tests compare with the one the class gives for a name.
        for (const Heard &h : heard())
            if (h.client == &client->ob && h.message == "attr_modified" && h.sender == &x->ob)
                records.push_back(h.data);
        return records;
    }

    t_class *cls = nullptr;
    UtilityTuned *x = nullptr;
    Observer *client = nullptr;
    std::vector<t_atom_long> received;
};

TEST_F(AttributeTouch, TouchNotifiesWithoutChangingTheValue)
{
    x->pitch = 60;
    EXPECT_EQ(object_attr_touch(&x->ob, sym("pitch")), 0);
    // Exactly one notification is expected, carrying the class's own record of the attribute.
    EXPECT_EQ(modified(), std::vector<void *>{class_attr_get(cls, sym("pitch"))});
    EXPECT_EQ(x->pitch, 60);
    // Touching announces a change without marking the attribute as dirty.
    EXPECT_EQ(object_attr_getdirty(&x->ob, sym("pitch")), 0);

    heard().clear();
    // An unknown name, a null name and a null object all answer -1, and nobody is notified.
    EXPECT_EQ(object_attr_touch(&x->ob, sym("nothing")), -1);
    EXPECT_EQ(object_attr_touch(&x->ob, nullptr), -1);
    EXPECT_EQ(object_attr_touch(nullptr, sym("pitch")), -1);
    EXPECT_TRUE(heard().empty());
}

TEST_F(AttributeTouch, TouchParseTouchesEveryNamedAttributeAndAnswersMinusOne)
{
    // The unknown name and the number 3 are passed over, and the parsing goes on to "pitch", so
    // both real attributes are announced in the order of the text. The -1 therefore does not mean
    // that nothing was touched.
    EXPECT_EQ(object_attr_touch_parse(&x->ob, "volume nothing 3 pitch"), -1);
    EXPECT_EQ(modified(), (std::vector<void *>{class_attr_get(cls, sym("volume")), class_attr_get(cls, sym("pitch"))}));
    heard().clear();
    EXPECT_EQ(object_attr_touch_parse(&x->ob, ""), -1);
    EXPECT_EQ(object_attr_touch_parse(&x->ob, nullptr), -1);
    EXPECT_TRUE(heard().empty());
}

TEST_F(AttributeTouch, TypedfunSetterCallsTheMethodObjectWithTheAtoms)
{
    // The signature is one required long and one optional long, with 0 ending the list.
    t_method_object *typed =
        method_object_new(zov::asMethod(setPitchAndVolume), "pitchvolume", ATOM_LONG, ATOM_LONG_OPT, 0);
    t_object *both = attribute_new("both", sym("atom"), 0, nullptr, zov::asMethod(attr_typedfun_set));
    t_object *holder = attribute_new("typedfun", sym("object"), 0, nullptr, nullptr);
    // The setter finds its method object through an attribute of the attribute, "typedfun". That
    // holder has to be on "both" before a value can be set in it, and the value has to be there
    // before "both" is used.
    ASSERT_EQ(object_addattr(both, holder), 0);
    ASSERT_EQ(object_attr_setobj(both, sym("typedfun"), &typed->ob), 0);
    ASSERT_EQ(object_addattr(&x->ob, both), 0);

    t_atom_long values[] = {64, 100};
    // The two values become the two arguments: 64 as pitch, 100 as volume.
    EXPECT_EQ(object_attr_setlong_array(x, sym("both"), 2, values), 0);
    EXPECT_EQ(received, (std::vector<t_atom_long>{64, 100}));

    t_atom one = longAtom(5);
    received.clear();
    // With a single atom the optional volume arrives as 0, so the method still records two
    // numbers.
    EXPECT_EQ(attr_typedfun_set(x, both, 1, &one), 0);
    EXPECT_EQ(received, (std::vector<t_atom_long>{5, 0}));
    EXPECT_EQ(attr_typedfun_set(x, nullptr, 1, &one), -2);
    object_free(typed);
}

TEST_F(AttributeTouch, TypedfunSetterWithoutAMethodObjectReportsIt)
{
    t_object *bare = attribute_new("bare", sym("atom"), 0, nullptr, nullptr);
    t_atom one = longAtom(5);
    // A missing method object is reported on the console but still answers 0, so callers cannot
    // notice it from the result. A null attribute, by contrast, answers -2.
    EXPECT_EQ(attr_typedfun_set(x, bare, 1, &one), 0);
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{"attr_typedfun_set: no method object"});
    EXPECT_TRUE(received.empty());
    object_free(bare);
}

TEST_F(ObexFlags, QuickrefOnlyWarns)
{
    object_obex_quickref(nullptr);
    // Even a null object gets just the warning.
    EXPECT_EQ(consoleLines(), (std::vector<Line>{{CONSOLE_WARNING, "object_obex_quickref obsolete"}}));
}

} // namespace

/*
 * Exercises the tester class and its subclass through the general object calls: construction,
 * messages, attributes and the attributes those carry. The fixture finds both classes by name, and
 * tests that need an instance take one from object_alloc, which goes round the constructors and
 * their demand for a dictionary. Messages are judged by the console lines they post, attributes by
 * the instance's fields or the atoms read back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/console.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/liveobjects.h"
#include "object/obextester.h"
#include "objecttest.h"
#include "testatoms.h"

namespace {

using zovtest::floatAtom;
using zovtest::Line;
using zovtest::longAtom;
using zovtest::symbolAtom;

using zovtest::sym;

class ObexTester : public zovtest::ObjectSystemTest {
protected:
    void SetUp() override
    {
        ObjectSystemTest::SetUp();
        tester = class_findbyname(sym("nobox"), sym("obex_tester"));
        subclass = class_findbyname(sym("nobox"), sym("obex_tester_subclass"));
        // A fatal failure in SetUp skips the test body, so the tests can use both pointers
        // unchecked.
        ASSERT_NE(tester, nullptr);
        ASSERT_NE(subclass, nullptr);
    }

    /* The texts of an attribute-attribute's atoms, "" when it is missing. */
    std::string attrAttr(const char *attr, const char *name)
    {
        // A zero count and a null pointer let the call supply the atoms; they then belong to this
        // helper, which frees them after building the text.
        long ac = 0;
        t_atom *av = nullptr;
        if (class_attr_attr_getvalueof(tester, sym(attr), sym(name), &ac, &av) != 0)
            return "";
        std::string text;
        for (long i = 0; i < ac; ++i) {
            char buffer[64];
            // The trailing point tells a float from a long: 39.0 becomes "39." while the long 2
            // becomes "2".
            if (av[i].a_type == ATOM_FLOAT)
                std::snprintf(buffer, sizeof buffer, "%g.", av[i].a_w.w_float);
            else if (av[i].a_type == ATOM_LONG)
                std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(av[i].a_w.w_long));
            else
                std::snprintf(buffer, sizeof buffer, "%s", atom_getsym(&av[i])->s_name);
            text += (i ? " " : "") + std::string(buffer);
        }
        sysmem_freeptr(av);
        return text;
    }

    t_class *tester = nullptr;
    t_class *subclass = nullptr;
};

TEST_F(ObexTester, ClassesAreRegisteredAndNeedADictionaryToConstruct)
{
    EXPECT_EQ(tester->c_flags & 0x6, 0x6);
    // A positive offset means that instances carry their store in a field of their own.
    EXPECT_GT(tester->c_obexoffset, 0);
    EXPECT_EQ(subclass->c_superclass, tester);
    EXPECT_EQ(class_namespace(tester), sym("nobox"));

    t_atom three = longAtom(3);
    // No arguments at all and a long where a dictionary is expected are both refused with null.
    EXPECT_EQ(obex_tester_new(sym("obex_tester"), 0, nullptr), nullptr);
    EXPECT_EQ(obex_tester_new(sym("obex_tester"), 1, &three), nullptr);
    EXPECT_EQ(obex_tester_subclass_new(sym("obex_tester_subclass"), 1, &three), nullptr);
    /* Without dictionaries there is no constructor dictionary to hand over. */
    EXPECT_EQ(object_new_typed(sym("nobox"), sym("obex_tester"), 1, &three), nullptr);
}

TEST_F(ObexTester, MessagesPostWhatTheyReceive)
{
    auto *x = static_cast<t_object *>(object_alloc(tester));
    ASSERT_NE(x, nullptr);
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        const char *posted;
    } cases[] = {
        {"bang", {}, "obex tester bang"},
        {"int", {longAtom(5)}, "obex tester int 5"},
        {"int", {}, "obex tester int 0"},
        {"float", {floatAtom(2.5)}, "obex tester float 2.500000"},
        {"symbol", {symbolAtom("foo")}, "obex tester symbol foo"},
        {"gimme", {longAtom(1), longAtom(2), symbolAtom("x")}, "obex tester gimme: ac 3"},
        {"whatever", {longAtom(1)}, "obex tester anything: whatever"},
        {"myhiddenmess", {}, "obex tester anything: myhiddenmess"},
    };
    // The console is emptied by reading it, so each round sees its own line only. The text shows
    // which method ran: "int" without atoms arrives as 0, and "myhiddenmess" posts the same
    // "anything" text as "whatever".
    for (Case &k : cases) {
        SCOPED_TRACE(k.posted);
        object_method_typed(x, sym(k.selector), static_cast<long>(k.atoms.size()), k.atoms.data(), nullptr);
        EXPECT_EQ(zovtest::consoleLines(), (std::vector<Line>{{CONSOLE_POST, k.posted}}));
    }

    t_atom result{};
    t_atom seven = longAtom(7);
    // With an atom the answer comes back through result, 7 giving 49; without atoms it is -1 and
    // the posted value is 0.
    EXPECT_EQ(object_method_typed(x, sym("gimmeback"), 1, &seven, &result), 0);
    EXPECT_EQ(result.a_type, ATOM_LONG);
    EXPECT_EQ(result.a_w.w_long, 49);
    EXPECT_EQ(object_method_typed(x, sym("gimmeback"), 0, nullptr, &result), 0);
    EXPECT_EQ(result.a_w.w_long, -1);
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"obex tester gimmeback av = 7", "obex tester gimmeback av = 0"}));

    /* "cant" and "notify" are called directly, not by message. */
    EXPECT_EQ(object_method_typed(x, sym("cant"), 0, nullptr, nullptr), -1);
    // The refused typed call must not have run the method, so nothing was posted.
    EXPECT_TRUE(zovtest::consoleLines().empty());
    object_method(x, sym("cant"));
    object_method(x, sym("notify"), sym("sendername"), sym("changed"), x, reinterpret_cast<void *>(0x2a));
    char expected[256];
    // The object's address differs from run to run and %p is platform-dependent, so the expected
    // line is built here with the same format. The data pointer 0x2a is posted as bare hex, "2a".
    std::snprintf(expected, sizeof expected,
                  "obex tester NOTIFY: sender=sendername, msg=changed, class=obex_tester, obj=%p, data=2a",
                  static_cast<void *>(x));
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"obex tester CANT", expected}));

    object_method_typed(x, sym("complete"), 0, nullptr, nullptr);
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"obex tester backgroundtask COMPLETE"}));
    // "complete" has freed the object, so x must not be used or freed after this.
    EXPECT_FALSE(zov::live_object_contains(x));
}

TEST_F(ObexTester, MethodObjectsCarryTheirDocumentationMarks)
{
    struct Case {
        const char *method;
        const char *mark;
    } cases[] = {{"cant", "documentable"}, {"myhiddenmess", "undocumented"}, {"myhiddenmess", "obsolete"}};
    for (const Case &k : cases) {
        t_object *mo = class_getmethod_object(tester, sym(k.method));
        ASSERT_NE(mo, nullptr) << k.method;
        EXPECT_EQ(object_attr_getlong(mo, sym(k.mark)), 1) << k.method << " " << k.mark;
    }
    // A method without the mark lacks the attribute altogether: the lookup gives null, not an
    // attribute that reads 0.
    EXPECT_EQ(object_attr_get(class_getmethod_object(tester, sym("bang")), sym("documentable")), nullptr);
}

TEST_F(ObexTester, StickyAttributeAttributesReachOnlyTheAttributesAddedWhileSet)
{
    struct Case {
        const char *attr;
        const char *category;
        const char *anotherthing;
    } cases[] = {
        {"attrchar", "group1", "so damn sticky"}, {"attrint", "group2", ""},  {"attrfloat", "group2", ""},
        {"attrsym", "group2", ""},                {"attrintarray", "", ""}, {"attratomarray", "", ""},
    };
    // An attribute keeps the sticky values that were in force when it was added. So attrchar has
    // "group1" and the extra text, the next three have "group2" alone, and the two arrays have
    // neither, which attrAttr shows as "".
    for (const Case &k : cases) {
        SCOPED_TRACE(k.attr);
        EXPECT_EQ(attrAttr(k.attr, "category"), k.category);
        EXPECT_EQ(attrAttr(k.attr, "anotherthing"), k.anotherthing);
    }
    EXPECT_EQ(attrAttr("attrchar", "default"), "0");
    EXPECT_EQ(attrAttr("attrchar", "save"), "1");
    EXPECT_EQ(attrAttr("attrint", "save"), "1");
    // Atom types survive in the default: 2 is still a long, and 39 a float, hence its point.
    EXPECT_EQ(attrAttr("attratomarray", "default"), "wacky 2 39. stuff");
    EXPECT_EQ(attrAttr("attratomarray", "squigglestuff"), "0 1. 2. 3. 4. five 6 seven 8.");
}

TEST_F(ObexTester, AttributesReadAndWriteTheirFields)
{
    auto *x = static_cast<t_obex_tester *>(object_alloc(tester));
    ASSERT_NE(x, nullptr);
    /* The char attribute's own methods keep one byte and read it back as a number. */
    EXPECT_EQ(object_attr_setlong(x, sym("attrchar"), 300), 0);
    // Only the low byte is kept: 300 - 256 = 44. The cast keeps the comparison independent of
    // whether char is signed.
    EXPECT_EQ(static_cast<unsigned char>(x->attrchar), 44);
    EXPECT_EQ(object_attr_getlong(x, sym("attrchar")), 44);
    object_attr_setlong(x, sym("attrint"), -12);
    object_attr_setfloat(x, sym("attrfloat"), 1.5);
    object_attr_setsym(x, sym("attrsym"), sym("name"));
    EXPECT_EQ(x->attrint, -12);
    // 1.5 has an exact float form, so comparing for equality is sound here.
    EXPECT_EQ(x->attrfloat, 1.5f);
    EXPECT_EQ(x->attrsym, sym("name"));
    t_atom_long values[] = {1, 2, 3, 4, 5};
    object_attr_setlong_array(x, sym("attrintarray"), 5, values);
    // Five values are offered but the count stops at 4, so the fifth is dropped and back[3] reads
    // the fourth value, 4.
    EXPECT_EQ(x->attrintarraycount, 4);
    t_atom_long back[4] = {};
    EXPECT_EQ(object_attr_getlong_array(x, sym("attrintarray"), 4, back), 4);
    EXPECT_EQ(back[3], 4);
    object_free(x);
}

TEST_F(ObexTester, SubclassIntCallsUpAndThenItsOwnFakebang)
{
    auto *x = static_cast<t_obex_tester_subclass *>(object_alloc(subclass));
    ASSERT_NE(x, nullptr);
    t_atom four = longAtom(4);
    // One "int" must post five lines in this order: the subclass's own two, the superclass's int
    // with the same 4, then the subclass's last line and the bang it leads to.
    object_method_typed(x, sym("int"), 1, &four, nullptr);
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"SUBCLASS int 4", "SUBCLASS calling super int", "obex tester int 4",
                                        "SUBCLASS calling fakebang", "obex tester bang"}));
    object_attr_setlong(x, sym("anotherattrint"), 8);
    object_attr_setlong(x, sym("attrint"), 9);
    EXPECT_EQ(x->anotherattrint, 8);
    // An inherited attribute writes into the superclass part embedded in the subclass instance.
    EXPECT_EQ(x->base.attrint, 9);
    object_free(x);
}

} // namespace

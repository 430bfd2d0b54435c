/* dictwrap: the typed calls, their codes and answer atoms, and what the answers own. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/stringobject.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/dictobj.h"
#include "objects/dictobjinternal.h"
#include "objects/dicttest.h"
#include "objects/objectstest.h"

namespace {

using namespace zovtest::dict;

// Sends messages to a dictwrap object and checks the code, the answer atom and who owns the
// answer. call() turns a line of text into a message and its arguments, and answered() adds the
// code check, turns the answer into text and frees the answer objects that belong to the caller.
// Objects of the same name share one dictionary, so SetUp names the object after the running test
// to keep tests apart. Within a test, calls build on what earlier ones stored.
class Dictwrap : public zovtest::ObjectsTest {
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        zovtest::consoleLines();
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Two tests spell this name out, dw_ plus the test's name, so renaming either means
        // changing its text too.
        t_atom name = zov::symbolAtom(gensym(("dw_" + std::string(info->name())).c_str()));
        wrap_ = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("dictwrap"), 1, &name));
        ASSERT_NE(wrap_, nullptr);
    }
    void TearDown() override
    {
        if (wrap_)
            object_free(wrap_);
        ObjectsTest::TearDown();
    }

    /* Calls a message given as text; the code and the answer. */
    t_zov_err call(const std::string &message, t_atom *answer)
    {
        std::vector<t_atom> atoms = zovtest::atomsFromText(message);
        *answer = t_atom{};
        // The first atom is the message name and the rest are its arguments: "set k 1 2 3" is five
        // atoms and passes four. The text must therefore begin with a symbol.
        return object_method_typed(wrap_, atoms[0].a_w.w_sym, static_cast<long>(atoms.size()) - 1, atoms.data() + 1,
                                   answer);
    }

    /* The answer as text, "<array> ..." for an atom array's atoms; frees what the call made. */
    std::string answered(const std::string &message, t_zov_err expected = 0)
    {
        t_atom a;
        EXPECT_EQ(call(message, &a), expected) << message;
        // Plain values and null objects have nothing to free, so they leave here.
        if (a.a_type != ATOM_OBJECT || !a.a_w.w_obj)
            return a.a_type == ATOM_NONE ? "(none)" : typedText(a);
        t_symbol *cls = object_classname(a.a_w.w_obj);
        std::string out;
        if (cls == gensym("atomarray")) {
            // The text is built before the free, because av belongs to the array.
            auto *array = reinterpret_cast<t_atomarray *>(a.a_w.w_obj);
            out = "[" + atomsText(static_cast<long>(array->ac), array->av) + "]";
            object_free(array);
        } else if (cls == gensym("dictwrap")) {
            out = "dictwrap{" + formText(reinterpret_cast<t_dictobj *>(a.a_w.w_obj)->dictionary) + "}";
            object_free(a.a_w.w_obj);
        } else {
            // Not freed: a string answered by stringify, for one, stays with the dictwrap and is
            // handed out again by the next call.
            out = "<" + std::string(cls->s_name) + ">";
        }
        return out;
    }

    t_object *wrap_ = nullptr;
};

TEST_F(Dictwrap, CallsAnswerValuesAndCodes)
{
    // The rows run in order on one object, so moving one changes those after it. An index of 3
    // fails because k holds 0 to 2. replace makes the missing a on the way to a::b, parse throws
    // out the earlier keys and leaves just x, and a second append turns l into an array. getkeys
    // answers -1 when there are no keys, both at the start and after clear.
    struct Case {
        const char *message;
        t_zov_err code;
        const char *answer;
    } cases[] = {
        {"getkeys", -1, "(none)"},
        {"set k 1 2 3", 0, "(none)"},
        {"get k", 0, "[1 2 3]"},
        {"get k[1]", 0, "2"},
        {"get k[3]", -1, "(none)"},
        {"get nothing", -1, "(none)"},
        {"get", -1, "(none)"},
        {"set B 2", 0, "(none)"},
        {"getkeys", 0, "[k B]"},
        {"getkeys 1", 0, "[B k]"},
        {"contains k", 0, "1"},
        {"contains a::b", 0, "0"},
        {"getsize k", 0, "3"},
        {"gettype k", 0, "array"},
        {"gettype B", 0, "int"},
        {"gettype a::b", 0, "0"},
        {"replace a::b 5", 0, "(none)"},
        {"get a::b", 0, "5"},
        {"parse x : { y : 1 }", 0, "(none)"},
        {"get x", 0, "dictwrap{y : 1}"},
        {"getkeys", 0, "[x]"},
        {"setparse d q : 1", 0, "(none)"},
        {"get d::q", 0, "1"},
        {"append l 1", 0, "(none)"},
        {"append l 2", 0, "(none)"},
        {"get l", 0, "[1 2]"},
        {"remove l", 0, "(none)"},
        {"contains l", 0, "0"},
        {"clear", 0, "(none)"},
        {"getkeys", -1, "(none)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(answered(c.message, c.code), c.answer) << c.message;
    // "contains" silences its key path errors; "get" does not.
    std::vector<std::string> lines = zovtest::consoleTexts();
    EXPECT_TRUE(posted(lines, "no dictionary named a, cannot access values"));
    // Two rows look up a::b before a exists, contains and gettype. Exactly one line means that
    // gettype posted its error and contains did not.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &l) { return l.find("cannot access values") != std::string::npos; }),
              1);
}

TEST_F(Dictwrap, GetOfADictionaryAnswersACopy)
{
    t_atom a;
    call("parse k : { v : 1 }", &a);
    ASSERT_EQ(call("get k", &a), 0);
    ASSERT_EQ(a.a_type, ATOM_OBJECT);
    // Kept aside because the next call writes its answer into the same atom. The copy belongs to
    // the caller, and setting v to 9 in it must leave the original at 1.
    t_object *copy = a.a_w.w_obj;
    ASSERT_EQ(object_classname(copy), gensym("dictwrap"));
    t_atom change[2] = {zov::symbolAtom(gensym("v")), zov::longAtom(9)};
    object_method_typed(copy, gensym("set"), 2, change, &a);
    object_free(copy);
    EXPECT_EQ(answered("get k::v"), "1");
}

TEST_F(Dictwrap, StringifyReusesItsString)
{
    t_atom first, second;
    call("set k 1", &first);
    ASSERT_EQ(call("stringify", &first), 0);
    call("set k 2", &second);
    ASSERT_EQ(call("stringify", &second), 0);
    ASSERT_EQ(first.a_type, ATOM_OBJECT);
    // Both answers are the same object with its text rewritten, so a caller must not free it, nor
    // expect an earlier answer to keep its old text.
    EXPECT_EQ(first.a_w.w_obj, second.a_w.w_obj);
    const std::string text = string_getptr(reinterpret_cast<t_string *>(second.a_w.w_obj));
    EXPECT_NE(text.find("\"k\" : 2"), std::string::npos) << text;
}

TEST_F(Dictwrap, GetnamesAnswersAnArray)
{
    // Searched rather than compared whole, since other names may be listed as well.
    EXPECT_NE(answered("getnames").find("dw_GetnamesAnswersAnArray"), std::string::npos);
}

TEST_F(Dictwrap, SharesWithDictBoxesOfItsName)
{
    t_object *box = make("dict dw_SharesWithDictBoxesOfItsName");
    ASSERT_NE(box, nullptr);
    watchAll(box);
    t_atom a;
    call("set k 4", &a);
    send(box, 0, "get k");
    EXPECT_EQ(heard(), (std::vector<std::string>{"1 k 4"}));

    // A dictwrap given as a value stores a copy of its dictionary.
    t_atom pair[2] = {zov::symbolAtom(gensym("w")), zov::objectAtom(wrap_)};
    // Sets the object into its own dictionary. Without a copy the dictionary would contain itself
    // and writing it out would not end; the expected w holds just k : 4, the state before w was
    // added.
    object_method_typed(wrap_, gensym("set"), 2, pair, &a);
    EXPECT_EQ(formText(reinterpret_cast<t_dictobj *>(wrap_)->dictionary), "k : 4 w : { k : 4 }");
}

TEST_F(Dictwrap, ClassCarriesItsMarks)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym("dictwrap"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->c_flags & 0x2);
    // The spaces around each name make the search match whole words, so "parse" is not found
    // merely as the tail of "setparse".
    const std::string marked = " set replace append parse setparse ";
    for (const char *m : {"set", "replace", "append", "parse", "setparse", "get", "clear", "getkeys"}) {
        t_object *method = class_getmethod_object(c, gensym(m));
        ASSERT_NE(method, nullptr) << m;
        const bool expected = marked.find(" " + std::string(m) + " ") != std::string::npos;
        EXPECT_EQ(object_attr_getlong(method, gensym("atomex")), expected ? 1 : 0) << m;
    }
    // Its attributes carry no labels, categories or save flags.
    for (const char *a : {"name", "quiet"}) {
        t_object *attr = class_attr_get(c, gensym(a));
        ASSERT_NE(attr, nullptr) << a;
        for (const char *mark : {"label", "category", "save"}) {
            long ac = 0;
            t_atom *av = nullptr;
            // A mark counts as carried only if the read succeeds and gives at least one atom. The
            // array is freed whenever one came back, whatever the result.
            const bool carried = object_attr_getvalueof(attr, gensym(mark), &ac, &av) == 0 && ac > 0;
            EXPECT_FALSE(carried) << a << " " << mark;
            if (av)
                sysmem_freeptr(av);
        }
    }
}

} // namespace

/* What a box writes and in which order: class attributes in registration order in every
   process, placeholders keeping every entry in their dictionary's order, frozen against
   automatically frozen attributes, imprint mode; and the object box's first word. */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "boxtest.h"
#include "box/objectbox.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "style_fixture.h"

namespace {

using zovtest::BoxTest;

/* A box class whose own saved attributes are registered in an order that is neither sorted
   nor likely to be a hash table's. */
const char *const kOrderBox = "ordertestbox";
const char *const kOrderNames[] = {"zulu", "alpha", "mike", "bravo", "yankee", "charlie", "xray", "delta"};

struct OrderBox {
    t_jbox box;
    t_atom_long values[8];
};
t_class *g_orderBox = nullptr;

void *orderBoxNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<OrderBox *>(object_alloc(g_orderBox));
    if (!x || jbox_new(&x->box, 0, argc, argv) != ZOV_ERR_NONE) {
        if (x)
            object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    for (int i = 0; i < 8; ++i)
        x->values[i] = i + 1;
    jbox_ready(&x->box);
    return x;
}

void orderBoxFree(OrderBox *x) { jbox_free(&x->box); }

/* A classic object whose class retypes in place; it records the messages it hears. */
std::vector<std::string> g_retyped;
struct Retypable {
    t_object ob;
};
t_class *g_retypable = nullptr;

void *retypableNew(t_symbol *, long, t_atom *) { return object_alloc(g_retypable); }
void retypableAnything(Retypable *, t_symbol *s, long, t_atom *) { g_retyped.push_back(s->s_name); }

const std::string kLongName(1023, 'r');

class BoxKeysTest : public BoxTest {
protected:
    static void SetUpTestSuite()
    {
        BoxTest::SetUpTestSuite();
        if (g_orderBox)
            return;
        g_orderBox = class_new(kOrderBox, zov::asMethod(&orderBoxNew), zov::asMethod(&orderBoxFree),
                               sizeof(OrderBox), nullptr, ATOM_VARLIST, 0);
        g_orderBox->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(g_orderBox, 0);
        for (int i = 0; i < 8; ++i) {
            class_addattr(g_orderBox, attr_offset_new(kOrderNames[i], gensym("long"), 0, nullptr, nullptr,
                                                      offsetof(OrderBox, values) + i * sizeof(t_atom_long)));
            class_attr_addattr_parse(g_orderBox, kOrderNames[i], "save", gensym("long"), 0, "1");
        }
        class_register(gensym("box"), g_orderBox);

        g_retypable = class_new(kLongName.c_str(), zov::asMethod(&retypableNew), nullptr, sizeof(Retypable), nullptr,
                                ATOM_VARLIST, 0);
        g_retypable->c_flags |= JNEWOBJ_CLASS_FLAG_RETYPEINPLACE;
        class_addmethod(g_retypable, zov::asMethod(&retypableAnything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("box"), g_retypable);
    }

    static std::string written(t_jbox *b) { return zovtest::boxJson(&b->b_ob); }

    /* The keys of JSON text in the order they appear at the top level of its object. */
    static std::vector<std::string> topKeys(const std::string &json)
    {
        std::vector<std::string> keys;
        int depth = 0;
        bool quoted = false;
        std::string current;
        for (size_t i = 0; i < json.size(); ++i) {
            const char c = json[i];
            if (quoted) {
                if (c == '\\')
                    current += json[++i];
                else if (c == '"')
                    quoted = false;
                else
                    current += c;
                continue;
            }
            if (c == '"') {
                quoted = true;
                current.clear();
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                --depth;
            } else if (c == ':' && depth == 1) {
                keys.push_back(current);
            }
        }
        return keys;
    }
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(BoxKeysTest, ClassAttributesAreWrittenInRegistrationOrderInEveryProcess)
{
    t_jbox *b = make(R"({"zovclass": "ordertestbox", "id": "obj-1", "patching_rect": [1, 2, 30, 40]})");
    ASSERT_NE(b, nullptr);
    const std::string json = written(b);
    if (const char *out = std::getenv("ZOV_BOXKEYS_OUT")) {
        std::ofstream(out) << json;
        return;
    }
    std::vector<std::string> mine;
    for (const std::string &key : topKeys(json))
        for (const char *name : kOrderNames)
            if (key == name)
                mine.push_back(key);
    EXPECT_EQ(mine, std::vector<std::string>(std::begin(kOrderNames), std::end(kOrderNames))) << json;
    // The box's own attributes come first, as jbox_initclass registered them.
    const std::vector<std::string> keys = topKeys(json);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), "zovclass");

    // Another process interns its symbols at other addresses, so its tables have other slot
    // orders: it must write the same bytes.
    char out[] = "/tmp/zovboxkeysXXXXXX";
    const int fd = mkstemp(out);
    ASSERT_GE(fd, 0);
    close(fd);
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = std::string("ZOV_BOXKEYS_OUT=") + out + " /proc/" + std::to_string(getpid()) +
                                "/exe --gtest_filter=" + info->test_suite_name() + "." + info->name() +
                                " > /dev/null 2>&1";
    // Its exit status is not asked: a leak check may fail the whole process for leaks of
    // other suites; what it wrote is the answer.
    (void)std::system(command.c_str());
    EXPECT_EQ(readFile(out), json) << command;
    std::remove(out);
}

TEST_F(BoxKeysTest, APlaceholderWritesBackEveryEntryInItsDictionarysOrder)
{
    // "size" and "rect" name attributes every box has, which no box writes back: a
    // placeholder keeps them anyway, since the class it stands for may mean its own.
    const std::string json = R"({"zovclass": "nosuchdial", "patching_rect": [5, 6, 70, 80],
        "size": 4, "steps": 3, "rect": [1, 2, 3, 4], "label": "freq", "ahead": [1, "b"], "000": 0})";
    t_jbox *b = make(json);
    ASSERT_NE(b, nullptr);
    const std::string once = written(b);
    std::vector<std::string> kept;
    for (const std::string &key : topKeys(once))
        for (const char *name : {"size", "steps", "rect", "label", "ahead", "000"})
            if (key == name)
                kept.push_back(key);
    EXPECT_EQ(kept, (std::vector<std::string>{"size", "steps", "rect", "label", "ahead", "000"})) << once;
    EXPECT_NE(once.find("\"size\" : 4"), std::string::npos) << once;
    EXPECT_NE(once.find("\"rect\" : [ 1, 2, 3, 4 ]"), std::string::npos) << once;
    object_free(b);
    t_jbox *again = make(once);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(written(again), once);
}

TEST_F(BoxKeysTest, BoxesMadeFromDictionariesPostNothingAboutAttaching)
{
    for (const char *json : {R"({"zovclass": "newobj", "patching_rect": [0, 0, 50, 22], "text": ""})",
                             R"({"zovclass": "testbox", "patching_rect": [0, 0, 50, 22]})",
                             R"({"zovclass": "nosuchdial", "patching_rect": [0, 0, 50, 22]})"}) {
        consoleTexts();
        ASSERT_NE(make(json), nullptr) << json;
        for (const std::string &line : consoleTexts())
            EXPECT_EQ(line.find("object_attach_byptr"), std::string::npos) << json << ": " << line;
    }
}

TEST_F(BoxKeysTest, FrozenAttributesAreListedAndAutomaticallyFrozenOnesAreNot)
{
    t_jpatcher *abstraction = zovtest::patcherFromJson(R"({"patcher": {"arguments": ["abs", 0.5]}})");
    ASSERT_NE(abstraction, nullptr);
    t_jbox *b = make(R"({"zovclass": "testbox", "patching_rect": [0, 0, 50, 22], "color": ["#1", 0, 0, 1],
                         "hidden": 1, "frozen_box_attributes": ["hidden"]})",
                     abstraction);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(zovtest::numbers(&b->b_ob, "color"), (std::vector<double>{0.5, 0, 0, 1})) << "expanded";
    EXPECT_EQ(b->b_hidden, 1);
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("color"), gensym("autofrozen")), 1);
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("hidden"), gensym("frozen")), 1);
    EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("hidden"), gensym("autofrozen")), 0);
    // A frozen attribute writes its frozen value, whatever it holds now.
    object_attr_setlong(b, gensym("hidden"), 0);
    const std::string json = written(b);
    EXPECT_NE(json.find("\"color\" : [ \"#1\", 0, 0, 1 ]"), std::string::npos) << json;
    EXPECT_NE(json.find("\"hidden\" : 1"), std::string::npos) << json;
    EXPECT_NE(json.find("\"frozen_box_attributes\" : [ \"hidden\" ]"), std::string::npos) << json;
    object_free(abstraction);
}

TEST_F(BoxKeysTest, AFrozenTextIsWrittenUnexpandedWhileThePatcherKeepsIt)
{
    t_jpatcher *abstraction = zovtest::patcherFromJson(R"({"patcher": {"arguments": [1001, 5]}})");
    ASSERT_NE(abstraction, nullptr);
    t_jbox *b = make(R"({"zovclass": "testfontbox", "text": "#1 bar"})", abstraction);
    ASSERT_NE(b, nullptr);
    for (const char keep : {1, 0}) {
        abstraction->save_frozen_text = keep;
        const std::string json = written(b);
        EXPECT_NE(json.find(keep ? "\"text\" : \"#1 bar\"" : "\"text\" : \"5 bar\""), std::string::npos) << json;
    }
    object_free(abstraction);
}

TEST_F(BoxKeysTest, ImprintModeWritesDefaultsAndInheritedValuesToo)
{
    t_jbox *b = make(R"({"zovclass": "newobj", "patching_rect": [0, 0, 50, 22], "text": ""})");
    ASSERT_NE(b, nullptr);
    for (const char *key : {"\"hidden\"", "\"fontsize\"", "\"bgcolor\""})
        EXPECT_EQ(written(b).find(key), std::string::npos) << key;
    object_addattr(&patcher->ob, attribute_new("imprint", gensym("long"), 0, nullptr, nullptr));
    object_attr_setlong(patcher, gensym("imprint"), 1);
    const std::string json = written(b);
    for (const char *key : {"\"hidden\" : 0", "\"fontsize\"", "\"bgcolor\""})
        EXPECT_NE(json.find(key), std::string::npos) << key << "\n" << json;
}

TEST_F(BoxKeysTest, RetypingComparesTheFirstWordCutAt1023Characters)
{
    struct Case {
        std::string text;
        bool inPlace;
    } cases[] = {
        {kLongName + " 5", true},
        {kLongName + "zz 5", true},      // cut at 1,023 it names the held class
        {kLongName.substr(1) + "zz", false}, // 1,024 characters: cut, it is one letter off
        {"other 5", false},
    };
    for (const Case &c : cases) {
        t_jbox *b = make(R"({"zovclass": "newobj", "patching_rect": [0, 0, 50, 22], "text": ")" + kLongName + "\"}");
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->b_firstin, nullptr);
        ASSERT_EQ(object_classname(b->b_firstin), gensym(kLongName.c_str()));
        g_retyped.clear();
        object_method(b->b_textfield, gensym("settext"), const_cast<char *>(c.text.c_str()));
        jnewobj_enter(reinterpret_cast<t_jnewobj *>(b));
        EXPECT_EQ(g_retyped.size(), c.inPlace ? 1u : 0u) << c.text.size() << " characters";
        consoleTexts();
    }
}

/* A box class of its own, so that attributes added here reach no other suite. */
struct LateBox {
    t_jbox box;
    t_atom_long late;
    t_atom_long later;
};
t_class *g_lateBox = nullptr;

void *lateBoxNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<LateBox *>(object_alloc(g_lateBox));
    if (!x || jbox_new(&x->box, 0, argc, argv) != ZOV_ERR_NONE) {
        if (x)
            object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->late = 7;
    x->later = 9;
    jbox_ready(&x->box);
    return x;
}

void lateBoxFree(LateBox *x) { jbox_free(&x->box); }

TEST_F(BoxKeysTest, WhatAClassWritesFollowsItsAttributesChangedAfterABoxWasWritten)
{
    ASSERT_EQ(g_lateBox, nullptr) << "the class is set up once, here";
    g_lateBox = class_new("latetestbox", zov::asMethod(&lateBoxNew), zov::asMethod(&lateBoxFree), sizeof(LateBox),
                          nullptr, ATOM_VARLIST, 0);
    g_lateBox->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(g_lateBox, 0);
    class_register(gensym("box"), g_lateBox);
    t_jbox *b = make(R"({"zovclass": "latetestbox", "patching_rect": [0, 0, 50, 22]})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(written(b).find("\"late\""), std::string::npos);

    // A saved attribute added to the class is written by the next write, saved or not.
    class_addattr(g_lateBox, attr_offset_new("late", gensym("long"), 0, nullptr, nullptr, offsetof(LateBox, late)));
    class_attr_addattr_parse(g_lateBox, "late", "save", gensym("long"), 0, "1");
    EXPECT_NE(written(b).find("\"late\" : 7"), std::string::npos) << written(b);

    // Its attribute-attributes as they are when a save begins: a default it holds leaves it out.
    class_attr_addattr_parse(g_lateBox, "late", "default", gensym("long"), 0, "7");
    EXPECT_EQ(zovtest::savedText(patcher).find("\"late\""), std::string::npos);
    reinterpret_cast<LateBox *>(b)->late = 8;
    EXPECT_NE(zovtest::savedText(patcher).find("\"late\" : 8"), std::string::npos);

    // A save trusts what it checked of a class only until it ends: one added between two
    // saves is written by the second.
    class_addattr(g_lateBox, attr_offset_new("later", gensym("long"), 0, nullptr, nullptr, offsetof(LateBox, later)));
    class_attr_addattr_parse(g_lateBox, "later", "save", gensym("long"), 0, "1");
    EXPECT_NE(zovtest::savedText(patcher).find("\"later\" : 9"), std::string::npos);
}

/* A box with attributes of its own is written by asking the box for each attribute; one
   without them from what its class writes. Boxes alike must write alike either way. */
TEST_F(BoxKeysTest, BoxesAlikeWriteAlikeWithOrWithoutAttributesOfTheirOwn)
{
    const char *const settings[][2] = {{"bgcolor", "0.2 0.3 0.4 1."}, {"fontsize", "17."}, {"hidden", "1"},
                                       {"presentation", "1"}, {"presentation_rect", "5. 6. 70. 22."},
                                       {"textcolor", "0. 0. 0. 1."}};
    std::string texts[2];
    for (int own = 0; own < 2; ++own) {
        t_jbox *b = make(R"({"zovclass": "newobj", "id": "alike", "patching_rect": [0, 0, 50, 22], "text": ""})");
        ASSERT_NE(b, nullptr);
        for (const auto &setting : settings) {
            zov::OwnedAtoms value;
            atom_setparse(&value.count, &value.atoms, setting[1]);
            object_attr_setvalueof(b, gensym(setting[0]), value.count, value.atoms);
        }
        if (own) {
            ASSERT_EQ(object_attr_enforcelocal(&b->b_ob, gensym("ignoreclick")), ZOV_ERR_NONE);
        }
        texts[own] = written(b);
        object_free(b);
    }
    for (const char *key : {"\"bgcolor\"", "\"fontsize\"", "\"hidden\"", "\"presentation_rect\""})
        EXPECT_NE(texts[0].find(key), std::string::npos) << key << "\n" << texts[0];
    EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(BoxKeysTest, AStyleAppliedBetweenTwoSavesLeavesTheValuesItNowSuppliesOut)
{
    t_jpatcher *p = zovtest::patcherFromJson(R"({"patcher": {"styles": [
        {"name": "big", "parentstyle": "", "multi": 0, "default": {"fontsize": [20.0]}}], "boxes": [
        {"box": {"zovclass": "newobj", "id": "obj-1", "patching_rect": [0, 0, 50, 22], "text": ""}}]}})");
    ASSERT_NE(p, nullptr);
    t_jbox *b = static_cast<t_jbox *>(linklist_getindex(p->boxes, 0));
    ASSERT_NE(b, nullptr);
    object_attr_setfloat(b, gensym("fontsize"), 9.0);
    const std::string before = zovtest::savedText(p);
    EXPECT_NE(before.find("\"fontsize\" : 9.0"), std::string::npos) << before;
    object_attr_setsym(b, gensym("style"), gensym("big"));
    const std::string after = zovtest::savedText(p);
    EXPECT_EQ(after.find("\"fontsize\" : 9.0"), std::string::npos) << after;
    EXPECT_NE(after.find("\"style\" : \"big\""), std::string::npos) << after;
    object_free(p);
}

} // namespace

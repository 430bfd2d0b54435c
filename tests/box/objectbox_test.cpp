/*
 * Builds boxes from JSON and checks what their text turns them into: a held object, a subpatcher,
 * a box of a user interface class, or a placeholder when nothing can be made. The suite setup
 * registers the small test classes first, because a box's text is resolved against the "box"
 * namespace at the moment the box is made. Tests then inspect the box's fields and attributes, or
 * compare the JSON it writes when asked to save itself. Double clicks are observed through
 * g_clicked, and console output by emptying the captured lines before an action and reading them
 * after it.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "boxtest.h"
#include "box/boxdictionary.h"
#include "box/objectbox.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "style_fixture.h"
#include "toolkit/textfield.h"

namespace {

using zovtest::BoxTest;

/* A classic object of "box": one outlet per argument, and a saved "gain" attribute whose
   default is 0. */
struct Trig {
    // The header has to come first, since the same pointer is used both as a Trig and as a
    // t_object.
    t_object ob;
    t_object *obex;
    double gain;
};
// Set once by the suite setup and read by trigNew, so no "testtrig" box can be made before that
// setup has run.
t_class *g_trig = nullptr;

// The argument count excludes the class name, so "testtrig b b b" arrives with argc 3 and gets
// three outlets, while a bare "testtrig" gets none. The argument values are ignored.
void *trigNew(t_symbol *, long argc, t_atom *)
{
    auto *x = static_cast<Trig *>(object_alloc(g_trig));
    for (long i = 0; i < argc; ++i)
        outlet_append(&x->ob, nullptr, nullptr);
    return x;
}

/* Objects answering a double click one way or the other, recording what reached them. */
std::vector<std::string> g_clicked;
// One constructor serves all the clickable classes: s is the name the object is being created
// under, and looking it up gives the class to allocate.
void *clickableNew(t_symbol *s, long, t_atom *) { return object_alloc(class_findbyname(gensym("box"), s)); }
void clickableDblclick(t_object *) { g_clicked.push_back("dblclick"); }
void clickableMouseDoubleClick(t_object *, t_object *, t_pt pt, long modifiers)
{
    // Only the horizontal position and the modifiers are recorded, so a click at (5, 6) with
    // modifiers 2 becomes "mousedoubleclick 5 2".
    g_clicked.push_back("mousedoubleclick " + std::to_string(static_cast<int>(pt.x)) + " " + std::to_string(modifiers));
}
void registerClickable(const char *name, bool dblclick, bool mouse)
{
    t_class *c = class_new(name, zov::asMethod(&clickableNew), nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
    if (dblclick)
        class_addmethod(c, zov::asMethod(&clickableDblclick), "dblclick", 0);
    // This handler takes a t_pt by value, which a list of atoms can't carry, so it is registered
    // as not callable by an ordinary typed message.
    if (mouse)
        class_addmethod(c, zov::asMethod(&clickableMouseDoubleClick), "mousedoubleclick", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
}

class ObjectBoxTest : public BoxTest {
protected:
    static void SetUpTestSuite()
    {
        BoxTest::SetUpTestSuite();
        // The class pointer doubles as the "already registered" mark: if the setup runs again in
        // the same process, the classes are not registered a second time.
        if (g_trig)
            return;
        g_trig = class_new("testtrig", zov::asMethod(&trigNew), nullptr, sizeof(Trig), nullptr, ATOM_VARLIST, 0);
        class_obexoffset_set(g_trig, offsetof(Trig, obex));
        class_addattr(g_trig, attr_offset_new("gain", gensym("float64"), 0, nullptr, nullptr, offsetof(Trig, gain)));
        // The "save" and "default" entries work as a pair: gain is written with the box, but only
        // while it differs from 0. The text values are parsed according to the type named before
        // them.
        class_attr_addattr_parse(g_trig, "gain", "save", gensym("long"), 0, "1");
        class_attr_addattr_parse(g_trig, "gain", "default", gensym("atom"), 0, "0.");
        class_register(gensym("box"), g_trig);
        registerClickable("testdblclickonly", true, false);
        registerClickable("testdblclickboth", true, true);
        registerClickable("testmousedoubleclick", false, true);
    }

    // The text is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes. The extra entries follow the closing quote of the text, so they must begin with
    // a comma, as in `, "hidden": 1`. Every box made here has the id "obj-7".
    t_jbox *objectBox(const std::string &text, const std::string &extra = "")
    {
        return make(R"({"zovclass": "newobj", "id": "obj-7", "patching_rect": [10, 20, 80, 22], "text": ")" + text +
                    "\"" + extra + "}");
    }

    static std::string written(t_jbox *b) { return zovtest::boxJson(&b->b_ob); }
};

TEST_F(ObjectBoxTest, AnEmptyTextHoldsAnUnflaggedPlaceholderWithOneInletAndOneOutlet)
{
    t_jbox *b = objectBox("");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym("newobj"));
    ASSERT_NE(b->b_firstin, nullptr);
    EXPECT_EQ(object_classname(b->b_firstin), gensym("jbogus"));
    EXPECT_EQ(jbox_numinlets(b), 1);
    EXPECT_EQ(jbox_numoutlets(b), 1);
    EXPECT_EQ(b->b_bogus, 0);
}

// A comma or semicolon anywhere in the text is refused with one fixed line, whereas an unknown
// object is reported by the first word alone: "nosuchthing 1 2" gives "nosuchthing: No such
// object".
TEST_F(ObjectBoxTest, TextThatMakesNothingLeavesAFlaggedPlaceholderAndSaysWhy)
{
    struct Case {
        const char *text;
        const char *line;
    } cases[] = {
        {"a, b", "object box has comma or semicolon"},
        {"a; b", "object box has comma or semicolon"},
        {"nosuchthing 1 2", "nosuchthing: No such object"},
    };
    for (const Case &c : cases) {
        // Called only to empty the captured console, so that the lines read after the box is made
        // belong to this case.
        consoleTexts();
        t_jbox *b = objectBox(c.text);
        ASSERT_NE(b, nullptr) << c.text;
        ASSERT_NE(b->b_firstin, nullptr) << c.text;
        EXPECT_EQ(object_classname(b->b_firstin), gensym("jbogus")) << c.text;
        EXPECT_EQ(b->b_bogus, 1) << c.text;
        EXPECT_EQ(jbox_get_bogus(&b->b_ob), 1) << c.text;
        const std::vector<std::string> lines = consoleTexts();
        // The joined lines serve only the failure message; the check itself looks for one whole
        // line equal to the expected text.
        std::string all;
        for (const std::string &l : lines)
            all += l + "\n";
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.text << "\n" << all;
        // The text is kept so the box saves back unchanged.
        EXPECT_NE(written(b).find(std::string("\"text\" : \"") + c.text + "\""), std::string::npos) << written(b);
        // Freed inside the loop so that boxes sharing the id "obj-7" don't pile up in the patcher.
        object_free(b);
    }
    // The console names a placeholder's posts by the first word of its text.
    t_jbox *b = objectBox("nosuchthing 1 2");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(zov::consoleName(&b->b_ob), gensym("nosuchthing"));
    object_free(b);
}

TEST_F(ObjectBoxTest, AClassicObjectIsHeldAndKnowsItsBox)
{
    consoleTexts();
    t_jbox *b = objectBox("testtrig b b b");
    ASSERT_NE(b, nullptr);
    // An object box is never registered, so making one must not try to attach to it.
    EXPECT_EQ(consoleTexts(), std::vector<std::string>{});
    ASSERT_NE(b->b_firstin, nullptr);
    EXPECT_EQ(object_classname(b->b_firstin), gensym("testtrig"));
    EXPECT_EQ(b->b_bogus, 0);
    EXPECT_EQ(jbox_numoutlets(b), 3);
    // The held object finds its box through the "#B" entry of its own store, and that entry must
    // point at the box's header, not at the held object.
    t_object *stored = nullptr;
    EXPECT_EQ(object_obex_lookup(b->b_firstin, gensym("#B"), &stored), ZOV_ERR_NONE);
    EXPECT_EQ(stored, &b->b_ob);
    t_symbol *postname = nullptr;
    jnewobj_postname(reinterpret_cast<t_jnewobj *>(b), &postname);
    EXPECT_EQ(postname, gensym("testtrig"));
}

// The box offers its own mousedoubleclick method whatever it holds, and passes the click on. When
// the held object has both methods, only "dblclick" is sent; with neither, as for testtrig, the
// click is dropped quietly.
TEST_F(ObjectBoxTest, ADoubleClickReachesTheObjectsDblclickElseItsMouseDoubleClick)
{
    struct Case {
        const char *text;
        std::vector<std::string> heard;
    } cases[] = {{"testdblclickonly", {"dblclick"}},
                 {"testdblclickboth", {"dblclick"}},
                 {"testmousedoubleclick", {"mousedoubleclick 5 2"}},
                 {"testtrig", {}}};
    for (const Case &c : cases) {
        g_clicked.clear();
        t_jbox *b = objectBox(c.text);
        ASSERT_NE(b, nullptr) << c.text;
        using Handler = void (*)(t_object *, t_object *, t_pt, long);
        // The method is fetched and called directly because of the t_pt argument. The Handler type
        // has to match the method's real parameters exactly, since nothing checks it once the
        // pointer has been cast.
        auto handler = reinterpret_cast<Handler>(reinterpret_cast<void (*)()>(zgetfn(&b->b_ob, gensym("mousedoubleclick"))));
        ASSERT_NE(handler, nullptr);
        handler(&b->b_ob, nullptr, t_pt{5, 6}, 2);
        EXPECT_EQ(g_clicked, c.heard) << c.text;
    }
}

// The alias is resolved while the box is made: the box reports the class "newobj", so the name
// "newex" doesn't survive in it.
TEST_F(ObjectBoxTest, TheNewexAliasMakesTheSameBox)
{
    t_jbox *b = make(R"({"zovclass": "newex", "patching_rect": [0, 0, 60, 22], "text": "testtrig 1"})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym("newobj"));
    EXPECT_EQ(object_classname(b->b_firstin), gensym("testtrig"));
}

// Here the text names a box class, so the result is a box of that class itself, not a newobj
// holding one. The settings given for the object box must carry over to it, and the patcher must
// find the new box under the old id.
TEST_F(ObjectBoxTest, AUserInterfaceClassNameGivesABoxOfThatClassKeepingTheBoxSettings)
{
    t_jbox *b = objectBox(zovtest::kPlainBox, R"(, "varname": "knob", "hidden": 1, "presentation": 1,
                                                "presentation_rect": [300, 310, 40, 40])");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_classname(b), gensym(zovtest::kPlainBox));
    EXPECT_EQ(b->b_id, gensym("obj-7"));
    EXPECT_EQ(b->b_name, gensym("knob"));
    EXPECT_EQ(b->b_hidden, 1);
    EXPECT_EQ(b->b_presentation, 1);
    EXPECT_EQ(b->b_patching_rect.x, 10);
    EXPECT_EQ(b->b_patching_rect.y, 20);
    EXPECT_EQ(b->b_presentation_rect.x, 300);
    EXPECT_EQ(jpatcher_getboxfromid(patcher, gensym("obj-7")), &b->b_ob);
}

TEST_F(ObjectBoxTest, PatcherWordsMakeASubpatcherThatRetypesInPlace)
{
    t_jbox *b = objectBox("p mysub");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_firstin, nullptr);
    // Kept so that the pointer can be compared after retyping: the same address means the
    // subpatcher was renamed and not rebuilt, which would have lost its contents.
    t_object *sub = b->b_firstin;
    EXPECT_EQ(object_classname(sub), gensym("jpatcher"));
    EXPECT_EQ(jnewobj_containspatcher(reinterpret_cast<t_jnewobj *>(b)), 1);
    EXPECT_EQ(b->b_bogus, 0);

    // The text field must be changed before jnewobj_enter, which takes the new text from that
    // field.
    object_method(b->b_textfield, gensym("settext"), const_cast<char *>("p bar"));
    jnewobj_enter(reinterpret_cast<t_jnewobj *>(b));
    EXPECT_EQ(b->b_firstin, sub) << "the subpatcher and its contents stay";
    EXPECT_NE(written(b).find("\"text\" : \"p bar\""), std::string::npos) << written(b);
}

TEST_F(ObjectBoxTest, RetypingWithoutATextFieldSaysSoAndChangesNothing)
{
    t_jbox *b = objectBox("testtrig 1");
    ASSERT_NE(b, nullptr);
    t_object *held = b->b_firstin;
    // The field is taken off the box only for the one call and put back before the first
    // assertion, because a failing ASSERT leaves the test at once and would otherwise leave the
    // box without it.
    t_object *field = b->b_textfield;
    b->b_textfield = nullptr;
    consoleTexts();
    jnewobj_enter(reinterpret_cast<t_jnewobj *>(b));
    b->b_textfield = field;
    const std::vector<std::string> lines = consoleTexts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "jnewobj_enter: no textfield!");
    EXPECT_EQ(b->b_firstin, held);
}

// Only the top and bottom margins follow the patcher's setting: 4 becomes 6, while left and right
// stay 4. Both settings are tried on one box, so the message has to recompute margins that were
// already set.
TEST_F(ObjectBoxTest, TextMarginsAreFourOrSixWhenThePatcherHasTallBoxes)
{
    t_jbox *b = objectBox("testtrig");
    ASSERT_NE(b, nullptr);
    for (long tall : {0L, 1L}) {
        patcher->tallnewobj = static_cast<char>(tall);
        object_method(b, gensym("updatetextmargins"), patcher);
        double l = 0, t = 0, r = 0, bottom = 0;
        textfield_get_textmargins(b->b_textfield, &l, &t, &r, &bottom);
        EXPECT_EQ(l, 4);
        EXPECT_EQ(r, 4);
        EXPECT_EQ(t, tall ? 6 : 4);
        EXPECT_EQ(bottom, tall ? 6 : 4);
    }
}

TEST_F(ObjectBoxTest, SavedObjectAttributesComeBackAndDefaultsAreLeftOut)
{
    t_jbox *b = objectBox("testtrig 1", R"(, "saved_object_attributes": {"gain": 0.25})");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_attr_getfloat(b->b_firstin, gensym("gain")), 0.25);
    const std::string json = written(b);
    // The search for gain starts from this position, so an entry of the same name earlier in the
    // text can't satisfy it.
    const size_t saved = json.find("\"saved_object_attributes\"");
    ASSERT_NE(saved, std::string::npos) << json;
    EXPECT_NE(json.find("\"gain\" : 0.25", saved), std::string::npos) << json;
    // With gain back at its default there is nothing left to save, and the whole
    // saved_object_attributes entry must go, not just become empty.
    object_attr_setfloat(b->b_firstin, gensym("gain"), 0.0);
    EXPECT_EQ(written(b).find("saved_object_attributes"), std::string::npos) << written(b);
}

// The first writing is compared with the second, not with the JSON given, because writing may add
// entries, change spacing or reorder keys. What is required is that a written box, once read back,
// writes identical text, for placeholders and subpatchers as well as for working objects.
TEST_F(ObjectBoxTest, WhatTheBoxWritesMakesTheSameBoxAndTheSameBytes)
{
    const std::string cases[] = {
        R"({"zovclass": "newobj", "patching_rect": [10, 20, 80, 22], "text": "testtrig b b"})",
        R"({"zovclass": "newobj", "patching_rect": [0, 0, 50, 22], "text": ""})",
        R"({"zovclass": "newobj", "patching_rect": [0, 0, 50, 22], "text": "gone 1 2", "varname": "v"})",
        R"({"zovclass": "newobj", "patching_rect": [1, 2, 50, 22], "text": "testtrig 1",
            "saved_object_attributes": {"gain": 0.5}, "hidden": 1})",
        R"({"zovclass": "newobj", "patching_rect": [1, 2, 50, 22], "text": "p inner"})",
        R"({"zovclass": "nosuchdial", "patching_rect": [5, 6, 70, 80], "steps": 3, "label": "freq"})",
    };
    for (const std::string &json : cases) {
        t_jbox *first = make(json);
        ASSERT_NE(first, nullptr) << json;
        const std::string once = written(first);
        // The first box is gone before the second is made, so the second can depend only on the
        // written text.
        object_free(first);
        t_jbox *second = make(once);
        ASSERT_NE(second, nullptr) << once;
        EXPECT_EQ(written(second), once);
        object_free(second);
    }
}

TEST_F(ObjectBoxTest, APlaceholderBoxWritesItsRealClassAndEveryEntryItKept)
{
    t_jbox *b = make(R"({"zovclass": "nosuchdial", "patching_rect": [5, 6, 70, 80], "steps": 3, "label": "freq"})");
    ASSERT_NE(b, nullptr);
    const std::string json = written(b);
    EXPECT_NE(json.find("\"zovclass\" : \"nosuchdial\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"steps\" : 3"), std::string::npos) << json;
    EXPECT_NE(json.find("\"label\" : \"freq\""), std::string::npos) << json;
}

// The checks run from the strongest answer down: an unknown attribute is never at its default, a
// plain one is judged by its value, and an inherited one counts as default regardless of value.
TEST_F(ObjectBoxTest, DefaultTestsAnswerInTheirOrder)
{
    t_jbox *b = objectBox("testtrig 1");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, gensym("nosuchattribute")), 0);
    EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, gensym("hidden")), 1);
    object_attr_setlong(b, gensym("hidden"), 1);
    EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, gensym("hidden")), 0);
    // Followed from the style: left out whatever its value.
    object_style_init(&b->b_ob);
    // hidden is still 1 from the step above, so only the inherited flag can turn the answer from 0
    // back to 1.
    object_attr_setinherited(&b->b_ob, gensym("hidden"), 1, 0);
    EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, gensym("hidden")), 1);
    // No default at all: always saved.
    EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, gensym("patching_rect")), 0);
}

TEST_F(ObjectBoxTest, ANewBoxWritesItsClassAndWhatHasNoDefaultButNotItsDefaults)
{
    t_jbox *b = objectBox("testtrig 1");
    ASSERT_NE(b, nullptr);
    const std::string json = written(b);
    // Equal positions mean that the first zovclass entry is the one with the value "newobj". If
    // the key were missing, both searches would give npos and agree, but the next check would then
    // fail, since npos is less than no position.
    EXPECT_EQ(json.find("\"zovclass\" : \"newobj\""), json.find("\"zovclass\"")) << json;
    EXPECT_LT(json.find("\"zovclass\""), json.find("\"text\"")) << json;
    for (const char *key : {"\"patching_rect\"", "\"id\""})
        EXPECT_NE(json.find(key), std::string::npos) << key << json;
    for (const char *key : {"\"hidden\"", "\"presentation\"", "\"background\"", "\"ignoreclick\"", "\"linecount\""})
        EXPECT_EQ(json.find(key), std::string::npos) << key << json;
}

/* A plain attribute with a default is written exactly when it is neither at its default nor
   followed from the style, whichever of the two the write looks at first. */
TEST_F(ObjectBoxTest, APlainAttributeIsWrittenOnlyWhenNeitherDefaultNorInherited)
{
    struct Case {
        const char *attr;
        long value;
        bool inherited;
        bool written;
    };
    // In each row, written is true only for a value of 1 without the inherited flag. An inherited
    // 0 is included because both reasons to leave it out then apply at once.
    const Case cases[] = {
        {"hidden", 0, false, false},      {"hidden", 1, false, true},      {"hidden", 1, true, false},
        {"hidden", 0, true, false},       {"ignoreclick", 1, false, true}, {"ignoreclick", 1, true, false},
        {"background", 1, true, false},   {"background", 1, false, true}, {"presentation", 1, true, false},
    };
    for (const Case &c : cases) {
        t_jbox *b = objectBox("testtrig 1");
        ASSERT_NE(b, nullptr);
        t_symbol *name = gensym(c.attr);
        /* Written once first, so that the class's plan is made before the flag moves. */
        (void)written(b);
        object_attr_setlong(b, name, c.value);
        // The flag is set after the value and then read back, so a flag that didn't stick fails
        // here and isn't mistaken for a wrong decision in the write.
        object_attr_setinherited(&b->b_ob, name, c.inherited ? 1 : 0, 0);
        ASSERT_EQ(object_attr_getinherited(&b->b_ob, name), c.inherited ? 1 : 0) << c.attr;
        const std::string json = written(b);
        const std::string key = "\"" + std::string(c.attr) + "\"";
        EXPECT_EQ(json.find(key) != std::string::npos, c.written)
            << c.attr << " = " << c.value << (c.inherited ? ", inherited" : "") << json;
        // The default test and the writer must agree: an attribute is in the JSON exactly when
        // jbox_isdefaultattribute answers 0.
        EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, name) == 0, c.written) << c.attr;
        object_free(b);
    }
}

/* The text information waits to be made until someone asks for it, not when the box is
   written: what the box writes is the same before and after it is made, and it is made from
   the values the box was loaded with. */
TEST_F(ObjectBoxTest, WritingABoxLeavesItsTextInformationToItsFirstAsk)
{
    t_jbox *b = make(R"({"zovclass": "newobj", "patching_rect": [0, 0, 80, 40], "text": "testtrig 1",
                         "fixwidth": 1, "linecount": 3})");
    ASSERT_NE(b, nullptr);
    const std::string before = written(b);
    EXPECT_EQ(before.find("boxtextinfo"), std::string::npos) << before;
    zov::OwnedAtoms info;
    ASSERT_EQ(object_attr_getvalueof(&b->b_ob, gensym("boxtextinfo"), &info.count, &info.atoms), ZOV_ERR_NONE);
    // The first two atoms match the fixwidth 1 and linecount 3 in the JSON above; the third is
    // counted but its value isn't checked.
    ASSERT_EQ(info.count, 3);
    EXPECT_EQ(atom_getlong(info.atoms), 1);
    EXPECT_EQ(atom_getlong(info.atoms + 1), 3);
    EXPECT_EQ(written(b), before);
    object_free(b);
}

// A count of 1 says nothing beyond the ordinary case and is left out; the case with 3 must be
// written as it was read.
TEST_F(ObjectBoxTest, LineCountsAreWrittenFromTwoLines)
{
    for (long lines : {1L, 3L}) {
        t_jbox *b = make(R"({"zovclass": ")" + std::string(zovtest::kTextBox) +
                         R"(", "patching_rect": [0, 0, 50, 60], "text": "a b c", "linecount": )" +
                         std::to_string(lines) + "}");
        ASSERT_NE(b, nullptr);
        const std::string json = written(b);
        if (lines < 2)
            EXPECT_EQ(json.find("linecount"), std::string::npos) << json;
        else
            EXPECT_NE(json.find("\"linecount\" : 3"), std::string::npos) << json;
        object_free(b);
    }
}

// Bytes compare as signed values: 0xc3 is -61, below 'z' at 122, so the accented word sorts before
// "zeta", where an unsigned comparison would put it after. Equal names must give false in order
// for the function to serve as a sort's ordering.
TEST_F(ObjectBoxTest, SavedNamesSortAsSignedBytesWithPrefixesFirst)
{
    struct Case {
        const char *a, *b;
        bool less;
    } cases[] = {
        {"abc", "abd", true}, {"ab", "abc", true}, {"abc", "ab", false}, {"\xc3\xa9t\xc3\xa9", "zeta", true},
        {"zeta", "\xc3\xa9t\xc3\xa9", false}, {"same", "same", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zov::box::boxKeyLess(gensym(c.a), gensym(c.b)), c.less) << c.a << " " << c.b;
}

} // namespace

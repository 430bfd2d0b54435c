/*
 * Checks the hover texts, descriptions, help names and context menus of boxes. Two small box
 * classes are registered once: a quiet one without an assist method and a talking one whose
 * methods read and write globals, so a test sets the globals, calls the box function and looks at
 * what came back. The fixture swaps the menu and parameter services for fakes that record what
 * they are shown and return a prepared answer. It resets the menu globals before each test and
 * puts the real services back afterwards.
 */
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "boxtest.h"
#include "box/boxassist.h"
#include "box/boxseams.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "patcher/patcherboxes.h"

namespace {

using zovtest::BoxTest;

// t_jbox has to stay the first member: the same pointer is used as the box and as this struct.
struct AssistBox {
    t_jbox box;
    t_atom_long parameterEnable;
};

const char *const kQuietBox = "assistquietbox";  // public messages, no "assist"
const char *const kTalkingBox = "assisttalkingbox"; // "assist", "inletinfo", "locked_contextmenu"

// SetUp does not reset this one, so a test that asks the talking box for its text sets it first.
std::string g_assistText;       // what the talking box's "assist" writes
std::vector<std::string> g_menu; // the items its "locked_contextmenu" offers
// Zero means that the box reports the true number of items in g_menu.
long g_menuClaimed = 0;          // the count it claims (more than it writes, when asked)
long g_chosenBack = -1;          // the id it was given back

// The box is allocated from its class, set up by jbox_new, given its inlet and outlet, and then
// reported ready. When jbox_new fails the object is freed here, so the caller gets either a
// complete box or null.
void *assistBoxNew(t_symbol *s, long argc, t_atom *argv)
{
    auto *x = static_cast<AssistBox *>(object_alloc(class_findbyname(gensym("box"), s)));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    x->parameterEnable = 0;
    // This extra inlet and the signal outlet are what the tests see as "inlet 2 (float)" and
    // "outlet 1 (signal)".
    inlet_append(&x->box.b_ob, &x->box.b_ob, gensym("float"), nullptr);
    outlet_append(&x->box.b_ob, nullptr, gensym("signal"));
    jbox_ready(&x->box);
    return x;
}

void assistBoxFree(AssistBox *x) { jbox_free(&x->box); }
void nothing(AssistBox *) {}
void talkingAssist(AssistBox *, void *, long, long, char *s) { std::strcpy(s, g_assistText.c_str()); }
// Marks the second inlet, index 1, as cold and the others as hot.
void talkingInletInfo(AssistBox *, void *, long index, char *cold) { *cold = index == 1 ? 1 : 0; }

// One method serves both directions. Called with 0 it fills in the items and stores their count;
// called with another number it receives the chosen item. Items count from 1, so a choice can
// never be mistaken for a request.
void talkingMenu(AssistBox *, long *countOrChosen, t_symbol **items)
{
    if (*countOrChosen == 0) {
        for (size_t i = 0; i < g_menu.size() && i < BOX_CONTEXTMENU_ITEMS; ++i)
            items[i] = gensym(g_menu[i].c_str());
        *countOrChosen = g_menuClaimed ? g_menuClaimed : static_cast<long>(g_menu.size());
    } else {
        g_chosenBack = *countOrChosen;
    }
}

void registerAssistBoxes()
{
    // Classes outlive the single test, so they are registered once per process although SetUp
    // calls this every time.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char *name : {kQuietBox, kTalkingBox}) {
        t_class *c = class_new(name, zov::asMethod(&assistBoxNew), zov::asMethod(&assistBoxFree), sizeof(AssistBox),
                               nullptr, ATOM_VARLIST, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        // Registration order matters: the generated text names the first four of these and ends
        // with "...".
        for (const char *m : {"bang", "int", "float", "list", "set", "ft1"})
            class_addmethod(c, zov::asMethod(&nothing), m, ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&nothing), "secret", ATOM_NOTCALLABLE, 0);
        // Comparing the pointers is enough, because the loop runs over these same two constants.
        if (name == kTalkingBox) {
            class_addmethod(c, zov::asMethod(&talkingAssist), "assist", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&talkingInletInfo), "inletinfo", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&talkingMenu), "locked_contextmenu", ATOM_NOTCALLABLE, 0);
            // Gives the box a real "parameter_enable" attribute stored in the struct, so a test
            // can switch the parameter items on and off.
            class_addattr(c, attr_offset_new("parameter_enable", gensym("long"), 0, nullptr, nullptr,
                                             static_cast<long>(offsetof(AssistBox, parameterEnable))));
        }
        class_register(gensym("box"), c);
    }
}

/* What the menu seam was shown (a check mark written "*" before the item), and what it answers. */
struct ShownMenu {
    std::vector<std::string> items;
    long answer = 0;
};
ShownMenu g_shown;
long g_parameterItems = 0;            // how many items the parameter seam offers
std::vector<long> g_parameterActions; // the actions it was given

class AssistTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        registerAssistBoxes();
        g_menu.clear();
        g_menuClaimed = 0;
        g_chosenBack = -1;
        g_shown = {};
        saved_ = zov::box::boxServices();
        // Starts from a copy of the current services, so those that are not replaced below keep
        // working.
        zov::box::BoxServices s = saved_;
        // The fakes capture nothing and therefore record into globals. The answer plays the user's
        // choice: 0 for a dismissed menu, otherwise the item's number from 1.
        s.contextMenu = [](t_jbox *, t_object *, long count, t_symbol **items, const char *checks) -> long {
            for (long i = 0; i < count; ++i)
                g_shown.items.push_back((checks[i] ? "*" : "") + std::string(items[i]->s_name));
            return g_shown.answer;
        };
        g_parameterItems = 0;
        g_parameterActions.clear();
        s.parameterMenuItems = [](t_object *, t_symbol **items, char *checks, long room) -> long {
            // Writes no further than the room it was given but returns the full count. The first
            // item, "p1", is the one with a check mark.
            for (long i = 0; i < g_parameterItems && i < room; ++i) {
                items[i] = gensym(("p" + std::to_string(i + 1)).c_str());
                checks[i] = i == 0 ? 1 : 0;
            }
            return g_parameterItems;
        };
        s.parameterMenuAction = [](t_object *, long action) { g_parameterActions.push_back(action); };
        zov::box::setBoxServices(s);
    }
    void TearDown() override
    {
        zov::box::setBoxServices(saved_);
        BoxTest::TearDown();
    }
    // Kind 1 asks for an inlet and 2 for an outlet, with the index counted from 0. The buffer is
    // filled with 'x' so that a call that writes nothing does not pass for an empty text.
    std::string assist(t_jbox *b, long kind, long index, char *info = nullptr)
    {
        std::vector<char> text(ASSIST_STRING_SIZE, 'x');
        assist_getstring(b, kind, index, text.data(), info);
        return text.data();
    }
    // The names go into the JSON as they are, so they must not contain quotes or backslashes.
    t_jbox *boxOf(const char *cls, const char *varname = nullptr)
    {
        std::string json = std::string(R"({"zovclass": ")") + cls + R"(", "patching_rect": [0, 0, 40, 20])";
        if (varname)
            json += std::string(R"(, "varname": ")") + varname + "\"";
        return make(json + "}");
    }
    zov::box::BoxServices saved_;
};

// Index 0 is shown as "inlet 1". A scripting name follows the class name in brackets, and inlets
// after the first show their type instead of the message list.
TEST_F(AssistTest, WithoutAnAssistMethodTheTextListsTheClassesOwnPublicMessages)
{
    t_jbox *plain = boxOf(kQuietBox);
    t_jbox *named = boxOf(kQuietBox, "foo");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(named, nullptr);
    // Starts at 9 so that the expected 0 must have been written.
    char info = 9;
    EXPECT_EQ(assist(plain, 1, 0, &info), "assistquietbox inlet 1 (bang,int,float,list...)");
    EXPECT_EQ(info, 0);
    EXPECT_EQ(assist(named, 1, 0), "assistquietbox (foo) inlet 1 (bang,int,float,list...)");
    EXPECT_EQ(assist(plain, 1, 1), "assistquietbox inlet 2 (float)");
    EXPECT_EQ(assist(named, 2, 0), "assistquietbox (foo) outlet 1 (signal)");
}

TEST_F(AssistTest, AnAssistMethodWritesAfterThePrefixAndIsCutOnACharacterBoundary)
{
    t_jbox *b = boxOf(kTalkingBox, "foo");
    ASSERT_NE(b, nullptr);
    g_assistText = "left: start";
    char info = 9;
    EXPECT_EQ(assist(b, 1, 1, &info), "assisttalkingbox (foo): left: start");
    EXPECT_EQ(info, 1) << "inletinfo marks the cold inlet";

    // Far more than the room, in two-byte characters: cut to the room, on a boundary.
    g_assistText.clear();
    for (int i = 0; i < 3000; ++i)
        g_assistText += "\xc3\xa9";
    const std::string text = assist(b, 2, 0);
    const std::string prefix = "assisttalkingbox (foo): ";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0);
    const std::string tail = text.substr(prefix.size());
    // Of 512 bytes one is needed for the terminator, leaving 511. That is odd and would split a
    // two-byte character, so the text stops at 510.
    EXPECT_EQ(tail.size(), static_cast<size_t>(ASSIST_TEXT_SIZE - 2)) << "510 bytes: 255 whole characters";
    EXPECT_EQ(tail.size() % 2, 0u);
}

// The room includes the terminator: "abc" in 3 keeps 2 bytes. A cut inside a character moves back
// to its start, so two three-byte characters in 5 have 4 bytes available and keep 3. No text in no
// room gives 0 and must not wrap below it.
TEST_F(AssistTest, CutsFallOnCharacterBoundaries)
{
    struct Case {
        const char *text;
        size_t room;
        size_t cut;
    };
    const Case cases[] = {
        {"abc", 10, 3}, {"abc", 3, 2}, {"abc", 1, 0}, {"a\xc3\xa9", 3, 1}, {"a\xc3\xa9", 4, 3},
        {"\xe2\x82\xac\xe2\x82\xac", 5, 3}, {"", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(zov::box::utf8Cut(c.text, c.room), c.cut) << c.text << " in " << c.room;
}

// A patcher box is described by its own name, a text box by its class. The help name depends on
// the namespace asked for: "nobox" gives the first word of the text, "box" the class name.
TEST_F(AssistTest, DescriptionsAndHelpNamesFollowTheBoxKind)
{
    t_jbox *sub = make(R"({"zovclass": "newobj", "text": "p sub", "patching_rect": [0, 0, 60, 20],
                          "patcher": {"boxes": []}})");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(jbox_getdescription(sub), gensym("patcher - sub"));
    t_jbox *text = make(R"({"zovclass": "testtextbox", "text": "metro 100", "patching_rect": [0, 40, 60, 20]})");
    ASSERT_NE(text, nullptr);
    char name[64];
    jbox_get_helpname_for_namespace(text, gensym("nobox"), name, sizeof name);
    EXPECT_STREQ(name, "metro");
    // Four bytes hold three letters and the terminator.
    jbox_get_helpname_for_namespace(text, gensym("nobox"), name, 4);
    EXPECT_STREQ(name, "met") << "bounded by the buffer";
    jbox_get_helpname_for_namespace(text, gensym("box"), name, sizeof name);
    EXPECT_STREQ(name, "testtextbox");
    EXPECT_EQ(jbox_containsbpatcher(sub), 0);
    EXPECT_EQ(jbox_containsvsttilde(sub), 0);
    t_symbol *description = nullptr;
    description = object_attr_getsym(&text->b_ob, gensym("description"));
    EXPECT_EQ(description, gensym("testtextbox"));
}

// Every entry takes a number, "---" included, so "b" is item 3.
TEST_F(AssistTest, TheLockedMenuShowsTheObjectsItemsAndGivesTheChoiceBack)
{
    t_jbox *b = boxOf(kTalkingBox);
    ASSERT_NE(b, nullptr);
    g_menu = {"a", "---", "b"};
    g_shown.answer = 3;
    EXPECT_EQ(object_method(b, gensym("boxcontextmenu"), nullptr), reinterpret_cast<void *>(3));
    EXPECT_EQ(g_shown.items, (std::vector<std::string>{"a", "---", "b"}));
    EXPECT_EQ(g_chosenBack, 3);

    // Dismissed: nothing comes back.
    g_chosenBack = -1;
    g_shown = {};
    // The result is the number of items, not the choice: it is 3 here although the menu was
    // dismissed.
    EXPECT_EQ(jbox_boxcontextmenu(b, nullptr), 3);
    EXPECT_EQ(g_chosenBack, -1);

    // A count beyond the room is clamped to it.
    g_menu.assign(BOX_CONTEXTMENU_ITEMS, "item");
    // The box claims 1000 items but has written no more than fit, so reading past the room would
    // reach entries that nobody filled.
    g_menuClaimed = 1000;
    g_shown = {};
    EXPECT_EQ(jbox_boxcontextmenu(b, nullptr), BOX_CONTEXTMENU_ITEMS);
    EXPECT_EQ(g_shown.items.size(), static_cast<size_t>(BOX_CONTEXTMENU_ITEMS));

    // No items, or no method: no menu.
    g_menu.clear();
    g_menuClaimed = 0;
    g_shown = {};
    EXPECT_EQ(jbox_boxcontextmenu(b, nullptr), 0);
    EXPECT_EQ(jbox_boxcontextmenu(boxOf(kQuietBox), nullptr), 0);
    EXPECT_TRUE(g_shown.items.empty());
}

/* A parameter box's menu: the parameter layer's items first with their checks, the box's own
   after them with their full room; each choice goes back to the side that offered it. */
TEST_F(AssistTest, AParameterBoxsMenuPutsTheParameterItemsFirstAndSendsEachChoiceToItsSide)
{
    t_jbox *b = boxOf(kTalkingBox);
    ASSERT_NE(b, nullptr);
    g_menu = {"a", "b"};
    g_parameterItems = 2;
    g_shown.answer = 1;
    EXPECT_EQ(jbox_boxcontextmenu(b, nullptr), 2) << "not parameter-enabled: the box's items only";
    EXPECT_EQ(g_shown.items, (std::vector<std::string>{"a", "b"}));

    object_attr_setlong(b, gensym("parameter_enable"), 1);
    struct Case {
        long chosen;
        std::vector<long> actions;
        long backToBox;
    };
    // With two parameter items in front, choices 1 and 2 become the actions 0 and 1, counted from
    // zero, while 3 and 4 reach the box as its own items 1 and 2. Choice 0 is a dismissed menu and
    // reaches neither side.
    for (const Case &c : {Case{1, {0}, -1}, Case{2, {1}, -1}, Case{3, {}, 1}, Case{4, {}, 2}, Case{0, {}, -1}}) {
        SCOPED_TRACE(c.chosen);
        g_shown = {};
        // Set after the reset above, which would otherwise clear the answer along with the
        // recorded items.
        g_shown.answer = c.chosen;
        g_parameterActions.clear();
        g_chosenBack = -1;
        EXPECT_EQ(jbox_boxcontextmenu(b, nullptr), 4);
        EXPECT_EQ(g_shown.items, (std::vector<std::string>{"*p1", "p2", "a", "b"}));
        EXPECT_EQ(g_parameterActions, c.actions);
        EXPECT_EQ(g_chosenBack, c.backToBox);
    }

    // The box's own items keep their room of 256 after the parameter items.
    g_menu.assign(BOX_CONTEXTMENU_ITEMS, "item");
    g_menuClaimed = 1000;
    g_shown = {};
    EXPECT_EQ(jbox_boxcontextmenu(b, nullptr), 2 + BOX_CONTEXTMENU_ITEMS);
    object_attr_setlong(b, gensym("parameter_enable"), 0);
}

} // namespace

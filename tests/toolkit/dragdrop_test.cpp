/* The drag object and the drag recipient: descriptions resolved only to the live drag, roles,
   inquiry mode, the drop's choice, the recipient's message sequence with its hover timer, and
   the drags of files, colours and URLs. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "toolkit/dragitems.h"
#include "toolkit/dragobject.h"
#include "toolkit/dragrecipient.h"
#include "zov/atomaccessors.h"
#include "zov/attributeapi.h"
#include "zov/attributes.h"
#include "zov/classes.h"
#include "zov/memory.h"
#include "zov/objects.h"

using namespace zov::toolkit;

namespace {

/* A drop target that logs every drag message and offers the actions it is told to. */
struct DropTarget {
    // The object header stands first, so a pointer to the struct is also a pointer to its
    // t_object.
    t_object ob;
};
// Targets and sources write to the same log, so the tests can check the order of messages between
// them.
std::vector<std::string> g_log;
std::vector<std::string> g_offers;    // messages offered on "acceptsdrag"
long g_couldAccept = 0;               // the answer to "couldacceptdrag"
long g_setChanged = 0;                // "dragmove" sets the changed flag
t_class *g_targetClass = nullptr;
t_class *g_sourceClass = nullptr;

// Offers one action for each name in g_offers, using the name as both the message and the extra
// argument. With nothing to offer it answers 0, and "couldacceptdrag" gets its turn.
long targetAccepts(DropTarget *x, t_object *drag, t_object *)
{
    g_log.push_back("acceptsdrag");
    for (const std::string &m : g_offers)
        jdrag_add(drag, &x->ob, gensym(m.c_str()), ("do " + m + " with %s").c_str(), gensym(m.c_str()));
    return g_offers.empty() ? 0 : 1;
}
long targetCould(DropTarget *, t_object *, t_object *)
{
    g_log.push_back("couldacceptdrag");
    return g_couldAccept;
}
void targetEnter(DropTarget *, t_object *, t_object *, void *, long x, long y)
{
    g_log.push_back("dragenter " + std::to_string(x) + " " + std::to_string(y));
}
// Writes the flag on each call, so a test can make a single move count as a change of target by
// setting g_setChanged first.
void targetMove(DropTarget *, t_object *, t_object *, void *, long x, long y, long *changed)
{
    g_log.push_back("dragmove " + std::to_string(x) + " " + std::to_string(y));
    *changed = g_setChanged;
}
void targetExit(DropTarget *, t_object *, t_object *, void *) { g_log.push_back("dragexit"); }
// The word "source" is logged when a source pointer is passed. A drag from a component thus reads
// "dragdrop source 7 8", a file drag "dragdrop 4 5".
void targetDrop(DropTarget *, t_object *, t_object *, void *source, long x, long y)
{
    g_log.push_back(std::string("dragdrop ") + (source ? "source " : "") + std::to_string(x) + " " + std::to_string(y));
}
void targetFail(DropTarget *) { g_log.push_back("dragfail"); }
// One function serves all three action messages. The extra symbol, which the tests set to the
// action's own name, tells which one ran.
void targetAction(DropTarget *, t_object *, void *, t_object *, t_symbol *extra)
{
    g_log.push_back(std::string("ran ") + extra->s_name);
}

/* A drag source with a role and a name; it may clear "selectdropped". */
struct Source {
    t_object ob;
    t_symbol *dragrole;
    t_symbol *name;
    long clearSelect;
};
t_symbol *sourceName(Source *x) { return x->name; }
// Writes to select just to clear it; otherwise the caller's value stands, and that is how the
// default gets tested.
void sourceSelectDropped(Source *x, long *select)
{
    g_log.push_back("selectdropped");
    if (x->clearSelect)
        *select = 0;
}

// The classes stay registered for the life of the process, so a second call returns at once.
void makeClasses()
{
    if (g_targetClass)
        return;
    t_class *c = class_new("droptesttarget", nullptr, nullptr, sizeof(DropTarget), nullptr, 0, 0);
    class_addmethod(c, zov::asMethod(&targetAccepts), "acceptsdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&targetCould), "couldacceptdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&targetEnter), "dragenter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&targetMove), "dragmove", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&targetExit), "dragexit", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&targetDrop), "dragdrop", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&targetFail), "dragfail", ATOM_NOTCALLABLE, 0);
    for (const char *m : {"first", "second", "third"})
        class_addmethod(c, zov::asMethod(&targetAction), m, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_targetClass = c;
    c = class_new("droptestsource", nullptr, nullptr, sizeof(Source), nullptr, 0, 0);
    // The role is read as an attribute, straight from the struct at this offset, while the name is
    // answered by the "getname" method.
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offsetof(Source, dragrole)));
    class_addmethod(c, zov::asMethod(&sourceName), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&sourceSelectDropped), "selectdropped", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_sourceClass = c;
}

/* The recipient standing for a component whose receiver is the test target. */
struct Recipient : DragRecipient {
    // The component may be left out, as the file tests do. A null target stands for a place where
    // nothing receives drags.
    explicit Recipient(t_object *target, juce::Component *c = nullptr) : DragRecipient(c), target(target) {}
    t_object *getDragReceiver() override { return target; }
    t_object *target;
};

// Stands in for the popup menu: it keeps the texts and the position it was asked with, and gives
// back a prepared answer. The answer is an index from 0, so 2 picks the third action, and -1 picks
// none.
struct ChooserLog {
    std::vector<std::string> texts;
    int answer = 0;
    int x = 0, y = 0;
    bool asked = false;
};
ChooserLog g_chooser;
bool g_option = false;
int g_mouseX = 0, g_mouseY = 0;

class DragDrop : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
        makeClasses();
        // Set once for the suite. The lambdas read globals, so a test changes the Option key, the
        // menu's answer or the mouse by assigning to those and leaves the seams alone.
        DropSeams s;
        s.optionKeyDown = [] { return g_option; };
        s.chooseAction = [](const std::vector<std::string> &texts, const std::vector<t_dropaction *> &, int x, int y) {
            g_chooser.texts = texts;
            g_chooser.asked = true;
            g_chooser.x = x;
            g_chooser.y = y;
            return g_chooser.answer;
        };
        s.mousePosition = [](int *x, int *y) {
            *x = g_mouseX;
            *y = g_mouseY;
        };
        setDropSeams(s);
    }
    void SetUp() override
    {
        g_log.clear();
        g_offers.clear();
        g_couldAccept = 0;
        g_setChanged = 0;
        // A fresh log also puts the answer back to 0, the first action.
        g_chooser = ChooserLog{};
        g_option = false;
        target = static_cast<t_object *>(object_alloc(g_targetClass));
    }
    void TearDown() override
    {
        object_free(target);
        // Drags made during a test refer to these sources, so they are kept alive until the test
        // is over.
        for (Source *s : sources)
            object_free(s);
    }
    Source *source(const char *role, const char *name)
    {
        auto *s = static_cast<Source *>(object_alloc(g_sourceClass));
        // A null role leaves the attribute without a value, which is the case of an item that has
        // no role.
        s->dragrole = role ? gensym(role) : nullptr;
        s->name = gensym(name);
        sources.push_back(s);
        return s;
    }
    /* A new drag holding sources with these roles (null: no role attribute value). */
    t_jdrag *dragOf(std::vector<const char *> roles)
    {
        t_jdrag *d = jdrag_new();
        for (const char *r : roles)
            jdrag_addsource(&d->ob, source(r, "thing"), nullptr);
        return d;
    }
    // Builds what JUCE hands to a drop target: the description text, the component the drag came
    // from and a position local to the target.
    static juce::DragAndDropTarget::SourceDetails details(const char *text, juce::Component *c, int x, int y)
    {
        return {juce::var(juce::String(text)), c, {x, y}};
    }

    t_object *target = nullptr;
    std::vector<Source *> sources;
};

TEST_F(DragDrop, ADescriptionNamesOnlyTheLiveDragObject)
{
    t_jdrag *d = jdrag_new();
    EXPECT_EQ(jdrag_fromstring(jdrag_tostring(&d->ob)), d);
    // The address of a real object that is not the drag. Its text is well formed, so it must be
    // refused for naming the wrong object.
    char other[32];
    std::snprintf(other, sizeof other, "%p", static_cast<void *>(target));
    const std::string live = jdrag_tostring(&d->ob);
    // Covers null, another live object, no text, plain words, the right address with something
    // after it, and an arbitrary address.
    for (const std::string &text : {std::string("0x0"), std::string(other), std::string(""), std::string("hello"),
                                    live + " trailing", std::string("0xdeadbeef")})
        EXPECT_EQ(jdrag_fromstring(text.c_str()), nullptr) << text;
    // Since jdrag_new hands back the same object, an equal pointer does not show that a drag was
    // kept; tests that need to know look at its contents.
    EXPECT_EQ(jdrag_new(), d) << "the one drag object is reused";
}

TEST_F(DragDrop, RolesMatchEveryItemOrAnyItem)
{
    // The expected answers with the last argument 0, where all items must have the role, and 1,
    // where one is enough. An empty drag matches in neither case, and an item without a role
    // counts as a mismatch.
    struct Row {
        std::vector<const char *> roles;
        long all, any;
    } rows[] = {
        {{"file", "file"}, 1, 1}, {{"file", "color"}, 0, 1}, {{"color", "color"}, 0, 0}, {{}, 0, 0},
        {{"file", nullptr}, 0, 1},
    };
    for (const Row &r : rows) {
        // Each row fills the one drag object anew. The third row, two colours, would match "file"
        // if the items of the row before were still in it.
        t_jdrag *d = dragOf(r.roles);
        EXPECT_EQ(jdrag_matchdragrole(&d->ob, gensym("file"), 0), r.all) << r.roles.size();
        EXPECT_EQ(jdrag_matchdragrole(&d->ob, gensym("file"), 1), r.any) << r.roles.size();
    }
}

TEST_F(DragDrop, InquiryModeRecordsRolesAndTheAnsweringMessage)
{
    t_jdrag *d = dragOf({"color"});
    // From here on a match is answered with 1 whatever the items are, and the role is written
    // down. That lets the drag learn which roles a target would take.
    beginInquiry(&d->ob);
    // The drag holds a single "color" item, yet both questions are answered with yes.
    EXPECT_EQ(jdrag_matchdragrole(&d->ob, gensym("patcher"), 0), 1);
    EXPECT_EQ(jdrag_matchdragrole(&d->ob, gensym("file"), 0), 1);
    // In this mode adding an action fills in the message for the roles asked so far that have none
    // yet.
    jdrag_add(&d->ob, target, gensym("drag_open"), "Open", nullptr);
    jdrag_matchdragrole(&d->ob, gensym("folder"), 0);
    EXPECT_EQ(jdrag_actioncount(&d->ob), 0) << "nothing is offered in inquiry mode";
    const std::vector<Inquiry> got = inquiries(&d->ob);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].role, gensym("patcher"));
    EXPECT_EQ(got[0].message, gensym("drag_open"));
    EXPECT_EQ(got[1].message, gensym("drag_open"));
    EXPECT_EQ(got[2].message, gensym("")) << "asked after the answer";
    // Two of the three entries have their message. The "folder" entry, asked after the add, is
    // still open.
    EXPECT_EQ(d->inquiriesCompleted, 2);
}

TEST_F(DragDrop, ADropRunsTheFirstActionOrTheOneChosenFromTheMenu)
{
    // The inputs are the Option key, the drag's forcemenu flag, whether a source is passed, and
    // the menu's answer. Then come whether the menu should be asked and what should run. Either
    // the key or the flag brings up the menu in the rows with a source; the row with both and no
    // source runs the first action directly.
    struct Row {
        bool option;
        char forcemenu;
        bool withSource;
        int answer;
        bool menu;
        std::string ran;
    } rows[] = {
        {false, 0, true, 0, false, "ran first"}, {true, 0, true, 2, true, "ran third"},
        {false, 1, true, 1, true, "ran second"}, {true, 1, false, 2, false, "ran first"},
        {true, 0, true, -1, true, ""},
    };
    juce::Component sourceComponent;
    for (const Row &r : rows) {
        g_log.clear();
        g_chooser = ChooserLog{};
        // Set after the log is replaced, because the replacement puts the answer back to 0.
        g_chooser.answer = r.answer;
        g_option = r.option;
        t_jdrag *d = jdrag_new();
        // The source's name takes the place of %s in each action text, so "first %s" appears in
        // the menu as "first tune.wav".
        Source *s = source("file", "tune.wav");
        jdrag_addsource(&d->ob, s, nullptr);
        d->forcemenu = r.forcemenu;
        // The menu is expected at this global point, not at the local drop position passed below.
        d->globalX = 300;
        d->globalY = 400;
        for (const char *m : {"first", "second", "third"})
            jdrag_add(&d->ob, target, gensym(m), (std::string(m) + " %s").c_str(), gensym(m));
        jdrag_process_drop(&d->ob, target, nullptr, gensym("dropaction"), r.withSource ? target : nullptr, 10.5, 20.4);
        EXPECT_EQ(g_chooser.asked, r.menu) << r.ran;
        if (r.menu) {
            EXPECT_EQ(g_chooser.texts, (std::vector<std::string>{"first tune.wav", "second tune.wav", "third tune.wav"}));
            EXPECT_EQ(g_chooser.x, 300);
            EXPECT_EQ(g_chooser.y, 400);
        }
        // The drop point is rounded to the nearest whole number: 10.5 becomes 11 and 20.4 becomes
        // 20.
        EXPECT_EQ(d->dropX, 11);
        EXPECT_EQ(d->dropY, 20);
        // The source is asked about the selection before the action runs. When the menu is left
        // without a choice, neither happens and the log stays empty.
        const std::vector<std::string> expected = r.ran.empty() ? std::vector<std::string>{} : std::vector<std::string>{"selectdropped", r.ran};
        EXPECT_EQ(g_log, expected);
    }
}

TEST_F(DragDrop, ASourceMayKeepTheDroppedBoxesUnselected)
{
    for (long clear : {0L, 1L}) {
        t_jdrag *d = jdrag_new();
        Source *s = source("file", "x");
        s->clearSelect = clear;
        jdrag_addsource(&d->ob, s, nullptr);
        jdrag_add(&d->ob, target, gensym("first"), "x", gensym("first"));
        // No source and no Option key, so the single action runs without a menu.
        jdrag_process_drop(&d->ob, target, nullptr, nullptr, nullptr, 0, 0);
        // The flag is 1 unless the source writes 0 through the pointer it is given.
        EXPECT_EQ(d->selectDropped, clear ? 0 : 1);
    }
}

TEST_F(DragDrop, TheRecipientAsksEnterMovesAndDrops)
{
    juce::Component comp;
    // The component has no parent, so its position is its origin on the screen. The offsets 50 and
    // 60 come back in the mouse and drop positions below.
    comp.setBounds(50, 60, 200, 200);
    Recipient r(target, &comp);
    t_jdrag *d = dragOf({"file"});
    const std::string text = jdrag_tostring(&d->ob);
    juce::Component src;

    // Nothing offered: "couldacceptdrag" decides; entering starts the hover timer.
    g_couldAccept = 0;
    // The target offers nothing and then says no, so the recipient is not interested. The enter
    // message below is sent all the same.
    EXPECT_FALSE(r.isInterestedInDragSource(details(text.c_str(), &src, 0, 0)));
    r.itemDragEnter(details(text.c_str(), &src, 5, 6));
    EXPECT_TRUE(r.isTimerRunning());
    EXPECT_EQ(r.getTimerInterval(), DragRecipient::hoverIntervalMs);
    // The mouse is given in screen coordinates. (80, 100) less the origin (50, 60) makes the
    // "dragmove 30 40" expected in the log.
    g_mouseX = 50 + 30;
    g_mouseY = 60 + 40;
    // Called directly, so the test need not wait for the hover interval to pass.
    r.timerCallback();
    r.itemDragExit(details(text.c_str(), &src, 0, 0));
    EXPECT_FALSE(r.isTimerRunning());
    EXPECT_EQ(g_log, (std::vector<std::string>{"acceptsdrag", "couldacceptdrag", "dragenter 5 6", "dragmove 30 40",
                                               "dragexit"}));

    // Offered: the second question leaves only its own actions; the drop gets the point.
    g_log.clear();
    g_offers = {"first", "second"};
    EXPECT_TRUE(r.isInterestedInDragSource(details(text.c_str(), &src, 0, 0)));
    g_offers = {"third"};
    EXPECT_TRUE(r.isInterestedInDragSource(details(text.c_str(), &src, 0, 0)));
    // The two actions of the first question are gone. Had they been kept, there would be three
    // here.
    ASSERT_EQ(jdrag_actioncount(&d->ob), 1);
    EXPECT_EQ(dragAction(&d->ob, 0)->message, gensym("third"));
    r.itemDragEnter(details(text.c_str(), &src, 1, 2));
    EXPECT_FALSE(r.isTimerRunning()) << "a target that offered something is not asked again";
    // With the changed flag set, the move makes the recipient put the question again, and "first"
    // replaces "third".
    g_setChanged = 1;
    g_offers = {"first"};
    r.itemDragMove(details(text.c_str(), &src, 3, 4));
    EXPECT_EQ(dragAction(&d->ob, 0)->message, gensym("first")) << "a changed target is asked again";
    r.itemDropped(details(text.c_str(), &src, 7, 8));
    // The local drop point plus the component's origin: 50 + 7 and 60 + 8.
    EXPECT_EQ(d->globalX, 57);
    EXPECT_EQ(d->globalY, 68);
    EXPECT_EQ(g_log.back(), "dragdrop source 7 8");

    // Without actions the drop fails; a foreign description sends nothing at all.
    jdrag_clearactions(&d->ob);
    // The same drop as before, but with the actions cleared the target gets "dragfail" in place of
    // "dragdrop".
    r.itemDropped(details(text.c_str(), &src, 7, 8));
    EXPECT_EQ(g_log.back(), "dragfail");
    g_log.clear();
    char other[32];
    std::snprintf(other, sizeof other, "%p", static_cast<void *>(target));
    EXPECT_FALSE(r.isInterestedInDragSource(details(other, &src, 0, 0)));
    r.itemDragEnter(details("0x0", &src, 0, 0));
    r.itemDropped(details(other, &src, 0, 0));
    EXPECT_TRUE(g_log.empty());
    // The description is that of the live drag, so the refusal comes from having no receiver.
    Recipient none(nullptr);
    EXPECT_FALSE(none.isInterestedInDragSource(details(text.c_str(), &src, 0, 0)));
}

TEST_F(DragDrop, FileDragsAreKeyedByTheirListAndKeepTheirActions)
{
    Recipient r(target);
    // The same two paths in both orders, since the order is part of what identifies a file drag.
    const juce::StringArray ab{"/tmp/a.txt", "/tmp/b.txt"};
    const juce::StringArray ba{"/tmp/b.txt", "/tmp/a.txt"};
    g_offers = {"first"};
    ASSERT_TRUE(r.isInterestedInFileDrag(ab));
    t_jdrag *d = currentDrag();
    // Symbols are unique for each name, so the hashes can be compared as pointers.
    const t_symbol *hash = d->hash;
    ASSERT_EQ(jdrag_itemcount(&d->ob), 2);
    EXPECT_STREQ(jdrag_getitemstring(&d->ob, 1, 0, 0), "/tmp/b.txt");

    // Asked again with the same list, refusing now: the earlier actions are restored.
    g_offers.clear();
    // The answer is false because nothing is offered now, yet the action from the first question
    // is still on the drag, and a drop can use it.
    EXPECT_FALSE(r.isInterestedInFileDrag(ab));
    EXPECT_EQ(currentDrag()->hash, hash);
    ASSERT_EQ(jdrag_actioncount(&d->ob), 1);
    EXPECT_EQ(dragAction(&d->ob, 0)->message, gensym("first"));

    g_log.clear();
    g_option = true;
    r.filesDropped(ab, 4, 5);
    // The list was already asked about, so no "acceptsdrag" comes before the drop. A file drop
    // ends with "dragexit", which the component drop above does not send.
    EXPECT_EQ(g_log, (std::vector<std::string>{"dragdrop 4 5", "dragexit"}));

    EXPECT_FALSE(r.isInterestedInFileDrag(ba));
    EXPECT_NE(currentDrag()->hash, hash) << "another order is another drag";
    g_log.clear();
    // The target offered nothing for this list, so there is no action to run and the drop fails
    // without a "dragexit".
    r.filesDropped(ba, 4, 5);
    EXPECT_EQ(g_log, (std::vector<std::string>{"dragfail"}));
}

TEST_F(DragDrop, ColourAndUrlDragsAreReusedForTheSameThing)
{
    const std::string red = jdrag_color_tostring(gensym("bgcolor"), 1, 0, 0, 1);
    t_jdrag *d = jdrag_fromstring(red.c_str());
    ASSERT_NE(d, nullptr);
    // The hash is the colour in hexadecimal with alpha first: ff for alpha, ff for red, then 00
    // for green and for blue.
    EXPECT_EQ(d->hash, gensym("ffff0000"));
    EXPECT_EQ(jdrag_matchdragrole(&d->ob, gensym("color"), 0), 1);
    // The same colour under another name gives the same description. The drag keeps its single
    // item, and that item's label changes to the new name.
    EXPECT_EQ(jdrag_color_tostring(gensym("textcolor"), 1, 0, 0, 1), red);
    EXPECT_EQ(jdrag_itemcount(&d->ob), 1);
    EXPECT_EQ(object_attr_getsym(jdrag_getobject(&d->ob, 0), gensym("label")), gensym("textcolor"));
    double c[4] = {};
    // The return value is the number of channels written, and c[0] is red.
    EXPECT_EQ(object_attr_getdouble_array(jdrag_getobject(&d->ob, 0), gensym("color"), 4, c), 4);
    EXPECT_EQ(c[0], 1.0);

    // The text before the colon in "object:metro" becomes the role and the rest the name. A web
    // address gets the role "url" and an empty name.
    struct Row {
        const char *url, *role, *name;
    } rows[] = {{"object:metro", "object", "metro"}, {"https://example.org/x", "url", ""}};
    for (const Row &r : rows) {
        t_jdrag *u = jdrag_fromstring(jdrag_url_tostring(r.url));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(jdrag_matchdragrole(&u->ob, gensym(r.role), 0), 1) << r.url;
        EXPECT_STREQ(jdrag_getitemstring(&u->ob, 0, 0, 0), r.name);
        // This action is the marker. A new drag would have the same address but no actions, so the
        // count of 1 below is what shows it was kept.
        jdrag_add(&u->ob, target, gensym("first"), "x", nullptr);
        EXPECT_EQ(jdrag_fromstring(jdrag_url_tostring(r.url)), u);
        EXPECT_EQ(jdrag_actioncount(&u->ob), 1) << "the same URL keeps its drag";
    }
}

TEST_F(DragDrop, ItemTextsAndSymbols)
{
    t_jdrag *d = jdrag_new();
    jdrag_addsource(&d->ob, source("patcher", "/home/me/My Patch.zovpat"), nullptr);
    jdrag_addsource(&d->ob, source("file", "plain"), nullptr);
    // With the third argument set to 1, a path with spaces is put in quotes; "plain" has none and
    // comes back bare.
    EXPECT_STREQ(jdrag_getitemstring(&d->ob, 0, 1, 0), "\"/home/me/My Patch.zovpat\"");
    EXPECT_STREQ(jdrag_getitemstring(&d->ob, 1, 1, 0), "plain");
    // An index past the last item gives an empty string, not null.
    EXPECT_STREQ(jdrag_getitemstring(&d->ob, 5, 0, 0), "");
    // The symbol drops both the folder and the extension.
    EXPECT_EQ(jdrag_getitemsymbol(&d->ob, 0), gensym("My Patch"));
    long count = 0;
    t_atom *atoms = nullptr;
    jdrag_attribute_getnames(&d->ob, &count, &atoms);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(atom_getsym(atoms + 1), gensym("plain"));
    // The array of names was allocated for the caller, who has to free it.
    sysmem_freeptr(atoms);
}

TEST_F(DragDrop, AColourActionsIconTakesTheColour)
{
    t_jdrag *d = jdrag_fromstring(jdrag_color_tostring(gensym(""), 0, 0, 1, 1));
    t_object *colour = jdrag_getobject(&d->ob, 0);
    // The two actions differ in their message, and that decides the icon: "drag_applycolor" gets a
    // square of the colour, the other a transparent one.
    jdrag_add(&d->ob, colour, gensym("drag_applycolor"), "Set %s", gensym("color"));
    jdrag_add(&d->ob, colour, gensym("first"), "x", gensym("color"));
    juce::Image icon;
    jdrag_makecoloricon(dragAction(&d->ob, 0), icon);
    EXPECT_EQ(icon.getWidth(), 10);
    EXPECT_EQ(icon.getPixelAt(5, 5), juce::Colour(0xff0000ff));
    // The image still holds the blue square, so this call must replace its pixels or the alpha
    // below would not be 0.
    jdrag_makecoloricon(dragAction(&d->ob, 1), icon);
    EXPECT_EQ(icon.getPixelAt(5, 5).getAlpha(), 0);
}

} // namespace

namespace {

// Here the drop arrives without an earlier isInterestedInFileDrag call. The recipient then has to
// put the question itself, or there would be no action and the drop would fail.
TEST_F(DragDrop, AFileListDroppedWithoutBeingOfferedIsAskedFirst)
{
    Recipient r(target);
    g_offers = {"first"};
    r.filesDropped({"/tmp/never-offered.txt"}, 1, 2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"acceptsdrag", "dragdrop 1 2", "dragexit"}));
}

} // namespace

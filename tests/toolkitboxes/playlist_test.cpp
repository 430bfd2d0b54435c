/* The drag list: rows by the owner's count, the owner painting them, selection, the rows'
   mouse messages (presses only to an owner that wants them), its context menu, where a drop
   between rows lands, and internal drags asked about only with a live drag object. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "graphics/jgraphics.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/dragobject.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/boxes/playlist.h"
#include "toolkitboxestest.h"
#include "view/patcherview.h"

namespace zovtest {
namespace {


using zov::toolkitboxes::PlaylistComponent;
using zov::toolkitboxes::PlaylistItem;

/* A box owning a drag list: it counts g_count items, paints each row red and records what the
   list tells it. */
struct Owner {
    // The box has to be the first member: SetUp casts the t_jbox pointer that make() returns
    // straight to Owner, and ownerNew casts the new box the same way.
    t_jbox box;
    // Made in ownerNew and freed in ownerFree. Tests also cast it to t_draglist to reach the
    // component behind it.
    t_object *list;
};

// What the owner answers to "getnumitems". Changing it does nothing by itself, so a test sends
// "refresh" afterwards to make the list ask again. SetUp puts it back to 3.
long g_count = 3;
// The callbacks append here in the order they are called, and tests compare the whole vector, so a
// missing, extra or reordered message fails the comparison.
std::vector<std::string> g_told;
// Stays null until SetUpTestSuite has registered the class. ownerNew passes it on to allocate the
// box.
t_class *g_ownerClass = nullptr;
long g_gridOption = 0; /* the grid option the next owner makes its list with */

// The new box must have its list before it is handed out, because the view methods below forward
// to x->list without checking for null.
void *ownerNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<Owner *>(zov::toolkitboxes::newWidgetBox(g_ownerClass, argc, argv, &d));
    if (!x)
        return nullptr;
    // The list's creation arguments: first the owner it will send its questions to, then the grid
    // option, 0 or 1.
    t_atom a[2] = {zov::objectAtom(x), zov::longAtom(g_gridOption)};
    x->list = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("draglist"), 2, a));
    jbox_ready(&x->box);
    return x;
}
// The list goes first, while the owner it was given at creation is still a valid box. The null
// check covers an owner whose list could not be made.
void ownerFree(Owner *x)
{
    if (x->list)
        object_free(x->list);
    jbox_free(&x->box);
}
// A box gets its views announced by message. The list is a "nobox" object, so the owner has to
// pass each view on to it, here for opening and below for closing.
void ownerNewView(Owner *x, t_object *view) { object_method(x->list, gensym("newpatcherview"), view); }
void ownerFreeView(Owner *x, t_object *view) { object_method(x->list, gensym("freepatcherview"), view); }
t_atom_long ownerCount(Owner *) { return g_count; }
// Fills the row except for a margin of 2 on every side. A row 30 high is red from 2 to 28, which
// leaves its edges free for the separator the test looks for there.
void ownerPaint(Owner *, t_object *view, t_atom_long, t_atom_long, double width, double height)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    jgraphics_set_source_rgba(g, 1, 0, 0, 1);
    jgraphics_rectangle(g, 2, 2, width - 4, height - 4);
    jgraphics_fill(g);
}
// Indexes count from 0, and a deselected row is also reported as 0, so "itemselected 0" may mean
// either the first row or no selection.
void ownerSelected(Owner *, t_atom_long index) { g_told.push_back("itemselected " + std::to_string(index)); }
// The answers to "wantsmouseclick" and "wantsmousedrag". SetUp does not reset them, so a test that
// turns one on must leave it off for the next.
bool g_wantsClicks = false, g_wantsDrags = false;
long g_menuChoice = -1;        /* what the pop-up answers */
t_symbol *g_menuNames[2] = {};

/* Every mouse message of a row, recorded as its name, the row and the point's y. */
template <const char *Name>
t_atom_long ownerMouse(Owner *, t_atom_long index, double *point, double *, long *)
{
    // The y is cut to a whole number. It counts from the top of the row: a press at 70 in the
    // tree, with rows 30 high, is recorded for row 2 as 70 - 60 = 10.
    g_told.push_back(std::string(Name) + " " + std::to_string(index) + " y " + std::to_string(static_cast<int>(point[1])));
    const std::string name(Name);
    // The two "wants" messages are questions and get their flag as the answer. The other names are
    // reports and return 0.
    return name == "wantsmouseclick" ? g_wantsClicks : name == "wantsmousedrag" ? g_wantsDrags : 0;
}
// These are named arrays because a template argument of type const char * needs an object with
// static storage; a string literal is not allowed there. The same array later serves as the
// message name, so what is registered and what is recorded cannot differ.
constexpr char kDown[] = "itemmousedown", kUp[] = "itemmouseup", kClicked[] = "itemclicked",
               kDragged[] = "itemdragged", kWantsClick[] = "wantsmouseclick", kWantsDrag[] = "wantsmousedrag";

// The names are handed back through a pointer to the global array, not a local one, so they are
// still there when the list opens the menu after this returns.
void ownerContextMenu(Owner *, t_atom_long index, long *count, t_symbol ***names)
{
    g_told.push_back("getcontextualmenu " + std::to_string(index));
    g_menuNames[0] = gensym("First");
    g_menuNames[1] = gensym("Second");
    *count = 2;
    *names = g_menuNames;
}
void ownerMenuResult(Owner *, t_atom_long index, t_atom_long chosen)
{
    g_told.push_back("contextualmenuresult " + std::to_string(index) + " " + std::to_string(chosen));
}
// Stands in for the real pop-up, which would wait for a user. Recording the last name as well as
// the count shows that the whole array arrived. It reads names[count - 1], so count must be at
// least 1.
long popupForTest(long count, t_symbol **names, t_object *, long, long)
{
    g_told.push_back("popup " + std::to_string(count) + " " + names[count - 1]->s_name);
    return g_menuChoice;
}
// Returning 1 says that the row can be dragged and that both names are filled in. It records
// nothing, so the drag test can expect "item_acceptsdrag" as the sole entry.
t_atom_long ownerDragDescription(Owner *, t_atom_long, t_symbol **name, t_symbol **role)
{
    *name = gensym("row.wav");
    *role = gensym("audiofile");
    return 1;
}
// Accepts whatever it is asked about. The drag test depends on the record: an empty g_told proves
// that the list refused the drag without asking the owner.
t_atom_long ownerAcceptsDrag(Owner *, void *, void *, t_object *)
{
    g_told.push_back("item_acceptsdrag");
    return 1;
}

class Playlist : public ToolkitBoxTest {
protected:
    // Registers the owner's class after the base suite has been set up. The methods are added
    // before class_register, and the class must exist before SetUp makes a box of it by name.
    static void SetUpTestSuite()
    {
        ToolkitBoxTest::SetUpTestSuite();
        // The class outlives the suite, so a second run in the same process must not register the
        // name again.
        if (g_ownerClass)
            return;
        // sizeof(Owner), not sizeof(t_jbox), so that the allocated box has room for the list
        // pointer.
        t_class *c = zov::toolkitboxes::newWidgetClass("testplaylistowner", zov::asMethod(&ownerNew),
                                                        zov::asMethod(&ownerFree), sizeof(Owner), 0);
        // The methods below are added as ATOM_NOTCALLABLE: they take plain C arguments and
        // pointers, so each signature must match what the sender passes. Nothing checks this at
        // compile time.
        class_addmethod(c, zov::asMethod(&ownerNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerCount), "getnumitems", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerPaint), "paintitem", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerSelected), "itemselected", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerMouse<kDown>), kDown, ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerMouse<kUp>), kUp, ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerMouse<kClicked>), kClicked, ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerMouse<kDragged>), kDragged, ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerMouse<kWantsClick>), kWantsClick, ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerMouse<kWantsDrag>), kWantsDrag, ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerContextMenu), "getcontextualmenu", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerMenuResult), "contextualmenuresult", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerAcceptsDrag), "item_acceptsdrag", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerDragDescription), "getdragdescription", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), c);
        g_ownerClass = c;
    }
    // Gives each test a fresh owner with three rows, a view and an empty record. The state is
    // reset before make(), since the list may ask for its count as soon as it exists.
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        g_count = 3;
        g_told.clear();
        t_jbox *b = make(R"({"zovclass": "testplaylistowner", "patching_rect": [0, 0, 200, 150]})");
        ASSERT_NE(b, nullptr);
        owner = reinterpret_cast<Owner *>(b);
        view = newView();
        // The component is fetched after the view has been made. getComponent() gives null if
        // there is none, which the next line turns into a failure before a test can use it.
        list = reinterpret_cast<t_draglist *>(owner->list)->d_list.getComponent();
        ASSERT_NE(list, nullptr);
        // 150 is room for five rows of 30, so the three default rows leave empty space below them
        // and none has to be scrolled to.
        list->setBounds(0, 0, 200, 150);
    }
    /* The tree places its rows' components on the message loop: pumped until every row has
       one at its place (the bound is a hang guard only). */
    void settle()
    {
        juce::Component *rows = list->getTree().getViewport()->getViewedComponent();
        const int count = list->itemCount(), height = static_cast<int>(list->getRowHeight());
        // Checks the number of row components and the place of each one: three rows of 30 must sit
        // at y 0, 30 and 60. The count alone would be met before the rows had moved after a change
        // of height.
        auto placed = [&] {
            if (!rows || rows->getNumChildComponents() != count)
                return false;
            for (int i = 0; i < count; ++i)
                if (rows->getChildComponent(i)->getY() != i * height)
                    return false;
            return true;
        };
        // At most 1000 turns of 5 ms, about five seconds. If the rows never settle, the loop
        // simply ends and the test goes on to its own checks.
        for (int i = 0; i < 1000 && !placed(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    // Draws the list at scale 1, so a pixel's position in the image is its position in the
    // component. It settles first, since rows not yet placed would be missing from the picture.
    juce::Image shot()
    {
        settle();
        return list->createComponentSnapshot(list->getLocalBounds(), true, 1.0f);
    }

    Owner *owner = nullptr;
    t_object *view = nullptr;
    PlaylistComponent *list = nullptr;
};

/* The grid's layer as the list meets it: a plain component, made only while allowed; its
   rebuilds counted. */
bool g_gridAllowed = true;
int g_gridRefreshes = 0;
juce::Component *makeGridForTest(t_object *, t_object *, t_object *)
{
    // Null plays a grid layer that cannot make a grid, and the list must then carry on alone.
    return g_gridAllowed ? new juce::Component("grid") : nullptr;
}
void refreshGridForTest(juce::Component *) { ++g_gridRefreshes; }

TEST_F(Playlist, WithTheGridOptionTheGridSharesTheBoxAndShowviewSwitchesBetweenThem)
{
    // Set before any gridded owner is made: the grid is built while the box is being created,
    // through whichever seams are in place then.
    zov::toolkitboxes::PlaylistSeams seams;
    seams.makeThumbnailGrid = &makeGridForTest;
    seams.refreshThumbnailGrid = &refreshGridForTest;
    zov::toolkitboxes::setPlaylistSeams(seams);
    /* An owner whose list has the grid option, the grid layer making a grid or not. */
    auto griddedOwner = [&](const char *text, bool allowed) -> t_draglist * {
        // make() takes just the box's text, so the option reaches ownerNew through a global. Both
        // globals are put back right after the call, so that later owners get a plain list again.
        g_gridOption = 1;
        g_gridAllowed = allowed;
        t_jbox *b = make(text);
        g_gridOption = 0;
        g_gridAllowed = true;
        return b ? reinterpret_cast<t_draglist *>(reinterpret_cast<Owner *>(b)->list) : nullptr;
    };

    t_draglist *x = griddedOwner(R"({"zovclass": "testplaylistowner", "patching_rect": [0, 200, 200, 150]})", true);
    ASSERT_NE(x, nullptr);
    juce::Component *holder = x->d_holder.getComponent(), *grid = x->d_gridview.getComponent();
    PlaylistComponent *rows = x->d_list.getComponent();
    // The holder is the common parent of the rows and the grid. It exists just when there is a
    // grid to share the box with, as the plain list further down shows.
    ASSERT_TRUE(holder && grid && rows) << "a draglist with the grid option and a grid maker made no grid";
    EXPECT_NE(holder->getParentComponent(), nullptr) << "the holder is not the view's contained component";
    EXPECT_EQ(rows->getParentComponent(), holder);
    EXPECT_EQ(grid->getParentComponent(), holder);
    EXPECT_TRUE(rows->isVisible());
    EXPECT_FALSE(grid->isVisible()) << "the grid shows before it is asked for";

    // 1 shows the grid and 0 the rows. Both stay children of the holder, and the switch changes
    // their visibility alone.
    object_method(x, gensym("showview"), reinterpret_cast<void *>(1));
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(rows->isVisible());
    object_method(x, gensym("showview"), reinterpret_cast<void *>(0));
    EXPECT_FALSE(grid->isVisible());
    EXPECT_TRUE(rows->isVisible());
    // Cleared so that just the refresh below counts. The grid is hidden at this point, so a count
    // of 1 also shows that a hidden grid is rebuilt.
    g_gridRefreshes = 0;
    object_method(x, gensym("refresh"));
    EXPECT_EQ(g_gridRefreshes, 1) << "refresh did not rebuild the grid";

    /* Without the option, or with a grid layer that makes none, the list shows alone and
       "showview" leaves it. */
    auto *plain = reinterpret_cast<t_draglist *>(owner->list);
    EXPECT_EQ(plain->d_holder.getComponent(), nullptr);
    object_method(plain, gensym("showview"), reinterpret_cast<void *>(1));
    EXPECT_TRUE(list->isVisible());
    // Here the option is on but the maker returns null. The result must look like a list without
    // the option: no holder, and rows that "showview" cannot hide.
    t_draglist *alone = griddedOwner(R"({"zovclass": "testplaylistowner", "patching_rect": [0, 400, 200, 150]})", false);
    ASSERT_NE(alone, nullptr);
    ASSERT_NE(alone->d_list.getComponent(), nullptr);
    EXPECT_EQ(alone->d_holder.getComponent(), nullptr);
    object_method(alone, gensym("showview"), reinterpret_cast<void *>(1));
    EXPECT_TRUE(alone->d_list.getComponent()->isVisible());
}

TEST_F(Playlist, RowsFollowTheOwnersCount)
{
    // The order matters: the list is emptied and then filled again from nothing. The -1 checks
    // that a negative count is taken as 0.
    const long counts[] = {3, 0, -1, 5};
    for (long count : counts) {
        g_count = count;
        object_method(owner->list, gensym("refresh"));
        EXPECT_EQ(list->itemCount(), count < 0 ? 0 : count) << "an owner answering " << count;
    }
}

TEST_F(Playlist, TheOwnerPaintsRowsBetweenSeparatorLines)
{
    const juce::Image first = shot();
    const juce::Colour red(0xffff0000);
    // Rows are 30 high by default, so the second runs from 30 to 60 and y 45 is its middle. The
    // lines are expected on the borders, at 30 and 60.
    EXPECT_EQ(first.getPixelAt(100, 45), red) << "the second row painted by the owner";
    const juce::Colour line = first.getPixelAt(100, 30);
    EXPECT_NE(line, red) << "a separator between the rows";
    EXPECT_EQ(first.getPixelAt(100, 60), line);
    // Another row height moves the rows and the lines; the same height changes nothing.
    sendFloat(owner->list, "size", 20.0);
    const juce::Image smaller = shot();
    // With rows of 20 the borders move to 20, 40 and 60. Now 40 is a line, while 30, a line
    // before, is the middle of the second row.
    EXPECT_EQ(smaller.getPixelAt(100, 40), line);
    EXPECT_EQ(smaller.getPixelAt(100, 30), red);
    sendFloat(owner->list, "size", 20.0);
    EXPECT_EQ(list->getRowHeight(), 20);
    // No items: only the background and the lines.
    g_count = 0;
    object_method(owner->list, gensym("refresh"));
    const juce::Image empty = shot();
    // The place that was red a moment ago must have lost its row, yet the line at 40 remains:
    // separators follow the row height and not the number of items.
    EXPECT_NE(empty.getPixelAt(100, 30), red);
    EXPECT_EQ(empty.getPixelAt(100, 40), line);
}

/* A press at (50, 70) of the rows: the third row, 10 below its top. */
juce::MouseEvent pressOn(juce::Component *rows, juce::ModifierKeys mods, juce::Point<float> at = {50, 70})
{
    // The position may vary but the mouse-down point stays at {50, 70}, so passing {60, 72} gives
    // a drag of 10 to the right and 2 down. The event is one click of the main mouse, relative to
    // the rows' component.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                            juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, rows, rows, juce::Time::getCurrentTime(),
                            {50, 70}, juce::Time::getCurrentTime(), 1, false);
}

TEST_F(Playlist, SelectionIsToldToTheOwner)
{
    juce::TreeViewItem *second = list->getRoot()->getSubItem(1);
    ASSERT_NE(second, nullptr);
    // The second argument clears other selections first. Selecting and then deselecting the same
    // row must give two reports, the second with index 0.
    second->setSelected(true, true);
    second->setSelected(false, true);
    EXPECT_EQ(g_told, (std::vector<std::string>{"itemselected 1", "itemselected 0"}));
}

TEST_F(Playlist, PressesGoToTheOwnerOnlyWhenItWantsTheClick)
{
    settle();
    juce::Component *rows = list->getTree().getViewport()->getViewedComponent();
    ASSERT_NE(rows, nullptr);
    struct Case {
        bool wants;
        std::vector<std::string> told;
    } cases[] = {
        {true, {"wantsmouseclick 2 y 10", "itemmousedown 2 y 10", "wantsmouseclick 2 y 10", "itemmouseup 2 y 10"}},
        // Not wanted: the tree selects the row and reports the click in the row's coordinates.
        {false, {"wantsmouseclick 2 y 10", "itemselected 2", "itemclicked 2 y 10", "wantsmouseclick 2 y 10"}},
    };
    for (const Case &c : cases) {
        g_wantsClicks = c.wants;
        // The selection is cleared before the record, because deselecting a row is itself told to
        // the owner and would otherwise show up in this case's messages.
        list->getTree().clearSelectedItems();
        g_told.clear();
        const juce::MouseEvent press = pressOn(rows, juce::ModifierKeys::leftButtonModifier);
        rows->mouseDown(press);
        rows->mouseUp(press);
        // The owner is asked at the press and again at the release. When it wants the click it
        // gets both events itself; otherwise the selection comes before the reported click.
        EXPECT_EQ(g_told, c.told) << (c.wants ? "wanted" : "not wanted");
        EXPECT_EQ(list->getRoot()->getSubItem(2)->isSelected(), !c.wants);
    }
}

TEST_F(Playlist, ADragGoesToTheRowThatWantsIt)
{
    settle();
    juce::Component *rows = list->getTree().getViewport()->getViewedComponent();
    ASSERT_NE(rows, nullptr);
    g_wantsDrags = true;
    rows->mouseDown(pressOn(rows, juce::ModifierKeys::leftButtonModifier));
    // The press has its own messages, so the record is cleared between press and drag.
    g_told.clear();
    rows->mouseDrag(pressOn(rows, juce::ModifierKeys::leftButtonModifier, {60, 72}));
    ASSERT_FALSE(g_told.empty());
    // Just the last entry is checked, since the list may put its "wantsmousedrag" question first.
    // The y is 72 - 60 = 12.
    EXPECT_EQ(g_told.back(), "itemdragged 2 y 12") << "in the row's coordinates";
    g_wantsDrags = false;
}

TEST_F(Playlist, APopupClickAsksForTheMenuAndReportsOnlyAChoice)
{
    settle();
    juce::Component *rows = list->getTree().getViewport()->getViewedComponent();
    ASSERT_NE(rows, nullptr);
    zov::toolkitboxes::PlaylistSeams seams;
    seams.popupMenu = &popupForTest;
    zov::toolkitboxes::setPlaylistSeams(seams);
    const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
    struct Case {
        long choice;
        std::vector<std::string> told;
    } cases[] = {
        {1, {"getcontextualmenu 2", "popup 2 Second", "contextualmenuresult 2 1"}},
        {-1, {"getcontextualmenu 2", "popup 2 Second"}}, // cancelled: nothing more
    };
    for (const Case &c : cases) {
        g_menuChoice = c.choice;
        g_told.clear();
        rows->mouseDown(pressOn(rows, right));
        std::vector<std::string> menuCalls;
        // Keeps the menu's own messages. rfind(prefix, 0) == 0 means "starts with", so entries
        // beginning with "item" or "wants", which a press may also cause, are left out.
        for (const std::string &t : g_told)
            if (t.rfind("item", 0) != 0 && t.rfind("wants", 0) != 0)
                menuCalls.push_back(t);
        EXPECT_EQ(menuCalls, c.told) << "menu answering " << c.choice;
        rows->mouseUp(pressOn(rows, right));
    }
}

TEST_F(Playlist, ADropBetweenRowsLandsByTheTreeOrTheLastRelease)
{
    struct Case {
        int treeIndex, items, releaseY;
        int landsAt;
    } cases[] = {{2, 5, 0, 2}, {0, 0, 100, 0}, {0, 5, 16, 5}, {0, 5, 15, 0}, {0, 5, 3, 0}};
    // A tree index other than 0 is used as it is. Index 0 is ambiguous, so the release decides:
    // with rows of 30, a y of 16 is past half a row and lands at the end, 5, while 15 still lands
    // at 0. An empty list gives 0 wherever the release was.
    for (const Case &c : cases)
        EXPECT_EQ(zov::toolkitboxes::dropInsertIndex(c.treeIndex, c.items, c.releaseY, 30, 0), c.landsAt)
            << c.treeIndex << " " << c.items << " " << c.releaseY;
}

TEST_F(Playlist, AnInternalDragIsAskedAboutOnlyWithALiveDragObject)
{
    auto *row = dynamic_cast<PlaylistItem *>(list->getRoot()->getSubItem(0));
    ASSERT_NE(row, nullptr);
    // A description holding what looks like an address names no live drag object.
    juce::DragAndDropTarget::SourceDetails details(juce::var("0x7f0000001000"), nullptr, {});
    EXPECT_FALSE(row->isInterestedInDragSource(details));
    EXPECT_TRUE(g_told.empty()) << "the owner was asked about a drag that does not exist";

    // The drag of a row names the live drag object, and the owner is asked about it.
    const juce::var dragged = row->getDragSourceDescription();
    ASSERT_FALSE(dragged.isVoid());
    // The description must lead back to a live drag object. That is the difference from the
    // made-up address above, which is also just a string.
    ASSERT_NE(jdrag_fromstring(dragged.toString().toRawUTF8()), nullptr);
    EXPECT_TRUE(row->isInterestedInDragSource({dragged, nullptr, {}}));
    EXPECT_EQ(g_told, std::vector<std::string>{"item_acceptsdrag"});
}

} // namespace
} // namespace zovtest

/* The list and table models' hooks: keys offered to the model before the list moves its
   selection, a model that switches every key off, the background painted behind the rows, and
   the mouse entering, moving over and leaving the cells of a table row on the process's own
   Xvfb. Models that delete their list from a hook are survived. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;
using juce::KeyPress;
using juce::ModifierKeys;

namespace {

// Model with fifty rows that records what the list asks it. Its flags choose the answers, and its
// key hook can delete the list that is calling it.
struct KeyModel : juce::ListBoxModel {
    int getNumRows() override { return 50; }
    void paintListBoxItem(int, juce::Graphics &g, int, int, bool) override { g.fillAll(juce::Colours::red); }
    bool otherKeyPressed(const KeyPress &key, int lastRow) override
    {
        // Recorded before the list is deleted. The model is a separate object, so its own members
        // stay usable after the reset.
        asked.push_back({key.getKeyCode(), lastRow});
        if (deleteListOnKey)
            deleteListOnKey->reset();
        return claims;
    }
    bool ignoreAllKeyPresses() override { return ignoresAll; }
    void returnKeyPressed(int row) override { returned.push_back(row); }
    // Paints blue where the rows paint red, so a pixel tells which of the two was drawn there
    // last.
    void paintBackground(juce::Graphics &g, int x, int y, int w, int h) override
    {
        backgrounds.push_back({x, y, w, h});
        g.setColour(juce::Colours::blue);
        g.fillRect(x, y, w, h);
    }
    struct Asked {
        int key;
        int lastRow;
        bool operator==(const Asked &) const = default;
    };
    std::vector<Asked> asked;
    std::vector<int> returned;
    std::vector<juce::Rectangle<int>> backgrounds;
    bool claims = false;
    bool ignoresAll = false;
    // Points at the test's owning pointer, not at the list, so resetting it both deletes the list
    // and leaves the test a null to check.
    std::unique_ptr<juce::ListBox> *deleteListOnKey = nullptr;
};

class ListHooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startOwnXServer()); }
    void SetUp() override
    {
        list = std::make_unique<juce::ListBox>("list", &model);
        list->setRowHeight(20);
        list->setBounds(0, 0, 200, 200);
    }
    // Declared before the list, which keeps a pointer to it, so that the list is destroyed first.
    KeyModel model;
    std::unique_ptr<juce::ListBox> list;
};

} // namespace

TEST_F(ListHooks, KeysGoToTheModelBeforeTheListMovesTheSelection)
{
    const int up = KeyPress::upKey, down = KeyPress::downKey, ret = KeyPress::returnKey;
    // The model hears a key together with the selected row, and a claim stops the list: from row
    // 3, Down moves to 4 unclaimed and stays at 3 claimed. Return on a selected row goes to
    // returnKeyPressed without asking, even when claims is set; with no selection it is offered
    // like other keys, with row -1. With ignoresAll neither hook runs and keyPressed answers
    // false.
    struct Case {
        const char *what;
        int key;
        int selected; /* -1: none selected */
        bool claims, ignoresAll;
        bool used;
        int selectedAfter;
        std::vector<KeyModel::Asked> asked;
        std::vector<int> returned;
    } cases[] = {
        {"down, not claimed", down, 3, false, false, true, 4, {{down, 3}}, {}},
        {"down, claimed", down, 3, true, false, true, 3, {{down, 3}}, {}},
        {"up, claimed", up, 3, true, false, true, 3, {{up, 3}}, {}},
        {"down, all keys ignored", down, 3, true, true, false, 3, {}, {}},
        {"return, all keys ignored", ret, 3, true, true, false, 3, {}, {}},
        {"return on the selected row", ret, 3, true, false, true, 3, {}, {3}},
        {"return with no row selected, claimed", ret, -1, true, false, true, -1, {{ret, -1}}, {}},
        {"return with no row selected, not claimed", ret, -1, false, false, false, -1, {{ret, -1}}, {}},
        {"a letter, claimed", 'x', 3, true, false, true, 3, {{'x', 3}}, {}},
        {"a letter, not claimed", 'x', 3, false, false, false, 3, {{'x', 3}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model.asked.clear();
        model.returned.clear();
        model.claims = c.claims;
        model.ignoresAll = c.ignoresAll;
        if (c.selected >= 0)
            list->selectRow(c.selected);
        else
            list->deselectAllRows();
        EXPECT_EQ(list->keyPressed(KeyPress(c.key)), c.used);
        EXPECT_EQ(list->getSelectedRow(), c.selectedAfter);
        EXPECT_EQ(model.asked, c.asked);
        EXPECT_EQ(model.returned, c.returned);
    }
}

TEST_F(ListHooks, AListThatIgnoresAllKeysLetsThemPassToItsParent)
{
    // Claims whatever reaches it, so heard shows which keys the list let through.
    struct Parent : juce::Component {
        bool keyPressed(const KeyPress &key) override
        {
            heard.push_back(key.getKeyCode());
            return true;
        }
        std::vector<int> heard;
    } parent;
    parent.setBounds(100, 100, 200, 200);
    parent.addAndMakeVisible(*list);
    parent.addToDesktop(0);
    parent.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return parent.isShowing() && parent.getPeer() != nullptr; }));
    list->selectRow(3);
    parent.toFront(true);
    list->grabKeyboardFocus();
    ASSERT_TRUE(pumpUntil([&] { return list->hasKeyboardFocus(true); }));

    // The order of the passes matters. The selection starts at 3 and is not reset: the first pass
    // moves it to 4, and the second must leave it there while the parent hears the key.
    for (bool ignoresAll : {false, true}) {
        SCOPED_TRACE(ignoresAll ? "ignoring" : "using keys");
        model.ignoresAll = ignoresAll;
        parent.heard.clear();
        const size_t before = model.asked.size();
        xinput::key("Down", true);
        xinput::key("Down", false);
        // Waits for either receiver, so that a key going to the wrong one fails the checks below
        // instead of this wait.
        ASSERT_TRUE(pumpUntil([&] { return !parent.heard.empty() || model.asked.size() > before; }));
        pumpIdle();
        if (ignoresAll) {
            EXPECT_EQ(parent.heard, std::vector<int>{KeyPress::downKey});
            EXPECT_EQ(list->getSelectedRow(), 4);
        } else {
            EXPECT_TRUE(parent.heard.empty());
            EXPECT_EQ(list->getSelectedRow(), 4);
        }
    }
    // The fixture owns the list, which outlives this local parent.
    parent.removeChildComponent(list.get());
}

TEST_F(ListHooks, TheViewportScrollsOnPageKeysOnlyWhenTheModelUsesKeys)
{
    /* A page key pressed while a mouse button is held is the viewport's own: the list takes
       only the ones without modifier flags. */
    const KeyPress heldPageDown(KeyPress::pageDownKey, ModifierKeys::leftButtonModifier, 0);
    for (bool ignoresAll : {false, true}) {
        SCOPED_TRACE(ignoresAll ? "ignoring" : "using keys");
        model.ignoresAll = ignoresAll;
        juce::Viewport *viewport = list->getViewport();
        // Back to the top, so that a position above 0 afterwards comes from this pass's key.
        viewport->setViewPosition(0, 0);
        EXPECT_EQ(viewport->keyPressed(heldPageDown), !ignoresAll);
        pumpIdle(); /* the scroll bar tells the viewport on the next loop turn */
        EXPECT_EQ(viewport->getViewPositionY() > 0, !ignoresAll);
    }
}

TEST_F(ListHooks, TheModelPaintsTheVisibleAreaBehindTheRows)
{
    // Two rows of 20 pixels fill the top 40 of 200, so y 10 lies in a row and y 150 on bare
    // background.
    struct Few : KeyModel {
        int getNumRows() override { return 2; }
    } few;
    list->setModel(&few);
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    // Without scroll bars the visible area is the full 200 by 200 expected below.
    list->getViewport()->setScrollBarsShown(false, false);
    juce::Image image(juce::Image::RGB, 200, 200, true);
    {
        juce::Graphics g(image);
        list->paintEntireComponent(g, true);
    }
    ASSERT_EQ(few.backgrounds.size(), 1u);
    EXPECT_EQ(few.backgrounds[0], juce::Rectangle<int>(0, 0, 200, 200));
    EXPECT_EQ(image.getPixelAt(100, 10).getARGB(), juce::Colours::red.getARGB()) << "the rows are painted over it";
    EXPECT_EQ(image.getPixelAt(100, 150).getARGB(), juce::Colours::blue.getARGB()) << "below the rows";

    /* Scrolled, the rectangle follows the view position. */
    list->setModel(&model);
    // Fifty rows of 20 pixels make 1000, so with 200 visible the view can go down to 800 and 300
    // is within reach.
    list->getViewport()->setViewPosition(0, 300);
    model.backgrounds.clear();
    {
        juce::Graphics g(image);
        list->paintEntireComponent(g, true);
    }
    ASSERT_EQ(model.backgrounds.size(), 1u);
    EXPECT_EQ(model.backgrounds[0], juce::Rectangle<int>(0, 300, list->getViewport()->getMaximumVisibleWidth(), 200));
    list->setModel(nullptr);
}

TEST_F(ListHooks, AModelDeletingItsListFromAKeyHookIsSurvived)
{
    // Neither key is claimed. After Down the list would normally go on to move its selection, so
    // it has to notice that it is gone; x has no such step.
    for (int key : {int(KeyPress::downKey), int('x')}) {
        SCOPED_TRACE(key);
        // Builds a fresh list for each key, since the hook deletes the one before.
        SetUp();
        model.deleteListOnKey = &list;
        list->selectRow(2);
        juce::ListBox *raw = list.get();
        raw->keyPressed(KeyPress(key));
        EXPECT_EQ(list, nullptr);
        model.deleteListOnKey = nullptr;
    }
}

namespace {

struct CellModel : juce::TableListBoxModel {
    int getNumRows() override { return 3; }
    void paintRowBackground(juce::Graphics &, int, int, int, bool) override {}
    void paintCell(juce::Graphics &, int, int, int, int, bool) override {}
    void mouseEnteredCell(int row, int column, const juce::MouseEvent &) override { note("enter", row, column); }
    void mouseMovedInCell(int row, int column, const juce::MouseEvent &) override { note("move", row, column); }
    void mouseExitedCell(int row, int column, const juce::MouseEvent &) override { note("exit", row, column); }
    void note(const char *what, int row, int column)
    {
        heard.push_back(std::string(what) + " " + std::to_string(row) + " " + std::to_string(column));
        if (deleteTableOn == what)
            table->reset();
    }
    std::vector<std::string> heard;
    std::string deleteTableOn;
    std::unique_ptr<juce::TableListBox> *table = nullptr;
};

struct TableWindow {
    TableWindow(CellModel &model)
    {
        table = std::make_unique<juce::TableListBox>("table", &model);
        // The model gets the address of this member, valid while this object exists and is not
        // moved. The tests declare the model first, so the window and its table are destroyed
        // before it.
        model.table = &table;
        for (int id = 1; id <= 3; ++id)
            table->getHeader().addColumn("c" + juce::String(id), id, 60);
        table->setHeaderHeight(20);
        table->setRowHeight(20);
        table->setBounds(100, 100, 240, 120);
        table->addToDesktop(0);
        table->setVisible(true);
    }
    std::unique_ptr<juce::TableListBox> table;
};

/* Moves the pointer and waits until the model has heard what that move sends. */
void moveAndSettle(CellModel &model, int x, int y)
{
    // Counted before the move, so that whatever the move sends is seen as new. The wait's result
    // is ignored: a move that the model does not hear shows up in the caller's checks.
    const size_t before = model.heard.size();
    xinput::moveTo(x, y);
    pumpUntil([&] { return model.heard.size() > before; });
    pumpIdle();
}

} // namespace

TEST(TableCells, AcrossThreeCellsOfARowOneEnterMovesForEachAndOneExit)
{
    ASSERT_TRUE(startOwnXServer());
    // Parks the pointer away from the table's place before it opens, so that the first enter comes
    // from the move into row 0.
    xinput::moveTo(20, 20);
    CellModel model;
    TableWindow window(model);
    ASSERT_TRUE(pumpUntil([&] { return window.table->isShowing(); }));
    pumpIdle();
    /* Row 0 spans y 120..140 on the screen; the columns start at x 100, 160 and 220. */
    moveAndSettle(model, 130, 130);
    moveAndSettle(model, 190, 130);
    moveAndSettle(model, 250, 130);
    moveAndSettle(model, 250, 150);
    // Enter and exit go by row, and crossing columns 1, 2 and 3 sends moves alone. The exit
    // carries column 1, where the row was entered, although the pointer left from column 3; row 1
    // is then entered at column 3.
    EXPECT_EQ(model.heard, (std::vector<std::string>{"enter 0 1", "move 0 1", "move 0 2", "move 0 3", "exit 0 1",
                                                      "enter 1 3", "move 1 3"}));
    model.heard.clear();
    xinput::moveTo(20, 20);
    ASSERT_TRUE(pumpUntil([&] { return !model.heard.empty(); }));
    EXPECT_EQ(model.heard, std::vector<std::string>{"exit 1 3"});
}

TEST(TableCells, AModelDeletingItsTableFromACellHookIsSurvived)
{
    ASSERT_TRUE(startOwnXServer());
    for (const char *on : {"enter", "move", "exit"}) {
        SCOPED_TRACE(on);
        xinput::moveTo(20, 20);
        pumpIdle();
        CellModel model;
        model.deleteTableOn = on;
        TableWindow window(model);
        ASSERT_TRUE(pumpUntil([&] { return window.table->isShowing(); }));
        pumpIdle();
        // Going into row 0 sends enter and move, which covers the first two cases. For exit the
        // table survives this, and going on to row 1 makes row 0 send its exit.
        moveAndSettle(model, 130, 130);
        if (window.table != nullptr)
            moveAndSettle(model, 130, 150);
        EXPECT_EQ(window.table, nullptr);
        // Lets remaining messages run after the deletion while the model still exists.
        pumpIdle();
    }
}

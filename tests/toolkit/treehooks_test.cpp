/* Tree items that take over the mouse, open-close buttons with a width of their own, the drag
   image and recursive opening, on the process's own Xvfb with real pointer input. Items that
   delete themselves or their tree from a hook are survived. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;

namespace {

// Two flat colours that differ from each other and from the tree's white background, so that one
// pixel tells button, content and empty space apart.
const juce::Colour BUTTON = juce::Colours::magenta, CONTENT = juce::Colours::green;

std::string pointText(juce::Point<int> p)
{
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

// Records each hook it hears as a line in the shared log and paints itself in flat colours. The
// three wants flags decide which mouse events it takes over; with all of them false it behaves as
// a plain tree item. onHook and onOpenness let a test act from inside a hook, even by deleting
// this item or the tree.
struct Item : juce::TreeViewItem {
    Item(std::string n, std::vector<std::string> &l, bool branch) : name(std::move(n)), log(l), branch(branch) {}
    bool mightContainSubItems() override { return branch; }
    void paintItem(juce::Graphics &g, int, int) override { g.fillAll(CONTENT); }
    // Fills the whole area it is handed, so the edges of the BUTTON colour show where the tree
    // placed the button and how wide it made it.
    void paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour, bool) override
    {
        g.setColour(BUTTON);
        g.fillRect(area);
    }
    void itemClicked(const juce::MouseEvent &e) override { note("clicked", e); }
    bool wantsMouseClick(const juce::MouseEvent &) override { return wantsClicks; }
    bool wantsMouseMove(const juce::MouseEvent &) override { return wantsMoves; }
    bool wantsMouseDrag(const juce::MouseEvent &) override { return wantsDrags; }
    void itemMouseDown(const juce::MouseEvent &e) override { note("down", e); }
    void itemMouseUp(const juce::MouseEvent &e) override { note("up", e); }
    void itemMouseEnter(const juce::MouseEvent &e) override { note("enter", e); }
    void itemMouseMove(const juce::MouseEvent &e) override { note("move", e); }
    void itemMouseExit(const juce::MouseEvent &e) override { note("exit", e); }
    void itemDrag(const juce::MouseEvent &e) override { note("drag", e); }
    // The line is logged before the callback runs, and nothing of the item is used after it,
    // because the callback may delete the tree or the item.
    void itemOpennessChanged(bool open) override
    {
        log.push_back(name + (open ? " opened" : " closed"));
        if (onOpenness)
            onOpenness();
    }
    juce::var getDragSourceDescription() override { return juce::String(name); }
    // Logs the offset as the tree proposes it, then replaces it. The order matters: logged after
    // the assignment, the line would read -3 -4 whatever the tree had passed.
    juce::Image getDragImage(const juce::MouseEvent &, juce::Point<int> &offset) override
    {
        log.push_back(name + " image for offset " + pointText(offset));
        offset = {-3, -4};
        juce::Image image(juce::Image::ARGB, 10, 10, true);
        image.clear(image.getBounds(), juce::Colours::white);
        return image;
    }
    // Writes the position just as the event carries it, so the log also shows which coordinates a
    // hook was given. onHook comes last, since it may delete this item.
    void note(const char *what, const juce::MouseEvent &e)
    {
        log.push_back(name + " " + what + " " + pointText(e.getPosition()));
        if (onHook)
            onHook(what);
    }
    std::string name;
    // One log for all items of a test, so the order of hooks across items is kept. It is a
    // reference: the vector must outlive the items.
    std::vector<std::string> &log;
    bool branch;
    bool wantsClicks = false, wantsMoves = false, wantsDrags = false;
    std::function<void(const std::string &)> onHook;
    std::function<void()> onOpenness;
};

/* The tree at (100, 100) of the screen: rows of 20 pixels, indent 24. Row 0 is the root (a
   branch), row 1 its first child "leaf", row 2 its second child "twig" (a branch holding
   "bud"). */
struct TreeWindow : juce::Component, juce::DragAndDropContainer {
    // Builds the items from the bottom up. addSubItem hands each child to its parent, which
    // deletes it; the root stays with this struct, as setRootItem does not take ownership.
    TreeWindow()
    {
        tree = std::make_unique<juce::TreeView>();
        root = std::make_unique<Item>("root", log, true);
        leaf = new Item("leaf", log, false);
        twig = new Item("twig", log, true);
        bud = new Item("bud", log, false);
        twig->addSubItem(bud);
        root->addSubItem(leaf);
        root->addSubItem(twig);
        tree->setIndentSize(24);
        tree->setColour(juce::TreeView::backgroundColourId, juce::Colours::white);
        tree->setRootItem(root.get());
        root->setOpen(true);
        // Opening the root has logged "root opened"; the tests start from an empty log.
        log.clear();
        tree->setBounds(0, 0, 300, 200);
        addAndMakeVisible(*tree);
        setBounds(100, 100, 300, 200);
        // Style flags of 0 ask for a bare window without a title bar, so a point of the tree is
        // that point plus (100, 100) on the screen.
        addToDesktop(0);
        setVisible(true);
    }
    // Members go in reverse order, root before tree, so the tree has to let go of its root item
    // first. The tree may be gone already, when a hook has reset it.
    ~TreeWindow() override
    {
        if (tree)
            tree->setRootItem(nullptr);
    }
    // Takes a point of the tree and presses and releases the left button there. A hook may delete
    // the tree during the click, so nothing here touches the tree afterwards.
    void click(int x, int y)
    {
        xinput::moveTo(100 + x, 100 + y);
        xinput::button(1, true);
        xinput::button(1, false);
        settle();
    }
    // Three rounds rather than one, because handling an event can post further messages that a
    // later round has to deliver.
    void settle()
    {
        xinput::sync();
        for (int turn = 0; turn < 3; ++turn)
            pumpIdle();
    }
    // Paints the tree afresh into an image instead of reading the screen, so the result does not
    // depend on what the server has drawn yet. The point is in the tree's own coordinates.
    juce::Colour pixel(int x, int y)
    {
        const juce::Image image = tree->createComponentSnapshot(tree->getLocalBounds());
        return image.getPixelAt(x, y);
    }
    // Declared before tree and root so that it is destroyed after them: the items hold a reference
    // to it.
    std::vector<std::string> log;
    std::unique_ptr<juce::TreeView> tree;
    std::unique_ptr<Item> root;
    // Plain pointers to items owned by their parents. leaf dangles once a test has called
    // removeSubItem(0) on the root.
    Item *leaf, *twig, *bud;
};

class TreeHooks : public ::testing::Test {
protected:
    /* Clicks one after another stay single clicks however soon they follow. */
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(startOwnXServer());
        // The timeout belongs to the whole process, so the old value is kept here and put back
        // after the suite for the tests of other suites.
        doubleClickTimeout = juce::MouseEvent::getDoubleClickTimeout();
        juce::MouseEvent::setDoubleClickTimeout(0);
    }
    static void TearDownTestSuite() { juce::MouseEvent::setDoubleClickTimeout(doubleClickTimeout); }
    static inline int doubleClickTimeout = 0;
    // The pointer is parked at (20, 20), outside the window's area from (100, 100) to (400, 300),
    // before the window exists. Otherwise the new window could appear under it and log an enter no
    // test asked for. Tests with a table of cases call TearDown and SetUp themselves to get a
    // fresh window for each case.
    void SetUp() override
    {
        xinput::moveTo(20, 20);
        window = std::make_unique<TreeWindow>();
        ASSERT_TRUE(pumpUntil([&] { return window->isShowing(); }));
        window->settle();
    }
    void TearDown() override
    {
        xinput::moveTo(20, 20);
        window.reset();
        pumpIdle();
    }
    std::unique_ptr<TreeWindow> window;
};

} // namespace

TEST_F(TreeHooks, TheButtonLeadsTheRowAtTheWidthItIsGiven)
{
    /* x of a pixel in the button, of one in the content, and of one left of the button */
    struct Case {
        // leftOfButton is -1 for the root, whose button starts at x 0 and has nothing to its left.
        int size, row, inButton, inContent, leftOfButton;
    } cases[] = {
        {0, 0, 12, 30, -1},   /* the root: the button fills the first 24 pixels */
        {0, 2, 36, 52, 20},   /* twig, one level down */
        {16, 0, 8, 20, -1},   /* a button of 16 pixels where the row starts */
        {16, 2, 32, 44, 20},  /* twig's row starts one indent in */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", row " << c.row);
        window->tree->setOpenCloseButtonSize(c.size);
        window->settle();
        // The middle of the row, y 50 for row 2. With size 0 twig's button spans x 24 to 48, so 36
        // lies in it and 52 in the content; with size 16 it spans 24 to 40, so 44 is content
        // already.
        const int y = c.row * 20 + 10;
        EXPECT_EQ(window->pixel(c.inButton, y), BUTTON);
        EXPECT_EQ(window->pixel(c.inContent, y), CONTENT);
        if (c.leftOfButton >= 0) {
            EXPECT_NE(window->pixel(c.leftOfButton, y), BUTTON);
        }
    }
    /* A leaf has no button: with a size of its own its content starts where its row does. */
    window->tree->setOpenCloseButtonSize(16);
    window->settle();
    // Row 1 starts one indent in, at x 24. Had the 16 pixels of a button been kept free for the
    // leaf, its content would start at 40 and x 26 would be empty.
    EXPECT_EQ(window->pixel(26, 30), CONTENT);
}

TEST_F(TreeHooks, AClickInTheButtonTogglesAndWithOptionOpensTheWholeBranch)
{
    struct Case {
        // x 20 with a button of 16 pixels is content and selects the root, though it would still
        // be in the button at size 0, where the full 24 pixels toggle.
        int size, x;
        bool option;
        bool opensRoot, opensTwig, selectsRoot;
    } cases[] = {
        {0, 2, false, true, false, false},
        {0, 22, false, true, false, false},
        {0, 30, false, false, false, true},
        {16, 8, false, true, false, false},
        {16, 20, false, false, false, true},
        {0, 10, true, true, true, false},
        {16, 10, true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", x " << c.x << (c.option ? ", option" : ""));
        window->tree->setOpenCloseButtonSize(c.size);
        // Closes twig along with the root, since the case before may have opened both. Without
        // this a click would close the root instead of opening it.
        window->root->setOpen(false, true);
        window->tree->clearSelectedItems();
        window->settle();
        // Alt goes down before the click and up after it, so both press and release carry the
        // modifier. The settle that follows delivers the key release before the next case begins.
        if (c.option)
            xinput::key("Alt_L", true);
        window->click(c.x, 10);
        if (c.option)
            xinput::key("Alt_L", false);
        window->settle();
        EXPECT_EQ(window->root->isOpen(), c.opensRoot);
        EXPECT_EQ(window->twig->isOpen(), c.opensTwig);
        EXPECT_EQ(window->root->isSelected(), c.selectsRoot);
    }
}

TEST_F(TreeHooks, AnItemThatWantsClicksGetsThemAndIsNeverSelected)
{
    window->leaf->wantsClicks = true;
    window->click(60, 30);
    EXPECT_FALSE(window->leaf->isSelected());
    /* In the tree's content coordinates, unchanged (itemClicked's are the item's own). */
    EXPECT_EQ(window->log, (std::vector<std::string>{"leaf down 60 30", "leaf up 60 30"}));
    window->log.clear();
    // The same click without the flag takes the usual way: the item is selected and itemClicked
    // hears 60 - 48 = 12 and 30 - 20 = 10.
    window->leaf->wantsClicks = false;
    window->click(60, 30);
    EXPECT_TRUE(window->leaf->isSelected());
    EXPECT_EQ(window->log, std::vector<std::string>{"leaf clicked 12 10"});
}

TEST_F(TreeHooks, AnItemThatFollowsTheMouseHearsItInItsOwnCoordinates)
{
    window->leaf->wantsMoves = true;
    xinput::moveTo(100 + 60, 100 + 30);
    window->settle();
    xinput::moveTo(100 + 70, 100 + 35);
    window->settle();
    xinput::moveTo(500, 130);
    window->settle();
    /* leaf's x is 48 (root shown, one level down) and its row starts at 20; leaving to the
       right (leaving to the left is left of the item, which it does not hear). A busy server
       may send a second motion event where the pointer entered: a move to where the item last
       heard the mouse tells it nothing new and is left out. */
    std::vector<std::string> heard;
    // The text from the second space on, so " 12 10" for "leaf enter 12 10". The search starts at
    // 5 to pass the space at index 4, after "leaf".
    const auto place = [](const std::string &line) { return line.substr(line.find(' ', 5)); };
    for (const std::string &line : window->log)
        if (line.rfind("leaf move", 0) != 0 || heard.empty() || place(heard.back()) != place(line))
            heard.push_back(line);
    // Tree x 70 less 48 is 22, and y 35 less 20 is 15. The exit is at screen (500, 130), which is
    // (400, 30) in the tree and (352, 10) in the item.
    EXPECT_EQ(heard, (std::vector<std::string>{"leaf enter 12 10", "leaf move 22 15", "leaf exit 352 10"}));
}

TEST_F(TreeHooks, DragsWithAModifierOrBelowTheRowsGoToTheItems)
{
    struct Case {
        const char *what;
        const char *modifier; /* keysym held during the drag, or null */
        int fromY, toY;
        bool leafWantsDrags;
        bool dragAndDrop;
        // One line that has to be in the log, taken from the first step of the drag at tree x 70.
        // In leaf's row that is 70 - 48 = 22, and the image offset is its negative, -22 -10. Below
        // the three rows, which end at y 60, the position stays in tree coordinates: 70 150.
        std::string heard;
    } cases[] = {
        {"a plain drag starts a drag-and-drop with the item's image", nullptr, 30, 30, false, true,
         "leaf image for offset -22 -10"},
        {"shift held", "Shift_L", 30, 30, false, false, "leaf drag 22 10"},
        {"an item that wants drags", nullptr, 30, 30, true, false, "leaf drag 22 10"},
        {"below the rows, to the first item that wants drags", nullptr, 30, 150, true, false, "leaf drag 70 150"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's window is replaced for each case, so that flags, log and drag state of the
        // last one cannot reach the next.
        TearDown();
        SetUp();
        window->leaf->wantsDrags = c.leafWantsDrags;
        xinput::moveTo(100 + 60, 100 + c.fromY);
        window->settle();
        if (c.modifier)
            xinput::key(c.modifier, true);
        xinput::button(1, true);
        window->settle();
        // Each step is settled on its own, so the first one, to x 70, is heard at that position
        // rather than merged into a later one.
        for (int dx = 10; dx <= 40; dx += 10) {
            xinput::moveTo(100 + 60 + dx, 100 + c.toY);
            window->settle();
        }
        // Asked while the button is still down, because letting go ends the drag.
        EXPECT_EQ(window->isDragAndDropActive(), c.dragAndDrop);
        xinput::button(1, false);
        if (c.modifier)
            xinput::key(c.modifier, false);
        window->settle();
        EXPECT_NE(std::find(window->log.begin(), window->log.end(), c.heard), window->log.end())
            << testing::PrintToString(window->log);
        // Waits for the drag to be over before the next case destroys the window that is its
        // container.
        pumpUntil([&] { return !window->isDragAndDropActive(); });
    }
}

TEST(TreeOpening, RecursiveOpeningReachesEveryBranchOnlyWhenTheItemChanges)
{
    std::vector<std::string> log;
    Item root("root", log, true);
    auto *twig = new Item("twig", log, true);
    auto *leaf = new Item("leaf", log, false);
    // Has no sub-items but says it might, and is expected to open; leaf says it cannot have any
    // and stays closed.
    auto *bud = new Item("bud", log, true);
    twig->addSubItem(bud);
    root.addSubItem(twig);
    root.addSubItem(leaf);

    root.setOpen(true, true);
    EXPECT_EQ(log, (std::vector<std::string>{"root opened", "twig opened", "bud opened"}));
    EXPECT_FALSE(leaf->isOpen()) << "an item without sub-items stays as it was";

    log.clear();
    // Closed alone, below a root that stays open. Opening the open root recursively changes
    // nothing at the root, so the call does not go on to twig.
    twig->setOpen(false);
    root.setOpen(true, true);
    EXPECT_TRUE(log == std::vector<std::string>{"twig closed"}) << "root was open already";
    EXPECT_FALSE(twig->isOpen());

    /* A branch that empties itself when it opens (its sub-items made anew on demand). */
    root.setOpen(false);
    log.clear();
    // Deletes bud while the root's recursive opening is under way, so the recursion cannot use
    // sub-items it looked up before the hook ran.
    twig->onOpenness = [twig] { twig->clearSubItems(); };
    root.setOpen(true, true);
    EXPECT_EQ(log, (std::vector<std::string>{"root opened", "twig opened"}));
    EXPECT_EQ(twig->getNumSubItems(), 0);
}

TEST_F(TreeHooks, ItemsDeletingThemselvesOrTheTreeFromAHookAreSurvived)
{
    struct Case {
        const char *what;
        // arm sets the flags and the deleting hook on a fresh window; act then sends the real
        // input that triggers it.
        std::function<void(TreeWindow &)> arm;
        std::function<void(TreeWindow &)> act;
    } cases[] = {
        {"mouse down deletes the tree",
         [](TreeWindow &w) {
             w.leaf->wantsClicks = true;
             w.leaf->onHook = [&w](const std::string &) { w.tree.reset(); };
         },
         [](TreeWindow &w) { w.click(60, 30); }},
        {"mouse down deletes the item",
         [](TreeWindow &w) {
             w.leaf->wantsClicks = true;
             // Index 0 is leaf, the very item whose hook is running, and removing it also deletes
             // it.
             w.leaf->onHook = [&w](const std::string &) { w.root->removeSubItem(0); };
         },
         [](TreeWindow &w) { w.click(60, 30); }},
        {"a click deletes the tree",
         [](TreeWindow &w) { w.leaf->onHook = [&w](const std::string &) { w.tree.reset(); }; },
         [](TreeWindow &w) { w.click(60, 30); }},
        {"entering deletes the item",
         [](TreeWindow &w) {
             w.leaf->wantsMoves = true;
             w.leaf->onHook = [&w](const std::string &) { w.root->removeSubItem(0); };
         },
         [](TreeWindow &w) {
             xinput::moveTo(160, 130);
             w.settle();
             // The second move reaches a tree whose item last under the mouse has been deleted.
             xinput::moveTo(170, 135);
             w.settle();
         }},
        {"closing deletes the tree",
         [](TreeWindow &w) { w.root->onOpenness = [&w] { w.tree.reset(); }; },
         [](TreeWindow &w) {
             // The root starts open, so the click closes it. With Alt the whole branch is meant,
             // so the tree goes away during a recursive change.
             xinput::key("Alt_L", true);
             w.click(10, 10);
             xinput::key("Alt_L", false);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.arm(*window);
        c.act(*window);
        window->settle();
        // Getting here is the survival. The log, which lives in the window and not in the tree,
        // shows that a hook did run; an empty one would mean that nothing had been deleted.
        EXPECT_FALSE(window->log.empty());
    }
}

/* The data tree: the test owner's folder rows (dot names left out, links to folders not
   followed, the depth read), each row painted as its callbacks say, "free_cb" down the tree
   when the view goes, and callbacks that free the tree or their item. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/boxes/datatree.h"
#include "toolkitboxestest.h"
#include "zov/pathnames.h"
#include "zov/pathtable.h"

namespace zovtest {
namespace {

namespace fs = std::filesystem;
using zov::toolkitboxes::DataTreeComponent;
using zov::toolkitboxes::DataTreeItemComponent;

// The stream is a temporary, closed and flushed at the end of the statement, so the file is
// complete when this returns. The parent folder must exist already; a failed open is not reported.
void touchFile(const fs::path &p) { std::ofstream(p) << "x"; }

/* The rows below an item, one line each, two blanks a level. */
void dataTreeOutline(juce::TreeViewItem *item, int depth, std::vector<std::string> &lines)
{
    // An item of another class, or one without a name, still gets a line, marked "?", so the
    // outline keeps the tree's shape.
    auto *row = dynamic_cast<DataTreeItemComponent *>(item);
    lines.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + (row && row->name ? row->name->s_name : "?"));
    // Each item is listed before its children, so "sub" at depth 1 is followed by "    inner" with
    // four blanks at depth 2.
    for (int i = 0; i < item->getNumSubItems(); ++i)
        dataTreeOutline(item->getSubItem(i), depth + 1, lines);
}

int dataTreeCountLines(const std::vector<std::string> &lines, const std::string &text)
{
    int n = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one. The match is on any
    // part of the line, so the text must be long enough to tell the messages apart.
    for (const std::string &l : lines)
        n += l.find(text) != std::string::npos;
    return n;
}

class DataTree : public ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        // The process id keeps test runs going on at the same time apart, and a folder left behind
        // under a reused id is removed first.
        base = fs::temp_directory_path() / ("datatree-" + std::to_string(::getpid()));
        fs::remove_all(base);
        folder = base / "root";
        fs::create_directories(folder / "sub");
        for (const char *name : {"child1", "child2", "child3", ".hidden", "sub/inner", "sub/.dot"})
            touchFile(folder / name);
        // A dot folder with an ordinary file inside: if the scan entered it, "never" would appear
        // in the rows.
        fs::create_directories(folder / ".secret");
        touchFile(folder / ".secret" / "never");
        // The link points back to the root, so a scan that followed it would list the same folders
        // again below "loop".
        fs::create_directory_symlink(folder, folder / "sub" / "loop");
        short id = 0;
        char name[MAX_PATH_CHARS];
        touchFile(folder / ".keep");
        // The path is converted through a file in the folder, which yields the folder's id; that
        // id then becomes the patcher's.
        ASSERT_EQ(path_frompathname((folder / ".keep").c_str(), &id, name), 0);
        // Boxes are made with their patcher's folder as the default folder.
        patcher->vol = id;
    }
    void TearDown() override
    {
        // The boxes and views go first, while the folder they show still exists.
        ToolkitBoxTest::TearDown();
        fs::remove_all(base);
    }
    // The view is asked for the component it holds for the box. The result is null when there is
    // none or when it is not a data tree, so callers can assert on it.
    static DataTreeComponent *treeOf(t_object *view, t_object *box)
    {
        juce::Component *c = nullptr;
        object_method(view, gensym("getcontainedcomponent"), box, &c);
        return dynamic_cast<DataTreeComponent *>(c);
    }
    std::vector<std::string> rows(DataTreeComponent *c)
    {
        std::vector<std::string> lines;
        // A missing component or root gives an empty list, so a test fails on its comparison and
        // does not crash.
        if (c && c->getRootItem())
            dataTreeOutline(c->getRootItem(), 0, lines);
        return lines;
    }
    /* The tree places its rows on the message loop (the bound is a hang guard only). */
    juce::Image shot(DataTreeComponent *c)
    {
        // Fifty turns of 2 ms give the queued layout about a tenth of a second to run before
        // painting.
        for (int i = 0; i < 50; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        juce::Image image(juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
        juce::Graphics g(image);
        // The image starts transparent; the white ground is what lets half-transparent row fills
        // show as pale colours.
        g.fillAll(juce::Colours::white);
        c->paintEntireComponent(g, false);
        return image;
    }

    fs::path base, folder;
};

TEST_F(DataTree, TheTestOwnerShowsItsFolderWithoutDotNamesOrLinkedFolders)
{
    t_object *box = makeBox("jdatatreetest");
    ASSERT_NE(box, nullptr);
    DataTreeComponent *c = treeOf(newView(), box);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(rows(c), (std::vector<std::string>{"root", "  child1", "  child2", "  child3", "  sub", "    inner",
                                                 "    loop"}));
}

TEST_F(DataTree, EveryViewShowsTheFolderTheBoxWasMadeIn)
{
    t_object *box = makeBox("jdatatreetest"); // made with the patcher's folder as the default
    t_object *first = newView();
    const std::vector<std::string> shown = rows(treeOf(first, box));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "root");
    object_free(first);
    // The first view is gone by now, so the second must build the rows anew from what the box
    // kept.
    EXPECT_EQ(rows(treeOf(newView(), box)), shown);
}

TEST_F(DataTree, TheScanStopsAtItsDepth)
{
    // The path grows by one folder on each turn, giving forty nested folders d0 to d39 below
    // "sub".
    fs::path deep = folder / "sub";
    for (int i = 0; i < 40; ++i)
        fs::create_directory(deep /= "d" + std::to_string(i));
    t_object *box = makeBox("jdatatreetest");
    int depth = 0;
    for (const std::string &line : rows(treeOf(newView(), box)))
        depth = std::max(depth, static_cast<int>(line.find_first_not_of(' ') / 2));
    // Two blanks make a level, and the root is level 0, "sub" 1 and d0 2. The folders reach down
    // to level 41, but the rows must end at level 32, which is d30.
    EXPECT_EQ(depth, 32);
}

TEST_F(DataTree, RowsPaintAsTheirCallbacksSay)
{
    t_object *box = makeBox("jdatatreetest");
    DataTreeComponent *c = treeOf(newView(), box);
    ASSERT_NE(c, nullptr);
    // With the root shown it takes row 0, and the children follow from row 1; the row numbers
    // below rely on this.
    object_method(box, gensym("showroot"), reinterpret_cast<void *>(1));
    c->setBounds(0, 0, 400, 200);
    c->getRootItem()->setOpen(true);
    const juce::Image image = shot(c);
    // Where a row's ink lies and its colours, per row (row 0 root, 1 child1, 2 child2, 3 child3).
    struct Ink {
        int left = 10000, right = -1;
        bool red = false, blue = false;
    };
    auto inkOf = [&](int row) {
        Ink ink;
        // Rows are 20 pixels high, and two pixels at the top and bottom are skipped so that a
        // neighbour's ink does not count. Row 1 is read from y 22 to 37.
        for (int y = row * 20 + 2; y < row * 20 + 18; ++y)
            for (int x = 40; x < image.getWidth(); ++x) { // past the open-close buttons
                const juce::Colour p = image.getPixelAt(x, y);
                if (p.getBrightness() > 0.75f && p.getSaturation() < 0.2f)
                    continue; // white, or the row's pale fill
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.red = ink.red || (p.getRed() > 150 && p.getGreen() < 100 && p.getBlue() < 100);
                // Smoothed edges mix the ink with the ground, so lighter blues count too; blue
                // must exceed red by more than 40, which keeps greys out.
                ink.blue = ink.blue || (p.getBlue() > 150 && p.getRed() < 190 && p.getGreen() < 190 && p.getBlue() > p.getRed() + 40);
            }
        return ink;
    };
    const Ink root = inkOf(0), child1 = inkOf(1), child2 = inkOf(2), child3 = inkOf(3);
    EXPECT_GT(root.left, 120) << "the root is centred";
    EXPECT_LT(root.right, 300);
    EXPECT_TRUE(child1.red);
    EXPECT_FALSE(child1.blue);
    EXPECT_TRUE(child2.blue);
    EXPECT_FALSE(child2.red);
    EXPECT_GT(child3.left, 300) << "child3 is right-aligned";
    const std::vector<std::string> lines = consoleTexts();
    EXPECT_GT(dataTreeCountLines(lines, "jdatatreetest: gettextstyle callback for root (1)"), 0);
    EXPECT_GT(dataTreeCountLines(lines, "jdatatreetest: gettextstyle callback for child3 (6)"), 0);
    EXPECT_GT(dataTreeCountLines(lines, "jdatatreetest: gettextcolor callback for child1"), 0);
    EXPECT_GT(dataTreeCountLines(lines, "jdatatreetest: subitem callback for sub"), 0);
    // An odd row's fill: honeydew at half alpha over the white below.
    const juce::Colour odd = image.getPixelAt(395, 30);
    EXPECT_NE(odd, image.getPixelAt(395, 10));
}

TEST_F(DataTree, FreeingTheViewFreesEveryItemDownTheTree)
{
    t_object *box = makeBox("jdatatreetest");
    t_object *view = newView();
    ASSERT_EQ(rows(treeOf(view, box)).size(), 7u);
    object_free(view);
    const std::vector<std::string> lines = consoleTexts();
    // The total catches an item freed twice or missed, and the loop below checks that each name
    // got its own callback once.
    EXPECT_EQ(dataTreeCountLines(lines, "freeing jdatatreeitem (callback from Component)"), 7);
    for (const char *name : {"root", "child1", "child2", "child3", "sub", "inner", "loop"})
        EXPECT_EQ(dataTreeCountLines(lines, std::string("jdatatreetest: free called for ") + name), 1) << name;
}

TEST_F(DataTree, TheBoxFreedBeforeItsViewLeavesTheRowsSafe)
{
    t_object *box = makeBox("jdatatreetest");
    t_object *view = newView();
    DataTreeComponent *c = treeOf(view, box);
    ASSERT_NE(c, nullptr);
    // Freeing the box may or may not take the component with it. The pointer turns null if it
    // does, so the selection is tried only on a living tree.
    juce::Component::SafePointer<DataTreeComponent> kept(c);
    object_free(box);
    if (kept)
        kept->getRootItem()->getSubItem(0)->setSelected(true, true);
    object_free(view);
}

/* An owner of its own, whose callbacks free the tree or their item. */
struct Owner {
    // The box stands first so that t_owner, which points to its object, can be cast back to Owner
    // in the callbacks.
    t_jbox box;
    t_jdatatree *tree;
};
t_class *g_owner = nullptr;
int g_selects = 0;

void *ownerNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<Owner *>(zov::toolkitboxes::newWidgetBox(g_owner, argc, argv, &d));
    if (!x)
        return nullptr;
    // The tree is created and given its owner before jbox_ready, so it is in place for any view
    // made later.
    x->tree = jdatatree_new();
    x->tree->t_owner = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}
void ownerFree(Owner *x)
{
    // The tree is null here when selectFreesTree has already freed it.
    if (x->tree)
        object_free(x->tree);
    jbox_free(&x->box);
}
void ownerNewView(Owner *x, t_object *view) { jdatatree_patchervis(x->tree, view); }
void selectFreesTree(t_jdatatree *tree, t_jdatatreeitem *, unsigned char)
{
    ++g_selects;
    auto *x = reinterpret_cast<Owner *>(tree->t_owner);
    // The owner's pointer is cleared before the free; otherwise ownerFree would free the same tree
    // again.
    x->tree = nullptr;
    object_free(tree);
}
void selectFreesItem(t_jdatatree *, t_jdatatreeitem *item, unsigned char)
{
    ++g_selects;
    // Runs while the item's own row is still inside setSelected, so the row has to finish without
    // its item.
    object_free(item);
}

class DataTreeOwner : public DataTree {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base's of the same name and the test framework calls only this
        // one, so the base's setup is called by hand.
        DataTree::SetUpTestSuite();
        if (g_owner)
            return;
        g_owner = zov::toolkitboxes::newWidgetClass("testdatatreeowner", zov::asMethod(&ownerNew),
                                                    zov::asMethod(&ownerFree), sizeof(Owner), 0);
        class_addmethod(g_owner, zov::asMethod(&ownerNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), g_owner);
    }
};

TEST_F(DataTreeOwner, AnotherOwnersTreeStartsEmptyAndTakesARootItem)
{
    auto *x = reinterpret_cast<Owner *>(makeBox("testdatatreeowner"));
    ASSERT_NE(x, nullptr);
    t_jdatatreeitem *early = jdatatreeitem_new(gensym("early"), nullptr);
    // Before any view exists the tree has no component to take the item, so the call changes
    // nothing and the item stays the test's to free.
    jdatatree_setrootitem(x->tree, early);
    EXPECT_EQ(x->tree->t_root, nullptr) << "no component yet";
    object_free(early);
    // The new view sends "newpatcherview" to the box, and ownerNewView passes it on, which creates
    // the tree's component.
    newView();
    DataTreeComponent *c = x->tree->t_component.getComponent();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getRootItem(), nullptr);
    t_jdatatreeitem *root = jdatatreeitem_new(gensym("top"), nullptr);
    jdatatree_setrootitem(x->tree, root);
    EXPECT_EQ(x->tree->t_root, root);
    EXPECT_EQ(c->getRootItem(), root->i_component);
    // Setting null takes the root away together with its row, so root must not be used after this
    // line.
    jdatatree_setrootitem(x->tree, nullptr);
    EXPECT_EQ(x->tree->t_root, nullptr);
    EXPECT_EQ(c->getRootItem(), nullptr);
    EXPECT_EQ(dataTreeCountLines(consoleTexts(), "freeing jdatatreeitem"), 1) << "the replaced root went with its row";
}

TEST_F(DataTreeOwner, CallbacksMayFreeTheTreeOrTheirItem)
{
    for (auto callback : {&selectFreesTree, &selectFreesItem}) {
        g_selects = 0;
        auto *x = reinterpret_cast<Owner *>(makeBox("testdatatreeowner"));
        x->tree->t_callbacks.select = callback;
        t_object *view = newView();
        DataTreeComponent *c = x->tree->t_component.getComponent();
        ASSERT_NE(c, nullptr);
        t_jdatatreeitem *root = jdatatreeitem_new(gensym("top"), nullptr);
        t_jdatatreeitem *child = jdatatreeitem_new(gensym("child"), nullptr);
        // The child is hung under the root before the root is handed over, so the tree takes both
        // at once.
        root->i_component->addSubItem(child->i_component);
        jdatatree_setrootitem(x->tree, root);
        DataTreeItemComponent *row = child->i_component;
        row->setSelected(true, true);
        // The row is still there although its item or tree was freed in the line above.
        // Deselecting it would call select a second time if the row still held the old pointers.
        row->setSelected(false, true);
        EXPECT_EQ(g_selects, 1) << "nothing is called after the callback freed what it was given";
        (void)shot(c);
        object_free(view);
    }
}

} // namespace
} // namespace zovtest

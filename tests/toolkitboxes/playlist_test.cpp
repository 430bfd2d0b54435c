/* The drag list: rows by the owner's count, the owner painting them, selection, the rows'
   mouse messages, where a drop between rows lands, and internal drags asked about only with a
   live drag object. */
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
    t_jbox box;
    t_object *list;
};

long g_count = 3;
std::vector<std::string> g_told;
t_class *g_ownerClass = nullptr;

void *ownerNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<Owner *>(zov::toolkitboxes::newWidgetBox(g_ownerClass, argc, argv, &d));
    if (!x)
        return nullptr;
    t_atom a[2] = {zov::objectAtom(x), zov::longAtom(0)};
    x->list = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("draglist"), 2, a));
    jbox_ready(&x->box);
    return x;
}
void ownerFree(Owner *x)
{
    if (x->list)
        object_free(x->list);
    jbox_free(&x->box);
}
void ownerNewView(Owner *x, t_object *view) { object_method(x->list, gensym("newpatcherview"), view); }
void ownerFreeView(Owner *x, t_object *view) { object_method(x->list, gensym("freepatcherview"), view); }
t_atom_long ownerCount(Owner *) { return g_count; }
void ownerPaint(Owner *, t_object *view, t_atom_long, t_atom_long, double width, double height)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    jgraphics_set_source_rgba(g, 1, 0, 0, 1);
    jgraphics_rectangle(g, 2, 2, width - 4, height - 4);
    jgraphics_fill(g);
}
void ownerSelected(Owner *, t_atom_long index) { g_told.push_back("itemselected " + std::to_string(index)); }
void ownerMouseDown(Owner *, t_atom_long index, double *point, double *, long *)
{
    g_told.push_back("itemmousedown " + std::to_string(index) + " y " + std::to_string(static_cast<int>(point[1])));
}
t_atom_long ownerDragDescription(Owner *, t_atom_long, t_symbol **name, t_symbol **role)
{
    *name = gensym("row.wav");
    *role = gensym("audiofile");
    return 1;
}
t_atom_long ownerAcceptsDrag(Owner *, void *, void *, t_object *)
{
    g_told.push_back("item_acceptsdrag");
    return 1;
}

class Playlist : public ToolkitBoxTest {
protected:
    static void SetUpTestSuite()
    {
        ToolkitBoxTest::SetUpTestSuite();
        if (g_ownerClass)
            return;
        t_class *c = zov::toolkitboxes::newWidgetClass("testplaylistowner", zov::asMethod(&ownerNew),
                                                        zov::asMethod(&ownerFree), sizeof(Owner), 0);
        class_addmethod(c, zov::asMethod(&ownerNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerCount), "getnumitems", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerPaint), "paintitem", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerSelected), "itemselected", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerMouseDown), "itemmousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerAcceptsDrag), "item_acceptsdrag", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&ownerDragDescription), "getdragdescription", ATOM_NOTCALLABLE, 0);
        class_register(gensym("box"), c);
        g_ownerClass = c;
    }
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        g_count = 3;
        g_told.clear();
        t_jbox *b = make(R"({"zovclass": "testplaylistowner", "patching_rect": [0, 0, 200, 150]})");
        ASSERT_NE(b, nullptr);
        owner = reinterpret_cast<Owner *>(b);
        view = newView();
        list = reinterpret_cast<t_draglist *>(owner->list)->d_list.getComponent();
        ASSERT_NE(list, nullptr);
        list->setBounds(0, 0, 200, 150);
    }
    /* The tree places its rows' components on the message loop: pumped until every row has
       one at its place (the bound is a hang guard only). */
    void settle()
    {
        juce::Component *rows = list->getTree().getViewport()->getViewedComponent();
        const int count = list->itemCount(), height = static_cast<int>(list->getRowHeight());
        auto placed = [&] {
            if (!rows || rows->getNumChildComponents() != count)
                return false;
            for (int i = 0; i < count; ++i)
                if (rows->getChildComponent(i)->getY() != i * height)
                    return false;
            return true;
        };
        for (int i = 0; i < 1000 && !placed(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    juce::Image shot()
    {
        settle();
        return list->createComponentSnapshot(list->getLocalBounds(), true, 1.0f);
    }

    Owner *owner = nullptr;
    t_object *view = nullptr;
    PlaylistComponent *list = nullptr;
};

TEST_F(Playlist, RowsFollowTheOwnersCount)
{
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
    EXPECT_EQ(first.getPixelAt(100, 45), red) << "the second row painted by the owner";
    const juce::Colour line = first.getPixelAt(100, 30);
    EXPECT_NE(line, red) << "a separator between the rows";
    EXPECT_EQ(first.getPixelAt(100, 60), line);
    // Another row height moves the rows and the lines; the same height changes nothing.
    sendFloat(owner->list, "size", 20.0);
    const juce::Image smaller = shot();
    EXPECT_EQ(smaller.getPixelAt(100, 40), line);
    EXPECT_EQ(smaller.getPixelAt(100, 30), red);
    sendFloat(owner->list, "size", 20.0);
    EXPECT_EQ(list->getRowHeight(), 20);
    // No items: only the background and the lines.
    g_count = 0;
    object_method(owner->list, gensym("refresh"));
    const juce::Image empty = shot();
    EXPECT_NE(empty.getPixelAt(100, 30), red);
    EXPECT_EQ(empty.getPixelAt(100, 40), line);
}

TEST_F(Playlist, SelectionAndPressesAreToldToTheOwner)
{
    juce::TreeViewItem *second = list->getRoot()->getSubItem(1);
    ASSERT_NE(second, nullptr);
    second->setSelected(true, true);
    second->setSelected(false, true);
    EXPECT_EQ(g_told, (std::vector<std::string>{"itemselected 1", "itemselected 0"}));
    g_told.clear();
    settle();
    juce::Component *rows = list->getTree().getViewport()->getViewedComponent();
    ASSERT_NE(rows, nullptr);
    const juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float>(50, 70),
                                 juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, rows, rows,
                                 juce::Time::getCurrentTime(), juce::Point<float>(50, 70), juce::Time::getCurrentTime(),
                                 1, false);
    list->mouseDown(press);
    EXPECT_EQ(g_told, (std::vector<std::string>{"itemmousedown 2 y 10"})) << "the third row, 10 below its top";
}

TEST_F(Playlist, ADropBetweenRowsLandsByTheTreeOrTheLastRelease)
{
    struct Case {
        int treeIndex, items, releaseY;
        int landsAt;
    } cases[] = {{2, 5, 0, 2}, {0, 0, 100, 0}, {0, 5, 16, 5}, {0, 5, 15, 0}, {0, 5, 3, 0}};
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
    ASSERT_NE(jdrag_fromstring(dragged.toString().toRawUTF8()), nullptr);
    EXPECT_TRUE(row->isInterestedInDragSource({dragged, nullptr, {}}));
    EXPECT_EQ(g_told, std::vector<std::string>{"item_acceptsdrag"});
}

} // namespace
} // namespace zovtest

/* The drag list of 10,000 items, painted into software images (no X server): rebuilding its
   rows from the owner's count, and one scroll step (a page down, with the paint of the whole
   view), beside a plain juce::TreeView of 10,000 items of the same height doing the same.
   The owner paints nothing (a view made here has no patcher view's drawing context), so the
   figures are the list's own cost: its items, its row contexts, its background and separator
   lines; the plain tree fills an opaque background too. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "treeviewsteps.h"
#include "toolkit/boxes/playlist.h"

namespace {

constexpr int kItems = 10000;
constexpr int kWidth = 400;
constexpr int kHeight = 600;

struct Owner {
    t_object ob;
};

struct View {
    t_object ob;
    juce::Component *holder;
};

t_atom_long ownerCount(Owner *) { return kItems; }
void ownerPaint(Owner *, t_object *, t_atom_long, t_atom_long, double, double) {}
void setContained(View *x, t_object *, juce::Component *c) { x->holder->addAndMakeVisible(c); }

struct World {
    World()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        draglist_initclass();
        t_class *owner = class_new("bench_playlist_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addmethod(owner, zov::asMethod(&ownerCount), "getnumitems", ATOM_NOTCALLABLE, 0);
        class_addmethod(owner, zov::asMethod(&ownerPaint), "paintitem", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), owner);
        ownerClass = owner;
        t_class *view = class_new("bench_playlist_view", nullptr, nullptr, sizeof(View), nullptr, 0);
        class_addmethod(view, zov::asMethod(&setContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), view);
        viewClass = view;
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_class *ownerClass;
    t_class *viewClass;
};

World &world()
{
    static World *const w = new World;
    return *w;
}

/* A drag list shown in a holder of the view's size. */
struct Shown {
    Shown()
    {
        World &w = world();
        owner = static_cast<t_object *>(object_alloc(w.ownerClass));
        view = static_cast<View *>(object_alloc(w.viewClass));
        view->holder = &holder;
        holder.setSize(kWidth, kHeight);
        t_atom a[2] = {zov::objectAtom(owner), zov::longAtom(0)};
        list = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("draglist"), 2, a));
        object_method(list, gensym("newpatcherview"), view);
        component = reinterpret_cast<t_draglist *>(list)->d_list.getComponent();
        component->setBounds(holder.getLocalBounds());
        zovbench::settleTree();
    }
    ~Shown()
    {
        holder.deleteAllChildren();
        object_free(list);
        object_free(view);
        object_free(owner);
    }
    juce::Component holder;
    t_object *owner;
    View *view;
    t_object *list;
    zov::toolkitboxes::PlaylistComponent *component;
};

struct PlainItem : juce::TreeViewItem {
    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 30; }
    void paintItem(juce::Graphics &, int, int) override {}
};

struct PlainRoot : juce::TreeViewItem {
    bool mightContainSubItems() override { return true; }
};

struct Plain {
    Plain()
    {
        rebuild();
        // Opaque, as the drag list's own background is: both paint every pixel of the view.
        zovbench::showPlainTree(tree, root, juce::Colours::white, kWidth, kHeight);
    }
    ~Plain() { tree.setRootItem(nullptr); }
    void rebuild()
    {
        root.clearSubItems();
        for (int i = 0; i < kItems; ++i)
            root.addSubItem(new PlainItem());
        root.treeHasChanged();
    }
    PlainRoot root;
    juce::TreeView tree;
};

void BM_DragListRebuild(benchmark::State &state)
{
    Shown shown;
    for (auto _ : state)
        shown.component->regenerateTree();
}
BENCHMARK(BM_DragListRebuild)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_TreeViewRebuild(benchmark::State &state)
{
    Plain plain;
    for (auto _ : state)
        plain.rebuild();
}
BENCHMARK(BM_TreeViewRebuild)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_DragListScrollStep(benchmark::State &state)
{
    Shown shown;
    zovbench::pageDownSteps(state, *shown.component->getTree().getViewport(), *shown.component);
}
BENCHMARK(BM_DragListScrollStep)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_TreeViewScrollStep(benchmark::State &state)
{
    Plain plain;
    zovbench::pageDownSteps(state, *plain.tree.getViewport(), plain.tree);
}
BENCHMARK(BM_TreeViewScrollStep)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();

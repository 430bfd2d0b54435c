/* The project view showing 5,000 items in six categories, painted into software images: the
   model's rows asked again ("refresh") and the view painted, and one scroll step (a page down,
   with the paint of the whole view), beside a plain juce::TreeView of the same header and item
   rows, open, painting the same texts. The model answers from arrays, so what is measured is
   the view's asking, building and painting. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "patcherlayers.h"
#include "projects/windows/projectview.h"
#include "projects/windows/projectwindows.h"
#include "treeviewsteps.h"
#include "zov/dictionary.h"

namespace {

// The width and height are repeated as numbers in the box's patching_rect in World; change them
// together.
constexpr int kWidth = 300;
constexpr int kHeight = 600;
constexpr int kCategories = 6;
// Dealt out in turn over six categories, 5,000 items give the first two 834 each and the other
// four 833.
constexpr int kItems = 5000;

// Indexed by category number and read by both the model and the plain tree, so the two show the
// same headers in the same order.
const char *const kHeaders[kCategories] = {"Patchers", "Media", "Code", "Data", "Externals", "Other"};

// Holds no data of its own: the functions below ignore the object and answer from benchItems and
// kHeaders. The object header comes first because the object system handles the instance as a
// t_object.
struct BenchModel {
    t_object ob;
};

// The symbols are made on the first call and kept, so later questions about items cost an array
// access and no name building.
std::vector<std::vector<t_symbol *>> &benchItems()
{
    static std::vector<std::vector<t_symbol *>> items = [] {
        std::vector<std::vector<t_symbol *>> made(kCategories);
        for (int i = 0; i < kItems; ++i)
            made[static_cast<std::size_t>(i % kCategories)].push_back(
                gensym(("item" + std::to_string(i) + ".zovpat").c_str()));
        return made;
    }();
    return items;
}

// A reference is the category number plus one, carried in a pointer, so that category 0 does not
// look like null. Reference 1 is category 0, and a null reference comes out as -1.
long benchCategory(void *reference) { return static_cast<long>(reinterpret_cast<t_ptr_int>(reference)) - 1; }

long benchNumCategories(BenchModel *) { return kCategories; }
void *benchReference(BenchModel *, long i) { return reinterpret_cast<void *>(static_cast<t_ptr_int>(i + 1)); }
long benchNumItems(BenchModel *, void *r)
{
    const long c = benchCategory(r);
    // A null or foreign reference falls outside the range and counts as an empty category.
    return c >= 0 && c < kCategories ? static_cast<long>(benchItems()[static_cast<std::size_t>(c)].size()) : 0;
}
// Nothing is checked here: the reference must come from benchReference and i must be below what
// benchNumItems answered for it.
void benchItem(BenchModel *, void *r, long i, t_symbol **name, t_symbol **kind, long *flags)
{
    *name = benchItems()[static_cast<std::size_t>(benchCategory(r))][static_cast<std::size_t>(i)];
    *kind = gensym("patcher");
    *flags = 2 | 4;
}
// The caller's buffer must hold 256 bytes, and the reference must be a valid one, as for
// benchItem.
void benchHeader(BenchModel *, void *r, char *text) { std::snprintf(text, 256, "%s", kHeaders[benchCategory(r)]); }

t_object *newBenchModel()
{
    // The class is built and registered once, on the first call; each call then allocates a new
    // instance of it.
    static t_class *c = [] {
        // The class has no constructor or free function, so instances come straight from
        // object_alloc.
        t_class *k = class_new("benchprojectmodel", nullptr, nullptr, sizeof(BenchModel), nullptr, 0);
        class_addmethod(k, zov::asMethod(&benchNumCategories), "getnumcategories", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&benchReference), "getcategoryreference", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&benchNumItems), "getnumitemsforcategory", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&benchItem), "getitemincategory", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&benchHeader), "getcategoryheadername", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// The surroundings the view needs, built in dependency order: the layers, JUCE, the view's
// classes, a patcher, the box in it and the model.
struct World {
    World()
    {
        zovbench::startPatcherLayers();
        // Created in the body and not as a plain member, because it has to come after
        // startPatcherLayers and before any JUCE component exists.
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        zov::projectwindows::registerClasses();
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        t_dictionary *d = dictionary_fromjson(R"({"zovclass": "projectview", "patching_rect": [0, 0, 300, 600]})");
        // The box description travels as an object inside an atom, and the new box comes back the
        // same way in result.
        t_atom a = zov::objectAtom(d), result{};
        jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
        box = static_cast<t_projectview *>(atom_getobj(&result));
        model = newBenchModel();
        object_attr_setobj(box, gensym("model"), model);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_jpatcher *patcher;
    t_projectview *box;
    t_object *model;
};

World &world()
{
    // Never deleted, so JUCE is not shut down among the static destructors at exit. The benchmarks
    // that use it share one box and one model.
    static World *const w = new World;
    return *w;
}

/* The view's component as a patcher view holds it, the box pointing at it. */
struct Shown {
    // Calling world() for the argument also ensures that JUCE is running before the component is
    // constructed.
    Shown() : component(world().box, nullptr)
    {
        // The refresh message goes to the box, so the box must know the component and its root.
        // There is one box, so only one Shown may be alive at a time.
        world().box->pv_component = &component;
        world().box->pv_root = component.root();
        component.setSize(kWidth, kHeight);
        zovbench::settleTree();
    }
    ~Shown()
    {
        // The destructor body runs before the member is destroyed, so the box never keeps a
        // pointer to a dead component.
        world().box->pv_component = nullptr;
        world().box->pv_root = nullptr;
    }
    zov::projectwindows::ProjectViewComponent component;
};

// Serves as root, header and item alike; the header flag decides whether it can hold rows and how
// it is painted.
struct PlainRow : juce::TreeViewItem {
    PlainRow(const juce::String &t, bool header) : text(t), header(header) {}
    bool mightContainSubItems() override { return header; }
    // At 24 pixels a row, the 600-pixel view shows 25 rows.
    int getItemHeight() const override { return 24; }
    void paintItem(juce::Graphics &g, int width, int height) override
    {
        g.fillAll(header ? juce::Colour(0xff3a3a3a) : getRowNumberInTree() % 2 ? juce::Colour(0xff2b2b2b)
                                                                                 : juce::Colour(0xff333333));
        g.setColour(juce::Colour(233, 233, 233));
        g.setFont(juce::Font(header ? 15.0f : 13.0f, header ? juce::Font::bold : juce::Font::plain));
        // Items start 32 pixels in and headers 4, both with the same text width; the last argument
        // shortens long names with an ellipsis.
        g.drawText(text, header ? 4 : 32, 0, width - 32, height, juce::Justification::centredLeft, true);
    }
    juce::String text;
    bool header;
};

struct Plain {
    Plain() { zovbench::showPlainTree(tree, root, juce::Colour(0xff2b2b2b), kWidth, kHeight); }
    // The tree does not own its root item, so the two are separated before either member is
    // destroyed.
    ~Plain() { tree.setRootItem(nullptr); }
    void rebuild()
    {
        // The parent row owns its sub-items: this deletes the old rows, and addSubItem takes over
        // the ones made with new below.
        root.clearSubItems();
        for (int c = 0; c < kCategories; ++c) {
            auto *header = new PlainRow(kHeaders[c], true);
            root.addSubItem(header);
            for (t_symbol *name : benchItems()[static_cast<std::size_t>(c)])
                header->addSubItem(new PlainRow(juce::String::fromUTF8(name->s_name), false));
        }
        root.treeHasChanged();
        // Back to the top, so that each paint covers the same rows.
        tree.getViewport()->setViewPosition(0, 0);
    }
    PlainRow root{"root", true};
    juce::TreeView tree;
};

void BM_ProjectViewRefreshedAndPainted(benchmark::State &state)
{
    Shown shown;
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        object_method(world().box, gensym("refresh"));
        zovbench::paintInto(shown.component, image);
        state.PauseTiming();
        // Reported so that a view that built no headers shows up as 0; read while the timer is
        // paused.
        state.counters["headers"] = shown.component.root()->getNumSubItems();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProjectViewRefreshedAndPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ProjectViewPlainTreeRebuiltAndPainted(benchmark::State &state)
{
    Plain plain;
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        // Each pass deletes and makes 5,006 rows, six of them headers, before the paint.
        plain.rebuild();
        zovbench::paintInto(plain.tree, image);
    }
}
BENCHMARK(BM_ProjectViewPlainTreeRebuiltAndPainted)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ProjectViewScrollStep(benchmark::State &state)
{
    Shown shown;
    // The rows are built and settled before the steps begin, so building them is not counted as
    // scrolling.
    object_method(world().box, gensym("refresh"));
    zovbench::settleTree();
    zovbench::pageDownSteps(state, *shown.component.tree().getViewport(), shown.component);
}
BENCHMARK(BM_ProjectViewScrollStep)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ProjectViewPlainTreeScrollStep(benchmark::State &state)
{
    Plain plain;
    plain.rebuild();
    zovbench::settleTree();
    zovbench::pageDownSteps(state, *plain.tree.getViewport(), plain.tree);
}
// Fifty pages of 25 rows cover 1,250 of the 5,006, so the steps do not run into the end of the
// list.
BENCHMARK(BM_ProjectViewPlainTreeScrollStep)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

BENCHMARK_MAIN();

/* The file browser's results grid, the Explorer's icon view and the play circles.
   - "GridRefresh1000": "refresh" of a results grid over 1,000 image results (1024 by 768 JPEG
     files, a 600-wide grid of 120-pixel cells) until every cell has its thumbnail, the picture
     cache emptied before each; beside "ViewportRefresh1000", a toolkit viewport of 1,000 image
     components whose thumbnails come from the toolkit's image file reader and `rescaled` (the
     aim: at most 1.5x). Both report ms per thumbnail.
   - "GridScrollFrame1000": one frame of scrolling the filled grid by a wheel step (40 pixels),
     the 600 by 400 viewport painted; beside "ViewportScrollFrame1000" (the aim: under 16 ms).
   - "PaletteRepaint1000" and "PaletteArrowStep1000": the icon palette over 1,000 icons in 20
     categories, repainted whole, and one arrow key with its repaint; beside "TreeRepaint1000"
     and "TreeArrowStep1000", a toolkit tree with one item per icon drawing the same pictures
     (the aim: at most 2x, and under 16 ms).
   - "PlayCircles100": 100 play circles given their next ring position and repainted, what each
     tick of a 5 Hz progress does; the counter is the share of one core at 5 Hz.
   The counters are inverted rates, which the report prints with an "s": "ms_per_thumbnail" is
   in milliseconds, "core_share_at_5Hz" a fraction of one core. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "benchhome.h"
#include "benchpaint.h"
#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/iconpalette.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/searchtext.h"
#include "browserui/results/photogrid.h"
#include "browserui/results/photogrid2.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "graphics/jsvg.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcherlayers.h"
#include "time/mainqueue.h"
#include "toolkit/lookandfeel.h"
#include "toolkit/playcirclecomponent.h"

namespace {

constexpr int kResults = 1000;
constexpr int kGridWidth = 600, kGridHeight = 400, kItemSize = 120, kWheelStep = 40;

/* Ten pictures of 1024 by 768, different enough that none decodes faster than the others. */
std::vector<juce::MemoryBlock> jpegPictures()
{
    std::vector<juce::MemoryBlock> out;
    juce::Random random(126);
    for (int k = 0; k < 10; ++k) {
        juce::Image image(juce::Image::RGB, 1024, 768, false);
        {
            juce::Graphics g(image);
            g.setGradientFill(juce::ColourGradient(juce::Colour(random.nextInt()).withAlpha(1.0f), 0, 0,
                                                   juce::Colour(random.nextInt()).withAlpha(1.0f), 1024, 768, false));
            g.fillAll();
            for (int i = 0; i < 400; ++i) {
                g.setColour(juce::Colour(random.nextInt()).withAlpha(0.6f));
                g.fillEllipse(random.nextFloat() * 1024, random.nextFloat() * 768, 8 + random.nextFloat() * 120,
                              8 + random.nextFloat() * 120);
            }
        }
        juce::MemoryOutputStream bytes;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality(0.85f);
        jpeg.writeImageToStream(image, bytes);
        out.push_back(bytes.getMemoryBlock());
    }
    return out;
}

/* The controller hands the results, a view takes the grid's component into a holder. */
struct Controller {
    t_object ob;
};
struct View {
    t_object ob;
};
std::vector<t_dictionary *> g_results;
juce::Component *g_holder = nullptr;

void c_count(Controller *, long *n) { *n = static_cast<long>(g_results.size()); }
t_dictionary *c_nth(Controller *, long i)
{
    return i >= 0 && i < static_cast<long>(g_results.size()) ? g_results[static_cast<std::size_t>(i)] : nullptr;
}
void c_selected(Controller *, long) {}
void v_setcontained(View *, t_object *, juce::Component *c)
{
    if (g_holder && c)
        g_holder->addAndMakeVisible(c);
}

struct World {
    World()
    {
        root = zovbench::startFilesInTemporaryHome();
        zovbench::startPatcherLayers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        look = std::make_unique<zov::toolkit::ZovLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(look.get());
        makePictureFolder();
        makeImageFiles();
        photogrid_initclass();
        iconpalette_initclass();
        t_dictionary *d = dictionary_sprintf("@defrect 0 0 800 600 @title bench");
        t_atom a;
        atom_setobj(&a, d);
        patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
        object_free(d);
        makeGrid();
        makePalette();
    }

    /* The interface pictures in the default folder, where the palette's icons are looked for. */
    void makePictureFolder()
    {
        const std::string folder = root + "/pictures";
        std::filesystem::create_directories(folder);
        for (const auto &entry : std::filesystem::directory_iterator(ZOV_BENCH_PICTURES))
            if (entry.path().extension() == ".svg") {
                std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
                pictures.push_back(entry.path().filename().string());
            }
        t_fsref ref{};
        if (zov::files::fsrefFromRealPath(folder, true, &ref))
            path_setdefault(path_fromfsref(&ref), 0);
        zov::graphics::installSvgSuffix();
    }

    void makeImageFiles()
    {
        imageFolder = root + "/images";
        std::filesystem::create_directories(imageFolder);
        const std::vector<juce::MemoryBlock> jpegs = jpegPictures();
        for (int i = 0; i < kResults; ++i) {
            const std::string name = "photo" + std::to_string(i) + ".jpg";
            const juce::File file(imageFolder + "/" + name);
            file.replaceWithData(jpegs[static_cast<std::size_t>(i) % jpegs.size()].getData(),
                                 jpegs[static_cast<std::size_t>(i) % jpegs.size()].getSize());
            files.push_back(file);
            t_dictionary *metadata = dictionary_new();
            dictionary_appendsym(metadata, gensym("path"), gensym(imageFolder.c_str()));
            t_dictionary *record = dictionary_new();
            dictionary_appendsym(record, gensym("filename"), gensym(name.c_str()));
            dictionary_appenddictionary(record, gensym("metadata"), reinterpret_cast<t_object *>(metadata));
            g_results.push_back(record);
        }
    }

    void makeGrid()
    {
        t_class *c = class_new("resultsbench_controller", nullptr, nullptr, sizeof(Controller), nullptr, 0);
        class_addmethod(c, zov::asMethod(&c_count), "results_count", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&c_nth), "getnthresult", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&c_selected), "results_itemselected", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        t_class *v = class_new("resultsbench_view", nullptr, nullptr, sizeof(View), nullptr, 0);
        class_addmethod(v, zov::asMethod(&v_setcontained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), v);
        controller = static_cast<t_object *>(object_alloc(c));
        gensym("resultsbench_controller")->s_thing = controller;
        view = static_cast<t_object *>(object_alloc(v));
        g_holder = &holder;
        holder.setSize(kGridWidth, kGridHeight);
        t_object *made = newobject_sprintf(patcher, "@zovclass photogrid @patching_rect 0 0 %d %d @itemsize %d "
                                                    "@kind imagefile @controllername resultsbench_controller",
                                           kGridWidth, kGridHeight, kItemSize);
        grid = made ? reinterpret_cast<t_photogrid *>(jbox_get_object(made)) : nullptr;
        if (grid)
            object_method(grid, gensym("newpatcherview"), view);
        if (zov::browserui::PhotoGrid2Component *component = gridComponent())
            component->setBounds(0, 0, kGridWidth, kGridHeight);
    }

    /* 1,000 palette records in 20 categories of 50, each with one of the interface pictures. */
    void makePalette()
    {
        std::string json = "{";
        for (int i = 0; i < kResults; ++i)
            json += std::string(i ? ", " : "") + "\"object" + std::to_string(i) + "\": {\"palette\": {\"category\": [\"Category" +
                    std::to_string(i % 20) + "\"], \"pic\": \"" +
                    pictures[static_cast<std::size_t>(i) % pictures.size()] + "\"}}";
        zov::browserui::objdataLoad(dictionary_fromjson((json + "}").c_str()));
        t_object *made = newobject_sprintf(patcher, "@zovclass iconpalette @patching_rect 0 0 400 800");
        palette = made ? jbox_get_object(made) : nullptr;
        paletteComponent =
            palette ? zov::browserui::newBoxComponent(reinterpret_cast<zov::browserui::BrowserBox *>(palette)) : nullptr;
        if (!paletteComponent)
            return;
        paletteComponent->setSize(400, 800);
        zov::browserui::ExplorerFilterState filter;
        object_method(palette, gensym("performfilter"), &zov::browserui::explorerFilter, &filter, 0L, 0L, nullptr);
    }

    zov::browserui::PhotoGrid2Component *gridComponent() const
    {
        return grid ? zov::browserui::photogridComponent(grid) : nullptr;
    }

    /* The grid's "refresh" run to its last cell. */
    bool refreshGrid()
    {
        zov::browserui::PhotoGrid2Component *component = gridComponent();
        if (!component)
            return false;
        object_method(grid, gensym("refresh"));
        for (int pass = 0; pass < 100 * kResults && component->getContent().getNumCells() < kResults; ++pass)
            sched_dequeue();
        return component->getContent().getNumCells() == kResults;
    }

    std::string root, imageFolder;
    std::vector<std::string> pictures;
    std::vector<juce::File> files;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<zov::toolkit::ZovLookAndFeel> look;
    t_object *patcher = nullptr;
    t_object *controller = nullptr;
    t_object *view = nullptr;
    juce::Component holder;
    t_photogrid *grid = nullptr;
    t_object *palette = nullptr;
    juce::Component *paletteComponent = nullptr;
};

World &world() { return zovbench::keptWorld<World>(); }

/* Every cell painted once, as scrolling through the whole grid would: each makes its thumbnail
   on its first paint. */
void paintEveryCell(juce::Component &content)
{
    juce::Image image(juce::Image::ARGB, kItemSize, kItemSize, true);
    for (juce::Component *cell : content.getChildren())
        zovbench::paintWhole(*cell, image);
}

/* Time per thumbnail in ms: the counter inverted, a thousandth of a result per iteration. */
void perThumbnail(benchmark::State &state)
{
    state.counters["ms_per_thumbnail"] =
        benchmark::Counter(kResults / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void GridRefresh1000(benchmark::State &state)
{
    World &w = world();
    zov::browserui::PhotoGrid2Component *component = w.gridComponent();
    if (!component) {
        state.SkipWithError("no grid");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        component->getContent().clear();
        zov::browserui::clearPhotoCache();
        state.ResumeTiming();
        if (!w.refreshGrid()) {
            state.SkipWithError("the refresh did not make every cell");
            return;
        }
        paintEveryCell(component->getContent());
    }
    perThumbnail(state);
}

/* The peer: one image component per file, its thumbnail read and rescaled to fit its cell. */
struct PeerGrid {
    PeerGrid() { viewport.setViewedComponent(&content, false); }
    void fill(const std::vector<juce::File> &files)
    {
        cells.clear();
        const int columns = kGridWidth / kItemSize;
        content.setSize(kGridWidth, (static_cast<int>(files.size()) + columns - 1) / columns * kItemSize);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const juce::Image picture = juce::ImageFileFormat::loadFrom(files[i]);
            const int side = kItemSize - 2;
            auto cell = std::make_unique<juce::ImageComponent>();
            if (picture.isValid())
                cell->setImage(picture.rescaled(side, side * picture.getHeight() / std::max(1, picture.getWidth()),
                                                juce::Graphics::mediumResamplingQuality));
            cell->setBounds(static_cast<int>(i) % columns * kItemSize, static_cast<int>(i) / columns * kItemSize,
                            kItemSize, kItemSize);
            content.addAndMakeVisible(*cell);
            cells.push_back(std::move(cell));
        }
        viewport.setBounds(0, 0, kGridWidth, kGridHeight);
    }
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<juce::ImageComponent>> cells;
};

void ViewportRefresh1000(benchmark::State &state)
{
    World &w = world();
    PeerGrid peer;
    for (auto _ : state) {
        peer.fill(w.files);
        paintEveryCell(peer.content);
    }
    perThumbnail(state);
}

/* Down a wheel step each frame, back to the top at the end. */
void scrollFrames(benchmark::State &state, juce::Viewport &viewport)
{
    juce::Image image(juce::Image::ARGB, kGridWidth, kGridHeight, true);
    const int end = viewport.getViewedComponent()->getHeight() - viewport.getViewHeight();
    int at = 0;
    for (auto _ : state) {
        at = at + kWheelStep > end ? 0 : at + kWheelStep;
        viewport.setViewPosition(0, at);
        zovbench::paintWhole(viewport, image);
    }
}

void GridScrollFrame1000(benchmark::State &state)
{
    World &w = world();
    zov::browserui::PhotoGrid2Component *component = w.gridComponent();
    if (!component || !w.refreshGrid()) {
        state.SkipWithError("no grid");
        return;
    }
    paintEveryCell(component->getContent());
    scrollFrames(state, *component);
}

void ViewportScrollFrame1000(benchmark::State &state)
{
    World &w = world();
    PeerGrid peer;
    peer.fill(w.files);
    scrollFrames(state, peer.viewport);
}

void PaletteRepaint1000(benchmark::State &state)
{
    World &w = world();
    if (!w.paletteComponent) {
        state.SkipWithError("no palette");
        return;
    }
    juce::Image image(juce::Image::ARGB, 400, 800, true);
    for (auto _ : state)
        zovbench::paintWhole(*w.paletteComponent, image);
}

/* Right along the first category's icons, back to its first at the end of the row. */
void PaletteArrowStep1000(benchmark::State &state)
{
    World &w = world();
    auto *palette = dynamic_cast<zov::browserui::ContainedComponent *>(w.paletteComponent);
    if (!palette || palette->getRoot().getNumSubItems() == 0) {
        state.SkipWithError("no palette");
        return;
    }
    auto *header = palette->getRoot().getSubItem(0);
    auto *row = header ? dynamic_cast<zov::browserui::PaletteItem *>(header->getSubItem(0)) : nullptr;
    if (!row) {
        state.SkipWithError("no palette row");
        return;
    }
    row->setSelected(true, true);
    row->setSelectedIndex(0);
    juce::Image image(juce::Image::ARGB, 400, 800, true);
    const juce::KeyPress right(juce::KeyPress::rightKey), left(juce::KeyPress::leftKey);
    bool forward = true;
    for (auto _ : state) {
        if (row->selectedIndex() <= 0)
            forward = true;
        else if (row->selectedIndex() >= row->getCategory().icons.size() - 1)
            forward = false;
        palette->keyPressed(forward ? right : left);
        zovbench::paintWhole(*w.paletteComponent, image);
    }
}

/* The peer: a header per category and under it one item per icon, drawing its picture and
   caption as the palette's cells do. */
class PeerIcon : public juce::TreeViewItem {
public:
    PeerIcon(juce::String c, juce::Drawable *d) : caption(std::move(c)), drawable(d) {}
    bool mightContainSubItems() override { return false; }
    int getItemHeight() const override { return 54; }
    void paintItem(juce::Graphics &g, int width, int height) override
    {
        if (isSelected())
            g.fillAll(juce::Colours::lightblue);
        if (drawable)
            drawable->drawWithin(g, {4.0f, 4.0f, 33.0f, 33.0f}, juce::RectanglePlacement::centred, 1.0f);
        g.setColour(juce::Colour(60, 60, 60));
        g.setFont(12.0f);
        g.drawText(caption, 44, 0, width - 44, height, juce::Justification::centredLeft);
    }
    juce::String caption;
    juce::Drawable *drawable;
};

class PeerHeader : public juce::TreeViewItem {
public:
    explicit PeerHeader(juce::String n) : name(std::move(n)) {}
    bool mightContainSubItems() override { return true; }
    int getItemHeight() const override { return 22; }
    void paintItem(juce::Graphics &g, int width, int height) override
    {
        g.setColour(juce::Colour(60, 60, 60));
        g.drawText(name, 0, 0, width, height, juce::Justification::centredLeft);
    }
    juce::String name;
};

class PeerRoot : public juce::TreeViewItem {
public:
    bool mightContainSubItems() override { return true; }
    void paintItem(juce::Graphics &, int, int) override {}
};

struct PeerTree {
    explicit PeerTree(const std::vector<std::string> &pictures)
    {
        std::vector<PeerHeader *> headers;
        for (int c = 0; c < 20; ++c) {
            headers.push_back(new PeerHeader("Category" + juce::String(c)));
            root.addSubItem(headers.back());
            headers.back()->setOpen(true);
        }
        for (int i = 0; i < kResults; ++i)
            headers[static_cast<std::size_t>(i % 20)]->addSubItem(
                new PeerIcon("object" + juce::String(i),
                             jsvg_load_drawable(gensym(pictures[static_cast<std::size_t>(i) % pictures.size()].c_str()),
                                                nullptr)));
        tree.setRootItemVisible(false);
        tree.setSize(400, 800);
        root.setOpen(true);
        /* The tree lays its items out on a later message: given its root, it does so now. */
        tree.setRootItem(&root);
    }
    ~PeerTree() { tree.setRootItem(nullptr); }
    PeerRoot root;
    juce::TreeView tree;
};

void TreeRepaint1000(benchmark::State &state)
{
    PeerTree peer(world().pictures);
    juce::Image image(juce::Image::ARGB, 400, 800, true);
    for (auto _ : state)
        zovbench::paintWhole(peer.tree, image);
}

void TreeArrowStep1000(benchmark::State &state)
{
    PeerTree peer(world().pictures);
    juce::TreeViewItem *first = peer.root.getSubItem(0);
    first->getSubItem(0)->setSelected(true, true);
    juce::Image image(juce::Image::ARGB, 400, 800, true);
    const juce::KeyPress down(juce::KeyPress::downKey), up(juce::KeyPress::upKey);
    bool forward = true;
    for (auto _ : state) {
        juce::TreeViewItem *selected = peer.tree.getSelectedItem(0);
        if (selected == first->getSubItem(0))
            forward = true;
        else if (selected == first->getSubItem(first->getNumSubItems() - 1))
            forward = false;
        peer.tree.keyPressed(forward ? down : up);
        zovbench::paintWhole(peer.tree, image);
    }
}

void PlayCircles100(benchmark::State &state)
{
    world();
    std::vector<std::unique_ptr<zov::toolkit::PlayCircleComponent>> circles;
    for (int i = 0; i < 100; ++i) {
        circles.push_back(std::make_unique<zov::toolkit::PlayCircleComponent>());
        circles.back()->setSize(22, 22);
        circles.back()->setState(1);
    }
    juce::Image image(juce::Image::ARGB, 22, 22, true);
    double progress = 0;
    for (auto _ : state) {
        progress = progress >= 1.0 ? 0.0 : progress + 0.01;
        for (auto &circle : circles) {
            circle->setProgress(progress);
            zovbench::paintWhole(*circle, image);
        }
    }
    /* Five ticks a second: the share of one core is five times a tick's time. */
    state.counters["core_share_at_5Hz"] =
        benchmark::Counter(1 / 5.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(GridRefresh1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ViewportRefresh1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GridScrollFrame1000)->Unit(benchmark::kMillisecond);
BENCHMARK(ViewportScrollFrame1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaletteRepaint1000)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeRepaint1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaletteArrowStep1000)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeArrowStep1000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayCircles100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

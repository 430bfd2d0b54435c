/* The inspector, painted into a software image (no X server: the drawing its window's peer
   does), each beside a table or slider made of toolkit parts alone.
   - "Select": two boxes of different classes selected in a 1,000-box patcher (alternately two
     such pairs), the inspector controller re-reading the selection and rebuilding its box, its
     table shown and painted; beside a juce::TableListBox whose model is refilled with the same
     rows' texts and painted.
   - "Filter": one keystroke in the filter over an object of 1,000 attributes (the text grows
     and shrinks by a character in turn), the All view chosen again and painted; beside 1,000
     strings filtered with String::containsIgnoreCase into a TableListBox, painted.
   - "Drag": a 100-step number drag in a value cell over two boxes, each step set and the table
     row it redraws painted, as one undoable step; beside a juce::Slider dragged as far whose
     listener repaints two components. The time is per drag: a step is a hundredth of it. The counter "undo_steps"
     is the steps the patcher's history gained per drag (1 when the drag is one step). */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/jsonreader.h"
#include "dataviewclient.h"
#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "zov/dictionaryattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "panels/inspector/inspectorbox.h"
#include "panels/inspector/inspectorcontroller.h"
#include "panels/inspector/inspectorinternal.h"
#include "panels/inspector/inspectorstartup.h"
#include "patcherlayers.h"
#include "toolkit/dataview/sectionedtable.h"

namespace {

// Even and odd positions in this run of boxes take the two inspected classes in turn.
constexpr int kBoxes = 1000;
constexpr int kAttributes = 1000;
constexpr int kSteps = 100;
// Size in pixels of both the inspector's view and its peer tables, so that the two sides paint
// equal areas. At the peer's 24-pixel rows, 600 pixels show 25 rows.
constexpr int kWidth = 400;
constexpr int kHeight = 600;

/* Two box classes with attributes of several kinds, as user-interface objects have. */
struct InspectedBox {
    // Must stay the first member: the object pointer from object_alloc is used both as an
    // InspectedBox and as the box at its head.
    t_jbox box;
    t_atom_long size;
    double level;
    t_symbol *mode;
    t_atom_long steps;
    double range[2];
    // How many elements of range are in use. The range attribute is registered with the offset of
    // this field, so it must stay within the array's two.
    long rangecount;
};

// Both are filled in by World's constructor before it makes the patcher, because inspectedNew
// reads them to choose the class of each box.
t_class *g_dial = nullptr;
t_class *g_slider = nullptr;

// One constructor serves both classes: the name it is called with picks the class, and any name
// but the slider's gives a dial. The first argument atom holds the box's dictionary.
void *inspectedNew(t_symbol *s, long argc, t_atom *argv)
{
    t_class *c = s == gensym("benchinspectslider") ? g_slider : g_dial;
    auto *x = static_cast<InspectedBox *>(object_alloc(c));
    if (!x)
        return nullptr;
    // A box that fails to initialise is freed here and null returned, so the caller never receives
    // a half-made object.
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN | JBOX_COLOR, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    // Defaults go in before the dictionary is read, so that values saved in it win over them.
    // Setting them afterwards would overwrite what was saved.
    x->mode = gensym("low");
    x->rangecount = 2;
    attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv)));
    // Comes last, once the fields and attributes hold their starting values.
    jbox_ready(&x->box);
    return x;
}

// Only the box part needs releasing; the fields added after it are plain numbers and a symbol.
void inspectedFree(InspectedBox *x) { jbox_free(&x->box); }

// Registers one of the two classes. Both have size and level; a dial adds mode, an enumeration,
// while a slider adds steps and a two-element range. A selection of one of each therefore has
// shared attributes as well as some that belong to one box alone.
t_class *inspectedClass(const char *name, bool dial)
{
    t_class *c = class_new(name, zov::asMethod(&inspectedNew), zov::asMethod(&inspectedFree), sizeof(InspectedBox),
                           nullptr, ATOM_VARLIST, 0);
    // Makes the constructor receive a dictionary, which inspectedNew relies on when it takes an
    // object out of its first atom.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_DRAWFIRSTIN | JBOX_COLOR);
    class_addattr(c, attr_offset_new("size", gensym("long"), 0, nullptr, nullptr, offsetof(InspectedBox, size)));
    // The same attribute carries a different label in each class, so a mixed selection meets two
    // labels for one name.
    t_atom label = zov::symbolAtom(gensym(dial ? "Dial Size" : "Slider Size"));
    class_attr_addattr_atoms(c, "size", "label", gensym("symbol"), 0, 1, &label);
    class_addattr(c, attr_offset_new("level", gensym("float64"), 0, nullptr, nullptr, offsetof(InspectedBox, level)));
    if (dial) {
        class_addattr(c, attr_offset_new("mode", gensym("symbol"), 0, nullptr, nullptr, offsetof(InspectedBox, mode)));
        t_atom style = zov::symbolAtom(gensym("enum"));
        class_attr_addattr_atoms(c, "mode", "style", gensym("symbol"), 0, 1, &style);
        // The choices include "low", the value inspectedNew gives mode at the start.
        t_atom items[3] = {zov::symbolAtom(gensym("low")), zov::symbolAtom(gensym("mid")), zov::symbolAtom(gensym("high"))};
        class_attr_addattr_atoms(c, "mode", "enumvals", gensym("atom"), 0, 3, items);
    } else {
        class_addattr(c, attr_offset_new("steps", gensym("long"), 0, nullptr, nullptr, offsetof(InspectedBox, steps)));
        // The offset of the element count comes before the offset of the data; swapping them would
        // have the count read from the doubles.
        class_addattr(c, attr_offset_array_new("range", gensym("float64"), 2, 0, nullptr, nullptr,
                                               offsetof(InspectedBox, rangecount), offsetof(InspectedBox, range)));
    }
    class_register(gensym("box"), c);
    return c;
}

struct World {
    World()
    {
        zovbench::startPatcherLayers();
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/zov-inspector-bench-XXXXXX";
        // Points the configuration folder at a new empty one before editing starts, so that the
        // settings of whoever runs the benchmark neither affect the figures nor get changed. If no
        // folder can be made, the variable is left as it was.
        if (mkdtemp(folder))
            setenv("XDG_CONFIG_HOME", folder, 1);
        zov::editing::start();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        jinspector_initclass();
        // Both classes must exist before the patcher is built, since its boxes name them.
        g_dial = inspectedClass("benchinspectdial", true);
        g_slider = inspectedClass("benchinspectslider", false);
        viewClass = zovbench::dataViewHolderClass("bench_inspector_view");
        std::string boxes;
        // Writes each box as JSON, separated by commas, on a grid 40 boxes wide. Box 501 is odd,
        // so a slider, in column 21 of row 12, at x 1260 and y 360.
        for (int i = 0; i < kBoxes; ++i)
            boxes += std::string(i ? "," : "") + R"({"box": {"zovclass": ")" +
                     (i % 2 ? "benchinspectslider" : "benchinspectdial") + R"(", "id": "obj-)" + std::to_string(i) +
                     R"(", "patching_rect": [)" + std::to_string((i % 40) * 60) + ", " + std::to_string((i / 40) * 30) +
                     ", 50, 20]}}";
        patcher = zovbench::patcherOfBoxes(boxes);
        // Keeps the boxes in the patcher's own order, so the benchmarks can pick them by index
        // instead of walking the list.
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
            all.push_back(b);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_class *viewClass = nullptr;
    t_jpatcher *patcher = nullptr;
    std::vector<t_object *> all;
};

World &world()
{
    // Built on first use and never deleted, so neither the patcher nor the JUCE initialiser is
    // torn down while the program's statics are being destroyed. The benchmarks call this before
    // their loops, which keeps the set-up out of the timings.
    static World *const w = new World;
    return *w;
}

// Wraps box pointers as atoms, the form in which the inspector controller takes a selection. An
// empty list gives no atoms.
std::vector<t_atom> atomsOf(std::vector<t_object *> objects)
{
    std::vector<t_atom> atoms(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        atom_setobj(&atoms[i], objects[i]);
    return atoms;
}

/* The texts of every row of the inspector's table, as the peers show them. */
std::vector<juce::String> rowTexts(t_jinspector *x)
{
    std::vector<juce::String> texts;
    long count = 0;
    t_rowref *rows = nullptr;
    jdataview_getallrows(x->dv, &count, &rows);
    for (long i = 0; i < count; ++i) {
        // Name then value for each row, giving two strings a row; PlainRows depends on exactly
        // this layout.
        for (const char *column : {"name", "value"}) {
            // Starts empty, so a cell for which nothing is written gives an empty string. The 512
            // passed below must match this size.
            char buffer[512] = "";
            object_method(x, gensym("getcelltext"), gensym(column), rows[i], buffer, 512L);
            texts.emplace_back(buffer);
        }
    }
    // The row array was allocated for this caller, which has to free it.
    sysmem_freeptr(rows);
    return texts;
}

/* A two-column table of ready strings. */
struct PlainRows : juce::TableListBoxModel {
    // Two strings make one row, so 24 strings are 12 rows.
    int getNumRows() override { return static_cast<int>(texts.size() / 2); }
    void paintRowBackground(juce::Graphics &g, int row, int, int, bool) override
    {
        g.fillAll((row & 1) ? juce::Colour(0xff3d3d3d) : juce::Colour(0xff333333));
    }
    void paintCell(juce::Graphics &g, int row, int columnId, int w, int h, bool) override
    {
        g.setColour(juce::Colours::white);
        g.setFont(14.0f);
        // Column ids start at 1, hence the subtraction: row 3, column 2 reads string 3 * 2 + 2 - 1
        // = 7.
        g.drawText(texts[static_cast<size_t>(row * 2 + columnId - 1)], 4, 0, w - 4, h, juce::Justification::centredLeft,
                   true);
    }
    std::vector<juce::String> texts;
};

// The table keeps a pointer to the model, so the model must outlive it. Callers declare the model
// first, which destroys it last.
std::unique_ptr<juce::TableListBox> plainTable(PlainRows &model)
{
    auto table = std::make_unique<juce::TableListBox>("", &model);
    table->getHeader().addColumn("Setting", 1, kWidth / 2);
    table->getHeader().addColumn("Value", 2, kWidth / 2);
    // Hides the header, leaving the whole height to rows.
    table->setHeaderHeight(0);
    table->setRowHeight(24);
    table->setBounds(0, 0, kWidth, kHeight);
    return table;
}

void Select(benchmark::State &state)
{
    World &w = world();
    // Two separate pairs, so that each iteration brings a selection that differs from the one
    // before and cannot be answered by leaving the table as it is.
    const std::vector<t_atom> pairs[2] = {atomsOf({w.all[0], w.all[1]}), atomsOf({w.all[500], w.all[501]})};
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    long rows = 0;
    int turn = 0;
    for (auto _ : state) {
        const std::vector<t_atom> &pair = pairs[turn++ % 2];
        t_inspectorcontroller *x =
            inspectorcontroller_setup(nullptr, static_cast<long>(pair.size()), const_cast<t_atom *>(pair.data()), 0);
        if (!x || !x->inspector || !x->inspector->dv) {
            // SkipWithError does not leave the loop by itself; the break does.
            state.SkipWithError("no inspector was made");
            break;
        }
        // Made and destroyed within the iteration, so showing the table and taking it down are
        // both part of the measured time.
        zovbench::ShownDataView shown(x->inspector->dv, w.viewClass, kWidth, kHeight);
        if (!shown.component()) {
            state.SkipWithError("no table was shown");
            break;
        }
        zovbench::paintInto(*shown.component(), image);
        // Counting rows is only for the report, so the clock is stopped around it.
        state.PauseTiming();
        rows = jdataview_getnumrows(x->inspector->dv);
        state.ResumeTiming();
    }
    state.counters["rows"] = static_cast<double>(rows);
    // Sets the inspector up with no objects, so the next benchmark does not start from this
    // selection.
    inspectorcontroller_setup(nullptr, 0, nullptr, 0);
}
BENCHMARK(Select)->Unit(benchmark::kMillisecond);

void TableListBoxRepopulated(benchmark::State &state)
{
    World &w = world();
    const std::vector<t_atom> pair = atomsOf({w.all[0], w.all[1]});
    t_inspectorcontroller *x =
        inspectorcontroller_setup(nullptr, static_cast<long>(pair.size()), const_cast<t_atom *>(pair.data()), 0);
    if (!x || !x->inspector) {
        state.SkipWithError("no inspector was made");
        return;
    }
    // The texts are read once from a real inspector, so the peer shows the same strings. The
    // inspector is then emptied and takes no part in the timed loop.
    const std::vector<juce::String> texts = rowTexts(x->inspector);
    inspectorcontroller_setup(nullptr, 0, nullptr, 0);
    PlainRows model;
    auto table = plainTable(model);
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state) {
        model.texts = texts;
        // A JUCE list has to be told when its model's rows change; without this call it would go
        // on with its earlier row count.
        table->updateContent();
        zovbench::paintInto(*table, image);
    }
    state.counters["rows"] = static_cast<double>(model.getNumRows());
}
BENCHMARK(TableListBoxRepopulated)->Unit(benchmark::kMillisecond);

/* An inspector over one box of 1,000 attributes of its own, All view, shown. */
struct ManyAttributes {
    ManyAttributes()
    {
        World &w = world();
        box = w.all[2];
        for (int i = 0; i < kAttributes; ++i) {
            // Each attribute's value is its own index, which the peer table imitates in its second
            // column.
            t_atom value = zov::longAtom(i);
            object_addattr_atoms(box, ("attr_" + std::to_string(i)).c_str(), gensym("long"), 0, 1, &value);
        }
        t_atom a;
        atom_setobj(&a, box);
        x = inspectorcontroller_setup(nullptr, 1, &a, 0);
        // If no inspector was made, shown stays null, which Filter checks before it starts.
        if (x && x->inspector) {
            inspectorcontroller_change_view(x, 3);
            shown = std::make_unique<zovbench::ShownDataView>(x->inspector->dv, w.viewClass, kWidth, kHeight);
        }
    }
    ~ManyAttributes()
    {
        // The view goes while the inspector it shows is still there, then the inspector is
        // emptied, and only then are the attributes deleted, so no row is left standing for a
        // deleted attribute. Removing them also gives later benchmarks the box as it was.
        shown.reset();
        inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        for (int i = 0; i < kAttributes; ++i)
            object_deleteattr(box, gensym(("attr_" + std::to_string(i)).c_str()));
    }
    t_object *box = nullptr;
    t_inspectorcontroller *x = nullptr;
    std::unique_ptr<zovbench::ShownDataView> shown;
};

void Filter(benchmark::State &state)
{
    ManyAttributes many;
    if (!many.shown || !many.shown->component()) {
        state.SkipWithError("no table was shown");
        return;
    }
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    // Taken before any search, so the counter reports the size of the full table and not of a
    // filtered one.
    const long before = jdataview_getnumrows(many.x->inspector->dv);
    int turn = 0;
    for (auto _ : state) {
        // The first search is "attr_12", the next "attr_1", and so on, so every iteration changes
        // the filter.
        object_method(many.x, gensym("performsearch"), gensym(turn++ % 2 ? "attr_1" : "attr_12"));
        zovbench::paintInto(*many.shown->component(), image);
    }
    state.counters["rows"] = static_cast<double>(before);
}
BENCHMARK(Filter)->Unit(benchmark::kMillisecond);

void TableListBoxFiltered(benchmark::State &state)
{
    std::vector<juce::String> names;
    for (int i = 0; i < kAttributes; ++i)
        names.push_back("attr_" + juce::String(i));
    PlainRows model;
    auto table = plainTable(model);
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    int turn = 0;
    for (auto _ : state) {
        // "attr_12" matches 11 names (12 and 120 to 129) and "attr_1" matches 111 (1, 10 to 19 and
        // 100 to 199), so the row count swings between the two at each turn.
        const juce::String filter = turn++ % 2 ? "attr_1" : "attr_12";
        model.texts.clear();
        for (int i = 0; i < kAttributes; ++i)
            if (names[static_cast<size_t>(i)].containsIgnoreCase(filter)) {
                model.texts.push_back(names[static_cast<size_t>(i)]);
                model.texts.push_back(juce::String(i));
            }
        table->updateContent();
        zovbench::paintInto(*table, image);
    }
}
BENCHMARK(TableListBoxFiltered)->Unit(benchmark::kMillisecond);

// Counts the steps that can be undone by undoing them all, then redoes as many to bring the
// patcher back. This alters the patcher while it runs, so it belongs outside timed code.
long historySteps(t_object *controller)
{
    long n = 0;
    // The limit ends the loop even if the controller goes on reporting something to undo.
    while (jpatchercontroller_canundo(controller) && n < 100000) {
        jpatchercontroller_undo(controller);
        n++;
    }
    for (long i = 0; i < n; ++i)
        jpatchercontroller_redo(controller);
    return n;
}

void Drag(benchmark::State &state)
{
    World &w = world();
    const std::vector<t_atom> pair = atomsOf({w.all[0], w.all[2]});
    t_inspectorcontroller *x =
        inspectorcontroller_setup(nullptr, static_cast<long>(pair.size()), const_cast<t_atom *>(pair.data()), 0);
    // Both boxes have a size attribute, so one row edits the two together.
    t_attreditor *row = x && x->inspector ? zov::inspector::findRow(x->inspector, gensym("size")) : nullptr;
    zovbench::ShownDataView shown(x && x->inspector ? x->inspector->dv : nullptr, w.viewClass, kWidth, kHeight);
    if (!row || !shown.component()) {
        state.SkipWithError("no size row was shown");
        return;
    }
    t_object *controller = jpatcher_get_controller(reinterpret_cast<t_object *>(w.patcher));
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    t_object *dv = x->inspector->dv;
    // The row's editor pointer itself serves as the row reference in the table calls below.
    const auto ref = reinterpret_cast<t_rowref>(row);
    /* A step's frame is what its redraw covers: the edited row. */
    void *section = nullptr;
    const long index = jdataview_row2id(dv, ref, &section);
    juce::Component *rowComponent =
        shown.component()->getTable()->getSectionRowComponent(section, static_cast<int>(index));
    if (!rowComponent) {
        state.SkipWithError("the size row is not on screen");
        return;
    }
    // The row's bounds are translated into the view's coordinates, because the clip is applied
    // while painting the whole view. This is a plain rectangle, so the loop no longer needs the
    // row's component.
    const juce::Rectangle<int> frame = shown.component()->getLocalArea(rowComponent, rowComponent->getLocalBounds());
    const long before = controller ? historySteps(controller) : 0;
    long drags = 0;
    for (auto _ : state) {
        // The begin and end calls bracket all 100 settings, which is what lets the history take
        // them as one step; undo_steps shows whether it did.
        jdataview_begincellchange(dv, gensym("value"), ref);
        for (int step = 0; step < kSteps; ++step) {
            // Adding the drag number keeps every setting a real change: the first drag runs from 0
            // to 99 and the second from 1 to 100, so no drag begins on the value the last one
            // ended with.
            t_atom value = zov::longAtom(step + drags);
            jdataview_setcellvalue(dv, gensym("value"), ref, 1, &value);
            juce::Graphics g(image);
            g.reduceClipRegion(frame);
            shown.component()->paintEntireComponent(g, true);
        }
        jdataview_endcellchange(dv, gensym("value"), ref);
        ++drags;
    }
    const long after = controller ? historySteps(controller) : 0;
    // The average gain per drag: 20 drags that add 20 steps give 1. With no drags it is 0, which
    // avoids dividing by zero.
    state.counters["undo_steps"] = drags ? static_cast<double>(after - before) / static_cast<double>(drags) : 0;
    inspectorcontroller_setup(nullptr, 0, nullptr, 0);
}
BENCHMARK(Drag)->Unit(benchmark::kMillisecond);

/* The peer: a slider whose listener repaints two components (the boxes the drag changes). */
struct Painted : juce::Component {
    void paint(juce::Graphics &g) override
    {
        g.fillAll(juce::Colours::darkgrey);
        g.setColour(juce::Colours::white);
        g.drawText(juce::String(value), getLocalBounds(), juce::Justification::centred);
    }
    int value = 0;
};

struct RepaintingListener : juce::Slider::Listener {
    void sliderValueChanged(juce::Slider *s) override
    {
        // Paints both components at once into the shared image, since there is no window to carry
        // out a deferred repaint. The image pointer must be set before the slider first changes.
        for (Painted *p : painted) {
            p->value = static_cast<int>(s->getValue());
            juce::Graphics g(*image);
            p->paintEntireComponent(g, true);
        }
    }
    std::vector<Painted *> painted;
    juce::Image *image = nullptr;
};

void SliderDragged(benchmark::State &state)
{
    // Called only for its side effect: it starts JUCE's GUI before the components below are made.
    world();
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    // The slider limits values to this range and does not notify its listener when the value stays
    // the same, so the top is set far above what a normal run of drags reaches.
    slider.setRange(0, 100000, 1);
    slider.setBounds(0, 0, kWidth, 24);
    Painted a, b;
    a.setBounds(0, 0, 50, 20);
    b.setBounds(0, 0, 50, 20);
    juce::Image image(juce::Image::ARGB, 50, 20, true);
    RepaintingListener listener;
    listener.painted = {&a, &b};
    listener.image = &image;
    slider.addListener(&listener);
    juce::Image sliderImage(juce::Image::ARGB, kWidth, 24, true);
    long drags = 0;
    for (auto _ : state) {
        slider.startedDragging();
        for (int step = 0; step < kSteps; ++step) {
            // Synchronous notification runs the listener before setValue returns, so the painting
            // of both components falls inside the step being timed.
            slider.setValue(step + drags, juce::sendNotificationSync);
            zovbench::paintInto(slider, sliderImage);
        }
        slider.stoppedDragging();
        ++drags;
    }
    // The listener is declared after the slider and so is destroyed first; removing it keeps the
    // slider from holding a dead pointer.
    slider.removeListener(&listener);
}
BENCHMARK(SliderDragged)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

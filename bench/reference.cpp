/* The reference list: 1,000 items in 9 sections (the nine categories of a class's reference,
   111 or 112 items each) in a "refbar" box's view component 250 by 600 pixels, beside a plain
   juce::ListBox of the same 1,000 names with a model that keeps the passing names in a vector.
   Three steps each: open (the categories built and the list loaded, as a view showing the box
   does), a filter per typed character (a word typed and taken back a character at a time,
   each step reloading the list), and a full repaint into an image. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "browserui/boxes/boxkit.h"
#include "docs/reference/refbar.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcherlayers.h"
#include "toolkit/lookandfeel.h"

namespace {

// Times a message-driven box against a toolkit list box on the same names. Both sides draw on one
// World, built by the first call to world() before any timed loop starts, so the box and whatever
// state it holds pass from one benchmark to the next. The box is driven by messages sent with its
// view component alive; the peer is driven by filter() followed by updateContent(). Both repaint
// benchmarks go through paint(), so the two are drawn and observed in the same way.
constexpr int kItems = 1000, kSections = 9, kWidth = 250, kHeight = 600;
const char *const kTyped = "setvalue";

// The stems repeat every 8 items, so the index is what makes a name unique: 0 gives "set0", 8
// gives "set8" and 10 gives "value10". The names go into the JSON unescaped, so a stem must not
// hold a quote or backslash.
std::string itemName(int i)
{
    static const char *const stems[] = {"set", "get", "value", "list", "bang", "int", "float", "clear"};
    return std::string(stems[i % 8]) + std::to_string(i);
}

std::string categoriesJson()
{
    static const char *const keys[kSections] = {"inlets", "outlets", "objargs", "methods", "attributes",
                                                "examples", "seealsos", "tags", "constructors"};
    std::string json = "{";
    for (int s = 0; s < kSections; ++s) {
        json += std::string(s ? "," : "") + "\"" + keys[s] + "\": {";
        bool first = true;
        // Striding by kSections deals the items out in turn, each index to exactly one section.
        // Section 0 takes 0, 9, ... 999, which is 112 items, and the others get 111, since 1000 =
        // 9 * 111 + 1.
        for (int i = s; i < kItems; i += kSections) {
            json += std::string(first ? "" : ",") + "\"" + itemName(i) + "\": {\"digest\": \"Sets the value " +
                    std::to_string(i) + "\"}";
            first = false;
        }
        json += "}";
    }
    return json + "}";
}

struct World {
    // The order matters: the toolkit must be up before the look is made, and the refbar class must
    // be registered before a patcher can hold a box of that class.
    World()
    {
        zovbench::startPatcherLayers();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        look = std::make_unique<zov::toolkit::ZovLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel(look.get());
        refbar_initclass();
        categories = dictionary_fromjson(categoriesJson().c_str());
        // The rectangle repeats kWidth and kHeight as literals, so a change of size has to be made
        // here too.
        patcher = zovbench::patcherOfBoxes(R"({"box": {"zovclass": "refbar", "patching_rect": [0, 0, 250, 600]}})");
        box = jpatcher_get_firstobject(patcher);
        for (int i = 0; i < kItems; ++i)
            names.add(itemName(i));
    }
    // Members are destroyed in reverse order, so the look goes while the toolkit that gui keeps
    // running is still there.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<zov::toolkit::ZovLookAndFeel> look;
    t_dictionary *categories = nullptr;
    t_jpatcher *patcher = nullptr;
    t_object *box = nullptr;
    juce::StringArray names;
};

World &world()
{
    static World w;
    return w;
}

/* The box's view component, sized as the sidebar gives it. */
std::unique_ptr<juce::Component> viewComponent(World &w)
{
    std::unique_ptr<juce::Component> c(
        zov::browserui::newBoxComponent(reinterpret_cast<zov::browserui::BrowserBox *>(w.box)));
    c->setSize(kWidth, kHeight);
    return c;
}

// Leaves the box loaded with the whole reference: the categories go in first, then a filter
// message makes it load its list from them. The other two box benchmarks call this once before
// their loops to start from the same state.
void open(World &w)
{
    object_method(w.box, gensym("dictionary_categories"), w.categories);
    t_atom empty;
    atom_setsym(&empty, gensym(""));
    object_method_typed(w.box, gensym("perform_filter_startswith"), 1, &empty, nullptr);
}

/* The filter's texts as a word is typed and taken back: "s", "se", ... "setvalue", ... "s". */
std::vector<std::string> typedTexts()
{
    std::vector<std::string> texts;
    const std::string word = kTyped;
    for (size_t n = 1; n <= word.size(); ++n)
        texts.push_back(word.substr(0, n));
    // Starts one below the full word so that "setvalue" appears once, giving 8 + 7 = 15 texts. The
    // unsigned n stops at 0 through the test n >= 1; an empty word would wrap size() - 1 round.
    for (size_t n = word.size() - 1; n >= 1; --n)
        texts.push_back(word.substr(0, n));
    return texts;
}

void paint(juce::Component &c, juce::Image &image)
{
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    // Reading one pixel back makes the drawing an observed result, so it cannot be dropped as
    // unused.
    benchmark::DoNotOptimize(image.getPixelAt(10, 10));
}

void BM_ReferenceListOpen(benchmark::State &state)
{
    World &w = world();
    // The component is not used in the loop; it is held so that the box has a view while it is
    // loaded.
    auto c = viewComponent(w);
    for (auto _ : state)
        open(w);
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_ReferenceListFilterPerCharacter(benchmark::State &state)
{
    World &w = world();
    auto c = viewComponent(w);
    open(w);
    const std::vector<std::string> texts = typedTexts();
    size_t next = 0;
    for (auto _ : state) {
        t_atom a;
        // The index runs on across iterations and wraps after 15 texts, so the closing "s" is
        // followed by the opening "s". Interning the text is part of the timed step.
        atom_setsym(&a, gensym(texts[next++ % texts.size()].c_str()));
        object_method_typed(w.box, gensym("perform_filter_contains"), 1, &a, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_ReferenceListRepaint(benchmark::State &state)
{
    World &w = world();
    auto c = viewComponent(w);
    open(w);
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state)
        paint(*c, image);
    state.SetItemsProcessed(state.iterations());
}

/* The peer: a plain list box whose model holds the names passing the filter. */
struct PlainModel : juce::ListBoxModel {
    juce::StringArray shown;
    int getNumRows() override { return shown.size(); }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool selected) override
    {
        g.fillAll(selected ? juce::Colours::lightblue : row % 2 ? juce::Colours::white : juce::Colours::lightgrey);
        g.setColour(juce::Colours::black);
        // The toolkit may ask for a row past the last one; indexing a StringArray out of range
        // gives an empty string, so such a row is only filled with its background.
        g.drawText(shown[row], 4, 0, width - 8, height, juce::Justification::centredLeft, true);
    }
    void filter(const juce::StringArray &all, const juce::String &text)
    {
        // clearQuick keeps the array's storage, so filtering again does not pay for growing it
        // from nothing. The list box learns of the new rows only when the caller runs
        // updateContent().
        shown.clearQuick();
        for (const juce::String &s : all)
            if (text.isEmpty() || s.contains(text))
                shown.add(s);
    }
};

struct PlainList {
    // The model is declared before the list because the list is built with its address, and so
    // that it outlives the list on destruction.
    PlainModel model;
    juce::ListBox list{"", &model};
    PlainList()
    {
        // Rows of 24 pixels in a height of 600 put 25 rows on screen.
        list.setRowHeight(24);
        list.setSize(kWidth, kHeight);
    }
};

void BM_PlainListBoxOpen(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state) {
        // Making and destroying the list box is inside the timing here, while the box's view
        // component is made outside its loop.
        PlainList p;
        p.model.filter(w.names, {});
        p.list.updateContent();
        benchmark::DoNotOptimize(p.list.getNumRowsOnScreen());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_PlainListBoxFilterPerCharacter(benchmark::State &state)
{
    World &w = world();
    PlainList p;
    const std::vector<std::string> texts = typedTexts();
    size_t next = 0;
    for (auto _ : state) {
        // "s" passes the "set" and "list" stems, 250 names; "se" and "set" pass 125. From "setv"
        // on nothing passes, because a digit follows the stem, so 9 of the 15 steps end with an
        // empty list.
        p.model.filter(w.names, juce::String(texts[next++ % texts.size()]));
        p.list.updateContent();
        p.list.repaint();
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_PlainListBoxRepaint(benchmark::State &state)
{
    World &w = world();
    PlainList p;
    p.model.filter(w.names, {});
    p.list.updateContent();
    juce::Image image(juce::Image::ARGB, kWidth, kHeight, true);
    for (auto _ : state)
        paint(p.list, image);
    state.SetItemsProcessed(state.iterations());
}

// Benchmarks run in the order they are registered, so each box figure is reported directly above
// its peer's.
BENCHMARK(BM_ReferenceListOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListBoxOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceListFilterPerCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListBoxFilterPerCharacter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceListRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListBoxRepaint)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

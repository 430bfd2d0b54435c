/* The preset box's recall, each beside the direct calls doing the same work:
   - one slot of 1,000 records "value n" to 1,000 boxes of a class with a "value" attribute,
     beside object_attr_setlong on the same boxes (the floor);
   - one slot of 1,000 records "int n" to 1,000 "int" objects, beside object_method_typed;
   - a hover step over a locked box of 1,000 squares (the pointer moved onto the next square and
     the box drawn into an image, its outline and label included), beside juce::Graphics
     filling 1,000 squares of the same size into an image of the box's size;
   and, reported: an automatic store over 1,000 boxes, and the resolution of saved box ids at
   load for 1,000, 2,000 and 4,000 records (which must grow linearly). */
#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include <mutex>
#include <string>
#include <vector>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/preset.h"
#include "patcher/patcherboxes.h"
#include "patcherlayers.h"

namespace {

constexpr int kTargets = 1000;

struct Knob {
    t_jbox box;
    t_atom_long value;
};

void *knobNew(t_symbol *, long argc, t_atom *argv)
{
    static t_class *const c = class_findbyname(gensym("box"), gensym("benchpreset_knob"));
    auto *x = object_dictionaryarg(argc, argv) ? static_cast<Knob *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->value = 0;
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

void knobFree(Knob *x) { jbox_free(&x->box); }
void knobPreset(Knob *x) { preset_int(&x->box.b_ob, x->value); }
void knobInt(Knob *x, t_atom_long n) { x->value = n; }

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        zov::objects::startup();
        zovbench::startPatcherLayers();
        t_class *c = class_new("benchpreset_knob", zov::asMethod(&knobNew), zov::asMethod(&knobFree), sizeof(Knob),
                               nullptr, ATOM_VARLIST, 0);
        c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(c, JBOX_DRAWFIRSTIN);
        class_addattr(c, attr_offset_new("value", gensym("long"), 0, nullptr, nullptr, offsetof(Knob, value)));
        class_addmethod(c, zov::asMethod(&knobInt), "int", ATOM_LONG, 0);
        class_addmethod(c, zov::asMethod(&knobPreset), "preset", 0);
        class_register(gensym("box"), c);
    });
}

/* A patcher of a preset box ("preset") and n targets "k0".."k<n-1>", each a knob or an "int"
   object box. */
t_jpatcher *patcherOf(int n, bool knobs)
{
    start();
    std::string boxes = R"({"box": {"zovclass": "preset", "id": "preset", "patching_rect": [0, 0, 100, 40]}})";
    for (int i = 0; i < n; ++i) {
        const std::string id = "k" + std::to_string(i);
        boxes += knobs ? R"(,{"box": {"zovclass": "benchpreset_knob", "id": ")" + id + R"(", "patching_rect": [0, 0, 20, 20]}})"
                       : R"(,{"box": {"zovclass": "newobj", "id": ")" + id +
                             R"(", "patching_rect": [0, 0, 40, 22], "text": "int 0"}})";
    }
    return zovbench::patcherOfBoxes(boxes);
}

t_jpreset *presetOf(t_jpatcher *p) { return reinterpret_cast<t_jpreset *>(jpatcher_getboxfromid(p, gensym("preset"))); }

/* Loads slot 1 with one record per target: [5, "k<i>", cls, selector, i]. */
void loadRecords(t_jpreset *x, int n, const char *cls, const char *selector)
{
    std::string data;
    for (int i = 0; i < n; ++i)
        data += std::string(data.empty() ? "" : ", ") + "5, \"k" + std::to_string(i) + "\", \"" + cls + "\", \"" +
                selector + "\", " + std::to_string(i);
    t_dictionary *d = dictionary_fromjson(("{\"preset_data\": [{\"number\": 1, \"data\": [" + data + "]}]}").c_str());
    long ac = 0;
    t_atom *av = nullptr;
    dictionary_getatoms(d, gensym("preset_data"), &ac, &av);
    object_attr_setvalueof(x, gensym("preset_data"), ac, av);
    object_free(d);
}

std::vector<t_object *> targetsOf(t_jpatcher *p, int n)
{
    std::vector<t_object *> out;
    for (int i = 0; i < n; ++i)
        out.push_back(jbox_get_object(jpatcher_getboxfromid(p, gensym(("k" + std::to_string(i)).c_str()))));
    return out;
}

/* Recalls slot 1 of records "selector i" to the n targets, as often as the state asks. */
void recallRecords(benchmark::State &state, t_jpatcher *p, const char *cls, const char *selector)
{
    t_jpreset *x = presetOf(p);
    loadRecords(x, kTargets, cls, selector);
    object_method(x, gensym("loadbang"));
    t_atom one = zov::longAtom(1);
    for (auto _ : state)
        object_method_typed(x, gensym("int"), 1, &one, nullptr);
    state.SetItemsProcessed(state.iterations() * kTargets);
}

void BM_RecallValueRecordsIntoKnobs(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(kTargets, true);
    recallRecords(state, p, "benchpreset_knob", "value");
    if (object_attr_getlong(targetsOf(p, kTargets).back(), gensym("value")) != kTargets - 1)
        state.SkipWithError("the records did not reach the knobs");
    object_free(p);
}
BENCHMARK(BM_RecallValueRecordsIntoKnobs)->Unit(benchmark::kMicrosecond);

void BM_SetValueAttributeDirectly(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(kTargets, true);
    std::vector<t_object *> knobs = targetsOf(p, kTargets);
    t_symbol *value = gensym("value");
    for (auto _ : state)
        for (int i = 0; i < kTargets; ++i)
            object_attr_setlong(knobs[static_cast<size_t>(i)], value, i);
    state.SetItemsProcessed(state.iterations() * kTargets);
    object_free(p);
}
BENCHMARK(BM_SetValueAttributeDirectly)->Unit(benchmark::kMicrosecond);

void BM_RecallIntRecordsIntoIntObjects(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(kTargets, false);
    recallRecords(state, p, "int", "int");
    object_free(p);
}
BENCHMARK(BM_RecallIntRecordsIntoIntObjects)->Unit(benchmark::kMicrosecond);

void BM_IntThroughTypedMethodCalls(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(kTargets, false);
    std::vector<t_object *> ints = targetsOf(p, kTargets);
    std::vector<t_atom> values;
    for (int i = 0; i < kTargets; ++i)
        values.push_back(zov::longAtom(i));
    t_symbol *intSym = gensym("int");
    for (auto _ : state)
        for (int i = 0; i < kTargets; ++i)
            object_method_typed(ints[static_cast<size_t>(i)], intSym, 1, &values[static_cast<size_t>(i)], nullptr);
    state.SetItemsProcessed(state.iterations() * kTargets);
    object_free(p);
}
BENCHMARK(BM_IntThroughTypedMethodCalls)->Unit(benchmark::kMicrosecond);

/* Reported: a store that walks 1,000 boxes and asks each for its preset message. */
void BM_AutomaticStoreOverBoxes(benchmark::State &state)
{
    t_jpatcher *p = patcherOf(kTargets, true);
    t_jpreset *x = presetOf(p);
    t_atom one = zov::longAtom(1);
    for (auto _ : state)
        object_method_typed(x, gensym("store"), 1, &one, nullptr);
    state.SetItemsProcessed(state.iterations() * kTargets);
    object_free(p);
}
BENCHMARK(BM_AutomaticStoreOverBoxes)->Unit(benchmark::kMicrosecond);

/* Reported: saved ids resolved to objects once per load, for n records; linear in n. */
void BM_ResolveSavedIds(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    t_jpatcher *p = patcherOf(n, true);
    t_jpreset *x = presetOf(p);
    for (auto _ : state) {
        state.PauseTiming();
        loadRecords(x, n, "benchpreset_knob", "value");
        state.ResumeTiming();
        object_method(x, gensym("loadbang"));
    }
    state.SetItemsProcessed(state.iterations() * n);
    object_free(p);
}
BENCHMARK(BM_ResolveSavedIds)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMicrosecond);

/* 484 by 304 with 8-pixel squares at a pitch of 12 from a margin of 4: 40 by 25 squares. */
constexpr int kHoverWidth = 484, kHoverHeight = 304, kSquare = 8, kPitch = 12, kColumns = 40, kRows = 25;

void BM_PresetHoverStep(benchmark::State &state)
{
    start();
    t_jpatcher *p = zovbench::patcherOfBoxes(
        R"({"box": {"zovclass": "preset", "id": "preset", "bubblesize": 8, "patching_rect": [0, 0, 484, 304]}})");
    t_jpreset *x = presetOf(p);
    t_jsurface *surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kHoverWidth, kHoverHeight);
    long square = 0;
    for (auto _ : state) {
        square = (square + 1) % (kColumns * kRows);
        const t_pt at{4.0 + (square % kColumns) * kPitch + kSquare / 2, 4.0 + (square / kColumns) * kPitch + kSquare / 2};
        zov::objects::presetMouseMove(x, nullptr, at, 0);
        t_jgraphics *g = jgraphics_create(surface);
        zov::objects::presetPaint(x, g, kHoverWidth, kHoverHeight, true);
        jgraphics_destroy(g);
    }
    state.counters["squares"] = kColumns * kRows;
    jgraphics_surface_destroy(surface);
    object_free(p);
}
BENCHMARK(BM_PresetHoverStep)->Unit(benchmark::kMicrosecond);

void BM_GraphicsFillingSquares(benchmark::State &state)
{
    juce::Image image(juce::Image::ARGB, kHoverWidth, kHoverHeight, true);
    for (auto _ : state) {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::lightgrey);
        g.setColour(juce::Colours::darkgrey);
        for (int i = 0; i < kColumns * kRows; ++i)
            g.fillRect(4 + (i % kColumns) * kPitch, 4 + (i / kColumns) * kPitch, kSquare, kSquare);
    }
    state.counters["squares"] = kColumns * kRows;
}
BENCHMARK(BM_GraphicsFillingSquares)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

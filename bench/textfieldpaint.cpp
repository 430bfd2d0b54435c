/* The text field's drawing with real fonts (Liberation Sans, which "Arial" resolves to):
   (a) 1,000 boxes' fields painted ("paint": the shown text laid out in the box less its
   margins and drawn) into a 400 x 200 image that stands for the view's context, beside JUCE
   laying out the same texts in the same fonts (GlyphArrangement::addJustifiedText) and drawing
   them into the same image; (b) "getlayoutinfo" answered from the field's cache beside a
   measurement after "textchanged". Items are fields. */
#include <benchmark/benchmark.h>

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "graphics/graphicsinternal.h"
#include "graphics/jgraphics.h"
#include "graphics/viewcontext.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcherlayers.h"
#include "toolkit/fontservice.h"

namespace {

constexpr int kFields = 1000;
constexpr double kWidth = 120.0;

struct TextBox {
    t_jbox box;
};

t_class *g_class = nullptr;

void *textBoxNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<TextBox *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    if (jbox_new(&x->box, JBOX_DRAWFIRSTIN | JBOX_TEXTFIELD, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    jbox_ready(&x->box);
    return x;
}

void textBoxFree(TextBox *x) { jbox_free(&x->box); }

std::string boxText(int i)
{
    static const char *const names[] = {"metro", "print", "pack", "unpack", "route", "select", "trigger",
                                        "gate", "counter", "zl.group", "line~", "cycle~", "receive",
                                        "send", "loadbang", "int", "float", "message", "sel", "t"};
    std::string text;
    unsigned seed = 51u + unsigned(i) * 7919u;
    for (int w = 0; w < 1 + i % 6; ++w) {
        seed = seed * 1103515245u + 12345u;
        if (w)
            text += ' ';
        text += names[(seed >> 16) % 20];
    }
    return text;
}

t_jgraphics *g_context = nullptr;

struct World {
    World()
    {
        zovbench::startPatcherLayers();
        zov::toolkit::installFontService();
        zov::graphics::installSeams();
        g_class = class_new("benchtextbox", zov::asMethod(&textBoxNew), zov::asMethod(&textBoxFree),
                            sizeof(TextBox), nullptr, ATOM_VARLIST, 0);
        g_class->c_flags |= CLASS_FLAG_NEWDICTIONARY;
        jbox_initclass(g_class, JBOX_DRAWFIRSTIN | JBOX_TEXTFIELD);
        class_register(gensym("box"), g_class);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        for (int i = 0; i < kFields; ++i) {
            t_dictionary *d = dictionary_fromjson(R"({"zovclass": "benchtextbox", "patching_rect": [0, 0, 120, 40]})");
            t_atom a = zov::objectAtom(d), result{};
            jpatcher_newobject(patcher, gensym("newobject"), 1, &a, &result);
            object_free(d);
            auto *b = static_cast<t_jbox *>(atom_getobj(&result));
            jbox_set_fontname(&b->b_ob, gensym("Arial"));
            jbox_set_fontsize(&b->b_ob, 12);
            object_method(b->b_textfield, gensym("settext"), boxText(i).c_str());
            fields.push_back(b->b_textfield);
            texts.push_back(boxText(i));
        }
        surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 400, 200);
        g = jgraphics_create(surface);
        g_context = g;
        zov::graphics::setViewContextSeams({[](t_object *) { return g_context; }});
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    }
    t_jpatcher *patcher = nullptr;
    std::vector<t_object *> fields;
    std::vector<std::string> texts;
    t_jsurface *surface = nullptr;
    t_jgraphics *g = nullptr;
    t_object *view = nullptr; // any object stands for the view: the seam answers the image's context
};

World &world()
{
    static World w;
    return w;
}

void PaintFields(benchmark::State &state)
{
    World &w = world();
    for (auto _ : state)
        for (t_object *f : w.fields)
            object_method(f, gensym("paint"), w.view);
    state.SetItemsProcessed(state.iterations() * kFields);
}
BENCHMARK(PaintFields)->Unit(benchmark::kMillisecond);

/* The peer: JUCE lays out and draws the same texts in the same font, wrapped to the same
   width less the margins. */
void JuceJustifiedTextDraw(benchmark::State &state)
{
    World &w = world();
    t_jfont *font = jfont_create("Arial", 0, 0, 12);
    const juce::Font juceFont = font->font.juceFont();
    juce::Graphics &graphics = *zov::graphics::graphicsOf(w.g);
    for (auto _ : state)
        for (const std::string &text : w.texts) {
            juce::GlyphArrangement glyphs;
            glyphs.addJustifiedText(juceFont, juce::String::fromUTF8(text.c_str()), 0.0f,
                                    juceFont.getAscent(), float(kWidth - 8.0), juce::Justification::left);
            glyphs.draw(graphics);
        }
    state.SetItemsProcessed(state.iterations() * kFields);
    jfont_destroy(font);
}
BENCHMARK(JuceJustifiedTextDraw)->Unit(benchmark::kMillisecond);

void LayoutInfo(benchmark::State &state, bool hit)
{
    World &w = world();
    for (auto _ : state)
        for (t_object *f : w.fields) {
            if (!hit)
                object_method(f, gensym("textchanged"));
            double width = kWidth, height = 0.0, onew = 0.0, oneh = 0.0;
            long lines = 0;
            object_method(f, gensym("getlayoutinfo"), reinterpret_cast<void *>(1), &width, &height, &lines, &onew,
                          &oneh);
            benchmark::DoNotOptimize(lines);
        }
    state.SetItemsProcessed(state.iterations() * kFields);
}
BENCHMARK_CAPTURE(LayoutInfo, CacheHit, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LayoutInfo, CacheMiss, false)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

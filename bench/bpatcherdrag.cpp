/* A contents drag of a subpatcher box holding 1,000 boxes, on an Xvfb of the benchmark's own
   (Xvfb figures): "SubpatcherContentsDragStep" is one step of a Command-Shift drag inside the
   box (the box's "mousedrag" moving its contents' offset, the contained view following) and
   the window's canvas painted once, as the frame that step makes; "ViewportDragStep" is the
   toolkit's own: a Viewport of the box's size over 1,000 plain components, moved by the same
   step and its window content painted once. Both drag back and forth over 200 pixels. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "textboxclass.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "windowdisplay.h"

namespace {

constexpr int kBoxes = 1000, kColumns = 40, kBoxW = 240, kBoxH = 170, kWindowW = 400, kWindowH = 300;

zovbench::WindowDisplay &display()
{
    static zovbench::WindowDisplay d("bench_bpatcherdrag");
    return d;
}

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(2); }

/* The place of box i inside the contents, in 40 columns. */
juce::Rectangle<int> contentsPlace(int i) { return {(i % kColumns) * 130 + 5, (i / kColumns) * 30 + 5, 120, 22}; }

/* An unlocked window holding one subpatcher box of 240 by 170 at (60, 40) whose embedded
   patcher holds the 1,000 boxes. */
t_jpatcher *shownSubpatcherWindow(t_jbox **subpatcher)
{
    static t_class *const boxes = zovbench::makeTextBoxClass("benchbpatcherbox", zov::asMethod(&jnewobj_paint), 1);
    (void)boxes;
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    object_attr_setchar(p, gensym("locked"), 0);
    std::string json = R"({"zovclass": "bpatcher", "embed": 1, "patching_rect": [60, 40, 240, 170], "patcher": {"boxes": [)";
    for (int i = 0; i < kBoxes; ++i) {
        const juce::Rectangle<int> r = contentsPlace(i);
        json += std::string(i ? "," : "") + R"({"box": {"zovclass": "benchbpatcherbox", "text": "object )" +
                std::to_string(i) + R"(", "patching_rect": [)" + std::to_string(r.getX()) + ", " + std::to_string(r.getY()) +
                ", " + std::to_string(r.getWidth()) + ", " + std::to_string(r.getHeight()) + "]}}";
    }
    json += "]}}";
    t_dictionary *d = dictionary_fromjson(json.c_str());
    t_atom a = zov::objectAtom(d), result{};
    jpatcher_newobject(p, gensym("newobject"), 1, &a, &result);
    object_free(d);
    *subpatcher = static_cast<t_jbox *>(atom_getobj(&result));
    const double rect[4] = {20, 40, kWindowW, kWindowH};
    object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
    object_method(p, gensym("vis"));
    return p;
}

using BoxMouse = void (*)(t_object *, t_object *, t_pt, long);

BoxMouse boxMouse(t_jbox *b, const char *which)
{
    return reinterpret_cast<BoxMouse>(reinterpret_cast<void (*)()>(zgetfn(&b->b_ob, gensym(which))));
}

/* Back and forth over 200 pixels, 2 a step: how far the contents have moved left. */
double dragDistance(int step)
{
    const int at = step % 200;
    return at < 100 ? at * 2.0 : (200 - at) * 2.0;
}

void SubpatcherContentsDragStep(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    t_jbox *box = nullptr;
    t_jpatcher *p = shownSubpatcherWindow(&box);
    t_object *view = jpatcher_get_firstview(p);
    juce::Component *canvas = zov::view::canvasOf(view);
    BoxMouse down = box ? boxMouse(box, "mousedown") : nullptr, drag = box ? boxMouse(box, "mousedrag") : nullptr,
             up = box ? boxMouse(box, "mouseup") : nullptr;
    if (!canvas || !down || !drag || !up) {
        state.SkipWithError("no subpatcher box with a contents drag in a window");
        object_free(p);
        return;
    }
    for (int i = 0; i < 200 && !canvas->isShowing(); ++i)
        pump();
    pump();
    juce::Image frame(juce::Image::ARGB, canvas->getWidth(), canvas->getHeight(), true);
    /* From (200, 80) in the window, Command and Shift held: the contents follow the pointer left. */
    down(&box->b_ob, view, t_pt{200, 80}, 3);
    drag(&box->b_ob, view, t_pt{190, 80}, 3);
    double offset[2] = {0, 0};
    object_attr_getdouble_array(box, gensym("offset"), 2, offset);
    if (offset[0] != -10) {
        state.SkipWithError("the drag did not move the contents");
        object_free(p);
        return;
    }
    drag(&box->b_ob, view, t_pt{200, 80}, 3);
    int step = 0;
    for (auto _ : state) {
        drag(&box->b_ob, view, t_pt{200 - dragDistance(++step), 80}, 3);
        juce::Graphics g(frame);
        canvas->paintEntireComponent(g, false);
    }
    up(&box->b_ob, view, t_pt{200, 80}, 0);
    object_free(p);
    pump();
}
BENCHMARK(SubpatcherContentsDragStep)->Unit(benchmark::kMillisecond);

/* The window content of the peer: the viewport where the box lies. */
struct ViewportWindowContent : juce::Component {
    ViewportWindowContent()
    {
        for (int i = 0; i < kBoxes; ++i) {
            auto *c = new PlainBox("object " + juce::String(i));
            c->setBounds(contentsPlace(i));
            contents.addAndMakeVisible(c);
        }
        contents.setSize(kColumns * 130 + 5, (kBoxes / kColumns) * 30 + 5);
        viewport.setViewedComponent(&contents, false);
        viewport.setScrollBarsShown(false, false);
        addAndMakeVisible(viewport);
        viewport.setBounds(60, 40, kBoxW, kBoxH);
        setSize(kWindowW, kWindowH);
    }
    ~ViewportWindowContent() override { contents.deleteAllChildren(); }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }

    struct PlainBox : juce::Component {
        explicit PlainBox(const juce::String &t) : text(t) {}
        void paint(juce::Graphics &g) override
        {
            g.setColour(juce::Colour(0xff333333));
            g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
            g.setColour(juce::Colours::white);
            g.drawText(text, getLocalBounds().reduced(4, 0), juce::Justification::centredLeft, true);
        }
        juce::String text;
    };
    juce::Component contents;
    juce::Viewport viewport;
};

void ViewportDragStep(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    ViewportWindowContent content;
    juce::DocumentWindow window("Viewport", juce::Colours::white, juce::DocumentWindow::closeButton, true);
    window.setUsingNativeTitleBar(true);
    window.setContentNonOwned(&content, true);
    window.setTopLeftPosition(20, 40);
    window.setVisible(true);
    for (int i = 0; i < 200 && !content.isShowing(); ++i)
        pump();
    pump();
    juce::Image frame(juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    int step = 0;
    for (auto _ : state) {
        content.viewport.setViewPosition(static_cast<int>(dragDistance(++step)), 0);
        juce::Graphics g(frame);
        content.paintEntireComponent(g, false);
    }
    window.clearContentComponent();
    pump();
}
BENCHMARK(ViewportDragStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

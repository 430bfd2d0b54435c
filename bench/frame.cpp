/* A patcher window's frame, on an Xvfb of the benchmark's own (Xvfb figures): (a) "FirstPaint":
   a 1,000-box patcher (made untimed) opened in its window (view, frame, drawer opened) and its
   window painted once into an image, beside a toolkit document window with 1,000 labels painted the same way;
   (b) "ResizeStep": one size step of the 1,200 x 800 frame with the drawer open (layout and a
   paint of the whole frame; the patcher on no tab, /1 on the first of two tabs), beside a toolkit tabbed component of 1,000
   labels in a resizable window; (c) "DrawerStep" and "BarStep": one frame
   of the drawer's window animation and of the message bar's slide (a layout and a paint at a
   step's size or place). */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "textboxclass.h"
#include "zov/dictionary.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"
#include "windowdisplay.h"

namespace {

constexpr int kBoxes = 1000, kColumns = 40, kWindowW = 1200, kWindowH = 800;

zovbench::WindowDisplay &display()
{
    static zovbench::WindowDisplay d("bench_frame");
    return d;
}

/* A locked patcher of 1,000 text boxes in 40 columns; with tabs, a subpatcher of it shows on a
   tab, so that the window shows the patcher on the first of two tabs. */
t_jpatcher *makePatcher(bool tabs = false)
{
    static t_class *const boxes = zovbench::makeTextBoxClass("benchframebox", zov::asMethod(&jnewobj_paint), 1);
    (void)boxes;
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    object_attr_setchar(p, gensym("locked"), 1);
    for (int i = 0; i < kBoxes; ++i) {
        const std::string json = R"({"zovclass": "benchframebox", "patching_rect": [)" +
                                 std::to_string((i % kColumns) * 130 + 5) + ", " + std::to_string((i / kColumns) * 30 + 5) +
                                 ", 120, 22]}";
        zovbench::newTextBox(p, json.c_str(), ("object " + std::to_string(i)).c_str());
    }
    if (tabs) {
        t_object *box = newobject_sprintf(reinterpret_cast<t_object *>(p), "@zovclass newobj @text \"p tab\" @patching_rect 5 1205 60 22");
        long index = 0;
        t_object *inner = box ? static_cast<t_object *>(object_subpatcher(jbox_get_object(box), &index, nullptr)) : nullptr;
        if (inner)
            object_attr_setlong(inner, gensym("showontab"), 1);
    }
    const double rect[4] = {20, 40, kWindowW, kWindowH};
    object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
    return p;
}

zov::window::PatcherFrameComponent *frameOf(t_jpatcher *p)
{
    zov::view::ViewFrame *f = zov::view::frameOf(jpatcher_get_firstview(p));
    return f ? dynamic_cast<zov::window::PatcherFrameComponent *>(&f->frameComponent()) : nullptr;
}

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(2); }

/* The toolkit's peer of the patcher: 1,000 labels where the boxes lie (the caller deletes them). */
juce::Component *labelsPage()
{
    auto *page = new juce::Component();
    page->setSize(kWindowW, kWindowH);
    for (int i = 0; i < kBoxes; ++i) {
        auto *c = new juce::Label({}, "object " + std::to_string(i));
        c->setBounds((i % kColumns) * 130 + 5, (i / kColumns) * 30 + 5, 120, 22);
        page->addAndMakeVisible(c);
    }
    return page;
}

void FirstPaint(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    juce::Image image(juce::Image::ARGB, kWindowW + 600, kWindowH + 40, true);
    juce::Component drawer;
    for (auto _ : state) {
        state.PauseTiming(); // the patcher itself is the model's: only its window is timed
        t_jpatcher *p = makePatcher();
        state.ResumeTiming();
        object_method(p, gensym("vis"));
        zov::window::PatcherFrameComponent *frame = frameOf(p);
        if (frame) {
            frame->openDrawer(&drawer);
            juce::Graphics g(image);
            frame->getTopLevelComponent()->paintEntireComponent(g, false);
        }
        state.PauseTiming();
        if (frame)
            frame->getDrawer()->setContentComponent(nullptr);
        object_free(p);
        pump();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5);

void FirstPaintToolkit(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    juce::Image image(juce::Image::ARGB, kWindowW, kWindowH, true);
    for (auto _ : state) {
        juce::DocumentWindow window("peer", juce::Colours::white, juce::DocumentWindow::allButtons);
        juce::Component *content = labelsPage();
        window.setContentOwned(content, true);
        window.setVisible(true);
        juce::Graphics g(image);
        window.paintEntireComponent(g, false);
        state.PauseTiming();
        content->deleteAllChildren();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstPaintToolkit)->Unit(benchmark::kMillisecond)->Iterations(5);

/* One size step: the frame laid out and the window painted, the drawer open; with the argument
   1, the patcher shows on the first of two tabs. */
void ResizeStep(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    t_jpatcher *p = makePatcher(state.range(0) != 0);
    object_method(p, gensym("vis"));
    zov::window::PatcherFrameComponent *frame = frameOf(p);
    if (state.range(0) != 0) {
        for (int i = 0; frame && !frame->getTabs() && i < 1000; ++i)
            pump();
        if (!frame || !frame->getTabs()) {
            state.SkipWithError("the patcher shows no tabs");
            return;
        }
    }
    juce::Component drawer;
    frame->openDrawer(&drawer);
    while (frame->isAnimating())
        pump();
    juce::Image image(juce::Image::ARGB, kWindowW + 600, kWindowH, true);
    int step = 0;
    for (auto _ : state) {
        frame->setSize(kWindowW + (step++ % 2), kWindowH);
        juce::Graphics g(image);
        frame->paintEntireComponent(g, false);
    }
    drawer.setVisible(false);
    frame->getDrawer()->setContentComponent(nullptr);
    object_free(p);
    pump();
}
BENCHMARK(ResizeStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ResizeStepToolkit(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    juce::ResizableWindow window("peer", juce::Colours::white, true);
    auto *tabs = new juce::TabbedComponent(juce::TabbedButtonBar::TabsAtTop);
    juce::Component *page = labelsPage();
    tabs->addTab("page", juce::Colours::white, page, true);
    tabs->addTab("other", juce::Colours::white, new juce::Component(), true);
    tabs->setSize(kWindowW, kWindowH);
    window.setContentOwned(tabs, true);
    window.setVisible(true);
    juce::Image image(juce::Image::ARGB, kWindowW + 600, kWindowH, true);
    int step = 0;
    for (auto _ : state) {
        tabs->setSize(kWindowW + (step++ % 2), kWindowH);
        juce::Graphics g(image);
        tabs->paintEntireComponent(g, false);
    }
    page->deleteAllChildren();
}
BENCHMARK(ResizeStepToolkit)->Unit(benchmark::kMillisecond);

/* One frame of the drawer's opening (the window a step wider) and of the message bar's slide
   (the bar a step lower): a layout and a paint each. */
void AnimationStep(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    const bool drawerStep = state.range(0) == 0;
    t_jpatcher *p = makePatcher();
    object_method(p, gensym("vis"));
    zov::window::PatcherFrameComponent *frame = frameOf(p);
    juce::Component drawer;
    frame->openDrawer(&drawer);
    while (frame->isAnimating())
        pump();
    frame->getMessageBar().setMessage("", "a message", "", "", nullptr);
    frame->getBarContainer(2).animateBar(true, 0);
    juce::Image image(juce::Image::ARGB, kWindowW + 600, kWindowH, true);
    int step = 0;
    for (auto _ : state) {
        ++step;
        if (drawerStep)
            frame->setSize(kWindowW + 20 * (step % 20), kWindowH);
        else
            frame->getBarContainer(2).setTopLeftPosition(frame->getBarContainer(2).getX(), step % 26 - 26);
        frame->layout();
        juce::Graphics g(image);
        frame->paintEntireComponent(g, false);
    }
    state.SetLabel(drawerStep ? "drawer" : "bar");
    frame->getDrawer()->setContentComponent(nullptr);
    object_free(p);
    pump();
}
BENCHMARK(AnimationStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

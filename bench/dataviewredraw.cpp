/* Redraw requests on a shown data view, on an Xvfb of the program's own, while the main thread
   runs its message loop (the main queue woken through the message thread, as the program does).
   Each iteration: four threads ask 10,000 redraws between them (rows and cells of the 30 rows on
   screen), then the main thread runs until every request has been handled and painted. Beside a
   juce::ListBox of the same size whose rows the main thread asks to repaint 10,000 times with
   repaintRow. The time is the main thread's CPU time for the iteration (the loop's idle waits
   are not in it). Counters: "paints" is the window's paints per iteration, "frames" the
   display's frames it spanned, "maxperframe" the most paints any one frame had. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "data/datastartup.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "time/mainqueue.h"
#include "time/messagethreadwaker.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "dataviewclient.h"
#include "xvfb.h"

/* After JUCE; the key event names Xlib defines as numbers would hide the toolkit's KeyPress. */
#include <X11/Xlib.h>
#undef KeyPress
#undef KeyRelease

namespace {

constexpr int kRows = 1000;
constexpr int kOnScreen = 30;
constexpr int kRequests = 10000;
constexpr int kThreads = 4;
constexpr int kWidth = 400;
constexpr int kHeight = kOnScreen * 20;

using Client = zovbench::DataViewClient;
using View = zovbench::DataViewHolder;

/* Without a window manager some atoms the toolkit asks about do not exist: their errors are
   ignored, as the program ignores them. */
int ignoreXError(::Display *, XErrorEvent *) { return 0; }

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/* A window that counts its paints and the display's frames, and the most paints in one frame. */
struct Window : juce::Component {
    Window()
    {
        setSize(kWidth, kHeight);
        setOpaque(true);
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
    void paintOverChildren(juce::Graphics &) override
    {
        ++paints;
        maxPerFrame = std::max(maxPerFrame, ++paintsThisFrame);
    }
    void frame()
    {
        ++frames;
        paintsThisFrame = 0;
    }
    void reset() { paints = frames = maxPerFrame = paintsThisFrame = 0; }
    int paints = 0, frames = 0, maxPerFrame = 0, paintsThisFrame = 0;
    juce::VBlankAttachment vblank{this, [this] { frame(); }};
};

struct World {
    World()
    {
        server = zovtest::startOwnXvfb();
        if (server == 0)
            return;
        XSetErrorHandler(&ignoreXError);
        zov::data::addDataStartup();
        zov::start_object_system();
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        waker = std::make_unique<zov::time::MessageThreadWaker>();
        zov::app::setMainThreadWaker(waker.get());
        client = class_new("bench_dvredraw_client", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(client, zov::asMethod(&zovbench::dataViewCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), client);
        view = class_new("bench_dvredraw_view", nullptr, nullptr, sizeof(View), nullptr, 0);
        class_addmethod(view, zov::asMethod(&zovbench::holdContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), view);
    }
    pid_t server = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<zov::time::MessageThreadWaker> waker;
    t_class *client = nullptr;
    t_class *view = nullptr;
};

World *readyWorld(benchmark::State &state)
{
    static World *const w = new World; // the toolkit outlives every benchmark
    if (w->server != 0)
        return w;
    state.SkipWithError("Xvfb did not start");
    return nullptr;
}

/* The iterations' main-thread times and counters; an iteration whose work never finished
   ends the run. */
struct Tally {
    bool add(benchmark::State &state, const Window &w, double started, bool finished)
    {
        state.SetIterationTime(threadSeconds() - started);
        if (!finished) {
            state.SkipWithError("the requests were never painted");
            return false;
        }
        paints += w.paints;
        frames += w.frames;
        maxPerFrame = std::max(maxPerFrame, w.maxPerFrame);
        return true;
    }
    void report(benchmark::State &state) const
    {
        state.counters["paints"] = benchmark::Counter(paints, benchmark::Counter::kAvgIterations);
        state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
        state.counters["maxperframe"] = maxPerFrame;
    }
    double paints = 0, frames = 0;
    int maxPerFrame = 0;
};

/* Runs the message loop until the condition holds; the guard only stops a hang. */
template <typename Condition>
bool pumpUntil(Condition holds)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 60000;
    while (!holds()) {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }
    return true;
}

/* On screen and painting: a paint and some frames have come. */
bool show(Window &window, benchmark::State &state)
{
    window.addToDesktop(0);
    window.setVisible(true);
    window.repaint();
    if (pumpUntil([&] { return window.paints > 0 && window.frames > 2; }))
        return true;
    state.SkipWithError("the window never painted");
    return false;
}

/* Every request made before it has been handled once the marker runs (the main queue is in order). */
void markerRan(bool *ran) { *ran = true; }

t_rowref rowRef(int i) { return reinterpret_cast<t_rowref>(static_cast<std::intptr_t>(i + 1)); }

void DataViewRedrawFromThreads(benchmark::State &state)
{
    World *w = readyWorld(state);
    if (!w)
        return;
    auto *client = static_cast<Client *>(object_alloc(w->client));
    t_object *dv = jdataview_new();
    jdataview_setclient(dv, &client->ob);
    jdataview_setrowheight(dv, 20);
    t_symbol *columns[] = {gensym("a"), gensym("b")};
    for (t_symbol *c : columns)
        jcolumn_setwidth(jdataview_addcolumn(dv, c, nullptr, 1), kWidth / 2);
    std::vector<t_rowref> refs;
    for (int i = 0; i < kRows; ++i)
        refs.push_back(rowRef(i));
    jdataview_addrows(dv, kRows, refs.data());
    Window window;
    auto *view = static_cast<View *>(object_alloc(w->view));
    view->holder = &window;
    jdataview_patchervis(dv, &view->ob, nullptr);
    zov::toolkit::dataViewComponent(dv, &view->ob)->setBounds(0, 0, kWidth, kHeight);
    if (!show(window, state))
        return;
    Tally tally;
    for (auto _ : state) {
        window.reset();
        const double started = threadSeconds();
        std::atomic<int> running{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i < kRequests; i += kThreads) {
                    if (i % 2)
                        jdataview_redrawrow(dv, rowRef(i % kOnScreen));
                    else
                        jdataview_redrawcell(dv, columns[(i / 2) % 2], rowRef(i % kOnScreen));
                }
                --running;
            });
        bool ran = false;
        t_qelem *marker = qelem_new(&ran, zov::asMethod(&markerRan));
        bool done = pumpUntil([&] {
            if (running.load() == 0 && marker) {
                qelem_set(marker);
                for (std::thread &th : threads)
                    th.join();
                threads.clear();
                running = -1;
            }
            return ran;
        });
        /* The requests' last repaint goes out with the next frame. */
        const int framesSoFar = window.frames;
        done = done && pumpUntil([&] { return window.frames > framesSoFar + 1; });
        for (std::thread &th : threads)
            th.join();
        qelem_free(marker);
        if (!tally.add(state, window, started, done))
            break;
    }
    tally.report(state);
    window.removeFromDesktop();
    jdataview_patcherinvis(dv, &view->ob);
    object_free(dv);
    object_free(view);
    object_free(client);
}

struct PlainModel : juce::ListBoxModel {
    int getNumRows() override { return kRows; }
    void paintListBoxItem(int row, juce::Graphics &g, int width, int height, bool) override
    {
        g.setColour(juce::Colours::black);
        g.drawText(juce::String("a ") + juce::String(row + 1), 0, 0, width, height, juce::Justification::centredLeft);
    }
};

void ListBoxRepaintRow(benchmark::State &state)
{
    if (!readyWorld(state))
        return;
    PlainModel model;
    juce::ListBox list("peer", &model);
    list.setRowHeight(20);
    Window window;
    window.addAndMakeVisible(list);
    list.setBounds(0, 0, kWidth, kHeight);
    if (!show(window, state))
        return;
    Tally tally;
    for (auto _ : state) {
        window.reset();
        const double started = threadSeconds();
        for (int i = 0; i < kRequests; ++i)
            list.repaintRow(i % kOnScreen);
        const bool done = pumpUntil([&] { return window.frames > 1; });
        if (!tally.add(state, window, started, done))
            break;
    }
    tally.report(state);
    window.removeFromDesktop();
}

BENCHMARK(DataViewRedrawFromThreads)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ListBoxRepaintRow)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

/* Patcher windows: opening and closing 200 window objects with a small owner (each makes its
   top-level window, shows the owner's component and frees it), beside 200 bare toolkit
   document windows showing the same component; on an Xvfb of the program's own. The counter
   "titlewrites" is the window-manager title writes per window over 100 moves and 10 dirty
   changes: written when the dirty state changes, never per move. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "windowdisplay.h"

namespace {

constexpr int kWindows = 200;

/* The owner: a dirty flag, a title and the component every window shows. */
struct Owner {
    t_object ob;
    char dirty;
    t_symbol *title;
    double windowrect[4];
};
juce::Component *g_content = nullptr;

void ownerComponent(Owner *, juce::Component **out) { *out = g_content; }

t_class *ownerClass()
{
    static t_class *c = [] {
        t_class *k = class_new("benchwindowowner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
        class_addattr(k, attr_offset_new("dirty", gensym("char"), 0, nullptr, nullptr, offsetof(Owner, dirty)));
        class_addattr(k, attr_offset_new("title", gensym("symbol"), 0, nullptr, nullptr, offsetof(Owner, title)));
        class_addattr(k, attr_offset_array_new("windowrect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                               offsetof(Owner, windowrect)));
        class_addmethod(k, zov::asMethod(&ownerComponent), "getcomponent", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&ownerComponent), "patchercomponent", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

int g_titleWrites = 0;
bool countTitle(unsigned long, const std::string &)
{
    ++g_titleWrites;
    return true;
}

struct Setup {
    Setup()
    {
        if (display.server == 0)
            return;
        content = std::make_unique<juce::Component>();
        content->setSize(640, 480);
        g_content = content.get();
        owner = static_cast<Owner *>(object_alloc(ownerClass()));
        object_register(gensym("nobox"), symbol_unique(), owner);
        owner->title = gensym("bench");
        const double r[4] = {0, 0, 640, 480};
        std::copy(r, r + 4, owner->windowrect);
    }
    ~Setup()
    {
        if (display.server == 0)
            return;
        object_free(owner);
        content.reset();
    }
    zovbench::WindowDisplay display{"bench_windows"};
    Owner *owner = nullptr;
    std::unique_ptr<juce::Component> content;
};

Setup &setup()
{
    static Setup made;
    return made;
}

/* The set-up, or null (the benchmark skipped) when no X server started. */
Setup *readySetup(benchmark::State &state)
{
    Setup &s = setup();
    if (s.display.server != 0)
        return &s;
    state.SkipWithError("Xvfb did not start");
    return nullptr;
}

void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(1); }

/* Wall-clock seconds per window (printed with its unit prefix, "m" for milliseconds). */
void perWindow(benchmark::State &state)
{
    state.counters["per_window"] = benchmark::Counter(double(state.iterations()) * kWindows,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ZovWindowsOpenAndClose(benchmark::State &state)
{
    Setup *ready = readySetup(state);
    if (!ready)
        return;
    Setup &s = *ready;
    t_atom owner;
    atom_setobj(&owner, s.owner);
    for (auto _ : state) {
        std::vector<t_object *> windows;
        for (int i = 0; i < kWindows; ++i) {
            auto *w = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &owner));
            object_method(w, gensym("vis"));
            windows.push_back(w);
        }
        pump();
        for (t_object *w : windows)
            object_free(w);
        pump();
    }
    perWindow(state);
}

void BM_DocumentWindowsOpenAndClose(benchmark::State &state)
{
    if (!readySetup(state))
        return;
    for (auto _ : state) {
        std::vector<std::unique_ptr<juce::DocumentWindow>> windows;
        for (int i = 0; i < kWindows; ++i) {
            // Made off the desktop, as the window object's is: a native title bar chosen after
            // adding would rebuild the native window.
            auto w = std::make_unique<juce::DocumentWindow>("bench", juce::Colours::white,
                                                            juce::DocumentWindow::allButtons, false);
            w->setUsingNativeTitleBar(true);
            w->setResizable(true, false);
            w->setBounds(25, 25, 640, 480);
            w->addToDesktop();
            w->setContentNonOwned(g_content, false);
            w->setVisible(true);
            w->toFront(true);
            windows.push_back(std::move(w));
        }
        pump();
        for (auto &w : windows)
            w->clearContentComponent();
        windows.clear();
        pump();
    }
    perWindow(state);
}

/* Title writes per window over 100 moves and 10 dirty changes (expected 10). */
void BM_TitleWritesFollowTheDirtyState(benchmark::State &state)
{
    Setup *ready = readySetup(state);
    if (!ready)
        return;
    Setup &s = *ready;
    zov::window::WindowManagerCalls saved = zov::window::windowManagerCalls();
    zov::window::WindowManagerCalls counting = saved;
    counting.setTitle = &countTitle;
    zov::window::setWindowManagerCalls(counting);
    t_atom owner;
    atom_setobj(&owner, s.owner);
    auto *w = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jwind"), 1, &owner));
    object_method(w, gensym("vis"));
    zov::window::ZovTopLevelWindow *t = zov::window::topLevelOf(w);
    g_titleWrites = 0;
    long rounds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            t->setTopLeftPosition(100 + i, 100);
            if (i % 10 == 0)
                object_attr_setchar(s.owner, gensym("dirty"), s.owner->dirty ? 0 : 1);
        }
        ++rounds;
    }
    state.counters["titlewrites"] = double(g_titleWrites) / double(rounds);
    object_free(w);
    zov::window::setWindowManagerCalls(saved);
}

} // namespace

BENCHMARK(BM_ZovWindowsOpenAndClose)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_DocumentWindowsOpenAndClose)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_TitleWritesFollowTheDirtyState)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

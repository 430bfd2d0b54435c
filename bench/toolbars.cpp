/* A patcher window's toolbars, on an Xvfb of the benchmark's own (Xvfb figures): "Refresh", one
   refresh of 48 items over the four toolbars (each item's state asked of its command through the
   view's "updatecommand", as the 333 ms timer does), beside "RefreshToolkit", a toolkit Toolbar
   of 48 ToolbarButtons each set with setToggleState. */
#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "app/interface.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "menus/menus.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/viewframe.h"
#include "window/patcherframe.h"
#include "windowdisplay.h"

namespace {

// Times bringing the state of toolbar buttons up to date, in a real patcher window and in a bare
// JUCE toolbar. Refresh loads command and toolbar definitions, gives a new patcher the group that
// names them, shows it and then calls the window frame's invalidateToolbar in the loop.
// RefreshToolkit builds its items from a local factory and sets their toggle state directly. Both
// ask for the shared display first and skip when it has no server.
constexpr int kPerToolbar = 12;

// The static is made at the first call, so the display starts when a benchmark runs and then
// serves both of them.
zovbench::WindowDisplay &display()
{
    static zovbench::WindowDisplay d("bench_toolbars");
    return d;
}

/* Four toolbars of 12 toggles aimed at the view ("locked", which it answers) and of plain
   commands, in one group. */
void defineToolbars()
{
    std::string commands = R"({"message": "locked", "label": "Locked", "target": "owner", "flags": 3})";
    std::string names;
    for (int i = 0; i < kPerToolbar; ++i) {
        commands += R"(, {"message": "bt_c)" + std::to_string(i) + R"(", "label": "C", "target": "owner"})";
        // Even places name their own command and odd ones name "locked": bt_c0, locked, bt_c2,
        // locked and so on, six of each in a toolbar.
        names += std::string(i ? ", " : "") + (i % 2 ? "\"locked\"" : "\"bt_c" + std::to_string(i) + "\"");
    }
    std::string toolbars;
    // The ids become bt_b, bt_t, bt_l and bt_r, which the group below refers to by name.
    for (const char *edge : {"b", "t", "l", "r"})
        toolbars += std::string(toolbars.empty() ? "" : ", ") + R"({"id": "bt_)" + edge + R"(", "commands": [)" + names + "]}";
    const std::string json = R"({"commands": [)" + commands + R"(], "toolbars": [)" + toolbars +
                             R"(], "toolbargroups": [{"id": "patchereditor", "toolbar": "bt_b", "toptoolbar": "bt_t",
                                 "lefttoolbar": "bt_l", "righttoolbar": "bt_r"}]})";
    t_dictionary *d = dictionary_fromjson(json.c_str());
    jmenu_interface_fromdictionary(d);
    object_free(d);
}

// The library may call this several times while it settles the iteration count, so each call makes
// and frees its own patcher.
void Refresh(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    zov::menus::installLayer();
    defineToolbars();
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    // Must equal the id of the group in defineToolbars, and is set before "vis" shows the window.
    object_attr_setsym(p, gensym("toolbarid"), gensym("patchereditor"));
    const double rect[4] = {20, 40, 900, 600};
    object_attr_setdouble_array(p, gensym("defrect"), 4, const_cast<double *>(rect));
    object_method(p, gensym("vis"));
    zov::view::ViewFrame *f = zov::view::frameOf(jpatcher_get_firstview(p));
    // A missing view frame and a frame component of another type both give null here, and the test
    // below handles them together.
    auto *frame = f ? dynamic_cast<zov::window::PatcherFrameComponent *>(&f->frameComponent()) : nullptr;
    int items = 0;
    for (int position = 0; frame && position < 4; ++position)
        items += frame->getPatcherToolbarComponent(position)->getNumItems();
    // More than 48 items are accepted; fewer would make the figure describe a smaller refresh.
    if (!frame || items < 4 * kPerToolbar) {
        state.SkipWithError("the toolbars were not built");
        object_free(p);
        return;
    }
    for (auto _ : state)
        frame->invalidateToolbar();
    state.counters["items"] = items;
    object_free(p);
}
BENCHMARK(Refresh)->Unit(benchmark::kMicrosecond);

void RefreshToolkit(benchmark::State &state)
{
    if (display().server == 0) {
        state.SkipWithError("no Xvfb");
        return;
    }
    struct Factory : juce::ToolbarItemFactory {
        void getAllToolbarItemIds(juce::Array<int> &ids) override { getDefaultItemSet(ids); }
        void getDefaultItemSet(juce::Array<int> &ids) override
        {
            for (int i = 1; i <= 4 * kPerToolbar; ++i)
                ids.add(i);
        }
        juce::ToolbarItemComponent *createItem(int id) override
        {
            return new juce::ToolbarButton(id, {}, std::make_unique<juce::DrawableRectangle>(), nullptr);
        }
    } factory;
    juce::Toolbar toolbar;
    toolbar.setBounds(0, 0, 4 * kPerToolbar * 34, 34);
    toolbar.addDefaultItems(factory);
    bool on = false;
    for (auto _ : state) {
        // JUCE ignores setToggleState when the value is unchanged, so flipping it makes every call
        // in the loop a real change.
        on = !on;
        for (int i = 0; i < toolbar.getNumItems(); ++i)
            toolbar.getItemComponent(i)->setToggleState(on, juce::dontSendNotification);
    }
    state.counters["items"] = toolbar.getNumItems();
}
BENCHMARK(RefreshToolkit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

/* What the benchmarks of drawn views start first: the toolkit, every layer a patcher stands on,
   the font service, the drawing layer's seams and the view layer. */
#ifndef ZOV_BENCH_VIEWLAYERS_H
#define ZOV_BENCH_VIEWLAYERS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

#include "graphics/jgraphics.h"
#include "patcherlayers.h"
#include "textboxclass.h"
#include "toolkit/fontservice.h"
#include "view/boxlayer.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewstartup.h"

namespace zovbench {

/* The toolkit's initialiser, which the caller keeps for as long as it draws. */
inline std::unique_ptr<juce::ScopedJuceInitialiser_GUI> startViewLayers()
{
    auto gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    startPatcherLayers();
    zov::toolkit::installFontService();
    zov::graphics::installSeams();
    zov::view::start();
    return gui;
}

/* A windowless view of a grid of object boxes: the box class (made here, painted as object boxes
   are) in rows of `columns`, each box boxW by boxH in a cell of cellW by cellH, its text
   "<prefix> <index>"; the canvas sized width by height. */
struct BoxGrid {
    const char *className;
    int count, columns, cellW, cellH, boxW, boxH;
    const char *prefix;
    int width, height;
};

struct BoxGridView {
    explicit BoxGridView(const BoxGrid &grid)
    {
        gui = startViewLayers();
        makeTextBoxClass(grid.className, zov::asMethod(&jnewobj_paint), 1);
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        for (int i = 0; i < grid.count; ++i) {
            const int x = (i % grid.columns) * grid.cellW + 5, y = (i / grid.columns) * grid.cellH + 5;
            const std::string json = std::string(R"({"zovclass": ")") + grid.className + R"(", "patching_rect": [)" +
                                     std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(grid.boxW) +
                                     ", " + std::to_string(grid.boxH) + "]}";
            newTextBox(patcher, json.c_str(), (std::string(grid.prefix) + " " + std::to_string(i)).c_str());
        }
        zov::view::PatcherComponent::s_boxfadetime = 0;
        t_atom a[2];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, gensym(""));
        view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        zov::view::canvasOf(view)->setSize(grid.width, grid.height);
    }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    t_jpatcher *patcher = nullptr;
    t_object *view = nullptr;
};

} // namespace zovbench

#endif

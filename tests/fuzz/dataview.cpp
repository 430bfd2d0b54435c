/* Any bytes against the data view's test boxes in a patcher. The bytes up to the first 0xFF
   are a column-width dictionary, three bytes an entry (column, kind, value): a number, a float
   (NaN and infinities among them), a symbol, or the older {"width", "visible"} form, restored
   into the "jdatatest"'s and the "fcb"'s views and saved again. The rest, split at 0xFF, are
   messages: a first byte choosing the selector among the two classes' own, then text parsed
   into atoms, sent to both boxes. Then one windowless view of the patcher is painted. Checks:
   every width saved lies within its column's limits (0 for a hidden one), and the grid keeps
   finite values with its counts matching its view. Run it under Xvfb. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "fuzzcheck.h"
#include "fuzzview.h"
#include "graphics/jgraphics.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patchertest.h"
#include "toolkit/boxes/datatest.h"
#include "toolkit/boxes/toolkitboxes.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/fontresolve.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/viewstartup.h"
#include "zov/atomformats.h"
#include "zov/dictionary.h"

namespace {

const char *const kColumns[] = {"one", "two", "three", "four", "five", "c 0", "c 3", "c 9", "nothing"};
const char *const kSelectors[] = {"setcell", "list",         "addrow",       "addcolumn",    "setscroll",
                                  "bang",    "deleterow",    "deletecolumn", "colname",      "editcell",
                                  "scrollstuff", "setcolumnvisible", "setcolumnwidth", "setcolumnhideable",
                                  "setcolumnsortable", "setcolumndraggable", "setcolumnresizable", "key"};

t_dictionary *widths(const uint8_t *data, size_t size)
{
    t_dictionary *d = dictionary_new();
    for (size_t i = 0; i + 2 < size; i += 3) {
        t_symbol *key = gensym(kColumns[data[i] % (sizeof kColumns / sizeof *kColumns)]);
        const int value = static_cast<int8_t>(data[i + 2]) * 4;
        switch (data[i + 1] % 6) {
        case 0: dictionary_appendlong(d, key, value); break;
        case 1: dictionary_appendfloat(d, key, value + 0.5); break;
        case 2: dictionary_appendfloat(d, key, std::numeric_limits<double>::quiet_NaN()); break;
        case 3: dictionary_appendfloat(d, key, data[i + 2] & 1 ? HUGE_VAL : -HUGE_VAL); break;
        case 4: dictionary_appendsym(d, key, gensym("wide")); break;
        default: {
            t_dictionary *old = dictionary_new();
            dictionary_appendlong(old, gensym("width"), value);
            dictionary_appendlong(old, gensym("visible"), data[i + 2] & 1);
            dictionary_appenddictionary(d, key, reinterpret_cast<t_object *>(old));
        }
        }
    }
    return d;
}

void restoreAndCheck(t_object *dv, t_dictionary *in)
{
    jdataview_restorecolumnwidths(dv, in);
    t_dictionary *out = nullptr;
    jdataview_savecolumnwidths(dv, &out);
    EXPECT_NE(nullptr, out);
    if (!out)
        return;
    for (long i = 0; i < jdataview_getnumcolumns(dv); ++i) {
        t_object *c = jdataview_getnthcolumn(dv, i);
        t_atom_long w = -1;
        EXPECT_EQ(ZOV_ERR_NONE, dictionary_getlong(out, jcolumn_getname(c), &w));
        if (jcolumn_getvisible(c)) {
            EXPECT_GE(w, jcolumn_getminwidth(c));
            EXPECT_LE(w, jcolumn_getmaxwidth(c));
        } else {
            EXPECT_EQ(0, w);
        }
    }
    object_free(out);
}

void send(t_object *box, const std::string &message)
{
    if (message.empty())
        return;
    t_symbol *selector = gensym(kSelectors[static_cast<unsigned char>(message[0]) % (sizeof kSelectors / sizeof *kSelectors)]);
    long argc = 0;
    t_atom *argv = nullptr;
    atom_setparse(&argc, &argv, zov::toolkit::validUtf8(message.substr(1)).c_str());
    object_method_typed(box, selector, argc, argv, nullptr);
    sysmem_freeptr(argv);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovfuzz::startViewLayers();
    zov::toolkitboxes::install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t cut = 0;
    while (cut < size && data[cut] != 0xFF)
        ++cut;
    std::vector<std::string> messages(1);
    for (size_t i = cut + 1; i < size; ++i) {
        if (data[i] == 0xFF)
            messages.emplace_back();
        else
            messages.back() += static_cast<char>(data[i]);
    }
    t_jpatcher *patcher = zovtest::newPatcher();
    EXPECT_NE(nullptr, patcher);
    if (!patcher)
        return 0;
    auto *test = reinterpret_cast<t_jdatatest *>(newobject_sprintf(reinterpret_cast<t_object *>(patcher), "@zovclass jdatatest @patching_rect 0 0 320 240"));
    auto *grid = reinterpret_cast<t_fcb *>(newobject_sprintf(reinterpret_cast<t_object *>(patcher), "@zovclass fcb @patching_rect 0 250 200 200"));
    EXPECT_NE(nullptr, test);
    EXPECT_NE(nullptr, grid);
    if (test && grid) {
        t_dictionary *d = widths(data, cut);
        restoreAndCheck(test->d_dataview, d);
        restoreAndCheck(grid->f_dataview, d);
        object_free(d);
        for (const std::string &m : messages) {
            send(&test->d_box.b_ob, m);
            send(&grid->f_box.b_ob, m);
        }
        EXPECT_EQ(grid->f_rows, jdataview_getnumrows(grid->f_dataview));
        EXPECT_EQ(grid->f_columns, jdataview_getnumcolumns(grid->f_dataview));
        for (long i = 0; i < static_cast<long>(grid->f_rows) * grid->f_columns; ++i)
            EXPECT_TRUE(std::isfinite(grid->f_values[i]));
        t_atom a;
        atom_setobj(&a, reinterpret_cast<t_object *>(patcher));
        auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
        EXPECT_NE(nullptr, view);
        if (zov::view::PatcherComponent *canvas = view ? zov::view::canvasOf(view) : nullptr) {
            canvas->setSize(400, 500);
            const t_rect shown = canvas->visibleCanvasRect();
            (void)canvas->createPatcherSnapshot(&shown, false, true);
        }
    }
    object_free(reinterpret_cast<t_object *>(patcher));
    zov::ConsoleSink::instance().clear();
    return 0;
}

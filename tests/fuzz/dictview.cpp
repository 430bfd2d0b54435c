/* Any bytes as a JSON file read as the dictionary window reads one ("read" with the file's
   path), and the dictionary read shown in a dictionary view of a windowless patcher view:
   the tree built and painted once. Checks: the tree holds no more rows than the dictionary
   can make, and a borrowed dictionary freed under the view is forgotten. Run it under Xvfb. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "fuzzcheck.h"
#include "fuzzview.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patchertest.h"
#include "toolkit/boxes/dictview.h"
#include "toolkit/boxes/toolkitboxes.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "zov/pathnames.h"

namespace {

std::string g_file;

int countRows(juce::TreeViewItem *item)
{
    int n = 0;
    for (int i = 0; i < item->getNumSubItems(); ++i)
        n += 1 + countRows(item->getSubItem(i));
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovfuzz::startViewLayers();
    zov::toolkitboxes::install();
    g_file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                 .getChildFile("fuzz-dictview-" + juce::String(juce::Time::getCurrentTime().toMilliseconds()) + ".json")
                 .getFullPathName()
                 .toStdString();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (FILE *f = std::fopen(g_file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    auto *window = static_cast<t_object *>(object_new_typed(gensym("box"), gensym("dvwindow"), 0, nullptr));
    EXPECT_NE(nullptr, window);
    if (window) {
        t_atom a;
        atom_setsym(&a, gensym(g_file.c_str()));
        object_method_typed(window, gensym("read"), 1, &a, nullptr);
        object_free(window);
    }

    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    t_dictionary *read = nullptr;
    if (path_frompathname(g_file.c_str(), &path, name) == 0)
        dictionary_read(name, path, &read);
    t_jpatcher *patcher = zovtest::newPatcher();
    EXPECT_NE(nullptr, patcher);
    if (!patcher) {
        if (read)
            object_free(read);
        return 0;
    }
    auto *box = reinterpret_cast<t_dict_view *>(
        newobject_sprintf(reinterpret_cast<t_object *>(patcher), "@zovclass dict.view @patching_rect 0 0 300 400"));
    EXPECT_NE(nullptr, box);
    t_atom a;
    atom_setobj(&a, reinterpret_cast<t_object *>(patcher));
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    EXPECT_NE(nullptr, view);
    if (box && read) {
        object_method(box, gensym("setdictionary"), read);
        if (zov::view::PatcherComponent *canvas = view ? zov::view::canvasOf(view) : nullptr) {
            canvas->setSize(320, 420);
            const t_rect shown = canvas->visibleCanvasRect();
            (void)canvas->createPatcherSnapshot(&shown, false, true);
        }
        // Each byte makes at most one row (a key or an element needs at least one).
        if (zov::toolkitboxes::DictionaryViewComponent *c = box->d_component.getComponent()) {
            EXPECT_LE(countRows(c->getRoot()), static_cast<int>(size));
        }
        object_free(read);
        read = nullptr;
        EXPECT_EQ(nullptr, box->d_dictionary);
    }
    if (read)
        object_free(read);
    object_free(reinterpret_cast<t_object *>(patcher));
    zov::ConsoleSink::instance().clear();
    return 0;
}

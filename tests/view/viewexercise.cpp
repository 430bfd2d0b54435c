#include "viewexercise.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "box/boxaccessors.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

namespace zovtest {

namespace {

/* Shows what a load made in a windowless view, takes one snapshot, frees both. */
void showSnapshotAndFree(t_object *p, const std::string &text)
{
    ASSERT_EQ(g_loader_inlowload, 0) << text;
    ASSERT_EQ(g_jpatcher_loaddepth, 0) << text;
    if (!p)
        return;
    if (!jpatcher_is_patcher(p)) {
        object_free(p); // old text may make an object of any class; it is the caller's
        return;
    }
    const long viewsBefore = zov::view::viewCount();
    t_atom a;
    atom_setobj(&a, p);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    ASSERT_NE(view, nullptr) << text;
    zov::view::PatcherComponent *canvas = zov::view::canvasOf(view);
    ASSERT_NE(canvas, nullptr) << text;
    size_t boxes = 0;
    for (t_object *b = jpatcher_get_firstobject(reinterpret_cast<t_jpatcher *>(p)); b; b = jbox_get_nextobject(b))
        ++boxes;
    EXPECT_EQ(canvas->getBoxComponents().size(), boxes) << text;
    canvas->setSize(320, 240);
    const t_rect shown = canvas->visibleCanvasRect();
    const juce::Image shot = canvas->createPatcherSnapshot(&shown, false, true);
    // What the viewport shows, whatever the boxes hold: never larger than the canvas itself.
    if (shot.isValid()) {
        EXPECT_LE(shot.getWidth(), canvas->getWidth() + 1) << text;
        EXPECT_LE(shot.getHeight(), canvas->getHeight() + 1) << text;
    }
    object_free(p);
    EXPECT_EQ(zov::view::viewCount(), viewsBefore) << "the patcher's free takes its view along\n" << text;
}

/* A folder of its own for the file branch, made once and removed at exit by the destructor of
   the static that names it (an exit handler registered while making it would run after that
   static is gone). */
struct ExerciseFolder {
    ExerciseFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zov-viewexercise-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ExerciseFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

const std::string &fileFolder()
{
    static const ExerciseFolder folder;
    return folder.path;
}

} // namespace

void viewSnapshotAndFree(const std::string &text)
{
    showSnapshotAndFree(static_cast<t_object *>(lowload_jpatcher_frombuffer(text.c_str(), static_cast<t_ptr_int>(text.size()))),
                        text);
    // The same bytes as a file: the loader then tells the kind from the file, old text included.
    const std::string &folder = fileFolder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/shown.zovpat", std::ios::binary) << text;
    short path = 0;
    char name[MAX_PATH_CHARS];
    ASSERT_EQ(path_frompathname((folder + "/").c_str(), &path, name), 0);
    showSnapshotAndFree(static_cast<t_object *>(fileload("shown.zovpat", path)), text);
}

} // namespace zovtest

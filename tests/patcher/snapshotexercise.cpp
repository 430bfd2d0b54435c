/*
 * Feeds arbitrary bytes to the snapshot code by two ways and checks what must hold whether or not
 * they form a valid snapshot. The bytes are written to a scratch file, read by a snapshot reader,
 * and then restored into a small patcher with a subpatcher. startSnapshotLayers has to run first,
 * because the patcher contains probe objects.
 */
#include "snapshotexercise.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "box/boxaccessors.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/snapshots.h"
#include "servicetest.h"

namespace zovtest {

namespace {

std::string scratchFile()
{
    static const std::string file = [] {
        const auto folder =
            std::filesystem::temp_directory_path() / ("zov-snapshot-exercise-" + std::to_string(getpid()));
        // The process id in the folder name keeps test processes running side by side from
        // overwriting each other's input.
        std::filesystem::create_directories(folder);
        return (folder / "input.zovsnap").string();
    }();
    return file;
}

long boxCount(t_jpatcher *p)
{
    long n = 0;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        ++n;
    return n;
}

} // namespace

void startSnapshotLayers()
{
    startPatcherLayers();
    registerServiceProbes();
}

void exerciseSnapshot(const std::string &bytes)
{
    const std::string file = scratchFile();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    char name[MAX_PATH_CHARS];
    short path = 0;
    ASSERT_EQ(path_frompathname(file.c_str(), &path, name), 0);
    t_snapshotreader *reader = snapshotreader_new(name, path);
    ASSERT_NE(reader, nullptr);
    t_dictionary *copy = nullptr;
    snapshotreader_getsnapshot(reader, &copy);
    // Unusable bytes may leave copy null; a dictionary that is returned belongs to the caller.
    if (copy) {
        EXPECT_EQ(object_classname(copy), gensym("dictionary"));
        object_free(copy);
    }
    object_free(reader);

    t_jpatcher *p = patcherFromJson(patcherJson(objectBox("obj-1", "bprobe a 1") + "," +
                                                subpatcherBox("obj-2", "inner", objectBox("obj-3", "bprobe b 2"))));
    ASSERT_NE(p, nullptr);
    const long before = boxCount(p);
    // Restoring must leave the "#P" binding and the number of top-level boxes as they were, even
    // when it fails.
    void *const binding = gensym("#P")->s_thing;
    jpatcher_dorestore(p, gensym(file.c_str()), 0, nullptr);
    EXPECT_EQ(boxCount(p), before);
    EXPECT_EQ(gensym("#P")->s_thing, binding);
    object_free(p);
}

} // namespace zovtest

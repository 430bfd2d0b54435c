/* Any bytes as a device's collective ('zv@c'), opened from memory beside a disk folder that
   holds files of the names a collective may carry, its merge state read against them
   ("initmerge"), and every conflict's cells asked of a version-conflict viewer box: each
   column's text, the action's value and its menu. Checks: texts end inside their buffer, the
   action's value is 0, 1 or 2, its menu has three items, and the row past the last conflict
   answers nothing. Run it under Xvfb. */
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "collectives/collective.h"
#include "collectives/collectivesstartup.h"
#include "data/jsonreader.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "zov/pathtable.h"
#include "fuzzcheck.h"
#include "fuzzview.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "projects/windows/conflicts.h"
#include "projects/windows/projectwindows.h"
#include "zov/filehandle.h"
#include "zov/pathnames.h"
#include "files/searchpath.h"
#include "zov/projectservices.h"

namespace {

t_jpatcher *g_patcher = nullptr;
std::filesystem::path g_diskFolder; /* removed at exit */

void removeDiskFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_diskFolder, ignored);
}

t_rcviewer *newViewer()
{
    t_dictionary *d = dictionary_fromjson(R"({"zovclass": "rcviewer", "patching_rect": [0, 0, 600, 300]})");
    t_atom a = zov::objectAtom(d), result{};
    jpatcher_newobject(g_patcher, gensym("newobject"), 1, &a, &result);
    return static_cast<t_rcviewer *>(atom_getobj(&result));
}

void askRow(t_rcviewer *viewer, long row, bool exists)
{
    void *r = reinterpret_cast<void *>(row);
    for (const char *column : {"name", "device", "action", "disk"}) {
        char text[64];
        std::memset(text, 'x', sizeof text);
        text[0] = 0;
        object_method(viewer, gensym("getcelltext"), gensym(column), r, text, reinterpret_cast<void *>(sizeof text));
        EXPECT_TRUE(std::memchr(text, 0, sizeof text) != nullptr);
        EXPECT_TRUE(exists || text[0] == 0);
    }
    long count = 1;
    t_atom value{};
    object_method(viewer, gensym("getcellvalue"), gensym("action"), r, &count, &value);
    if (exists)
        EXPECT_TRUE(atom_getlong(&value) >= 0 && atom_getlong(&value) <= 2);
    t_atom items[8];
    long room = 8, current = -1;
    char *enabled = nullptr;
    object_method(viewer, gensym("getcellmenu"), gensym("action"), r, &room, items, &enabled, &current);
    EXPECT_TRUE(room == (exists ? 3 : 0));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovfuzz::startViewLayers();
    xpcoll_init();
    zov::projectwindows::registerClasses();
    /* The disk copies, in a folder made the default one: names the seed collectives carry, with
       other dates and sizes (a copy is found by its name and its entry's type). */
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("fuzz-conflicts-" + std::to_string(juce::Time::currentTimeMillis()));
    std::filesystem::create_directories(folder);
    g_diskFolder = folder;
    std::atexit(&removeDiskFolder);
    for (const char *name : {"abc", "ABCD", "Mixed.Name1", "notes.txt", "song.json"})
        std::ofstream(folder / name) << "a disk copy of " << name;
    t_fsref ref{};
    if (zov::files::fsrefFromRealPath(folder.string(), true, &ref))
        if (const short id = path_fromfsref(&ref); id != 0)
            path_setdefault(id, 0);
    g_patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string block(reinterpret_cast<const char *>(data), size);
    t_filehandle fh = nullptr;
    if (sysfile_openptrsize(block.empty() ? nullptr : block.data(), block.size(), 0, &fh) != 0)
        return 0;
    t_xpcoll *coll = xpcoll_opensysfile("fuzz.zvc", 'z' << 24 | 'v' << 16 | '@' << 8 | 'c', fh, 0, 0, nullptr);
    if (!coll) {
        sysfile_close(fh);
        return 0;
    }
    xpcoll_reference(coll);
    object_method(coll, gensym("initmerge"), nullptr);
    t_resolveconflicts editor{};
    editor.coll = coll;
    t_rcviewer *viewer = newViewer();
    if (viewer) {
        viewer->rc_editor = &editor;
        const long n = static_cast<long>(xpcentry_countconflicts(coll));
        for (long r = 1; r <= n; ++r)
            askRow(viewer, r, true);
        askRow(viewer, n + 1, false);
        t_atom chosen;
        atom_setlong(&chosen, 2);
        object_method(viewer, gensym("action_setvalue"), gensym("action"), reinterpret_cast<void *>(n + 1),
                      reinterpret_cast<void *>(1L), &chosen);
        viewer->rc_editor = nullptr;
        object_free(viewer);
    }
    xpcoll_dereference(coll);
    zov::ConsoleSink::instance().clear();
    return 0;
}

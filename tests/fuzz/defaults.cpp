/* Any bytes as the saved object defaults: restored with a few classes registered, every entry
   compared on an object of its class, then saved again, which must give a file that reads. */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "box/objectdefaults.h"
#include "data/dictionary.h"
#include "fuzzcheck.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patchertest.h"
#include "zov/dictionaryfiles.h"
#include "zov/pathnames.h"

namespace {

// Globals because the folder callbacks and the exit handler are lambdas without captures. The two
// objects are made once and compared again for each input.
short g_folder = 0;
std::string g_folderPath;
t_object *g_patcher = nullptr;
t_object *g_shaded = nullptr;

// The attribute keeps its atoms in shade and their number in count, with room for three.
struct Shaded {
    t_object ob;
    t_atom shade[3];
    long count;
};

// Looks the class up by name, so registerShaded() must have run before object_new() gets here.
void *shadedNew() { return object_alloc(class_findbyname(gensym("nobox"), gensym("fuzzshaded"))); }

void registerShaded()
{
    t_class *c = class_new("fuzzshaded", zov::asMethod(&shadedNew), nullptr, sizeof(Shaded), nullptr, 0, 0);
    class_addattr(c, attr_offset_array_new("shade", gensym("atom"), 3, 0, nullptr, nullptr, offsetof(Shaded, count),
                                           offsetof(Shaded, shade)));
    // The default mixes an integer, a symbol and a float, which the atom type allows, so
    // comparisons also meet values that are not plain numbers.
    class_attr_addattr_parse(c, "shade", "defaultname", gensym("atom"), 0, "1 two 3.");
    class_register(gensym("nobox"), c);
}

// Reads every entry of the defaults, then compares on the two live objects. The comparisons'
// results are dropped: any answer will do, as long as they return.
void compareEveryEntry(t_object *defs)
{
    long count = 0;
    t_symbol **names = nullptr;
    if (object_attr_getnames(defs, &count, &names) != ZOV_ERR_NONE)
        return;
    for (long i = 0; i < count; ++i) {
        long ac = 0;
        t_atom *av = nullptr;
        if (object_attr_getvalueof(defs, names[i], &ac, &av) == ZOV_ERR_NONE)
            EXPECT_LE(ac, DEFAULTS_MAX_ATOMS) << names[i]->s_name;
        // Tested apart from the result, so that an array handed out by a failed call is freed too.
        if (av)
            sysmem_freeptr(av);
    }
    sysmem_freeptr(names);
    for (const char *attr : {"locked_bgcolor", "editing_bgcolor", "locked_iocolor", "boguscolor"})
        defaults_comparevalue(g_patcher, gensym(attr));
    defaults_comparevalue(g_shaded, gensym("shade"));
    long ac = 0;
    t_atom *av = nullptr;
    char mustfree = 0;
    if (defaults_attr_getvalueof(g_shaded, gensym("shade"), &ac, &av, &mustfree) == 0) {
        EXPECT_LE(ac, DEFAULTS_MAX_ATOMS);
        // The array is the caller's to free only when mustfree says so.
        if (mustfree)
            sysmem_freeptr(av);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::startPatcherLayers();
    zov::ConsoleSink::instance().setEcho(false);
    registerShaded();
    g_patcher = reinterpret_cast<t_object *>(zovtest::newPatcher());
    g_shaded = static_cast<t_object *>(object_new(gensym("nobox"), gensym("fuzzshaded")));
    // The process id keeps fuzzers running side by side out of each other's file.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("zov-fuzz-defaults-" + std::to_string(getpid()))).string();
    // The folder has to exist before path_frompathname() can turn it into a path id.
    std::filesystem::create_directories(folder);
    g_folderPath = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_folderPath, ignored);
    });
    char file[4096] = {};
    path_frompathname(folder.c_str(), &g_folder, file);
    zov::box::DefaultsFolders f = zov::box::defaultDefaultsFolders();
    // Answers 0 with the folder's id, or -1 if no id was found. The other two always answer -1,
    // leaving the preferences folder as the one source.
    f.preferencesFolder = [](short *p) -> short { return *p = g_folder, g_folder ? 0 : -1; };
    f.definitionsFolder = [](short *) -> short { return -1; };
    f.settingsFolder = [](short *) -> short { return -1; };
    zov::box::setDefaultsFolders(f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char full[4096] = {};
    path_toabsolutesystempath(g_folder, "defaults.zovdefaults", full);
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before defaults_startup() runs.
    std::ofstream(full, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                 static_cast<std::streamsize>(size));
    defaults_startup();
    t_object *defs = defaults_getinstance();
    compareEveryEntry(defs);
    // Touch one entry so that shut-down writes the file back.
    long ac = 0;
    t_atom *av = nullptr;
    // The value is set to what it already was, so the entry counts as touched without changing its
    // content.
    if (object_attr_getvalueof(defs, gensym("jpatcher_locked_iocolor"), &ac, &av) == ZOV_ERR_NONE)
        object_attr_setvalueof(defs, gensym("jpatcher_locked_iocolor"), ac, av);
    if (av)
        sysmem_freeptr(av);
    defaults_shutdown();
    t_dictionary *back = nullptr;
    // Read only after the shut-down has written the file. It must succeed whatever the input was,
    // even bytes that are no dictionary.
    EXPECT_EQ(dictionary_read("defaults.zovdefaults", g_folder, &back), ZOV_ERR_NONE);
    if (back)
        object_free(back);
    // Still uses defs after defaults_shutdown(), so that call must leave the instance alive.
    defaults_defaultdefaults(defs);
    zov::ConsoleSink::instance().clear();
    return 0;
}

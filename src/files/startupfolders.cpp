/* Start-up files load in the order their folder lists them. A folder is entered once per walk
   (by path id, which names a folder by device and inode), so a symlink back up the tree ends;
   an entry that is not a regular file (a FIFO, a socket) is never opened as a patcher, which
   would wait for a writer forever. Progress lines go where sysabout_post sends them.

   On Linux the application's Resources folder is "Contents/Resources" of the "<name>.app"
   bundle around the executable; an executable outside a bundle has no single-document mode.
   The version is the build's own, compiled in (the one zovversion reads). */

#include "files/startupfolders.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/externals.h"
#include "files/fileentry.h"
#include "files/fileformats.h"
#include "files/loaderstate.h"
#include "files/fileoperations.h"
#include "files/nametable.h"
#include "files/pathinternal.h"
#include "files/pathtable.h"
#include "files/patcherload.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "files/uistandins.h"
#include "kernel/classicutilities.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

char g_zov_singleplay = 0;
short g_zov_version = 0;

namespace {

using zov::files::typeCode;

constexpr size_t kNameBytes = 2048;
constexpr uint32_t kCollectiveType = 'z' << 24 | 'v' << 16 | '@' << 8 | 'c';

t_xpcoll *g_single = nullptr; // the single-document collective, once opened

bool isRegularFile(short path, const char *name)
{
    auto real = zov::files::existingEntryPath(path, name);
    auto info = real ? zov::files::readEntry(*real, true) : std::nullopt;
    return info && S_ISREG(info->st.st_mode);
}

/* The files of one folder, then (when entering) its subfolders, each folder once. */
void loadFolder(short path, bool enter, std::set<short> &entered)
{
    if (!entered.insert(path).second)
        return;
    t_folderstate *folder = path_openfolder(path);
    if (!folder)
        return;
    struct Entry {
        uint32_t type;
        std::string name;
    };
    std::vector<Entry> entries;
    uint32_t type = 0;
    char name[kNameBytes];
    while (path_foldernextfile(folder, &type, name, 0))
        entries.push_back({type, name});
    path_closefolder(folder);
    for (const Entry &e : entries) {
        if (e.type == typeCode("fold")) {
            if (!enter) {
                startup_load_one(e.type, e.name.c_str(), path);
                continue;
            }
            short inner = 0;
            if (e.name != "disabled" && path_getpath(path, e.name.c_str(), &inner) == 0 && inner)
                loadFolder(inner, true, entered);
            continue;
        }
        if (!isRegularFile(path, e.name.c_str()) && e.type != typeCode("iLaX")) {
            sysabout_post("Unknown startup file: %s", e.name.c_str());
            continue;
        }
        startup_load_one(e.type, e.name.c_str(), path);
    }
}

bool singleDocumentFile(std::string &real)
{
    const zov::files::PathState &s = zov::files::pathState();
    if (s.bundleName.size() <= 4 || s.bundleName.compare(s.bundleName.size() - 4, 4, ".app") != 0)
        return false;
    char name[kNameBytes];
    single_filename(name);
    real = s.bundleRealPath + "/Contents/Resources/" + name;
    struct stat st {};
    return stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool singleCheckSeam() { return single_check() != 0; }

} // namespace

extern "C" {

void startup_load(const char *foldername)
{
    short path = 0;
    if (!foldername || path_sysnameinpath(foldername, &path) != 0 || !path)
        return;
    startup_doload(path);
}

void startup_load_from_packages(const char *foldername)
{
    if (!foldername)
        return;
    t_linklist *folders = packages_createsubpathlist(foldername, 0);
    if (!folders)
        return;
    std::set<short> entered;
    const t_atom_long count = linklist_getsize(folders);
    for (t_atom_long i = 0; i < count; ++i) {
        const auto path = static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(folders, i)));
        if (path)
            loadFolder(path, false, entered);
    }
    object_free(folders);
}

void startup_doload(short path)
{
    std::set<short> entered;
    loadFolder(path, true, entered);
}

void startup_load_one(uint32_t type, const char *name, short path)
{
    if (!name)
        return;
    if (type == typeCode("JSON") || type == typeCode("TEXT") || type == typeCode("zovb")) {
        startupfile(name, path, type);
        sysabout_post("Patcher: %s", name);
        return;
    }
    if (type == typeCode("iLaX")) {
        t_symbol *objectname = nullptr;
        nametab_objectname(name, &objectname);
        if (external_load(name, path, objectname) == 0)
            sysabout_post("External: %s", objectname->s_name);
        else
            sysabout_post("Error loading external %s", objectname->s_name);
        return;
    }
    sysabout_post("Unknown startup file: %s", name);
}

void single_filename(char *name)
{
    if (!name)
        return;
    const std::string &bundle = zov::files::pathState().bundleName;
    char base[kNameBytes], suffix[256];
    fileformat_divide(bundle.substr(0, kNameBytes - 1).c_str(), suffix, base);
    t_symbol *collective = nullptr;
    fileformat_typetofirstsuffix(kCollectiveType, &collective);
    std::snprintf(name, kNameBytes, "%s%s", base, collective ? collective->s_name : "");
}

char single_check(void)
{
    std::string real;
    return singleDocumentFile(real) ? 1 : 0;
}

void single_open(void)
{
    std::string real;
    if (g_single || !singleDocumentFile(real))
        return;
    const zov::files::PathState &s = zov::files::pathState();
    char name[kNameBytes];
    single_filename(name);
    g_single = xpcoll_open(name, s.resources.po_id, kCollectiveType, 0, 0, nullptr);
}

void single_checkappforfiles(void)
{
    if (g_single)
        xpcoll_load(g_single, 0, nullptr);
}

void get_zovversion(void)
{
    g_zov_version = zov::files::applicationVersion(zov::programVersion(), g_zov_singleplay != 0);
}

long patcher_boxname(t_object *, t_object *box, t_symbol **name)
{
    if (!box || !name)
        return -1;
    *name = object_attr_getsym(box, gensym("varname"));
    return 0;
}

void collective_load(void) {}

} // extern "C"

namespace zov::files {

short applicationVersion(const char *text, bool singleDocument)
{
    const short version = text && *text ? versionNumber(text) : 0x706;
    return static_cast<short>(version + (singleDocument ? 0x4000 : 0));
}

void installStartupSeams()
{
    PathSeams seams = pathSeams();
    seams.isStandalone = [] {
        g_zov_singleplay = singleCheckSeam() ? 1 : 0;
        return g_zov_singleplay != 0;
    };
    seams.readApplicationVersion = &get_zovversion;
    setPathSeams(seams);
}

} // namespace zov::files

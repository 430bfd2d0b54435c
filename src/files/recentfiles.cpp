/* The recent lists are made on the first enumeration, which also reads "recentitems.txt";
   since nothing stores entries, every lookup answers as for an empty list. The Extras menu is
   filled from the "extras" folders through the menu services, its patchers only (the type
   mask lets the suffix come off the item texts), and keeps a table of the items' files; an
   item opens once. */

#include "files/recentfiles.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "files/fileformats.h"
#include "files/loaderstate.h"
#include "files/menuservices.h"
#include "files/typelist.h"
#include "files/onecopy.h"
#include "files/openedfiles.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "files/preferencesfolder.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "files/textpreferences.h"
#include "kernel/datetime.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/neighbourservices.h"
#include "object/objects.h"

namespace {

using zov::files::typeCode;

constexpr size_t kNameBytes = 2048;

/* Guards the lists, the Extras folders and the command they were enumerated for. */
std::mutex g_recentfilesLock;
bool g_listsMade = false;
std::vector<t_recentfile> g_recent[2]; // patchers, projects
bool g_extrasReady = false;
short g_extrasDefault = 0;
std::vector<short> g_extrasFolders;
t_hashtab *g_extrasTable = nullptr; // the files of the Extras items, made anew at each listing

// Builds the full name on first use and caches it in the entry; since it writes there, the caller
// must hold the lock. A nameless entry is built from an empty file name.
t_symbol *fullNameOf(t_recentfile &entry)
{
    if (!entry.r_fullname) {
        char full[kNameBytes] = "";
        path_topathname(entry.r_path, entry.r_name ? entry.r_name->s_name : "", full);
        entry.r_fullname = gensym(full);
    }
    return entry.r_fullname;
}

std::vector<short> extrasFolders()
{
    std::vector<short> folders;
    if (t_linklist *list = packages_createsubpathlist("extras", 0)) {
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
            if (auto path = static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(list, i))))
                folders.push_back(path);
        object_free(list);
    }
    return folders;
}

// True without an application object, without a translation, with an empty one, or with "(en)"
// anywhere in its name; "French (fr)" gives false. extras_initdefault chooses its folder by this.
bool englishTranslation()
{
    t_object *app = zov::symbol_bound_object(gensym("zov"));
    t_symbol *translation = app ? object_attr_getsym(app, gensym("translation")) : nullptr;
    return !translation || !translation->s_name[0] || std::strstr(translation->s_name, "(en)");
}

/* The item's file, looked up by id or (with a name) by file name. */
long openRecorded(long id, const char *name)
{
    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    std::unique_lock<std::mutex> hold(g_recentfilesLock);
    if (!g_extrasTable)
        return 0;
    const t_zov_err err = name
                              ? jmenu_enumerate_getfilebyname(g_extrasTable, gensym(name), nullptr, file, &path, nullptr)
                              : jmenu_enumerate_getfile(g_extrasTable, id, nullptr, file, &path, nullptr);
    // Released before the load, as the mutex isn't recursive: a load that came back to a locking
    // function here would block on it. The file name and path are local copies by now, so the
    // table may change meanwhile.
    hold.unlock();
    return err == ZOV_ERR_NONE ? extras_openfile(file, path) : 0;
}

} // namespace

extern "C" {

short recent_open(void)
{
    short prefs = 0;
    if (short err = preferences_path(nullptr, 1, &prefs))
        return err;
    return textpreferences_read("recentitems.txt", 0, 0);
}

void recent_do_enumerate(t_object *menu, t_symbol *command, long projects)
{
    bool first = false;
    {
        // The flag flips under the lock, so just one caller reads the preferences; the read itself
        // runs after the lock is let go.
        std::lock_guard<std::mutex> hold(g_recentfilesLock);
        first = !g_listsMade;
        g_listsMade = true;
    }
    if (first)
        recent_open();
    jmenu_clearenums(menu, command);
    std::lock_guard<std::mutex> hold(g_recentfilesLock);
    // The new ids overwrite those of the previous listing, so recent_do_fromcmd finds entries by
    // the latest ids alone.
    for (t_recentfile &entry : g_recent[projects ? 1 : 0])
        entry.r_itemid = jmenu_addenum(menu, command, fullNameOf(entry)->s_name);
}

void recent_enumerate(t_object *menu, t_symbol *command) { recent_do_enumerate(menu, command, 0); }
void recent_project_enumerate(t_object *menu, t_symbol *command) { recent_do_enumerate(menu, command, 1); }

// The entry is returned by address and the lock is gone by then; the pointer holds only until the
// list is changed or cleared, as forgetRecentAndExtras does.
t_recentfile *recent_do_fromcmd(long id, long projects)
{
    std::lock_guard<std::mutex> hold(g_recentfilesLock);
    for (t_recentfile &entry : g_recent[projects ? 1 : 0])
        if (entry.r_itemid == id)
            return &entry;
    return nullptr;
}

t_recentfile *recent_fromcmd(long id) { return recent_do_fromcmd(id, 0); }
t_recentfile *recent_project_fromcmd(long id) { return recent_do_fromcmd(id, 1); }

void recent_do_fromname(t_symbol *fullname, long projects)
{
    std::lock_guard<std::mutex> hold(g_recentfilesLock);
    for (t_recentfile &entry : g_recent[projects ? 1 : 0])
        if (fullNameOf(entry) == fullname)
            return;
}

void recent_fromname(t_symbol *fullname) { recent_do_fromname(fullname, 0); }
void recent_project_fromname(t_symbol *fullname) { recent_do_fromname(fullname, 1); }

void recent_do_getlist(long *count, t_atom **atoms, long projects)
{
    // Both results are cleared first, so an early return after this leaves 0 and null. The atoms
    // come from sysmem_newptr and pass to the caller; the count is set last, once they are filled.
    if (count)
        *count = 0;
    if (atoms)
        *atoms = nullptr;
    if (!count || !atoms)
        return;
    std::lock_guard<std::mutex> hold(g_recentfilesLock);
    std::vector<t_recentfile> &list = g_recent[projects ? 1 : 0];
    if (list.empty())
        return;
    *atoms = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * list.size()));
    if (!*atoms)
        return;
    for (size_t i = 0; i < list.size(); ++i)
        atom_setsym(*atoms + i, fullNameOf(list[i]));
    *count = static_cast<long>(list.size());
}

void recent_getlist(long *count, t_atom **atoms) { recent_do_getlist(count, atoms, 0); }
void recent_project_getlist(long *count, t_atom **atoms) { recent_do_getlist(count, atoms, 1); }

long recent_add(const char *, short, uint32_t) { return 0; }

long recent_recentfile(t_object *, t_symbol *type, t_symbol *fullname, long)
{
    uint32_t filetype = 0;
    fileformat_symtofiletype(type, &filetype);
    short path = 0;
    char name[kNameBytes] = "";
    if (fullname)
        path_frompathname(fullname->s_name, &path, name);
    return 0;
}

void recent_save(void) {}

// Chooses the opener by file type; type 0 opens nothing. Projects that load and documents from
// fileload are passed to noteOpenedFile here; lessons, archives and collectives aren't.
long recent_openfile(const char *name, short path, uint32_t type)
{
    if (type == typeCode("zLsn")) {
        lesson_open(name, path, 1);
    } else if (type == typeCode("zPrj")) {
        if (project_load(name, path))
            zov::files::noteOpenedFile(name, path, type);
    } else if (type == typeCode("zZip")) {
        project_unpack(name, path);
    } else if (type == typeCode("zv@c") || type == typeCode("zovc")) {
        xpcoll_open(name, path, type, 1, 0, nullptr);
    } else if (type != 0 && name) {
        // Other nonzero types are sorted by name: "intro.zovlesson" goes to lesson_open, while
        // "intro.txt" goes to fileload.
        if (std::strstr(name, ".zovlesson")) {
            lesson_open(name, path, 1);
        } else if (void *document = fileload(name, path)) {
            if (object_getmethod(document, gensym("vis")))
                object_method(document, gensym("vis"));
            zov::files::noteOpenedFile(name, path, type);
        }
    }
    // The clock is returned whichever branch ran, so the result tells nothing about success.
    return static_cast<long>(systime_seconds());
}

void extras_initdefault(void)
{
    short path = 0;
    // The empty branch keeps the path that the condition has just set: if the program's folder
    // gives 7, 7 stays. For another language the condition stops at its first test, path is still
    // 0, and the search path decides.
    if (englishTranslation() && path_sysnameinpath("extras", &path) == 0 && path) {
        // the program's own folder
    } else if (nameinpath("extras", &path) != 0) {
        path = 0;
    }
    std::lock_guard<std::mutex> hold(g_recentfilesLock);
    g_extrasDefault = path;
}

// The list is gathered outside the lock and swapped in under it. The refresh is sent once the lock
// is free, since a handler that enumerated the menu at once would need to take it again.
void extras_update(void)
{
    std::vector<short> folders = extrasFolders();
    {
        std::lock_guard<std::mutex> hold(g_recentfilesLock);
        g_extrasFolders.swap(folders);
    }
    t_object *app = zov::symbol_bound_object(gensym("zov"));
    if (app && object_getmethod(app, gensym("refreshmenu")))
        object_method(app, gensym("refreshmenu"), gensym("extra"));
}

void extras_enumerate(t_object *menu, t_symbol *command)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(g_recentfilesLock);
        first = !g_extrasReady;
        g_extrasReady = true;
    }
    // extras_initdefault takes the lock itself, so it has to run between the locked sections;
    // called inside one it would deadlock.
    if (first) {
        extras_initdefault();
        std::vector<short> folders = extrasFolders();
        std::lock_guard<std::mutex> hold(g_recentfilesLock);
        g_extrasFolders = folders;
    }
    std::vector<short> folders;
    t_hashtab *table = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_recentfilesLock);
        folders = g_extrasFolders;
        // The old table is replaced only when there are folders to list; with none, the items of
        // the earlier listing stay in it.
        if (!folders.empty()) {
            zov::files::freeFileTable(g_extrasTable);
            g_extrasTable = hashtab_new(0);
        }
        table = g_extrasTable;
    }
    for (size_t i = 0; i < folders.size(); ++i)
        jmenu_enumerate_path(menu, command, folders[i], i == 0 ? 3 : 11, &extras_filter, TYPELIST_PATCHERS, table,
                             nullptr);
}

// 0 keeps a file and 1 leaves it out: "tour.zovpat" gives 0, while "notes.txt" and a null name
// give 1.
long extras_filter(uint32_t, const char *name, short)
{
    return name && std::strstr(name, ".zovpat") ? 0 : 1;
}

long extras_fromcmd(long id) { return openRecorded(id, nullptr); }

// Null has to stop here: openRecorded takes a null name as a request to look up by id and would
// search for item 0.
long extras_fromname(const char *name) { return name ? openRecorded(0, name) : 0; }

// Returns what setting the view's attribute returns, but also 0 when nothing loads, the document
// isn't a "jpatcher" or it has no first view. A 0 therefore doesn't show whether a patcher was
// opened.
long extras_openfile(const char *name, short path)
{
    auto *document = static_cast<t_object *>(onecopy_fileload(name, path));
    if (!document || object_classname(document) != gensym("jpatcher"))
        return 0;
    t_object *view = object_attr_getobj(document, gensym("firstview"));
    return view ? static_cast<long>(object_attr_setlong(view, gensym("listwindow"), 0)) : 0;
}

} // extern "C"

namespace zov::files {

short extrasDefaultFolder()
{
    std::lock_guard<std::mutex> hold(g_recentfilesLock);
    return g_extrasDefault;
}

// Clearing the table pointer after the free matters: extras_enumerate frees what the pointer
// holds, and openRecorded takes null as nothing listed. Both flags go false, so the next
// enumerations read the preferences and the folders again.
void forgetRecentAndExtras()
{
    std::lock_guard<std::mutex> hold(g_recentfilesLock);
    g_listsMade = false;
    g_recent[0].clear();
    g_recent[1].clear();
    g_extrasReady = false;
    g_extrasDefault = 0;
    g_extrasFolders.clear();
    zov::files::freeFileTable(g_extrasTable);
    g_extrasTable = nullptr;
}

} // namespace zov::files

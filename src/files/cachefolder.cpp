/* The index is a dictionary read through the dictionary files' reader: a file that is cut
   short, not a dictionary, or holds entries of the wrong kinds gives missing data, never a
   crash. Recording a use of a known item updates its entry in place; only a new entry is
   stored in the index, since storing under an existing key frees the old value first. */

#include "files/cachefolder.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "data/dictionary.h"
#include "files/dictionaryfiles.h"
#include "files/fileentry.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/datetime.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "time/clocks.h"
#include "time/mainqueue.h"

namespace {

constexpr const char *kIndexName = "cacheinfo.json";
constexpr size_t kNameBytes = 2048;

struct t_zovcache {
    t_object ob;
    t_clock *clock;
    t_qelem *qelem;
};

/* Guards the state below; the index is used on the main thread, the lock keeps a stray
   caller on another thread from meeting a half-made state. */
std::recursive_mutex g_cachefolderLock;
t_class *g_class = nullptr;
t_zovcache *g_instance = nullptr;
short g_folder = 0;
t_dictionary *g_index = nullptr;
bool g_ready = false;

using zov::sym;

void writeIndex()
{
    if (g_index && g_folder)
        dictionary_write(g_index, kIndexName, g_folder);
}

/* The full path name of an entry, by its real path: forming it costs more file-system calls
   than the check's own stat, and the same real path always forms the same name. Guarded by
   g_cachefolderLock. */
std::unordered_map<std::string, t_symbol *> g_fullNames;

t_symbol *fullNameOf(const std::string &real, short path, const char *filename)
{
    auto found = g_fullNames.find(real);
    if (found != g_fullNames.end())
        return found->second;
    char name[kNameBytes] = "";
    if (path_topathname(path, filename, name) != 0)
        return nullptr;
    return g_fullNames[real] = sym(name);
}

/* The source's real path and information with one lstat when the name is there as given
   (the common case); else through the path layer's full resolution (composed names, names
   that are paths). */
std::optional<std::string> sourceEntry(short path, const char *filename, std::optional<zov::files::EntryInfo> &info)
{
    if (path < 0 && zov::files::isSingleComponent(filename)) {
        if (auto folder = zov::files::folderOfPath(path)) {
            std::string direct = zov::files::joinRealPath(*folder, filename);
            if ((info = zov::files::readEntry(direct, true)))
                return direct;
        }
    }
    auto real = zov::files::existingEntryPath(path, filename);
    info = real ? zov::files::readEntry(*real, true) : std::nullopt;
    return real;
}

t_dictionary *entryOf(const char *item)
{
    t_object *entry = nullptr;
    if (!g_index || !item || !dictionary_entryisdictionary(g_index, sym(item)))
        return nullptr;
    dictionary_getdictionary(g_index, sym(item), &entry);
    return reinterpret_cast<t_dictionary *>(entry);
}

} // namespace

extern "C" {

void zovcache_initclass(void)
{
    if (g_class)
        return;
    g_class = class_new("zovcache", nullptr, zov::asMethod(&zovcache_free), sizeof(t_zovcache), nullptr, 0);
    class_register(gensym("nobox"), g_class);
}

t_object *zovcache_new(void)
{
    auto *x = static_cast<t_zovcache *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->clock = clock_new(x, zov::asMethod(&zovcache_tick));
    x->qelem = qelem_new(x, zov::asMethod(&zovcache_qfn));
    return &x->ob;
}

void zovcache_free(t_object *x)
{
    auto *c = reinterpret_cast<t_zovcache *>(x);
    if (c->clock)
        object_free(c->clock);
    if (c->qelem)
        qelem_free(c->qelem);
}

void zovcache_tick(t_object *x)
{
    qelem_set(reinterpret_cast<t_zovcache *>(x)->qelem);
}

void zovcache_qfn(t_object *)
{
    std::lock_guard<std::recursive_mutex> hold(g_cachefolderLock);
    writeIndex();
}

void zovcache_init(void)
{
    std::lock_guard<std::recursive_mutex> hold(g_cachefolderLock);
    if (g_ready)
        return;
    zovcache_initclass();
    if (!g_instance)
        g_instance = reinterpret_cast<t_zovcache *>(zovcache_new());
    short prefs = 0;
    if (preferences_path(nullptr, 1, &prefs) != 0)
        return;
    if (preferences_subpath("Cache", prefs, 1, &g_folder) != 0) {
        g_folder = 0;
        return;
    }
    t_dictionary *read = nullptr;
    if (dictionary_read(kIndexName, g_folder, &read) != 0 || !read) {
        if (read)
            object_free(read);
        read = dictionary_new();
    }
    g_index = read;
    g_ready = true;
}

short zovcache_getpath(void)
{
    zovcache_init();
    std::lock_guard<std::recursive_mutex> hold(g_cachefolderLock);
    return g_folder;
}

long zovcache_checkfile(const char *item, short path, const char *filename)
{
    zovcache_init();
    std::lock_guard<std::recursive_mutex> hold(g_cachefolderLock);
    if (!g_index || !item)
        return 0;
    if (path == 0)
        return dictionary_hasentry(g_index, sym(item)) ? 1 : 0;
    t_dictionary *entry = entryOf(item);
    t_atom_long modified = 0;
    t_symbol *source = nullptr;
    if (!entry || !filename || dictionary_getlong(entry, sym("modified"), &modified) != 0 ||
        dictionary_getsym(entry, sym("path"), &source) != 0 || !source)
        return 0;
    std::optional<zov::files::EntryInfo> sourceInfo;
    auto real = sourceEntry(path, filename, sourceInfo);
    if (!real || !sourceInfo || zov::files::localSeconds1904(sourceInfo->st.st_mtim) != modified)
        return 0;
    return fullNameOf(*real, path, filename) == source ? 1 : 0;
}

void zovcache_usefile(const char *item, short path, const char *filename)
{
    zovcache_init();
    std::lock_guard<std::recursive_mutex> hold(g_cachefolderLock);
    if (!g_index || !item)
        return;
    t_dictionary *entry = entryOf(item);
    const bool fresh = entry == nullptr;
    if (fresh)
        entry = dictionary_new();
    if (!entry)
        return;
    dictionary_appendlong(entry, sym("last_accessed"), systime_seconds());
    if (path && filename) {
        char name[kNameBytes] = "";
        if (path_topathname(path, filename, name) == 0)
            dictionary_appendsym(entry, sym("path"), sym(name));
        uint64_t date = 0;
        if (path_getfilemoddate(filename, path, &date) == 0)
            dictionary_appendlong(entry, sym("modified"), static_cast<t_atom_long>(date));
    }
    if (fresh)
        dictionary_appenddictionary(g_index, sym(item), reinterpret_cast<t_object *>(entry));
    writeIndex();
    if (g_instance && g_instance->clock)
        clock_fdelay(g_instance->clock, 0);
}

} // extern "C"

namespace zov::files {

void forgetCacheIndex()
{
    std::lock_guard<std::recursive_mutex> hold(g_cachefolderLock);
    if (g_index)
        object_free(g_index);
    g_index = nullptr;
    g_folder = 0;
    g_ready = false;
}

} // namespace zov::files

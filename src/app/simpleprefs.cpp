#include "app/simpleprefs.h"

#include "app/preferences.h"
#include "app/quit.h"
#include "files/fileoperations.h"
#include "files/preferencesfolder.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "time/mainqueue.h"

namespace {

constexpr const char *kFileName = "zovsimplepreferences.json";

/* Made once at start-up on the main thread and kept for the life of the process. */
struct SimplePrefs {
    t_dictionary *dictionary = nullptr;
    t_object *watcher = nullptr;
    t_qelem *write = nullptr;
    bool pending = false;    /* a write is queued and has not run */
    bool unreadable = false; /* the file exists but did not read: moved aside before a write */
};
SimplePrefs g_prefs;

void writeFile(void *)
{
    g_prefs.pending = false;
    if (!g_prefs.dictionary)
        return;
    short folder = 0;
    if (g_prefs.unreadable && preferences_path(nullptr, 1, &folder) == 0) {
        zov::app::moveUnreadableFileAside(kFileName, folder, "simple preferences");
        g_prefs.unreadable = false;
    }
    preferences_writedictionary(g_prefs.dictionary, kFileName); /* reports its own errors */
}

/* The file's dictionary; null when there is no file, or it does not read (remembered). */
t_dictionary *readFile()
{
    short folder = 0;
    t_fileinfo info;
    if (preferences_path(nullptr, 1, &folder) != 0 || path_fileinfo(kFileName, folder, &info) != 0)
        return nullptr;
    t_dictionary *read = nullptr;
    if (preferences_readdictionary(kFileName, &read) == ZOV_ERR_NONE && read)
        return read;
    if (read)
        object_free(read);
    g_prefs.unreadable = true;
    return nullptr;
}

/* A key added to the dictionary's table: one write for the burst. */
t_zov_err simplePrefsWatcherNotify(t_object *, t_symbol *, t_symbol *message, void *, void *)
{
    if (message == gensym("hashtab_entry_new") && g_prefs.write) {
        g_prefs.pending = true;
        qelem_set(g_prefs.write);
    }
    return ZOV_ERR_NONE;
}

/* A quit before the queued write ran still writes what was added. */
void writePendingAtQuit(void *)
{
    if (g_prefs.pending)
        writeFile(nullptr);
}

} // namespace

extern "C" {

void simpleprefs_init(void)
{
    if (g_prefs.dictionary)
        return;
    t_class *c = class_new("simpleprefs_watcher", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    if (c) {
        class_addmethod(c, zov::asMethod(&simplePrefsWatcherNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        g_prefs.watcher = static_cast<t_object *>(object_alloc(c));
    }
    t_dictionary *read = readFile();
    g_prefs.dictionary = read ? read : dictionary_new();
    g_prefs.write = qelem_new(nullptr, zov::asMethod(&writeFile));
    if (g_prefs.watcher && g_prefs.dictionary)
        object_attach_byptr_register(g_prefs.watcher, g_prefs.dictionary->d_hashtab, gensym("nobox"));
    quittask_install(zov::asMethod(&writePendingAtQuit), nullptr);
}

t_dictionary *simpleprefs_dictionary(void) { return g_prefs.dictionary; }

} // extern "C"

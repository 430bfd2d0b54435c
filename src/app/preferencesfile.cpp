/* The preferences file: restore at start-up, saves after each burst of changes and at quit,
   and the other dictionaries kept in the preferences folder.

   preferences_restore, _savetohandle, _savefile, _savenow, the watcher "preferences_watcher",
   _getatomforkey, and the steps preferences_preload, _startup and _shutdown live here. The file
   is replaced atomically (a temporary beside it, synced, renamed over); a failed write posts
   "error %d writing %s" and leaves the old file. A file that does not read as preferences (no
   JSON dictionary, or no "preferences" dictionary in it) is moved to
   "zovpreferences.zovpref.unreadable" at start-up and the console says where, before a save
   could replace it. A restored value holding a nested dictionary is left out with a console
   line: an attribute cannot own it, and it would point into the file's dictionary after quit
   frees it. */
#include <cstring>
#include <string>
#include <vector>

#include "app/applicationpreferences.h"
#include "app/translation.h"
#include "app/preferences.h"
#include "app/zovobject.h"
#include "data/jsonwriter.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/messagebufferfiles.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "time/mainqueue.h"

namespace zov::app {

namespace {

constexpr uint32_t jsonType = 'J' << 24 | 'S' << 16 | 'O' << 8 | 'N';
constexpr const char *preferencesKey = "preferences";
constexpr const char *obsoleteKeys[] = {"fallback_fontname", "objectpalette_bgcolor", "setmixerasyncmode",
                                        "politeautocompletion"};

using zov::sym;

/* The watcher: attached to "zov", it saves once per burst of changes, on the main thread. */
struct t_preferences_watcher {
    t_object ob;
    t_qelem *save;
};

t_class *g_watcherClass = nullptr;

/* Main thread only, like everything in this file but the watcher's notify. */
t_preferences_watcher *g_watcher = nullptr;
t_dictionary *g_fileDictionary = nullptr;
t_dictionary *g_preferencesDictionary = nullptr; /* inside g_fileDictionary */
std::vector<preferences_client> g_clients;

bool obsolete(t_symbol *key)
{
    for (const char *name : obsoleteKeys)
        if (key == sym(name))
            return true;
    return false;
}

/* A nested dictionary cannot be an attribute's value: the attribute would point into the file's
   dictionary, which is freed at quit. */
bool holdsObject(long argc, const t_atom *argv)
{
    for (long i = 0; i < argc; ++i)
        if (atom_gettype(argv + i) == ATOM_OBJECT)
            return true;
    return false;
}

/* An attribute for a key that nothing defines, so that its value survives the next save. */
void addHiddenAttribute(t_object *x, t_symbol *key, bool onClass)
{
    t_object *attr = attribute_new(key->s_name, nullptr, 0, nullptr, nullptr);
    if (!attr)
        return;
    if (onClass) {
        t_class *c = object_class(x);
        if (class_addattr(c, attr) != ZOV_ERR_NONE)
            return;
        class_attr_addattr_parse(c, key->s_name, "save", sym("long"), 0, "1");
        class_attr_addattr_parse(c, key->s_name, "invisible", sym("long"), 0, "1");
        return;
    }
    if (object_addattr(x, attr) != ZOV_ERR_NONE) {
        object_free(attr);
        return;
    }
    object_attr_addattr_parse(x, key->s_name, "save", sym("long"), 0, "1");
    object_attr_addattr_parse(x, key->s_name, "invisible", sym("long"), 0, "1");
}

void restoreKey(t_object *x, t_dictionary *prefs, t_symbol *key)
{
    if (obsolete(key))
        return;
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(prefs, key, &argc, &argv) != ZOV_ERR_NONE)
        return;
    if (holdsObject(argc, argv)) {
        error("preferences: %s holds a dictionary, not a preference value; left out", key->s_name);
        return;
    }
    bool onClass = x == zovObject();
    bool defined = onClass ? class_attr_get(object_class(x), key) != nullptr : object_attr_get(x, key) != nullptr;
    if (!defined)
        addHiddenAttribute(x, key, onClass);
    dictionary_getattribute(prefs, key, key, x);
}

bool marked(t_object *attr, const char *which) { return attr && object_attr_getlong(attr, sym(which)) != 0; }

bool equalsDefault(t_object *x, t_symbol *name)
{
    t_dictionary *defaults = dictionary_prototypefromclass(object_class(x));
    long defaultCount = 0;
    t_atom *defaultAtoms = nullptr;
    if (!defaults || dictionary_getatoms(defaults, name, &defaultCount, &defaultAtoms) != ZOV_ERR_NONE)
        return false;
    zov::OwnedAtoms value;
    if (object_attr_getvalueof(x, name, &value.count, &value.atoms) != ZOV_ERR_NONE || value.count != defaultCount)
        return false;
    for (long i = 0; i < defaultCount; ++i)
        if (!atom_equal(value.atoms + i, defaultAtoms + i))
            return false;
    return true;
}

void callClients(long message, short path)
{
    std::vector<preferences_client> clients = g_clients; /* a client may add another */
    for (preferences_client client : clients)
        client(message, path);
}

void moveUnreadableAside(short path) { moveUnreadableFileAside(preferencesFileName, path, "preferences"); }

void forgetFileDictionary()
{
    if (g_fileDictionary)
        object_free(g_fileDictionary);
    g_fileDictionary = nullptr;
    g_preferencesDictionary = nullptr;
}

void saveLater(t_preferences_watcher *) { preferences_savenow(); }

t_zov_err watcherNotify(t_preferences_watcher *x, t_symbol *, t_symbol *message, void *sender, void *data)
{
    if (message == sym("attr_modified") && sender == zovObject() && marked(static_cast<t_object *>(data), "save"))
        qelem_set(x->save);
    return ZOV_ERR_NONE;
}

void watcherFree(t_preferences_watcher *x)
{
    if (t_object *zov = zovObject())
        object_detach_byptr(x, zov);
    qelem_free(x->save);
}

void makeWatcherClass()
{
    if (g_watcherClass)
        return;
    t_class *c = class_new("preferences_watcher", nullptr, zov::asMethod(&watcherFree),
                           sizeof(t_preferences_watcher), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&watcherNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), c);
    g_watcherClass = c;
}

void startWatcher()
{
    makeWatcherClass();
    t_object *zov = zovObject();
    if (g_watcher || !g_watcherClass || !zov)
        return;
    auto *x = static_cast<t_preferences_watcher *>(object_alloc(g_watcherClass));
    if (!x)
        return;
    x->save = qelem_new(x, zov::asMethod(&saveLater));
    object_attach_byptr(x, zov);
    g_watcher = x;
}

} // namespace

/* A file there that did not read as what it should would be lost to the next save: it is
   moved aside, replacing an earlier unreadable one, and the user is told where. */
void moveUnreadableFileAside(const char *filename, short path, const char *who)
{
    t_fileinfo info;
    if (!filename || path_fileinfo(filename, path, &info) != 0)
        return;
    std::string aside = std::string(filename) + ".unreadable";
    path_deletefile(aside.c_str(), path);
    if (short err = path_renamefile(filename, path, aside.c_str())) {
        error("%s: %s could not be read nor moved aside (error %d); the next save replaces it", who, filename, err);
        return;
    }
    char where[MAX_PATH_CHARS] = "";
    path_toabsolutesystempath(path, aside.c_str(), where);
    error("%s: %s could not be read; it was moved to %s", who, filename, where);
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

t_zov_err preferences_restore(t_object *x, const char *filename, const char *key, short path,
                              t_dictionary **filedict, t_dictionary **prefsdict)
{
    if (!x || !filename || !key)
        return -1;
    t_dictionary *file = nullptr;
    if (dictionary_read(filename, path, &file) != ZOV_ERR_NONE || !file) {
        if (file)
            object_free(file);
        return -1;
    }
    t_object *found = nullptr;
    if (dictionary_getdictionary(file, sym(key), &found) != ZOV_ERR_NONE || !found ||
        object_classname(found) != sym("dictionary")) {
        object_free(file);
        return -1;
    }
    auto *prefs = reinterpret_cast<t_dictionary *>(found);
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(prefs, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i)
            restoreKey(x, prefs, keys[i]);
        dictionary_freekeys(prefs, count, keys);
    }
    if (filedict)
        *filedict = file;
    else
        object_free(file);
    if (prefsdict)
        *prefsdict = filedict ? prefs : nullptr;
    return 0;
}

t_zov_err preferences_savetohandle(t_object *x, const char *key, t_handle *text, long flags)
{
    if (!x || !key || !text)
        return ZOV_ERR_GENERIC;
    t_dictionary *outer = dictionary_new();
    t_dictionary *inner = dictionary_new();
    if (!outer || !inner) {
        object_free(outer);
        object_free(inner);
        return ZOV_ERR_OUT_OF_MEM;
    }
    long count = 0;
    t_symbol **names = nullptr;
    if (object_attr_getnames(x, &count, &names) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i) {
            if (!(flags & PREFERENCES_SAVE_ALL) && !marked(object_attr_get(x, names[i]), "save"))
                continue;
            if ((flags & PREFERENCES_SAVE_NONDEFAULTS) && equalsDefault(x, names[i]))
                continue;
            dictionary_appendattribute(inner, names[i], names[i], x);
        }
        sysmem_freeptr(names);
    }
    dictionary_appenddictionary(outer, sym(key), reinterpret_cast<t_object *>(inner));
    t_jsonwriter *writer = jsonwriter_new();
    t_zov_err err = ZOV_ERR_OUT_OF_MEM;
    if (writer)
        err = jsonwriter_writedictionary(writer, outer);
    if (err == ZOV_ERR_NONE)
        err = jsonwriter_getoutput(writer, text);
    if (err == ZOV_ERR_NONE)
        jsonwriter_detachoutput(writer, 1);
    if (writer)
        object_free(writer);
    object_free(outer);
    return err;
}

t_zov_err preferences_savefile(t_object *x, const char *key, const char *filename, short path, long flags)
{
    t_handle text = nullptr;
    t_zov_err err = preferences_savetohandle(x, key, &text, flags);
    if (err == ZOV_ERR_NONE && text)
        err = zov::files::writeTextFileAtomically(path, filename, jsonType, text, 1);
    if (text)
        sysmem_freehandle(text);
    if (err != ZOV_ERR_NONE)
        error("error %d writing %s", static_cast<int>(err), filename ? filename : "");
    return err;
}

void preferences_savenow(void)
{
    short path = 0;
    t_object *zov = zovObject();
    if (!zov || preferences_path(nullptr, 1, &path) != 0)
        return;
    preferences_savefile(zov, preferencesKey, preferencesFileName, path, 0);
    callClients(2, path);
}

void preferences_addclient(preferences_client client)
{
    if (client)
        g_clients.push_back(client);
}

t_zov_err preferences_getatomforkey(const char *key, t_atom *value)
{
    if (!g_preferencesDictionary || !key || !value)
        return -1;
    return dictionary_getatom(g_preferencesDictionary, sym(key), value);
}

t_zov_err preferences_writedictionary(const t_dictionary *d, const char *filename)
{
    short path = 0;
    if (short err = preferences_path(nullptr, 1, &path))
        return err;
    return dictionary_write(const_cast<t_dictionary *>(d), filename, path);
}

t_zov_err preferences_readdictionary(const char *filename, t_dictionary **d)
{
    short path = 0;
    if (short err = preferences_path(nullptr, 1, &path))
        return err;
    return dictionary_read(filename, path, d);
}

void preferences_preload(void)
{
    translation_initpreferences();
    short path = 0;
    if (preferences_path(nullptr, 1, &path) != 0)
        return;
    t_dictionary *file = nullptr;
    dictionary_read(preferencesFileName, path, &file);
    if (file)
        object_free(file);
}

void preferences_startup(void)
{
    short path = 0;
    t_object *zov = zovObject();
    if (!zov || preferences_path(nullptr, 1, &path) != 0)
        return;
    forgetFileDictionary();
    if (preferences_restore(zov, preferencesFileName, preferencesKey, path, &g_fileDictionary,
                            &g_preferencesDictionary) != 0) {
        moveUnreadableAside(path);
        preferences_defaults();
    }
    callClients(1, path);
    startWatcher();
}

void preferences_shutdown(void)
{
    if (g_watcher)
        object_free(g_watcher);
    g_watcher = nullptr;
    preferences_savenow();
    forgetFileDictionary();
}

} // extern "C"

/* The class factory and file watching.

   A factory is the receiver an object box's text is evaluated to when the patcher's class name
   space is not "box": it makes the named object in its own name space. One per name space,
   registered under it and kept for the life of the process.

   File watching: a manager per file (keyed "%ld-%s" by folder path id and file name, whole:
   two long names that share their first 767 bytes are two files) owns the one file watcher;
   each patcher that follows the file holds a client of it. Notifying walks a copy of the client
   list and skips clients freed meanwhile, since a patcher's "filechanged" may free patchers,
   itself included; clients that join during a notification are added after it. */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "box/jbox.h"
#include "files/filewatcher.h"
#include "files/patcherload.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/filewatching.h"
#include "patcher/patcher.h"
#include "patcher/dependencies.h"
#include "patcher/patcherrecord.h"
#include "time/deferred.h"

using namespace zov::patcher;

namespace {

using zov::sym;

// Null until the matching initclass has run; each constructor below checks its class pointer and
// returns null before then.
t_class *g_factoryClass = nullptr;
t_class *g_managerClass = nullptr;
t_class *g_clientClass = nullptr;
t_hashtab *g_managers = nullptr;         // key -> manager
// Membership is tested by address alone, so a pointer kept across a message can be checked without
// reading memory that may be gone.
std::unordered_set<void *> g_liveClients; // clients not yet freed, for notifications

// Stands in as constructor for all three classes; instances come from object_alloc in the typed
// constructors, which fill in the fields.
void *factoryNew(t_symbol *, long, t_atom *) { return nullptr; }

t_filewatcherclient *clientOf(t_jpatcher *x) { return reinterpret_cast<t_filewatcherclient *>(x->watcher); }

// A non-null pending list means filewatchermanager_notify is still using the manager. Freeing then
// waits: the notification calls this again at its end.
void freeManagerIfIdle(t_filewatchermanager *m)
{
    if (m && !m->pending && linklist_getsize(m->clients) == 0)
        object_free(m);
}

// Climbs until a patcher has no parent, so a top-level patcher gives itself. x must not be null.
t_jpatcher *topOf(t_jpatcher *x)
{
    t_jpatcher *top = x;
    while (auto *up = jpatcher_getparentpatcher(top))
        top = asPatcher(up);
    return top;
}

void classUpdateEach(t_jpatcher *p, void *file)
{
    jpatcher_classupdate(p, static_cast<t_symbol *>(file));
}

long pupdateEveryPatcher(t_jpatcher *x, void *file)
{
    classUpdateEach(x, file);
    return 0;
}

} // namespace

namespace zov::patcher {

// Path -3 and "a.maxpat" give "-3-a.maxpat"; a null name counts as empty. The result is a symbol,
// so keys are compared by pointer.
t_symbol *watcherKey(short path, const char *name)
{
    std::string key = std::to_string(static_cast<long>(path)) + "-" + (name ? name : "");
    return gensym(key.c_str());
}

// Repeated calls for the same file keep the client and only make sure that the watcher runs.
void followFile(t_jpatcher *x, short path, const char *name)
{
    if (!x || !name)
        return;
    t_symbol *key = watcherKey(path, name);
    t_filewatcherclient *client = clientOf(x);
    // A client is bound to one manager for life, so a changed file name or folder means a new
    // client. Freeing the old one may free its manager too.
    if (client && (!client->manager || client->manager->key != key)) {
        object_free(client);
        x->watcher = nullptr;
        client = nullptr;
    }
    // Only a negative path id gets a client. With path 5 the old client of another file is still
    // dropped above, and nothing is watched afterwards.
    if (!client && path < 0) {
        client = filewatcherclient_new(x, path, name);
        x->watcher = &client->ob;
    }
    if (client)
        filewatcherclient_start(client);
}

// Stops the manager's one watcher, so the other patchers of the file hear nothing either until a
// client starts it again.
void pauseWatching(t_jpatcher *x)
{
    if (t_filewatcherclient *c = x ? clientOf(x) : nullptr)
        filewatcherclient_stop(c);
}

void resumeWatching(t_jpatcher *x, bool tellOthers)
{
    t_filewatcherclient *c = x ? clientOf(x) : nullptr;
    if (!c)
        return;
    filewatcherclient_start(c);
    if (tellOthers && c->manager) {
        // The client stays in the manager's list and is still called;
        // filewatcherclient_filechanged sees this flag and does not pass the message on to the
        // owner.
        c->suspended = 1;
        filewatchermanager_notify(c->manager);
        // The notification may have freed this patcher and its client.
        if (g_liveClients.count(c))
            c->suspended = 0;
    }
}

// Freeing the client takes it off its manager, and the last client takes the manager with it. The
// cleared pointer makes a second call do nothing.
void releaseWatching(t_jpatcher *x)
{
    if (x && x->watcher) {
        object_free(x->watcher);
        x->watcher = nullptr;
    }
}

long watcherManagerCount()
{
    if (!g_managers)
        return 0;
    long n = 0;
    // The keys themselves are not needed: the call is made for the count, and the array it
    // allocates is freed here.
    t_symbol **keys = nullptr;
    if (hashtab_getkeys(g_managers, &n, &keys) == ZOV_ERR_NONE && keys)
        sysmem_freeptr(keys);
    return n;
}

void addWatchingMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&jpatcher_pupdate), "pupdate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_filechanged), "filechanged", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_updatepathids), "updatepathids", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::patcher

extern "C" {

void jpatcher_classfactory_initclass(void)
{
    if (g_factoryClass)
        return;
    t_class *c = class_new("jpatcher_classfactory", zov::asMethod(&factoryNew), nullptr,
                           sizeof(t_jpatcher_classfactory), nullptr, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_classfactory_anything), "anything", ATOM_VARLIST, 0);
    class_register(names().nobox, c);
    g_factoryClass = c;
}

// A null creator is allowed: jpatcher_classfactory_anything then makes the object with
// object_new_typed in the factory's name space.
t_jpatcher_classfactory *jpatcher_classfactory_new(t_symbol *name_space, t_classfactory_creator creator)
{
    if (!g_factoryClass)
        return nullptr;
    auto *x = static_cast<t_jpatcher_classfactory *>(object_alloc(g_factoryClass));
    if (x) {
        x->namespace_ = name_space;
        x->creator = creator;
    }
    return x;
}

// The message name is the class to make and the message's arguments are the new object's
// arguments.
void *jpatcher_classfactory_anything(t_jpatcher_classfactory *x, t_symbol *s, long argc, t_atom *argv)
{
    if (!x || !s)
        return nullptr;
    void *made = x->creator ? x->creator(x->namespace_, s, argc, argv) : object_new_typed(x->namespace_, s, argc, argv);
    // Set on failure as well, so a null here means that the latest attempt made nothing.
    g_zov_newest = made;
    return made;
}

t_object *jpatcher_getclassfactory(t_jpatcher *x)
{
    t_symbol *ns = x ? x->classnamespace : nullptr;
    // These cases use whatever object is bound to "#N" and never create a factory.
    if (!x || !ns || ns == names().empty || ns == names().box)
        return static_cast<t_object *>(sym("#N")->s_thing);
    static t_symbol *const registry = sym("jpatcher_classfactory");
    if (auto *f = static_cast<t_object *>(object_findregistered(registry, ns)))
        return f;
    // First request for this name space. Once registered, the factory is found by the lookup
    // above, so later calls return the same one.
    t_jpatcher_classfactory *f = jpatcher_classfactory_new(ns, nullptr);
    if (!f)
        return nullptr;
    object_register(registry, ns, f);
    return &f->ob;
}

void filewatchermanager_initclass(void)
{
    if (g_managerClass)
        return;
    t_class *c = class_new("filewatchermanager", zov::asMethod(&factoryNew),
                           zov::asMethod(&filewatchermanager_free), sizeof(t_filewatchermanager), nullptr, 0);
    class_addmethod(c, zov::asMethod(&filewatchermanager_filechanged), "filechanged", ATOM_NOTCALLABLE, 0);
    class_register(names().nobox, c);
    g_managerClass = c;
    g_managers = hashtab_new(0);
    // The table only refers to the managers; filewatchermanager_free removes its own entry.
    hashtab_flags(g_managers, OBJ_FLAG_REF);
}

void filewatcherclient_initclass(void)
{
    if (g_clientClass)
        return;
    t_class *c = class_new("filewatcherclient", zov::asMethod(&factoryNew),
                           zov::asMethod(&filewatcherclient_free), sizeof(t_filewatcherclient), nullptr, 0);
    class_addmethod(c, zov::asMethod(&filewatcherclient_filechanged), "filechanged", ATOM_NOTCALLABLE, 0);
    class_register(names().nobox, c);
    g_clientClass = c;
}

// The watcher is created but not started: running stays 0 until a client calls
// filewatcherclient_start. The caller looks in g_managers first, since storing a second manager
// under a key would displace the first.
t_filewatchermanager *filewatchermanager_new(short path, const char *name)
{
    if (!g_managerClass || !g_managers || !name)
        return nullptr;
    auto *x = static_cast<t_filewatchermanager *>(object_alloc(g_managerClass));
    if (!x)
        return nullptr;
    x->key = watcherKey(path, name);
    x->clients = linklist_new();
    linklist_flags(x->clients, OBJ_FLAG_REF);
    x->pending = nullptr;
    x->running = 0;
    x->watcher = static_cast<t_object *>(filewatcher_new(&x->ob, path, name));
    hashtab_store(g_managers, x->key, &x->ob);
    return x;
}

void filewatchermanager_free(t_filewatchermanager *x)
{
    if (!x)
        return;
    if (x->clients) {
        // Clients can outlive the manager. With their pointer cleared, their start, stop and free
        // skip it.
        for (long i = 0, n = linklist_getsize(x->clients); i < n; ++i)
            if (auto *c = static_cast<t_filewatcherclient *>(linklist_getindex(x->clients, i)))
                c->manager = nullptr;
        linklist_chuck(x->clients);
    }
    x->clients = nullptr;
    if (x->watcher) {
        if (x->running)
            filewatcher_stop(reinterpret_cast<t_filewatcher *>(x->watcher));
        object_free(x->watcher);
    }
    x->watcher = nullptr;
    if (g_managers && x->key) {
        t_object *held = nullptr;
        // The entry goes only if it still names this manager; one stored later under the same key
        // stays.
        if (hashtab_lookup(g_managers, x->key, &held) == ZOV_ERR_NONE && held == &x->ob)
            hashtab_chuckkey(g_managers, x->key);
    }
}

// The pending list doubles as the mark of a running notification, so a nested call returns at once
// and is not repeated later. The manager may be freed before this returns, so callers must not use
// it afterwards.
void filewatchermanager_notify(t_filewatchermanager *x)
{
    if (!x || x->pending)
        return;
    x->pending = linklist_new();
    linklist_flags(x->pending, OBJ_FLAG_REF);
    std::vector<t_filewatcherclient *> clients;
    for (long i = 0, n = linklist_getsize(x->clients); i < n; ++i)
        clients.push_back(static_cast<t_filewatcherclient *>(linklist_getindex(x->clients, i)));
    // With clients A and B, if A's message creates C, C waits in pending: A and B are told, C is
    // not, and the list ends as A, B, C. If A's message frees B, the live check skips B.
    for (t_filewatcherclient *c : clients)
        if (g_liveClients.count(c))
            object_method(c, sym("filechanged"));
    for (long i = 0, n = linklist_getsize(x->pending); i < n; ++i)
        if (auto *c = static_cast<t_filewatcherclient *>(linklist_getindex(x->pending, i)); g_liveClients.count(c))
            linklist_append(x->clients, c);
    linklist_chuck(x->pending);
    // Must be cleared before the idle check, which refuses to free a manager that has a pending
    // list.
    x->pending = nullptr;
    freeManagerIfIdle(x);
}

void filewatchermanager_filechanged(t_filewatchermanager *x) { filewatchermanager_notify(x); }

// Joins the file's manager or creates it. The client comes back without starting the watcher, and
// with a null manager if none could be made; followFile replaces such a client on its next call.
t_filewatcherclient *filewatcherclient_new(t_jpatcher *owner, short path, const char *name)
{
    if (!g_clientClass)
        return nullptr;
    auto *x = static_cast<t_filewatcherclient *>(object_alloc(g_clientClass));
    if (!x)
        return nullptr;
    x->owner = owner;
    x->suspended = 0;
    x->manager = nullptr;
    g_liveClients.insert(x);
    t_object *found = nullptr;
    if (g_managers && hashtab_lookup(g_managers, watcherKey(path, name), &found) == ZOV_ERR_NONE && found)
        x->manager = reinterpret_cast<t_filewatchermanager *>(found);
    else
        x->manager = filewatchermanager_new(path, name);
    // During a notification the newcomer goes to pending, which filewatchermanager_notify merges
    // into the client list when it is done.
    if (x->manager)
        linklist_append(x->manager->pending ? x->manager->pending : x->manager->clients, x);
    return x;
}

void filewatcherclient_free(t_filewatcherclient *x)
{
    if (!x)
        return;
    g_liveClients.erase(x);
    if (t_filewatchermanager *m = x->manager) {
        // The client may be in either list, depending on whether it joined during a notification
        // that is still running.
        linklist_chuckobject(m->clients, x);
        if (m->pending)
            linklist_chuckobject(m->pending, x);
        freeManagerIfIdle(m);
    }
    x->manager = nullptr;
}

void filewatcherclient_start(t_filewatcherclient *x)
{
    t_filewatchermanager *m = x ? x->manager : nullptr;
    // The first client to start turns the shared watcher on and later calls change nothing. A
    // failed start leaves running at 0, so the next call tries again.
    if (m && m->watcher && !m->running &&
        filewatcher_start_result(reinterpret_cast<t_filewatcher *>(m->watcher)) == ZOV_ERR_NONE)
        m->running = 1;
}

void filewatcherclient_stop(t_filewatcherclient *x)
{
    t_filewatchermanager *m = x ? x->manager : nullptr;
    if (m && m->watcher && m->running) {
        filewatcher_stop(reinterpret_cast<t_filewatcher *>(m->watcher));
        m->running = 0;
    }
}

void filewatcherclient_filechanged(t_filewatcherclient *x)
{
    if (x && !x->suspended && x->owner)
        object_method(x->owner, sym("filechanged"));
}

// The index is negative when the client is not in the list; a second entry would have it told
// twice for one change.
void filewatcherclient_appendclient(t_filewatcherclient *x)
{
    if (x && x->manager && linklist_objptr2index(x->manager->clients, x) < 0)
        linklist_append(x->manager->clients, x);
}

// Lets one box find its files again. The box's own "updatepath" comes before that of the object it
// holds, and just one of the two is called.
long jpatcher_objbox_updatepath_iterfun(void *, t_object *box)
{
    if (!box)
        return 0;
    t_object *held = heldObject(box);
    t_object *target = held ? held : box;
    static t_symbol *const updatepath = sym("updatepath"), *const boxUpdatepath = sym("box_updatepath");
    bool handled = false;
    if (hasMethod(box, updatepath)) {
        object_method(box, updatepath, box);
        handled = true;
    } else if (hasMethod(target, updatepath)) {
        object_method(target, updatepath, target);
        handled = true;
    }
    // Sent in addition to "updatepath", and its presence also rules out the attribute fallback
    // below.
    if (hasMethod(box, boxUpdatepath)) {
        object_method(box, boxUpdatepath, box);
        return 0;
    }
    if (!handled) {
        // The class can name, under "file", the attribute that holds its file. Reading that value
        // and setting it again unchanged makes the object take the file in anew.
        auto *attr = static_cast<t_symbol *>(class_extra_lookup(object_class(target), sym("file")));
        if (attr && attr != names().empty) {
            long ac = 0;
            t_atom *av = nullptr;
            if (object_attr_getvalueof(target, attr, &ac, &av) == ZOV_ERR_NONE) {
                object_attr_setvalueof(target, attr, ac, av);
                if (av)
                    sysmem_freeptr(av);
            }
        }
    }
    return 0;
}

// Returns 1 only when the file is now found in another folder: with oldpath -3, finding it in -5
// gives 1, finding it in -3 gives 0. A file that is not found leaves the patcher's name and path
// alone.
long jpatcher_resolvepath(t_jpatcher *x, short oldpath)
{
    if (!x || !x->filename || x->filename == names().empty)
        return 0;
    char name[2048];
    // A local copy, because the search may write the found name back into its buffer.
    std::snprintf(name, sizeof name, "%s", x->filename->s_name);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return 0;
    jpatcher_filename(x, name, path);
    if (path == oldpath || path == 0x7FFF)
        return 0;
    // Deferred, because the message may replace the patcher while callers are still walking it.
    defer_low(x, zov::asMethod(&jpatcher_filechanged), nullptr, 0, nullptr);
    return 1;
}

// A result of 1 means that the patcher's own file moved and an update is queued; its boxes are
// then left as they are.
long jpatcher_updateobjectpaths(t_jpatcher *x)
{
    if (!x)
        return 0;
    if (jpatcher_resolvepath(x, static_cast<short>(x->vol)) == 1)
        return 1;
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i)
        if (t_object *box = walk.box(i))
            jpatcher_objbox_updatepath_iterfun(nullptr, box);
    return 0;
}

// Drops the result, so a moved file is not reported to the traversal.
static long updateObjectPathsStep(t_jpatcher *x, void *)
{
    jpatcher_updateobjectpaths(x);
    return 0;
}

void jpatcher_updatepathids(t_jpatcher *x)
{
    if (x)
        jpatcher_traverse(x, zov::asMethod(&updateObjectPathsStep), nullptr, nullptr);
}

// The target may free x while handling the message, so nothing of x is read after it. The
// patcher's folder is the default path meanwhile.
void jpatcher_pupdate(t_jpatcher *x, t_object *target)
{
    if (!x || !target)
        return;
    ScopedDefaultPath path(static_cast<short>(x->vol));
    eventcontext_begin(8, 0, 0, &topOf(x)->ob);
    object_method(target, sym("pupdate"), target, x);
    eventcontext_end();
}

void jpatcher_filechanged(t_jpatcher *x)
{
    if (!x)
        return;
    // The containing box comes first, then the associated object. A patcher with neither is not
    // updated.
    t_object *target = x->box ? x->box : x->assoc;
    if (!target)
        return;
    // Found before the update, since x may be gone afterwards and its parents could no longer be
    // climbed.
    t_jpatcher *top = topOf(x);
    jpatcher_pupdate(x, target);
    forgetDependencyList(top);
    object_notify(top, sym("pupdate"), nullptr);
}

void jpatcher_dopupdate(const char *file)
{
    if (!file)
        return;
    // Begun once for the whole pass, ahead of the first patcher.
    loader_startrecursecheck();
    patcher_eachdo(zov::asMethod(&pupdateEveryPatcher), gensym(file));
}

} // extern "C"

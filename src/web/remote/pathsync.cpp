/* "remotezovpathsync". Its peer is addressed by the object id it was made with, through this
   process's own server address (the peer answers there), and fetched on first need. A change
   that arrives from the peer is applied with the applying flag set, so the path layer's notice
   of it goes nowhere. */

#include "web/remote/pathsync.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "files/searchpath.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "kernel/atomarray.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "web/remote/remote.h"
#include "zov/pathnames.h"

namespace zov::remote {

namespace {

// Keeps two processes' search paths alike by passing folder names between a pair of objects. Going
// out, tellPathSync takes a reference to the active object and sends it a notice, which becomes an
// "addpath" or "removepath" call on the peer's object. Coming in, the same two messages arrive as
// typed calls and change the path here. g_activeLock covers only the choice of the active object
// and is not held during a remote call.
struct t_remotezovpathsync {
    t_object ob;
    t_symbol *localobjid;
    t_symbol *remoteobjid;
    t_object *remoteobject;
    t_atom_long applying;
};

t_class *g_class = nullptr;
/* Guards g_active: a notice, from any thread, takes a reference to the active object under it,
   so the object outlives the notice even when the peer frees it while it is being told (the
   main thread serves the peer's requests as it waits for the answer). */
std::mutex g_activeLock;
t_remotezovpathsync *g_active = nullptr;

// Returns the active object with one reference added, which the caller gives back with
// object_release. The lock ends with this function because pathsync_free takes it too: held
// through a remote call, it would block the main thread when the peer frees the object meanwhile.
t_remotezovpathsync *retainedActive()
{
    std::lock_guard<std::mutex> hold(g_activeLock);
    if (g_active)
        object_retain(&g_active->ob);
    return g_active;
}

// A failed lookup is not remembered: with no address, no peer id or no proxy, remoteobject stays
// null and the next notice tries again. A proxy once found is kept until pathsync_free. Asking for
// the address may itself start the server.
t_object *remoteObjectOf(t_remotezovpathsync *x)
{
    if (x->remoteobject)
        return x->remoteobject;
    t_symbol *address = zovserver_getremoteurl();
    if (!address || !x->remoteobjid || !x->remoteobjid->s_name[0])
        return nullptr;
    x->remoteobject = remote_object_get(address->s_name, x->remoteobjid, 0, nullptr);
    return x->remoteobject;
}

/* The flag is set on the main thread and read by notices from any thread. */
std::atomic_ref<t_atom_long> applyingOf(t_remotezovpathsync *x)
{
    return std::atomic_ref<t_atom_long>(x->applying);
}

void handleNotify(t_remotezovpathsync *x, short path, t_symbol *selector, long flag)
{
    // Tested before the peer is looked up, so an echo costs no remote call.
    if (applyingOf(x).load())
        return;
    t_object *peer = remoteObjectOf(x);
    if (!peer)
        return;
    // The peer is another process, so the folder travels as a name; a folder that yields none is
    // not announced.
    char name[MAX_PATH_CHARS] = {};
    if (path_topathname(path, "", name) != 0 || !name[0])
        return;
    t_atom atoms[2];
    atom_setsym(&atoms[0], gensym(name));
    atom_setlong(&atoms[1], flag);
    t_atom result;
    remote_object_method_typed(peer, selector, 2, atoms, &result, 0, nullptr);
}

void notifyPathAdded(t_remotezovpathsync *x, long path, long recursive)
{
    handleNotify(x, static_cast<short>(path), gensym("addpath"), recursive);
}

void notifyPathWillBeRemoved(t_remotezovpathsync *x, long path)
{
    // The 0 only fills the second atom: removePath reads the name alone.
    handleNotify(x, static_cast<short>(path), gensym("removepath"), 0);
}

t_symbol *pathNameOf(const t_atom &a)
{
    return a.a_type == ATOM_SYMBOL && a.a_w.w_sym ? a.a_w.w_sym : nullptr;
}

t_zov_err addPath(t_remotezovpathsync *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    t_symbol *name = argc >= 1 && argv ? pathNameOf(argv[0]) : nullptr;
    if (!name)
        return -1;
    // Any non-zero second atom becomes 1 and a missing one 0, so a lone name is added as not
    // recursive.
    long recursive = argc >= 2 && atom_getlong(&argv[1]) != 0 ? 1 : 0;
    // Raised only after the argument check, so a refused call cannot leave the flag up and silence
    // later notices.
    applyingOf(x).store(1);
    path_addnamed(PATHLIST_SEARCH, name->s_name, recursive, 0);
    applyingOf(x).store(0);
    return 0;
}

t_zov_err removePath(t_remotezovpathsync *x, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    t_symbol *name = argc >= 1 && argv ? pathNameOf(argv[0]) : nullptr;
    if (!name)
        return -1;
    applyingOf(x).store(1);
    path_removenamed(0, name->s_name);
    applyingOf(x).store(0);
    return 0;
}

t_zov_err getAllPaths(t_remotezovpathsync *, t_symbol *, long, t_atom *, t_atom *rv)
{
    // The list is flat, name then flag, the layout addPaths reads: three named folders give six
    // atoms. With no folders rv is left unwritten.
    std::vector<t_atom> pairs;
    for (auto [folder, recursive] : zov::files::addedSearchFolders()) {
        char name[MAX_PATH_CHARS] = {};
        if (path_topathname(folder, "", name) != 0 || !name[0])
            continue;
        t_atom pair[2];
        atom_setsym(&pair[0], gensym(name));
        atom_setlong(&pair[1], recursive);
        pairs.insert(pairs.end(), pair, pair + 2);
    }
    if (pairs.empty() || !rv)
        return 0;
    if (t_atomarray *list = atomarray_new(static_cast<long>(pairs.size()), pairs.data()))
        atom_setobj(rv, list);
    return 0;
}

t_zov_err addPaths(t_remotezovpathsync *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    // Steps by pairs and drops an odd atom at the end: with argc 5 it takes 0-1 and 2-3 and
    // ignores 4. A pair without a name is skipped and the rest still apply.
    for (long i = 0; argv && i + 1 < argc; i += 2)
        addPath(x, s, 2, argv + i, rv);
    return 0;
}

void *pathsync_new(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<t_remotezovpathsync *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->remoteobjid = argc >= 1 && argv ? pathNameOf(argv[0]) : nullptr;
    x->localobjid = symbol_unique();
    // Binding the unique name to x lets a peer that knows it find this object, as the server's
    // ctx_object_get looks names up through s_thing.
    x->localobjid->s_thing = x;
    x->applying = 0;
    x->remoteobject = nullptr;
    // Published last, when the fields are set, since a notice on another thread may use it at
    // once.
    std::lock_guard<std::mutex> hold(g_activeLock);
    g_active = x;
    return x;
}

void pathsync_free(t_remotezovpathsync *x)
{
    {
        std::lock_guard<std::mutex> hold(g_activeLock);
        // Freeing an older object leaves the newer one active; freeing the active one does not
        // bring an older one back.
        if (g_active == x)
            g_active = nullptr;
    }
    if (x->localobjid && x->localobjid->s_thing == x)
        x->localobjid->s_thing = nullptr;
    if (x->remoteobject)
        object_free(x->remoteobject);
}

} // namespace

void tellPathSync(t_symbol *message, short path, long recursive)
{
    if (!message)
        return;
    t_remotezovpathsync *x = retainedActive();
    if (!x)
        return;
    // Numbers travel as pointer-sized arguments and keep their sign: path -8 is widened here,
    // arrives as long -8 and is cut back to short -8.
    if (message == gensym("addpath"))
        object_method(x, gensym("notifypathadded"), reinterpret_cast<void *>(static_cast<intptr_t>(path)),
                      reinterpret_cast<void *>(static_cast<intptr_t>(recursive)));
    else if (message == gensym("removepath"))
        object_method(x, gensym("notifypathwillberemoved"), reinterpret_cast<void *>(static_cast<intptr_t>(path)));
    // Reached for an unknown message too, so the reference from retainedActive is always returned.
    object_release(&x->ob);
}

t_object *activePathSync()
{
    std::lock_guard<std::mutex> hold(g_activeLock);
    return reinterpret_cast<t_object *>(g_active);
}

} // namespace zov::remote

using namespace zov::remote;

void remotezovpathsync_initclass(void)
{
    if (g_class)
        return;
    g_class = class_new("remotezovpathsync", zov::asMethod(&pathsync_new), zov::asMethod(&pathsync_free),
                        sizeof(t_remotezovpathsync), nullptr, ATOM_VARLIST, 0);
    // These two take plain C arguments and are sent by tellPathSync with object_method; the four
    // after them take atoms and a result, the form a peer's call has.
    class_addmethod(g_class, zov::asMethod(&notifyPathAdded), "notifypathadded", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&notifyPathWillBeRemoved), "notifypathwillberemoved", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, zov::asMethod(&addPath), "addpath", ATOM_VARLIST_RESULT, 0);
    class_addmethod(g_class, zov::asMethod(&removePath), "removepath", ATOM_VARLIST_RESULT, 0);
    class_addmethod(g_class, zov::asMethod(&getAllPaths), "getallpaths", ATOM_VARLIST_RESULT, 0);
    class_addmethod(g_class, zov::asMethod(&addPaths), "addpaths", ATOM_VARLIST_RESULT, 0);
    class_addattr(g_class, attr_offset_new("localobjid", gensym("symbol"), 0, nullptr, nullptr,
                                           offsetof(t_remotezovpathsync, localobjid)));
    class_addattr(g_class, attr_offset_new("remoteobjid", gensym("symbol"), 0, nullptr, nullptr,
                                           offsetof(t_remotezovpathsync, remoteobjid)));
    class_register(gensym("nobox"), g_class);
}

/* The workspace object and the patcher's side of it.

   The workspace is made on first use and kept in the application object's extra data under
   "workspace" (a reference: the quit task frees it). Data records are keyed "zovworkspacedata-"
   plus the name, whole (two long names never share a record). At "might quit" the data are
   copied; a confirmed quit writes that copy as JSON into the preferences folder, a cancelled
   one drops it. Nothing registers clients and nothing reads the file back at launch: the file
   holds the parked records of host-sequencer patchers only. */
#include "patcher/workspace.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/jsonblobs.h"
#include "files/fileoperations.h"
#include "files/filehandle.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "files/preferencesfolder.h"
#include "files/projectservices.h"
#include "files/uistandins.h"
#include "kernel/appservices.h"
#include "kernel/atomarray.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/boxpaths.h"
#include "patcher/controllerseam.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patcher/patchershow.h"
#include "patcher/patcherviews.h"
#include "patcher/standins.h"
#include "patcher/templates.h"
#include "time/mainqueue.h"

// Records open patchers and puts them back. jpatcher_getzovworkspacedata writes a top-level
// patcher into a dictionary, with its subpatchers' records filed by box path, and
// jpatcher_restorefromzovworkspace reopens a patcher from such a dictionary and applies it.
// Records that must wait are parked by name in the one global workspace until
// pickUpParkedWorkspaceRecord claims them. While a record is applied, g_restoring points to it, so
// that subpatchers reached in that time find their part. Window and controller work goes through
// seams, each tested before it is called.
struct _zovworkspace {
    t_object ob;
    t_dictionary *data;      // owned: the records by key
    t_linklist *clients;     // references
    t_linklist *others;      // references, released at free
    t_qelem *qelem;          // set whenever data change; its function does nothing
    // A count and not a flag, so that the end of an inner restore does not end the outer one.
    int32_t restoredepth;
    char restorerequested;
    char mightquit;
    t_dictionary *pending;   // owned: the copy taken when the application may quit
};

namespace zov::patcher {

namespace {

// Four letters packed into a 32-bit file type, the first in the highest byte: 0x4A534F4E.
constexpr uint32_t kWorkspaceJsonType = (uint32_t('J') << 24) | (uint32_t('S') << 16) | (uint32_t('O') << 8) | uint32_t('N');

t_class *g_workspaceClass = nullptr;
t_zovworkspace *g_workspace = nullptr; // main thread only
t_dictionary *g_restoring = nullptr;   // the record being applied, during one initialisation

// Built on first use, so seams can be set at any point of start-up. Members may be empty, so test
// one before calling it.
WorkspaceSeams &seams()
{
    static WorkspaceSeams s;
    return s;
}

using zov::sym;
bool isEmpty(t_symbol *s) { return !s || !*s->s_name; }

// Adding, getting and removing all build their key here, so callers pass the bare name. A null
// name gives the prefix alone, the same key as an empty name.
t_symbol *dataKey(t_symbol *name)
{
    return gensym((std::string("zovworkspacedata-") + (name ? name->s_name : "")).c_str());
}

void doNothing(t_zovworkspace *) {}

void *workspaceNew()
{
    auto *x = static_cast<t_zovworkspace *>(object_alloc(g_workspaceClass));
    if (!x)
        return nullptr;
    x->data = dictionary_new();
    x->clients = linklist_new();
    x->others = linklist_new();
    // The listed objects belong to others; the flag keeps them from being freed along with the
    // list.
    if (x->clients)
        linklist_flags(x->clients, OBJ_FLAG_REF);
    if (x->others)
        linklist_flags(x->others, OBJ_FLAG_REF);
    x->qelem = qelem_new(x, zov::asMethod(&doNothing));
    x->restoredepth = 0;
    x->restorerequested = 0;
    x->mightquit = 0;
    x->pending = nullptr;
    return x;
}

void workspaceFree(t_zovworkspace *x)
{
    // Unless the seam answers that windows are to be restored, this process's file is deleted;
    // with no seam it is deleted too. The process id in the name keeps the files of other running
    // copies apart.
    if (!(seams().restoreWindows && seams().restoreWindows())) {
        short path = 0;
        char name[MAX_PATH_CHARS];
        if (zovworkspace_getfilepath(x, &path, name) == 0)
            path_deletefile(name, path);
    }
    if (x->data)
        object_free(x->data);
    if (x->pending)
        object_free(x->pending);
    if (x->qelem)
        qelem_free(x->qelem);
    if (x->clients)
        object_free(x->clients);
    if (x->others)
        object_free(x->others);
    x->data = x->pending = nullptr;
    // Covers a workspace freed by some way other than zovworkspace_shutdown, which would leave the
    // global pointing at freed memory.
    if (g_workspace == x)
        g_workspace = nullptr;
}

void registerClass()
{
    if (g_workspaceClass)
        return;
    t_class *c = class_new("zovworkspace", zov::asMethod(&workspaceNew), zov::asMethod(&workspaceFree),
                           sizeof(t_zovworkspace), nullptr, 0);
    class_register(sym("nobox"), c);
    g_workspaceClass = c;
}

void shutdownTask(void *) { zovworkspace_shutdown(); }

t_object *applicationObject() { return static_cast<t_object *>(sym("zov")->s_thing); }

long applicationQuitting()
{
    t_object *app = applicationObject();
    return app ? object_attr_getlong(app, sym("quitting")) : 0;
}

t_object *firstView(t_jpatcher *x)
{
    return x->views ? static_cast<t_object *>(linklist_getindex(x->views, 0)) : nullptr;
}

/* A view that answers "rootpatcherview" names its root; one that does not is its own. */
bool isRootView(t_object *view)
{
    if (!hasMethod(view, sym("rootpatcherview")))
        return true;
    return object_method(view, sym("rootpatcherview")) == view;
}

t_dictionary *viewRecord(t_object *view)
{
    t_dictionary *v = dictionary_new();
    if (!v)
        return nullptr;
    dictionary_appendlong(v, sym("visible"), object_attr_getlong(view, sym("visible")));
    long ac = 0;
    t_atom *av = nullptr;
    // A view whose rect does not come back as four atoms gets four zeros, so the record has a
    // "rect" either way. av starts null because the free below runs on both paths.
    if (object_attr_getvalueof(view, sym("rect"), &ac, &av) == ZOV_ERR_NONE && ac == 4)
        dictionary_appendatoms(v, sym("rect"), ac, av);
    else {
        t_atom zero[4];
        for (t_atom &a : zero)
            atom_setfloat(&a, 0);
        dictionary_appendatoms(v, sym("rect"), 4, zero);
    }
    sysmem_freeptr(av);
    dictionary_appendlong(v, sym("presentation"), object_attr_getlong(view, sym("presentation")));
    dictionary_appendlong(v, sym("locked"), object_attr_getlong(view, sym("locked")));
    t_symbol *title = object_attr_getsym(view, sym("title"));
    dictionary_appendsym(v, sym("title"), title ? title : sym(""));
    return v;
}

void appendViews(t_jpatcher *p, t_dictionary *record)
{
    t_atomarray *views = atomarray_new(0, nullptr);
    if (!views)
        return;
    // The array owns the view dictionaries and the record owns the array, so freeing the record
    // frees them all.
    atomarray_flags(views, ATOMARRAY_FLAG_FREECHILDREN);
    // A patcher shown inside a box view records none (no box views exist yet).
    const long n = p->views ? static_cast<long>(linklist_getsize(p->views)) : 0;
    for (long i = 0; i < n; ++i) {
        auto *view = static_cast<t_object *>(linklist_getindex(p->views, i));
        if (!view || !isRootView(view))
            continue;
        if (t_dictionary *v = viewRecord(view)) {
            t_atom a;
            atom_setobj(&a, v);
            atomarray_appendatom(views, &a);
        }
    }
    dictionary_appendatomarray(record, sym("views"), reinterpret_cast<t_object *>(views));
}

/* The keys from "logfilename" to "views" of one patcher's record. */
void appendPatcherKeys(t_jpatcher *p, t_dictionary *record, long quitting)
{
    // The log file name and the saved serial number are left out while the application quits; the
    // keys further down do not depend on that.
    if (!quitting && seams().logFileName) {
        char name[MAX_PATH_CHARS] = "";
        seams().logFileName(p->controller, name);
        name[511] = '\0';
        if (*name)
            dictionary_appendsym(record, sym("logfilename"), gensym(name));
    }
    if (!quitting)
        dictionary_appendlong(record, sym("savedserialnumber"), savedSerial(p));
    if (p->editedabstraction)
        dictionary_appendlong(record, sym("allowmod"), 1);
    if (!isEmpty(p->title))
        dictionary_appendsym(record, sym("title"), p->title);
    if (const auto inHost = patcherSeams().inHostSequencer; inHost && inHost(&p->ob))
        dictionary_appendlong(record, sym("uvraowner"), 1);
    if (p->views && linklist_getsize(p->views) > 0)
        appendViews(p, record);
}

t_dictionary *attributeDictionary(t_dictionary *d, t_symbol *key)
{
    // The dictionary returned still belongs to d. A missing key and an entry of another type both
    // give null.
    t_object *o = nullptr;
    if (!dictionary_entryisdictionary(d, key) || dictionary_getdictionary(d, key, &o) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

t_symbol *symbolUnder(t_dictionary *d, const char *key)
{
    t_symbol *s = nullptr;
    if (dictionary_getsym(d, sym(key), &s) != ZOV_ERR_NONE)
        return nullptr;
    return s;
}

void applyViewRecord(t_object *view, t_dictionary *v)
{
    // A missing or empty key leaves the view's own value. "visible" is left to the caller, which
    // shows the window once these are set.
    for (const char *key : {"rect", "presentation", "locked"}) {
        long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(v, sym(key), &ac, &av) == ZOV_ERR_NONE && ac > 0)
            object_attr_setvalueof(view, sym(key), ac, av);
    }
}

bool isPatcherObject(void *o) { return o && object_classname(o) == sym("jpatcher"); }

long applySubpatcherRecord(t_jpatcher *p, t_object *top)
{
    // The traversal visits the top patcher as well, whose own record is already applied.
    if (&p->ob != top)
        jpatcher_restorefromzovworkspace_initsubpatcher(p);
    return 0;
}

t_object *newEmptyPatcher()
{
    return static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr));
}

} // namespace

void setWorkspaceSeams(const WorkspaceSeams &s) { seams() = s; }

bool workspaceRestoring() { return g_workspace && g_workspace->restoredepth > 0; }

void pickUpParkedWorkspaceRecord(t_jpatcher *x)
{
    if (!g_workspace)
        return;
    t_symbol *key = nullptr;
    // The key is the bare name the record was parked under. A patcher without one, or whose record
    // has been taken already, is left alone.
    if (object_obex_lookupsym(x, sym("zovworkspace_restore_key"), &key) != ZOV_ERR_NONE || isEmpty(key))
        return;
    t_dictionary *record = nullptr;
    if (zovworkspace_getdata(g_workspace, key, &record) != 0 || !record)
        return;
    // The depth is raised just around the call, so that boxes made meanwhile pass the test in
    // restoreSubpatchersOfNewBox.
    zovworkspace_set_inside_restore(g_workspace, 1);
    jpatcher_restorefromzovworkspace_initpatcher(&x->ob, record);
    zovworkspace_set_inside_restore(g_workspace, 0);
    // Removed last, because the record belongs to the workspace and would be freed while
    // initpatcher still reads it. Once removed, it cannot be applied to a second patcher.
    zovworkspace_removedata(g_workspace, key);
}

void restoreSubpatchersOfNewBox(t_object *box)
{
    if (!workspaceRestoring() || !g_restoring)
        return;
    t_object *object = heldObject(box);
    long index = 0;
    // object_subpatcher moves index on, so an object with several subpatchers yields them in turn
    // until null. A box that holds no object ends the loop at once.
    while (void *sub = object ? object_subpatcher(object, &index, nullptr) : nullptr)
        if (isPatcherObject(sub))
            jpatcher_restorefromzovworkspace_initsubpatcher(asPatcher(sub));
}

void addWorkspaceMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&jpatcher_getzovworkspacedata), "getzovworkspacedata", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_restorefromzovworkspace), "restorefromzovworkspace", ATOM_NOTCALLABLE,
                    0);
    class_addmethod(c, zov::asMethod(&jpatcher_notifyzovworkspacechange), "notifyzovworkspacechange",
                    ATOM_NOTCALLABLE, 0);
}

} // namespace zov::patcher

using namespace zov::patcher;

extern "C" {

t_zovworkspace *zovworkspace_getglobal(void)
{
    if (g_workspace)
        return g_workspace;
    registerClass();
    g_workspace = static_cast<t_zovworkspace *>(object_new(gensym("nobox"), gensym("zovworkspace")));
    if (!g_workspace)
        return nullptr;
    if (t_object *app = applicationObject())
        object_obex_storeflags(app, gensym("workspace"), &g_workspace->ob, OBJ_FLAG_REF);
    zov::app::installQuitTask(zov::asMethod(&shutdownTask), nullptr);
    return g_workspace;
}

void zovworkspace_shutdown(void)
{
    t_zovworkspace *x = g_workspace;
    if (!x)
        return;
    // The application's reference goes first, so that nothing can look up a workspace that is
    // being freed. A second call finds no workspace and returns above.
    if (t_object *app = applicationObject())
        object_obex_chuck(app, gensym("workspace"));
    object_free(x);
    g_workspace = nullptr;
}

long zovworkspace_getfilepath(t_zovworkspace *, short *path, char *name)
{
    short folder = 0;
    const short err = preferences_path(nullptr, 1, &folder);
    if (err)
        return err;
    if (path)
        *path = folder;
    // Process 4321 gets zovworkspace-4321.txt. The buffer must hold MAX_PATH_CHARS characters; on
    // an error neither output is written.
    if (name)
        snprintf(name, MAX_PATH_CHARS, "%s-%ld.%s", "zovworkspace", static_cast<long>(getpid()), "txt");
    return 0;
}

long zovworkspace_inside_restore(t_zovworkspace *ws, char *requested)
{
    if (!ws)
        return 0;
    if (requested)
        *requested = ws->restorerequested;
    return ws->restoredepth > 0;
}

void zovworkspace_set_inside_restore(t_zovworkspace *ws, char on)
{
    // Calls must come in pairs. Two starts give 2, and after one end the depth is 1, still inside.
    if (ws)
        ws->restoredepth += on ? 1 : -1;
}

long zovworkspace_addclient(t_zovworkspace *, t_object *) { return 0; }
void zovworkspace_notifychange(t_zovworkspace *, t_object *) {}
void zovworkspace_removeclient(t_zovworkspace *, t_object *) {}
void zovworkspace_removeclient_sync(t_zovworkspace *, t_object *) {}

long zovworkspace_hasclient(t_zovworkspace *ws, t_object *client)
{
    if (!ws || !ws->clients || !client)
        return 0;
    return linklist_objptr2index(ws->clients, client) >= 0;
}

void zovworkspace_adddata(t_zovworkspace *ws, t_symbol *name, t_dictionary *d)
{
    if (!ws || !ws->data || !d)
        return;
    t_symbol *key = dataKey(name);
    // An older record of the same name is freed here. d then belongs to the workspace: the caller
    // must not free it, nor pass a record that zovworkspace_getdata returned.
    if (dictionary_hasentry(ws->data, key))
        dictionary_deleteentry(ws->data, key);
    dictionary_appenddictionary(ws->data, key, reinterpret_cast<t_object *>(d));
    qelem_set(ws->qelem);
}

long zovworkspace_getdata(t_zovworkspace *ws, t_symbol *name, t_dictionary **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!ws || !ws->data)
        return -1;
    t_object *found = nullptr;
    // The record stays the workspace's own and is valid until it is replaced or removed. A name
    // without a record returns an error and leaves the output null.
    const t_zov_err err = dictionary_getdictionary(ws->data, dataKey(name), &found);
    *out = reinterpret_cast<t_dictionary *>(found);
    return err;
}

void zovworkspace_removedata(t_zovworkspace *ws, t_symbol *name)
{
    if (!ws || !ws->data)
        return;
    dictionary_deleteentry(ws->data, dataKey(name));
    qelem_set(ws->qelem);
}

void zovworkspace_notifymightquit(t_zovworkspace *ws)
{
    if (!ws)
        return;
    ws->mightquit = 1;
    if (ws->pending)
        object_free(ws->pending);
    // A clone, because records may still be parked or removed before the quit is confirmed, and
    // the file is to hold the state at the time of asking. Asking again replaces the earlier
    // clone.
    ws->pending = ws->data ? dictionary_clone(ws->data) : nullptr;
}

void zovworkspace_notifywillquit(t_zovworkspace *ws)
{
    if (!ws)
        return;
    ws->mightquit = 0;
    // Without an earlier zovworkspace_notifymightquit there is no copy and nothing is written. The
    // copy is dropped whether or not the write succeeds.
    if (ws->pending) {
        zovworkspace_writetodisk(ws, ws->pending);
        object_free(ws->pending);
        ws->pending = nullptr;
    }
}

void zovworkspace_notifyquitcancelled(t_zovworkspace *ws)
{
    if (!ws)
        return;
    ws->mightquit = 0;
    if (ws->pending)
        object_free(ws->pending);
    ws->pending = nullptr;
}

long zovworkspace_writetodisk(t_zovworkspace *ws, t_dictionary *d)
{
    short path = 0;
    char name[MAX_PATH_CHARS];
    if (!d || zovworkspace_getfilepath(ws, &path, name) != 0 || !path)
        return -1;
    t_handle text = nullptr;
    if (dictionary_serializeblob(d, &text) != ZOV_ERR_NONE || !text)
        return -1;
    // Stays -1 unless the file is created and the write gives its own result. The text is freed
    // below in both cases.
    long result = -1;
    t_filehandle fh = nullptr;
    if (path_createsysfile(name, path, kWorkspaceJsonType, &fh) == 0 && fh) {
        result = sysfile_writetextfile(fh, text, 1);
        sysfile_close(fh);
    }
    sysmem_freehandle(text);
    return result;
}

long jpatcher_getzovworkspacedata_fun(t_jpatcher *p, t_dictionary *d)
{
    if (!p || !d)
        return 0;
    const long quitting = applicationQuitting();
    // jpatcher_restorefromzovworkspace_initsubpatcher works out the path in the same way. The two
    // must agree, or a saved record is not found again.
    t_symbol *boxpath = p->box ? jbox_get_boxpath(p->box) : jpatcher_get_boxpath(p);
    if (!p->controller)
        return 0;
    t_dictionary *record = d;
    // A patcher with an empty box path writes its keys into d itself. The others get a record in
    // "subpatchers" of d, which is the same dictionary for the whole traversal, so a patcher two
    // levels down lies beside its parent's record and not inside it.
    if (!isEmpty(boxpath)) {
        t_dictionary *subpatchers = attributeDictionary(d, gensym("subpatchers"));
        if (!subpatchers) {
            subpatchers = dictionary_new();
            if (!subpatchers)
                return 0;
            dictionary_appenddictionary(d, gensym("subpatchers"), reinterpret_cast<t_object *>(subpatchers));
        }
        record = dictionary_new();
        if (!record)
            return 0;
        // A second visit with the same d replaces the old record, so keys that no longer apply do
        // not linger.
        if (dictionary_hasentry(subpatchers, boxpath))
            dictionary_deleteentry(subpatchers, boxpath);
        dictionary_appenddictionary(subpatchers, boxpath, reinterpret_cast<t_object *>(record));
    }
    appendPatcherKeys(p, record, quitting);
    return 0;
}

void jpatcher_getzovworkspacedata(t_jpatcher *x, t_dictionary *d)
{
    if (!x || !d || x->box || x->assoc)
        return;
    t_object *view = firstView(x);
    if (!view)
        return;
    if (t_object *owner = object_attr_getobj(view, gensym("owner"))) {
        // An owner that has this method can refuse by answering 0; one without it allows the save.
        if (hasMethod(owner, gensym("allowsavetozovworkspace")) &&
            !object_method(owner, gensym("allowsavetozovworkspace")))
            return;
    }
    t_symbol *filepath = jpatcher_getfilepath(x);
    if (isEmpty(filepath)) {
        t_symbol *templ = nullptr;
        if (object_obex_lookupsym(x, gensym("##template_file_pathname##"), &templ) == ZOV_ERR_NONE && !isEmpty(templ))
            dictionary_appendsym(d, gensym("template_file_pathname"), templ);
        // A patcher without a file goes on from here if it has unsaved changes and the application
        // is not quitting. Otherwise d is left with the template path at most, and no name, views
        // or subpatchers.
        if (applicationQuitting() || !jpatcher_getdirty(x))
            return;
        dictionary_appendsym(d, gensym("name"), isEmpty(x->name) ? gensym("") : x->name);
    } else {
        // Device files inside a plug-in volume would be written as a full path string; no
        // device host exists, so the path symbol stands.
        dictionary_appendsym(d, gensym("filepath"), filepath);
    }
    if (x->project) {
        t_symbol *projectPath = object_attr_getsym(x->project, gensym("filepath"));
        if (!isEmpty(projectPath))
            dictionary_appendsym(d, gensym("projectfilepath"), projectPath);
    }
    jpatcher_traverse_flags(x, zov::asMethod(&jpatcher_getzovworkspacedata_fun), d, nullptr, 0);
}

void jpatcher_notifyzovworkspacechange(t_jpatcher *x)
{
    if (!x || !g_workspace)
        return;
    t_jpatcher *top = x;
    // Climbs until a patcher has no parent, because it is the top one that is looked up among the
    // clients.
    while (t_object *parent = jpatcher_getparentpatcher(top))
        top = asPatcher(parent);
    if (zovworkspace_hasclient(g_workspace, &top->ob))
        zovworkspace_notifychange(g_workspace, &top->ob);
}

t_object *jpatcher_restorefromzovworkspace(t_dictionary *d)
{
    if (!d)
        return nullptr;
    char file[MAX_PATH_CHARS] = "";
    short folder = 0;
    t_symbol *filepath = symbolUnder(d, "filepath");
    // The path is split into a folder and a file name; a path that ends without a file name counts
    // as having no file.
    const bool hasFile = !isEmpty(filepath) && path_frompathname(filepath->s_name, &folder, file) == 0 && *file;

    t_symbol *projectPath = symbolUnder(d, "projectfilepath");
    // The project is tried first, so that the patcher opens as part of it. If a step fails,
    // control falls through and the file is opened by itself.
    if (!isEmpty(projectPath) && hasFile && seams().openProjectPatcher) {
        char projectFile[MAX_PATH_CHARS] = "";
        short projectFolder = 0;
        if (path_frompathname(projectPath->s_name, &projectFolder, projectFile) == 0) {
            if (t_object *project = project_load(projectFile, projectFolder)) {
                if (t_object *p = seams().openProjectPatcher(project, file)) {
                    jpatcher_restorefromzovworkspace_initpatcher(p, d);
                    return p;
                }
            }
        }
    }
    t_atom_long uvra = 0;
    if (dictionary_getlong(d, gensym("uvraowner"), &uvra) == ZOV_ERR_NONE && uvra) {
        // No patcher is opened in this case. The record waits under its file path for
        // pickUpParkedWorkspaceRecord. d stays the caller's, so a clone is parked, as
        // zovworkspace_adddata takes ownership.
        if (t_zovworkspace *ws = zovworkspace_getglobal())
            if (t_dictionary *copy = dictionary_clone(d))
                zovworkspace_adddata(ws, filepath ? filepath : gensym(""), copy);
        return nullptr;
    }
    if (!isEmpty(filepath) && !hasFile)
        return nullptr; // a file whose folder is gone: nothing reopens
    if (hasFile) {
        auto *p = static_cast<t_object *>(fileload_unique(file, folder, 0, 1));
        if (!p)
            return nullptr;
        t_atom_long was = 0;
        // Two records may name the same file. The first restore marks its patcher; if
        // fileload_unique hands back that marked patcher for the second record, fileload loads the
        // file again, so that the first patcher's state is not overwritten.
        if (object_obex_lookuplong(p, gensym("##wasrestored##"), &was) == ZOV_ERR_NONE && was) {
            p = static_cast<t_object *>(fileload(file, folder));
            if (!p)
                return nullptr;
        }
        jpatcher_restorefromzovworkspace_initpatcher(p, d);
        return p;
    }
    t_object *p = nullptr;
    t_symbol *templ = symbolUnder(d, "template_file_pathname");
    char templateFile[MAX_PATH_CHARS] = "";
    short templateFolder = 0;
    if (!isEmpty(templ) && path_frompathname(templ->s_name, &templateFolder, templateFile) == 0 && *templateFile) {
        // The template layer opens nothing yet; its patcher would stand here.
        templates_load(gensym(templateFile), templateFolder);
    }
    // Reached by records without a file path. The new patcher takes its name and views from d.
    p = newEmptyPatcher();
    if (p)
        jpatcher_restorefromzovworkspace_initpatcher(p, d);
    return p;
}

void jpatcher_restorefromzovworkspace_initpatcher(t_object *p, t_dictionary *d)
{
    if (!isPatcherObject(p) || !d)
        return;
    // A restore may run inside another, so the outer record is put back at the end instead of
    // null.
    t_dictionary *outer = g_restoring;
    g_restoring = d;
    object_obex_storelong(p, gensym("##wasrestored##"), 1);
    t_symbol *name = symbolUnder(d, "name");
    if (!isEmpty(name)) {
        const char *prefix = jwind_getuntitledprefix();
        const size_t n = strlen(prefix);
        // Keeps the number of a restored untitled patcher from being handed out again. If the
        // prefix were Untitled, the name Untitled 3 would mark 3, as strtol skips the space. No
        // digits, zero, a negative number or one above INT_MAX marks nothing, but the name is
        // still set.
        if (strncmp(name->s_name, prefix, n) == 0) {
            // The number as "%d" reads it, refused when it does not fit.
            const char *digits = name->s_name + n;
            char *end = nullptr;
            errno = 0;
            const long number = strtol(digits, &end, 10);
            if (end != digits && errno == 0 && number > 0 && number <= INT_MAX)
                jwind_setuntitlednum_inuse(number);
        }
        object_attr_setsym(p, gensym("name"), name);
    }
    jpatcher_restorefromzovworkspace_initpatcher_withdictionary(asPatcher(p), d);
    // The subpatchers a file load made before the record was at hand take theirs now.
    jpatcher_traverse_flags(asPatcher(p), zov::asMethod(&applySubpatcherRecord), p, nullptr, 0);
    g_restoring = outer;
}

void jpatcher_restorefromzovworkspace_initsubpatcher(t_jpatcher *p)
{
    if (!p || !g_restoring)
        return;
    t_dictionary *subpatchers = attributeDictionary(g_restoring, gensym("subpatchers"));
    t_symbol *boxpath = p->box ? jbox_get_boxpath(p->box) : jpatcher_get_boxpath(p);
    if (!subpatchers || isEmpty(boxpath))
        return;
    // A subpatcher without a record keeps the state it was loaded with.
    if (t_dictionary *record = attributeDictionary(subpatchers, boxpath))
        jpatcher_restorefromzovworkspace_initpatcher_withdictionary(p, record);
}

void jpatcher_restoreviewsfromzovworkspace(t_jpatcher *p, t_dictionary *d)
{
    if (!p || !d)
        return;
    long ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, gensym("views"), &ac, &av) != ZOV_ERR_NONE)
        return;
    bool first = true;
    for (long i = 0; i < ac; ++i) {
        // Atoms that are not dictionaries are skipped without using up the first view.
        if (atom_gettype(av + i) != ATOM_OBJECT || object_classname(atom_getobj(av + i)) != gensym("dictionary"))
            continue;
        auto *v = static_cast<t_dictionary *>(atom_getobj(av + i));
        t_object *view = nullptr;
        // Opening the patcher may already have made a view, so the first record takes that one
        // instead of adding another window. With three records and one existing view, two views
        // are made.
        if (first) {
            view = firstView(p);
            if (!view)
                view = jpatcher_makeview(p, nullptr);
        } else {
            view = jpatcher_makeview(p, nullptr);
        }
        if (!view)
            continue;
        first = false;
        applyViewRecord(view, v);
        t_atom_long visible = 1;
        // A record without "visible" counts as visible. This follows applyViewRecord so that the
        // window appears at its saved place.
        dictionary_getdeflong(v, gensym("visible"), &visible, 1);
        if (visible)
            jpatcher_vis_imp(p, 1);
    }
}

void jpatcher_restorefromzovworkspace_initpatcher_withdictionary(t_jpatcher *p, t_dictionary *d)
{
    if (!p || !d)
        return;
    t_symbol *log = symbolUnder(d, "logfilename");
    if (!isEmpty(log) && seams().setLogFileName)
        seams().setLogFileName(p->controller, log->s_name);
    t_atom_long serial = 0;
    // With no serial in the record, such as one taken while quitting, the patcher's own value
    // stands.
    if (dictionary_getlong(d, gensym("savedserialnumber"), &serial) == ZOV_ERR_NONE)
        setSavedSerial(p, serial);
    if (dictionary_hasentry(d, gensym("allowmod")))
        jpatcher_allowmod(p);
    jpatcher_restoreviewsfromzovworkspace(p, d);
    // The controller is given the first view, which may be null, just for the length of
    // loadFinished, and it is cleared again afterwards.
    if (seams().setControllerView)
        seams().setControllerView(p->controller, firstView(p));
    if (seams().loadFinished)
        seams().loadFinished(p->controller);
    if (seams().setControllerView)
        seams().setControllerView(p->controller, nullptr);
    jpatcher_updatedirty(p);
    // Sent last, so that listeners find the views and the dirty state already brought up to date.
    object_notify(p, gensym("restorefromworkspace"), nullptr);
}

} // extern "C"

/* The patcher: construction (three forms), defaults, teardown, linking, dirty state, "dispose",
   and the id and global-name tables. Teardown tells the views "free" first and frees cords
   before boxes; "freebang" is sent first. Dirty state and "noedit" walk the whole tree.

   "dispose" defers the patcher id, looked up when it runs; a second pending "dispose" is
   ignored. The id counter is atomic; one mutex guards the id table and the global names.

   "#P", "#B" and "#PD" are process-wide: construction, pasting, "newobject" and teardown hold
   one recursive construction lock, so two threads making patchers never see each other's. The
   loadbang queue is guarded by the same lock. Lock order: the construction lock, then a
   scheduler's timer region, then the default region. Freeing any box takes the construction
   lock before its timer region (installBoxReleaseLock, through the kernel's release hooks),
   since a box's free function may free a patcher it holds. A clock runs inside its scheduler's
   region, so a clock that makes or frees boxes takes them in the other order: patchers are made
   and freed on the main thread or on a loading thread, not in clocks. */

#include "patcher/domains.h"
#include "patcher/snapshots.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "files/devicefiles.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "box/objectdefaults.h"
#include "box/stylepatcher.h"
#include "files/patcherload.h"
#include "patcher/dependencies.h"
#include "patcher/errorrecords.h"
#include "patcher/patcherwindows.h"
#include "patcher/patchertabs.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchertinges.h"
#include "patcher/patcherseams.h"
#include "patcher/workspace.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patchernames.h"
#include "patcher/patchline.h"
#include "patcher/patchlineinternal.h"
#include "patcher/standins.h"
#include "time/deferred.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"

using zov::asMethod;
using namespace zov::patcher;

namespace zov::patcher {

const PatcherNames &names()
{
    static const PatcherNames n{gensym("nobox"),           gensym("box"),
                                gensym("jpatcher"),        gensym(""),
                                gensym("#P"),              gensym("#B"),
                                gensym("#PD"),             gensym("#S"),
                                gensym("#box"),            gensym("patcher"),
                                gensym("zovclass"),        gensym("replaced_args"),
                                gensym("dictionary"),      gensym("free"),
                                gensym("patchernotify"),   gensym("boxnotify"),
                                gensym("linenotify"),      gensym("title"),
                                gensym("filepath"),        gensym("redraw"),
                                gensym("dirty"),           gensym("loadbang"),
                                gensym("clean"),           gensym("getnextloadbang"),
                                gensym("setnextloadbang"), gensym("appversion")};
    return n;
}

namespace {

/* The process-wide table from patcher id to patcher and the table of global names share one
   guard: patchers are made and freed on the main thread and on loading threads. The global
   names are a registered hash table that others may look up; after the quit task it is empty
   and unregistered, and naming a patcher fails as if there were no table. */
struct Tables {
    std::mutex lock;
    std::unordered_map<t_symbol *, t_jpatcher *> ids; // guarded by lock
    t_hashtab *globals = nullptr;                     // guarded by lock
    bool quit = false;                                // guarded by lock
};
Tables &tables()
{
    static Tables *t = new Tables;
    return *t;
}

std::atomic<t_atom_long> g_nextPatcherNumber{1};
std::atomic<long> g_patcherCount{0};

std::recursive_mutex &constructionMutex()
{
    static std::recursive_mutex m;
    return m;
}

void storeId(t_jpatcher *x)
{
    char text[64];
    std::snprintf(text, sizeof text, "pat-%lld", static_cast<long long>(g_nextPatcherNumber.fetch_add(1)));
    x->patcherid = gensym(text);
    Tables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    t.ids[x->patcherid] = x;
}

/* Removes the patcher's global name when the table maps it to this patcher. */
void dropGlobalName(Tables &t, t_jpatcher *x)
{
    if (!t.globals || !x->globalpatchername || x->globalpatchername == names().empty)
        return;
    t_object *holder = nullptr;
    if (hashtab_lookup(t.globals, x->globalpatchername, &holder) == ZOV_ERR_NONE && holder == &x->ob)
        hashtab_chuckkey(t.globals, x->globalpatchername);
}

void dropIdAndGlobalName(t_jpatcher *x)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    if (x->patcherid) {
        auto found = t.ids.find(x->patcherid);
        if (found != t.ids.end() && found->second == x)
            t.ids.erase(found);
    }
    dropGlobalName(t, x);
}

/* The default colours of the patcher class: the object defaults' values until that layer
   exists. */
struct DefaultColour {
    const char *attribute;
    t_jrgba value;
};
const DefaultColour kDefaultColours[] = {
    {"locked_bgcolor", {0.88, 0.88, 0.86, 1.0}},     {"editing_bgcolor", {0.88, 0.88, 0.86, 1.0}},
    {"locked_iocolor", {0.45, 0.45, 0.45, 1.0}},     {"unlocked_iocolor", {0.33, 0.33, 0.33, 1.0}},
    {"default_plcolor", {0.8, 0.8, 0.8, 0.9}},       {"default_sigplcolor", {0.854, 1.0, 0.514, 1.0}},
    {"default_matrixplcolor", {0.5, 0.9, 0.5, 1.0}},
};

bool isDictionaryAtom(const t_atom *a)
{
    return atom_gettype(a) == ATOM_OBJECT && atom_getobj(a) && object_classname(atom_getobj(a)) == names().dictionary;
}

void freeBoxesAndLines(t_jpatcher *x)
{
    // Cords go before boxes: a cord's free reads its boxes.
    while (linklist_getsize(x->lines) > 0) {
        void *line = linklist_getindex(x->lines, 0);
        linklist_chuckindex(x->lines, 0);
        object_free(line);
    }
    linklist_chuck(x->lines);
    x->lines = nullptr;
    while (linklist_getsize(x->boxes) > 0) {
        void *box = linklist_getindex(x->boxes, 0);
        linklist_chuckindex(x->boxes, 0);
        object_free(box);
    }
    linklist_chuck(x->boxes);
    x->boxes = nullptr;
}

void tellViewsFree(t_jpatcher *x)
{
    // A view frees itself on "free" and leaves the list, so the walk runs over a copy.
    const t_atom_long count = linklist_getsize(x->views);
    if (count <= 0)
        return;
    std::vector<void *> views(static_cast<size_t>(count));
    linklist_makearray(x->views, views.data(), count);
    t_atom args[2] = {zov::symbolAtom(names().free), zov::objectAtom(x)};
    for (void *view : views)
        object_method_typed(view, names().patchernotify, 2, args, nullptr);
}

void disposeNow(t_jpatcher *, t_symbol *id, long, t_atom *)
{
    jpatcher_dodispose(patcherForId(id));
}

} // namespace

t_jpatcher *patcherForId(t_symbol *id)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.ids.find(id);
    return found == t.ids.end() ? nullptr : found->second;
}

ConstructionLock::ConstructionLock() { constructionMutex().lock(); }
ConstructionLock::~ConstructionLock() { constructionMutex().unlock(); }

void installBoxReleaseLock()
{
    zov::FreeObjectHooks hooks = zov::freeObjectHooks();
    hooks.enterBoxRelease = [] { constructionMutex().lock(); };
    hooks.leaveBoxRelease = [] { constructionMutex().unlock(); };
    zov::setFreeObjectHooks(hooks);
}

ScopedDefaultPath::ScopedDefaultPath(short path) : previous_(path_getdefault()) { path_setdefault(path, 0); }
ScopedDefaultPath::~ScopedDefaultPath() { path_setdefault(previous_, 0); }

short constructionPath(t_jpatcher *x)
{
    if (x->vol)
        return static_cast<short>(x->vol);
    if (jpatcher_getparentpatcher(x))
        return 0;
    return path_getapppath();
}

/* Global names: the first free name among the name itself and "name[1]", "name[2]"... */
void makeGlobalNameTable()
{
    Tables &t = tables();
    {
        std::lock_guard<std::mutex> hold(t.lock);
        if (t.globals)
            return;
        t.globals = hashtab_new(0);
        hashtab_flags(t.globals, OBJ_FLAG_REF);
    }
    object_register(names().nobox, gensym("__pattr_marker_tab"), t.globals);
}

t_zov_err setGlobalName(t_jpatcher *x, t_symbol *name)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    if (!t.globals || t.quit)
        return ZOV_ERR_GENERIC;
    dropGlobalName(t, x);
    x->globalpatchername = names().empty;
    if (!name || name == names().empty)
        return ZOV_ERR_NONE;
    t_symbol *candidate = name;
    t_object *holder = nullptr;
    std::string text;
    for (long n = 1; hashtab_lookup(t.globals, candidate, &holder) == ZOV_ERR_NONE; ++n) {
        text = std::string(name->s_name) + "[" + std::to_string(n) + "]";
        candidate = gensym(text.c_str());
    }
    hashtab_store(t.globals, candidate, &x->ob);
    x->globalpatchername = candidate;
    return ZOV_ERR_NONE;
}

t_jpatcher *patcherForGlobalName(t_symbol *name)
{
    Tables &t = tables();
    std::lock_guard<std::mutex> hold(t.lock);
    t_object *found = nullptr;
    if (!t.globals || hashtab_lookup(t.globals, name, &found) != ZOV_ERR_NONE)
        return nullptr;
    return asPatcher(found);
}

long livePatcherCount() { return g_patcherCount.load(); }

void noteBoxOrderChanged(t_jpatcher *x)
{
    static std::atomic<t_atom_long> stamps{0};
    if (x)
        x->boxorder = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::vector<t_object *> topLevelPatchers()
{
    std::vector<std::pair<t_atom_long, t_object *>> found;
    {
        Tables &t = tables();
        std::lock_guard<std::mutex> hold(t.lock);
        for (const auto &[id, x] : t.ids) {
            if (!x->parent && !x->freed)
                found.emplace_back(std::atoll(id->s_name + 4), &x->ob); // ids are "pat-<n>"
        }
    }
    std::sort(found.begin(), found.end());
    std::vector<t_object *> patchers;
    for (const auto &entry : found)
        patchers.push_back(entry.second);
    return patchers;
}

} // namespace zov::patcher

extern "C" {

void jpatcher_getdefaultcolor(t_jpatcher *x, t_symbol *attribute, t_jrgba *out)
{
    if (!attribute || !out)
        return;
    // The user's object defaults first; the built-in colours stand for the rest.
    if (x) {
        long count = 0;
        t_atom *atoms = nullptr;
        char mustfree = 0;
        if (defaults_attr_getvalueof(&x->ob, attribute, &count, &atoms, &mustfree) == 0) {
            const bool four = count >= 4;
            if (four)
                *out = {atom_getfloat(atoms), atom_getfloat(atoms + 1), atom_getfloat(atoms + 2), atom_getfloat(atoms + 3)};
            if (mustfree)
                sysmem_freeptr(atoms);
            if (four)
                return;
        }
    }
    for (const DefaultColour &c : kDefaultColours) {
        if (attribute == gensym(c.attribute)) {
            *out = c.value;
            return;
        }
    }
}

void jpatcher_initdefaults(t_jpatcher *x)
{
    if (!x)
        return;
    const PatcherNames &n = names();
    x->nextboxid = 1;
    x->contentsfreeing = x->noedit = x->abstraction = 0;
    x->box = nullptr;
    x->loadpass = 0;
    x->nextloadbang = nullptr;
    x->offset[0] = x->offset[1] = 0;
    jpatcher_getdefaultcolor(x, gensym("locked_bgcolor"), &x->locked_bgcolor);
    jpatcher_getdefaultcolor(x, gensym("editing_bgcolor"), &x->editing_bgcolor);
    jpatcher_getdefaultcolor(x, gensym("locked_iocolor"), &x->locked_iocolor);
    jpatcher_getdefaultcolor(x, gensym("unlocked_iocolor"), &x->unlocked_iocolor);
    jpatcher_getdefaultcolor(x, gensym("default_plcolor"), &x->default_plcolor);
    jpatcher_getdefaultcolor(x, gensym("default_sigplcolor"), &x->default_sigplcolor);
    jpatcher_getdefaultcolor(x, gensym("default_matrixplcolor"), &x->default_matrixplcolor);
    x->cansave = 1;
    x->defrect = {0, 0, 640, 480};
    x->bglocked = x->compiled = x->freed = 0;
    x->openrect = {0, 0, 0, 0};
    x->devicewidth = x->deviceheight = 0;
    x->name = x->title = x->filename = n.empty;
    x->vol = 0;
    x->gridsize[0] = x->gridsize[1] = 15.0;
    x->inlettargetwidth = 7.0;
    x->inletscaleratio = 0.85;
    x->inletinset = 6.0;
    x->inletthird = 3.0;
    x->assoc = nullptr;
    x->locked = 1;
    x->presentation = 0;
    x->enablehscroll = x->enablevscroll = 1;
    x->boxanimatetime = 200;
    x->openinpresentation = 0;
    x->fontsize = preferenceFontSize();
    x->fontname = preferenceFontName();
    x->fontface = 0;
    x->globalpatchername = x->subpatcher_template = n.empty;
    // Documents show the editing toolbars; files never store the set, and the program's own
    // windows name theirs (the empty one for none) when they make their patchers.
    x->toolbarid = gensym("patchereditor");
    x->statusbarvisible = 2;
    x->toolbarvisible = 1;
    x->editedabstraction = 0;
    x->defaultfocusbox = n.empty;
    x->gridonopen = x->gridsnaponopen = x->importing = 0;
    x->objectsnaponopen = 1;
    x->oldsource = n.empty;
    x->savingview = nullptr;
    x->fileversion = 1;
    x->save_frozen_text = 1;
    x->markbit = 0;
    x->zoomfactor = 1.0;
    x->savedserial = 0;
    x->showrootpatcherontab = 1;
    x->oldfontname = n.empty;
    x->oldfontnumber = -1;
    x->oldfontsize = 0;
    x->oldlinecount = 0;
    x->scalefactor[0] = x->scalefactor[1] = 1.0;
    x->pendingvis = nullptr;
    x->tabs = nullptr;
    x->tabentry = nullptr;
    x->mixerownerq = nullptr;
    x->watcher = nullptr;
    x->description = x->digest = x->tags = n.empty;
    x->saver = nullptr;
    x->savingpath = 0;
    for (char &p : x->pinned)
        p = 0;
    x->toolbars_unpinned_last_save = 0;
    x->style = n.empty;
    x->tallnewobj = 0;
    x->isolateaudio = 0;
    x->workspacedisabled = 0;
    x->lockededit = 0;
    x->showcpuusage = 0;
    x->ishelpfile = 0;
}

void *jpatcher_new(t_symbol *, long argc, t_atom *argv)
{
    const PatcherNames &n = names();
    zov::files::PatcherNesting nesting; // a too-deep patcher is not made: its box holds a placeholder
    if (!nesting.allowed())
        return nullptr;
    ConstructionLock hold;
    auto *x = static_cast<t_jpatcher *>(object_alloc(class_findbyname(n.nobox, n.jpatcher)));
    if (!x)
        return nullptr;
    if (!object_register(n.nobox, symbol_unique(), x)) {
        object_free(x);
        return nullptr;
    }
    x->parent = static_cast<t_object *>(n.poundP->s_thing);
    x->holder = static_cast<t_object *>(n.poundB->s_thing);
    t_symbol *const previousP = n.poundP;
    void *const previousPValue = n.poundP->s_thing;
    void *const previousBValue = n.poundB->s_thing;
    n.poundP->s_thing = x;
    t_dictionary *loading = argc > 0 && isDictionaryAtom(argv) ? static_cast<t_dictionary *>(atom_getobj(argv)) : nullptr;
    x->constructing = 1;

    // Scheduler and event context: objects made inside attach their clocks to this scheduler.
    bool beganContext = false;
    PlugSetup plug;
    t_scheduler *previousScheduler = nullptr;
    bool setScheduler = false;
    if (x->parent) {
        if (t_scheduler *s = scheduler_fromobject(x->parent)) {
            x->scheduler = s;
            object_obex_storeflags(x, n.poundS, reinterpret_cast<t_object *>(s), 0);
            previousScheduler = scheduler_set(s);
            setScheduler = true;
        }
    } else {
        // A device file loads inside a loading context of its own: its patcher still begins one.
        t_eventcontext *ec = eventcontext_get();
        if (!ec || ec->ec_class != 8 || fileutils_is_lowload_azvd()) {
            eventcontext_begin(8, 1024, 0, &x->ob);
            beganContext = true;
        }
        plug = preparePlugInterface(x);
        if (t_scheduler *s = scheduler_new()) {
            // As owner, freeing the patcher frees the scheduler after its clocks are purged.
            zov::time::setSchedulerOwner(s, &x->ob);
            x->scheduler = s;
            x->ownsscheduler = 1;
            object_obex_storeflags(x, n.poundS, reinterpret_cast<t_object *>(s), 0);
            runSchedulerInPlugContext(plug, s);
            previousScheduler = scheduler_set(s);
            setScheduler = true;
        }
    }

    x->boxes = linklist_new();
    noteBoxOrderChanged(x);
    x->lines = linklist_new();
    x->views = linklist_new();
    x->pvars = linklist_new();
    x->namedboxes = hashtab_new(0);
    x->redrawq = sysqelem_new(x, asMethod(&jpatcher_redrawqfn));
    x->controller = jpatchercontroller_new(&x->ob);
    x->classnamespace = n.box;
    x->project = nullptr;
    x->newviewdisabled = 0;
    jpatcher_initdefaults(x);
    jpatcher_initstyle(&x->ob);
    storeId(x);
    takeObexPrototype(x, plug.plugContext);
    releasePlugSetup(plug);
    t_object *project = constructionProject(x, loading, beganContext);

    if (beganContext)
        jpatcher_add_toplevel_attributes(x);
    char visible = 0;
    if (loading) {
        jpatcher_fromdictionary(x, loading);
        t_atom_long v = 0;
        if (dictionary_getlong(loading, gensym("visible"), &v) == ZOV_ERR_NONE)
            visible = v != 0;
        t_atom_long locked = 1;
        dictionary_getdeflong(loading, gensym("locked"), &locked, 1);
        x->locked = locked != 0;
        x->oldformat = 0;
    } else if (argc > 0) {
        double values[6] = {0, 0, 640, 480, 1, 0};
        for (long i = 0; i < argc && i < 6; ++i)
            values[i] = atom_getfloat(argv + i);
        x->defrect = {values[0], values[1], values[2], values[3]};
        x->locked = values[4] != 0;
        visible = values[5] != 0;
        x->importing = 1;
        x->oldformat = 1;
        if (!x->parent)
            x->vol = path_getdefault();
    }
    (void)visible; // showing a patcher belongs to the window layer
    runAttributeDefiner(x, loading);
    if (beganContext && patcherSeams().inHostSequencer(&x->ob))
        tellProjectOfHostedPatcher(x, project);
    else if (beganContext && fileutils_is_lowload_azvd())
        nameLoadedDevice(x, project);
    pickUpParkedWorkspaceRecord(x);

    jpatcher_set_locked(x, x->locked);
    x->presentation = loading ? x->openinpresentation : 0;

    const bool numericForm = !loading && argc > 0;
    if (!numericForm) {
        n.poundP->s_thing = previousPValue;
        n.poundB->s_thing = previousBValue;
        x->importing = 0;
        loadbang_queueobject(&x->ob);
        object_attach_byptr(x, x);
        // Changed defaults reach the patcher and its boxes as notifications.
        object_attach_byptr(x, defaults_getinstance());
        t_object *local = nullptr;
        if (object_obex_lookup(x, gensym("defaults"), &local) == ZOV_ERR_NONE && local)
            object_attach_byptr(x, local);
    }
    (void)previousP;
    if (setScheduler)
        scheduler_set(previousScheduler);
    if (beganContext)
        eventcontext_end();
    x->constructing = 0;
    g_patcherCount.fetch_add(1);
    return x;
}

void jpatcher_free(t_jpatcher *x)
{
    if (!x)
        return;
    const PatcherNames &n = names();
    ConstructionLock hold;
    jpatcher_freebang(x);
    notePatcherFreed(x);
    loadbang_deleteobject(&x->ob);
    x->freed = 1;
    if (x->assoc)
        object_method(x->assoc, gensym("pclose"), x);
    tellViewsFree(x);
    zov::patcher::releaseTabs(x);
    releaseWatching(x);
    object_detach_byptr(x, x);
    object_detach_byptr(x, defaults_getinstance());
    zov::box::forgetPatcherDefaults(&x->ob);
    t_object *localDefaults = nullptr;
    if (object_obex_lookup(x, gensym("defaults"), &localDefaults) == ZOV_ERR_NONE && localDefaults)
        object_detach_byptr(x, localDefaults);
    for (t_atom_long i = 0, n = linklist_getsize(x->views); i < n; ++i)
        zov::patcher::detachFromView(x, static_cast<t_object *>(linklist_getindex(x->views, i)));
    linklist_chuck(x->views);
    x->views = nullptr;
    x->contentsfreeing = 1;
    freeBoxesAndLines(x);
    releaseDomainGraphs(x);
    if (x->namedboxes)
        hashtab_chuck(x->namedboxes);
    x->namedboxes = nullptr;
    zov::patcher::boxNamesChanged();
    linklist_chuck(x->pvars);
    x->pvars = nullptr;
    x->contentsfreeing = 0;
    if (x->controller)
        object_free(x->controller);
    x->controller = nullptr;
    jpatcher_setcoll(x, nullptr);
    if (x->redrawq)
        object_free(x->redrawq);
    x->redrawq = nullptr;
    if (x->mixerownerq)
        qelem_free(static_cast<t_qelem *>(x->mixerownerq));
    x->mixerownerq = nullptr;
    if (t_object *hub = parameter_get_hub_for_patcher(&x->ob, 0)) {
        object_obex_chuck(x, gensym("_parameter_hub"));
        object_free(hub);
    }
    if (n.poundP->s_thing == x)
        n.poundP->s_thing = nullptr;
    dropIdAndGlobalName(x);
    releaseOldText(x);
    jpatcher_clearall_obtrusiveerrors(x);
    if (x->newboxes)
        linklist_chuck(x->newboxes);
    x->newboxes = nullptr;
    if (x->boxlisteners)
        linklist_chuck(x->boxlisteners);
    x->boxlisteners = nullptr;
    t_object *embedded = x->projectembedded ? x->project : nullptr;
    jpatcher_setproject(x, nullptr);
    if (embedded)
        object_free(embedded);
    if (x->snippetinfo)
        object_free(x->snippetinfo);
    x->snippetinfo = nullptr;
    if (x->kept)
        object_free(x->kept);
    x->kept = nullptr;
    releaseDependencies(x);
    if (x->toolbaradditions)
        linklist_chuck(x->toolbaradditions);
    if (x->toolbarexclusions)
        linklist_chuck(x->toolbarexclusions);
    x->toolbaradditions = x->toolbarexclusions = nullptr;
    object_obex_chuck(x, n.poundS);
    x->scheduler = nullptr;
    g_patcherCount.fetch_sub(1);
}

void jpatcher_quittask(void)
{
    // Emptied, not freed: patchers freed after the quit tasks still look their names up.
    Tables &t = tables();
    t_hashtab *table = nullptr;
    {
        std::lock_guard<std::mutex> hold(t.lock);
        if (!t.globals || t.quit)
            return;
        t.quit = true;
        hashtab_clear(t.globals);
        table = t.globals;
    }
    object_unregister(table);
}

void jpatcher_dispose(t_jpatcher *x)
{
    // The deferred call carries the id, not the pointer: it looks the patcher up when it runs.
    if (!x || x->disposepending)
        return;
    x->disposepending = 1;
    defer_low(nullptr, asMethod(&disposeNow), x->patcherid, 0, nullptr);
}

void jpatcher_linkbox(t_jpatcher *x, t_object *box)
{
    if (x && box) {
        linklist_insertindex(x->boxes, box, 0);
        noteBoxOrderChanged(x);
    }
}

void jpatcher_linkline(t_jpatcher *x, t_object *line)
{
    if (!x || !line)
        return;
    linklist_insertindex(x->lines, line, 0);
    if (isLine(line))
        indexLine(x, reinterpret_cast<t_jpatchline *>(line));
}

void jpatcher_linkview(t_jpatcher *x, t_object *view)
{
    if (x && view) {
        linklist_append(x->views, view);
        zov::patcher::attachToView(x, view);
    }
}

static void unlinkFrom(t_jpatcher *x, t_linklist *list, t_object *o)
{
    if (!x || !list || !o || x->contentsfreeing)
        return;
    const t_atom_long index = linklist_objptr2index(list, o);
    if (index >= 0)
        linklist_chuckindex(list, index);
}

void jpatcher_unlinkbox(t_jpatcher *x, t_object *box)
{
    noteBoxUnlinked(x, box);
    unlinkFrom(x, x ? x->boxes : nullptr, box);
    noteBoxOrderChanged(x);
}
void jpatcher_unlinkline(t_jpatcher *x, t_object *line)
{
    // The index forgets the cord even while the patcher frees its contents.
    if (x && isLine(line))
        unindexLine(x, reinterpret_cast<t_jpatchline *>(line));
    unlinkFrom(x, x ? x->lines : nullptr, line);
}
void jpatcher_unlinkview(t_jpatcher *x, t_object *view)
{
    zov::patcher::detachFromView(x, view);
    unlinkFrom(x, x ? x->views : nullptr, view);
}

t_zov_err jpatcher_getboxes(t_jpatcher *x, long *count, t_atom **boxes)
{
    if (!x || !count || !boxes)
        return ZOV_ERR_GENERIC;
    *count = 0;
    *boxes = nullptr;
    const t_atom_long size = linklist_getsize(x->boxes);
    if (size <= 0)
        return ZOV_ERR_NONE;
    *boxes = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(size * sizeof(t_atom))));
    if (!*boxes)
        return ZOV_ERR_OUT_OF_MEM;
    *count = static_cast<long>(linklist_makeatomarray(x->boxes, size, *boxes));
    return ZOV_ERR_NONE;
}

void jpatcher_dirty(t_jpatcher *x) { jpatcher_set_dirty(x, 1); }
void jpatcher_clean(t_jpatcher *x) { jpatcher_set_dirty(x, 0); }

static long changedSinceSave(t_jpatcher *x, void *)
{
    return x->controller && jpatchercontroller_topserialnumber(x->controller) != x->savedserial;
}

long jpatcher_getdirty(t_jpatcher *x)
{
    if (!x || !x->cansave || x->collective)
        return 0;
    long dirty = 0;
    jpatcher_traverse(x, zov::asMethod(&changedSinceSave), nullptr, &dirty);
    return dirty != 0;
}

void jpatcher_setclassnamespace(t_jpatcher *x, t_symbol *s)
{
    if (x)
        x->classnamespace = s && s != names().empty ? s : names().box;
}

void jpatcher_getnextloadbang(t_jpatcher *x, t_object **next)
{
    if (x && next)
        *next = x->nextloadbang;
}

void jpatcher_setnextloadbang(t_jpatcher *x, t_object *next)
{
    if (x)
        x->nextloadbang = next;
}

t_object *jpatcher_gethub(t_jpatcher *x, long flag) { return parameter_get_hub_for_patcher(&x->ob, flag); }

void jpatcher_defineattributes(t_jpatcher *, t_object *target)
{
    if (!target)
        return;
    t_object *attr = attribute_new("latency", gensym("long"), 0, asMethod(&jpatcher_latency_get), asMethod(&jpatcher_latency_set));
    object_addattr(target, attr);
    object_attr_addattr_parse(target, "latency", "label", gensym("symbol"), 0, "\"Defined Latency\"");
    object_attr_addattr_parse(target, "latency", "invisible", gensym("long"), 0, "1");
}

void jpatcher_saveattributes(t_jpatcher *, t_object *, t_dictionary *d)
{
    if (d)
        dictionary_appendlong(d, gensym("latency"), 0);
}

} // extern "C"

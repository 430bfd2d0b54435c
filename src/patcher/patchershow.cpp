/* Showing a patcher (patchershow.h): the view made when none has a window, the messages that
   waited for the first showing, the "vis" notice the views answer by showing, the workspace
   entry; the messages that show a patcher, open its view or select a box's text in it; and the
   small services the devices, the parameter layer and the box transforms ask of a patcher. */
#include "patcher/patchershow.h"

#include <cstdio>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "files/patcherload.h"
#include "kernel/appservices.h"
#include "kernel/atomarray.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/translationlookup.h"
#include "patcher/controllerseam.h"
#include "patcher/filewatching.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patchermonikers.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patcher/patcherviewrows.h"
#include "patcher/patcherviews.h"
#include "patcher/workspace.h"
#include "time/mainqueue.h"

using namespace zov::patcher;

namespace {

/* Each waiting message is an atom array (selector, atoms...). The old form's window words go
   to the view that has the window, as the window layer reads them; "selectbox" goes to the
   patcher, which finds the box by its moniker. The list owns the objects in its atoms (the
   monikers). */
void freeMessage(t_atomarray *message)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (atomarray_getatoms(message, &argc, &argv) == ZOV_ERR_NONE)
        for (long i = 0; i < argc; ++i)
            if (atom_gettype(argv + i) == ATOM_OBJECT && atom_getobj(argv + i))
                object_free(atom_getobj(argv + i));
    object_free(message);
}

/* The first view with a window of its own, else the first view. */
t_object *windowViewOf(t_jpatcher *x)
{
    for (t_atom_long i = 0, n = x->views ? linklist_getsize(x->views) : 0; i < n; ++i) {
        auto *v = static_cast<t_object *>(linklist_getindex(x->views, i));
        long owns = 0;
        jpatcher_checkviewclass_cb(v, &owns);
        if (owns)
            return v;
    }
    return jpatcher_get_firstview(x);
}

bool hasWindowView(t_jpatcher *x)
{
    t_object *v = windowViewOf(x);
    long owns = 0;
    jpatcher_checkviewclass_cb(v, &owns);
    return owns > 0;
}

/* The views as they are now: a view told to move may change the list. */
std::vector<void *> shownPatcherViews(t_jpatcher *x)
{
    const t_atom_long n = x->views ? linklist_getsize(x->views) : 0;
    std::vector<void *> views(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0)
        linklist_makearray(x->views, views.data(), n);
    return views;
}

/* Runs the messages that waited for the patcher to be shown, each once, and frees them. */
void runPendingVis(t_jpatcher *x)
{
    t_linklist *pending = x->pendingvis;
    if (!pending)
        return;
    x->pendingvis = nullptr;
    std::vector<t_atomarray *> messages;
    for (t_atom_long i = 0, n = linklist_getsize(pending); i < n; ++i)
        messages.push_back(static_cast<t_atomarray *>(linklist_getindex(pending, i)));
    linklist_flags(pending, OBJ_FLAG_REF);
    object_free(pending);
    for (t_atomarray *message : messages) {
        long argc = 0;
        t_atom *argv = nullptr;
        if (message && atomarray_getatoms(message, &argc, &argv) == ZOV_ERR_NONE && argc > 0 &&
            atom_gettype(argv) == ATOM_SYMBOL) {
            t_symbol *selector = atom_getsym(argv);
            t_object *receiver = selector == gensym("window") ? windowViewOf(x) : &x->ob;
            if (receiver)
                object_method_typed(receiver, selector, argc - 1, argv + 1, nullptr);
        }
        if (message)
            freeMessage(message);
    }
}

void showFromBox(t_jpatcher *x) { jpatcher_vis_imp(x, 1); }

void editObject(t_jpatcher *x)
{
    if (x->box && zgetfn(x->box, gensym("editobject")))
        object_method(x->box, gensym("editobject"));
    else
        jpatcher_vis_imp(x, 1);
}

void ownerVis(t_jpatcher *x, t_object *owner)
{
    if (t_object *view = jpatcher_get_firstview(x))
        object_attr_setobj(view, gensym("owner"), owner);
    jpatcher_vis_imp(x, 1);
    /* The window's own view is the owner's: its menus, keys and toolbars ask that view's owner.
       (A view made for the owner before showing would have no window, and showing would make a
       second one, without the owner, for the window.) */
    if (t_object *shown = windowViewOf(x); shown && object_attr_getobj(shown, gensym("owner")) != owner)
        object_attr_setobj(shown, gensym("owner"), owner);
}

long canDisplayView(t_jpatcher *x)
{
    if (!x->box || !zgetfn(x->box, gensym("candisplayview")))
        return 0;
    return object_method(x->box, gensym("candisplayview")) != nullptr;
}

/* "openoriginal": the patcher's file (or the old-format source it was read from) opened again
   and shown; -1 when it has neither. */
long openOriginal(t_jpatcher *x)
{
    t_symbol *file = x->filename && x->filename->s_name[0] ? x->filename : x->oldsource;
    if (!file || !file->s_name[0])
        return -1;
    void *opened = fileload(file->s_name, static_cast<short>(x->vol));
    if (opened && zgetfn(static_cast<t_object *>(opened), gensym("vis")))
        object_method(opened, gensym("vis"));
    return 0;
}

bool displaysContainedView(t_jpatcher *x)
{
    return zgetfn(x->box, gensym("displaycontainingview")) && object_method(x->box, gensym("displaycontainingview"));
}

/* "contextmenu" (count, texts): asked with a count of 0, a patcher in a box offers its items
   in texts (two buffers of 512 bytes) and sets the count; with a count of n, item n was
   chosen. An abstraction not edited offers to open its file; a box that shows the patcher
   offers a new patcher with its contents and a new view of it. */
void contextMenu(t_jpatcher *x, long *count, char **texts)
{
    if (!count || !x->box)
        return;
    const bool original = x->abstraction && !x->editedabstraction;
    const bool contained = !original && displaysContainedView(x);
    const char *name = x->name ? x->name->s_name : "";
    if (*count == 0) {
        if (!texts)
            return;
        if (original) {
            std::string bare = name;
            std::erase_if(bare, [](char c) { return c == '[' || c == ']'; });
            std::snprintf(texts[0], 512, "Open Original \"%s\"", bare.c_str());
            *count = 1;
        } else if (contained) {
            std::snprintf(texts[0], 512, str_tr("New Patcher With Contents of %s"), name);
            std::snprintf(texts[1], 512, str_tr("New View of %s"), name);
            *count = 2;
        }
        return;
    }
    if (original) {
        if (*count == 1)
            openOriginal(x);
    } else if (contained && *count == 2) {
        if (t_object *view = jpatcher_makeview(x, nullptr))
            object_method(view, gensym("vis"));
    } else if (contained && *count == 1) {
        t_object *made = jpatcher_newdefault();
        t_dictionary *d = dictionary_new();
        if (made && jpatcher_appendtodictionary(x, d) == ZOV_ERR_NONE)
            controllerSeams().pasteFromDictionary(jpatcher_get_controller(asPatcher(made)), d, 0);
        object_free(d);
    }
}

/* "setrock" (ignored, enable, deep): "enable" to every object, and to those of every
   subpatcher when deep. */
void setRock(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return;
    const t_atom_long enable = atom_getlong(argv);
    const bool deep = argc > 1 && atom_getlong(argv + 1) != 0;
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        t_object *box = walk.box(i);
        t_object *held = box ? heldObject(box) : nullptr;
        if (!held)
            continue;
        jpatcher_setenable_iterfun(held, enable);
        if (!deep)
            continue;
        long index = 0;
        while (auto *sub = static_cast<t_object *>(object_subpatcher(held, &index, nullptr)))
            if (jpatcher_is_patcher(sub)) {
                t_atom again[2] = {zov::longAtom(enable), zov::longAtom(1)};
                setRock(asPatcher(sub), nullptr, 2, again);
            }
    }
}

t_symbol *deviceClass(t_jpatcher *x)
{
    t_object *device = nullptr;
    jpatcher_getplugdevice(x, &device);
    return device ? object_classname(device) : nullptr;
}

void cpuUsage(t_jpatcher *x, void *a, void *b, void *c)
{
    if (t_object *chain = jpatcher_getdspchain(x, nullptr))
        object_method(chain, gensym("getcpuusage_forpatcher"), x, a, b, c);
}

void backToDefault(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    t_object *hub = patcherSeams().parameterHub ? patcherSeams().parameterHub(&x->ob, 0) : nullptr;
    if (!hub || !zgetfn(hub, gensym("backtodefault")))
        return;
    t_symbol *which = argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : nullptr;
    object_method(hub, gensym("backtodefault"), which);
}

void pasteFromPatcher(t_jpatcher *x, t_object *source)
{
    if (!source || !jpatcher_is_patcher(source))
        return;
    t_dictionary *d = dictionary_new();
    if (jpatcher_appendtodictionary(asPatcher(source), d) == ZOV_ERR_NONE)
        jpatcher_pastefromdictionary(x, d);
    object_free(d);
}

void releaseResources(t_jpatcher *x) { releaseWatching(x); }

void makeMixerOwner(t_jpatcher *x)
{
    if (!x->mixerownerq)
        x->mixerownerq = qelem_new(x, zov::asMethod(&jpatcher_domakemixerpatcherowner));
    if (x->mixerownerq)
        qelem_set(static_cast<t_qelem *>(x->mixerownerq));
}


/* "transform_tobpatcher": the box dictionary of a subpatcher box that shows this patcher, its
   file by name, or embedded when it has none. */
void toBpatcher(t_jpatcher *x, t_dictionary **out)
{
    if (!out)
        return;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("zovclass"), gensym("bpatcher"));
    if (x->filename && x->filename->s_name[0] && x->name && x->name->s_name[0]) {
        dictionary_appendsym(d, gensym("name"), x->name);
    } else {
        dictionary_appendlong(d, gensym("embed"), 1);
        jpatcher_appendtodictionary(x, d);
    }
    *out = d;
}

/* "getoverriddenprototype": the prototype the local defaults make for the class, asked once
   per class and kept in the patcher's table. */
t_dictionary *overriddenPrototype(t_jpatcher *x, t_symbol *cls)
{
    t_object *defaults = nullptr;
    if (!cls || object_obex_lookup(x, gensym("defaults"), &defaults) != ZOV_ERR_NONE || !defaults)
        return nullptr;
    t_object *table = nullptr;
    if (object_obex_lookup(x, gensym("overriddenprototypes"), &table) != ZOV_ERR_NONE || !table) {
        table = reinterpret_cast<t_object *>(hashtab_new(0));
        object_obex_store(x, gensym("overriddenprototypes"), table);
    }
    auto *kept = reinterpret_cast<t_hashtab *>(table);
    t_object *found = nullptr;
    if (hashtab_lookup(kept, cls, &found) == ZOV_ERR_NONE && found)
        return reinterpret_cast<t_dictionary *>(found);
    auto *made = static_cast<t_dictionary *>(object_method(defaults, gensym("createoverridenprototype"), cls));
    if (!made)
        return nullptr;
    // The prototype names its patcher; freeing it leaves the patcher alone.
    dictionary_appendobject_flags(made, gensym("#P"), &x->ob, OBJ_FLAG_REF);
    hashtab_store(kept, cls, reinterpret_cast<t_object *>(made));
    return made;
}

} // namespace

namespace zov::patcher {

void freePendingVis(t_jpatcher *x)
{
    t_linklist *pending = x->pendingvis;
    x->pendingvis = nullptr;
    if (!pending)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(pending); i < n; ++i)
        if (auto *message = static_cast<t_atomarray *>(linklist_getindex(pending, i)))
            freeMessage(message);
    linklist_flags(pending, OBJ_FLAG_REF);
    object_free(pending);
}

void addShowMessages(t_class *c)
{
    using zov::asMethod;
    addPlainMessages(c, {
        {"editobject", asMethod(&editObject)},
        {"ownervis", asMethod(&ownerVis)},
        {"makeview", asMethod(&jpatcher_makeview)},
        {"candisplayview", asMethod(&canDisplayView)},
        {"isinuvra", asMethod(&jpatcher_is_in_uvra)},
        {"isinzovtilde", asMethod(&jpatcher_is_in_zovtilde)},
        {"holdsazvd", asMethod(&jpatcher_holdsazvd)},
        {"signal_getcpuusage", asMethod(&cpuUsage)},
        {"pastefrompatcher", asMethod(&pasteFromPatcher)},
        {"getoverriddenprototype", asMethod(&overriddenPrototype)},
        {"releaseresources", asMethod(&releaseResources)},
        {"makemixerpatcherowner", asMethod(&makeMixerOwner)},
        {"openoriginal", asMethod(&openOriginal)},
        {"contextmenu", asMethod(&contextMenu)},
        {"transform_tobpatcher", asMethod(&toBpatcher)},
    });
    class_addmethod(c, asMethod(&showFromBox), "mousedoubleclick", 0);
    class_addmethod(c, asMethod(&showFromBox), "dblclick", 0);
    class_addmethod(c, asMethod(&setRock), "setrock", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&backToDefault), "backtodefault", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&jpatcher_selectbox), "selectbox", ATOM_VARLIST, 0);
}

} // namespace zov::patcher

extern "C" {

long jpatcher_checkviewclass_cb(t_object *view, long *count)
{
    if (view && count && object_attr_getlong(view, gensym("viewownswindow")))
        ++*count;
    return 0;
}

t_object *jpatcher_vis_imp(t_jpatcher *x, long move)
{
    if (!x)
        return nullptr;
    // No window layer: nothing is shown and the messages wait.
    if (!patcherSeams().windowsShow())
        return jpatcher_get_firstview(x);
    if (!hasWindowView(x))
        jpatcher_makeview(x, nullptr);
    runPendingVis(x);
    // Each view shows itself on the notice. A window made for this showing has no place on the
    // screen before it shows, so windows are brought back onto a display after it.
    jpatcher_patchernotify(x, gensym("vis"));
    if (move)
        for (void *view : shownPatcherViews(x))
            if (zov::live_object_contains(static_cast<t_object *>(view)) &&
                zgetfn(static_cast<t_object *>(view), gensym("moveifoffdisplay")))
                object_method(view, gensym("moveifoffdisplay"));
    if (!x->workspacedisabled && !x->box)
        zovworkspace_addclient(zovworkspace_getglobal(), &x->ob);
    return jpatcher_get_firstview(x);
}

void jpatcher_selectbox(t_jpatcher *x, t_symbol *, long argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJECT)
        return;
    t_object *box = jpatcher_objectformoniker(x, static_cast<t_object *>(atom_getobj(argv)));
    if (!box || !zov::live_object_contains(box) || jbox_get_patcher(box) != &x->ob)
        return;
    if (t_object *view = jpatcher_get_firstview(x)) {
        object_method(view, gensym("begineditbox"), box);
        t_atom region[2] = {zov::longAtom(0), zov::longAtom(-1)};
        object_method_typed(view, gensym("seteditboxhighlightedregion"), 2, region, nullptr);
        return;
    }
    t_atom moniker = zov::objectAtom(jpatcher_monikerforobject(x, box));
    jpatcher_appendvismessage(x, gensym("selectbox"), 1, &moniker);
}

void jpatcher_setenable_iterfun(t_object *o, t_atom_long enable)
{
    if (o && zgetfn(o, gensym("enable")))
        object_method(o, gensym("enable"), reinterpret_cast<void *>(enable));
}

long jpatcher_is_in_uvra(t_jpatcher *x)
{
    t_symbol *cls = x ? deviceClass(x) : nullptr;
    return cls == gensym("uvraowner") || cls == gensym("zfu_device");
}

long jpatcher_is_in_zovtilde(t_jpatcher *x)
{
    return x && deviceClass(x) == gensym("zovtilde_plugdevice");
}

/* The audio engine's mixer (bound to "##mixerengineinstance##", outside this system) gets an
   owner for the top-level patcher, made by class name, unless that patcher has one. */
void jpatcher_domakemixerpatcherowner(t_jpatcher *x)
{
    auto *engine = static_cast<t_object *>(gensym("##mixerengineinstance##")->s_thing);
    t_object *top = x ? jpatcher_get_toppatcher(x) : nullptr;
    t_object *owner = nullptr;
    if (!engine || !top || (object_obex_lookup(top, gensym("##mixerpatcherowner##"), &owner) == ZOV_ERR_NONE && owner))
        return;
    t_atom a[2] = {zov::objectAtom(engine), zov::objectAtom(top)};
    object_new_typed(gensym("nobox"), gensym("mixerpatcherowner"), 2, a);
}

long jpatcher_holdsazvd(t_jpatcher *x)
{
    t_object *held = nullptr;
    return x && x->project && object_obex_lookup(x, gensym("##azvd##"), &held) == ZOV_ERR_NONE && held;
}

} // extern "C"

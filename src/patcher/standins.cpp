/* "patcherview" records what it hears and frees itself with its patcher. */

#include "patcher/standins.h"

#include <cstddef>
#include <mutex>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"

using zov::asMethod;
using namespace zov::patcher;

namespace {

// Gives the patcher model small working partners for the layers it calls into.
// registerStandInClasses must run first, because the constructors allocate from the class pointers
// it fills in. A view links itself to its patcher, logs incoming messages as strings, and
// viewNotifications hands out a copy of that log. The controller is driven through the function
// table from standInControllerSeams and through controllerAddStep; its depth and step counters
// decide when the patcher hears of a new serial. A hub is made on demand by standInParameterHub
// and kept on its patcher, so later lookups return the same one.
t_class *g_viewClass = nullptr;
t_class *g_controllerClass = nullptr;
t_class *g_hubClass = nullptr;

/* The patcher view: links itself to its patcher, writes down every notification, and frees
   itself when its patcher is freed. */
struct PatcherView {
    t_object ob;
    // Not owned; viewFree uses it to undo the link made by the constructor.
    t_jpatcher *patcher;
    std::vector<std::string> *received;
    // The view state the patcher reads and sets through the view's attributes.
    char presentation;
    char viewownswindow;
    char listwindow; // listed in the window menu, as a real view is until told otherwise
    double rect[4];
    double zoomfactor;
};

// Needs a patcher object as the first argument and returns null otherwise, before anything is
// allocated. The log and the view state are set before jpatcher_linkview, so a notification sent
// while linking already finds a log to write to.
void *viewNew(t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || atom_gettype(argv) != ATOM_OBJECT || !jpatcher_is_patcher(atom_getobj(argv)))
        return nullptr;
    auto *x = static_cast<PatcherView *>(object_alloc(g_viewClass));
    if (!x)
        return nullptr;
    x->patcher = static_cast<t_jpatcher *>(atom_getobj(argv));
    x->received = new std::vector<std::string>;
    x->zoomfactor = 1.0;
    x->listwindow = 1;
    jpatcher_linkview(x->patcher, &x->ob);
    return x;
}

// Unlinks first and deletes the log last, so a message that arrives during unlinking can still be
// recorded.
void viewFree(PatcherView *x)
{
    if (x->patcher)
        jpatcher_unlinkview(x->patcher, &x->ob);
    delete x->received;
}

// The first atom is taken as the symbol that says what happened; a "boxnotify" whose first atom is
// "x" is logged as "boxnotify x". Without arguments the entry ends in the space after the message
// name.
void record(PatcherView *x, t_symbol *message, long argc, t_atom *argv)
{
    t_symbol *what = argc > 0 ? atom_getsym(argv) : gensym("");
    x->received->push_back(std::string(message->s_name) + " " + what->s_name);
}

void viewPatcherNotify(PatcherView *x, t_symbol *s, long argc, t_atom *argv)
{
    record(x, s, argc, argv);
    // The second atom must be this view's own patcher, so news of another patcher being freed
    // leaves the view alive. Freeing runs viewFree, which still calls into the patcher, and x must
    // not be touched afterwards.
    if (argc >= 2 && atom_getsym(argv) == names().free && atom_getobj(argv + 1) == x->patcher)
        object_free(x);
}

void viewRecord(PatcherView *x, t_symbol *s, long argc, t_atom *argv) { record(x, s, argc, argv); }

void viewNotify(PatcherView *x, t_symbol *, t_symbol *msg, void *, void *)
{
    x->received->push_back(std::string("notify ") + (msg ? msg->s_name : ""));
}

/* The editing controller: nesting transactions; an outermost transaction that holds a step
   becomes the top undo command with a new serial number. */
struct Controller {
    t_object ob;
    t_jpatcher *patcher;
    // Number of transactions now open inside one another; 0 means none.
    long depth;
    // Steps since the outermost begin, whichever nested level added them.
    long steps;
    t_atom_long topserial;
    // Rises by one for each recorded command and never goes back, so no two commands of a
    // controller share a serial.
    t_atom_long lastserial;
};

// Sets nothing but the patcher. The counters therefore rely on object_alloc returning zeroed
// memory.
void *controllerNew(t_object *patcher)
{
    auto *x = static_cast<Controller *>(object_alloc(g_controllerClass));
    if (x)
        x->patcher = static_cast<t_jpatcher *>(static_cast<void *>(patcher));
    return x;
}

long controllerBegin(t_object *c, t_symbol *)
{
    auto *x = reinterpret_cast<Controller *>(c);
    // Nested begins only raise the depth: resetting the steps there would lose those the outer
    // transaction already holds.
    if (x->depth++ == 0) {
        x->steps = 0;
        jpatcher_notifybegintransaction(x->patcher, nullptr);
    }
    return 0;
}

// Begin, begin, step, end, end takes the depth through 1, 2, 2, 1, 0; only the last end passes the
// test below and hands out one serial for the whole group. An end without a begin returns -1 and
// leaves the depth at 0.
long controllerEnd(t_object *c)
{
    auto *x = reinterpret_cast<Controller *>(c);
    if (x->depth == 0)
        return -1;
    if (--x->depth > 0 || x->steps == 0)
        return 0;
    // The serial changes before the patcher is called, so a query through topSerial during those
    // calls sees the new value.
    x->topserial = ++x->lastserial;
    jpatcher_updatedirty(x->patcher);
    jpatcher_notifyendtransaction(x->patcher, nullptr);
    return 0;
}

/* The parameter hub: keeps the "parameters" it restored and writes them back. */
struct Hub {
    t_object ob;
    // Owned private copy, or null when nothing has been restored.
    t_dictionary *parameters;
};

void *hubNew()
{
    return object_alloc(g_hubClass);
}

void hubFree(Hub *x)
{
    if (x->parameters)
        object_free(x->parameters);
}

// Replaces the earlier parameters instead of merging; a null dictionary leaves the hub empty. The
// old copy is freed before cloning, so d must not be the hub's own dictionary.
void hubRestore(Hub *x, t_dictionary *d)
{
    if (x->parameters)
        object_free(x->parameters);
    x->parameters = d ? dictionary_clone(d) : nullptr;
}

void hubAppend(Hub *x, t_dictionary *d)
{
    // A clone goes in because the receiving dictionary takes ownership of what is appended. An
    // empty hub writes no "parameters" entry at all.
    if (d && x->parameters)
        dictionary_appenddictionary(d, gensym("parameters"), reinterpret_cast<t_object *>(dictionary_clone(x->parameters)));
}

t_class *makeClass(const char *name, method mnew, method mfree, long size, short type)
{
    t_class *c = class_new(name, mnew, mfree, size, nullptr, type, 0);
    return c;
}

} // namespace

namespace zov::patcher {

void registerStandInClasses()
{
    g_viewClass = makeClass("patcherview", asMethod(&viewNew), asMethod(&viewFree), sizeof(PatcherView), ATOM_VARLIST);
    class_addmethod(g_viewClass, asMethod(&viewPatcherNotify), "patchernotify", ATOM_VARLIST, 0);
    class_addmethod(g_viewClass, asMethod(&viewRecord), "boxnotify", ATOM_VARLIST, 0);
    class_addmethod(g_viewClass, asMethod(&viewRecord), "linenotify", ATOM_VARLIST, 0);
    class_addmethod(g_viewClass, asMethod(&viewNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addattr(g_viewClass, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                               offsetof(PatcherView, presentation)));
    class_addattr(g_viewClass, attr_offset_new("viewownswindow", gensym("char"), 0, nullptr, nullptr,
                                               offsetof(PatcherView, viewownswindow)));
    class_addattr(g_viewClass, attr_offset_new("listwindow", gensym("char"), 0, nullptr, nullptr,
                                               offsetof(PatcherView, listwindow)));
    class_addattr(g_viewClass, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                                     offsetof(PatcherView, rect)));
    class_addattr(g_viewClass, attr_offset_new("zoomfactor", gensym("float64"), 0, nullptr, nullptr,
                                               offsetof(PatcherView, zoomfactor)));
    class_register(names().nobox, g_viewClass);

    // Not registered by name: the editing layer registers the real "jpatchercontroller".
    g_controllerClass = makeClass("jpatchercontroller", nullptr, nullptr, sizeof(Controller), ATOM_NOTCALLABLE);

    g_hubClass = makeClass("parameterhub", nullptr, asMethod(&hubFree), sizeof(Hub), ATOM_NOTCALLABLE);
    class_addmethod(g_hubClass, asMethod(&hubRestore), "restorefromdictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_hubClass, asMethod(&hubAppend), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_register(names().nobox, g_hubClass);
}

// A step outside any transaction gets one of its own, so it becomes a command with its own serial
// at once. The class check guards the cast, since other controllers have a different layout.
void controllerAddStep(t_object *controller)
{
    if (!controller || object_class(controller) != g_controllerClass)
        return;
    auto *x = reinterpret_cast<Controller *>(controller);
    const bool alone = x->depth == 0;
    if (alone)
        controllerBegin(controller, nullptr);
    // Must follow the begin above, which sets the count to 0.
    ++x->steps;
    if (alone)
        controllerEnd(controller);
}

ControllerSeams standInControllerSeams()
{
    ControllerSeams seams;
    seams.make = [](t_object *patcher) { return static_cast<t_object *>(controllerNew(patcher)); };
    seams.topSerial = [](t_object *c) { return reinterpret_cast<Controller *>(c)->topserial; };
    seams.beginLocalized = &controllerBegin;
    seams.end = &controllerEnd;
    seams.inside = [](t_object *c) -> long { return reinterpret_cast<Controller *>(c)->depth > 0; };
    // No undo history is kept: a restored history and a reset to defaults change nothing.
    seams.restoreUndo = [](t_object *, t_dictionary *) {};
    seams.setDefaults = [](t_object *, long, t_atom *) -> long { return 0; };
    seams.undoToPosition = [](t_object *, double) {};
    seams.saveAttr = [](t_object *, long, long, t_atom *, t_symbol *) -> long { return -1; };
    // Turns the patcher's error code into the seam's convention of 0 for success and -1 for
    // failure.
    seams.pasteFromDictionary = [](t_object *c, t_dictionary *d, long) -> long {
        return jpatcher_pastefromdictionary(reinterpret_cast<Controller *>(c)->patcher, d) == ZOV_ERR_NONE ? 0 : -1;
    };
    return seams;
}

std::vector<std::string> viewNotifications(t_object *view)
{
    if (!view || object_class(view) != g_viewClass)
        return {};
    // Returned by value, so the caller's list stays usable after the view and its log are gone.
    return *reinterpret_cast<PatcherView *>(view)->received;
}

t_symbol *preferenceFontName() { return gensym("Arial"); }
double preferenceFontSize() { return 12.0; }
bool preferenceOn(const char *name) { return std::string(name) == "savesingletons"; }

} // namespace zov::patcher

namespace zov::patcher {

t_object *standInParameterHub(t_object *patcher, long create)
{
    if (!patcher)
        return nullptr;
    t_symbol *key = gensym("_parameter_hub");
    t_object *hub = nullptr;
    // An existing hub is returned whatever create says; create matters only when none is stored
    // yet.
    if (object_obex_lookup(patcher, key, &hub) == ZOV_ERR_NONE && hub)
        return hub;
    if (!create)
        return nullptr;
    hub = static_cast<t_object *>(hubNew());
    if (hub)
        object_obex_storeflags(patcher, key, hub, 0);
    return hub;
}

} // namespace zov::patcher

/*
 * Decides what a patcher view's side drawer shows. A tab title comes in, the object associated
 * with the owner's patcher may take it over, and otherwise the matching function finds or makes
 * that tab's view, keeps it in the controller and asks the owner view to open it. When there is no
 * view to give, the owner is told to deactivate the drawer's view. The kept pointers belong to
 * objects that can die on their own, so they are cleared by free notifications or checked against
 * the live objects. The class and its titles must be registered first, which
 * drawercontroller_new() does.
 */
#include "window/drawercontroller.h"

#include <algorithm>
#include <cmath>

#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "view/patcherview.h"
#include "window/toplevelwindow.h"
#include "zov/translationlookup.h"

namespace {

using zov::sym;

// The object header must stay the first member: asController() and the wrappers turn a t_object
// pointer into this struct and back. Some fields are also read through attributes by their offset.
struct DrawerController {
    t_object ob;
    t_object *owner;
    t_object *explorer;     /* the Explorer's view */
    t_object *explorerobject; /* the Explorer made for the drawer, freed with it */
    t_object *console;
    t_object *inspector;
    t_object *reference;
    t_object *lessons; /* the Lessons tab's view */
    t_object *activeview;
    t_symbol *activeviewname;
    t_atom_long drawerwidth;
};

// Null until registration; until then asController() recognises no object.
t_class *g_class = nullptr;
// The width shared by drawers whose owner view has no width of its own.
long g_programWidth = 400;
// Both hooks may be null: without a maker the console tab shows nothing, and without a shower a
// request for the separate console does nothing.
zov::window::ConsoleViewMaker g_consoleView = nullptr;
zov::window::ConsoleShower g_consoleShower = nullptr;
// Titles by position: 0 Explorer, 1 Inspector, 2 Reference, 3 Zov, 4 Lessons. Code elsewhere uses
// these numbers, so the order must agree with the list in registerDrawerController().
t_symbol *g_titles[5] = {};

// Gives null for a null pointer or an object of another class, which lets the public functions
// take any live object and simply do nothing.
DrawerController *asController(t_object *o)
{
    return o && g_class && object_class(o) == g_class ? reinterpret_cast<DrawerController *>(o) : nullptr;
}

void *controllerNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<DrawerController *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    if (argc >= 1 && atom_gettype(argv) == ATOM_OBJECT) {
        x->owner = static_cast<t_object *>(atom_getobj(argv));
        // Attaching brings the owner's "free" message to controllerNotify(), which then clears the
        // field.
        object_attach_byptr(x, x->owner);
    }
    return x;
}

// Takes the field itself, so it ends up null whether or not the view was still alive. The view is
// asked to close rather than freed directly.
void closeIfAlive(t_object *&view)
{
    if (view && zov::live_object_contains(view))
        object_method(view, sym("close"));
    view = nullptr;
}

void freeIfAlive(t_object *&o)
{
    if (o && zov::live_object_contains(o))
        object_free(o);
    o = nullptr;
}

// Detaches from the active view and the owner before closing anything, because the active view may
// be one of the views closed below and its end should not be reported to a controller on its way
// out.
void controllerFree(DrawerController *x)
{
    if (x->activeview && zov::live_object_contains(x->activeview))
        object_detach_byptr(x, x->activeview);
    if (x->owner && zov::live_object_contains(x->owner))
        object_detach_byptr(x, x->owner);
    closeIfAlive(x->explorer);
    freeIfAlive(x->explorerobject);
    closeIfAlive(x->reference);
    closeIfAlive(x->lessons);
    // The console's patcher is the console's: a "close" of its last view would free it.
    freeIfAlive(x->console);
}

t_zov_err controllerNotify(DrawerController *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (msg != sym("free"))
        return ZOV_ERR_NONE;
    // The loop does not stop at the first match: one view can be both the active view and a tab's
    // view, and both fields have to be cleared.
    for (t_object **field : {&x->activeview, &x->owner, &x->explorer, &x->console, &x->reference, &x->inspector, &x->lessons})
        if (sender == *field)
            *field = nullptr;
    return ZOV_ERR_NONE;
}

t_zov_err setActiveView(DrawerController *x, t_object *, long argc, t_atom *argv)
{
    t_object *view = argc >= 1 && argv && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv))
                                                                         : nullptr;
    // Setting the same view again changes nothing, which also avoids attaching to it twice.
    if (view == x->activeview)
        return ZOV_ERR_NONE;
    if (x->activeview && zov::live_object_contains(x->activeview))
        object_detach_byptr(x, x->activeview);
    x->activeview = view;
    if (view) {
        object_attach_byptr(x, view);
        // The name changes only if the view carries a name that is not empty. Otherwise, and when
        // the view is set to null, the name of the last chosen tab stays.
        if (object_attr_get(view, sym("drawerviewname")))
            if (t_symbol *name = object_attr_getsym(view, sym("drawerviewname")); name && name != sym(""))
                x->activeviewname = name;
    }
    return ZOV_ERR_NONE;
}

/* The object the owner view's patcher is associated with (its "getassoc"), or null. */
t_object *associatedObject(DrawerController *x)
{
    t_object *patcher = x->owner ? patcherview_get_patcher(x->owner) : nullptr;
    t_object *assoc = nullptr;
    if (patcher)
        object_method(patcher, sym("getassoc"), &assoc);
    // A patcher that names itself counts as having no associated object.
    return assoc != patcher ? assoc : nullptr;
}

// An associated object with a "drawertabs" attribute supplies its own list; the five standard
// titles are the fallback. The list is worked out at each read and not stored.
t_zov_err getTabs(DrawerController *x, t_object *, long *ac, t_atom **av)
{
    t_object *assoc = associatedObject(x);
    if (assoc && object_attr_get(assoc, sym("drawertabs")))
        return object_attr_getvalueof(assoc, sym("drawertabs"), ac, av);
    char alloc = 0;
    if (atom_alloc_array(5, ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (int i = 0; i < 5; ++i)
        atom_setsym(*av + i, g_titles[i]);
    *ac = 5;
    return ZOV_ERR_NONE;
}

// An owner's width of 0 means "not set": 0 gives the program's width, initially 400, while 250
// gives 250.
t_atom_long widthOf(DrawerController *x)
{
    const t_atom_long own = x->owner ? object_attr_getlong(x->owner, sym("drawerwidth")) : 0;
    return own ? own : g_programWidth;
}

t_zov_err getWidth(DrawerController *x, t_object *, long *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*av, widthOf(x));
    *ac = 1;
    return ZOV_ERR_NONE;
}

t_zov_err setWidth(DrawerController *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // This setter changes the width for the whole program. An owner with a width of its own does
    // not use that one, so the call then leaves it alone and still reports success.
    if (x->owner && object_attr_getlong(x->owner, sym("drawerwidth")))
        return ZOV_ERR_NONE;
    zov::window::setProgramDrawerWidth(atom_getfloat(argv));
    return ZOV_ERR_NONE;
}

// Leaves the controller's own fields as they are; activeview changes through its attribute setter.
// Without an owner there is no drawer and nothing happens.
void openInDrawer(DrawerController *x, t_object *view)
{
    if (x->owner)
        object_method(x->owner, sym("opendrawerwithpatcherview"), view);
}

/* A view the drawer cannot show: the one shown before it goes away. */
void nothingToShow(DrawerController *x)
{
    if (x->owner)
        object_method(x->owner, sym("deactivatedrawerview"), x->owner);
}

t_object *makeByName(const char *name, long argc, t_atom *argv, const char *space = "nobox")
{
    // Looks the class up first, so a class that is not registered gives null and the tab falls
    // back to nothingToShow().
    if (!class_findbyname(sym(space), sym(name)))
        return nullptr;
    return static_cast<t_object *>(object_new_typed(sym(space), sym(name), argc, argv));
}

/* The Explorer is a box class (a patcher may hold one); the drawer makes it without a patcher. */
t_object *makeExplorer() { return makeByName("explorer", 0, nullptr, "box"); }

t_object *currentTabView(DrawerController *x)
{
    // Filled with the owner beforehand, so that the owner itself is the result if the message
    // leaves the variable untouched.
    t_object *view = x->owner;
    if (x->owner)
        object_method(x->owner, sym("currenttabpatcherview"), &view);
    return view;
}

/* The Lessons tab: the documentation layer's "lessonbrowser", made by name once per drawer. */
void openLessons(DrawerController *x)
{
    x->activeviewname = g_titles[4];
    if (!x->lessons) {
        t_atom owner;
        atom_setobj(&owner, x->owner);
        // Only the browser's view is kept. If no browser could be made, the field stays null and
        // the next click on the tab tries again.
        if (t_object *browser = makeByName("lessonbrowser", 1, &owner))
            x->lessons = object_attr_getobj(browser, sym("view"));
    }
    if (!x->lessons)
        nothingToShow(x);
    else
        openInDrawer(x, x->lessons);
}

// These forward messages to the public functions, so a message and a direct call take the same
// path.
void methodClicked(DrawerController *x, t_symbol *title) { drawercontroller_clicked(&x->ob, title); }
t_symbol *methodDefaultTab(DrawerController *x) { return drawercontroller_defaulttab(&x->ob); }
void methodReference(DrawerController *x, t_atom_long inSidebar) { drawercontroller_reference(&x->ob, inSidebar); }
void methodConsole(DrawerController *x, t_atom_long inSidebar) { drawercontroller_zovwindow(&x->ob, inSidebar); }

} // namespace

namespace zov::window {

// May be called repeatedly; all calls after the first return at once.
void registerDrawerController()
{
    if (g_class)
        return;
    const char *titles[5] = {"Explorer", "Inspector", "Reference", "Zov", "Lessons"};
    // Translated here once. Clicked titles are later compared with these by pointer, so a caller
    // has to pass the same symbols, for instance those read from "tabs".
    for (int i = 0; i < 5; ++i)
        g_titles[i] = gensym_tr(titles[i]);
    g_class = class_new("drawercontroller", asMethod(&controllerNew), asMethod(&controllerFree),
                        sizeof(DrawerController), nullptr, ATOM_VARLIST, 0);
    class_addattr(g_class, attr_offset_new("activeview", sym("object"), 0, nullptr, asMethod(&setActiveView),
                                           offsetof(DrawerController, activeview)));
    class_addattr(g_class, attr_offset_new("activeviewname", sym("symbol"), 0, nullptr, nullptr,
                                           offsetof(DrawerController, activeviewname)));
    class_addattr(g_class, attr_offset_array_new("tabs", sym("symbol"), 5, ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                                 asMethod(&getTabs), nullptr, 0, 0));
    // Has no offset: both directions go through functions, since the value may come from the owner
    // or from the program.
    class_addattr(g_class, attribute_new("drawerwidth", sym("long"), 0, asMethod(&getWidth), asMethod(&setWidth)));
    class_addmethod(g_class, asMethod(&controllerNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, asMethod(&methodClicked), "clicked", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, asMethod(&methodDefaultTab), "defaulttab", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, asMethod(&methodReference), "reference", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_class, asMethod(&methodConsole), "zovwindow", ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), g_class);
}

long programDrawerWidth() { return g_programWidth; }

// Ignores NaN and infinity, which clamp and the cast to long could not handle, and holds the rest
// between 0 and the work area's width. On an area 1920 wide, 5000 becomes 1920 and -20 becomes 0.
// The fixed limit applies when no area width is known.
void setProgramDrawerWidth(double width)
{
    if (!std::isfinite(width))
        return;
    const juce::Rectangle<int> area = ZovTopLevelWindow::workAreaAt({});
    const double most = area.getWidth() > 0 ? area.getWidth() : 16384.0;
    g_programWidth = static_cast<long>(std::clamp(width, 0.0, most));
}

void setConsoleViewMaker(ConsoleViewMaker maker) { g_consoleView = maker; }
void setConsoleShower(ConsoleShower shower) { g_consoleShower = shower; }

} // namespace zov::window

extern "C" {

t_object *drawercontroller_new(t_object *ownerView)
{
    zov::window::registerDrawerController();
    t_atom a;
    atom_setobj(&a, ownerView);
    return static_cast<t_object *>(object_new_typed(sym("nobox"), sym("drawercontroller"), 1, &a));
}

t_symbol *drawercontroller_defaulttab(t_object *controller)
{
    DrawerController *x = asController(controller);
    if (!x || !x->owner)
        return g_titles[3];
    // An owner on which the "dialog" command is enabled starts on the Inspector, otherwise on the
    // console tab.
    return object_commandenabled(x->owner, sym("dialog")) ? g_titles[1] : g_titles[3];
}

void drawercontroller_openview(t_object *controller, t_object *view)
{
    if (DrawerController *x = asController(controller))
        openInDrawer(x, view);
}

void drawercontroller_clicked(t_object *controller, t_symbol *title)
{
    DrawerController *x = asController(controller);
    if (!x || !title)
        return;
    if (t_object *assoc = associatedObject(x); assoc && zgetfn(assoc, sym("drawertabclicked"))) {
        // Set before the associated object is asked, so the clicked title is kept even when that
        // object handles the click itself.
        x->activeviewname = title;
        long handled = 0;
        object_method(assoc, sym("drawertabclicked"), x->owner, title, &handled);
        if (handled)
            return;
    }
    // Pointer comparison is enough because equal symbols are the same object. An unknown title
    // falls through without effect.
    if (title == g_titles[0])
        drawercontroller_objectexplorer(controller, 1, 0, 0);
    else if (title == g_titles[1])
        drawercontroller_inspector(controller, 1, 0);
    else if (title == g_titles[2])
        drawercontroller_reference(controller, 1);
    else if (title == g_titles[3])
        drawercontroller_zovwindow(controller, 1);
    else if (title == g_titles[4])
        openLessons(x);
}

void drawercontroller_objectexplorer(t_object *controller, long inSidebar, long px, long py)
{
    DrawerController *x = asController(controller);
    if (!x)
        return;
    t_atom target[2];
    atom_setobj(target, x->owner);
    t_pt at{double(px), double(py)};
    if (!inSidebar) {
        // The separate Explorer is one for the whole program, kept on a symbol that any controller
        // can look up. It is not stored in x, so freeing a controller does not touch it.
        t_object *explorer = static_cast<t_object *>(sym("##explorer##")->s_thing);
        if (!explorer)
            if ((explorer = makeExplorer()))
                sym("##explorer##")->s_thing = explorer;
        if (explorer) {
            object_method(explorer, sym("settarget"), x->owner, &at);
            object_method(explorer, sym("show"));
        }
        return;
    }
    x->activeviewname = g_titles[0];
    t_object *explorer = nullptr;
    // The drawer has its own Explorer. If the view is null but an Explorer object remains, that
    // one is freed before a new one is made, so a controller never holds two.
    if (!x->explorer) {
        freeIfAlive(x->explorerobject); // its view is gone
        explorer = makeExplorer();
        if (explorer) {
            x->explorerobject = explorer;
            x->explorer = static_cast<t_object *>(
                object_method(explorer, sym("makeview"), reinterpret_cast<void *>(static_cast<t_atom_long>(1))));
            object_attr_setobj(explorer, sym("ownerpatcherview"), x->owner);
        }
    } else {
        // Only the view is at hand in this case; its "owner" attribute leads back to the Explorer.
        explorer = object_attr_getobj(x->explorer, sym("owner"));
    }
    if (!explorer || !x->explorer) {
        nothingToShow(x);
        return;
    }
    // Done on each opening, also for an Explorer made earlier, so that it aims at this owner and
    // the given point.
    object_method(explorer, sym("settarget"), x->owner, &at);
    openInDrawer(x, x->explorer);
}

void drawercontroller_zovwindow(t_object *controller, long inSidebar)
{
    DrawerController *x = asController(controller);
    if (!x)
        return;
    if (!inSidebar) {
        if (g_consoleShower)
            g_consoleShower();
        return;
    }
    x->activeviewname = g_titles[3];
    if (!x->console && g_consoleView) {
        x->console = g_consoleView();
        // With this attachment the field is cleared when the console view is freed, and the next
        // click asks the maker for a new one.
        if (x->console)
            object_attach_byptr(x, x->console);
    }
    if (x->console)
        openInDrawer(x, x->console);
    else
        nothingToShow(x);
}

/* The inspector is another layer's and not registered here: its tab shows no view. */
void drawercontroller_inspector(t_object *controller, long inSidebar, long)
{
    DrawerController *x = asController(controller);
    if (!x)
        return;
    if (inSidebar)
        x->activeviewname = g_titles[1];
    t_atom args[2];
    atom_setobj(args, currentTabView(x));
    atom_setlong(args + 1, inSidebar);
    // A new controller is made on each call, for the view of the current tab rather than always
    // for the owner.
    t_object *inspector = makeByName("inspectorcontroller", 2, args);
    t_object *view = inspector ? static_cast<t_object *>(object_method(inspector, sym("getview"))) : nullptr;
    if (!view) {
        // Without a view the controller has no use and nothing else holds it, so it is freed here.
        if (inspector)
            object_free(inspector);
        nothingToShow(x);
        return;
    }
    x->inspector = view;
    if (inSidebar)
        openInDrawer(x, view);
}

void drawercontroller_reference(t_object *controller, long inSidebar)
{
    DrawerController *x = asController(controller);
    if (!x)
        return;
    if (inSidebar)
        x->activeviewname = g_titles[2];
    t_object *view = currentTabView(x);
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    t_symbol *filename = patcher ? object_attr_getsym(patcher, sym("filename")) : nullptr;
    std::string name = filename && filename != sym("") ? filename->s_name : "";
    // Cuts at the last dot only: "synth.v2.pat" becomes "synth.v2". A name without a dot stays
    // whole.
    if (const auto dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    // A named patcher gets a fresh reference view, so the old one is closed first. For an unnamed
    // one a view that is already there is shown again, and with none a view is made with an empty
    // name.
    if (!name.empty()) {
        closeIfAlive(x->reference);
    } else if (x->reference) {
        openInDrawer(x, x->reference);
        return;
    }
    t_atom args[4];
    atom_setsym(args, gensym(name.c_str()));
    atom_setobj(args + 1, nullptr);
    atom_setobj(args + 2, nullptr);
    atom_setobj(args + 3, x->owner);
    t_object *bar = makeByName("refbarwindow", 4, args);
    if (bar)
        x->reference = static_cast<t_object *>(
            object_method(bar, sym("makepatcherview"), reinterpret_cast<void *>(static_cast<t_atom_long>(1))));
    // After closeIfAlive() the field is null, so a failed attempt shows up here and the closed
    // view is not opened again.
    if (!x->reference)
        nothingToShow(x);
    else
        openInDrawer(x, x->reference);
}

} // extern "C"

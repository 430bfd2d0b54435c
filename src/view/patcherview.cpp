/* The "patcherview" class: creation from a patcher (and an owner or a window class), its
   attributes, the model notifications handed to the canvas, showing, hiding and closing, and
   the exported accessors. A view without an owner makes its window object by class name
   ("jwind" unless given); a class that is not registered leaves a windowless view. A view
   that makes its own window also gets the frame the window layer makes (viewframe.h) and a
   drawer controller, when their makers exist. */

#include "view/patcherview.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/sysprocess.h"
#include "view/boxcomponent.h"
#include "view/browserpanelseam.h"
#include "view/circularmenu.h"
#include "view/patchercomponent.h"
#include "view/patcherviewcontained.h"
#include "view/patcherviewfeedback.h"
#include "view/patcherviewport.h"
#include "view/patcherviewwindow.h"
#include "view/tabmenu.h"
#include "view/viewatoms.h"
#include "view/viewframe.h"

using zov::asMethod;
using zov::view::BoxComponent;
using zov::view::PatcherComponent;
using zov::view::answerDoubles;
using zov::view::answerObject;
using zov::view::finiteAll;

namespace {

// Set on attributes that are fixed at creation or worked out from other state, so that neither
// patcher messages nor the user can set them.
constexpr long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;

// Null until registerPatcherViewClass has run. asView compares an object's class with it to know
// whether a pointer may be read as a PatcherView.
t_class *g_viewClass = nullptr;
// Raised near the end of viewNew, once the canvas is filled, and lowered as the last step of
// viewFree.
long g_viewCount = 0;
// When set, viewNew refuses to make a view, so no canvas or window ever comes into being.
bool g_headless = false;

// The object header has to stay first, because t_object pointers are cast to this record. Many
// attributes read and write the fields directly by offset, so a field's type must agree with the
// type given at registration.
struct PatcherView {
    t_object ob;
    t_object *obex;
    t_object *patcher;
    // Not owned. It gets the first say on the title, rectangle, dirty state, closing and component
    // when it has the matching method.
    t_object *owner;
    t_object *window;
    // Set only for a window made by makeWindow. A window handed to viewNew leaves it 0, and then
    // the view neither hides nor frees that window.
    t_atom_long viewOwnsWindow;
    PatcherComponent *canvas;
    zov::view::ViewFrame *frame; /* owned; deleted after the canvas */
    t_jgraphics *graphics;
    t_symbol *title;
    // Stored as char because the attributes of these names are registered as "char" at these
    // offsets.
    char visible, locked, unlockedinteraction, presentation;
    char enablehscroll, enablevscroll, listwindow;
    char grid, gridsnap, snaptoobjects, toolbarvisible, active, closing, showcpuusage, fitinwindow;
    char patcherFreeing; /* the patcher told its views it is being freed: no more messages to it */
    // The canvas's updateOffset stores -x, -y and its size divided by the zoom: offset (10, 20) on
    // an 800 by 600 canvas at zoom 2 gives -10, -20, 400, 300.
    double minimumviewspan[4];
    /* Rows for the frame, drawer and find bar (the drawer controller is owned). */
    t_object *keydelegate, *captionowner, *findmaster, *drawercontroller, *explorertarget;
    t_symbol *toolbarid;
    // The stored width. getDrawerWidth answers another one while the window can't grow.
    t_atom_long drawerwidth;
    char overridelockedcommandenable;
    t_linklist *tempwindows; /* windows told "vis"/"invis" with the process; made on first use */
    /* A "window" message whose first atom is "exec" brackets what the window does with it: the
       patcher hears no "closebang" if the view hides meanwhile, and the activation change it
       causes tells no "active" object (the second flag waits for that change). */
    char windowExecInProgress, skipNextActivationWalk;
    // Reached from the find code through findStateSlot and released by freeFindState in viewFree.
    zov::view::ViewFindState *find;
};

// Gives null for null and for an object of another class, so the callers need only one test. The
// object must still be alive, since its class is read.
PatcherView *asView(t_object *o) { return o && object_class(o) == g_viewClass ? reinterpret_cast<PatcherView *>(o) : nullptr; }

using zov::sym;

// The attribute object goes along as the data of the notification; a client learns from it which
// attribute to read again.
void announce(PatcherView *x, const char *attr)
{
    object_notify(x, sym("attr_modified"), object_attr_get(&x->ob, sym(attr)));
}

void dropTempWindows(PatcherView *x)
{
    if (!x->tempwindows)
        return;
    // The list was made with OBJ_FLAG_REF, so freeing it drops the references and leaves the
    // windows themselves alone.
    object_free(x->tempwindows);
    x->tempwindows = nullptr;
}

/* Shows the view (front: also focuses it). */
void doVisible(PatcherView *x, bool front)
{
    // Set before any message goes out, so that the window, boxes and clients called below already
    // find the view visible.
    x->visible = 1;
    jpatcher_redrawpendingnow(reinterpret_cast<t_jpatcher *>(x->patcher));
    if (x->window)
        object_method(x->window, sym("vis"), reinterpret_cast<void *>(static_cast<t_atom_long>(front)));
    // Only boxes that have the method are called, after the window has been told to show.
    for (t_object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(b))
        if (method m = zgetfn(b, sym("patcherview_vis")))
            m(b, x);
    // The span is handed on with the window already shown, and the keyboard focus is taken only
    // when the view is to come to the front.
    if (x->canvas) {
        x->canvas->patcherviewnotify_viewspan();
        if (front)
            x->canvas->grabKeyboardFocus();
    }
    announce(x, "visible");
    object_method(x->patcher, sym("notifyzovworkspacechange"));
}

// Hiding goes in a fixed order: the rectangle is saved, the owner and patcher are told, then the
// window hides and the boxes hear of it. The saving comes first because it measures the canvas on
// the screen.
void doInvisible(PatcherView *x)
{
    // The patcher is being freed: the flag and the view's own clients are served, and neither the
    // patcher nor its boxes get a message.
    if (x->patcherFreeing) {
        x->visible = 0;
        announce(x, "visible");
        return;
    }
    // The last window view leaves its rectangle in the patcher as "defrect", which viewNew reads
    // for the next view. With two window views open, hiding one stores nothing.
    if (x->visible && x->canvas && object_attr_getlong(x->patcher, sym("numwindowviews")) == 1) {
        t_rect r{};
        patcherview_get_rect(&x->ob, &r);
        double v[4] = {r.x, r.y, r.width, r.height};
        object_attr_setdouble_array(x->patcher, sym("defrect"), 4, v);
    }
    if (x->owner)
        object_method(x->owner, sym("patcherview_invis"), x);
    // The patcher hears "closebang" unless the hiding happens inside an "exec" or the window is a
    // "uvrawind".
    if (!x->windowExecInProgress && !(x->window && object_classname(x->window) == sym("uvrawind")))
        object_method(x->patcher, sym("closebang"));
    x->visible = 0;
    // A window the view doesn't own stays as it is. The argument tells an owned window whether the
    // view is closing (1) or only being hidden (0).
    if (x->window && x->viewOwnsWindow)
        object_method(x->window, sym("invis"), reinterpret_cast<void *>(static_cast<t_atom_long>(x->closing)));
    for (t_object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(b))
        if (method m = zgetfn(b, sym("patcherview_invis")))
            m(b, x);
    announce(x, "visible");
    dropTempWindows(x);
    object_method(x->patcher, sym("notifyzovworkspacechange"));
}

/* The window class gets the view, then what the view was made with after the class (a
   holder's target and handler, a popover's settings). */
void makeWindow(PatcherView *x, t_symbol *windowClass, long extrac, t_atom *extrav)
{
    // An unknown class, or one without a constructor, is left before anything is made, and the
    // view stays without a window.
    t_class *c = class_findbyname(sym("nobox"), windowClass);
    if (!c || !c->c_newmess || !c->c_newmess->m_fun)
        return;
    // The view is the first argument and the extras follow: two extras give three atoms. A
    // negative count is taken as no extras.
    std::vector<t_atom> args(1 + static_cast<size_t>(std::max(0L, extrac)));
    atom_setobj(args.data(), &x->ob);
    for (long i = 0; i < extrac; ++i)
        args[static_cast<size_t>(i) + 1] = extrav[i];
    x->window = static_cast<t_object *>(
        object_new_typed(sym("nobox"), windowClass, static_cast<long>(args.size()), args.data()));
    // Ownership follows from success: if the constructor gives nothing, the view stays windowless
    // and has nothing to free.
    x->viewOwnsWindow = x->window != nullptr;
    if (!x->window)
        return;
    // A subpatcher's window is held for its box: closing it hides it. Without the hold, the close
    // would free the subpatcher with everything in it.
    if (jpatcher_get_parentpatcher(x->patcher))
        object_method(x->window, sym("retain"));
    // The window finds its patcher under "#P", the same key viewNew uses for the view.
    object_obex_store(x->window, sym("#P"), x->patcher);
    object_method(&x->ob, sym("seteventcontextparam"), x->window);
}

/* The drawer controller (by class name: none while the class is not registered) and the frame,
   sized so that the canvas keeps its rectangle; a canvas at (0, 0) keeps the frame there. */
void makeFrame(PatcherView *x)
{
    // The class is looked up first, so that no object is asked for by a name nobody has
    // registered.
    if (class_findbyname(sym("nobox"), sym("drawercontroller"))) {
        t_atom self;
        atom_setobj(&self, &x->ob);
        x->drawercontroller = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("drawercontroller"), 1, &self));
    }
    // Without a maker the view has no frame, and viewGetComponent then hands out the canvas
    // itself.
    zov::view::FrameMaker maker = zov::view::frameMaker();
    if (!maker)
        return;
    // Read before the frame is made, because making it may move the canvas or resize it.
    const juce::Rectangle<int> canvasBounds = x->canvas->getBounds();
    x->frame = maker(&x->ob);
    if (!x->frame)
        return;
    juce::Rectangle<int> b = x->frame->boundsForCanvasBounds(canvasBounds);
    if (canvasBounds.getPosition().isOrigin())
        b.setPosition(0, 0);
    x->frame->frameComponent().setBounds(b);
}

// The first atom is the patcher. The second is either the owner object or the name of a window
// class. With "jwind" a third atom may be a finished window; with another class, the atoms from
// the third on go to the window's constructor. Null is returned in headless mode, for a missing
// patcher or for an object that is not one.
void *viewNew(t_symbol *, long argc, t_atom *argv)
{
    if (g_headless || argc < 1 || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv))
        return nullptr;
    auto *patcher = static_cast<t_object *>(atom_getobj(argv));
    if (!jpatcher_is_patcher(patcher))
        return nullptr;
    t_symbol *windowClass = sym("jwind");
    t_object *owner = nullptr;
    if (argc >= 2 && atom_gettype(argv + 1) == ATOM_OBJECT)
        owner = static_cast<t_object *>(atom_getobj(argv + 1));
    else if (argc >= 2 && atom_gettype(argv + 1) == ATOM_SYMBOL)
        windowClass = atom_getsym(argv + 1);
    auto *x = static_cast<PatcherView *>(object_alloc(g_viewClass));
    if (!x)
        return nullptr;
    // Registered under a unique name so that clients can attach to the view and receive its
    // notifications. viewFree takes the registration back.
    object_register(sym("nobox"), symbol_unique(), x);
    x->patcher = patcher;
    x->owner = owner;
    // The patcher's own notifications, such as the start and end of a transaction, reach
    // viewNotify through this attachment.
    object_attach_byptr(x, patcher);
    object_obex_store(x, sym("#P"), patcher);
    // The view starts with the patcher's settings but keeps its own copy: locking one view later
    // leaves another view of the same patcher unlocked.
    x->locked = jpatcher_get_locked(patcher);
    x->presentation = jpatcher_get_presentation(patcher);
    x->enablehscroll = object_attr_getchar(patcher, sym("enablehscroll"));
    x->enablevscroll = object_attr_getchar(patcher, sym("enablevscroll"));
    x->grid = object_attr_getchar(patcher, sym("gridonopen"));
    x->gridsnap = object_attr_getchar(patcher, sym("gridsnaponopen"));
    x->snaptoobjects = object_attr_getchar(patcher, sym("objectsnaponopen"));
    x->toolbarvisible = object_attr_getchar(patcher, sym("toolbarvisible"));
    x->listwindow = 1;
    x->toolbarid = object_attr_getsym(patcher, sym("toolbarid"));
    // Made after the fields above are filled, since the canvas is given the view and can read its
    // state from the start.
    x->canvas = new PatcherComponent(patcher, &x->ob);
    // The canvas's extent is worked out once all boxes and cords are in (each pass reads the
    // span of every box): initBoundsAndVisibility below takes it up again.
    x->canvas->boundsUpdateSuspended = true;
    x->canvas->getViewport()->setScrollBarsShown(x->enablevscroll != 0, x->enablehscroll != 0);
    // The fallback of 640 by 480 stays if the patcher fills in nothing. A help file keeps its size
    // but opens at (100, 100): 300 200 500 400 becomes 100 100 500 400.
    t_rect def{0, 0, 640, 480};
    jpatcher_get_defrect(patcher, &def);
    if (object_attr_getchar(patcher, sym("ishelpfile")))
        def.x = def.y = 100;
    x->canvas->setBounds(zov::view::nearestPixel(def.x), zov::view::nearestPixel(def.y),
                         zov::view::nearestPixel(def.width), zov::view::nearestPixel(def.height));
    // A window handed over with the class is shown in, not owned.
    const bool handed = argc >= 3 && windowClass == sym("jwind") && atom_gettype(argv + 2) == ATOM_OBJECT;
    if (handed)
        x->window = static_cast<t_object *>(atom_getobj(argv + 2));
    // From here on the patcher counts this view among its views. Its existing contents are then
    // replayed as if newly added, boxes before cords, because a cord is drawn between boxes that
    // must already be there.
    jpatcher_linkview(reinterpret_cast<t_jpatcher *>(patcher), &x->ob);
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        x->canvas->boxnotify_newobject(b);
    for (t_object *l = jpatcher_get_firstline(patcher); l; l = jpatchline_get_nextline(l))
        x->canvas->linenotify_newobject(l);
    x->canvas->patchernotify_bglocked();
    // Lifted right before the one pass that works out the extent; left set, it would hold later
    // updates back.
    x->canvas->boundsUpdateSuspended = false;
    x->canvas->initBoundsAndVisibility();
    ++g_viewCount;
    // A window class that is not built (or not registered) leaves a windowless view.
    if (!handed && windowClass != sym("") && !owner) {
        /* A host device window holds the canvas itself: no frame. */
        if (windowClass == sym("jwind"))
            makeFrame(x);
        // With "jwind" the third atom can only mean a handed window, so extras go to other classes
        // alone. With argc 4 the two atoms from argv + 2 are passed on.
        const bool extras = windowClass != sym("jwind") && argc > 2;
        makeWindow(x, windowClass, extras ? argc - 2 : 0, argv + 2);
    }
    // Left to the end, when the canvas, the frame and any window are in place.
    if (x->frame)
        x->frame->updateTabs();
    return x;
}

// Takes the view down in the reverse order of its making. The text edit and the hiding come first
// because they still need the canvas, patcher and window; the links to the patcher go last.
void viewFree(PatcherView *x)
{
    // A text being edited is entered, unless its patcher is going too.
    if (x->canvas)
        x->canvas->endTextEditing(!reinterpret_cast<t_jpatcher *>(x->patcher)->freed);
    // Set before the hiding, so that doInvisible tells the window this is a close, and an
    // activation change caused by it doesn't walk through the patcher.
    x->closing = 1;
    if (x->visible)
        doInvisible(x);
    // The window must not keep a command target that is about to be freed. A target belonging to
    // another view is left in place.
    if (x->active && x->window && object_attr_getobj(x->window, sym("commandtarget")) == &x->ob)
        object_attr_setobj(x->window, sym("commandtarget"), nullptr);
    // The field is cleared first, so that code called back from the freeing finds no controller
    // instead of one half gone.
    if (t_object *controller = x->drawercontroller) {
        x->drawercontroller = nullptr;
        object_free(controller);
    }
    // The pointer is set to null at once, because the steps below can still send messages to this
    // view and the handlers test the canvas.
    delete x->canvas;
    x->canvas = nullptr;
    delete x->frame;
    x->frame = nullptr;
    jpatcher_unlinkview(reinterpret_cast<t_jpatcher *>(x->patcher), &x->ob);
    // A window handed in at creation is left to whoever made it.
    if (x->window && x->viewOwnsWindow)
        object_free(x->window);
    dropTempWindows(x);
    zov::view::freeFindState(&x->ob);
    object_detach_byptr(x, x->patcher);
    object_unregister(x);
    --g_viewCount;
}

/* Notifications from the patcher. */

void viewPatcherNotify(PatcherView *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1)
        return;
    // The first atom names the change. A name that is not listed is ignored.
    t_symbol *what = atom_getsym(argv);
    PatcherComponent *c = x->canvas;
    // These four changes affect only how the canvas is drawn, so one refresh serves them all.
    if (what == sym("redraw") || what == sym("snaptogrid") || what == sym("bgcolor") || what == sym("locked_bgcolor")) {
        if (c)
            c->patchernotify_bgcolor();
    } else if (what == sym("bglocked")) {
        if (c)
            c->patchernotify_bglocked();
    } else if (what == sym("title")) {
        announce(x, "title");
    } else if (what == sym("imbed")) {
        // The patcher went into a box after its window was made: the box now holds the window too.
        if (x->window && x->viewOwnsWindow)
            object_method(x->window, sym("imbed"));
        announce(x, "title");
    } else if (what == sym("dirty")) {
        announce(x, "dirty");
    } else if (what == sym("free")) {
        // Must come before object_free: viewFree hides the view through doInvisible, which reads
        // this flag to stay off the dying patcher. The view is gone after the next line, and
        // nothing further here touches it.
        x->patcherFreeing = 1;
        object_free(x);
    } else if (what == sym("vis")) {
        // The patcher was shown: its windows come to the front. A view inside a box shows
        // with its box and leaves the keyboard to the window the person works in.
        if (x->viewOwnsWindow)
            doVisible(x, true);
    } else if (what == sym("invis")) {
        // Hides views of every kind, while "vis" above is followed only by a view that owns its
        // window.
        doInvisible(x);
    } else if (what == sym("toolbarvisible") || what == sym("enablehscroll") || what == sym("enablevscroll")) {
        // Goes through the attribute and not the field, so that setScrollFlag also updates the
        // scroll bars.
        object_attr_setchar(x, what, object_attr_getchar(x->patcher, what));
    } else if (what == sym("toolbarid")) {
        x->toolbarid = object_attr_getsym(x->patcher, what);
    } else if (what == sym("obtrusiveerror")) {
        if (x->frame)
            x->frame->updateObtrusiveErrors();
    } else if (what == sym("tabschanged")) {
        if (x->frame)
            x->frame->updateTabs();
    }
}

// Passes a box's change on in steps: to a view contained in the box, then to the canvas, then to
// the view's clients. Fewer than two atoms or a null box end it at once.
void viewBoxNotify(PatcherView *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !x->canvas)
        return;
    t_symbol *what = atom_getsym(argv);
    auto *box = static_cast<t_object *>(atom_getobj(argv + 1));
    if (!box)
        return;
    // A notification taken over by the contained view stops here and reaches neither this canvas
    // nor the clients.
    if (zov::view::containedViewNotify(&x->ob, what, box))
        return;
    // The canvas goes first, so that a client told of a new box below can already ask for its
    // component.
    x->canvas->boxnotify(what, box);
    // A changed rectangle is also reported back to the box itself, with the view as sender, and
    // only while the box can be read.
    if (what == sym("patching_rect") || what == sym("presentation_rect")) {
        if (zov::view::BoxRead read(box, x->canvas->regionOfBox(box)); read)
            object_method(box, sym("notify"), sym("moved_or_resized"), sym("moved_or_resized"), x, x);
    } else if (what == sym("newobject")) {
        object_notify(x, sym("boxnotify_newobject"), box);
        zov::view::containedViewAdded(&x->ob, box);
    } else if (what == sym("free"))
        object_notify(x, sym("boxnotify_freeobject"), box);
    else if (what == sym("zorder"))
        object_notify(x, sym("boxnotify_zorder"), box);
}

// Cords have no clients to tell: their changes go to the canvas and no further. A null cord is
// dropped.
void viewLineNotify(PatcherView *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 2 || !x->canvas)
        return;
    if (auto *cord = static_cast<t_object *>(atom_getobj(argv + 1)))
        x->canvas->linenotify(atom_getsym(argv), cord);
}

t_zov_err viewNotify(PatcherView *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    // The attachment is dropped when the sender goes, so that the view keeps no link to a freed
    // object.
    if (msg == sym("free") && sender)
        object_detach_byptr(x, sender);
    /* The view's clients (an inspector following its selection) hear its patcher's editing
       steps, so that a selection changed inside one is read once, at its end. */
    else if ((msg == sym("begintransaction") || msg == sym("endtransaction")) && sender && sender == x->patcher)
        object_notify(x, msg, nullptr);
    return ZOV_ERR_NONE;
}

/* Messages. */

/* An "active" object hears whether its patcher's window is the active one. */
long tellActiveObject(void *on, t_object *o)
{
    // Other classes may have an "int" method as well, so the class name is tested before the
    // method is looked up.
    if (object_classname(o) == sym("active"))
        if (method m = zgetfn(o, sym("int")))
            m(o, on);
    // Zero lets the iteration go on to the next object.
    return 0;
}

zov::view::BrowserPanelLookup g_browserPanelLookup = nullptr; /* set once at start-up */

/* "hideslideouts" (flags): the view's browser panel shrinks away when bit 1 is set (it goes
   at the next mouse-up), else it goes at once. */
void viewHideSlideOuts(PatcherView *x, long flags)
{
    // The lookup can be unset, and a view can be without a panel; either way there is nothing to
    // hide.
    t_object *panel = g_browserPanelLookup ? g_browserPanelLookup(&x->ob) : nullptr;
    if (!panel)
        return;
    if (flags & 1)
        object_method(panel, sym("shrink"));
    else
        object_free(panel);
}

// Makes the view active or inactive: the window's command target first, then the canvas, find bar
// and browser panel, and last the "active" objects in the patcher. A repeated state is dropped at
// the top, so the objects hear changes only.
void viewActivate(PatcherView *x, long flag)
{
    const char on = flag != 0;
    if (on == x->active)
        return;
    if (on && x->window) {
        // A window has one command target. The previous one is told to deactivate before this view
        // takes its place, so two views of a window aren't active together.
        t_object *target = object_attr_getobj(x->window, sym("commandtarget"));
        if (target && target != &x->ob)
            object_method(target, sym("activate"), reinterpret_cast<void *>(static_cast<t_atom_long>(0)));
        object_attr_setobj(x->window, sym("commandtarget"), &x->ob);
    }
    // Stored before the calls below, so that they find the new state.
    x->active = on;
    // No pending cord or text edit exists yet to abandon: the canvas only shows the change.
    if (x->canvas)
        x->canvas->repaint();
    // On deactivation the panel goes only while the process is in front: moving to another window
    // closes it, switching to another program leaves it open.
    if (on)
        zov::view::findOnActivation(&x->ob);
    else if (g_browserPanelLookup && sysprocess_isfront())
        if (t_object *panel = g_browserPanelLookup(&x->ob))
            object_free(panel);
    // The flag from viewWindow is used up by one change of activation, which then passes without
    // telling the objects. A closing view doesn't tell them either.
    if (x->skipNextActivationWalk)
        x->skipNextActivationWalk = 0;
    else if (!x->closing)
        jpatcher_iterate(reinterpret_cast<t_jpatcher *>(x->patcher), asMethod(&tellActiveObject),
                         reinterpret_cast<void *>(static_cast<t_atom_long>(on)),
                         JPATCHER_ITERATE_DESCEND | JPATCHER_ITERATE_SKIPPLAIN, nullptr);
}

void viewAddTempWindow(PatcherView *x, t_object *w)
{
    if (!w)
        return;
    if (!x->tempwindows) {
        x->tempwindows = linklist_new();
        // The list only refers to the windows; they belong to whoever added them and survive the
        // list.
        linklist_flags(x->tempwindows, OBJ_FLAG_REF);
    }
    linklist_append(x->tempwindows, w);
}

void viewRemoveTempWindow(PatcherView *x, t_object *w)
{
    // Chucking takes the window out of the list without freeing it.
    if (x->tempwindows && w)
        linklist_chuckobject(x->tempwindows, w);
}

// Shows or hides the temporary windows together with the process: nonzero sends each one "vis",
// zero sends "invis", with the view as the argument. Without a list there is nothing to do.
void viewProcessActive(PatcherView *x, long on)
{
    if (!x->tempwindows)
        return;
    t_symbol *message = sym(on ? "vis" : "invis");
    for (t_atom_long i = 0, n = linklist_getsize(x->tempwindows); i < n; ++i)
        object_method(linklist_getindex(x->tempwindows, i), message, x);
}

/* "window": forwarded to the window. An "exec" while the view shows is bracketed (see the
   record); the window then becomes its peer's event-context parameter. */
void viewWindow(PatcherView *x, t_symbol *s, long argc, t_atom *argv)
{
    if (!x->window)
        return;
    // Saved because messages can nest. If an "exec" leads to another "window" message, the inner
    // call saves 1 and puts 1 back, and only the outer call returns the flag to 0.
    const char wasExec = x->windowExecInProgress;
    if (x->visible && argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL && atom_getsym(argv) == sym("exec")) {
        x->skipNextActivationWalk = 1;
        x->windowExecInProgress = 1;
    }
    object_method_typed(x->window, s, argc, argv, nullptr);
    // The window is read again, as the message just sent may have changed it.
    if (x->windowExecInProgress && x->window)
        object_method(&x->ob, sym("seteventcontextparam"), x->window);
    x->windowExecInProgress = wasExec;
}

/* "fullscreen": forwarded to the window, which then becomes its peer's event-context parameter. */
void viewFullscreen(PatcherView *x, t_object *o, t_atom_long flag)
{
    if (!x->window)
        return;
    object_method(x->window, sym("fullscreen"), o, reinterpret_cast<void *>(flag));
    object_method(&x->ob, sym("seteventcontextparam"), x->window);
}

// Shows the view and takes the keyboard focus; "makefrontmost" is served by this handler too.
void viewVis(PatcherView *x) { doVisible(x, true); }
// Shows the view but leaves the focus where it is.
void viewMakeVisible(PatcherView *x) { doVisible(x, false); }
void viewInvis(PatcherView *x) { doInvisible(x); }

void viewClose(PatcherView *x)
{
    // Counted before anything is hidden or freed, since the choice below depends on how many views
    // there were.
    const long n = object_attr_getlong(x->patcher, sym("numviews"));
    x->closing = 1;
    const bool topLevel = !jpatcher_get_box(x->patcher) && !jpatcher_get_parentpatcher(x->patcher);
    // The last view takes the patcher with it if the patcher is top-level or is no edited
    // abstraction. An edited abstraction inside another patcher loses only this view, as does a
    // patcher with further views.
    if (n == 1 && (topLevel || !object_attr_getchar(x->patcher, sym("editedabstraction")))) {
        // Hidden while the patcher is still whole, so that it gets its "defrect" and "closebang".
        // The view then counts as invisible, and viewFree doesn't hide it a second time.
        doInvisible(x);
        object_free(x->patcher);  // frees this view through its "free" notification
        return;
    }
    doInvisible(x);
    object_free(x);
}

// The only view of a patcher is hidden and kept, so it can be shown again; with two or more, this
// one is freed. A view already hidden is left alone.
void viewHideWindow(PatcherView *x)
{
    if (!x->visible)
        return;
    if (object_attr_getlong(x->patcher, sym("numviews")) < 2)
        doInvisible(x);
    else
        object_free(x);
}

// An owner with an "okclose" method decides. Otherwise result becomes 0 for the last window view
// and 3 if another one remains, and the return value is the number of views.
t_atom_long viewOkClose(PatcherView *x, char *prompt, short *result)
{
    if (x->owner && zgetfn(x->owner, sym("okclose"))) {
        *result = 0;
        auto answer = reinterpret_cast<t_atom_long>(object_method(x->owner, sym("okclose"), prompt, result));
        // A nonzero answer replaces whatever the owner wrote into result; zero leaves the owner's
        // value standing.
        if (answer)
            *result = static_cast<short>(answer);
        return answer;
    }
    *result = object_attr_getlong(x->patcher, sym("numwindowviews")) < 2 ? 0 : 3;
    return object_attr_getlong(x->patcher, sym("numviews"));
}

// The component to place in a window: the owner's if it has one to offer, else the frame, else the
// bare canvas. "patchercomponent" gives the canvas in every case.
void *viewGetComponent(PatcherView *x, juce::Component **out)
{
    if (x->owner && zgetfn(x->owner, sym("getcomponent")))
        return object_method(x->owner, sym("getcomponent"), out);
    if (out)
        *out = x->frame ? &x->frame->frameComponent() : static_cast<juce::Component *>(x->canvas);
    return nullptr;
}

void viewPatcherComponent(PatcherView *x, juce::Component **out)
{
    if (out)
        *out = x->canvas;
}

void viewContentComponent(PatcherView *x, juce::Component **out)
{
    if (out)
        *out = x->canvas ? reinterpret_cast<juce::Component *>(x->canvas->getContent()) : nullptr;
}

void viewBoxComponent(PatcherView *x, t_object *box, juce::Component **out)
{
    if (out)
        *out = x->canvas ? x->canvas->boxComponentFromBox(box) : nullptr;
}

// Gives the window object as the view holds it, while "getwind" asks that object for the window
// behind it.
void viewGetHolder(PatcherView *x, t_object **out)
{
    if (out)
        *out = x->window;
}

t_object *viewGetWind(PatcherView *x, t_object **out)
{
    // A view without a window answers with itself, which viewWindSaveAs tests for.
    t_object *w = x->window ? static_cast<t_object *>(object_method(x->window, sym("getwind"))) : &x->ob;
    if (out)
        *out = w;
    return w;
}

t_object *viewGetAssoc(PatcherView *x) { return &x->ob; }

/* "lock" and "unlock" set the view's own lock: what a tour's "pv_unlock" button sends its
   view. */
void viewLock(PatcherView *x) { patcherview_set_locked(&x->ob, 1); }
void viewUnlock(PatcherView *x) { patcherview_set_locked(&x->ob, 0); }

/* A view's save-as command is its window's: what a view is sent for "Save As" (a lesson's
   completion panel sends its work view "windsaveas") reaches the window that saves. */
void viewWindSaveAs(PatcherView *x)
{
    // The view itself as the answer means that there is no window, and then nothing is saved.
    // Sending "saveas" on regardless would go to the view.
    t_object *w = viewGetWind(x, nullptr);
    if (w && w != &x->ob)
        object_method(w, sym("saveas"));
}

void viewDeviceScale(PatcherView *x, double *scale)
{
    if (!scale)
        return;
    *scale = 1.0;
    // The scale stays 1.0 while the canvas is on no native window, since the peer exists only
    // then.
    if (x->canvas)
        if (auto *peer = x->canvas->getPeer())
            *scale = peer->getPlatformScaleFactor();
}

void viewVisibleCanvasRect(PatcherView *x, t_rect *r)
{
    if (!r)
        return;
    *r = {};
    if (x->canvas)
        *r = x->canvas->visibleCanvasRect();
}

// The outputs are left untouched if the canvas or one of the pointers is missing, so a caller
// should set them beforehand.
void viewScreenToCanvas(PatcherView *x, long sx, long sy, double *cx, double *cy)
{
    if (x->canvas && cx && cy)
        x->canvas->screenToCanvas(static_cast<int>(sx), static_cast<int>(sy), *cx, *cy);
}

void viewCanvasToScreen(PatcherView *x, double cx, double cy, long *sx, long *sy)
{
    if (!x->canvas || !sx || !sy)
        return;
    // The canvas works in int and the message in long, so the values pass through these two.
    int ix = 0, iy = 0;
    x->canvas->canvasToScreen(cx, cy, ix, iy);
    *sx = ix, *sy = iy;
}

void viewScrollTo(PatcherView *x, t_pt *pt, long animate)
{
    if (x->canvas)
        x->canvas->scrollViewportTo(pt, animate != 0);
}

void viewScrollToShow(PatcherView *x, t_rect *r, long animate)
{
    if (x->canvas && r)
        x->canvas->scrollViewportToShow(r, animate != 0);
}

// Only announces: "rect" is measured anew at each read, so there is no stored value to update.
void viewResizeNotify(PatcherView *x) { announce(x, "rect"); }
void viewVisibleRectNotify(PatcherView *x) { announce(x, "visiblecanvasrect"); }

BoxComponent *componentOf(PatcherView *x, t_object *box) { return x->canvas ? x->canvas->boxComponentFromBox(box) : nullptr; }

// Null means that the box has no component in this view, or that the component gave no layer.
t_object *viewGetBoxLayer(PatcherView *x, t_object *box, t_symbol *name)
{
    BoxComponent *c = componentOf(x, box);
    return c ? c->getLayer(name, true) : nullptr;
}

// The answer is -1 if this view doesn't show the box; otherwise it is the component's own result.
t_atom_long viewInvalidateBoxLayer(PatcherView *x, t_object *box, t_symbol *name)
{
    BoxComponent *c = componentOf(x, box);
    return c ? c->invalidateLayer(name) : -1;
}

t_atom_long viewInvalidateAllBoxLayers(PatcherView *x, t_object *box)
{
    BoxComponent *c = componentOf(x, box);
    if (!c)
        return -1;
    c->invalidateAllLayers();
    return 0;
}

t_atom_long viewRemoveBoxLayer(PatcherView *x, t_object *box, t_symbol *name)
{
    BoxComponent *c = componentOf(x, box);
    return c ? c->removeLayer(name) : -1;
}

/* Attribute accessors. */

t_zov_err setVisible(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // Setting the attribute runs the whole showing or hiding and doesn't just store the flag.
    // Showing also brings the view to the front.
    if (atom_getlong(argv))
        doVisible(x, true);
    else
        doInvisible(x);
    return ZOV_ERR_NONE;
}

// The order matters: the typed text is entered under the old state, then the flag changes, then
// the selection is emptied and the content brought into line with the new lock.
t_zov_err setLocked(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    const char locked = atom_getlong(argv) != 0;
    if (locked == x->locked)
        return ZOV_ERR_NONE;
    // A text being edited is entered before the boxes change how they take clicks.
    if (x->canvas)
        x->canvas->endTextEditing();
    x->locked = locked;
    if (x->canvas) {
        x->canvas->getSelectedBoxes().deselectAll();
        x->canvas->updateVisibilityOfContent(false, true);
    }
    // The clients are told to read the title again after a change of lock.
    announce(x, "title");
    return ZOV_ERR_NONE;
}

t_zov_err setPresentation(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // Reduced to 0 or 1, so that 5 on a view already in presentation compares equal and changes
    // nothing.
    const char on = atom_getlong(argv) != 0;
    if (on == x->presentation)
        return ZOV_ERR_NONE;
    x->presentation = on;
    if (x->canvas)
        x->canvas->patcherviewnotify_presentation();
    return ZOV_ERR_NONE;
}

t_zov_err getZoom(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    // Without a canvas the zoom reads as 1.0, so that a caller dividing by it still gets a usable
    // number.
    const double z = x->canvas ? x->canvas->getZoomFactor() : 1.0;
    return answerDoubles(ac, av, &z, 1);
}

t_zov_err setZoom(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    const double z = atom_getfloat(argv);
    // The value is tested as a float too, because a double can be fine and not fit: 1e300 is too
    // large for a float and 1e-60 turns into 0. Both are refused, as are zero and negative zooms.
    if (!std::isfinite(z) || z <= 0 || !std::isfinite(static_cast<float>(z)) || static_cast<float>(z) <= 0)
        return ZOV_ERR_GENERIC;
    if (x->canvas)
        x->canvas->ZoomTo(z);
    return ZOV_ERR_NONE;
}

/* The owner may take a rectangle over: its "getrect"/"setrect" answering nonzero ends it. */
bool ownerTakesRect(PatcherView *x, const char *message, t_rect *r)
{
    if (!x->owner)
        return false;
    // An owner without the method, or one that answers zero, leaves the work to the view.
    method m = zgetfn(x->owner, sym(message));
    return m && m(x->owner, &x->ob, r) != nullptr;
}

// The owner may fill the rectangle in; otherwise the place on the screen is measured. The four
// values are x, y, width and height.
t_zov_err getRect(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    t_rect r{};
    if (!ownerTakesRect(x, "getrect", &r))
        patcherview_get_rect(&x->ob, &r);
    const double v[4] = {r.x, r.y, r.width, r.height};
    return answerDoubles(ac, av, v, 4);
}

t_zov_err setRect(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (!finiteAll(argc, argv, 4))
        return ZOV_ERR_GENERIC;
    t_rect r{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    // Without a window there is nothing to size: the canvas keeps the bounds its host gives.
    if (!ownerTakesRect(x, "setrect", &r) && x->window && x->viewOwnsWindow)
        object_method(x->window, sym("setrect"), &r);
    return ZOV_ERR_NONE;
}

t_zov_err getVisibleCanvasRect(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    t_rect r{};
    viewVisibleCanvasRect(x, &r);
    const double v[4] = {r.x, r.y, r.width, r.height};
    return answerDoubles(ac, av, v, 4);
}

// Picks the zoom at which the rectangle just fits the viewport, then scrolls its corner into
// place. The room lost to scroll bars has to be known beforehand, so it is worked out from the
// content's span.
t_zov_err setVisibleCanvasRect(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (!finiteAll(argc, argv, 4))
        return ZOV_ERR_GENERIC;
    const t_rect r{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    if (r.width <= 0 || r.height <= 0 || !x->canvas)
        return ZOV_ERR_GENERIC;
    PatcherComponent *c = x->canvas;
    const t_rect s = c->viewSpan();
    auto *vp = c->getViewport();
    const double t = vp->getScrollBarThickness();
    const double W = vp->getWidth(), H = vp->getHeight();
    // True if the content lies wholly within the rectangle on that axis; nothing is left to scroll
    // to, and no bar takes up space.
    const bool coversH = !(s.x < r.x || s.x + s.width > r.x + r.width);
    const bool coversV = !(s.y < r.y || s.y + s.height > r.y + r.height);
    // A horizontal bar costs height and a vertical one costs width. With an 800 by 600 viewport,
    // bars of 10 and a 400 by 400 rectangle over content 1000 wide and 300 high, H2 is 590 and W2
    // stays 800.
    const double H2 = x->enablehscroll && !coversH ? H - t : H;
    const double W2 = x->enablevscroll && !coversV ? W - t : W;
    // The smaller ratio makes both sides fit. In that example z1 is min(2, 1.5) = 1.5 and z2 is
    // min(2, 1.475) = 1.475, so the zoom becomes 1.475.
    const double z1 = std::min(W / r.width, H / r.height);
    const double z2 = std::min(W2 / r.width, H2 / r.height);
    // If the bars alone push the zoom below 1, it stays at exactly 1. A 790 by 595 rectangle in
    // 800 by 600 gives z1 of about 1.008 and, with a height of 590, z2 of about 0.992: the result
    // is 1.0.
    const double z = z1 > 1.0 && z2 < 1.0 ? 1.0 : z2;
    // A viewport smaller than its scroll bars gives a negative size, and with it a zoom that can't
    // be used.
    if (!std::isfinite(z) || z <= 0)
        return ZOV_ERR_GENERIC;
    // Zoomed before scrolling, because the scroll position of a canvas point depends on the zoom.
    c->ZoomTo(z);
    const t_pt corner{r.x, r.y};
    c->scrollViewportTo(&corner, false);
    return ZOV_ERR_NONE;
}

t_zov_err getViewSpan(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    const t_rect r = x->canvas ? x->canvas->viewSpan() : t_rect{};
    // Answers two corners and not a size: a span at (10, 20) of 300 by 200 reads 10 20 310 220.
    const double v[4] = {r.x, r.y, r.x + r.width, r.y + r.height};
    return answerDoubles(ac, av, v, 4);
}

t_zov_err getNextView(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    return answerObject(ac, av, patcherview_get_nextview(&x->ob));
}

t_zov_err getTopView(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    t_object *top = nullptr;
    // Climbs from this canvas to the outermost parent and keeps the last canvas met, so a nested
    // view gets the view around everything. A view that is not nested gets itself.
    for (juce::Component *c = x->canvas; c; c = c->getParentComponent())
        if (auto *pc = dynamic_cast<PatcherComponent *>(c))
            top = pc->view;
    return answerObject(ac, av, top);
}

t_zov_err getViewOwnsWindow(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // Owning a window is not enough: one of another class, such as a host's, reads as 0.
    atom_setlong(*av, x->viewOwnsWindow && x->window && object_classname(x->window) == sym("jwind"));
    *ac = 1;
    return ZOV_ERR_NONE;
}

t_zov_err setOwner(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // The pointer is only stored; the view neither attaches to the owner here nor holds on to it.
    x->owner = static_cast<t_object *>(atom_getobj(argv));
    return ZOV_ERR_NONE;
}

// Serves four attributes over two fields: "hashorizscroll" and "hasvertscroll" are second names
// for the enable flags. The attribute's own name tells which field is meant.
t_zov_err setScrollFlag(PatcherView *x, t_object *attr, long argc, t_atom *argv)
{
    if (argc != 1 || !argv)
        return ZOV_ERR_GENERIC;
    t_symbol *name = attr_getname(reinterpret_cast<t_attr *>(attr));
    const char on = atom_getlong(argv) != 0;
    if (name == sym("enablehscroll") || name == sym("hashorizscroll"))
        x->enablehscroll = on;
    else
        x->enablevscroll = on;
    // Both bars are set together, since the viewport takes the two flags in one call, the vertical
    // one first.
    if (x->canvas)
        x->canvas->getViewport()->setScrollBarsShown(x->enablevscroll != 0, x->enablehscroll != 0);
    return ZOV_ERR_NONE;
}

t_zov_err setGrid(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    const char on = atom_getlong(argv) != 0;
    // The canvas is redrawn only if the grid really changes.
    if (on != x->grid) {
        x->grid = on;
        if (x->canvas)
            x->canvas->patchernotify_bgcolor();
    }
    return ZOV_ERR_NONE;
}

// The title is looked for in order: the owner's, the view's own, the patcher's title, and last the
// patcher's name. Each of the first two ends the search when it exists.
t_zov_err getTitle(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    *ac = 1;
    if (x->owner && zgetfn(x->owner, sym("title"))) {
        atom_setsym(*av, object_attr_getsym(x->owner, sym("title")));
        return ZOV_ERR_NONE;
    }
    if (x->title) {
        atom_setsym(*av, x->title);
        return ZOV_ERR_NONE;
    }
    t_symbol *t = object_attr_getsym(x->patcher, sym("title"));
    const bool explicitTitle = t && t != sym("");
    if (!explicitTitle)
        t = jpatcher_get_name(x->patcher);
    const char *name = t && t != sym("") ? t->s_name : "sub patch";
    // A patcher in a box with no title of its own shows its name in brackets, so foo becomes
    // [foo]. An edited abstraction keeps the plain name.
    if (!explicitTitle && jpatcher_get_box(x->patcher) && !object_attr_getchar(x->patcher, sym("editedabstraction"))) {
        atom_setsym(*av, gensym((std::string("[") + name + "]").c_str()));
        return ZOV_ERR_NONE;
    }
    if (x->locked && !x->presentation && explicitTitle) {
        atom_setsym(*av, t);
        return ZOV_ERR_NONE;
    }
    atom_setsym(*av, gensym(name));
    return ZOV_ERR_NONE;
}

t_zov_err getBgColor(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    if (!x->patcher)
        return ZOV_ERR_GENERIC;
    t_jrgba c{};
    jpatcher_get_bgcolor(x->patcher, &c);
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    return answerDoubles(ac, av, v, 4);
}

t_zov_err setBgColor(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    if (!x->patcher || !finiteAll(argc, argv, 4))
        return ZOV_ERR_GENERIC;
    // The colour is kept by the patcher and not the view, so setting it here affects the patcher's
    // other views as well.
    return object_attr_setvalueof(x->patcher, sym("locked_bgcolor"), 4, argv);
}

t_zov_err getDirty(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // An owner that has a "dirty" method answers in place of the patcher.
    t_object *from = x->owner && zgetfn(x->owner, sym("dirty")) ? x->owner : x->patcher;
    // Typing not yet entered is a change too: a window closing on it asks to save it.
    const bool typing = x->canvas && x->canvas->hasTypingToEnter();
    atom_setlong(*av, typing || object_attr_getchar(from, sym("dirty")));
    *ac = 1;
    return ZOV_ERR_NONE;
}

// Set without arguments, the view gives up its own title, and getTitle goes back to the patcher's.
t_zov_err setTitle(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    x->title = argc >= 1 && argv ? atom_getsym(argv) : nullptr;
    if (x->title == sym(""))
        x->title = nullptr;
    announce(x, "title");
    return ZOV_ERR_NONE;
}

t_zov_err setExplorerTarget(PatcherView *x, t_object *, long argc, t_atom *argv)
{
    // Kept for the redraw below: the box that was the target has to be drawn again once the field
    // no longer names it.
    t_object *previous = x->explorertarget;
    x->explorertarget = argc >= 1 && argv ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    // Only a box this view shows is sure to be a live box.
    if (previous && previous != x->explorertarget && x->canvas && x->canvas->boxComponentFromBox(previous))
        jbox_redraw(reinterpret_cast<t_jbox *>(previous));
    return ZOV_ERR_NONE;
}

/* Beside a window that does not grow, the drawer takes the display's space right of it. */
t_zov_err getDrawerWidth(PatcherView *x, t_object *, long *ac, t_atom **av)
{
    t_atom_long width = x->drawerwidth;
    t_object *wind = x->window ? static_cast<t_object *>(object_method(x->window, sym("getwind"))) : nullptr;
    // The computed width applies only if the window has the "hasgrow" attribute and it is 0.
    // Without a window or the attribute, the stored width is the answer.
    if (wind && object_attr_get(wind, sym("hasgrow")) && !object_attr_getlong(wind, sym("hasgrow"))) {
        t_rect r{};
        patcherview_get_rect(&x->ob, &r);
        width = zov::view::drawerWidthBeside(r);
    }
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*av, width);
    *ac = 1;
    return ZOV_ERR_NONE;
}

// Helper for attributes that live in the record. With no setter given, the value is stored
// straight at the offset and nothing else happens, so a change that needs a reaction needs a
// setter.
void addObject(const char *name, std::size_t offset, method set = nullptr)
{
    class_addattr(g_viewClass, attr_offset_new(name, sym("object"), 0, nullptr, set, static_cast<long>(offset)));
}

void addChar(const char *name, std::size_t offset, method set = nullptr, long flags = 0)
{
    class_addattr(g_viewClass, attr_offset_new(name, sym("char"), flags, nullptr, set, static_cast<long>(offset)));
}

// For values without a field of their own: the offsets are 0, so the accessors have to do all the
// work. The rows that have no setter are registered with kReadOnly.
void addComputed(const char *name, const char *type, long size, method get, method set, long flags = 0)
{
    if (size == 1)
        class_addattr(g_viewClass, attribute_new(name, sym(type), flags, get, set));
    else
        class_addattr(g_viewClass, attr_offset_array_new(name, sym(type), size, flags, get, set, 0, 0));
}

// The default type marks a message meant for C callers: its arguments arrive unchecked, so caller
// and handler must agree on their number and types.
void addMessage(method m, const char *name, short type = ATOM_NOTCALLABLE)
{
    class_addmethod(g_viewClass, m, name, type, 0);
}

} // namespace

namespace zov::view {

void setBrowserPanelLookup(BrowserPanelLookup lookup) { g_browserPanelLookup = lookup; }

// Null also for a view being freed whose canvas is already deleted, so callers have to test the
// result.
PatcherComponent *canvasOf(t_object *view)
{
    PatcherView *x = asView(view);
    return x ? x->canvas : nullptr;
}

// Gives the address of the field and not its value, so that the find code can put its state there
// when it is first needed.
ViewFindState **findStateSlot(t_object *view)
{
    PatcherView *x = asView(view);
    return x ? &x->find : nullptr;
}

ViewFrame *frameOf(t_object *view)
{
    PatcherView *x = asView(view);
    return x ? x->frame : nullptr;
}

namespace {
// Null means frameless views. makeFrame reads it once for each view, so setting it later doesn't
// change views that already exist.
FrameMaker g_frameMaker = nullptr;
}

void setFrameMaker(FrameMaker maker) { g_frameMaker = maker; }
FrameMaker frameMaker() { return g_frameMaker; }

long viewCount() { return g_viewCount; }

// Builds the class once. A second call only updates the headless flag, which viewNew reads each
// time.
void registerPatcherViewClass(bool headless)
{
    g_headless = headless;
    if (g_viewClass)
        return;
    g_viewClass = class_new("patcherview", asMethod(&viewNew), asMethod(&viewFree), sizeof(PatcherView), nullptr,
                            ATOM_VARLIST, 0);
    // Tells the object system where the record keeps its obex, which the "#P" entry stored by
    // viewNew relies on.
    class_obexoffset_set(g_viewClass, offsetof(PatcherView, obex));
    addChar("visible", offsetof(PatcherView, visible), asMethod(&setVisible));
    addChar("locked", offsetof(PatcherView, locked), asMethod(&setLocked));
    addChar("unlockedinteraction", offsetof(PatcherView, unlockedinteraction));
    addChar("presentation", offsetof(PatcherView, presentation), asMethod(&setPresentation));
    addChar("listwindow", offsetof(PatcherView, listwindow));
    addChar("enablehscroll", offsetof(PatcherView, enablehscroll), asMethod(&setScrollFlag));
    addChar("enablevscroll", offsetof(PatcherView, enablevscroll), asMethod(&setScrollFlag));
    // Same field and setter as "enablehscroll", so the two names can't drift apart.
    addChar("hashorizscroll", offsetof(PatcherView, enablehscroll), asMethod(&setScrollFlag));
    addChar("hasvertscroll", offsetof(PatcherView, enablevscroll), asMethod(&setScrollFlag));
    addChar("grid", offsetof(PatcherView, grid), asMethod(&setGrid));
    addChar("gridsnap", offsetof(PatcherView, gridsnap));
    addChar("snaptoobjects", offsetof(PatcherView, snaptoobjects));
    addChar("toolbarvisible", offsetof(PatcherView, toolbarvisible));
    addChar("active", offsetof(PatcherView, active));
    addChar("showcpuusage", offsetof(PatcherView, showcpuusage));
    addChar("fitinwindow", offsetof(PatcherView, fitinwindow));
    class_addattr(g_viewClass, attr_offset_array_new("minimumviewspan", sym("float64"), 4, 0, nullptr, nullptr, 0,
                                                     offsetof(PatcherView, minimumviewspan)));
    class_addattr(g_viewClass, attr_offset_new("patcher", sym("object"), kReadOnly, nullptr, nullptr,
                                               offsetof(PatcherView, patcher)));
    class_addattr(g_viewClass, attr_offset_new("owner", sym("object"), 0, nullptr, asMethod(&setOwner),
                                               offsetof(PatcherView, owner)));
    addChar("overridelockedcommandenable", offsetof(PatcherView, overridelockedcommandenable));
    addObject("keydelegate", offsetof(PatcherView, keydelegate));
    addObject("captionowner", offsetof(PatcherView, captionowner));
    addObject("findmaster", offsetof(PatcherView, findmaster));
    addObject("drawercontroller", offsetof(PatcherView, drawercontroller));
    addObject("explorertarget", offsetof(PatcherView, explorertarget), asMethod(&setExplorerTarget));
    class_addattr(g_viewClass, attr_offset_new("toolbarid", sym("symbol"), 0, nullptr, nullptr,
                                               offsetof(PatcherView, toolbarid)));
    // Has a getter only: setting it stores the number in the record, while reading it may answer a
    // computed width.
    class_addattr(g_viewClass, attr_offset_new("drawerwidth", sym("long"), 0, asMethod(&getDrawerWidth), nullptr,
                                               offsetof(PatcherView, drawerwidth)));
    addComputed("zoomfactor", "float64", 1, asMethod(&getZoom), asMethod(&setZoom));
    addComputed("rect", "float64", 4, asMethod(&getRect), asMethod(&setRect));
    addComputed("visiblecanvasrect", "float64", 4, asMethod(&getVisibleCanvasRect), asMethod(&setVisibleCanvasRect));
    addComputed("viewspan", "float64", 4, asMethod(&getViewSpan), nullptr, kReadOnly);
    addComputed("nextview", "object", 1, asMethod(&getNextView), nullptr, kReadOnly);
    addComputed("topview", "object", 1, asMethod(&getTopView), nullptr, kReadOnly);
    addComputed("viewownswindow", "long", 1, asMethod(&getViewOwnsWindow), nullptr, kReadOnly);
    addComputed("title", "symbol", 1, asMethod(&getTitle), asMethod(&setTitle));
    addComputed("bgcolor", "float64", 4, asMethod(&getBgColor), asMethod(&setBgColor));
    addComputed("dirty", "char", 1, asMethod(&getDirty), zov::view::dirtySetter());
    // The rows for the selection and the mouse listeners are kept with their own code and added to
    // the same class.
    zov::view::addSelectionAttributes(g_viewClass);
    zov::view::addMouseListenerMessages(g_viewClass);

    // ATOM_VARLIST hands over a symbol, a count and the atoms, which is the form these three
    // handlers are written for.
    addMessage(asMethod(&viewPatcherNotify), "patchernotify", ATOM_VARLIST);
    addMessage(asMethod(&viewBoxNotify), "boxnotify", ATOM_VARLIST);
    addMessage(asMethod(&viewLineNotify), "linenotify", ATOM_VARLIST);
    addMessage(asMethod(&viewNotify), "notify");
    addMessage(asMethod(&viewActivate), "activate");
    addMessage(asMethod(&viewWindow), "window", ATOM_VARLIST);
    addMessage(asMethod(&viewFullscreen), "fullscreen");
    addMessage(asMethod(&viewAddTempWindow), "addtempwindow");
    addMessage(asMethod(&viewRemoveTempWindow), "removetempwindow");
    addMessage(asMethod(&viewProcessActive), "processactive");
    addMessage(asMethod(&viewVis), "vis");
    addMessage(asMethod(&viewVis), "makefrontmost");
    addMessage(asMethod(&viewMakeVisible), "makevisible");
    addMessage(asMethod(&viewInvis), "invis");
    addMessage(asMethod(&viewClose), "close");
    addMessage(asMethod(&viewHideWindow), "hidewindow");
    addMessage(asMethod(&viewOkClose), "okclose");
    addMessage(asMethod(&viewGetComponent), "getcomponent");
    addMessage(asMethod(&viewPatcherComponent), "patchercomponent");
    addMessage(asMethod(&viewContentComponent), "patchercontentcomponent");
    addMessage(asMethod(&viewBoxComponent), "boxcomponent");
    addMessage(asMethod(&viewGetHolder), "getholder");
    addMessage(asMethod(&viewGetWind), "getwind");
    addMessage(asMethod(&viewGetAssoc), "getassoc");
    addMessage(asMethod(&viewWindSaveAs), "windsaveas");
    addMessage(asMethod(&viewLock), "lock");
    addMessage(asMethod(&viewUnlock), "unlock");
    addMessage(asMethod(&viewDeviceScale), "getdevicescalefactor");
    addMessage(asMethod(&viewVisibleCanvasRect), "getvisiblecanvasrect");
    addMessage(asMethod(&viewScreenToCanvas), "screentocanvas");
    addMessage(asMethod(&viewCanvasToScreen), "canvastoscreen");
    addMessage(asMethod(&viewScrollTo), "scrollto");
    addMessage(asMethod(&viewScrollToShow), "scrollviewtoshow");
    addMessage(asMethod(&viewResizeNotify), "resizenotify");
    addMessage(asMethod(&viewVisibleRectNotify), "visiblecanvasrectnotify");
    addMessage(asMethod(&viewGetBoxLayer), "getboxlayer");
    addMessage(asMethod(&viewInvalidateBoxLayer), "invalidateboxlayer");
    addMessage(asMethod(&viewInvalidateAllBoxLayers), "invalidateallboxlayers");
    addMessage(asMethod(&viewRemoveBoxLayer), "removeboxlayer");
    addMessage(asMethod(&viewHideSlideOuts), "hideslideouts", ATOM_LONG);
    // All rows must be in before class_register below, which puts the class up for use by name.
    zov::view::addWindowRows(g_viewClass);
    zov::view::addContainedRows(g_viewClass);
    zov::view::addFeedbackRows(g_viewClass);
    zov::view::addEditRows(g_viewClass);
    zov::view::addCommandRows(g_viewClass);
    zov::view::addInletMenuRows(g_viewClass);
    zov::view::addFindRows(g_viewClass);
    zov::view::addTabMenuRow(g_viewClass);
    // The patcher model registered its recording stand-in under this name: this class takes
    // the name over (the stand-in's record stays, as class records do for the process).
    if (t_hashtab *classes = class_namespace_fromsym(sym("nobox")))
        hashtab_chuckkey(classes, sym("patcherview"));
    class_register(sym("nobox"), g_viewClass);
}

} // namespace zov::view

extern "C" {

// Reads the field directly and gives 0 for objects of other classes, while the lock accessor below
// asks through the attribute.
char patcherview_get_visible(t_object *view)
{
    PatcherView *x = asView(view);
    return x ? x->visible : 0;
}

// Goes through the attribute so that setVisible runs and the view is really shown or hidden.
t_zov_err patcherview_set_visible(t_object *view, char flag) { return object_attr_setchar(view, sym("visible"), flag); }

// Asked by attribute name, so an object of another class with a "locked" attribute answers too.
char patcherview_get_locked(t_object *view) { return view ? object_attr_getchar(view, sym("locked")) : 0; }

t_zov_err patcherview_set_locked(t_object *view, char flag) { return object_attr_setchar(view, sym("locked"), flag); }

t_zov_err patcherview_set_presentation(t_object *view, char flag)
{
    return object_attr_setchar(view, sym("presentation"), flag);
}

double patcherview_get_zoomfactor(t_object *view)
{
    PatcherView *x = asView(view);
    // One of this class's views is read directly. Another object is asked for its "zoomfactor"
    // attribute, and null counts as 1.0.
    if (x)
        return x->canvas ? x->canvas->getZoomFactor() : 1.0;
    return view ? object_attr_getfloat(view, sym("zoomfactor")) : 1.0;
}

t_zov_err patcherview_set_zoomfactor(t_object *view, double factor)
{
    return object_attr_setfloat(view, sym("zoomfactor"), factor);
}

// Measures where the view now stands on the screen, in whole pixels. The frame's tabs component is
// used when there is one, else the canvas. It doesn't consult the owner, so getRect can fall back
// on it.
t_zov_err patcherview_get_rect(t_object *view, t_rect *r)
{
    PatcherView *x = asView(view);
    if (!x || !r)
        return ZOV_ERR_GENERIC;
    // With the canvas gone, the patcher's stored default rectangle is the best answer left.
    if (!x->canvas)
        return jpatcher_get_defrect(x->patcher, r);
    juce::Component *shown = x->frame && x->frame->tabsComponent() ? x->frame->tabsComponent() : x->canvas;
    const juce::Rectangle<int> b = shown->getScreenBounds();
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return ZOV_ERR_NONE;
}

t_zov_err patcherview_set_rect(t_object *view, t_rect *r)
{
    if (!view || !r)
        return ZOV_ERR_GENERIC;
    double v[4] = {r->x, r->y, r->width, r->height};
    // Set as an attribute, so setRect can offer it to the owner before it goes to the window.
    return object_attr_setdouble_array(view, sym("rect"), 4, v);
}

t_object *patcherview_get_nextview(t_object *view)
{
    PatcherView *x = asView(view);
    if (!x)
        return view ? object_attr_getobj(view, sym("nextview")) : nullptr;
    auto *p = reinterpret_cast<t_jpatcher *>(x->patcher);
    if (!p->views)
        return nullptr;
    // Follows the order of the patcher's list: with views A, B and C, B has index 1 and the answer
    // is C at 2. A view that is not in the list gives null.
    const t_atom_long i = linklist_objptr2index(p->views, view);
    return i < 0 ? nullptr : static_cast<t_object *>(linklist_getindex(p->views, i + 1));
}

t_object *patcherview_get_patcher(t_object *view)
{
    PatcherView *x = asView(view);
    return x ? x->patcher : nullptr;
}

t_object *patcherview_get_topview(t_object *view) { return view ? object_attr_getobj(view, sym("topview")) : nullptr; }

void patcherview_canvas_to_screen(t_object *view, double x, double y, long *sx, long *sy)
{
    if (PatcherView *v = asView(view))
        viewCanvasToScreen(v, x, y, sx, sy);
}

void patcherview_screen_to_canvas(t_object *view, long sx, long sy, double *x, double *y)
{
    if (PatcherView *v = asView(view))
        viewScreenToCanvas(v, sx, sy, x, y);
}

t_jgraphics *patcherview_get_jgraphics(t_object *view)
{
    PatcherView *x = asView(view);
    return x ? x->graphics : nullptr;
}

t_zov_err patcherview_set_jgraphics(t_object *view, t_jgraphics *g)
{
    PatcherView *x = asView(view);
    if (!x)
        return ZOV_ERR_GENERIC;
    // The context is only borrowed: viewFree doesn't release it, so whoever sets it also has to
    // clear it.
    x->graphics = g;
    return ZOV_ERR_NONE;
}

t_object *patcherview_findpatcherview(int x, int y)
{
    // Takes a point on the screen and climbs from the component found there. The first canvas met
    // wins, so over a nested view the inner one is the answer, whereas "topview" gives the
    // outermost.
    juce::Component *c = juce::Desktop::getInstance().findComponentAt({x, y});
    for (; c; c = c->getParentComponent())
        if (auto *pc = dynamic_cast<PatcherComponent *>(c))
            return pc->view;
    return nullptr;
}

long patcherview_isvisible(t_object *view)
{
    PatcherView *x = asView(view);
    return x ? x->visible : 0;
}

} // extern "C"

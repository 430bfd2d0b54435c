/* The "jwind" class: creation from an owner, the attributes (the window's state, or the
   owner's of the same name), the messages, and the program's window list. Window objects live
   in a set so that walks which may free windows (close, close all, iterate) skip the gone. */
#include "window/jwind.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <set>
#include <unordered_map>
#include <vector>

#include "kernel/atomtext.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/desktop.h"
#include "view/viewatoms.h"
#include "window/jwindrecord.h"
#include "window/toplevelwindow.h"
#include "window/windowseams.h"

namespace zov::window {

namespace {

// For attributes that have no setter here. "filepath" takes just the user flag, since it does have
// one.
constexpr long kReadOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;

t_class *g_class = nullptr;
std::set<t_object *> g_live; /* main thread: every window object not yet freed */

ZovTopLevelWindow *tlw(t_jwind *x) { return x ? x->window : nullptr; }

// Shared by the getters that answer one number. The allocation flag is dropped, because the answer
// goes back through ac and av alone.
t_zov_err giveLong(long *ac, t_atom **av, t_atom_long v)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*av, v);
    *ac = 1;
    return ZOV_ERR_NONE;
}

// Setters test this before reading argv, so an empty or null value is refused instead of read.
bool given(long argc, t_atom *argv) { return argc > 0 && argv; }

// Null while nothing is bound to the symbol "zov", so callers test the result.
t_object *application() { return static_cast<t_object *>(gensym("zov")->s_thing); }

/* Attributes that are the owner's: read and written on the owner under the same name. */
t_symbol *attrName(t_object *attr) { return static_cast<t_symbol *>(object_method(attr, sym("getname"))); }

// One getter serves all the attributes added by addOwners: the name comes from the attribute being
// read, so reading "title" here reads the owner's "title". It fails once the owner has been freed,
// as jwindNotify then clears the pointer.
t_zov_err getOwners(t_jwind *x, t_object *attr, long *ac, t_atom **av)
{
    if (!x->owner)
        return ZOV_ERR_GENERIC;
    return object_attr_getvalueof(x->owner, attrName(attr), ac, av);
}

t_zov_err setOwners(t_jwind *x, t_object *attr, long argc, t_atom *argv)
{
    if (!x->owner || !given(argc, argv))
        return ZOV_ERR_GENERIC;
    return object_attr_setvalueof(x->owner, attrName(attr), argc, argv);
}

/* The window-state attributes. */

#define WINDOW_OR_FAIL(w)                                                                                             \
    ZovTopLevelWindow *w = tlw(x);                                                                                    \
    if (!w)                                                                                                           \
        return ZOV_ERR_GENERIC;

// WINDOW_OR_FAIL declares w and hides a return: without a toolkit window the accessor ends there
// with an error. It expects the window object to be named x.
t_zov_err getHasGrow(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    return giveLong(ac, av, (w->styleFlags() & kStyleResizable) != 0);
}

t_zov_err setHasGrow(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (!given(argc, argv))
        return ZOV_ERR_GENERIC;
    w->setResizable(atom_getlong(argv) != 0, false);
    return ZOV_ERR_NONE;
}

t_zov_err getHasTitleBar(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    return giveLong(ac, av, !w->noTitle);
}

t_zov_err setHasTitleBar(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (!given(argc, argv))
        return ZOV_ERR_GENERIC;
    // The attribute and the stored flag have opposite senses. The native window is rebuilt just on
    // a real change, so setting the same value again costs no rebuild.
    const bool noTitle = atom_getlong(argv) == 0;
    if (noTitle != w->noTitle) {
        w->noTitle = noTitle;
        w->recreateNativeWindow();
    }
    t_object *app = application();
    t_object *active = app ? object_attr_getobj(app, sym("activewindow")) : nullptr;
    // Runs even when the flag was unchanged: if another window is the active one it is raised
    // again, which keeps it above this one after a rebuild. The pointer comes from the
    // application, so it is checked against the live windows first.
    if (active && active != &x->ob && isWindowObject(active))
        object_method(active, sym("bringtofront"));
    return ZOV_ERR_NONE;
}

/* A style flag of the window whose change rebuilds the native window. */
template <bool ZovTopLevelWindow::*Flag>
t_zov_err getFlag(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    return giveLong(ac, av, w->*Flag);
}

// The flag is a member pointer fixed at compile time, so each attribute using this has its own
// instance. The new value is stored before the rebuild, which can then read it.
template <bool ZovTopLevelWindow::*Flag>
t_zov_err setFlag(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (!given(argc, argv))
        return ZOV_ERR_GENERIC;
    const bool on = atom_getlong(argv) != 0;
    if (on != w->*Flag) {
        w->*Flag = on;
        w->recreateNativeWindow();
    }
    return ZOV_ERR_NONE;
}

t_zov_err getFullScreen(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    return giveLong(ac, av, w->reallyFullScreen());
}

t_zov_err setFullScreen(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (!given(argc, argv))
        return ZOV_ERR_GENERIC;
    w->setReallyFullScreen(atom_getlong(argv) != 0);
    return ZOV_ERR_NONE;
}

t_zov_err getZoomed(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    return giveLong(ac, av, w->isZoomed());
}

t_zov_err setZoomedAttr(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (!given(argc, argv))
        return ZOV_ERR_GENERIC;
    w->setZoomed(atom_getlong(argv) != 0);
    return ZOV_ERR_NONE;
}

t_zov_err getMinimized(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    return giveLong(ac, av, w->isMinimised());
}

t_zov_err setMinimized(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (!given(argc, argv))
        return ZOV_ERR_GENERIC;
    w->setMinimised(atom_getlong(argv) != 0);
    return ZOV_ERR_NONE;
}

/* Whole pixels for X: rounded, NaN as 0, clamped to the 16-bit range X11 keeps. */
int pixel(double v)
{
    // NaN has to be caught before the clamp, which would pass it through to a rounding with no
    // defined result. Both comparisons fail for NaN and give 0, while the infinities go to the
    // ends of the range. Of ordinary values, 99.6 gives 100 and 70000 gives 32767.
    if (!std::isfinite(v))
        return v > 0 ? SHRT_MAX : (v < 0 ? SHRT_MIN : 0);
    return static_cast<int>(std::lround(std::clamp(v, double(SHRT_MIN), double(SHRT_MAX))));
}

void setWindowRect(ZovTopLevelWindow *w, const t_rect &r)
{
    // Negative positions are kept, as a display may lie left of or above the main one, but a
    // negative size becomes 0. The rectangle -20.4, 10, -5, 300 is set as -20, 10, 0, 300.
    w->setReportedBounds({pixel(r.x), pixel(r.y), std::max(0, pixel(r.width)), std::max(0, pixel(r.height))});
}

t_zov_err getSize(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    const juce::Rectangle<int> b = w->reportedBounds();
    const double v[2] = {double(b.getWidth()), double(b.getHeight())};
    return zov::view::answerDoubles(ac, av, v, 2);
}

t_zov_err setSize(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (argc < 2 || !argv)
        return ZOV_ERR_GENERIC;
    // The present position is read back and set again with the new size, so both setters go
    // through the same rounding and limits.
    const juce::Rectangle<int> b = w->reportedBounds();
    setWindowRect(w, {double(b.getX()), double(b.getY()), atom_getfloat(argv), atom_getfloat(argv + 1)});
    return ZOV_ERR_NONE;
}

t_zov_err getRect(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    const juce::Rectangle<int> b = w->reportedBounds();
    const double v[4] = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return zov::view::answerDoubles(ac, av, v, 4);
}

t_zov_err setRect(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    setWindowRect(w, zov::view::rectFromAtoms(argv));
    return ZOV_ERR_NONE;
}

// Past the last window this is an error, not a null object. The whole window order is read anew
// for each call, because stacking can change between calls.
t_zov_err getNext(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    t_object *n = jwind_getnext(&x->ob);
    if (!n)
        return ZOV_ERR_GENERIC;
    return zov::view::answerObject(ac, av, n);
}

t_zov_err getPrev(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    t_object *p = jwind_getprev(&x->ob);
    if (!p)
        return ZOV_ERR_GENERIC;
    return zov::view::answerObject(ac, av, p);
}

t_zov_err getHasMenu(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    return giveLong(ac, av, x->hasmenu);
}

t_zov_err setHasMenu(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    WINDOW_OR_FAIL(w)
    if (!given(argc, argv))
        return ZOV_ERR_GENERIC;
    // Only remembered: the window is not rebuilt, and "reallyhasmenu" answers 1 whatever is stored
    // here.
    x->hasmenu = atom_getlong(argv) != 0;
    return ZOV_ERR_NONE;
}

t_zov_err getReallyHasMenu(t_jwind *x, t_object *, long *ac, t_atom **av)
{
    WINDOW_OR_FAIL(w)
    return giveLong(ac, av, 1);
}

t_zov_err setCommandTarget(t_jwind *x, t_object *, long argc, t_atom *argv)
{
    // An empty value clears the target. No window is needed to store it, but an existing one
    // recomputes its background colour, which is why this field has its own setter.
    x->commandtarget = given(argc, argv) ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    if (x->window)
        x->window->updateBackgroundColor();
    return ZOV_ERR_NONE;
}

/* Creation and freeing. */

void repaintTask(t_jwind *x)
{
    if (x->window)
        x->window->repaint();
}

void *jwindNew(t_symbol *, long argc, t_atom *argv)
{
    // Takes exactly one argument, a non-null object that becomes the owner. Anything else makes no
    // window.
    if (argc != 1 || !argv || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv))
        return nullptr;
    auto *x = static_cast<t_jwind *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    // Registered under a unique name, and then attached to the owner, so that the owner's changes
    // and its freeing arrive in jwindNotify.
    object_register(sym("nobox"), symbol_unique(), x);
    x->owner = x->commandtarget = static_cast<t_object *>(atom_getobj(argv));
    x->hasmenu = 1;
    x->repaintq = qelem_new(x, asMethod(&repaintTask));
    object_attach_byptr(x, x->owner);
    // Must come before the toolkit window is made: asWindow accepts just objects in this set, and
    // the window's constructor is already given this one.
    g_live.insert(&x->ob);
    double r[4] = {0, 0, 0, 0};
    // Counts just when the owner gives four numbers. It is read before the window is made, so
    // nothing done during construction can alter it.
    const bool hasRect = object_attr_getdouble_array(x->owner, sym("windowrect"), 4, r) == 4;
    x->window = new ZovTopLevelWindow(&x->ob, x->owner);
    if (hasRect) {
        // From files: a negative size is 0 (the constrainer's minimum applies), NaN keeps the default.
        const auto &limits = x->window->childConstrainer();
        // The size is raised to the constrainer's minimum here. With a minimum of 100, a stored
        // width of -50 gives 100, while NaN gives 800.
        const int width = std::isnan(r[2]) ? 800 : std::max(limits.getMinimumWidth(), pixel(r[2]));
        const int height = std::isnan(r[3]) ? 600 : std::max(limits.getMinimumHeight(), pixel(r[3]));
        const juce::Rectangle<int> b = x->window->reportedBounds();
        // A position of 0, 0 or one with NaN counts as not given. A "windowrect" of 0 0 640 480
        // keeps the default place and changes the size alone, whereas 0 30 640 480 is used as it
        // stands.
        if ((r[0] == 0 && r[1] == 0) || std::isnan(r[0]) || std::isnan(r[1]))
            x->window->setReportedBounds(b.withSize(width, height));
        else
            x->window->setReportedBounds({pixel(r[0]), pixel(r[1]), width, height});
    }
    // The native window comes last, so it is created with the final bounds instead of appearing
    // and then moving.
    x->window->createNativeWindow();
    return x;
}

void jwindFree(t_jwind *x)
{
    // Leaving the set comes first: from here on asWindow refuses this object, so walks started by
    // the teardown below skip it.
    g_live.erase(&x->ob);
    // Freed before the window is deleted, so a queued repaint cannot reach a window that is gone.
    if (x->repaintq)
        qelem_free(x->repaintq);
    x->repaintq = nullptr;
    // The owner is null if it was freed before this window. jwindNotify has then detached already.
    if (x->owner)
        object_detach_byptr(x, x->owner);
    delete x->window;
    x->window = nullptr;
    // Still works after the object has left the live set, because it compares pointers and does
    // not go through asWindow.
    jwind_checkactive(&x->ob);
    object_unregister(x);
}

/* Messages. */

t_zov_err jwindNotify(t_jwind *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // Just the owner's notifications count. For "attr_modified" the data is the attribute object,
    // whose name picks the part of the window to refresh.
    if (sender != x->owner || !x->window)
        return ZOV_ERR_NONE;
    if (msg == sym("attr_modified") && data) {
        t_symbol *name = attrName(static_cast<t_object *>(data));
        if (name == sym("dirty"))
            x->window->updateDirty();
        else if (name == sym("title"))
            x->window->updateTitle();
    } else if (msg == sym("free")) {
        // After this the window lives on without an owner: owner attributes fail, "scrollto"
        // answers null and "iterate" passes it over.
        object_detach_byptr(x, x->owner);
        x->owner = nullptr;
    }
    return ZOV_ERR_NONE;
}

void *jwindScrollTo(t_jwind *x, void *point, t_atom_long flag)
{
    return x->owner ? object_method(x->owner, sym("scrollto"), point, reinterpret_cast<void *>(flag)) : nullptr;
}

t_atom_long jwindCloseMessage(t_jwind *x) { return jwind_close(&x->ob); }

void jwindMinimize(t_jwind *x)
{
    // Hidden and floating windows ignore this message. Setting the "minimized" attribute has no
    // such test.
    if (x->window && x->window->isVisible() && !x->window->floating)
        x->window->setMinimised(true);
}

void jwindRestore(t_jwind *x)
{
    if (x->window)
        x->window->setMinimised(false);
}

void jwindZoom(t_jwind *x)
{
    if (x->window)
        x->window->setZoomed(!x->window->isZoomed());
}

void jwindRefresh(t_jwind *x)
{
    if (x->window)
        x->window->sendLookAndFeelChange();
}

/* A manager keeps floating panels over the document window they belong to. Without one (the
   activation answers false: the window raised itself), the shown floating windows are raised
   over it again; raising takes no keyboard from the window brought to front. */
void raiseFloatingWindows(const WindowManagerCalls &calls)
{
    // Windows that are hidden or have no native window yet are passed over, as there is nothing to
    // raise.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i) {
        auto *w = dynamic_cast<ZovTopLevelWindow *>(juce::TopLevelWindow::getTopLevelWindow(i));
        if (w && w->floating && w->isVisible() && w->nativeId())
            calls.activate(w->nativeId());
    }
}

void bringToFront(t_jwind *x)
{
    if (!x->window)
        return;
    x->window->raise();
    const WindowManagerCalls &calls = windowManagerCalls();
    // The order of the tests matters: activate is called for floating windows too, and the
    // floating test comes after it. So a floating window can be activated itself, but it does not
    // cause the others to be raised over it.
    if (calls.activate && x->window->nativeId() && !calls.activate(x->window->nativeId()) && !x->window->floating)
        raiseFloatingWindows(calls);
}

void jwindVis(t_jwind *x)
{
    if (x->window)
        x->window->makeVisible();
}

void jwindUpdateComponent(t_jwind *x)
{
    if (x->window)
        x->window->updateComponent();
}

void jwindInvis(t_jwind *x, t_atom_long flag)
{
    if (x->window)
        x->window->makeInvisible(static_cast<long>(flag));
}

t_atom_long jwindGetRect(t_jwind *x, t_rect *r)
{
    // Answers 0 and leaves the caller's rectangle untouched when there is no window or no place to
    // write. 1 means it was filled.
    if (!x->window || !r)
        return 0;
    const juce::Rectangle<int> b = x->window->reportedBounds();
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return 1;
}

void jwindSetRect(t_jwind *x, t_rect *r)
{
    if (x->window && r)
        setWindowRect(x->window, *r);
}

void jwindImbed(t_jwind *x) { ++x->refcount; }
// Just counts down. Reaching 0 does not free the window here.
void jwindRelease(t_jwind *x) { --x->refcount; }
t_atom_long jwindSave(t_jwind *x) { return jwind_save(&x->ob); }
t_atom_long jwindSaveAs(t_jwind *x) { return jwind_saveas(&x->ob); }

void jwindFullscreen(t_jwind *x, t_atom_long flag)
{
    if (x->window)
        x->window->setReallyFullScreen(flag != 0);
}

// This answers the command target, while the "assoc" attribute reads the owner. The two are the
// same object after creation and differ once "commandtarget" is set.
t_object *jwindGetAssoc(t_jwind *x) { return x->commandtarget; }
t_object *jwindGetOwner(t_jwind *x) { return x->owner; }
t_object *jwindGetWind(t_jwind *x) { return &x->ob; }

void *jwindGetSysWind(t_jwind *x)
{
    // The native handle exists only while the window has a peer, so null also covers a window
    // whose native window is not made.
    juce::ComponentPeer *peer = x->window ? x->window->getPeer() : nullptr;
    return peer ? peer->getNativeHandle() : nullptr;
}

void jwindGetComponentPeer(t_jwind *x, juce::ComponentPeer **out)
{
    // Null is written when there is no peer, so the caller need not clear its variable first.
    if (out)
        *out = x->window ? x->window->getPeer() : nullptr;
}

void jwindRepaint(t_jwind *x)
{
    if (x->repaintq)
        qelem_set(x->repaintq);
}

void jwindScreenToCanvas(t_jwind *x, t_atom_long sx, t_atom_long sy, double *cx, double *cy)
{
    juce::Point<int> p(static_cast<int>(sx), static_cast<int>(sy));
    // A null source means screen coordinates. Without a window the point is passed on unconverted,
    // and either output may be null when the caller wants one coordinate.
    if (x->window)
        p = x->window->getLocalPoint(nullptr, p);
    if (cx)
        *cx = p.x;
    if (cy)
        *cy = p.y;
}

void jwindCanvasToScreen(t_jwind *x, t_atom_long *sx, t_atom_long *sy, double cx, double cy)
{
    // Canvas coordinates are rounded and limited to 16 bits before the conversion, so 10.6 is
    // taken as 11.
    juce::Point<int> p(pixel(cx), pixel(cy));
    if (x->window)
        p = x->window->localPointToGlobal(p);
    if (sx)
        *sx = p.x;
    if (sy)
        *sy = p.y;
}

void jwindMoveIfOffDisplay(t_jwind *x)
{
    if (x->window)
        x->window->moveIfOffDisplay();
}

t_atom_long returnsOne(t_jwind *) { return 1; }

// The flag is the second argument: the object before it is accepted and ignored.
void jwindTopmost(t_jwind *x, t_object *, t_atom_long flag)
{
    if (x->window)
        x->window->setAlwaysOnTop(flag != 0);
}

// The "closeall", "withnativehandle" and "iterate" messages concern the whole program, so the
// object they are sent to is not used.
t_atom_long classCloseAll(void *) { return jwind_closeall(); }
t_object *classWithNativeHandle(void *, void *native) { return jwind_fromsyswind(native); }

using IterateFunction = long (*)(t_object *owner, void *argument, t_object *w);
long classIterate(void *, IterateFunction fn, void *argument)
{
    if (!fn)
        return 0;
    // The function may free windows or clear owners, so the walk uses a list made beforehand and
    // checks each entry again on its turn. Windows made during the walk are not visited. The first
    // result other than 0 stops the walk and is returned.
    for (t_object *w : liveWindowsFromTop()) {
        if (!isWindowObject(w))
            continue;
        t_jwind *x = asWindow(w);
        if (!x->owner)
            continue;
        if (long result = fn(x->owner, argument, w))
            return result;
    }
    return 0;
}

void jwindMoveToMainScreen(t_jwind *x)
{
    if (!x->window)
        return;
    const juce::Rectangle<int> area = ZovTopLevelWindow::workAreaAt({0, 0});
    // The size stays as it is. With a work area starting at 0, 24 the window's corner goes to 100,
    // 124.
    x->window->setTopLeftPosition(area.getX() + 100, area.getY() + 100);
}

void jwindSendBehind(t_jwind *x, t_object *other)
{
    t_jwind *o = asWindow(other);
    // A window cannot go behind itself, and a pointer that is not a live window is refused.
    // Without a restacking call nothing moves.
    if (!x->window || !o || !o->window || o == x)
        return;
    // Not the toolkit's toBehind: on X it puts the other window behind this one.
    const WindowManagerCalls &calls = windowManagerCalls();
    if (calls.restackBelow)
        calls.restackBelow(x->window->nativeId(), o->window->nativeId());
}

/* The windows with a native window, by native handle, in one pass over the toolkit's peers: a
   window's getPeer searches every peer, so a search per window would grow with the square of
   the number of windows. */
std::unordered_map<void *, ZovTopLevelWindow *> windowsByHandle()
{
    std::unordered_map<void *, ZovTopLevelWindow *> found;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i) {
        juce::ComponentPeer *peer = juce::ComponentPeer::getPeer(i);
        // Peers of menus and other toolkit windows fail the cast and are left out.
        if (auto *t = dynamic_cast<ZovTopLevelWindow *>(&peer->getComponent()))
            found.emplace(peer->getNativeHandle(), t);
    }
    return found;
}

/* The shown program windows in native order, frontmost first (the server's stacking when it
   tells, else the toolkit's desktop order). */
std::vector<t_jwind *> nativeOrder()
{
    std::vector<t_jwind *> order;
    const WindowManagerCalls &calls = windowManagerCalls();
    std::vector<unsigned long> stacking = calls.stackingOrder ? calls.stackingOrder() : std::vector<unsigned long>{};
    const std::unordered_map<void *, ZovTopLevelWindow *> byHandle = windowsByHandle();
    // The stacking list runs from the bottom up, so it is read backwards. If it holds 7, 3, 9 and
    // the program's shown windows are 3 and 9, the result is 9, 3. Handles of other programs are
    // not in the map and drop out.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
        auto found = byHandle.find(reinterpret_cast<void *>(*it));
        if (found == byHandle.end())
            continue;
        // A toolkit window can still exist while its window object has left the live set, so both
        // the object and its visibility are checked.
        if (t_jwind *w = asWindow(found->second->windowObject()); w && w->window->isVisible())
            order.push_back(w);
    }
    // The desktop order is also used when the server did answer but none of its windows matched a
    // shown one.
    if (!order.empty())
        return order;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents() - 1; i >= 0; --i)
        if (auto *t = dynamic_cast<ZovTopLevelWindow *>(desktop.getComponent(i)); t && t->isVisible())
            if (t_jwind *w = asWindow(t->windowObject()))
                order.push_back(w);
    return order;
}

t_object *stepInOrder(t_object *from, int direction)
{
    const std::vector<t_jwind *> order = nativeOrder();
    auto it = std::find(order.begin(), order.end(), asWindow(from));
    if (it == order.end())
        return nullptr;
    // No wrapping at the ends: with A, B, C from the front, a step of 1 from B gives C, and a step
    // of -1 from A gives index -1 and so null. A hidden or freed starting window is not in the
    // order and gives null as well. The callers that cycle add the wrapping themselves.
    const long index = (it - order.begin()) + direction;
    return index >= 0 && index < long(order.size()) ? &order[std::size_t(index)]->ob : nullptr;
}

t_object *backmost()
{
    const std::vector<t_jwind *> order = nativeOrder();
    return order.empty() ? nullptr : &order.back()->ob;
}

void jwindSendToBack(t_jwind *x)
{
    // If this window is already the rearmost, jwindSendBehind sees the same window twice and does
    // nothing.
    if (t_object *back = backmost())
        jwindSendBehind(x, back);
}

void jwindPreviousWindow(t_jwind *x)
{
    t_object *p = jwind_getprev(&x->ob);
    // From the frontmost window it goes on to the rearmost. This undoes jwindNextWindow: B, C, A
    // becomes A, B, C again.
    if (!p)
        p = backmost();
    if (t_jwind *w = asWindow(p))
        bringToFront(w);
}

void jwindNextWindow(t_jwind *x)
{
    // The next window is chosen before anything is restacked, since sending this one back changes
    // the order being read.
    t_object *n = jwind_getnext(&x->ob);
    if (!n)
        n = jwind_gettopwindow();
    t_object *back = backmost();
    // This window goes to the back before the next is raised, so repeated use cycles through them.
    // With A, B, C and A in front, A goes below C and B is raised, giving B, C, A. Without this
    // step, two windows would just keep trading places.
    if (back && back != &x->ob)
        jwindSendBehind(x, back);
    if (t_jwind *w = asWindow(n))
        bringToFront(w);
}

// The answer is the masked style bit, so callers should test it against 0 and not compare it with
// 1.
t_atom_long jwindCanClose(t_jwind *x) { return x->window ? (x->window->styleFlags() & kStyleClose) : 0; }

void jwindReference(t_jwind *x)
{
    // The command target is asked first, but just if it has a method for the message. Otherwise
    // the application opens its browser.
    if (x->commandtarget && zgetfn(x->commandtarget, sym("reference")))
        object_method(x->commandtarget, sym("reference"));
    else if (t_object *app = application())
        object_method(app, sym("showunibrowser"));
}

t_atom_long jwindReferenceEnable(t_jwind *x, void *a, void *b)
{
    // A target that does not answer the question leaves the command enabled. One that does gets
    // the command's name ahead of the two arguments passed on, and its result is returned
    // unchanged.
    if (!x->commandtarget || !zgetfn(x->commandtarget, sym("reference_enable")))
        return 1;
    return reinterpret_cast<t_atom_long>(object_method(x->commandtarget, sym("reference_enable"), sym("reference"), a, b));
}

void addAttr(const char *name, const char *type, method get, method set, long flags = 0, long size = 1)
{
    // A size other than 1 makes an array attribute, used for "size" and "rect". Its offsets are 0
    // because the values are not fields of the object: the accessors read and write them on the
    // toolkit window.
    if (size == 1)
        class_addattr(g_class, attribute_new(name, sym(type), flags, get, set));
    else
        class_addattr(g_class, attr_offset_array_new(name, sym(type), size, flags, get, set, 0, 0));
}

void addOwners(const char *name, const char *type, long flags = 0)
{
    addAttr(name, type, asMethod(&getOwners), asMethod(&setOwners), flags);
}

void addMessage(method m, const char *name) { class_addmethod(g_class, m, name, ATOM_NOTCALLABLE, 0); }

} // namespace

t_jwind *asWindow(t_object *o)
{
    // The pointer is looked up by address and not read, so a freed or foreign one gives null
    // instead of a crash. Code that holds a window object across calls that may free it should
    // come through here again. The cast relies on the object header lying at the start of t_jwind.
    return o && g_class && g_live.count(o) ? reinterpret_cast<t_jwind *>(o) : nullptr;
}

bool isWindowObject(t_object *w) { return asWindow(w) != nullptr; }

void checkLastWindow()
{
    // One visible window, floating or not, is enough to stop. Hidden windows do not count, so
    // hiding the last shown one has the same effect here as closing it. The callback may be unset.
    for (t_object *w : g_live)
        if (ZovTopLevelWindow *t = topLevelOf(w); t && t->isVisible())
            return;
    if (windowSeams().lastWindowClosed)
        windowSeams().lastWindowClosed();
}

ZovTopLevelWindow *topLevelOf(t_object *w)
{
    t_jwind *x = asWindow(w);
    return x ? x->window : nullptr;
}

std::vector<t_object *> liveWindowsFromTop()
{
    // Goes through the toolkit's list from its end, which is not the stacking on screen;
    // nativeOrder asks for that. The list returned is a copy, so callers may free windows while
    // walking it if they check each one again.
    std::vector<t_object *> all;
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows() - 1; i >= 0; --i)
        if (auto *t = dynamic_cast<ZovTopLevelWindow *>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (isWindowObject(t->windowObject()))
                all.push_back(t->windowObject());
    return all;
}

void registerWindowClass()
{
    // Makes the class once; later calls change nothing.
    if (g_class)
        return;
    g_class = class_new("jwind", asMethod(&jwindNew), asMethod(&jwindFree), sizeof(t_jwind), nullptr, ATOM_VARLIST, 0);
    // Tells the object system where t_jwind keeps its attribute and attachment data.
    class_obexoffset_set(g_class, offsetof(t_jwind, obex));
    // These two are plain fields without accessors, read and written at their offsets.
    class_addattr(g_class, attr_offset_new("refcount", sym("long"), 0, nullptr, nullptr, offsetof(t_jwind, refcount)));
    class_addattr(g_class, attr_offset_new("active", sym("char"), 0, nullptr, nullptr, offsetof(t_jwind, active)));
    addOwners("hashorizscroll", "char");
    addOwners("hasvertscroll", "char");
    addAttr("hasgrow", "char", asMethod(&getHasGrow), asMethod(&setHasGrow));
    addAttr("hastitlebar", "char", asMethod(&getHasTitleBar), asMethod(&setHasTitleBar));
    addAttr("haszoom", "char", asMethod(&getFlag<&ZovTopLevelWindow::zoomButton>),
            asMethod(&setFlag<&ZovTopLevelWindow::zoomButton>));
    addAttr("hasminimize", "char", asMethod(&getFlag<&ZovTopLevelWindow::minimiseButton>),
            asMethod(&setFlag<&ZovTopLevelWindow::minimiseButton>));
    addAttr("hasclose", "char", asMethod(&getFlag<&ZovTopLevelWindow::closeButton>),
            asMethod(&setFlag<&ZovTopLevelWindow::closeButton>));
    addAttr("floating", "char", asMethod(&getFlag<&ZovTopLevelWindow::floating>),
            asMethod(&setFlag<&ZovTopLevelWindow::floating>));
    addAttr("ishud", "char", asMethod(&getFlag<&ZovTopLevelWindow::headsUp>),
            asMethod(&setFlag<&ZovTopLevelWindow::headsUp>));
    addAttr("fullscreen", "char", asMethod(&getFullScreen), asMethod(&setFullScreen));
    addAttr("zoomed", "char", asMethod(&getZoomed), asMethod(&setZoomedAttr));
    addAttr("minimized", "char", asMethod(&getMinimized), asMethod(&setMinimized));
    addAttr("size", "float64", asMethod(&getSize), asMethod(&setSize), 0, 2);
    addAttr("rect", "float64", asMethod(&getRect), asMethod(&setRect), 0, 4);
    addOwners("visible", "char");
    addOwners("title", "symbol");
    // Reads the owner field directly, so it gives null once the owner has been freed.
    class_addattr(g_class, attr_offset_new("assoc", sym("object"), kReadOnly, nullptr, nullptr, offsetof(t_jwind, owner)));
    class_addattr(g_class, attr_offset_new("commandtarget", sym("object"), 0, nullptr, asMethod(&setCommandTarget),
                                           offsetof(t_jwind, commandtarget)));
    addOwners("dirty", "char");
    addAttr("next", "object", asMethod(&getNext), nullptr, kReadOnly);
    addAttr("prev", "object", asMethod(&getPrev), nullptr, kReadOnly);
    addOwners("listwindow", "char");
    // Passed on to the owner like the others, but with the flag that bars setting by the user.
    addOwners("filepath", "symbol", ATTR_SET_OPAQUE_USER);
    addAttr("hasmenu", "char", asMethod(&getHasMenu), asMethod(&setHasMenu));
    addAttr("reallyhasmenu", "char", asMethod(&getReallyHasMenu), nullptr, kReadOnly);

    addMessage(asMethod(&jwindScrollTo), "scrollto");
    addMessage(asMethod(&jwindNotify), "notify");
    addMessage(asMethod(&jwindCloseMessage), "close");
    addMessage(asMethod(&jwindMinimize), "minimize");
    addMessage(asMethod(&jwindRestore), "restore");
    addMessage(asMethod(&jwindZoom), "zoomwindow");
    addMessage(asMethod(&jwindRefresh), "refresh");
    addMessage(asMethod(&bringToFront), "selectwindow");
    addMessage(asMethod(&jwindVis), "vis");
    addMessage(asMethod(&jwindUpdateComponent), "updatecomponent");
    addMessage(asMethod(&jwindInvis), "invis");
    addMessage(asMethod(&jwindGetRect), "getrect");
    addMessage(asMethod(&jwindSetRect), "setrect");
    addMessage(asMethod(&jwindImbed), "imbed");
    // The same handler under a second name: "retain" and "imbed" raise one counter, which
    // "release" lowers.
    addMessage(asMethod(&jwindImbed), "retain");
    addMessage(asMethod(&jwindRelease), "release");
    addMessage(asMethod(&jwindSave), "save");
    addMessage(asMethod(&jwindSaveAs), "saveas");
    addMessage(asMethod(&jwindFullscreen), "fullscreen");
    addMessage(asMethod(&jwindGetAssoc), "getassoc");
    addMessage(asMethod(&jwindGetOwner), "getowner");
    addMessage(asMethod(&jwindGetWind), "getwind");
    addMessage(asMethod(&jwindGetSysWind), "getsyswind");
    addMessage(asMethod(&jwindGetComponentPeer), "getcomponentpeer");
    addMessage(asMethod(&jwindRepaint), "repaint");
    addMessage(asMethod(&jwindScreenToCanvas), "screentocanvas");
    addMessage(asMethod(&jwindCanvasToScreen), "canvastoscreen");
    addMessage(asMethod(&jwindMoveIfOffDisplay), "moveifoffdisplay");
    addMessage(asMethod(&returnsOne), "focusonvis");
    addMessage(asMethod(&returnsOne), "paintsbackground");
    addMessage(asMethod(&jwindTopmost), "topmost");
    addMessage(asMethod(&classCloseAll), "closeall");
    addMessage(asMethod(&classWithNativeHandle), "withnativehandle");
    addMessage(asMethod(&classIterate), "iterate");
    addMessage(asMethod(&jwindMoveToMainScreen), "movetomainscreen");
    addMessage(asMethod(&bringToFront), "bringtofront");
    addMessage(asMethod(&jwindSendToBack), "sendtoback");
    addMessage(asMethod(&jwindSendToBack), "sendwindowtoback");
    addMessage(asMethod(&jwindSendBehind), "sendbehind");
    addMessage(asMethod(&jwindCanClose), "canclose");
    addMessage(asMethod(&jwindPreviousWindow), "previouswindow");
    addMessage(asMethod(&jwindNextWindow), "nextwindow");
    addMessage(asMethod(&jwindReference), "reference");
    addMessage(asMethod(&jwindReferenceEnable), "reference_enable");
    addOlderProtocol(g_class);
    // Registration comes last, when the attributes and messages are in place.
    class_register(sym("nobox"), g_class);
}

} // namespace zov::window

using namespace zov::window;

bool jwind_isactivenonfloatingwindow(juce::TopLevelWindow *window)
{
    auto *t = dynamic_cast<ZovTopLevelWindow *>(window);
    t_object *app = application();
    // The application's record decides, not the toolkit's idea of the active window, so the answer
    // stays the same while a floating window has the focus.
    return t && app && object_attr_getobj(app, sym("activenonfloatingwindow")) == t->windowObject();
}

bool jwind_isfloating(juce::TopLevelWindow *window)
{
    auto *t = dynamic_cast<ZovTopLevelWindow *>(window);
    return t && t->floating;
}

extern "C" {

t_object *jwind_getactive(void)
{
    // Here the toolkit is asked, not the application. The answer is null when no top-level window
    // is active or the active one is of another class.
    auto *t = dynamic_cast<ZovTopLevelWindow *>(juce::TopLevelWindow::getActiveTopLevelWindow());
    return t ? t->windowObject() : nullptr;
}

t_object *jwind_fromsyswind(void *native)
{
    // A null handle is refused before the search, which builds the map afresh for each call.
    if (!native)
        return nullptr;
    const std::unordered_map<void *, ZovTopLevelWindow *> byHandle = windowsByHandle();
    auto found = byHandle.find(native);
    return found == byHandle.end() ? nullptr : found->second->windowObject();
}

t_object *jwind_getnext(t_object *w) { return stepInOrder(w, 1); }
t_object *jwind_getprev(t_object *w) { return stepInOrder(w, -1); }

t_object *jwind_gettopwindow(void)
{
    const std::vector<t_jwind *> order = nativeOrder();
    return order.empty() ? nullptr : &order.front()->ob;
}

void jwind_checkactive(t_object *w)
{
    t_object *app = application();
    // Each record is cleared only if it names this window, so freeing a background window leaves
    // the active one alone. Without this the application would keep a pointer to a freed object.
    if (app && w && object_attr_getobj(app, sym("activewindow")) == w)
        object_attr_setobj(app, sym("activewindow"), nullptr);
    if (app && w && object_attr_getobj(app, sym("activenonfloatingwindow")) == w)
        object_attr_setobj(app, sym("activenonfloatingwindow"), nullptr);
}

/* Menus and pop-ups are the toolkit's temporary windows. */
void jwind_close_temporaries(void)
{
    // Asks for the message manager without creating it, so a call before the toolkit starts or
    // after it ends does not bring it up.
    if (juce::MessageManager::getInstanceWithoutCreating())
        juce::PopupMenu::dismissAllActiveMenus();
}

/* The toolkit draws text one way on Linux: every owned window repaints with the new engine. */
void jwind_setrenderingengine(long)
{
    for (t_object *w : liveWindowsFromTop())
        if (t_jwind *x = asWindow(w); x && x->owner && x->window)
            x->window->repaint();
}

void jwind_notifyprocessactive(long active)
{
    // An owner may close windows while handling the message, so each window is checked again just
    // before its turn.
    for (t_object *w : liveWindowsFromTop())
        if (t_jwind *x = asWindow(w); x && x->owner)
            object_method(x->owner, sym("processactive"), reinterpret_cast<void *>(static_cast<t_atom_long>(active)));
}

void jwind_setlockactivewindow(long lock) { zov::toolkit::Desktop::setActiveWindowLocked(lock != 0); }

void jwind_atbclick(t_object *w, long x, long y)
{
    t_jwind *j = asWindow(w);
    // Sent just to owners that have a method for it. The coordinates are widened to the size of a
    // pointer, which is how the message call passes whole numbers.
    if (j && j->window && j->owner && zgetfn(j->owner, sym("atbclick")))
        object_method(j->owner, sym("atbclick"), reinterpret_cast<void *>(static_cast<t_atom_long>(x)),
                      reinterpret_cast<void *>(static_cast<t_atom_long>(y)));
}

} // extern "C"

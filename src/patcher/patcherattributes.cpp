/* The attributes of the class "jpatcher": storage, custom getters and setters, and the
   attribute attributes the inspector reads, registered in one order.

   View-side attributes follow the views: "presentation" and "zoomfactor" are read from the
   first view and set on every view, "rect" read from and set on the first view; with no view
   the patcher keeps them. Rectangles, the grid, the zoom and the device width refuse
   non-finite numbers (-1): a NaN set by a message would otherwise be saved. "boguscolor" is
   process-wide and guarded: loading threads and the main thread both reach it. */
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/translationlookup.h"
#include "object/classes.h"
#include "kernel/appservices.h"
#include "object/notify.h"
#include "object/objects.h"
#include "patcher/parametercolours.h"
#include "patcher/patcher.h"
#include "patcher/patchernotify.h"
#include "patcher/workspace.h"
#include "patcher/patchertabs.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherseams.h"
#include "patcher/patchline.h"
#include "box/jbox.h"

using zov::asMethod;
using namespace zov::patcher;

namespace {

// All three values carry the bit 0x200. READONLY adds 0x2 to it and PRIVATE adds 0x100, so a test
// for 0x200 alone matches each of them.
enum : long { READONLY = 0x202, PRIVATE = 0x300, USER_CANNOT_SET = 0x200 };

using Getter = t_zov_err (*)(t_jpatcher *, void *, long *, t_atom **);
using Setter = t_zov_err (*)(t_jpatcher *, void *, long, t_atom *);

// One colour for the whole process, not one per patcher. The mutex sits beside the value it
// guards, and getBoguscolor and setBoguscolor hold it just long enough to copy the four
// components.
struct BogusColour {
    std::mutex lock;
    t_jrgba value{0.73, 0.62, 0.52, 0.35}; // guarded by lock
};
// The first caller creates the object, and C++ makes that initialisation run once even when two
// threads arrive together.
BogusColour &bogus()
{
    // Made with new and never deleted: no destructor runs at exit, so a thread still working then
    // finds the mutex and the colour intact.
    static BogusColour *b = new BogusColour;
    return *b;
}

// Each getter result passes through here, which readies *ac and *av for n atoms. The give helpers
// below return its error as it is and write atoms only after it succeeded.
t_zov_err giveAtoms(long n, long *ac, t_atom **av) { return zov::attr::prepareResult(n, ac, av); }

// A null object is a valid answer: the first object of an empty box list comes back as one object
// atom that holds null, not as an error or an empty result.
t_zov_err giveObject(void *o, long *ac, t_atom **av)
{
    if (t_zov_err e = giveAtoms(1, ac, av))
        return e;
    atom_setobj(*av, o);
    return ZOV_ERR_NONE;
}

t_zov_err giveLong(t_atom_long v, long *ac, t_atom **av)
{
    if (t_zov_err e = giveAtoms(1, ac, av))
        return e;
    atom_setlong(*av, v);
    return ZOV_ERR_NONE;
}

// Null is accepted and answered as the empty symbol, so getters can pass a field that was never
// set and the caller still gets a symbol it can read.
t_zov_err giveSymbol(t_symbol *s, long *ac, t_atom **av)
{
    if (t_zov_err e = giveAtoms(1, ac, av))
        return e;
    atom_setsym(*av, s ? s : names().empty);
    return ZOV_ERR_NONE;
}

// Reads n doubles in a row from v. Callers pass the address of the first member of a rectangle or
// colour with n = 4, so those structs must keep their four components as adjacent doubles in the
// order the atoms should have.
t_zov_err giveDoubles(const double *v, long n, long *ac, t_atom **av)
{
    if (t_zov_err e = giveAtoms(n, ac, av))
        return e;
    for (long i = 0; i < n; ++i)
        atom_setfloat(*av + i, v[i]);
    return ZOV_ERR_NONE;
}

// The view that speaks for the patcher. Where it returns null, getters and setters fall back to
// the field the patcher keeps itself.
t_object *firstView(t_jpatcher *x) { return static_cast<t_object *>(linklist_getindex(x->views, 0)); }

/* Every view, taken before the walk: a view told something may leave the list. */
std::vector<t_object *> allViews(t_jpatcher *x)
{
    const t_atom_long count = x->views ? linklist_getsize(x->views) : 0;
    // The clamp matters before the cast: a negative count turned into size_t would ask for an
    // enormous vector.
    std::vector<t_object *> views(static_cast<size_t>(count > 0 ? count : 0));
    // The vector already has count elements, so the list's pointers are written straight into its
    // storage. With no views the call is skipped and the result is empty.
    if (count > 0)
        linklist_makearray(x->views, reinterpret_cast<void **>(views.data()), count);
    return views;
}

/* Setters: 0, or -1 when an argument is missing. */
bool missing(long ac, t_atom *av, long needed = 1) { return !av || ac < needed; }

// Reads n atoms without checking that they exist, so callers test missing() first in the same
// condition and rely on || stopping there.
bool finiteAtoms(long n, t_atom *av)
{
    for (long i = 0; i < n; ++i)
        if (!std::isfinite(atom_getfloat(av + i)))
            return false;
    return true;
}

/* Getters */
t_zov_err getCount(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(linklist_getsize(x->boxes), ac, av); }

// Counts the boxes whose background flag is set, by walking the whole list. Both the foreground
// and the background count rest on it, so each read costs one pass over the boxes.
long backgroundBoxes(t_jpatcher *x)
{
    long n = 0;
    const t_atom_long count = linklist_getsize(x->boxes);
    for (t_atom_long i = 0; i < count; ++i) {
        auto *box = static_cast<t_object *>(linklist_getindex(x->boxes, i));
        // The class test must come before the cast: b_background exists only in objects that begin
        // with a t_jbox.
        if (box && class_is_box(object_class(box)) && reinterpret_cast<t_jbox *>(box)->b_background)
            ++n;
    }
    return n;
}
// Computed as the total minus the background boxes, so the two counts add up to "count": 10
// entries with 3 in the background give 7. An entry that is not a box falls on the foreground
// side.
t_zov_err getFgcount(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    return giveLong(linklist_getsize(x->boxes) - backgroundBoxes(x), ac, av);
}
t_zov_err getBgcount(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(backgroundBoxes(x), ac, av); }
t_zov_err getNumViews(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(linklist_getsize(x->views), ac, av); }
// Asks each view whether it owns its window and counts those that say yes. A view embedded in
// another window is therefore part of "numviews" but not of this number.
t_zov_err getNumWindowViews(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    static t_symbol *const owns = gensym("viewownswindow");
    long n = 0;
    for (t_object *view : allViews(x))
        if (object_attr_getlong(view, owns))
            ++n;
    return giveLong(n, ac, av);
}
t_zov_err getFirstObject(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(linklist_getindex(x->boxes, 0), ac, av); }
t_zov_err getLastObject(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    // Starts as null so that an empty list answers with a null object.
    void *last = nullptr;
    linklist_last(x->boxes, &last);
    return giveObject(last, ac, av);
}
t_zov_err getFirstLine(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(linklist_getindex(x->lines, 0), ac, av); }
t_zov_err getFirstView(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(firstView(x), ac, av); }

// Null and the empty symbol both mean "not set". Symbols are interned, so comparing the pointers
// is enough.
bool isEmpty(t_symbol *s) { return !s || s == names().empty; }

// Picks the first text that is not empty: what the associated object answers, then the title, then
// the patcher's name. If the name is missing too, giveSymbol turns it into the empty symbol.
t_zov_err getFulltitle(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    // The associated object (a window, a device) may title the patcher itself.
    static t_symbol *const titleassoc = gensym("titleassoc");
    if (x->assoc && hasMethod(x->assoc, titleassoc)) {
        t_symbol *text = nullptr;
        // The associated object writes its answer through the pointer. Leaving it null or empty
        // means it has no title to offer, and the patcher's own title is used.
        object_method(x->assoc, titleassoc, x, &text);
        if (!isEmpty(text))
            return giveSymbol(text, ac, av);
    }
    return giveSymbol(isEmpty(x->title) ? x->name : x->title, ac, av);
}
// Falls back to the title while no file name is set, so a read can return a text that setFilename
// never stored.
t_zov_err getFilename(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    return giveSymbol(isEmpty(x->filename) ? x->title : x->filename, ac, av);
}
t_zov_err getFilepath(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveSymbol(jpatcher_getfilepath(x), ac, av); }
t_zov_err getSaveFilepath(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    // The nearest file up the containing boxes: a subpatcher saves into its parent's file.
    for (t_jpatcher *p = x; p;) {
        t_symbol *path = jpatcher_getfilepath(p);
        if (!isEmpty(path))
            return giveSymbol(path, ac, av);
        // One step up: from the box that contains this patcher to the patcher that holds the box.
        // A patcher without a box, or a box without a patcher, makes p null and ends the loop with
        // the empty symbol as the answer.
        t_object *box = p->box;
        p = box ? asPatcher(jbox_get_patcher(box)) : nullptr;
    }
    return giveSymbol(names().empty, ac, av);
}
t_zov_err getPathname(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveSymbol(jpatcher_getpathname(x), ac, av); }
t_zov_err getFiletype(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveSymbol(jpatcher_getfiletype(x), ac, av); }
// An abstraction counts as not editable unless it was opened for editing, whatever its own flag
// says. With noedit 0 and abstraction 1 the answer is 1, and it becomes 0 once editedabstraction
// is set.
t_zov_err getNoedit(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    return giveLong(x->noedit || (x->abstraction && !x->editedabstraction), ac, av);
}
t_zov_err getDirty(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(jpatcher_getdirty(x), ac, av); }
// The first view's rectangle wins, since that is where the user moves and resizes. The stored
// defrect answers when there is no view.
t_zov_err getRect(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    static t_symbol *const rect = gensym("rect");
    if (t_object *view = firstView(x)) {
        double r[4] = {0, 0, 0, 0};
        // Fewer than four numbers from the view are not used: a partial rectangle would mix its
        // values with the zeros above.
        if (object_attr_getdouble_array(view, rect, 4, r) == 4)
            return giveDoubles(r, 4, ac, av);
    }
    return giveDoubles(&x->defrect.x, 4, ac, av);
}
t_zov_err getParent(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(jpatcher_getparentpatcher(x), ac, av); }
t_zov_err getTop(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveObject(jpatcher_get_toppatcher(x), ac, av); }
t_zov_err getZovclass(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveSymbol(object_classname(x), ac, av); }
// A top-level patcher has no parent and answers with the empty symbol, through giveSymbol's
// handling of null.
t_zov_err getParentclass(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    t_object *parent = jpatcher_getparentpatcher(x);
    return giveSymbol(parent ? object_classname(parent) : nullptr, ac, av);
}
t_zov_err getPresentation(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(jpatcher_getpresentation(x), ac, av); }
// The zoom belongs to the view while there is one. The patcher's zoomfactor answers only without a
// view, or when the view does not return exactly one number.
t_zov_err getZoom(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    static t_symbol *const zoom = gensym("zoomfactor");
    if (t_object *view = firstView(x)) {
        double z = 0;
        if (object_attr_getdouble_array(view, zoom, 1, &z) == 1)
            return giveDoubles(&z, 1, ac, av);
    }
    return giveDoubles(&x->zoomfactor, 1, ac, av);
}
t_zov_err getBoguscolor(t_jpatcher *, void *, long *ac, t_atom **av)
{
    // The colour is copied out under the lock and the atoms are made after it is released, so no
    // other code runs while the mutex is held and the four components come from the same write.
    t_jrgba c;
    {
        BogusColour &b = bogus();
        std::lock_guard<std::mutex> hold(b.lock);
        c = b.value;
    }
    return giveDoubles(&c.red, 4, ac, av);
}
// Until something has set the attribute, hastabrecord is 0 and the answer is 0, whatever the
// showontab field holds.
t_zov_err getShowontab(t_jpatcher *x, void *, long *ac, t_atom **av) { return giveLong(x->hastabrecord ? x->showontab : 0, ac, av); }

/* Setters */
t_zov_err setPresentation(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    // Any non-zero number means on. The function called here decides whether the views or the
    // patcher's own field take the value.
    jpatcher_setpresentation(x, atom_getlong(av) != 0);
    return ZOV_ERR_NONE;
}

t_zov_err setOpenInPresentation(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->openinpresentation = static_cast<char>(atom_getlong(av));
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

/* The title is at most 511 bytes, cut where no UTF-8 character is split. */
t_zov_err setTitle(t_jpatcher *x, void *, long ac, t_atom *av)
{
    char *text = nullptr;
    long size = 0;
    // text starts as null with size 0, which asks atom_gettext to allocate the buffer, so this
    // function owns it and frees it below. All the atoms are joined, so a title of several words
    // needs no quotes.
    if (ac > 0 && av && atom_gettext(ac, av, &size, &text, ATOM_GETTEXT_PLAIN_SYMBOLS) == ZOV_ERR_NONE && text) {
        size_t length = std::strlen(text);
        if (length > 511) {
            length = 511;
            // text[length] is the first byte to be dropped. While it is a continuation byte
            // (10xxxxxx) the cut would fall inside a character, so it moves back to that
            // character's lead byte. A three-byte character at bytes 509 to 511 moves the cut from
            // 511 to 509 and is left out whole.
            while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
                --length;
            text[length] = 0;
        }
        x->title = gensym(text);
    } else {
        // No arguments, or atoms that give no text, clear the title. This setter does not refuse
        // an empty call as most others here do.
        x->title = names().empty;
    }
    // Stands after both branches, so a buffer that was allocated before the conversion failed is
    // released as well. gensym keeps its own copy of the characters, so the title does not depend
    // on it.
    sysmem_freeptr(text);
    jpatcher_patchernotify(x, names().title);
    return ZOV_ERR_NONE;
}

t_zov_err setFilename(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->filename = atom_getsym(av);
    return ZOV_ERR_NONE;
}

// Works in one direction: a non-zero value marks the patcher, and zero is accepted without
// clearing anything. Clearing is the work of jpatcher_allowedit_fun.
t_zov_err setNoedit(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    if (atom_getlong(av)) {
        long ignored = 0;
        // The flag is set by the callback on each patcher the traversal visits, not on x directly
        // here.
        jpatcher_traverse(x, asMethod(&jpatcher_noedit_fun), nullptr, &ignored);
    }
    return ZOV_ERR_NONE;
}

// A null object is refused like a missing argument, so the collective cannot be cleared through
// this attribute. Compare setProject, where null is a valid value.
t_zov_err setCollective(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av) || !atom_getobj(av))
        return ZOV_ERR_GENERIC;
    jpatcher_setcoll(x, static_cast<t_object *>(atom_getobj(av)));
    return ZOV_ERR_NONE;
}

// Reports success and changes nothing, so code that writes back a list of attributes does not stop
// at this one. refuseSet below is the opposite: it returns an error.
t_zov_err setDirty(t_jpatcher *, void *, long, t_atom *) { return ZOV_ERR_NONE; }

/* The containing box and the controller are set only while the patcher is made: the default
   field setter would let code put any pointer there, leaking the controller the patcher frees
   or freeing another's object in its place. */
t_zov_err refuseSet(t_jpatcher *, void *, long, t_atom *) { return ZOV_ERR_GENERIC; }

/* Set by a file, a message or an undone edit alike: the tab list follows at once. */
t_zov_err setShowRootOnTab(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    jpatcher_set_showrootpatcherontab(x, atom_getlong(av) != 0);
    return ZOV_ERR_NONE;
}

t_zov_err setBglocked(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    // Stored before the notification, so a listener that reads the attribute back sees the new
    // value.
    x->bglocked = atom_getlong(av) != 0;
    jpatcher_patchernotify(x, gensym("bglocked"));
    return ZOV_ERR_NONE;
}

// Writes count adjacent doubles starting at field. Callers check the number of atoms and that they
// are finite beforehand, so a refused set leaves the old rectangle whole instead of half replaced.
void storeDoubles(double *field, long count, t_atom *av)
{
    for (long i = 0; i < count; ++i)
        field[i] = atom_getfloat(av + i);
}

// The arguments are checked before a view is looked for, so the same input is refused with and
// without a view.
t_zov_err setRect(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av, 4) || !finiteAtoms(4, av))
        return ZOV_ERR_GENERIC;
    // With a view, its own setter does the work and its error is returned. defrect is not touched
    // here, so the two can differ while a view is open.
    if (t_object *view = firstView(x))
        return object_attr_setvalueof(view, gensym("rect"), 4, av);
    storeDoubles(&x->defrect.x, 4, av);
    return ZOV_ERR_NONE;
}

// Writes the stored rectangle even while views are open, and moves none of them. "rect" is the
// attribute that reaches a view.
t_zov_err setDefrect(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av, 4) || !finiteAtoms(4, av))
        return ZOV_ERR_GENERIC;
    storeDoubles(&x->defrect.x, 4, av);
    return ZOV_ERR_NONE;
}

t_zov_err setOpenrect(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av, 4) || !finiteAtoms(4, av))
        return ZOV_ERR_GENERIC;
    storeDoubles(&x->openrect.x, 4, av);
    // A device size other than 0 replaces the size just stored, while the position stays as given.
    // With devicewidth 320 and deviceheight 0, setting 10 20 800 600 stores 10 20 320 600.
    if (x->devicewidth != 0)
        x->openrect.width = x->devicewidth;
    if (x->deviceheight != 0)
        x->openrect.height = x->deviceheight;
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

// Stores the width and asks for a redraw. openrect is not rewritten here: the device width is
// applied to it when setOpenrect runs.
t_zov_err setDevicewidth(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av) || !finiteAtoms(1, av))
        return ZOV_ERR_GENERIC;
    x->devicewidth = atom_getfloat(av);
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

// No arguments, or an atom without an object, pass null on, so an empty set is a valid call and
// not an error.
t_zov_err setProject(t_jpatcher *x, void *, long ac, t_atom *av)
{
    jpatcher_setproject(x, ac > 0 && av ? static_cast<t_object *>(atom_getobj(av)) : nullptr);
    return ZOV_ERR_NONE;
}

/* Colours: missing components are red, green, blue 0 and alpha 1. */
t_jrgba &colourAt(t_jpatcher *x, std::size_t offset) { return *reinterpret_cast<t_jrgba *>(reinterpret_cast<char *>(x) + offset); }

// Tells two audiences: the patcher's own notification, and object_notify with a pointer to the new
// colour for whatever is attached to the patcher object. The colour is stored first, so both see
// it.
t_zov_err setLockedBg(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    atomstojrgba(ac, av, &x->locked_bgcolor);
    jpatcher_patchernotify(x, gensym("locked_bgcolor"));
    object_notify(x, gensym("locked_bgcolor"), &x->locked_bgcolor);
    return ZOV_ERR_NONE;
}

// Needs at least red, green and blue, where the other colour setters accept a single component.
// The notification goes out as "bgcolor", not under the attribute's own name, so a listener must
// compare with that.
t_zov_err setEditingBg(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av, 3))
        return ZOV_ERR_GENERIC;
    atomstojrgba(ac, av, &x->editing_bgcolor);
    jpatcher_patchernotify(x, gensym("bgcolor"));
    return ZOV_ERR_NONE;
}

// The setter signature has no room for saying which colour is meant, so the byte offset is a
// template argument and each cord colour gets its own instance. The offset must be that of a
// t_jrgba field in t_jpatcher.
template <std::size_t Offset>
t_zov_err setCordColour(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    atomstojrgba(ac, av, &colourAt(x, Offset));
    // Cords take these colours as their defaults, so each line is told of the change instead of
    // the patcher being redrawn once.
    jpatcher_updatelines(x);
    return ZOV_ERR_NONE;
}

// The same scheme as setCordColour, but inlets and outlets are drawn with the boxes, so a redraw
// is enough and no cord is notified.
template <std::size_t Offset>
t_zov_err setIoColour(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    atomstojrgba(ac, av, &colourAt(x, Offset));
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

t_zov_err setBoguscolor(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    // Parsed into a local before locking, and the inner scope releases the lock before the
    // notification. The mutex is not recursive: a listener that read "boguscolor" while it was
    // still held would deadlock.
    t_jrgba c;
    atomstojrgba(ac, av, &c);
    {
        BogusColour &b = bogus();
        std::lock_guard<std::mutex> hold(b.lock);
        b.value = c;
    }
    jpatcher_patchernotify(x, names().redraw);
    return ZOV_ERR_NONE;
}

// One number sets both directions: 15 gives a grid of 15 by 15, and 15 20 gives 15 by 20. Only the
// one or two atoms that are used are tested for being finite; later ones are ignored.
t_zov_err setGridsize(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av) || !finiteAtoms(ac > 1 ? 2 : 1, av))
        return ZOV_ERR_GENERIC;
    const double w = atom_getfloat(av);
    jpatcher_setgridsize(x, w, ac > 1 ? atom_getfloat(av + 1) : w);
    return ZOV_ERR_NONE;
}

// Writes 0 or 1 into the char field at Offset and names it in the notification. Any offset other
// than that of enablehscroll is announced as "enablevscroll", so a third field would need its own
// name here.
template <std::size_t Offset>
t_zov_err setScrollFlag(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    reinterpret_cast<char *>(x)[Offset] = atom_getlong(av) != 0;
    jpatcher_patchernotify(x, gensym(Offset == offsetof(t_jpatcher, enablehscroll) ? "enablehscroll" : "enablevscroll"));
    return ZOV_ERR_NONE;
}

// Reduces any non-zero number to 1 in a char field and tells nobody. It suits flags that are read
// later, not those whose change must show at once.
template <std::size_t Offset>
t_zov_err setOnOff(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    reinterpret_cast<char *>(x)[Offset] = atom_getlong(av) != 0;
    return ZOV_ERR_NONE;
}

/* Object boxes take their text margins from "tallnewobj": each keeps its rectangle, redraws,
   and its cords follow. */
t_zov_err setTallnewobj(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->tallnewobj = atom_getlong(av) != 0;
    static t_symbol *const newobj = gensym("newobj");
    static t_symbol *const updatemargins = gensym("updatetextmargins");
    static t_symbol *const linechanged = gensym("linechanged");
    BoxWalk walk(x);
    // Telling a box may run code that removes boxes or the patcher itself. The size and
    // patcherGone() are therefore asked again before each step, and a null box is skipped.
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i) {
        t_object *box = walk.box(i);
        if (!box || object_classname(box) != newobj)
            continue;
        auto *b = reinterpret_cast<t_jbox *>(box);
        // A copy, not a reference: the box may resize itself while it updates its margins, and the
        // old rectangle is put back afterwards.
        const t_rect rect = b->b_patching_rect;
        object_method(box, updatemargins, x);
        b->b_patching_rect = rect;
        jbox_redraw(b);
        // The cords are told last, once the rectangle is back in place, so they work out their
        // ends from the final position.
        for (t_jpatchline *line : linesOfBox(x, box))
            jpatcher_linenotify(x, reinterpret_cast<t_object *>(line), linechanged);
    }
    return ZOV_ERR_NONE;
}

t_zov_err setBoxAnimateTime(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    const t_atom_long v = atom_getlong(av);
    // Clamped while still a t_atom_long and narrowed afterwards, so a huge number cannot wrap on
    // its way to 32 bits. -5 becomes 0 and 25000 becomes 10000.
    x->boxanimatetime = static_cast<int32_t>(v < 0 ? 0 : v > 10000 ? 10000 : v);
    return ZOV_ERR_NONE;
}

t_zov_err setToolbarid(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    t_symbol *s = atom_getsym(av);
    // Setting the same toolbar again ends here, so the status bar stays as it is and nobody is
    // notified.
    if (s == x->toolbarid)
        return ZOV_ERR_NONE;
    x->toolbarid = s;
    // A toolbar that shows no status bar (flags bit 0 clear), or none at all, hides the
    // status bar the patcher left to its toolbar (2).
    bool hides = isEmpty(s);
    if (!hides) {
        const long flags = patcherSeams().toolbarFlags(s);
        // A negative result hides nothing, and the sign must be tested first because -1 also has
        // bit 0 set. Flags 2 hide the bar and flags 3 leave it.
        hides = flags >= 0 && !(flags & 1);
    }
    // Only the value 2 is changed. A status bar that was set to 0 or 1 outright keeps that setting
    // whichever toolbar is chosen.
    if (hides && x->statusbarvisible == 2)
        x->statusbarvisible = 0;
    jpatcher_patchernotify(x, gensym("toolbarid"));
    return ZOV_ERR_NONE;
}

t_zov_err setZoom(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av) || !finiteAtoms(1, av))
        return ZOV_ERR_GENERIC;
    static t_symbol *const zoom = gensym("zoomfactor");
    // Taken once and used for both decisions: the patcher's field is written only when there is no
    // view, otherwise each view gets the zoom and the field stays as it was.
    const std::vector<t_object *> views = allViews(x);
    if (views.empty())
        x->zoomfactor = atom_getfloat(av);
    for (t_object *view : views)
        object_attr_setfloat(view, zoom, atom_getfloat(av));
    return ZOV_ERR_NONE;
}

t_zov_err setShowontab(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    x->showontab = atom_getlong(av) != 0;
    // Set together with the value, and before the change is announced: without it getShowontab
    // would still answer 0 to whoever reads the attribute in response. An explicit 0 sets it too.
    x->hastabrecord = 1;
    zov::patcher::showOnTabChanged(x);
    return ZOV_ERR_NONE;
}

// Serves "description" and "tags". The symbol goes into the patcher's field and, when the patcher
// has a snippet dictionary, its text goes there too, so the two agree.
template <std::size_t Offset>
t_zov_err setSnippetText(t_jpatcher *x, void *, long ac, t_atom *av)
{
    if (missing(ac, av))
        return ZOV_ERR_GENERIC;
    t_symbol *s = atom_getsym(av);
    *reinterpret_cast<t_symbol **>(reinterpret_cast<char *>(x) + Offset) = s;
    if (x->snippetinfo) {
        t_symbol *key = gensym(Offset == offsetof(t_jpatcher, description) ? "description" : "tags");
        // The old entry is removed before the new text is appended, so the key is replaced and not
        // added a second time. Any offset other than that of description selects "tags".
        dictionary_deleteentry(x->snippetinfo, key);
        dictionary_appendstring(x->snippetinfo, key, s->s_name);
    }
    return ZOV_ERR_NONE;
}

// The workspace keeps its own client list; the flag is what showing the patcher reads.
t_zov_err setWorkspacedisabled(t_jpatcher *x, void *, long ac, t_atom *av)
{
    // No arguments count as 0, so an empty set enables the workspace. The flag is stored before
    // the patcher is added to or removed from the client list.
    x->workspacedisabled = ac > 0 && av && atom_getlong(av) != 0;
    t_zovworkspace *ws = zovworkspace_getglobal();
    if (x->workspacedisabled)
        zovworkspace_removeclient(ws, &x->ob);
    else
        zovworkspace_addclient(ws, &x->ob);
    return ZOV_ERR_NONE;
}

// Hands over to setGlobalName, which differs from this name only in one capital letter, and
// returns its result. An empty set passes null.
t_zov_err setGlobalname(t_jpatcher *x, void *, long ac, t_atom *av)
{
    return setGlobalName(x, ac > 0 && av ? atom_getsym(av) : nullptr);
}

/* The computed "enumvals" of "subpatcher_template": the preferences' template names. */
t_zov_err getTemplateNames(t_object *, void *, long *ac, t_atom **av)
{
    long count = 0;
    t_atom *names = nullptr;
    // A failed lookup and an empty list are treated alike: the answer is zero atoms, so the menu
    // is empty and the read itself does not fail.
    if (patcherSeams().templateNames(&count, &names) != ZOV_ERR_NONE || count <= 0) {
        sysmem_freeptr(names);
        return giveAtoms(0, ac, av);
    }
    // The atoms are copied into the caller's result, so the list from the preferences can be freed
    // on each path, including when the result could not be prepared.
    const t_zov_err e = giveAtoms(count, ac, av);
    if (e == ZOV_ERR_NONE)
        for (long i = 0; i < count; ++i)
            (*av)[i] = names[i];
    sysmem_freeptr(names);
    return e;
}

// The attribute functions take a long offset. The argument can also be an array element, as in
// FIELD(pinned[2]).
#define FIELD(f) static_cast<long>(offsetof(t_jpatcher, f))

/* The patcher's own attributes, in registration order (the style colours describe themselves). */
std::vector<t_symbol *> &ownAttributes()
{
    // Filled by addAttr and addArray as the class is built and read once in
    // addLastPatcherAttributes to hide what the inspector does not show. An attribute added to the
    // class in another way is missing here and keeps its visibility.
    static std::vector<t_symbol *> own;
    return own;
}

// With an offset the attribute has a field in t_jpatcher, and a null getter or setter leaves the
// default access to it. With -1 it has no storage of its own and depends on the functions given.
// The default is -1 because 0 is a valid offset.
void addAttr(t_class *c, const char *name, const char *type, long flags, Getter get, Setter set, long offset = -1)
{
    ownAttributes().push_back(gensym(name));
    method g = get ? asMethod(get) : nullptr;
    method s = set ? asMethod(set) : nullptr;
    t_object *a = offset >= 0 ? attr_offset_new(name, gensym(type), flags, g, s, offset)
                              : attribute_new(name, gensym(type), flags, g, s);
    class_addattr(c, a);
}

// For attributes whose field can be read directly. A setter is passed only when storing needs
// more, such as a check, a limit or a notification.
void addField(t_class *c, const char *name, const char *type, long offset, long flags = 0, Setter set = nullptr)
{
    addAttr(c, name, type, flags, nullptr, set, offset);
}

// For fixed-size groups of doubles, such as rectangles, colours and the grid. The name is recorded
// here too, because this function does not go through addAttr.
void addArray(t_class *c, const char *name, long size, long offset, Setter set, Getter get = nullptr)
{
    ownAttributes().push_back(gensym(name));
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), size, 0, get ? asMethod(get) : nullptr,
                                           set ? asMethod(set) : nullptr, 0, offset));
}

// Attaches one symbol to an attribute that is already in the class. The atom is a local whose
// address is passed for the length of the call.
void symbolAttrAttr(t_class *c, const char *name, const char *key, const char *value)
{
    t_atom a = zov::symbolAtom(gensym(value));
    class_attr_addattr_atoms(c, name, key, gensym("symbol"), 0, 1, &a);
}

void longAttrAttr(t_class *c, const char *name, const char *key, long value)
{
    t_atom a = zov::longAtom(value);
    class_attr_addattr_atoms(c, name, key, gensym("long"), 0, 1, &a);
}

/* What the inspector reads of one attribute; an empty text leaves that attribute attribute out. */
enum Saving { NOSAVE, SELFSAVE, SAVE, SAVE_AND_SELFSAVE };
// One row of the tables below. Texts that do not apply must be "" and not null, because describe
// reads the first character of each to decide whether to write it.
struct Description {
    const char *name;
    const char *category;
    const char *label;
    const char *style;
    bool basic;
    // Chooses between the marks "save" and "selfsave". SAVE_AND_SELFSAVE gives both, and NOSAVE
    // gives neither.
    Saving saving;
    const char *defaultKey; // "default" or "defaultname"
    // Text that is parsed into atoms, so "0.88 0.88 0.86 1." becomes four numbers. It is read only
    // when defaultKey is not empty.
    const char *defaultValue;
    bool paint;
    // Parsed like defaultValue, with quotes around an entry that contains a space. The list for
    // "fontface" has four entries, and counted from 0 its "bold italic" is number 3.
    const char *enumvals;
};

// Shown in the inspector, in registration order.
const Description kShown[] = {
    {"openinpresentation", "View", "Open in Presentation", "onoff", true, SELFSAVE, "", "", false, ""},
    {"title", "Description", "Title", "", false, SELFSAVE, "", "", false, ""},
    {"filepath", "Description", "File Path", "", false, SELFSAVE, "", "", false, ""},
    {"openrect", "View", "Fixed Initial Window Location", "rect", false, SELFSAVE, "", "", false, ""},
    {"locked_bgcolor", "Color", "Locked Background Color", "rgba", true, SELFSAVE, "defaultname", "0.88 0.88 0.86 1.", false, ""},
    {"editing_bgcolor", "Color", "Unlocked Background Color", "rgba", false, SELFSAVE, "defaultname", "0.88 0.88 0.86 1.", false, ""},
    {"gridsize", "Editing", "Grid Size", "", false, SELFSAVE, "", "", false, ""},
    {"gridonopen", "View", "Show Grid on Open", "onoff", false, SELFSAVE, "", "", false, ""},
    {"gridsnaponopen", "View", "Snap to Grid on Open", "onoff", false, SELFSAVE, "", "", false, ""},
    {"objectsnaponopen", "View", "Snap to Objects on Open", "onoff", false, SELFSAVE, "", "", false, ""},
    {"defaultfocusbox", "View", "Default Focus Box", "text_onesymbol", false, SELFSAVE, "", "", false, ""},
    {"enablehscroll", "View", "Show Horizontal Scrollbar", "onoff", true, SELFSAVE, "", "", false, ""},
    {"enablevscroll", "View", "Show Vertical Scrollbar", "onoff", true, SELFSAVE, "", "", false, ""},
    {"boxanimatetime", "Editing", "Box Animate Time", "", false, SELFSAVE, "", "", false, ""},
    {"fontname", "Font", "Default Font Name", "font", true, SELFSAVE, "", "", true, ""},
    {"fontface", "Font", "Default Font Style", "enumindex", true, SELFSAVE, "", "", true, "regular bold italic \"bold italic\""},
    {"fontsize", "Font", "Default Font Size", "enum", true, SELFSAVE, "", "", true, "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72"},
    {"toolbarvisible", "View", "Show Toolbar on Open", "onoff", true, SELFSAVE, "", "", false, ""},
    {"lefttoolbarpinned", "View", "Pin Left Toolbar on Open", "enumindex", false, SELFSAVE, "", "", false, "\"last saved\" pin unpin"},
    {"toptoolbarpinned", "View", "Pin Top Toolbar on Open", "enumindex", false, SELFSAVE, "", "", false, "\"last saved\" pin unpin"},
    {"righttoolbarpinned", "View", "Pin Right Toolbar on Open", "enumindex", false, SELFSAVE, "", "", false, "\"last saved\" pin unpin"},
    {"bottomtoolbarpinned", "View", "Pin Bottom Toolbar on Open", "enumindex", false, SELFSAVE, "", "", false, "\"last saved\" pin unpin"},
    {"tallnewobj", "Editing", "Tall Object Box", "onoff", true, SELFSAVE, "default", "0", false, ""},
    {"subpatcher_template", "Editing", "Subpatcher Template", "enum", false, SELFSAVE, "", "", false, ""},
    {"showontab", "View", "Show on Parent Patcher Tab", "onoff", false, SELFSAVE, "", "", false, ""},
    {"description", "Description", "Description", "text_onesymbol", false, SAVE, "", "", false, ""},
    {"digest", "Description", "Digest", "text_onesymbol", false, SAVE, "", "", false, ""},
    {"tags", "Description", "Tags", "text_onesymbol", false, SAVE, "", "", false, ""},
    {"workspacedisabled", "Editing", "Disable Workspace", "onoff", false, SELFSAVE, "", "", false, ""},
    {"globalpatchername", "Description", "Global Patcher Name", "", false, SAVE_AND_SELFSAVE, "", "", false, ""},
    {"isolateaudio", "Editing", "Isolate Start and Stop of Patcher Audio", "onoff", false, SELFSAVE, "", "", false, ""},
};

// Hidden from the inspector but labelled, for inspectors that list hidden attributes.
const Description kLabelledHidden[] = {
    {"devicewidth", "View", "Device Width", "", false, NOSAVE, "", "", false, ""},
    {"default_plcolor", "Color", "Default Patchline Color", "rgba", false, NOSAVE, "default", ".8 .8 .8 .9", false, ""},
    {"default_sigplcolor", "Color", "Default Signal Patchline Color", "rgba", false, NOSAVE, "defaultname", "0.854 1. 0.514 1.", false, ""},
    {"default_matrixplcolor", "Color", "Default Matrix Patchline Color", "rgba", false, NOSAVE, "defaultname", "0.5 0.9 .5 1.", false, ""},
    {"locked_iocolor", "Color", "Locked Inlet Outlet Color", "rgba", false, NOSAVE, "defaultname", ".45 .45 .45 1.", false, ""},
    {"unlocked_iocolor", "Color", "Unlocked Inlet Outlet Color", "rgba", false, NOSAVE, "defaultname", ".33 .33 .33 1.", false, ""},
    {"boguscolor", "Color", "Bogus Object Color", "rgba", false, NOSAVE, "defaultname", "0.73 0.62 0.52 0.35", false, ""},
    {"toolbarid", "View", "Toolbar ID", "", false, NOSAVE, "", "", false, ""},
    {"inlettargetwidth", "", "Inlet/Outlet Width", "", false, NOSAVE, "", "", true, ""},
    {"inletscaleratio", "", "Inlet/Outlet Scale Ratio", "", false, NOSAVE, "", "", true, ""},
    {"inletinset", "", "Inlet/Outlet Inset", "", false, NOSAVE, "", "", true, ""},
    {"showrootpatcherontab", "", "Show Root Patcher on Tab", "onoff", false, NOSAVE, "", "", false, ""},
    {"newviewdisabled", "", "", "", false, NOSAVE, "default", "0", false, ""},
};

// Turns one row into attribute attributes and skips what is empty or false. The row for
// "newviewdisabled" produces nothing but a "default" of 0. The attribute must be in the class
// already, as it is looked up by name.
void describe(t_class *c, const Description &d)
{
    if (*d.category)
        symbolAttrAttr(c, d.name, "category", d.category);
    if (*d.label) {
        /* in the interface language chosen at start-up, which is read before the class registers */
        t_atom label = zov::symbolAtom(gensym_tr(d.label));
        // Built by hand instead of through symbolAttrAttr, which would store the untranslated
        // text. Category and style are stored as written.
        class_attr_addattr_atoms(c, d.name, "label", gensym("symbol"), 0, 1, &label);
    }
    if (*d.style)
        symbolAttrAttr(c, d.name, "style", d.style);
    if (d.basic)
        longAttrAttr(c, d.name, "basic", 1);
    if (d.saving == SELFSAVE || d.saving == SAVE_AND_SELFSAVE)
        longAttrAttr(c, d.name, "selfsave", 1);
    if (d.saving == SAVE || d.saving == SAVE_AND_SELFSAVE)
        longAttrAttr(c, d.name, "save", 1);
    if (*d.defaultKey)
        class_attr_addattr_parse(c, d.name, d.defaultKey, gensym("atom"), 0, d.defaultValue);
    if (d.paint)
        longAttrAttr(c, d.name, "paint", 1);
    if (*d.enumvals)
        class_attr_addattr_parse(c, d.name, "enumvals", gensym("atom"), 0, d.enumvals);
}

// Compares symbols, so the row's name is interned for each test. The linear search runs once per
// attribute while the class is registered, not when attributes are read.
bool shown(t_symbol *name)
{
    for (const Description &d : kShown)
        if (gensym(d.name) == name)
            return true;
    return false;
}

} // namespace

namespace zov::patcher {

/* The attributes up to "noedit"; the class adds "noedit" and "allowedit" as messages next. */
void addPatcherAttributes(t_class *c)
{
    // Guarded twice: by the flags, and by a setter that returns an error should a set get past
    // them.
    addField(c, "box", "object", FIELD(box), READONLY, &refuseSet);
    addField(c, "locked", "char", FIELD(locked), USER_CANNOT_SET);
    // Registered without a field even though t_jpatcher has one: a direct read would miss the
    // view's state. The same holds for "rect" and "zoomfactor".
    addAttr(c, "presentation", "char", 0, &getPresentation, &setPresentation);
    addField(c, "openinpresentation", "char", FIELD(openinpresentation), 0, &setOpenInPresentation);
    addAttr(c, "count", "long", READONLY, &getCount, nullptr);
    addAttr(c, "fgcount", "long", READONLY, &getFgcount, nullptr);
    addAttr(c, "bgcount", "long", READONLY, &getBgcount, nullptr);
    addAttr(c, "numviews", "long", READONLY, &getNumViews, nullptr);
    addAttr(c, "numwindowviews", "long", READONLY, &getNumWindowViews, nullptr);
    addAttr(c, "firstobject", "object", READONLY, &getFirstObject, nullptr);
    addAttr(c, "lastobject", "object", READONLY, &getLastObject, nullptr);
    addAttr(c, "firstline", "object", READONLY, &getFirstLine, nullptr);
    addAttr(c, "firstview", "object", READONLY, &getFirstView, nullptr);
    addField(c, "title", "symbol", FIELD(title), 0, &setTitle);
    addAttr(c, "fulltitle", "symbol", READONLY, &getFulltitle, nullptr);
    addField(c, "name", "symbol", FIELD(name), READONLY);
    addAttr(c, "filename", "symbol", 0, &getFilename, &setFilename);
    addField(c, "abstraction", "char", FIELD(abstraction));
    addField(c, "editedabstraction", "char", FIELD(editedabstraction));
    addAttr(c, "filepath", "symbol", READONLY, &getFilepath, nullptr);
    addField(c, "vol", "long", FIELD(vol), READONLY);
    addAttr(c, "savefilepath", "symbol", READONLY, &getSaveFilepath, nullptr);
    // 0x302 is READONLY and PRIVATE combined (0x202 | 0x300).
    addAttr(c, "pathname", "symbol", 0x302, &getPathname, nullptr);
    addField(c, "fileversion", "long", FIELD(fileversion));
    addAttr(c, "noedit", "char", 0, &getNoedit, &setNoedit);
}

/* The attributes after "allowedit", up to "globalpatchername"; the style colours come next. */
void addMorePatcherAttributes(t_class *c)
{
    addField(c, "collective", "object", FIELD(collective), 0, &setCollective);
    addField(c, "cansave", "char", FIELD(cansave), READONLY);
    // Has no field: each read asks jpatcher_getdirty, and a set is accepted and ignored.
    addAttr(c, "dirty", "char", USER_CANNOT_SET, &getDirty, &setDirty);
    addField(c, "bglocked", "char", FIELD(bglocked), 0, &setBglocked);
    addAttr(c, "rect", "float64", 0, &getRect, &setRect);
    // Exposes the stored rectangle itself, while "rect" above prefers the first view's. Without a
    // view both name the same four numbers.
    addArray(c, "defrect", 4, FIELD(defrect), &setDefrect);
    addArray(c, "openrect", 4, FIELD(openrect), &setOpenrect);
    addField(c, "devicewidth", "float64", FIELD(devicewidth), 0, &setDevicewidth);
    addField(c, "deviceheight", "float64", FIELD(deviceheight), PRIVATE);
    addAttr(c, "parentpatcher", "object", READONLY, &getParent, nullptr);
    addAttr(c, "toppatcher", "object", READONLY, &getTop, nullptr);
    addAttr(c, "zovclass", "symbol", READONLY, &getZovclass, nullptr);
    addAttr(c, "parentclass", "symbol", READONLY, &getParentclass, nullptr);
    addField(c, "controller", "object", FIELD(controller), READONLY, &refuseSet);
    addField(c, "classnamespace", "symbol", FIELD(classnamespace), PRIVATE);
    addAttr(c, "filetype", "symbol", READONLY, &getFiletype, nullptr);
    addField(c, "project", "object", FIELD(project), 0, &setProject);
    addArray(c, "locked_bgcolor", 4, FIELD(locked_bgcolor), &setLockedBg);
    addArray(c, "editing_bgcolor", 4, FIELD(editing_bgcolor), &setEditingBg);
    // The field is named twice, once for the default read and once for the setter's template
    // argument. The two must match, or a set would change a different colour from the one that is
    // read back.
    addArray(c, "default_plcolor", 4, FIELD(default_plcolor), &setCordColour<offsetof(t_jpatcher, default_plcolor)>);
    addArray(c, "default_sigplcolor", 4, FIELD(default_sigplcolor),
             &setCordColour<offsetof(t_jpatcher, default_sigplcolor)>);
    addArray(c, "default_matrixplcolor", 4, FIELD(default_matrixplcolor),
             &setCordColour<offsetof(t_jpatcher, default_matrixplcolor)>);
    addArray(c, "locked_iocolor", 4, FIELD(locked_iocolor), &setIoColour<offsetof(t_jpatcher, locked_iocolor)>);
    addArray(c, "unlocked_iocolor", 4, FIELD(unlocked_iocolor), &setIoColour<offsetof(t_jpatcher, unlocked_iocolor)>);
    // No offset, since the colour is shared by all patchers and is not part of t_jpatcher.
    addAttr(c, "boguscolor", "float64", 0, &getBoguscolor, &setBoguscolor);
    addArray(c, "gridsize", 2, FIELD(gridsize), &setGridsize);
    addField(c, "gridonopen", "char", FIELD(gridonopen));
    addField(c, "gridsnaponopen", "char", FIELD(gridsnaponopen));
    addField(c, "objectsnaponopen", "char", FIELD(objectsnaponopen));
    addField(c, "defaultfocusbox", "symbol", FIELD(defaultfocusbox));
    addField(c, "enablehscroll", "char", FIELD(enablehscroll), 0, &setScrollFlag<offsetof(t_jpatcher, enablehscroll)>);
    addField(c, "enablevscroll", "char", FIELD(enablevscroll), 0, &setScrollFlag<offsetof(t_jpatcher, enablevscroll)>);
    addField(c, "boxanimatetime", "int32", FIELD(boxanimatetime), 0, &setBoxAnimateTime);
    addField(c, "fontname", "symbol", FIELD(fontname));
    addField(c, "fontface", "int32", FIELD(fontface));
    addField(c, "fontsize", "float64", FIELD(fontsize));
    addField(c, "statusbarvisible", "char", FIELD(statusbarvisible));
    addField(c, "toolbarvisible", "char", FIELD(toolbarvisible), 0, &setOnOff<offsetof(t_jpatcher, toolbarvisible)>);
    // The four flags share one array, in the order left, top, right, bottom. The tables offer
    // "last saved", pin and unpin for each, which are the values 0, 1 and 2.
    addField(c, "lefttoolbarpinned", "char", FIELD(pinned[0]));
    addField(c, "toptoolbarpinned", "char", FIELD(pinned[1]));
    addField(c, "righttoolbarpinned", "char", FIELD(pinned[2]));
    addField(c, "bottomtoolbarpinned", "char", FIELD(pinned[3]));
    addField(c, "toolbars_unpinned_last_save", "char", FIELD(toolbars_unpinned_last_save));
    addField(c, "tallnewobj", "char", FIELD(tallnewobj), 0, &setTallnewobj);
    addField(c, "subpatcher_template", "symbol", FIELD(subpatcher_template));
    // Its setter may also change statusbarvisible, so the order in which the two are set matters:
    // a 2 stored after the toolbar was chosen is not turned into 0.
    addField(c, "toolbarid", "symbol", FIELD(toolbarid), 0, &setToolbarid);
    addField(c, "importing", "char", FIELD(importing));
    addField(c, "save_frozen_text", "char", FIELD(save_frozen_text));
    addAttr(c, "zoomfactor", "float64", 0, &getZoom, &setZoom);
    addField(c, "inlettargetwidth", "float64", FIELD(inlettargetwidth));
    addField(c, "inletscaleratio", "float64", FIELD(inletscaleratio));
    addField(c, "inletinset", "float64", FIELD(inletinset));
    addAttr(c, "showontab", "symbol", 0, &getShowontab, &setShowontab);
    addField(c, "showrootpatcherontab", "char", FIELD(showrootpatcherontab), 0, &setShowRootOnTab);
    addField(c, "description", "symbol", FIELD(description), 0, &setSnippetText<offsetof(t_jpatcher, description)>);
    addField(c, "digest", "symbol", FIELD(digest));
    addField(c, "tags", "symbol", FIELD(tags), 0, &setSnippetText<offsetof(t_jpatcher, tags)>);
    addField(c, "saver", "object", FIELD(saver), PRIVATE);
    addField(c, "showcpuusage", "char", FIELD(showcpuusage));
    addField(c, "ishelpfile", "char", FIELD(ishelpfile));
    addField(c, "lockededit", "char", FIELD(lockededit));
    addField(c, "newviewdisabled", "char", FIELD(newviewdisabled));
    addField(c, "workspacedisabled", "char", FIELD(workspacedisabled), 0, &setWorkspacedisabled);
    addField(c, "globalpatchername", "symbol", FIELD(globalpatchername), 0, &setGlobalname);
    addField(c, "style", "symbol", FIELD(style));
}

/* The last attribute, after the style colours; then what the inspector and the parameter
   layer read of them all. */
void addLastPatcherAttributes(t_class *c)
{
    // Must be added before the loop below, which goes through the names recorded so far.
    addField(c, "isolateaudio", "char", FIELD(isolateaudio));
    // The same limits as in setBoxAnimateTime, 0 to 10000, so the filter and the setter have to be
    // changed together.
    attr_addfilter_clip(class_attr_get(c, gensym("boxanimatetime")), 1, 1, 0, 10000);
    // Computed by a getter instead of written into the table, so the list follows the preferences
    // as they are when it is read and not as they were at start-up.
    class_attr_addattr(c, gensym("subpatcher_template"),
                       attribute_new("enumvals", gensym("atom"), READONLY, asMethod(&getTemplateNames), nullptr));
    // An attribute is hidden unless kShown names it, so a newly added one stays out of the
    // inspector until it gets a row there. Those in kLabelledHidden are hidden here as well and
    // still get their labels below.
    for (t_symbol *name : ownAttributes())
        if (!shown(name))
            longAttrAttr(c, name->s_name, "invisible", 1);
    for (const Description &d : kShown)
        describe(c, d);
    for (const Description &d : kLabelledHidden)
        describe(c, d);
    // Ties the patcher's colours to named parameter colours for their defaults. Both backgrounds
    // share "surface_bg", and both inlet and outlet colours share "contrast_frame".
    for (const char *a : {"locked_bgcolor", "editing_bgcolor"})
        class_parameter_register_default_color(c, gensym(a), gensym("surface_bg"));
    class_parameter_register_default_color(c, gensym("default_plcolor"), gensym("control_fg"));
    for (const char *a : {"locked_iocolor", "unlocked_iocolor"})
        class_parameter_register_default_color(c, gensym(a), gensym("contrast_frame"));
}

} // namespace zov::patcher

extern "C" {

// Has the form of a traversal callback, and setNoedit passes it to jpatcher_traverse. It touches
// just the one patcher it is given.
long jpatcher_noedit_fun(t_jpatcher *x, void *)
{
    x->noedit = 1;
    return 0;
}

// Clears the flag that jpatcher_noedit_fun sets. An abstraction that is not being edited still
// reads as "noedit" afterwards, because getNoedit looks at that as well.
long jpatcher_allowedit_fun(t_jpatcher *x, void *)
{
    x->noedit = 0;
    return 0;
}

// The pointer serves as a yes or no: anything but null marks the patcher as an abstraction, and it
// is never followed.
long jpatcher_setabstraction_fun(t_jpatcher *x, void *value)
{
    x->abstraction = value != nullptr;
    return 0;
}

// Null gives 0. With a view, its state is reduced to 0 or 1; the patcher's own field is consulted
// only when there is none.
long jpatcher_getpresentation(t_jpatcher *x)
{
    if (!x)
        return 0;
    if (t_object *view = firstView(x))
        return object_attr_getlong(view, gensym("presentation")) != 0;
    return x->presentation;
}

void jpatcher_setpresentation(t_jpatcher *x, long on)
{
    if (!x)
        return;
    // Works on a copy of the list, since switching a view may run code that changes it. The
    // patcher's field is written only when the copy is empty, which matches where
    // jpatcher_getpresentation reads.
    const std::vector<t_object *> views = allViews(x);
    if (views.empty())
        x->presentation = on != 0;
    for (t_object *view : views)
        object_attr_setlong(view, gensym("presentation"), on != 0);
}

void jpatcher_setgridsize(t_jpatcher *x, double width, double height)
{
    // Setting the size the grid already has ends here without a notification.
    if (!x || (width == x->gridsize[0] && height == x->gridsize[1]))
        return;
    // Each direction is judged alone, and a size of 1 or less leaves the old one: 0.5 by 20
    // changes only the height. NaN fails this comparison too, but infinity passes it, so
    // setGridsize tests for finite numbers before calling.
    if (width > 1.0)
        x->gridsize[0] = width;
    if (height > 1.0)
        x->gridsize[1] = height;
    jpatcher_patchernotify(x, gensym("snaptogrid"));
}

// Tells each cord that it changed, for instance after a default cord colour was set. A patcher
// without a line list has nothing to tell.
void jpatcher_updatelines(t_jpatcher *x)
{
    if (!x || !x->lines)
        return;
    static t_symbol *const linechanged = gensym("linechanged");
    const t_atom_long count = linklist_getsize(x->lines);
    std::vector<void *> lines(static_cast<size_t>(count > 0 ? count : 0));
    // The pointers are copied before any cord is told, so the loop does not depend on the list
    // keeping its order or length during the notifications.
    if (count > 0)
        linklist_makearray(x->lines, lines.data(), count);
    for (void *line : lines)
        jpatcher_linenotify(x, static_cast<t_object *>(line), linechanged);
}

} // extern "C"

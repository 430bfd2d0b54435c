/* The patch cord ("jpatchline" in "nobox"): construction from atoms or from the cord
   dictionary, completing a pending cord, plugging into and out of the kernel's outlets,
   disabling, colour, midpoints and the cord dictionary. Drawing
   (patchlinegeometry holds the geometry that draws nothing), routing, animation and probes belong
   to other layers: the cord keeps what it is given for them (watchpoint settings, paint kind)
   and writes it back.

   An end read from a cord dictionary is a symbol (the paste's id change, then the id, then the
   scripting name); both ends must name boxes, else "patchcord to missing box %s: deleting
   patchcord" and no cord. A negative or too large index from a dictionary gets the out-of-range
   error. A cord announces changes only once linked: a cord refused during construction leaves
   no notification behind that names it. The saved cord dictionary is written from the cord's
   fields; its key order is fixed. A cord dictionary holding only its two ends (most cords in a
   file) skips the look-ups of the optional keys ("hidden", "color", "midpoints", "disabled",
   the watchpoint): its entry count says none is there. A new cord's colour (the patcher's
   "patchlinecolor" through the style chain) is read once and kept per thread for the last
   patcher while the box layer's style generation stands. The box-group calls do nothing. */
#include "patcher/patchline.h"

#include <cstring>
#include <mutex>

#include "box/jbox.h"
#include "box/styleinternals.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "messaging/outletsinternal.h"
#include "messaging/wiretap.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchlineanimation.h"
#include "patcher/patchlinegeometry.h"
#include "patcher/patchlineroute.h"
#include "patcher/patchlineinternal.h"
#include "patcher/watchpoint.h"

using zov::asMethod;
using namespace zov::patcher;

namespace {

// For attributes that are derived or kept by the cord itself: they can be read, but setting them
// is closed.
enum : long { READ_ONLY = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER };
// A new array has room for at least 10 points. A full one is replaced by one with 20 places more
// than its count, so 10 grows to 30 and then to 50.
enum : t_atom_long { MIDPOINT_MIN_CAPACITY = 10, MIDPOINT_GROWTH = 20 };

// Set near the end of jpatchline_initclass, after the class is registered. It is null until then,
// which isLine allows for.
t_class *g_class = nullptr;

t_object *asObject(t_jbox *b) { return reinterpret_cast<t_object *>(b); }

/* ---- midpoints ---- */

t_jpatchline_points *newPoints(t_atom_long capacity)
{
    if (capacity < MIDPOINT_MIN_CAPACITY)
        capacity = MIDPOINT_MIN_CAPACITY;
    // The struct already counts one double of xy, hence the minus 1: a capacity of 10 needs 20
    // doubles, 19 of them beyond the struct. The memory comes cleared, so count starts at 0.
    const size_t bytes = sizeof(t_jpatchline_points) + sizeof(double) * (2 * static_cast<size_t>(capacity) - 1);
    auto *p = reinterpret_cast<t_jpatchline_points *>(sysmem_newptrclear(static_cast<long>(bytes)));
    if (p)
        p->capacity = capacity;
    return p;
}

t_atom_long pointCount(const t_jpatchline *x) { return x->midpoints ? x->midpoints->count : 0; }

/* Inserts a point at index (out of range appends); -4 when the array cannot grow. */
t_zov_err insertPoint(t_jpatchline *x, t_atom_long index, double px, double py)
{
    t_jpatchline_points *p = x->midpoints;
    // Growing comes before anything is moved, so a failed allocation leaves the cord with its old
    // points intact.
    if (!p || p->count == p->capacity) {
        t_jpatchline_points *bigger = newPoints((p ? p->count : 0) + MIDPOINT_GROWTH);
        if (!bigger)
            return ZOV_ERR_OUT_OF_MEM;
        if (p) {
            bigger->count = p->count;
            std::memcpy(bigger->xy, p->xy, sizeof(double) * 2 * static_cast<size_t>(p->count));
            sysmem_freeptr(p);
        }
        x->midpoints = p = bigger;
    }
    if (index < 0 || index > p->count)
        index = p->count;
    // Opens a gap of one pair; the ranges overlap, so memmove is needed. Inserting at 1 among
    // three points moves two of them, four doubles, and appending moves none.
    std::memmove(p->xy + 2 * (index + 1), p->xy + 2 * index, sizeof(double) * 2 * static_cast<size_t>(p->count - index));
    p->xy[2 * index] = px;
    p->xy[2 * index + 1] = py;
    ++p->count;
    return ZOV_ERR_NONE;
}

void removePoint(t_jpatchline *x, t_atom_long index)
{
    t_jpatchline_points *p = x->midpoints;
    if (!p || p->count == 0)
        return;
    // An index out of range removes the last point, the counterpart of insertPoint appending. On a
    // cord without points the call has already returned.
    if (index < 0 || index >= p->count)
        index = p->count - 1;
    std::memmove(p->xy + 2 * index, p->xy + 2 * (index + 1), sizeof(double) * 2 * static_cast<size_t>(p->count - index - 1));
    --p->count;
}

/* ---- colours ---- */

/* The patcher's cord colour: its "patchlinecolor" attribute once styles give it one, else the
   default cord colour. */
t_jrgba readPatcherCordColour(t_jpatcher *p)
{
    t_jrgba c{};
    // The default is fetched first, so it stands when the patcher is null or has no such
    // attribute.
    jpatcher_getdefaultcolor(p, lineNames().default_plcolor, &c);
    if (p && object_attr_get(&p->ob, lineNames().patchlinecolor))
        object_attr_getcolor(&p->ob, lineNames().patchlinecolor, &c);
    return c;
}

/* The last patcher's cord colour on this thread: every cord of a load asks for it through the
   style chain, which changes only with the style generation. */
struct KeptCordColour {
    const t_jpatcher *patcher = nullptr;
    // The style generation under which the colour was read. When the current one differs, the
    // colour is out of date.
    uint64_t generation = 0;
    t_jrgba colour{};
};

thread_local KeptCordColour t_keptCordColour;

t_jrgba patcherCordColour(t_jpatcher *p)
{
    // The generation is taken before the colour is read. If styles changed during the read, the
    // stored number would be the older one, and the next call would read again.
    const uint64_t generation = zov::box::styleGeneration();
    KeptCordColour &kept = t_keptCordColour;
    if (!p || kept.patcher != p || kept.generation != generation)
        kept = {p, generation, readPatcherCordColour(p)};
    return kept.colour;
}

bool sameCordColour(const t_jrgba &a, const t_jrgba &b)
{
    // The comparison is exact: a component that differs in its last bit makes the colours
    // different.
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

bool imprinting(t_jpatcher *p)
{
    // The attribute is looked for before it is read, so a patcher that lacks it counts as not
    // imprinting.
    return p && object_attr_get(&p->ob, gensym("imprint")) && object_attr_getlong(&p->ob, gensym("imprint")) != 0;
}

/* ---- ends ---- */

/* The box an atom of a cord end names. A symbol goes through the paste's id changes, then the
   id map, then the scripting names; an object names a box only when it is one of this
   patcher's (an address read from a file names nothing). */
t_jbox *boxOfEnd(t_jpatcher *x, const t_atom *a, bool fromDictionary)
{
    if (atom_gettype(a) == ATOM_SYMBOL) {
        t_symbol *id = jpatcher_getnamechange(x, atom_getsym(a));
        t_object *box = jpatcher_getboxfromid(x, id);
        if (!box)
            box = jpatcher_getnamedbox(x, id);
        return reinterpret_cast<t_jbox *>(box);
    }
    if (fromDictionary || atom_gettype(a) != ATOM_OBJECT)
        return nullptr;
    // The class must be a UI class before the pointer is treated as a box, since the callers go on
    // to use it as a t_jbox.
    t_object *box = jpatcher_boxfromatom(x, const_cast<t_atom *>(a));
    t_class *c = box ? object_class(box) : nullptr;
    return c && class_is_ui(c) ? reinterpret_cast<t_jbox *>(box) : nullptr;
}

// One end of a cord as read from atoms. A null box means the end is not attached, and the index is
// an outlet or an inlet depending on which end it is. The named pointer leads into the caller's
// atoms, so it is usable only while they live.
struct End {
    t_jbox *box = nullptr;
    t_atom_long index = -1;
    const t_atom *named = nullptr; // the atom that named the box, for the error text
};

End readEnd(t_jpatcher *x, long &argc, t_atom *&argv, bool fromDictionary)
{
    End e;
    // Count and pointer are references and move on by two once an end is read, so a second call on
    // the same list finds the destination. With fewer than two atoms left nothing is consumed and
    // the end stays empty, which is how a pending cord is asked for.
    if (argc < 2 || !argv)
        return e;
    e.named = argv;
    e.box = boxOfEnd(x, argv, fromDictionary);
    e.index = atom_getlong(argv + 1);
    argc -= 2;
    argv += 2;
    return e;
}

/* The ends of a cord dictionary must both name boxes of this patcher: a cord from a file that
   stayed pending would never plug and could not be saved. */
bool endResolves(const End &e, const char *side)
{
    if (e.box)
        return true;
    // The message shows the name as it was written, before any id change. Without a symbol it
    // falls back to the word for the side.
    const char *name = e.named && atom_gettype(e.named) == ATOM_SYMBOL ? atom_getsym(e.named)->s_name : side;
    error("patchcord to missing box %s: deleting patchcord", name);
    return false;
}

t_object *heldObject(t_jbox *b) { return b ? jbox_get_object(asObject(b)) : nullptr; }

/* The kernel connection is removed only while its outlet still belongs to the source box and
   still holds it: a box whose object was freed first took its connections with it. */
void disconnect(t_jpatchline *x)
{
    auto *outlet = static_cast<t_outlet *>(x->outlet);
    if (!outlet || !x->inlet || !x->box1 || jbox_getoutlet(x->box1, static_cast<long>(x->outletnum)) != outlet)
        return;
    for (t_dll *c = outlet->o_connections; c; c = c->d_next) {
        if (c->d_x1 == x->inlet) {
            // The walk stops right after the removal, because outlet_rm changes the list being
            // walked.
            outlet_rm(outlet, static_cast<t_object *>(x->inlet));
            return;
        }
    }
}

void *portOf(t_jbox *b, t_atom_long index, bool isOutlet)
{
    // Negative and very large indexes are rejected before the cast to long, so the cast cannot
    // change the value.
    if (index < 0 || index >= JBOGUS_MAX_IO * 16L)
        return nullptr;
    return isOutlet ? jbox_getoutlet(b, static_cast<long>(index)) : jbox_getinlet(b, static_cast<long>(index));
}

/* Places the connection outlet_add just put at the head where a re-sort would put it: after
   the connections that fire before it, before its equals, the others keeping their order.
   One walk instead of a whole sort per new cord. */
void placeNewConnection(t_jpatcher *p, t_outlet *outlet)
{
    // Call this straight after a successful outlet_add, while the new connection is still the head
    // of the list.
    t_dll *fresh = outlet->o_connections;
    if (!fresh || !fresh->d_next)
        return;
    t_dll *before = nullptr;
    // With connections A, B, C and a new one that sorts after A and equal to B, the walk passes A
    // and stops at B. The result is A, new, B, C.
    for (t_dll *c = fresh->d_next; c; c = c->d_next) {
        if (jbox_compare_inlets(p, fresh->d_x1, c->d_x1) <= 0)
            break;
        before = c;
    }
    // Nothing fires before the new connection, so the head is already its place.
    if (!before)
        return;
    // The next connection becomes the head first, because fresh->d_next is overwritten by the
    // splice below. When the new connection goes last, before->d_next is null and there is no back
    // link to set.
    outlet->o_connections = fresh->d_next;
    fresh->d_next->d_prev = nullptr;
    fresh->d_prev = before;
    fresh->d_next = before->d_next;
    if (before->d_next)
        before->d_next->d_prev = fresh;
    before->d_next = fresh;
}

/* ---- attributes ---- */

using Getter = t_zov_err (*)(t_jpatchline *, void *, long *, t_atom **);
using Setter = t_zov_err (*)(t_jpatchline *, void *, long, t_atom *);

t_zov_err giveDoubles(const double *v, long n, long *ac, t_atom **av)
{
    if (t_zov_err e = zov::attr::prepareResult(n, ac, av))
        return e;
    // The loop runs to *ac, the size prepareResult settled on, and not to n. The source pointer
    // may be null when n is 0, as getMidpoints passes it for a cord without points.
    for (long i = 0; i < *ac; ++i)
        atom_setfloat(*av + i, v[i]);
    return ZOV_ERR_NONE;
}

t_zov_err giveLongs(const t_atom_long *v, long n, long *ac, t_atom **av)
{
    if (t_zov_err e = zov::attr::prepareResult(n, ac, av))
        return e;
    for (long i = 0; i < *ac; ++i)
        atom_setlong(*av + i, v[i]);
    return ZOV_ERR_NONE;
}

t_zov_err giveOne(const t_atom &a, long *ac, t_atom **av)
{
    if (t_zov_err e = zov::attr::prepareResult(1, ac, av))
        return e;
    if (*ac > 0)
        **av = a;
    return ZOV_ERR_NONE;
}

t_zov_err getStart(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    double pt[2] = {0, 0};
    // The result code is not needed: when the cord has no start point, the pair stays (0, 0).
    jpatchline_getstartpoint(x, pt, pt + 1);
    return giveDoubles(pt, 2, ac, av);
}

t_zov_err getEnd(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    double pt[2] = {0, 0};
    jpatchline_getendpoint(x, pt, pt + 1);
    return giveDoubles(pt, 2, ac, av);
}

t_zov_err getCount(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    const t_atom_long n = pointCount(x);
    return giveLongs(&n, 1, ac, av);
}

t_zov_err getMidpoints(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    const t_atom_long n = pointCount(x);
    return giveDoubles(n ? x->midpoints->xy : nullptr, static_cast<long>(2 * n), ac, av);
}

t_zov_err setMidpoints(t_jpatchline *x, void *, long argc, t_atom *argv) { return jpatchline_settrail(x, argc, argv); }

t_zov_err getAllPoints(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    std::vector<double> v;
    double px = 0, py = 0;
    // An end is added only when its box is attached. For a loose start jpatchline_getstartpoint
    // would answer the first midpoint, which the loop below adds anyway, and it would appear
    // twice. The same holds for the last midpoint and a loose end.
    if (x->box1 && jpatchline_getstartpoint(x, &px, &py) == ZOV_ERR_NONE)
        v.insert(v.end(), {px, py});
    for (t_atom_long i = 0; i < 2 * pointCount(x); ++i)
        v.push_back(x->midpoints->xy[i]);
    if (x->box2 && jpatchline_getendpoint(x, &px, &py) == ZOV_ERR_NONE)
        v.insert(v.end(), {px, py});
    // The values are rounded to single precision before they go out, so 0.1 is answered as about
    // 0.1000000015.
    for (double &d : v)
        d = static_cast<float>(d);
    return giveDoubles(v.data(), static_cast<long>(v.size()), ac, av);
}

t_zov_err getPending(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    const t_atom_long pending = x->box2 ? 0 : 1;
    return giveLongs(&pending, 1, ac, av);
}

t_zov_err setHidden(t_jpatchline *x, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    x->hidden = atom_getlong(argv) != 0;
    jpatcher_linenotify(x->patcher, &x->ob, lineNames().hidden);
    return ZOV_ERR_NONE;
}

t_zov_err getColour(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    // A cord without a colour of its own takes the patcher's at the moment of reading, so it
    // follows later style changes.
    const t_jrgba c = x->hasowncolor ? x->color : patcherCordColour(x->patcher);
    const double v[4] = {c.red, c.green, c.blue, c.alpha};
    return giveDoubles(v, 4, ac, av);
}

t_zov_err setColour(t_jpatchline *x, void *, long argc, t_atom *argv)
{
    if (argc < 3 || !argv)
        return ZOV_ERR_GENERIC;
    // Three components are enough; a missing alpha counts as opaque.
    t_jrgba c{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2),
              argc > 3 ? atom_getfloat(argv + 3) : 1.0};
    jpatchline_setcolor(x, &c);
    return ZOV_ERR_NONE;
}

t_zov_err getNextLine(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    void *next = nullptr;
    // The answer stays null for a cord that is not in its patcher's list.
    if (x->patcher && x->patcher->lines) {
        const t_atom_long at = linklist_objptr2index(x->patcher->lines, x);
        if (at >= 0)
            next = linklist_getindex(x->patcher->lines, at + 1);
    }
    return giveOne(zov::objectAtom(next), ac, av);
}

/* A pair other than (0, 0) makes the watchpoint or changes its flags; (0, 0) removes it. */
void setWatchpoint(t_jpatchline *x, t_atom_long id, t_atom_long flags)
{
    // The removal message is sent only when the cord has a watchpoint or kept settings, so (0, 0)
    // on a plain cord does nothing.
    if (id || flags)
        addWiretap(x, id, flags);
    else if (x->wiretap || x->wiretapid || x->wiretapflags)
        object_method(x, gensym("removewiretap"));
}

t_zov_err getWiretapInfo(t_jpatchline *x, void *, long *ac, t_atom **av)
{
    const t_atom_long v[2] = {x->wiretapid, x->wiretapflags};
    return giveLongs(v, 2, ac, av);
}

t_zov_err setWiretapInfo(t_jpatchline *x, void *, long argc, t_atom *argv)
{
    if (argc < 2 || !argv)
        return ZOV_ERR_NONE;
    setWatchpoint(x, atom_getlong(argv), atom_getlong(argv + 1));
    return ZOV_ERR_NONE;
}

t_zov_err getColourAttrName(t_jpatchline *, void *, long *ac, t_atom **av)
{
    return giveOne(zov::symbolAtom(lineNames().patchlinecolor), ac, av);
}

t_zov_err setDisabled(t_jpatchline *x, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // Reduced to 0 or 1 so that it can be compared with the stored flag. Setting the same state
    // again returns early and cannot connect the cord twice.
    const char wanted = atom_getlong(argv) != 0;
    if (wanted == x->disabled)
        return ZOV_ERR_NONE;
    x->disabled = wanted;
    // Disabling removes the kernel connection but leaves outlet and inlet noted in the cord, so
    // enabling can join the same ports again. A cord with both boxes but no ports goes through
    // jpatchline_plugin, which connects only because the flag has already been cleared above.
    if (wanted) {
        if (x->outlet && x->inlet)
            disconnect(x);
    } else if (x->outlet && x->inlet) {
        outlet_add(static_cast<t_outlet *>(x->outlet), static_cast<t_object *>(x->inlet));
        placeNewConnection(x->patcher, static_cast<t_outlet *>(x->outlet));
    } else if (x->box1 && x->box2) {
        jpatchline_plugin(x);
    }
    // The port is asked from the box afresh and not taken from x->outlet, which can be null here.
    if (void *outlet = x->box1 ? portOf(x->box1, x->outletnum, true) : nullptr)
        outlet_notify(static_cast<t_outlet *>(outlet));
    jpatchline_notifychanged(x); // views redraw the cord and its badge
    return ZOV_ERR_NONE;
}

t_zov_err setPaintKind(t_jpatchline *x, void *, long argc, t_atom *argv)
{
    // Anything but a symbol clears the setting. The paint method is then set up again from the new
    // value.
    x->defpaintmethod = argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : nullptr;
    jpatchline_initpaintmethod(x);
    return ZOV_ERR_NONE;
}

t_zov_err setEditActive(t_jpatchline *x, void *, long argc, t_atom *argv)
{
    const char v = argc > 0 && argv && atom_getlong(argv) != 0;
    // Only a real change is announced. It goes out under the name of the colour.
    if (v != x->editactive) {
        x->editactive = v;
        jpatcher_linenotify(x->patcher, &x->ob, lineNames().color);
    }
    return ZOV_ERR_NONE;
}

#define LINEFIELD(f) static_cast<long>(offsetof(t_jpatchline, f))

// For values worked out when they are read. Without a setter the attribute gets a null one.
void addComputed(t_class *c, const char *name, const char *type, Getter get, Setter set, long flags)
{
    class_addattr(c, attribute_new(name, gensym(type), flags, asMethod(get), set ? asMethod(set) : nullptr));
}

// Reading goes straight to the field at the offset, so the type name must fit the field's C type.
// A setter, when given, takes over the writing.
void addField(t_class *c, const char *name, const char *type, long offset, Setter set, long flags)
{
    class_addattr(c, attr_offset_new(name, gensym(type), flags, nullptr, set ? asMethod(set) : nullptr, offset));
}

void addAttributes(t_class *c)
{
    addComputed(c, "startpoint", "float64", &getStart, nullptr, READ_ONLY);
    addComputed(c, "endpoint", "float64", &getEnd, nullptr, READ_ONLY);
    addComputed(c, "nummidpoints", "long", &getCount, nullptr, READ_ONLY);
    addComputed(c, "midpoints", "float64", &getMidpoints, &setMidpoints, 0);
    addComputed(c, "allpoints", "float64", &getAllPoints, nullptr, READ_ONLY);
    addField(c, "box1", "object", LINEFIELD(box1), nullptr, READ_ONLY);
    addField(c, "outletnum", "long", LINEFIELD(outletnum), nullptr, READ_ONLY);
    addField(c, "box2", "object", LINEFIELD(box2), nullptr, READ_ONLY);
    addField(c, "inletnum", "long", LINEFIELD(inletnum), nullptr, READ_ONLY);
    addComputed(c, "pending", "char", &getPending, nullptr, READ_ONLY);
    // The field can be read directly, but a write goes through a setter because views must hear of
    // it. "disabled" further down has one because the kernel connection must change along with it.
    addField(c, "hidden", "char", LINEFIELD(hidden), &setHidden, 0);
    addComputed(c, "patchlinecolor", "float64", &getColour, &setColour, 0);
    class_attr_addattr_parse(c, "patchlinecolor", "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, "patchlinecolor", "label", gensym("symbol"), 0, "Color");
    addField(c, "straightthresh", "float64", LINEFIELD(straightthresh), nullptr, 0);
    addField(c, "straightstart", "char", LINEFIELD(straightstart), nullptr, 0);
    addField(c, "straightend", "char", LINEFIELD(straightend), nullptr, 0);
    addComputed(c, "nextline", "object", &getNextLine, nullptr, READ_ONLY);
    addField(c, "wiretap", "object", LINEFIELD(wiretap), nullptr, READ_ONLY);
    addComputed(c, "wiretap_info", "long", &getWiretapInfo, &setWiretapInfo, 0);
    addField(c, "inlet", "object", LINEFIELD(inlet), nullptr, READ_ONLY);
    addField(c, "outlet", "object", LINEFIELD(outlet), nullptr, READ_ONLY);
    addComputed(c, "colorattrname", "symbol", &getColourAttrName, nullptr, READ_ONLY);
    addField(c, "disabled", "char", LINEFIELD(disabled), &setDisabled, 0);
    addField(c, "defpaintmethod", "symbol", LINEFIELD(defpaintmethod), &setPaintKind, 0);
    addField(c, "editactive", "char", LINEFIELD(editactive), &setEditActive, 0);
}

/* ---- messages ---- */

t_zov_err insertSegment(t_jpatchline *x, t_atom_long index, double px, double py)
{
    const t_zov_err e = insertPoint(x, index, px, py);
    // Views are told only when the point really went in; a failed allocation leaves the cord as it
    // was.
    if (e == ZOV_ERR_NONE)
        jpatchline_notifychanged(x);
    return e;
}

t_zov_err removeSegment(t_jpatchline *x, t_atom_long index)
{
    removePoint(x, index);
    jpatchline_notifychanged(x);
    return ZOV_ERR_NONE;
}

void offsetMidpoints(t_jpatchline *x, double dx, double dy)
{
    const t_atom_long n = pointCount(x);
    if (n == 0)
        return;
    // Only stored points are moved. An end attached to a box is worked out from the box's
    // rectangle, so it follows the box without help.
    for (t_atom_long i = 0; i < n; ++i) {
        x->midpoints->xy[2 * i] += dx;
        x->midpoints->xy[2 * i + 1] += dy;
    }
    // Straightening comes before the notification, so listeners see the final points.
    jpatchline_dostraighten(x, 0);
    jpatchline_notifychanged(x);
}

t_zov_err completeMessage(t_jpatchline *x, t_object *box, t_atom_long index)
{
    return jpatchline_completeconnection(x, reinterpret_cast<t_jbox *>(box), static_cast<long>(index));
}

// The colour counts as default as long as the cord has none of its own.
long defaultAttr(t_jpatchline *x, t_symbol *) { return x->hasowncolor ? 0 : 1; }

void setDefaultAttr(t_jpatchline *x, t_symbol *, long isdefault, long notify)
{
    // The stored colour itself is left alone. Turning the default off therefore makes whatever
    // x->color holds the cord's own colour.
    x->hasowncolor = isdefault ? 0 : 1;
    if (notify)
        jpatchline_notifychanged(x);
}

void addMessages(t_class *c)
{
    class_addmethod(c, asMethod(&insertSegment), "insertsegment", ATOM_LONG, ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&removeSegment), "removesegment", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&completeMessage), "completeconnection", ATOM_OBJECT, ATOM_LONG, 0);
    class_addmethod(c, asMethod(&offsetMidpoints), "offsetmidpoints", ATOM_FLOAT, ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&jpatchline_appendtodictionary), "appendtodictionary", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&defaultAttr), "defaultattr", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&setDefaultAttr), "setdefaultattr", ATOM_NOTCALLABLE, 0);
    addGeometryMessages(c);
    addRouteMessages(c);
    addAnimationMessages(c);
    addWatchpointMessages(c);
}

/* ---- the cord dictionary ---- */

void applyDictionary(t_jpatchline *x, t_dictionary *d)
{
    const LineNames &n = lineNames();
    t_atom_long v = 0;
    // The field is written directly, because the cord is not linked yet and setHidden would
    // announce it.
    if (dictionary_getlong(d, n.hidden, &v) == ZOV_ERR_NONE)
        x->hidden = v != 0;
    long argc = 0;
    t_atom *argv = nullptr;
    if (dictionary_getatoms(d, n.color, &argc, &argv) == ZOV_ERR_NONE && argc >= 3)
        setColour(x, nullptr, argc, argv);
    // One pair is the least that makes a point.
    if (dictionary_getatoms(d, n.midpoints, &argc, &argv) == ZOV_ERR_NONE && argc >= 2)
        jpatchline_settrail(x, argc, argv);
    // A cord with both ends is already plugged when this runs, so a stored 1 takes the kernel
    // connection out again through setDisabled.
    if (dictionary_getlong(d, n.disabled, &v) == ZOV_ERR_NONE) {
        t_atom a = zov::longAtom(v);
        setDisabled(x, nullptr, 1, &a);
    }
}

void applyWatchpoint(t_jpatchline *x, t_dictionary *d)
{
    t_atom_long id = 0, flags = 0;
    // Both keys must be present; an id without flags, or the reverse, sets nothing.
    if (dictionary_getlong(d, lineNames().watchpoint_id, &id) == ZOV_ERR_NONE &&
        dictionary_getlong(d, lineNames().watchpoint_flags, &flags) == ZOV_ERR_NONE)
        setWatchpoint(x, id, flags);
}

t_dictionary *cordDictionaryIn(const t_atom *a)
{
    // The object pointer is checked before its class name is asked for. Symbols are unique, so
    // comparing pointers compares names.
    if (atom_gettype(a) != ATOM_OBJECT || !atom_getobj(a) || object_classname(atom_getobj(a)) != gensym("dictionary"))
        return nullptr;
    return static_cast<t_dictionary *>(atom_getobj(a));
}

/* The atoms of an end entry of the cord dictionary (none when the entry is missing); answers
   whether the entry is there. */
bool endAtoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv)
{
    *argc = 0;
    *argv = nullptr;
    // A failed look-up clears the outputs again, whatever it may have left in them. readEnd then
    // sees no atoms and returns an empty end.
    if (dictionary_getatoms(d, key, argc, argv) != ZOV_ERR_NONE) {
        *argc = 0;
        *argv = nullptr;
        return false;
    }
    return true;
}

/* Far more nesting than any patcher has: a malformed chain that loops ends here. */
constexpr int kPassThroughDepth = 1024;

/* The source outlet reached from x through pass-through outlets, taking at each step the first
   connection from position skip on; null when a step finds none. onStep hears each outlet. */
template <typename OnStep>
t_outlet *passThroughSource(t_outlet *x, long skip, OnStep onStep)
{
    t_outlet *at = x;
    // An outlet with a feeder is no origin: it passes on what arrives at that inlet. Each turn
    // goes from the outlet to its feeding inlet and on to an outlet connected to it, until one
    // without a feeder is reached.
    for (int depth = 0; at && at->o_feeder; ++depth) {
        auto *feeder = reinterpret_cast<t_inlet *>(at->o_feeder);
        // Giving up answers null and not the outlet reached so far, so a caller does not mistake a
        // midway point for the source.
        if (depth == kPassThroughDepth || !zov::inlets::isInlet(feeder))
            return nullptr;
        t_outlet *next = nullptr;
        long position = 0;
        // The position counts every connection, including those whose sender is not an outlet.
        // With senders P, Q, R and a skip of 1, Q is taken; with a skip of 3 none is left and the
        // search ends in null.
        for (t_dll *e = feeder->i_connected; e && !next; e = e->d_next, ++position) {
            auto *sender = reinterpret_cast<t_outlet *>(e->d_x2);
            if (position >= skip && zov::outlets::isOutlet(sender))
                next = sender;
        }
        at = next;
        // The starting outlet itself is not reported, so a caller that needs it must record it
        // beforehand.
        if (at)
            onStep(at);
    }
    return at;
}

} // namespace

namespace zov::patcher {

const LineNames &lineNames()
{
    // The values are given by position, so their order must match the fields of LineNames. The
    // static makes the look-ups happen once, even with several threads.
    static const LineNames n{gensym("watchpoint_id"),   gensym("watchpoint_flags"), gensym("source"),
                             gensym("destination"),     gensym("default_plcolor"),  gensym("patchlineupdate"),
                             gensym("patchlinecolor"),  gensym("hidden"),           gensym("color"),
                             gensym("midpoints"),       gensym("disabled"),         gensym("linechanged"),
                             gensym("newobject"),       gensym("free"),             gensym("patchline")};
    return n;
}

bool isLine(const void *o)
{
    // The header is checked before the class is asked for, since without a message list there is
    // no class to read.
    return o && g_class && static_cast<const t_object *>(o)->o_messlist &&
           object_class(const_cast<void *>(o)) == g_class;
}

} // namespace zov::patcher

extern "C" {

void jpatchline_initclass(void)
{
    static std::once_flag once;
    // Repeated calls do nothing. If class_new fails, g_class stays null and the set-up is not
    // tried again.
    std::call_once(once, [] {
        (void)lineNames();
        t_class *c = class_new("jpatchline", asMethod(&jpatchline_new), asMethod(&jpatchline_free),
                               sizeof(t_jpatchline), nullptr, ATOM_VARLIST, 0);
        if (!c)
            return;
        class_obexoffset_set(c, LINEFIELD(obex));
        addAttributes(c);
        addMessages(c);
        class_register(gensym("nobox"), c);
        g_class = c;
        jboxgroup_initclass();
        wiretap_initclass();
    });
}

void *jpatchline_new(t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return nullptr;
    // The first atom must be the patcher. After it comes either a cord dictionary or up to two
    // pairs of box and index, source first.
    t_object *first = atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    if (!first || !jpatcher_is_patcher(first)) {
        error("jpatchline_new: missing patcher");
        return nullptr;
    }
    auto *p = reinterpret_cast<t_jpatcher *>(first);
    t_dictionary *d = argc >= 2 ? cordDictionaryIn(argv + 1) : nullptr;
    long rest = argc - 1;
    t_atom *at = argv + 1;
    long sc = 0;
    t_atom *sv = nullptr;
    /* Entries beyond the two ends; most cords in a file have none, and then the optional keys
       are not looked up one by one. */
    t_atom_long optional = d ? dictionary_getentrycount(d) : 0;
    // Each end found lowers the count. A dictionary with source, destination and "hidden" starts
    // at 3 and leaves 1, so the optional keys are read; with the two ends alone it leaves 0.
    if (d && endAtoms(d, lineNames().source, &sc, &sv))
        --optional;
    // The references let the same code read both forms. In the argument list both ends share one
    // position, so the second read goes on where the first stopped; in a dictionary each end has
    // its own array.
    long &srcCount = d ? sc : rest;
    t_atom *&srcAtoms = d ? sv : at;
    const End source = readEnd(p, srcCount, srcAtoms, d != nullptr);
    if (d && !endResolves(source, "source"))
        return nullptr;
    // A bogus box is exempt, because jpatchline_plugin can make the outlet it lacks.
    if (source.box && !jbox_get_bogus(asObject(source.box)) &&
        (source.index >= jbox_numoutlets(source.box) || (d && source.index < 0)))
        object_error(asObject(source.box), "patchcord outlet out of range: deleting patchcord");
    long dc = 0;
    t_atom *dv = nullptr;
    if (d && endAtoms(d, lineNames().destination, &dc, &dv))
        --optional;
    long &dstCount = d ? dc : rest;
    t_atom *&dstAtoms = d ? dv : at;
    const End destination = readEnd(p, dstCount, dstAtoms, d != nullptr);
    if (d && !endResolves(destination, "destination"))
        return nullptr;
    // A cord may lack one end and stay pending, but it needs at least one box to start from.
    if (!source.box && !destination.box)
        return nullptr;
    // An attached end with a negative index is refused before anything is allocated. For a
    // dictionary the source's error was posted above, so only the destination's is left to post.
    if ((source.box && source.index < 0) || (destination.box && destination.index < 0)) {
        if (d && destination.box && destination.index < 0)
            object_error(asObject(destination.box), "patchcord inlet out of range: deleting patchcord");
        return nullptr;
    }

    auto *x = static_cast<t_jpatchline *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->midpoints = newPoints(MIDPOINT_MIN_CAPACITY);
    x->patcher = p;
    x->box1 = source.box;
    // An end without a box gets -1, even if its atoms carried an index.
    x->outletnum = source.box ? source.index : -1;
    x->box2 = destination.box;
    x->inletnum = destination.box ? destination.index : -1;
    x->outlet = source.box ? portOf(source.box, source.index, true) : nullptr;
    x->inlet = destination.box ? portOf(destination.box, destination.index, false) : nullptr;
    x->straightthresh = 6.0;
    x->color = patcherCordColour(p);
    if (x->box1 && x->box2) {
        // Both ends are set already, so no box is passed in, and the time of 0 means no animation.
        // On failure the cord is not linked yet, so jpatchline_free skips the notification and the
        // unlinking.
        if (jpatchline_completeconnection_animated(x, nullptr, 0, 0) != ZOV_ERR_NONE) {
            object_free(x);
            return nullptr;
        }
    }
    jpatchline_initpaintmethod(x);
    if (d && optional > 0)
        applyDictionary(x, d);
    // Linking comes first, so the cord is in the patcher when listeners hear of it. The watchpoint
    // follows both steps.
    jpatcher_linkline(p, &x->ob);
    jpatcher_linenotify(p, &x->ob, lineNames().newobject);
    if (d && optional > 0)
        applyWatchpoint(x, d);
    return x;
}

void jpatchline_free(t_jpatchline *x)
{
    if (!x)
        return;
    // Read before the teardown begins, so that the later steps act on the state the cord came in
    // with.
    const bool linked = x->indexed;
    jpatchline_cancelanimations(x);
    if (x->probing)
        object_method(x, gensym("endprobe"));
    removeWiretap(x, false);
    // Unplugging comes while the cord is still linked and its points still exist, since it
    // notifies views and both objects.
    if (x->plugged && x->box1 && x->box2)
        jpatchline_unplug(x);
    if (linked) {
        // Listeners are told before the cord leaves the patcher, so they can still look it up
        // there.
        jpatcher_linenotify(x->patcher, &x->ob, lineNames().free);
        jpatcher_unlinkline(x->patcher, &x->ob);
    }
    dropCordPath(x);
    sysmem_freeptr(x->midpoints);
    x->midpoints = nullptr;
}

t_zov_err jpatchline_completeconnection(t_jpatchline *x, t_jbox *box, long index)
{
    t_eventcontext *ec = eventcontext_get();
    // Only a connection made during a user interface event is animated. Without an event context,
    // or in any other kind, the time is 0.
    const long time = ec && ec->ec_class == EVENTCONTEXT_CLASS_UI ? wiggleTime() : 0;
    return jpatchline_completeconnection_animated(x, box, index, time);
}

t_zov_err jpatchline_completeconnection_animated(t_jpatchline *x, t_jbox *box, long index, long time)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    if (x->plugged) {
        error("jpatchline_completeconnection: connection already completed.");
        return ZOV_ERR_GENERIC;
    }
    // The loose end is noted now, because attaching the box removes the point that stands for it.
    // The animation needs the place later.
    const FreeEnd was = freeEndOf(x);
    const bool destinationAttached = box && x->box1;
    if (box) {
        // While a cord is pending, its loose end is stored as a midpoint: the last one when the
        // source is fixed, the first one when the destination is. The box replaces it, so a cord
        // from a source with points A, B and loose end L keeps A and B.
        if (x->box1) {
            removePoint(x, pointCount(x) - 1);
            x->box2 = box;
            x->inletnum = index;
        } else {
            removePoint(x, 0);
            x->box1 = box;
            x->outletnum = index;
        }
        indexLineEnd(x->patcher, x, box);
    }
    if (!x->box1 || !x->box2) {
        error("jpatchline_completeeconnection: not enough information.");
        return ZOV_ERR_GENERIC;
    }
    // A bogus box may lack the inlet at this point, because plugging in can still make it.
    if (!jbox_get_bogus(asObject(x->box2)) && !portOf(x->box2, x->inletnum, false)) {
        object_error(asObject(x->box2), "patchcord inlet out of range: deleting patchcord");
        return ZOV_ERR_GENERIC;
    }
    const t_zov_err e = jpatchline_plugin(x);
    // Either the cord moves from where its loose end was, or an animation still running is stopped
    // so that the cord stands at its place.
    if (time)
        animateConnection(x, was, destinationAttached, time);
    else
        jpatchline_cancelanimations(x);
    return e;
}

t_zov_err jpatchline_plugin(t_jpatchline *x)
{
    if (!x || !x->box1 || !x->box2)
        return ZOV_ERR_GENERIC;
    // Both ports are cleared first, so after any failure below the cord does not keep ports from
    // an earlier connection.
    x->outlet = x->inlet = nullptr;
    void *outlet = portOf(x->box1, x->outletnum, true);
    if (!outlet && jbox_get_bogus(asObject(x->box1))) {
        outlet = jbogus_makeoutlet(asObject(x->box1), static_cast<long>(x->outletnum));
        if (!outlet)
            object_error(asObject(x->box1), "patchcord outlet out of range: deleting patchcord");
    }
    if (!outlet)
        return ZOV_ERR_GENERIC;
    void *inlet = portOf(x->box2, x->inletnum, false);
    if (!inlet && jbox_get_bogus(asObject(x->box2))) {
        inlet = jbogus_makeinlet(asObject(x->box2), static_cast<long>(x->inletnum));
        if (!inlet)
            object_error(asObject(x->box2), "patchcord inlet out of range: deleting patchcord");
    }
    if (!inlet)
        return ZOV_ERR_GENERIC;
    // A disabled cord gets its ports and counts as plugged but makes no kernel connection.
    // Enabling it later can then connect without plugging in again.
    if (!x->disabled) {
        if (outlet_add(static_cast<t_outlet *>(outlet), static_cast<t_object *>(inlet)) != 0) {
            t_symbol *cls = object_classname(heldObject(x->box2));
            // Indexes count from 0 in the cord and from 1 in the message: index 0 is reported as
            // outlet 1.
            object_error(heldObject(x->box1), "error connecting outlet %lld to %s inlet %lld",
                         static_cast<long long>(x->outletnum + 1), cls ? cls->s_name : "",
                         static_cast<long long>(x->inletnum + 1));
            return ZOV_ERR_GENERIC;
        }
        placeNewConnection(x->patcher, static_cast<t_outlet *>(outlet));
    }
    // The state is complete before the calls below, so the objects and listeners they reach see a
    // plugged cord with both ports.
    x->plugged = 1;
    x->outlet = outlet;
    x->inlet = inlet;
    jpatchline_initpaintmethod(x);
    jpatchline_notifychanged(x);
    jpatchline_patchlineupdate(x, 1);
    // Unplugging removes the watchpoint but keeps its settings in the cord. This brings it back
    // when the cord is plugged in again.
    if (!x->wiretap && x->wiretapflags)
        addWiretap(x, x->wiretapid, x->wiretapflags);
    return ZOV_ERR_NONE;
}

t_zov_err jpatchline_unplug(t_jpatchline *x)
{
    if (!x)
        return ZOV_ERR_NONE;
    if (x->outlet && x->inlet) {
        removeWiretap(x, false); // the id and flags stay with the cord
        // The objects are told while the ports are still noted, but with the plugged flag already
        // off.
        x->plugged = 0;
        jpatchline_patchlineupdate(x, 0);
        // A disabled cord has no kernel connection to take out.
        if (!x->disabled)
            disconnect(x);
        x->outlet = x->inlet = nullptr;
    }
    jpatchline_notifychanged(x);
    return ZOV_ERR_NONE;
}

t_zov_err jpatchline_patchlineupdate(t_jpatchline *x, long kind)
{
    if (!x || !x->box1 || !x->box2)
        return ZOV_ERR_GENERIC;
    // Both held objects are told, source first, with a kind of 1 for connecting and 0 for
    // disconnecting. An object joined to itself is called twice.
    t_object *src = heldObject(x->box1);
    t_object *dst = heldObject(x->box2);
    using Update = void (*)(t_object *, t_object *, long, t_object *, long, t_object *, long);
    for (t_object *o : {src, dst})
        if (method m = o ? zgetfn(o, lineNames().patchlineupdate) : nullptr)
            reinterpret_cast<Update>(reinterpret_cast<void (*)()>(m))(o, &x->ob, kind, src,
                                                                     static_cast<long>(x->outletnum), dst,
                                                                     static_cast<long>(x->inletnum));
    return ZOV_ERR_NONE;
}

void jpatchline_updateinletnum(t_jpatchline *x, long notify)
{
    if (!x || !x->box2 || !x->inlet || !x->plugged)
        return;
    // The inlet is found by its pointer, which stays the same when its position changes. If a new
    // inlet was put before number 1, the cord's inlet is now met at 2 and that is stored. The loop
    // ends at the first index without an inlet.
    for (long i = 0; void *in = jbox_getinlet(x->box2, i); ++i) {
        if (in == x->inlet) {
            x->inletnum = i;
            if (notify)
                jpatchline_notifychanged(x);
            return;
        }
    }
    error("jpatchline_updateinletnum: inlet not found");
}

void jpatchline_updateoutletnum(t_jpatchline *x, long notify)
{
    if (!x || !x->box1 || !x->outlet || !x->plugged)
        return;
    // Same search on the source side: the outlet keeps its identity, and the place where it is met
    // becomes the new number.
    for (long i = 0; void *out = jbox_getoutlet(x->box1, i); ++i) {
        if (out == x->outlet) {
            x->outletnum = i;
            if (notify)
                jpatchline_notifychanged(x);
            return;
        }
    }
    error("jpatchline_updateoutletnum: outlet not found");
}

void jpatchline_setcolor(t_jpatchline *x, t_jrgba *color)
{
    if (!x || !color)
        return;
    x->color = *color;
    t_jrgba def{};
    jpatcher_getdefaultcolor(x->patcher, lineNames().default_plcolor, &def);
    // The colour is compared with the default cord colour and not with a styled one. Setting
    // exactly the default makes the cord follow the patcher's colour again.
    x->hasowncolor = !sameCordColour(*color, def);
    jpatcher_linenotify(x->patcher, &x->ob, lineNames().color);
}

void jpatchline_notifychanged(t_jpatchline *x)
{
    if (!x || !x->indexed)
        return;
    // The kept path goes first, so a view that redraws on the notification does not use the old
    // shape.
    dropCordPath(x);
    jpatcher_linenotify(x->patcher, &x->ob, lineNames().linechanged);
}

t_zov_err jpatchline_appendtodictionary(t_jpatchline *x, t_dictionary *d)
{
    if (!x || !d)
        return ZOV_ERR_GENERIC;
    const LineNames &n = lineNames();
    t_symbol *empty = gensym("");
    // A missing end is written as the empty symbol, so both keys are present in the dictionary
    // even for a pending cord.
    t_atom source[2] = {zov::symbolAtom(x->box1 ? x->box1->b_id : empty), zov::longAtom(x->outletnum)};
    t_atom destination[2] = {zov::symbolAtom(x->box2 ? x->box2->b_id : empty), zov::longAtom(x->inletnum)};
    dictionary_appendatoms(d, n.source, 2, source);
    dictionary_appendatoms(d, n.destination, 2, destination);
    dictionary_appendlong(d, n.hidden, x->hidden);
    // An imprinting patcher has the colour written for every cord. For one without its own,
    // getColour supplies the patcher's current colour, which the dictionary then fixes.
    if (x->hasowncolor || imprinting(x->patcher)) {
        t_atom c[4];
        // Size and pointer offer the local array, so the result is meant to land in c, which is
        // what gets appended.
        long ac = 4;
        t_atom *av = c;
        getColour(x, nullptr, &ac, &av);
        dictionary_appendatoms(d, n.color, 4, c);
    }
    if (const t_atom_long count = pointCount(x)) {
        std::vector<t_atom> points(static_cast<size_t>(2 * count));
        for (t_atom_long i = 0; i < 2 * count; ++i)
            atom_setfloat(&points[static_cast<size_t>(i)], x->midpoints->xy[i]);
        dictionary_appendatoms(d, n.midpoints, static_cast<long>(points.size()), points.data());
    }
    // An existing watchpoint writes its own entries. Otherwise the settings kept in the cord are
    // written, so they are not lost while it is unplugged.
    if (x->wiretap) {
        jpatchline_appendwiretap(x, d);
    } else if (x->wiretapid || x->wiretapflags) {
        dictionary_appendlong(d, n.watchpoint_id, x->wiretapid);
        dictionary_appendlong(d, n.watchpoint_flags, x->wiretapflags);
    }
    dictionary_appendlong(d, n.disabled, x->disabled);
    return ZOV_ERR_NONE;
}

t_zov_err jpatchline_settrail(t_jpatchline *x, long argc, t_atom *argv)
{
    if (!x || argc < 0 || (argc > 0 && !argv))
        return ZOV_ERR_GENERIC;
    // The atoms are taken in pairs and a last odd one is dropped: five atoms make two points.
    const t_atom_long n = argc / 2;
    if (!x->midpoints || x->midpoints->capacity < n) {
        // The old array is released only once the new one exists, so running out of memory leaves
        // the old points in place.
        t_jpatchline_points *fresh = newPoints(n);
        if (!fresh)
            return ZOV_ERR_OUT_OF_MEM;
        sysmem_freeptr(x->midpoints);
        x->midpoints = fresh;
    }
    // The patcher's offset is added to each point: with an offset of (100, 50), the pair (10, 20)
    // is stored as (110, 70).
    const double dx = x->patcher ? x->patcher->offset[0] : 0, dy = x->patcher ? x->patcher->offset[1] : 0;
    // The count is set first, so every index handed to jpatchline_dosetmidpoint lies within it.
    x->midpoints->count = n;
    for (t_atom_long i = 0; i < n; ++i)
        jpatchline_dosetmidpoint(x, static_cast<long>(i), atom_getfloat(argv + 2 * i) + dx,
                                 atom_getfloat(argv + 2 * i + 1) + dy);
    jpatchline_straightenends(x);
    jpatchline_notifychanged(x);
    return ZOV_ERR_NONE;
}

/* The centre of a port: the box's patching position plus the port's placement. */
static t_zov_err portCentre(t_jbox *b, t_atom_long index, bool isOutlet, double *px, double *py)
{
    t_rect r{};
    // On failure the outputs are left untouched. On success, a box at x 100 with a port at 5 that
    // is 8 wide gives 109.
    if (jbox_ioplacement(b, nullptr, static_cast<long>(index), &r, nullptr, isOutlet ? 1 : 0) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    *px = b->b_patching_rect.x + r.x + r.width / 2;
    *py = b->b_patching_rect.y + r.y + r.height / 2;
    return ZOV_ERR_NONE;
}

t_zov_err jpatchline_getstartpoint(t_jpatchline *x, double *px, double *py)
{
    if (!x || !px || !py)
        return ZOV_ERR_GENERIC;
    *px = *py = 0;
    // An attached box decides the point. Only a loose start uses the first midpoint, and without
    // any midpoint there is no start to report.
    if (x->box1)
        return portCentre(x->box1, x->outletnum, true, px, py);
    if (pointCount(x) == 0)
        return ZOV_ERR_GENERIC;
    *px = x->midpoints->xy[0];
    *py = x->midpoints->xy[1];
    return ZOV_ERR_NONE;
}

t_zov_err jpatchline_getendpoint(t_jpatchline *x, double *px, double *py)
{
    if (!x || !px || !py)
        return ZOV_ERR_GENERIC;
    *px = *py = 0;
    if (x->box2) {
        const t_zov_err e = portCentre(x->box2, x->inletnum, false, px, py);
        // The cord ends one unit above the centre of the inlet. A loose end gets no such shift.
        if (e == ZOV_ERR_NONE)
            *py -= 1.0;
        return e;
    }
    // A loose end is the last midpoint, matching the point that completing the connection removes.
    const t_atom_long n = pointCount(x);
    if (n == 0)
        return ZOV_ERR_GENERIC;
    *px = x->midpoints->xy[2 * (n - 1)];
    *py = x->midpoints->xy[2 * (n - 1) + 1];
    return ZOV_ERR_NONE;
}

t_symbol *jpatchline_gettype(t_jpatchline *x)
{
    if (!x || !x->outlet)
        return nullptr;
    return outlet_gets2(static_cast<t_outlet *>(x->outlet), nullptr, nullptr);
}

t_symbol *outlet_gets2(t_outlet *x, t_object **owner, long *ordinal)
{
    if (!x)
        return nullptr;
    // Set to the first outlet's owner before the search, because the callback hears only the
    // outlets after it. Each step overwrites it, so it ends as the owner of the source. If the
    // chain breaks off, it keeps the last owner reached while the answer is null.
    if (owner)
        *owner = x->o_owner;
    t_outlet *source = passThroughSource(x, 0, [owner](t_outlet *step) {
        if (owner)
            *owner = step->o_owner;
    });
    if (!source)
        return nullptr;
    if (ordinal)
        *ordinal = outlet_ordinal(source) + 1; // the kernel counts from 0
    return source->o_type;
}

void outlet_gets2_nth(t_outlet *x, long n, t_object **owner, t_symbol **type, long *ordinal, long allowdirect)
{
    // An outlet without a feeder is its own source whatever n is, so an n other than 0 is refused
    // unless the caller allows it. A refused call writes no outputs.
    if (!x || n < 0 || (n != 0 && !x->o_feeder && !allowdirect))
        return;
    // The same n applies at every level of the chain, not just at the first.
    t_outlet *source = passThroughSource(x, n, [](t_outlet *) {});
    if (!source)
        return;
    if (owner)
        *owner = source->o_owner;
    if (type)
        *type = source->o_type;
    if (ordinal)
        *ordinal = outlet_ordinal(source) + 1; // the kernel counts from 0
}

void jpatchline_cleartemp(t_jpatchline *x)
{
    if (x)
        x->temp = 0;
}

void jpatchline_counttemp(t_jpatchline *x, long *count)
{
    // The count is added to and not reset, so the caller must start it at zero before going
    // through the cords.
    if (x && count && x->temp)
        ++*count;
}

void jboxgroup_initclass(void) {}
void jboxgroup_appendtodictionary(t_jpatcher *, t_dictionary *) {}
void jboxgroup_attach_patcherview(t_object *) {}
void jboxgroup_restorefromdictionary(t_jpatcher *, t_dictionary *) {}
void patcherview_newgroup_fromnewobjects(t_object *) {}
long jboxgroup_clearallselection(t_object *) { return -1; }
long jboxgroup_selectionforbox(t_object *, t_object *) { return -1; }

} // extern "C"

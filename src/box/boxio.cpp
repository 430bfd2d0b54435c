/* A box's inlets and outlets: counts and lookup, adopting an object, keeping a subpatcher's
   inlets and outlets in the order of the inlet and outlet boxes inside it, which cords may be
   made, and the firing order of an outlet's connections. */
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "box/boxinternal.h"
#include "box/boxports.h"
#include "box/inoutlet.h"
#include "kernel/dispatch.h"
#include "kernel/dll.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"

using namespace zov::box;

namespace {

t_inlet *chainHead(const t_jbox *b) { return reinterpret_cast<t_inlet *>(b->b_ob.o_inlet); }
t_outlet *outletHead(const t_jbox *b) { return reinterpret_cast<t_outlet *>(b->b_ob.o_outlet); }

/* Calls fn(cord) for every cord of the box's patcher whose destination (or source) is the box. */
template <typename Fn>
void eachCordOf(t_jbox *b, bool asSource, Fn fn)
{
    t_jpatcher *p = patcherOf(b);
    if (!p || !p->lines)
        return;
    // Walked node by node: a box paints this for each of its ports, and asking the list for each
    // index in turn costs the square of the patcher's cords. The cords found are told after the
    // walk, since telling a cord notifies its views, which may change the list.
    std::vector<std::pair<t_object *, long>> found;
    for (t_llelem *node = p->lines->head; node; node = node->next) {
        auto *cord = static_cast<t_object *>(node->thing);
        t_jbox *src = nullptr, *dst = nullptr;
        long outlet = -1, inlet = -1;
        if (cord && boxServices().cordEnds(cord, &src, &outlet, &dst, &inlet) && (asSource ? src : dst) == b)
            found.emplace_back(cord, asSource ? outlet : inlet);
    }
    for (const auto &[cord, at] : found)
        fn(cord, at);
}

/* The patching x of each inlet (or outlet) made by an inlet or outlet box inside the
   subpatcher the box holds, gathered in one walk of its boxes: sorting a port asks for the x of
   every port before it, and a subpatcher may hold thousands. */
std::unordered_map<void *, double> ioBoxXs(t_jbox *b, bool outlet)
{
    std::unordered_map<void *, double> xs;
    t_object *held = b->b_firstin;
    auto *inner = held ? static_cast<t_jpatcher *>(object_method(held, gensym("subpatcher"), nullptr, nullptr))
                       : nullptr;
    if (!inner || !jpatcher_is_patcher(inner) || !inner->boxes)
        return xs;
    t_symbol *own = outlet ? names().outlet : names().inlet;
    for (t_llelem *node = inner->boxes->head; node; node = node->next) {
        auto *box = static_cast<t_object *>(node->thing);
        if (!box)
            continue;
        // The port of our own inlet and outlet boxes is read from their record; another class
        // may offer one through the attribute.
        void *made = nullptr;
        if (object_classname(box) == own)
            made = reinterpret_cast<t_jinlet *>(box)->j_port;
        else if ((outlet ? joutlet_get_outlet(box, &made) : jinlet_get_inlet(box, &made)) != ZOV_ERR_NONE)
            made = nullptr;
        if (made)
            xs.emplace(made, asBox(box)->b_patching_rect.x);
    }
    return xs;
}

/* A port without an inlet or outlet box sorts last. */
double xIn(const std::unordered_map<void *, double> &xs, void *io)
{
    const auto found = xs.find(io);
    return found == xs.end() ? HUGE_VAL : found->second;
}

/* Moves one element of a singly linked chain (head in *head, next through next()) before the
   first other element whose key is at least its own. */
template <typename T, typename Next, typename Key>
bool relink(T **head, T *item, Next next, Key key)
{
    T **at = head;
    while (*at && *at != item)
        at = &next(*at);
    if (!*at)
        return false;
    *at = next(item);
    next(item) = nullptr;
    const double mine = key(item);
    T **place = head;
    while (*place && key(*place) < mine)
        place = &next(*place);
    next(item) = *place;
    *place = item;
    return true;
}

struct Located {
    t_dll *connection;
    double x, y;
};

long compareLocated(const Located &a, const Located &b)
{
    if (std::trunc(a.x) != std::trunc(b.x))
        return static_cast<long>(std::trunc(b.x - a.x));
    return static_cast<long>(std::trunc(b.y - a.y));
}

/* The one object an inlet or outlet box names through its attribute (its record). */
t_zov_err singleObjectAttribute(t_object *box, t_symbol *name, void **out)
{
    if (!out)
        return ZOV_ERR_GENERIC;
    long argc = 0;
    t_atom *argv = nullptr;
    if (t_zov_err e = object_attr_getvalueof(box, name, &argc, &argv))
        return e;
    zov::OwnedAtoms owned;
    owned.atoms = argv;
    if (argc != 1 || atom_gettype(argv) != ATOM_OBJECT)
        return ZOV_ERR_GENERIC;
    *out = atom_getobj(argv);
    return ZOV_ERR_NONE;
}

long acceptedBy(t_outlet *outlet, void *inlet)
{
    return outlet && inlet && outlet_canadd(outlet, static_cast<t_object *>(inlet)) ? 1 : 0;
}

} // namespace

namespace zov::box {

ConnectedPorts connectedPorts(t_jbox *b)
{
    ConnectedPorts ports;
    if (!b)
        return ports;
    ports.inlets.assign(static_cast<size_t>(std::max(0L, jbox_numinlets(b))), false);
    ports.outlets.assign(static_cast<size_t>(std::max(0L, jbox_numoutlets(b))), false);
    t_jpatcher *p = patcherOf(b);
    if (!p || !p->lines)
        return ports;
    auto mark = [](std::vector<bool> &marks, long at) {
        if (at >= 0 && static_cast<size_t>(at) < marks.size())
            marks[static_cast<size_t>(at)] = true;
    };
    for (t_llelem *node = p->lines->head; node; node = node->next) {
        auto *cord = static_cast<t_object *>(node->thing);
        t_jbox *src = nullptr, *dst = nullptr;
        long outlet = -1, inlet = -1;
        if (!cord || !boxServices().cordEnds(cord, &src, &outlet, &dst, &inlet))
            continue;
        if (dst == b)
            mark(ports.inlets, inlet);
        if (src == b)
            mark(ports.outlets, outlet);
    }
    return ports;
}

} // namespace zov::box

extern "C" {

long jbox_numinlets(t_jbox *b)
{
    if (!b)
        return 0;
    long n = b->b_drawfirstin ? 1 : 0;
    for (t_inlet *i = chainHead(b); i; i = i->i_next)
        ++n;
    return n;
}

long jbox_numoutlets(t_jbox *b)
{
    long n = 0;
    for (t_outlet *o = b ? outletHead(b) : nullptr; o; o = o->o_next)
        ++n;
    return n;
}

void *jbox_getinlet(t_jbox *b, long n)
{
    if (!b || n < 0)
        return nullptr;
    if (b->b_drawfirstin) {
        if (n == 0)
            return b->b_firstin;
        --n;
    }
    t_inlet *i = chainHead(b);
    while (i && n-- > 0)
        i = i->i_next;
    return i;
}

void *jbox_getoutlet(t_jbox *b, long n)
{
    if (!b || n < 0)
        return nullptr;
    t_outlet *o = outletHead(b);
    while (o && n-- > 0)
        o = o->o_next;
    return o;
}

long jbox_getinletindex(t_jbox *b, void *inlet)
{
    if (!b || !b->b_firstin || !inlet)
        return 0;
    long n = 1;
    for (t_inlet *i = chainHead(b); i; i = i->i_next, ++n)
        if (i == inlet)
            return n;
    return 0;
}

long jbox_getoutletindex(t_jbox *b, void *outlet)
{
    if (!b || !b->b_firstin || !outlet)
        return 0;
    long n = 1;
    for (t_outlet *o = outletHead(b); o; o = o->o_next, ++n)
        if (o == outlet)
            return n;
    return 0;
}

char jbox_get_bogus(t_object *b) { return b ? asBox(b)->b_bogus : 0; }

long jbox_io_isconnected(t_jbox *b, long index, long isoutlet)
{
    long found = 0;
    eachCordOf(b, isoutlet != 0, [&](t_object *, long at) {
        if (at == index)
            found = 1;
    });
    return found;
}

void jbox_setinlet(t_jbox *b, t_object *o)
{
    if (!b)
        return;
    jbox_redraw(b);
    b->b_drawfirstin = 0;
    b->b_firstin = o;
    b->b_ob.o_inlet = nullptr;
    b->b_ob.o_outlet = nullptr;
    if (!o)
        return;
    if (method imbed = zgetfn(o, names().imbed)) {
        imbed(o, b);
        return;
    }
    t_class *c = object_class(o);
    b->b_drawfirstin = c && c->c_noinlet ? 0 : 1;
    jbox_io(b);
}

void jbox_inlet(t_jbox *b, void *inlet)
{
    if (!b || !b->b_firstin)
        return;
    b->b_ob.o_inlet = reinterpret_cast<struct inlet *>(inlet_nth(b->b_firstin, 1));
    jbox_moveinlet(b, inlet);
}

void jbox_outlet(t_jbox *b, void *outlet)
{
    if (!b || !b->b_firstin)
        return;
    b->b_ob.o_outlet = b->b_firstin->o_outlet;
    jbox_moveoutlet(b, outlet);
}

void jbox_inrelink(t_jbox *b, void *inlet)
{
    if (!b || !b->b_firstin || !inlet)
        return;
    t_object *held = b->b_firstin;
    t_inlet *head = zov::inlets::firstInlet(held);
    struct hashtab *store = head ? head->i_obex : nullptr;
    if (head)
        head->i_obex = nullptr;
    const std::unordered_map<void *, double> xs = ioBoxXs(b, false);
    relink(
        &head, static_cast<t_inlet *>(inlet), [](t_inlet *i) -> t_inlet *& { return i->i_next; },
        [&xs](t_inlet *i) { return xIn(xs, i); });
    if (head) {
        // The owner's store rides on whichever record is now first.
        head->i_obex = store;
        held->o_inlet = head;
    }
    jbox_io(b);
}

void jbox_outrelink(t_jbox *b, void *outlet)
{
    if (!b || !b->b_firstin || !outlet)
        return;
    t_object *held = b->b_firstin;
    t_outlet *head = held->o_outlet;
    const std::unordered_map<void *, double> xs = ioBoxXs(b, true);
    relink(
        &head, static_cast<t_outlet *>(outlet), [](t_outlet *o) -> t_outlet *& { return o->o_next; },
        [&xs](t_outlet *o) { return xIn(xs, o); });
    held->o_outlet = head;
    jbox_io(b);
}

void jbox_moveinlet(t_jbox *b, void *inlet)
{
    if (!b || !inlet)
        return;
    jbox_inrelink(b, inlet);
    eachCordOf(b, false, [](t_object *cord, long) { boxServices().updateInletNumber(cord); });
    notifyPatcher(b, names().inletoutlet);
    jbox_redraw(b);
}

void jbox_moveoutlet(t_jbox *b, void *outlet)
{
    if (!b || !outlet)
        return;
    jbox_outrelink(b, outlet);
    eachCordOf(b, true, [](t_object *cord, long) { boxServices().updateOutletNumber(cord); });
    notifyPatcher(b, names().inletoutlet);
    jbox_redraw(b);
}

void jbox_dynlet_update(t_jbox *b)
{
    if (!b)
        return;
    jbox_io(b);
    eachCordOf(b, false, [](t_object *cord, long) { boxServices().updateInletNumber(cord); });
    eachCordOf(b, true, [](t_object *cord, long) { boxServices().updateOutletNumber(cord); });
    notifyPatcher(b, names().inletoutlet);
    jbox_redraw(b);
}

t_zov_err jinlet_get_inlet(t_object *inletbox, void **inlet)
{
    return singleObjectAttribute(inletbox, names().inlet, inlet);
}

t_zov_err joutlet_get_outlet(t_object *outletbox, void **outlet)
{
    return singleObjectAttribute(outletbox, names().outlet, outlet);
}

void jbox_inlet_loc(t_jpatcher *p, t_object *receiver, t_pt *loc)
{
    if (!loc)
        return;
    double offset = 0;
    t_object *owner = receiver;
    t_jbox *box = nullptr;
    if (zov::inlets::isInlet(receiver)) {
        auto *inlet = reinterpret_cast<t_inlet *>(receiver);
        owner = inlet->i_owner;
        box = owner ? asBox(jpatcher_getjboxfromobj(p, owner)) : nullptr;
        offset = box ? jbox_ioxpos(box, inlet) : 0;
    } else if (owner) {
        box = asBox(jpatcher_getjboxfromobj(p, owner));
    }
    if (box)
        *loc = {box->b_patching_rect.x + offset, box->b_patching_rect.y};
    else
        *loc = {offset, 0};
}

long jbox_compare_inlets(t_jpatcher *p, void *a, void *b)
{
    t_pt pa{}, pb{};
    jbox_inlet_loc(p, static_cast<t_object *>(a), &pa);
    jbox_inlet_loc(p, static_cast<t_object *>(b), &pb);
    return compareLocated({nullptr, pa.x, pa.y}, {nullptr, pb.x, pb.y});
}

void jbox_sort_outlet(t_jbox *b, void *outlet)
{
    auto *o = static_cast<t_outlet *>(outlet);
    if (!o || !o->o_connections)
        return;
    t_jpatcher *p = b ? patcherOf(b) : nullptr;
    // Each receiver is located once; the comparison truncates, so it is no strict weak
    // ordering and the order comes from this insertion sort, stable by construction.
    std::vector<Located> sorted;
    for (t_dll *c = o->o_connections; c; c = c->d_next) {
        t_pt at{};
        jbox_inlet_loc(p, static_cast<t_object *>(c->d_x1), &at);
        const Located taken{c, at.x, at.y};
        auto place = sorted.begin();
        while (place != sorted.end() && compareLocated(*place, taken) <= 0)
            ++place;
        sorted.insert(place, taken);
    }
    t_dll *previous = nullptr;
    for (const Located &l : sorted) {
        l.connection->d_prev = previous;
        if (previous)
            previous->d_next = l.connection;
        previous = l.connection;
    }
    previous->d_next = nullptr;
    o->o_connections = sorted.front().connection;
}

long jbox_outletcanconnecttoinlet(t_jbox *dst, t_jbox *src, long outletindex, long inletindex)
{
    if (!dst || !src || dst == src)
        return 0;
    if (jbox_numinlets(dst) == 0 || jbox_numoutlets(src) == 0)
        return 0;
    auto *outlet = outletindex >= 0 ? static_cast<t_outlet *>(jbox_getoutlet(src, outletindex)) : nullptr;
    if (outletindex >= 0 && !outlet)
        return 0;
    if (inletindex < 0) {
        if (!outlet)
            return 0;
        for (long i = 0; void *inlet = jbox_getinlet(dst, i); ++i)
            if (acceptedBy(outlet, inlet))
                return 1;
        return 0;
    }
    void *inlet = jbox_getinlet(dst, inletindex);
    if (!inlet)
        return 0;
    if (outlet) {
        if (!acceptedBy(outlet, inlet))
            return 0;
        t_object *from = src->b_firstin, *to = dst->b_firstin;
        method accept = from && to ? zgetfn(from, names().connectionaccept) : nullptr;
        if (!accept)
            return 1;
        using Accept = long (*)(t_object *, t_object *, long, long, t_object *, t_object *);
        return reinterpret_cast<Accept>(reinterpret_cast<void (*)()>(accept))(
                   from, to, outletindex, inletindex, reinterpret_cast<t_object *>(outlet),
                   static_cast<t_object *>(inlet))
                   ? 1
                   : 0;
    }
    for (long i = 0; auto *any = static_cast<t_outlet *>(jbox_getoutlet(src, i)); ++i)
        if (acceptedBy(any, inlet))
            return 1;
    return 0;
}

long jbox_outletcanconnect(t_jbox *dst, t_jbox *src, long outletindex)
{
    return jbox_outletcanconnecttoinlet(dst, src, outletindex, -1);
}

long jbox_inletcanconnect(t_jbox *src, t_jbox *dst, long inletindex)
{
    return jbox_outletcanconnecttoinlet(dst, src, -1, inletindex);
}

void jbox_swapme(t_jbox *b, t_dictionary *d)
{
    if (!b || !d || !b->b_patcher)
        return;
    t_atom args[2] = {zov::objectAtom(d), zov::objectAtom(b)};
    object_method_typed(b->b_patcher, gensym("replace"), 2, args, nullptr);
}

} // extern "C"

/* Cord animation: the records the patcher animator drives ("animate"), the connection snap
   and wiggle, the retraction of an abandoned cord, the process's curved-cords transition
   ("jpatchlineanimator"), pulsing and probes. The drawing layer reads cordMotion to build a
   path; nothing here draws.

   All of it runs on the main thread: the animator's and the transition's clocks tick there
   and the transition repaints through a queue element. A cord frees its record, and cancels
   its tasks, when it is freed; a retraction frees the cord from its last "animate". */
#include "patcher/patchlineanimation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "patcher/patcheranimator.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchline.h"
#include "patcher/patchlinegeometry.h"
#include "time/clocks.h"
#include "zov/inputstate.h"
#include "zov/mainqueue.h"

// Named, not anonymous: the folder compiles in unity batches.
namespace zov::patcher::cordanimationunit {

constexpr double kTransitionTickMs = 33.0;
constexpr double kSnapFraction = 0.25;
constexpr double kSnapDistanceSquared = 100.0; // more than 10 pixels away
constexpr long kDefaultWiggleMs = 350;

std::atomic<WiggleTime> g_wiggleTime{nullptr};

t_jpatchline_animation *recordOf(const t_jpatchline *x)
{
    return static_cast<t_jpatchline_animation *>(x->animation);
}

// Releases the memory only. The animator's task still holds the record's address, so a caller
// either cancels the task first or runs inside that task's last "animate".
void freeRecord(t_jpatchline *x)
{
    sysmem_freeptr(x->animation);
    x->animation = nullptr;
}

// Drops the point at one end by lowering count; capacity stays. Removing the first point shifts
// the rest down by one pair: with 3 points, 2 pairs (4 doubles) move, and memmove is used because
// the ranges overlap.
void removeMidpoint(t_jpatchline *x, bool last)
{
    t_jpatchline_points *p = x->midpoints;
    if (!p || p->count == 0)
        return;
    if (!last)
        std::memmove(p->xy, p->xy + 2, sizeof(double) * 2 * static_cast<size_t>(p->count - 1));
    --p->count;
}

/* ---- the curved-cords transition ---- */

struct t_jpatchlineanimator {
    t_object ob;
    t_clock *clock;
    t_qelem *repaint;
    double start;    // ms; 0 while idle
    double duration; // ms
    double progress; // 0 to 1
    char running;
};

t_class *g_transitionClass = nullptr;
t_jpatchlineanimator *g_transition = nullptr;

long changeCords(t_jpatcher *p, void *)
{
    jpatcher_applytolines(p, zov::asMethod(&jpatchline_notifychanged), nullptr, nullptr, nullptr);
    return 0;
}

void repaintEveryCord(t_jpatchlineanimator *) { patcher_eachdo(zov::asMethod(&changeCords), nullptr); }

// Progress comes from elapsed time, not from counting ticks, so a late tick does not lengthen the
// transition: 125 ms into 500 ms gives 0.25. The closing tick stores 1 and clears running before
// it queues the repaint, so that repaint finds phase 1 and the cords at rest, and the clock is not
// set again.
void transitionTick(t_jpatchlineanimator *x)
{
    const double elapsed = animatorTime() - x->start;
    if (elapsed < x->duration) {
        x->progress = elapsed / x->duration;
        clock_fdelay(x->clock, kTransitionTickMs);
    } else {
        x->progress = 1;
        x->start = 0;
        x->running = 0;
    }
    qelem_set(x->repaint);
}

// Made on first use and then kept. The class is remembered apart from the object, so a failed
// allocation can be tried again later without registering the class twice. Callers must handle
// null.
t_jpatchlineanimator *transition()
{
    if (g_transition)
        return g_transition;
    if (!g_transitionClass) {
        t_class *c = class_new("jpatchlineanimator", nullptr, nullptr, sizeof(t_jpatchlineanimator), nullptr, 0);
        if (!c)
            return nullptr;
        class_register(gensym("nobox"), c);
        g_transitionClass = c;
    }
    auto *x = static_cast<t_jpatchlineanimator *>(object_alloc(g_transitionClass));
    if (!x)
        return nullptr;
    x->clock = clock_new(x, zov::asMethod(&transitionTick));
    x->repaint = qelem_new(x, zov::asMethod(&repaintEveryCord));
    x->progress = 1;
    g_transition = x;
    return x;
}

/* ---- the cord's messages ---- */

void animate(t_jpatchline *x, t_jpatchline_animation *record, double progress, long done)
{
    // The record's address identifies the animation: a tick for a record that was since freed or
    // replaced no longer matches the cord's field and is ignored.
    if (!record || recordOf(x) != record)
        return;
    record->progress = progress;
    if (!done) {
        jpatchline_notifychanged(x);
        return;
    }
    // Read before freeRecord releases the memory it sits in. With the field already null, freeing
    // the cord finds no animation to cancel from inside the animator's own call; after object_free
    // nothing here may touch x.
    const bool retraction = record->freewhendone != 0;
    freeRecord(x);
    if (retraction)
        object_free(x);
    else
        jpatchline_notifychanged(x);
}

void pulsate(t_jpatchline *x, long on)
{
    // Compared with zero before it is narrowed to a char, so a value such as 256 still counts as
    // on.
    x->pulsate = on != 0;
    jpatcher_linenotify(x->patcher, &x->ob, gensym("pulsate"));
}

void startProbe(t_jpatchline *x, long *result)
{
    // Set before the source is asked and kept even when no method answers, so a later "endprobe"
    // is still passed on.
    x->probing = 1;
    long r = -1;
    jpatchline_probemessage(x, gensym("startprobe"), &r);
    if (result)
        *result = r;
}

void endProbe(t_jpatchline *x)
{
    // An end without a start sends nothing, and a repeated end sends nothing more.
    if (!x->probing)
        return;
    long r = -1;
    jpatchline_probemessage(x, gensym("endprobe"), &r);
    x->probing = 0;
}

/* The source types of the cord's outlet with the object that owns each: for an ordinary
   outlet its declared type, owned by the source box's object; for a subpatcher box's outlet
   the types of the objects inside that feed its outlet box, each owned by its inner object. */
struct SourceType {
    t_symbol *type = nullptr;
    t_object *owner = nullptr;
    long position = 0; // 1-based among the owner's outlets
};

// A null owner in the answer marks the end of the list. An ordinary outlet has one entry, at n =
// 0, and only if it declares a type; its position turns the 0-based outletnum into a 1-based one,
// so outlet 2 gives 3. For a fed outlet the owner stays null once the walk runs out of sources.
SourceType nthSourceType(t_jpatchline *x, long n)
{
    SourceType s;
    if (!x->box1 || !x->outlet)
        return s;
    auto *outlet = static_cast<t_outlet *>(x->outlet);
    if (!outlet->o_feeder) {
        if (n != 0 || !outlet->o_type)
            return s;
        s.type = outlet->o_type;
        s.owner = heldObject(reinterpret_cast<t_object *>(x->box1));
        s.position = static_cast<long>(x->outletnum) + 1;
        return s;
    }
    outlet_gets2_nth(outlet, n, &s.owner, &s.type, &s.position, 0);
    return s;
}

/* The first method "<type>_<suffix>" the outlet's types find, with its type. */
method probeMethod(t_jpatchline *x, const char *suffix, SourceType &found)
{
    for (long n = 0;; ++n) {
        SourceType s = nthSourceType(x, n);
        if (!s.owner)
            return nullptr;
        if (!s.type)
            continue; // an inner source that sends anything names no method
        // A type "signal" with suffix "probevalue" looks for "signal_probevalue" on the owner. The
        // first source that has such a method wins, even if later ones have it too.
        char name[256];
        std::snprintf(name, sizeof name, "%s_%s", s.type->s_name, suffix);
        if (method m = zgetfn(s.owner, gensym(name))) {
            found = s;
            return m;
        }
    }
}

// A count of 0 tells the caller there is no value. The result starts at -1, so the method must
// write 0 into it for its atoms to be kept.
void getProbeValue(t_jpatchline *x, void *, long *count, t_atom *atoms)
{
    SourceType s;
    method m = probeMethod(x, "probevalue", s);
    if (!m) {
        if (count)
            *count = 0;
        return;
    }
    using ProbeValue = void (*)(t_object *, int, long, long *, long *, t_atom *);
    long result = -1;
    // The method comes back under a general type and must be called with exactly the signature it
    // was written with, hence the cast back to ProbeValue.
    reinterpret_cast<ProbeValue>(reinterpret_cast<void (*)()>(m))(s.owner, -1, s.position, &result, count, atoms);
    if (result != 0 && count)
        *count = 0;
}

// Decided by the paint method in use rather than by the outlet's type, so an untyped cord whose
// default paint method is the signal one also counts.
bool probesAsSignal(t_jpatchline *x) { return paintsAs(x, gensym("signal")); }

// A value other than zero, NaN included, moves the phase one step through 0 to 31, and 31 wraps to
// 0. A zero leaves the phase alone and reports a change only while the phase is 0. The flag is set
// but never cleared here, so the caller clears it beforehand.
void showProbe(t_jpatchline *x, double value, long *changed)
{
    if (!probesAsSignal(x))
        return;
    bool moved = false;
    if (value != 0 || std::isnan(value)) {
        x->probephase = static_cast<char>((x->probephase + 1) % 32);
        moved = true;
    } else {
        moved = x->probephase == 0;
    }
    if (moved && changed)
        *changed = 1;
}

void exitProbe(t_jpatchline *x, long *changed)
{
    if (!probesAsSignal(x))
        return;
    x->probephase = 0;
    if (changed)
        *changed = 1;
}

} // namespace zov::patcher::cordanimationunit

namespace pcu = zov::patcher::cordanimationunit;

namespace zov::patcher {

CordMotion cordMotion(const t_jpatchline *x)
{
    CordMotion m;
    if (!x)
        return m;
    // The transition goes first: while it runs, a cord's own record is not consulted and neither
    // end slides.
    const double phase = curveTransitionPhase();
    if (phase < 1) {
        m.t = phase;
        m.animating = true;
        return m;
    }
    const t_jpatchline_animation *r = pcu::recordOf(x);
    if (!r)
        return m;
    m.animating = true;
    m.startMoves = r->startmoves != 0;
    m.endMoves = r->endmoves != 0;
    m.fromX = r->x;
    m.fromY = r->y;
    // The time splits at s: first the end slides (u), then the cord wiggles (t). With s = 0.25, p
    // = 0.1 gives u = 0.4 and no wiggle, while p = 0.625 gives u = 1 and t = 0.5. With s = 0 there
    // is no slide; s = 1 is taken apart to avoid dividing by zero. A retraction slides for its
    // whole time.
    const double p = r->progress, s = r->snapfraction;
    if (r->freewhendone)
        m.u = p;
    else if (p < s)
        m.u = p / s;
    else
        m.t = s == 1 ? 1 : (p - s) / (1 - s);
    return m;
}

bool cordRetracting(const t_jpatchline *x)
{
    const t_jpatchline_animation *r = x ? pcu::recordOf(x) : nullptr;
    return r && r->freewhendone;
}

void startCurveTransition(long value)
{
    pcu::t_jpatchlineanimator *x = pcu::transition();
    if (!x)
        return;
    const double duration = ShiftKeyDown() ? 2500 : value ? 1000 : 500;
    t_eventcontext *ec = eventcontext_get();
    if (ec && ec->ec_class == EVENTCONTEXT_CLASS_STARTUP)
        return; // no animation while the preferences load
    x->start = animatorTime();
    x->progress = 0;
    x->duration = duration;
    x->running = 1;
    // Ticking directly sets the clock and queues the first repaint. A call during a running
    // transition starts again from progress 0 with the new duration.
    pcu::transitionTick(x);
}

double curveTransitionPhase()
{
    // Reads the global directly, so asking for the phase never creates the transition object.
    const pcu::t_jpatchlineanimator *x = pcu::g_transition;
    return x && x->running && x->progress < 1 ? x->progress : 1;
}

void curveTransitionTick()
{
    if (pcu::g_transition && pcu::g_transition->running)
        pcu::transitionTick(pcu::g_transition);
}

void setWiggleTime(WiggleTime time) { pcu::g_wiggleTime.store(time); }

long wiggleTime()
{
    // Loaded once, so the pointer that is tested is also the one that is called.
    WiggleTime t = pcu::g_wiggleTime.load();
    return t ? t() : pcu::kDefaultWiggleMs;
}

void addAnimationMessages(t_class *c)
{
    // These messages take raw C arguments that are not checked against a type list, so senders
    // must match each function's signature exactly.
    class_addmethod(c, asMethod(&pcu::animate), "animate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&pcu::pulsate), "pulsate", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&pcu::startProbe), "startprobe", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&pcu::endProbe), "endprobe", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&pcu::getProbeValue), "getprobevalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&pcu::showProbe), "showprobe", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&pcu::exitProbe), "exitprobe", ATOM_NOTCALLABLE, 0);
}

FreeEnd freeEndOf(t_jpatchline *x)
{
    FreeEnd e;
    // Only a cord with exactly one box has a free end; otherwise known stays false. The point read
    // is at the end opposite the attached box.
    if (!x || (x->box1 && x->box2) || (!x->box1 && !x->box2))
        return e;
    const t_zov_err r = x->box1 ? jpatchline_getendpoint(x, &e.x, &e.y) : jpatchline_getstartpoint(x, &e.x, &e.y);
    e.known = r == ZOV_ERR_NONE;
    return e;
}

void animateConnection(t_jpatchline *x, const FreeEnd &was, bool destinationAttached, long time)
{
    // This replaces any running record, so the record is fetched afterwards. When the old position
    // is unknown the cord still wiggles, without a slide.
    jpatchline_wiggle(x, time);
    t_jpatchline_animation *r = pcu::recordOf(x);
    if (!r || !was.known)
        return;
    r->x = was.x;
    r->y = was.y;
    double nx = 0, ny = 0;
    if (destinationAttached) {
        r->endmoves = 1;
        jpatchline_getendpoint(x, &nx, &ny);
    } else {
        r->startmoves = 1;
        jpatchline_getstartpoint(x, &nx, &ny);
    }
    const double dx = nx - was.x, dy = ny - was.y;
    // Squares are compared, which saves the root. A move of (6, 8) gives exactly 100 and does not
    // slide; (8, 8) gives 128 and slides for a quarter of the time, 87.5 ms of 350.
    r->snapfraction = dx * dx + dy * dy > pcu::kSnapDistanceSquared ? pcu::kSnapFraction : 0;
}

} // namespace zov::patcher

extern "C" {

void jpatchline_wiggle(t_jpatchline *x, long time)
{
    if (!x)
        return;
    t_object *animator = jpatcheranimator_get(x->patcher);
    if (!animator)
        return;
    // The old task must go before its record does, and before the field is overwritten, or the old
    // record would leak.
    if (x->animation)
        jpatchline_cancelanimations(x);
    // Cleared memory is already a plain wiggle: progress 0, no slide and no moving end.
    auto *r = reinterpret_cast<t_jpatchline_animation *>(sysmem_newptrclear(sizeof(t_jpatchline_animation)));
    if (!r)
        return;
    // Stored before the task is added, because "animate" accepts only the record the cord holds.
    x->animation = r;
    jpatcheranimator_addtask(animator, &x->ob, r, static_cast<double>(time));
}

void jpatchline_free_animated(t_jpatchline *x, long time)
{
    if (!x)
        return;
    // Borrows the wiggle's record and task, then turns them into a retraction below.
    jpatchline_wiggle(x, time);
    t_jpatchline_animation *r = pcu::recordOf(x);
    if (!r) {
        object_free(x); // a cord that cannot retract still goes
        return;
    }
    const bool fromSource = x->box1 != nullptr;
    if (fromSource)
        jpatchline_getendpoint(x, &r->x, &r->y);
    else
        jpatchline_getstartpoint(x, &r->x, &r->y);
    // The point dropped is the one next to the free end: the last when the source is attached,
    // else the first.
    pcu::removeMidpoint(x, fromSource);
    r->endmoves = fromSource;
    r->startmoves = !fromSource;
    r->snapfraction = 1.0;
    // From here the animator's last tick frees the cord, so the caller must not free it as well.
    r->freewhendone = 1;
    jpatchline_notifychanged(x);
}

// Tasks are cancelled while the record they point to still exists. Cancelling a retraction leaves
// the cord alive, since the "animate" that would free it no longer comes.
void jpatchline_cancelanimations(t_jpatchline *x)
{
    if (!x || !x->animation)
        return;
    jpatcheranimator_canceltasks(zov::patcher::existingAnimator(x->patcher), &x->ob);
    pcu::freeRecord(x);
}

t_zov_err jpatchline_probemessage(t_jpatchline *x, t_symbol *name, long *result)
{
    if (result)
        *result = -1;
    if (!x || !name)
        return ZOV_ERR_GENERIC;
    pcu::SourceType s;
    method m = pcu::probeMethod(x, name->s_name, s);
    if (!m)
        return ZOV_ERR_GENERIC;
    // The method gets only its owner, and its outcome is not looked at: result 0 means that one
    // was found and called.
    reinterpret_cast<void (*)(t_object *)>(reinterpret_cast<void (*)()>(m))(s.owner);
    if (result)
        *result = 0;
    return ZOV_ERR_NONE;
}

} // extern "C"

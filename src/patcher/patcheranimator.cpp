/* The patcher animator ("jpatcheranimator" in "nobox", kept in its patcher's obex under
   "##patcheranimator##" and freed with it).

   A tick walks the tasks that were there when it began; what an "animate" call does meanwhile
   (free its object, whose free cancels the object's tasks, or add a task) only marks records
   or appends them, and the marked records are dropped after the walk. A task whose object is
   no longer a live object is dropped without a call: an object freed without cancelling its
   tasks never sees a call on freed memory. The clock runs its tick on the main thread, where
   tasks are added and cancelled too, so the task list takes no lock. */
#include "patcher/patcheranimator.h"

#include <atomic>
#include <vector>

#include "kernel/dispatch.h"
#include "object/atomaccessors.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "time/clocks.h"
#include "zov/systimer.h"

// Named, not anonymous: the folder compiles in unity batches.
namespace zov::patcher::animatorunit {

constexpr double kTickMs = 33.0;

struct Task {
    double start = 0;
    t_animatemethod animate = nullptr;
    t_object *object = nullptr; // null once cancelled
    void *arg = nullptr;
    double duration = 0;
};

struct t_jpatcheranimator {
    t_object ob;
    t_jpatcher *patcher;
    t_clock *clock;
    std::vector<Task> *tasks;
    double now;
    long armings;
    char armed;
    char ticking;
};

t_class *g_class = nullptr;
std::atomic<zov::patcher::AnimatorTime> g_time{nullptr};

t_symbol *animatorKey() { return gensym("##patcheranimator##"); }

t_jpatcheranimator *asAnimator(t_object *o)
{
    return o && g_class && object_class(o) == g_class ? reinterpret_cast<t_jpatcheranimator *>(o) : nullptr;
}

void arm(t_jpatcheranimator *x, double delay)
{
    x->armed = 1;
    ++x->armings;
    clock_fdelay(x->clock, delay);
}

bool live(t_object *o) { return o && zov::live_object_contains(o) && o->o_magic == OBJECT_VALIDITY; }

void tick(t_jpatcheranimator *x)
{
    x->armed = 0;
    x->now = zov::patcher::animatorTime();
    std::vector<Task> &tasks = *x->tasks;
    x->ticking = 1;
    const size_t n = tasks.size();
    for (size_t i = 0; i < n; ++i) {
        Task t = tasks[i];
        if (!t.object)
            continue;
        if (!t.animate || !live(t.object)) {
            tasks[i].object = nullptr;
            continue;
        }
        const double elapsed = x->now - t.start;
        const bool finished = !(t.duration > elapsed);
        if (finished)
            tasks[i].object = nullptr;
        t.animate(t.object, t.arg, finished ? 1.0 : elapsed / t.duration, finished ? 1 : 0);
    }
    x->ticking = 0;
    std::erase_if(tasks, [](const Task &t) { return !t.object; });
    if (!tasks.empty())
        arm(x, kTickMs);
}

void *animatorNew(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<t_jpatcheranimator *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->patcher = argc > 0 ? static_cast<t_jpatcher *>(atom_getobj(argv)) : nullptr;
    x->tasks = new std::vector<Task>();
    x->clock = clock_new(x, zov::asMethod(&tick));
    clock_set_mainthread(x->clock, 1);
    return x;
}

void animatorFree(t_jpatcheranimator *x)
{
    if (x->clock)
        object_free(x->clock);
    x->clock = nullptr;
    delete x->tasks;
    x->tasks = nullptr;
}

void registerClass()
{
    static const bool done = [] {
        (void)gensym("animate");
        t_class *c = class_new("jpatcheranimator", zov::asMethod(&animatorNew), zov::asMethod(&animatorFree),
                               sizeof(t_jpatcheranimator), nullptr, ATOM_VARLIST, 0);
        if (!c)
            return false;
        class_register(gensym("nobox"), c);
        g_class = c;
        return true;
    }();
    (void)done;
}

} // namespace zov::patcher::animatorunit

namespace pau = zov::patcher::animatorunit;

namespace zov::patcher {

void setAnimatorTime(AnimatorTime time) { pau::g_time.store(time); }

double animatorTime()
{
    AnimatorTime t = pau::g_time.load();
    return t ? t() : systimer_gettime();
}

t_object *existingAnimator(t_jpatcher *patcher)
{
    t_object *a = nullptr;
    if (!patcher || object_obex_lookup(patcher, pau::animatorKey(), &a) != ZOV_ERR_NONE)
        return nullptr;
    return pau::asAnimator(a) ? a : nullptr;
}

void animatorTick(t_object *animator)
{
    if (pau::t_jpatcheranimator *x = pau::asAnimator(animator))
        pau::tick(x);
}

long animatorArmings(t_object *animator)
{
    pau::t_jpatcheranimator *x = pau::asAnimator(animator);
    return x ? x->armings : 0;
}

bool animatorArmed(t_object *animator)
{
    pau::t_jpatcheranimator *x = pau::asAnimator(animator);
    return x && x->armed;
}

long animatorTaskCount(t_object *animator)
{
    pau::t_jpatcheranimator *x = pau::asAnimator(animator);
    if (!x)
        return 0;
    long n = 0;
    for (const pau::Task &t : *x->tasks)
        n += t.object != nullptr;
    return n;
}

} // namespace zov::patcher

extern "C" {

t_object *jpatcheranimator_get(t_jpatcher *patcher)
{
    if (!patcher)
        return nullptr;
    if (t_object *a = zov::patcher::existingAnimator(patcher))
        return a;
    pau::registerClass();
    t_atom arg;
    atom_setobj(&arg, patcher);
    auto *a = static_cast<t_object *>(pau::animatorNew(nullptr, 1, &arg));
    if (a && object_obex_store(patcher, pau::animatorKey(), a) != ZOV_ERR_NONE) {
        object_free(a);
        return nullptr;
    }
    return a;
}

void jpatcheranimator_addtask(t_object *animator, t_object *object, void *arg, double duration)
{
    pau::t_jpatcheranimator *x = pau::asAnimator(animator);
    if (!x || !object)
        return;
    pau::Task t;
    t.start = zov::patcher::animatorTime();
    t.animate = reinterpret_cast<t_animatemethod>(reinterpret_cast<void (*)()>(zgetfn(object, gensym("animate"))));
    t.object = object;
    t.arg = arg;
    t.duration = duration;
    x->tasks->push_back(t);
    // A pau::tick under way re-arms by itself when tasks remain.
    if (!x->ticking && !x->armed && zov::patcher::animatorTaskCount(animator) == 1)
        pau::arm(x, 0);
}

void jpatcheranimator_canceltasks(t_object *animator, t_object *object)
{
    pau::t_jpatcheranimator *x = pau::asAnimator(animator);
    if (!x || !object)
        return;
    for (pau::Task &t : *x->tasks)
        if (t.object == object)
            t.object = nullptr;
    if (!x->ticking)
        std::erase_if(*x->tasks, [](const pau::Task &t) { return !t.object; });
}

} // extern "C"

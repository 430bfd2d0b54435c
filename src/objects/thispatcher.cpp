/* thispatcher: hands its messages to the patcher it was made in, which replies through the
   outlets of the thispatcher being handled (two process-wide pointers, bound to the symbols
   "g_thispatcher_out" and "g_thispatcher_out2" for the patcher's handlers).

   Messages are handed on on the main thread. A queued message carries the thispatcher as the
   owner of its queue element (freeing the thispatcher drops it) and finds the patcher again
   by its id when it runs, so a patcher freed meanwhile is never reached. */
#include <algorithm>
#include <atomic>

#include "kernel/dispatch.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "messaging/classicports.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "objects/patcherobjects.h"
#include "patcher/patcher.h"
#include "patcher/patchernames.h"
#include "patcher/patcherrecord.h"
#include "time/deferred.h"

namespace {

using namespace zov::objects;

struct t_thispatcher {
    t_object ob;
    t_object *patcher;     /* "#P" at creation; reached only through its id */
    t_symbol *patcherid;   /* null when made outside a patcher */
    long savewindow;
    t_outlet *left;        /* replies of window and information messages */
    t_outlet *right;       /* the patcher's path name */
};

t_class *g_thispatcherClass = nullptr;

/* The outlets of the thispatcher being handled; main thread only. */
t_outlet *g_out = nullptr;
t_outlet *g_out2 = nullptr;

t_symbol *poundQ() { return gensym("#Q"); }

/* "#Q" is read from the thread a message arrives on and written on the loading thread. */
void *boundQ() { return __atomic_load_n(&poundQ()->s_thing, __ATOMIC_ACQUIRE); }
void bindQ(t_object *x) { __atomic_store_n(&poundQ()->s_thing, static_cast<void *>(x), __ATOMIC_RELEASE); }
void unbindQ(t_object *x)
{
    void *expected = x;
    __atomic_compare_exchange_n(&poundQ()->s_thing, &expected, nullptr, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

void handOn(t_thispatcher *x, t_symbol *s, short argc, t_atom *argv)
{
    if (!x->patcherid)
        return;
    t_jpatcher *p = jpatcher_frompatcherid(x->patcherid);
    if (!p || reinterpret_cast<t_object *>(p) != x->patcher)
        return;
    static t_symbol *const bgcolor = gensym("bgcolor"), *const locked = gensym("locked_bgcolor");
    if (s == bgcolor)
        s = locked;
    // Saved and restored, not cleared: a reply may run another thispatcher inside this one.
    t_outlet *const out = g_out, *const out2 = g_out2;
    g_out = x->left;
    g_out2 = x->right;
    auto *target = reinterpret_cast<t_object *>(p);
    // A message answering through a result atom ("newobject") is not reachable by typedmess.
    const t_messlist *m = class_mess(object_class(target), s);
    if (m && m->m_type[0] == ATOM_VARLIST_RESULT) {
        t_atom result{};
        object_method_typed(target, s, argc, argv, &result);
    } else {
        typedmess(target, s, argc, argv);
    }
    g_out = out;
    g_out2 = out2;
}

void thispatcherAnything(t_thispatcher *x, t_symbol *s, long argc, t_atom *argv)
{
    static t_symbol *const window = gensym("window"), *const replace = gensym("replace"),
                           *const patcher = gensym("patcher"), *const wclose = gensym("wclose");
    const auto n = static_cast<short>(std::clamp<long>(argv ? argc : 0, 0, 32767));
    const method run = zov::asMethod(&handOn);
    if (s == window) {
        // While its file is still being read, the window message shapes the window at once.
        if (boundQ() == static_cast<void *>(&x->ob))
            defer_medium(x, run, s, n, argv);
        else
            defer_low(x, run, s, n, argv);
    } else if (s == replace || s == patcher || s == wclose) {
        defer_low(x, run, s, n, argv);
    } else if (systhread_ismainthread()) {
        handOn(x, s, n, argv);
    } else {
        defer_medium(x, run, s, n, argv);
    }
}

void thispatcherEnd(t_thispatcher *x) { unbindQ(&x->ob); }

void thispatcherSavewindow(t_thispatcher *x, t_atom_long n) { x->savewindow = n != 0; }

void thispatcherSave(t_thispatcher *x, void *b)
{
    if (!b)
        return;
    binbuf_vinsert(b, "ss", gensym("#N"), gensym("thispatcher"));
    if (x->savewindow) {
        t_jpatcher *p = x->patcherid ? jpatcher_frompatcherid(x->patcherid) : nullptr;
        if (p && reinterpret_cast<t_object *>(p) == x->patcher && zgetfn(x->patcher, gensym("savewindow")))
            object_method(x->patcher, gensym("savewindow"), b, poundQ());
        binbuf_vinsert(b, "ssl", poundQ(), gensym("savewindow"), 1L);
    }
    binbuf_vinsert(b, "ss", poundQ(), gensym("end"));
}

void thispatcherAssist(t_thispatcher *, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, " Messages (write,dispose,etc.) to Send to Patcher");
    else
        assistText(s, "%s", a == 0 ? " Output From window info Messages" : " Pathname If patcher Is a File");
}

void thispatcherFree(t_thispatcher *x) { unbindQ(&x->ob); }

} // namespace

namespace zov::objects {

t_outlet *thispatcherOutlet(int which) { return which == 0 ? g_out : g_out2; }

} // namespace zov::objects

extern "C" {

void *thispatcher_new(void)
{
    if (!g_thispatcherClass)
        return nullptr;
    auto *x = static_cast<t_thispatcher *>(object_alloc(g_thispatcherClass));
    if (!x)
        return nullptr;
    t_object *p = zov::symbol_bound_object(gensym("#P"));
    if (p && jpatcher_is_patcher(p)) {
        x->patcher = p;
        x->patcherid = reinterpret_cast<t_jpatcher *>(p)->patcherid;
    }
    x->right = outlet_new(x, nullptr);
    x->left = outlet_new(x, nullptr);
    bindQ(&x->ob);
    return x;
}

void thispatcher_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("thispatcher", asMethod(&thispatcher_new), asMethod(&thispatcherFree),
                           sizeof(t_thispatcher), nullptr, 0);
    class_addmethod(c, asMethod(&thispatcherEnd), "end", 0);
    class_addmethod(c, asMethod(&thispatcherSavewindow), "savewindow", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&thispatcherAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&thispatcherSave), "save", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&thispatcherAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_thispatcherClass = registerBoxClass(c);
    gensym("g_thispatcher_out")->s_thing = &g_out;
    gensym("g_thispatcher_out2")->s_thing = &g_out2;
}

} // extern "C"

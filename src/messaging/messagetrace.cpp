/* The message stack and the debugger's trace. Stacks are per thread and go with their thread;
   only the main thread ever stops in the trace loop.

   While the trace is on, every send of the main thread is recorded; a delivery stops at
   breakpoints or while stepping, and goes on when "run" is sent to the object bound to
   "zovapplication". Message stacks go with their thread (a POSIX key); the main thread's
   lasts. */
#include "messaging/messagetrace.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/datetime.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "kernel/systimer.h"
#include "kernel/traceswitch.h"
#include "messaging/inlets.h"
#include "messaging/outletsinternal.h"
#include "messaging/wiretap.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "time/lowqueue.h"
#include "time/scheduler.h"

namespace {

/* The trace state. Changed on the main thread; atomic because senders elsewhere read it. */
std::atomic<bool> g_inTraceLoop{false};
// Switched on by every stop in msg_stack_traceloop, so one breakpoint turns into stepping through
// the deliveries that follow. Cleared by msg_debug_autocontinue, by a quitting application and
// when the outermost traced send is popped.
std::atomic<bool> g_stepping{false};
// While set, traceEnter refuses new sends and traceTarget answers false, so the sends under way
// unwind. It has to be cleared once they have, or no later send would get through.
std::atomic<bool> g_abort{false};
// Set by msg_debug_autocontinue to let the current chain of sends run to its end;
// message_debug_pop_outlet then clears it and switches the trace off.
std::atomic<bool> g_ignoreBreakpoints{false};
std::atomic<bool> g_autoStep{false};
std::atomic<long> g_autoStepInterval{0};
// A systime_ms value of 32 bits that may wrap around, so it is compared by signed difference and
// never with a plain less-than.
std::atomic<uint32_t> g_nextStepTime{0};

t_class *g_stackClass = nullptr;
t_class *g_nodeClass = nullptr;
t_class *g_statsClass = nullptr;

// Held in a function-local static, so the gensym calls run on first use and not during static
// initialization, when the symbol table might not be ready.
struct TraceNames {
    t_symbol *modified = gensym("modified");
    t_symbol *none = gensym("<none>");
    t_symbol *empty = gensym("");
    t_symbol *stack = gensym("stack");
    t_symbol *zov = gensym("zov");
    t_symbol *application = gensym("zovapplication");
    t_symbol *showdebugger = gensym("showdebugger");
    t_symbol *run = gensym("run");
    t_symbol *quit = gensym("quit");
    t_symbol *quitting = gensym("quitting");
    t_symbol *poundP = gensym("#P");
    t_symbol *patcher = gensym("patcher");
    t_symbol *name = gensym("name");
    t_symbol *linefromobjects = gensym("linefromobjects");
    t_symbol *pulsate = gensym("pulsate");
    t_symbol *wiretap = gensym("wiretap");
    t_symbol *traceenable = gensym("traceenable");
};
const TraceNames &traceNames()
{
    static const TraceNames n;
    return n;
}

/* Every stack alive, for the freeing of objects named by nodes. g_stacksLock guards g_stacks. */
std::mutex g_stacksLock;
std::vector<t_msg_stack *> g_stacks;
// Raised for each node made and lowered in node_free. It lets forgetObject return without taking a
// lock when no node exists, which is the usual case for an object being freed.
std::atomic<long> g_nodesAlive{0};
// Null until the thread first calls msg_stack_current. Functions that only inquire read this
// directly, so asking a question never creates a stack.
thread_local t_msg_stack *t_stack = nullptr;
/* Frees a thread's stack when the thread ends (a POSIX key: the thread layer's keys take no
   destructor). The main thread's stack lasts as long as the process. */
pthread_key_t g_stackKey{};
std::once_flag g_stackKeyOnce;

// The hook that was installed before forgetObject; it is called first, so both run for every
// object freed.
void (*g_previousForget)(t_object *) = nullptr;
/* The auto-step poll of the running trace loop (main thread only). */
t_sysqelem *g_pollElement = nullptr;

// Without clients the notification is skipped, so an unobserved trace pays only for this test.
void announce(t_msg_stack *x)
{
    if (x->s_clients > 0)
        object_notify(x, traceNames().modified, nullptr);
}

/* The application objects, when bound to live objects. */
t_object *boundObject(t_symbol *s)
{
    // s_thing is an untyped pointer that may hold something other than an object, as the function
    // address stored under __MSG_STACK_CURRENT__ does, so it is returned only when it is found
    // among the live objects.
    void *thing = s->s_thing;
    return thing && zov::live_object_contains(thing) ? static_cast<t_object *>(thing) : nullptr;
}

// Nodes name the object whose box the user sees, so an inlet record is replaced by its owner. Null
// stays null, and a lone record without an owner gives null too.
t_object *ownerOf(t_object *x)
{
    if (x && zov::inlets::isInlet(x))
        return reinterpret_cast<t_inlet *>(x)->i_owner;
    return x;
}

t_object *patcherOf(t_object *x)
{
    // The liveness test comes before the lookups, which would otherwise read the memory of an
    // object already freed. The object's store is asked first, its patcher attribute only when the
    // store has no entry.
    if (!x || !zov::live_object_contains(x))
        return nullptr;
    t_object *p = nullptr;
    if (object_obex_lookup(x, traceNames().poundP, &p) == ZOV_ERR_NONE && p)
        return p;
    return object_attr_getobj(x, traceNames().patcher);
}

/* --- nodes --- */

void node_free(t_msg_stack_node *x)
{
    sysmem_freeptr(x->n_atoms);
    x->n_atoms = nullptr;
    g_nodesAlive.fetch_sub(1);
}

// Counts from x towards the top, not the whole stack. With three nodes on the stack, the base
// answers 3 and the top answers 1. The number travels as a pointer because the method returns one.
void *node_getsize(t_msg_stack_node *x)
{
    long n = 0;
    for (t_msg_stack_node *p = x; p; p = p->n_next)
        ++n;
    return reinterpret_cast<void *>(n);
}

// The index is relative to x: 0 gives x itself, 1 the node pushed after it. A negative index or
// one past the top gives null.
void *node_getindex(t_msg_stack_node *x, t_atom_long index)
{
    if (index < 0)
        return nullptr;
    t_msg_stack_node *p = x;
    for (t_atom_long i = 0; p && i < index; ++i)
        p = p->n_next;
    return p;
}

void *node_getsrc(t_msg_stack_node *x) { return x->n_src; }
void *node_getdst(t_msg_stack_node *x) { return x->n_dst; }

// Shared by the symbol getters, which substitute a placeholder for a missing name first, so s is
// not null when it comes from a missing sender, target or message.
t_zov_err answerSymbol(long *ac, t_atom **av, t_symbol *s)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_OUT_OF_MEM;
    atom_setsym(*av, s);
    return ZOV_ERR_NONE;
}

t_zov_err node_classsym(t_msg_stack_node *x, void *, long *ac, t_atom **av)
{
    return answerSymbol(ac, av, x->n_dst ? object_classname(x->n_dst) : traceNames().none);
}

t_zov_err node_messagesym(t_msg_stack_node *x, void *, long *ac, t_atom **av)
{
    return answerSymbol(ac, av, x->n_msg ? x->n_msg : traceNames().none);
}

t_zov_err node_senderclasssym(t_msg_stack_node *x, void *, long *ac, t_atom **av)
{
    return answerSymbol(ac, av, x->n_src ? object_classname(x->n_src) : traceNames().none);
}

// The patcher is looked up at the time of the question, from the target; a target that was freed
// has been nulled by forgetObject and gives the placeholder name.
t_zov_err node_patchersym(t_msg_stack_node *x, void *, long *ac, t_atom **av)
{
    t_object *p = patcherOf(x->n_dst);
    t_symbol *name = p ? object_attr_getsym(p, traceNames().name) : nullptr;
    return answerSymbol(ac, av, name ? name : traceNames().none);
}

t_zov_err node_breakpoint(t_msg_stack_node *x, void *, long *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_OUT_OF_MEM;
    // The number is filled in by msg_stack_traceloop when a stop finds a wiretap on the patch
    // cord. Zero means none was found and is shown as an empty symbol.
    if (x->n_watchpoint)
        atom_setlong(*av, x->n_watchpoint);
    else
        atom_setsym(*av, traceNames().empty);
    return ZOV_ERR_NONE;
}

t_zov_err node_arguments(t_msg_stack_node *x, void *, long *ac, t_atom **av)
{
    char alloc = 0;
    // A message without arguments is a valid answer of zero atoms; av is left as it came, so the
    // caller must look at the count before reading it.
    if (x->n_count == 0) {
        *ac = 0;
        return ZOV_ERR_NONE;
    }
    if (atom_alloc_array(x->n_count, ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_OUT_OF_MEM;
    // Neither array may be overrun, so the smaller count wins: with *ac at 3 and five atoms in the
    // node, three are copied and *ac stays 3.
    long n = *ac < x->n_count ? *ac : x->n_count;
    for (long i = 0; i < n; ++i)
        (*av)[i] = x->n_atoms[i];
    *ac = n;
    return ZOV_ERR_NONE;
}

void addReadOnlyAttribute(t_class *c, const char *name, const char *type, method getter, const char *label)
{
    class_addattr(c, attribute_new(name, gensym(type), 0x202, getter, nullptr));
    class_attr_addattr_parse(c, name, "label", gensym("symbol"), 0, label);
}

/* --- stacks --- */

void stack_free(t_msg_stack *x)
{
    {
        // The stack leaves the list before its mutex is freed, because forgetObject locks the
        // mutex of every stack listed. Once the guard is released, no walk can still reach this
        // one.
        std::lock_guard<std::mutex> guard(g_stacksLock);
        g_stacks.erase(std::remove(g_stacks.begin(), g_stacks.end(), x), g_stacks.end());
    }
    systhread_mutex_free(x->s_mutex);
    x->s_mutex = nullptr;
}

void *stack_getbase(t_msg_stack *x) { return x->s_base; }
void *stack_gettop(t_msg_stack *x) { return x->s_top; }
// The count decides two things: whether nodes pushed from now on are registered, and whether
// changes are announced. Nodes already on the stack are not registered afterwards.
void *stack_addclient(t_msg_stack *x)
{
    ++x->s_clients;
    return nullptr;
}
void *stack_removeclient(t_msg_stack *x)
{
    // The count stops at zero, so a surplus removal cannot make it negative and cancel out a later
    // client.
    if (x->s_clients > 0)
        --x->s_clients;
    return nullptr;
}

struct StatsRecord {
    t_object ob;
    t_class *cls;
    t_symbol *s;
    long count;
    t_atom atoms[4];
};

/* Objects being freed leave the nodes that name them; while stopped that aborts. */
void forgetObject(t_object *x)
{
    if (g_previousForget)
        g_previousForget(x);
    if (g_nodesAlive.load(std::memory_order_relaxed) == 0)
        return;
    bool named = false;
    // The lock order is the list first, then one stack's mutex at a time. Code holding a stack's
    // mutex must therefore not free an object, since that leads here and would wait for the mutex
    // it already holds.
    std::lock_guard<std::mutex> guard(g_stacksLock);
    for (t_msg_stack *stack : g_stacks) {
        systhread_mutex_lock(stack->s_mutex);
        for (t_msg_stack_node *n = stack->s_base; n; n = n->n_next) {
            // The node stays on the stack and only the pointer goes, so pushes and pops remain in
            // balance. Source and target are tested separately because an object can send to
            // itself.
            if (n->n_src == x) {
                n->n_src = nullptr;
                named = true;
            }
            if (n->n_dst == x) {
                n->n_dst = nullptr;
                named = true;
            }
        }
        systhread_mutex_unlock(stack->s_mutex);
    }
    // Stopped in the loop, the pending delivery may be about to reach the freed object, so the
    // sends are abandoned instead of resumed.
    if (named && g_inTraceLoop.load())
        g_abort.store(true);
}

void initClasses()
{
    t_class *s = class_new("msg_stack", nullptr, zov::asMethod(&stack_free), sizeof(t_msg_stack), nullptr, 0, 0);
    class_obexoffset_set(s, offsetof(t_msg_stack, s_obex));
    class_addmethod(s, zov::asMethod(&stack_getbase), "getstackbase", ATOM_NOTCALLABLE, 0);
    class_addmethod(s, zov::asMethod(&stack_gettop), "getstacktop", ATOM_NOTCALLABLE, 0);
    class_addmethod(s, zov::asMethod(&stack_addclient), "addclient", ATOM_NOTCALLABLE, 0);
    class_addmethod(s, zov::asMethod(&stack_removeclient), "removeclient", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), s);

    t_class *n = class_new("msg_stack_node", nullptr, zov::asMethod(&node_free), sizeof(t_msg_stack_node),
                           nullptr, 0, 0);
    class_obexoffset_set(n, offsetof(t_msg_stack_node, n_obex));
    class_addmethod(n, zov::asMethod(&node_getsize), "getsize", ATOM_NOTCALLABLE, 0);
    class_addmethod(n, zov::asMethod(&node_getindex), "getindex", ATOM_NOTCALLABLE, 0);
    class_addmethod(n, zov::asMethod(&node_getsrc), "getsrc", ATOM_NOTCALLABLE, 0);
    class_addmethod(n, zov::asMethod(&node_getdst), "getdst", ATOM_NOTCALLABLE, 0);
    addReadOnlyAttribute(n, "classsym", "symbol", zov::asMethod(&node_classsym), "\"Target Class\"");
    addReadOnlyAttribute(n, "messagesym", "symbol", zov::asMethod(&node_messagesym), "\"Message Name\"");
    addReadOnlyAttribute(n, "arguments", "atom", zov::asMethod(&node_arguments), "\"Message Arguments\"");
    addReadOnlyAttribute(n, "patchersym", "symbol", zov::asMethod(&node_patchersym), "\"Patcher Name\"");
    addReadOnlyAttribute(n, "breakpoint", "atom", zov::asMethod(&node_breakpoint), "\"Watchpoint Number\"");
    addReadOnlyAttribute(n, "senderclasssym", "symbol", zov::asMethod(&node_senderclasssym), "\"Sender Class\"");
    class_register(gensym("nobox"), n);

    t_class *st = class_new("msg_stack_stats", nullptr, nullptr, sizeof(StatsRecord), nullptr, 0, 0);
    class_register(gensym("nobox"), st);

    g_stackClass = s;
    g_nodeClass = n;
    g_statsClass = st;

    // Publishes the address of msg_stack_current under a symbol, so code that is not linked
    // against this function can still find and call it.
    gensym("__MSG_STACK_CURRENT__")->s_thing = reinterpret_cast<void *>(&msg_stack_current);

    zov::FreeObjectHooks hooks = zov::freeObjectHooks();
    // The current hooks are read, one field is replaced and the set is written back, which keeps
    // the other hooks. This must run once only: a second pass would save forgetObject as its own
    // predecessor and recurse without end.
    g_previousForget = hooks.forgetObject;
    hooks.forgetObject = forgetObject;
    zov::setFreeObjectHooks(hooks);

    zov::trace::TraceSwitchSeam seam;
    seam.lockOverdrive = [] { zov_lockoverdrive(nullptr, 0); };
    // True means a stopped delivery was let go and the trace ends later, when
    // message_debug_pop_outlet empties the stack. That later trace_enable(0) gets false here,
    // because stepping has been cleared by then.
    seam.continueStepping = [] {
        if (!msg_debug_canstep())
            return false;
        msg_debug_autocontinue();
        return true;
    };
    seam.showSwitch = [](bool on) {
        jmenu_command_setstate(traceNames().traceenable, on ? 1 : 0);
        wiretap_redraw();
    };
    seam.unlockOverdrive = [] { zov_unlockoverdrive(nullptr, 0); };
    zov::trace::setTraceSwitchSeam(seam);
}

/* Under the stack's mutex: unlinks the top node, which the caller frees after unlocking
   (freeing passes through the hook that walks the stacks). */
t_msg_stack_node *unlinkTop(t_msg_stack *x)
{
    // The caller has checked that s_top is not null. When the only node goes, s_top becomes null
    // and s_base, which is the same node, is cleared with it; otherwise the node below becomes the
    // top and loses its n_next.
    t_msg_stack_node *top = x->s_top;
    x->s_top = top->n_prev;
    if (x->s_top)
        x->s_top->n_next = nullptr;
    if (x->s_base == top)
        x->s_base = nullptr;
    top->n_prev = nullptr;
    return top;
}

void freeNode(t_msg_stack_node *n)
{
    if (n)
        freeobject(&n->n_ob);
}

/* Every node of the stack goes, each freed outside the stack's mutex. */
void popAll(t_msg_stack *x)
{
    // The mutex is taken anew for each node, since the freeing in between needs it released; the
    // loop ends when a pass finds the stack empty.
    for (;;) {
        systhread_mutex_lock(x->s_mutex);
        t_msg_stack_node *top = x->s_top ? unlinkTop(x) : nullptr;
        systhread_mutex_unlock(x->s_mutex);
        if (!top)
            return;
        freeNode(top);
    }
}

/* The thread of stack has ended: its nodes go, then the stack (later, when a client still
   holds it through the registry). */
void releaseThreadStack(void *stack)
{
    auto *x = static_cast<t_msg_stack *>(stack);
    t_stack = nullptr;
    // The nodes must go first: popAll needs the stack's mutex, which stack_free destroys, and
    // stack_free itself does not free nodes.
    popAll(x);
    object_free(x);
}

} // namespace

void msg_stack_init(void)
{
    static std::once_flag once;
    std::call_once(once, initClasses);
}

// Gives the calling thread its own stack, making it on the first call; null when the allocation
// fails, which the push, target and pop functions accept.
t_msg_stack *msg_stack_current(void)
{
    if (t_stack)
        return t_stack;
    msg_stack_init();
    auto *x = static_cast<t_msg_stack *>(object_alloc(g_stackClass));
    if (!x)
        return nullptr;
    x->s_thread = systhread_self();
    x->s_clients = 0;
    x->s_base = x->s_top = nullptr;
    systhread_mutex_new(&x->s_mutex, 0);
    object_register(traceNames().stack, symbol_unique(), x);
    {
        // Listed only after the mutex exists and the node pointers are null, because from here on
        // forgetObject on another thread may lock and walk this stack.
        std::lock_guard<std::mutex> guard(g_stacksLock);
        g_stacks.push_back(x);
    }
    t_stack = x;
    // The key is created once for the process, but the value is set per thread; a non-null value
    // is what makes the thread's end call releaseThreadStack.
    std::call_once(g_stackKeyOnce, [] { pthread_key_create(&g_stackKey, releaseThreadStack); });
    pthread_setspecific(g_stackKey, x);
    return x;
}

t_msg_stack_node *msg_stack_push(t_msg_stack *x, t_object *destination, t_symbol *msg, long argc, t_atom *argv)
{
    if (!x)
        return nullptr;
    auto *n = static_cast<t_msg_stack_node *>(object_alloc(g_nodeClass));
    if (!n)
        return nullptr;
    // Counted before the node is linked, so forgetObject cannot take its shortcut while a node in
    // a stack names the object.
    g_nodesAlive.fetch_add(1);
    // A negative argc or a null argv counts as no arguments, and longer lists are cut to
    // MSG_STACK_NODE_MAX_ATOMS. The atoms are copied because the node may be read after the
    // sender's array has changed.
    long count = argc < 0 || !argv ? 0 : std::min<long>(argc, MSG_STACK_NODE_MAX_ATOMS);
    n->n_prev = n->n_next = nullptr;
    n->n_msg = msg;
    n->n_atoms = count ? reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * count)) : nullptr;
    // If the copy could not be allocated the count drops to zero, so node_arguments never reads
    // through a null pointer; the node is still pushed.
    n->n_count = n->n_atoms ? count : 0;
    for (long i = 0; i < n->n_count; ++i)
        n->n_atoms[i] = argv[i];
    n->n_src = nullptr;
    n->n_dst = ownerOf(destination);
    n->n_outletnum = 0;
    n->n_watchpoint = 0;
    systhread_mutex_lock(x->s_mutex);
    // Registration gives the node a name clients can look it up by; it is left out when nobody
    // watches, as it would be done for every send.
    if (x->s_clients > 0)
        object_register(traceNames().stack, symbol_unique(), n);
    if (!x->s_base)
        x->s_base = n;
    n->n_prev = x->s_top;
    if (x->s_top)
        x->s_top->n_next = n;
    x->s_top = n;
    systhread_mutex_unlock(x->s_mutex);
    return n;
}

void msg_stack_pop(t_msg_stack *x)
{
    if (!x)
        return;
    systhread_mutex_lock(x->s_mutex);
    t_msg_stack_node *top = x->s_top ? unlinkTop(x) : nullptr;
    systhread_mutex_unlock(x->s_mutex);
    freeNode(top);
}

// One node stands for the whole send. It starts without a target, and message_debug_outlet_target
// writes each receiver in turn into the same node.
t_msg_stack_node *message_debug_push_outlet(t_msg_stack *x, t_outlet *o, t_symbol *msg, long argc, t_atom *argv)
{
    t_msg_stack_node *n = msg_stack_push(x, nullptr, msg, argc, argv);
    if (n && o) {
        n->n_src = o->o_owner;
        n->n_outletnum = outlet_ordinal(o);
    }
    return n;
}

void message_debug_outlet_target(t_msg_stack *x, long, t_dll *connection)
{
    if (!x || !connection)
        return;
    systhread_mutex_lock(x->s_mutex);
    if (x->s_top)
        x->s_top->n_dst = ownerOf(static_cast<t_object *>(connection->d_x1));
    systhread_mutex_unlock(x->s_mutex);
    // Clients are told before a possible stop, so they show the target about to receive the
    // message, and again afterwards for whatever changed during the stop.
    announce(x);
    bool breakpoint = (connection->d_flags & 2) && !g_ignoreBreakpoints.load();
    // Stepping stops at every delivery, a breakpoint only at its own connection and only while
    // breakpoints are not ignored. Other threads record the target but never wait here.
    if ((breakpoint || g_stepping.load()) && systhread_ismainthread())
        msg_stack_traceloop(x);
    announce(x);
}

void message_debug_pop_outlet(t_msg_stack *x, t_outlet *)
{
    if (!x)
        return;
    systhread_mutex_lock(x->s_mutex);
    t_msg_stack_node *top = x->s_top ? unlinkTop(x) : nullptr;
    // Read under the mutex but acted on after it is released, because freeing the node and
    // notifying clients must run without the lock.
    bool empty = !x->s_top;
    systhread_mutex_unlock(x->s_mutex);
    if (!top)
        return;
    freeNode(top);
    announce(x);
    if (!empty)
        return;
    // The outermost send is over, so stepping and abort end with it and the next message starts
    // afresh.
    g_stepping.store(false);
    g_abort.store(false);
    if (g_ignoreBreakpoints.load() && zov::trace::isOn()) {
        g_ignoreBreakpoints.store(false);
        trace_enable(0); /* redraws the watchpoints and gives back the overdrive lock */
    }
}

void msg_stack_traceloop(t_msg_stack *x)
{
    if (!x || !systhread_ismainthread())
        return;
    auto *poll = static_cast<t_sysqelem *>(sysqelem_new(x, zov::asMethod(&msg_debug_pollautostep)));
    // The outer element is remembered and put back at the end, so the poll pointer never refers to
    // an element that has been freed.
    t_sysqelem *outerPoll = g_pollElement;
    g_pollElement = poll;
    if (poll)
        sysqelem_set(poll);
    if (t_object *zov = boundObject(traceNames().zov)) {
        t_atom two[2];
        atom_setlong(two, 0);
        atom_setlong(two + 1, 1);
        object_method_typed(zov, traceNames().showdebugger, 2, two, nullptr);
    }
    g_stepping.store(true);
    // From here traceEnter refuses the main thread's traced sends, so messages sent by the
    // interface during the stop do not pile up on the stack being inspected.
    g_inTraceLoop.store(true);
    announce(x);

    t_object *cord = nullptr;
    // The fields are copied out so that the calls below run without the mutex; they enter other
    // objects' code, which may free objects and so come back for this lock.
    systhread_mutex_lock(x->s_mutex);
    t_msg_stack_node *top = x->s_top;
    t_object *src = top ? top->n_src : nullptr;
    t_object *dst = top ? top->n_dst : nullptr;
    long outletnum = top ? top->n_outletnum : 0;
    systhread_mutex_unlock(x->s_mutex);
    t_object *patcher = patcherOf(dst);
    if (patcher && zgetfn(patcher, traceNames().linefromobjects)) {
        cord = static_cast<t_object *>(object_method(patcher, traceNames().linefromobjects, src, dst,
                                                     reinterpret_cast<void *>(outletnum), nullptr));
        if (cord && !zov::live_object_contains(cord))
            cord = nullptr;
    }
    if (cord) {
        object_reveal(src, 1);
        object_method(cord, traceNames().pulsate, reinterpret_cast<void *>(1));
        t_object *wiretap = object_attr_getobj(cord, traceNames().wiretap);
        if (wiretap && top) {
            systhread_mutex_lock(x->s_mutex);
            // Other objects' code has run since top was read, so the node is written only if it is
            // still the top of the stack.
            if (x->s_top == top)
                top->n_watchpoint = wiretap_get_id(wiretap);
            systhread_mutex_unlock(x->s_mutex);
        }
    }
    if (g_autoStep.load())
        g_nextStepTime.store(systime_ms() + static_cast<uint32_t>(g_autoStepInterval.load()));

    t_object *app = boundObject(traceNames().application);
    // The delivery waits inside this call, until msg_debug_step sends quit to the same object.
    // With no application bound there is no stop and the delivery simply goes on.
    if (app)
        object_method(app, traceNames().run);

    // Looked up again because the object may have been unbound or freed during the stop; the patch
    // cord is tested again below for the same reason.
    app = boundObject(traceNames().application);
    if (app && zgetfn(app, traceNames().quitting) && object_method(app, traceNames().quitting)) {
        // When the application is quitting, the remaining sends are unwound instead of stopping
        // once more at each delivery.
        g_stepping.store(false);
        g_abort.store(true);
    } else if (cord && zov::live_object_contains(cord)) {
        object_method(cord, traceNames().pulsate, reinterpret_cast<void *>(0));
    }
    // Cleared, and the poll pointer replaced, before the element is freed, so a poll cannot set
    // the freed element again.
    g_inTraceLoop.store(false);
    g_pollElement = outerPoll;
    if (poll)
        freeobject(&poll->s_ob);
    zovapplication_triggerscheddequeue();
}

long msg_stack_contains_object(t_object *o)
{
    t_msg_stack *x = t_stack;
    if (!x || !o)
        return 0;
    long found = 0;
    systhread_mutex_lock(x->s_mutex);
    // Only the first node's source is compared, as further senders normally appear as the target
    // of the node below. For A to B to C the nodes hold A, B and B, C: A is found as the base's
    // source, B and C as targets.
    if (x->s_base && x->s_base->n_src == o)
        found = 1;
    for (t_msg_stack_node *n = x->s_base; n && !found; n = n->n_next)
        found = n->n_dst == o;
    systhread_mutex_unlock(x->s_mutex);
    return found;
}

long msg_stack_objectcount(void)
{
    t_msg_stack *x = t_stack;
    if (!x)
        return 0;
    systhread_mutex_lock(x->s_mutex);
    long n = 0;
    for (t_msg_stack_node *p = x->s_base; p; p = p->n_next)
        ++n;
    systhread_mutex_unlock(x->s_mutex);
    return n;
}

// Ends the current stop only. Stepping stays on, so the next delivery stops again.
void msg_debug_step(void)
{
    if (!g_inTraceLoop.load())
        return;
    if (t_object *app = boundObject(traceNames().application))
        object_method(app, traceNames().quit);
}

void msg_debug_autocontinue(void)
{
    if (!msg_debug_canstep())
        return;
    // Both flags change before the loop is left; otherwise the next delivery could still see
    // stepping on and stop again.
    g_stepping.store(false);
    g_ignoreBreakpoints.store(true);
    msg_debug_step();
}

long msg_debug_canstep(void) { return g_stepping.load() && g_inTraceLoop.load(); }

long msg_debug_canpause(void) { return zov::trace::isOn() && msg_stack_objectcount() > 0; }

void msg_debug_pollautostep(t_msg_stack *)
{
    // The signed difference survives the wrap of the clock: due at 0xFFFFFFF0 and now at 0x10
    // gives 32, so the step is taken. A difference of exactly 0 waits for the next poll.
    if (g_autoStep.load() && static_cast<int32_t>(systime_ms() - g_nextStepTime.load()) > 0)
        msg_debug_step();
    /* keeps polling while the loop runs; the loop frees the element when it ends */
    if (g_inTraceLoop.load() && g_pollElement)
        sysqelem_set(g_pollElement);
}

namespace zov::trace {

void requestAbort() { g_abort.store(true); }
bool abortRequested() { return g_abort.load(std::memory_order_relaxed); }
bool inTraceLoop() { return g_inTraceLoop.load(); }
bool stepping() { return g_stepping.load(); }
bool ignoringBreakpoints() { return g_ignoreBreakpoints.load(); }
void setAutoStep(bool on, long intervalMs)
{
    // A negative interval becomes 0. The interval is stored before the switch, so a loop that sees
    // auto-step on also finds the new interval.
    g_autoStepInterval.store(intervalMs < 0 ? 0 : intervalMs);
    g_autoStep.store(on);
}

} // namespace zov::trace

/* --- the send frame's side --- */

namespace zov::outlets {

// Answers 1 when a node was pushed, which traceLeave must later pop, 0 when the send goes on
// untraced, also when no node could be made, and -1 when the send is refused.
int traceEnter(SendRecord *r, t_outlet *x, t_symbol *s, long argc, t_atom *argv)
{
    if (!systhread_ismainthread() && scheduler_any_threads_possible())
        return 0;
    if (g_inTraceLoop.load() || g_abort.load()) {
        /* refused: it pushed nothing, so it pops nothing */
        if (giveBackDepth(r)) {
            // A true answer from giveBackDepth ends the abort here, since a refused send has no
            // node whose pop could clear it.
            g_abort.store(false);
            if (r->overflowing || r->pendingFree)
                finishOutermost(r);
        }
        return -1;
    }
    return message_debug_push_outlet(msg_stack_current(), x, s, argc, argv) ? 1 : 0;
}

// Drops all nodes of the thread at once. Sends still unwinding may call traceLeave afterwards; it
// finds the stack empty and returns.
void traceOverflow()
{
    popAll(msg_stack_current());
}

// Records the target, stops if required, and only then reads the abort flag, so an abort requested
// during the stop keeps this very delivery from being made.
bool traceTarget(t_dll *c)
{
    message_debug_outlet_target(t_stack, 0, c);
    return !g_abort.load();
}

bool traceAborted() { return g_abort.load(std::memory_order_relaxed); }

void traceLeave(t_outlet *x) { message_debug_pop_outlet(t_stack, x); }

} // namespace zov::outlets

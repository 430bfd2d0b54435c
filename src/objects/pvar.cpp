/* pvar: a stand-in for the box of its patcher that bears a scripting name. Messages go to the
   named box's object as it is when each message comes; the box found is kept until the name
   or any patcher's name table changes, and its object is asked for every time. While joined,
   the object's outlets also feed the pvar's outlets of the same position.

   The patcher tells its pvars (its "addpvar" list) when a box gains or loses a name. A target
   may still go without a word (a box freed while its name change waits to be told), so the
   target's outlets are touched only while the registry says the target is a live object and
   the outlet is still one of its own. */
#include <algorithm>
#include <atomic>

#include "box/jbox.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "objects/patcherobjects.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"

/* The object header first, then the fields in the order a pvar has always kept them. */
struct pvar {
    t_object ob;
    t_symbol *name;       /* the name followed; the empty symbol when none */
    t_outlet **peers;     /* per own outlet: the target's outlet joined to it, or null */
    t_object *target;     /* the object joined, or null */
    t_atom_long count;    /* own outlets */
    t_outlet **outs;      /* own outlets from the left */
    long pending;         /* no box bore the name yet */
    t_object *patcher;    /* "#P" at creation */
    /* The box the name found last, good while the name and the patchers' name count stand;
       `bindingBusy` keeps a second thread off the three words while one refreshes them. */
    std::atomic<bool> bindingBusy;
    t_symbol *boundName;
    t_object *boundBox;
    uint64_t boundStamp;
};

namespace {

using namespace zov::objects;

/* The port limit of a box: more outlets than a box can show are refused. */
constexpr t_atom_long kMaxOutlets = 4096;

t_class *g_pvarClass = nullptr;

/* Symbols are interned once: a message through a pvar should cost its lookup, not three. */
t_symbol *emptySym()
{
    static t_symbol *const empty = gensym("");
    return empty;
}

bool livePatcher(t_object *p) { return liveObject(p) && jpatcher_is_patcher(p); }

void debugPost(const char *what, t_symbol *name)
{
    if (g_zov_debug)
        post("%s %s", what, name ? name->s_name : "");
}

/* The box bearing the pvar's name in its patcher, or null. */
t_object *namedBox(t_pvar *x)
{
    if (!x->name || x->name == emptySym() || !livePatcher(x->patcher))
        return nullptr;
    return jpatcher_getnamedbox(reinterpret_cast<t_jpatcher *>(x->patcher), x->name);
}

/* The object of the named box, standing in for itself never (that would send every message
   round for ever). */
t_object *objectOfBox(t_pvar *x, t_object *box)
{
    t_object *o = box ? jbox_get_object(box) : nullptr;
    return o == &x->ob ? nullptr : o;
}

/* pvar_lookup's answer, from the box found last while no name anywhere has changed since
   (a patcher freed counts as a change); a second thread meanwhile looks the name up itself. */
t_object *boundTarget(t_pvar *x)
{
    if (x->bindingBusy.exchange(true, std::memory_order_acquire))
        return pvar_lookup(x);
    const uint64_t stamp = zov::patcher::boxNamesStamp();
    if (x->boundStamp != stamp || x->boundName != x->name) {
        x->boundBox = namedBox(x);
        x->boundName = x->name;
        x->boundStamp = stamp;
    }
    t_object *box = x->boundBox;
    x->bindingBusy.store(false, std::memory_order_release);
    return objectOfBox(x, box);
}

/* Sends the message on to the object the name stands for now. */
void forward(t_pvar *x, t_symbol *s, long argc, t_atom *argv)
{
    if (t_object *target = boundTarget(x))
        typedmess(target, s, static_cast<short>(std::clamp<long>(argc, 0, 32767)), argv);
}

void pvarInt(t_pvar *x, t_atom_long n)
{
    t_atom a = zov::longAtom(n);
    static t_symbol *const selector = gensym("int");
    forward(x, selector, 1, &a);
}

void pvarFloat(t_pvar *x, double f)
{
    t_atom a = zov::floatAtom(f);
    static t_symbol *const selector = gensym("float");
    forward(x, selector, 1, &a);
}

void pvarBang(t_pvar *x)
{
    static t_symbol *const selector = gensym("bang");
    forward(x, selector, 0, nullptr);
}

void pvarAnything(t_pvar *x, t_symbol *s, long argc, t_atom *argv) { forward(x, s, argc, argv); }

void joinNamed(t_pvar *x)
{
    if (t_object *target = pvar_lookup(x))
        pvar_connect(x, target);
}

void pvarLoadbang(t_pvar *x)
{
    if (!x->pending)
        return;
    debugPost("pvar_loadbang", x->name);
    joinNamed(x);
}

void pvarSetname(t_pvar *x, t_symbol *, long argc, t_atom *argv)
{
    t_symbol *name = argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : emptySym();
    if (name == x->name)
        return;
    if (pvar_lookup(x))
        pvar_disconnect(x);
    x->name = name;
    joinNamed(x);
}

void pvarAssist(t_pvar *x, void *, long m, long a, char *s)
{
    const char *state = pvar_lookup(x) ? "Connected" : "Disconnected";
    if (m == ASSIST_INLET) {
        assistText(s, "Messages for Object %s (%s)", x->name->s_name, state);
        return;
    }
    const bool used = a >= 0 && a < x->count && x->peers && x->peers[a];
    assistText(s, "Object %s (%s) output %ld (%s)", x->name->s_name, state, a + 1, used ? "In Use" : "Not In Use");
}

/* The outlet count among the creation atoms: the first when it is an integer, else the
   second when that one is. */
bool countArgument(long argc, const t_atom *argv, t_atom_long *n)
{
    for (long i = 0; i < std::min<long>(argc, 2); ++i) {
        if (atom_gettype(&argv[i]) == ATOM_LONG) {
            *n = atom_getlong(&argv[i]);
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" {

void *pvar_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_pvarClass)
        return nullptr;
    if (argc < 0 || !argv)
        argc = 0;
    auto *x = static_cast<t_pvar *>(object_alloc(g_pvarClass));
    if (!x)
        return nullptr;
    x->name = emptySym();
    x->count = 1;
    x->patcher = zov::symbol_bound_object(gensym("#P"));
    if (!livePatcher(x->patcher))
        x->patcher = nullptr;
    if (x->patcher)
        object_method(x->patcher, gensym("addpvar"), x);
    if (argc > 0 && atom_gettype(&argv[0]) == ATOM_SYMBOL)
        x->name = atom_getsym(&argv[0]);
    if (t_atom_long n = 1; countArgument(argc, argv, &n)) {
        x->count = n;
        if (n < 0 || n > kMaxOutlets) {
            error("pvar: bad outlet count argument");
            x->count = 0;
        }
    }
    if (x->count > 0) {
        const auto n = static_cast<size_t>(x->count);
        x->outs = reinterpret_cast<t_outlet **>(sysmem_newptrclear(sizeof(t_outlet *) * n));
        x->peers = reinterpret_cast<t_outlet **>(sysmem_newptrclear(sizeof(t_outlet *) * n));
        if (!x->outs || !x->peers) {
            object_free(x);
            return nullptr;
        }
        for (t_atom_long i = x->count - 1; i >= 0; --i)
            x->outs[i] = outlet_new(x, nullptr);
    }
    if (x->name != emptySym()) {
        if (t_object *target = pvar_lookup(x))
            pvar_connect(x, target);
        else
            x->pending = 1;
    }
    return x;
}

void pvar_free(t_pvar *x)
{
    if (!x)
        return;
    if (pvar_lookup(x) || liveObject(x->target))
        pvar_disconnect(x);
    x->target = nullptr;
    sysmem_freeptr(x->peers);
    x->peers = nullptr;
    sysmem_freeptr(x->outs);
    x->outs = nullptr;
    if (livePatcher(x->patcher))
        object_method(x->patcher, gensym("deletepvar"), x);
    x->patcher = nullptr;
}

t_object *pvar_lookup(t_pvar *x) { return x ? objectOfBox(x, namedBox(x)) : nullptr; }

void pvar_connect(t_pvar *x, t_object *target)
{
    if (!x || !liveObject(target) || target == &x->ob)
        return;
    if (x->target)
        pvar_disconnect(x);
    x->target = target;
    debugPost("pvar_connect", x->name);
    const t_atom_long n = std::min<t_atom_long>(x->count, outlet_count(target));
    for (t_atom_long i = 0; i < n; ++i) {
        t_outlet *peer = outlet_nth(target, static_cast<long>(i));
        if (peer && outlet_add(peer, reinterpret_cast<t_object *>(x->outs[i])) == 0)
            x->peers[i] = peer;
    }
    x->pending = 0;
}

void pvar_disconnect(t_pvar *x)
{
    if (!x)
        return;
    t_object *target = x->target;
    x->target = nullptr;
    debugPost("disconnect", x->name);
    const bool live = liveObject(target);
    for (t_atom_long i = 0; i < x->count && x->peers; ++i) {
        t_outlet *peer = x->peers[i];
        x->peers[i] = nullptr;
        // Only an outlet the live target still owns, still feeding ours.
        if (peer && live && outlet_nth(target, static_cast<long>(i)) == peer &&
            outlet_connected(peer, reinterpret_cast<t_object *>(x->outs[i])))
            outlet_rm(peer, reinterpret_cast<t_object *>(x->outs[i]));
    }
}

void pvar_connectsym(t_pvar *x, t_symbol *name)
{
    if (x && name && name == x->name)
        joinNamed(x);
}

void pvar_disconnectsym(t_pvar *x, t_symbol *name)
{
    if (x && name && name == x->name && x->target)
        pvar_disconnect(x);
}

void pvar_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("pvar", asMethod(&pvar_new), asMethod(&pvar_free), sizeof(t_pvar), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&pvarInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&pvarFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&pvarBang), "bang", 0);
    class_addmethod(c, asMethod(&pvarAnything), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&pvarAnything), "preset", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&pvarAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&pvarLoadbang), "loadbang", 0);
    class_addmethod(c, asMethod(&pvarSetname), "setname", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&pvarAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_pvarClass = registerBoxClass(c);
}

} // extern "C"

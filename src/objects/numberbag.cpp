/* bag: integers added and removed by value, sent newest first. */
#include <algorithm>
#include <deque>
#include <new>
#include <vector>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/inlets.h"
#include "messaging/outletnames.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/numbers.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

// The deque is held by pointer because the struct's memory comes from object_alloc, with no C++
// constructor run on it; bag_new makes the deque and bagFree deletes it.
struct t_bag {
    t_object ob;
    std::deque<t_atom_long> *items; /* newest first */
    char adding;                    /* the right inlet's mode: 0 removes */
    // Set once in bag_new: a creation argument with any text at all turns it on.
    char duplicates;
};

t_class *g_bagClass = nullptr;

/* What is sent goes out from a copy: a receiver may change the bag while it is being sent. */
std::vector<t_atom_long> snapshot(const t_bag *x) { return {x->items->begin(), x->items->end()}; }

// Adds or removes n according to the mode last set through bagMode, and sends nothing. With 5 3 in
// the bag, adding 3 changes nothing unless duplicates are on, when the bag becomes 3 5 3.
void bagInt(t_bag *x, t_atom_long n)
{
    std::deque<t_atom_long> &items = *x->items;
    auto found = std::find(items.begin(), items.end(), n);
    if (x->adding) {
        if (x->duplicates || found == items.end())
            items.push_front(n);
    } else if (found != items.end()) {
        // The search started at the front, so of several equal values the newest goes: removing 3
        // from 3 5 3 leaves 5 3. A value that is not in the bag is ignored.
        items.erase(found);
    }
}

void bagFloat(t_bag *x, double f) { bagInt(x, truncated(f)); }

void bagMode(t_bag *x, t_atom_long n) { x->adding = n != 0; }

void bagClear(t_bag *x) { x->items->clear(); }

void bagBang(t_bag *x)
{
    for (t_atom_long n : snapshot(x))
        outlet_int(x->ob.o_outlet, n);
}

// Removes and sends the oldest item, which sits at the back because bagInt adds at the front. An
// empty bag sends nothing.
void bagCut(t_bag *x)
{
    if (x->items->empty())
        return;
    t_atom_long oldest = x->items->back();
    // The item is taken out before it is sent, so a message that comes back in from the outlet
    // finds the bag already without it.
    x->items->pop_back();
    outlet_int(x->ob.o_outlet, oldest);
}

void bagLength(t_bag *x) { outlet_int(x->ob.o_outlet, static_cast<t_atom_long>(x->items->size())); }

// Delivers to a named object instead of the outlet: the item count when the second argument is the
// symbol "length", otherwise the items as separate int messages, newest first. Wrong arguments
// have already been reported by sendTarget.
void bagSend(t_bag *x, t_symbol *, long argc, t_atom *argv)
{
    t_object *target = sendTarget(&x->ob, argc, argv);
    if (!target)
        return;
    t_symbol *const intName = zov::outlets::names().int_;
    if (argc >= 2 && argv[1].a_type == ATOM_SYMBOL && argv[1].a_w.w_sym == gensym("length")) {
        t_atom count = zov::longAtom(static_cast<t_atom_long>(x->items->size()));
        typedmess(target, intName, 1, &count);
        return;
    }
    for (t_atom_long n : snapshot(x)) {
        t_atom item = zov::longAtom(n);
        typedmess(target, intName, 1, &item);
    }
}

void bagAssist(t_bag *, void *, long m, long a, char *s)
{
    if (m == ASSIST_OUTLET)
        assistText(s, " Output for Items When bang is Received");
    else
        assistText(s, a == 0 ? " list Adds Items, bang Dumps Items" : " Item Value in List");
}

void bagFree(t_bag *x) { delete x->items; }

} // namespace

extern "C" void *bag_new(t_symbol *dup)
{
    if (!g_bagClass)
        return nullptr;
    // The deque is made before the object, so a failed allocation here never leaves an object
    // whose items pointer is null.
    auto *items = new (std::nothrow) std::deque<t_atom_long>;
    auto *x = items ? static_cast<t_bag *>(object_alloc(g_bagClass)) : nullptr;
    // Either allocation may have failed; deleting a null pointer does nothing, so one path serves
    // both.
    if (!x) {
        delete items;
        return nullptr;
    }
    x->items = items;
    x->duplicates = dup && dup->s_name[0];
    intin(x, 1);
    outlet_new(x, "int");
    return x;
}

extern "C" void bag_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("bag", asMethod(&bag_new), asMethod(&bagFree), sizeof(t_bag), nullptr, ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, asMethod(&bagInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&bagFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&bagMode), "in1", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&bagClear), "clear", 0);
    class_addmethod(c, asMethod(&bagBang), "bang", 0);
    class_addmethod(c, asMethod(&bagCut), "cut", 0);
    class_addmethod(c, asMethod(&bagLength), "length", 0);
    class_addmethod(c, asMethod(&bagSend), "send", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&bagAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&stdinletinfo), "inletinfo", ATOM_NOTCALLABLE, 0);
    g_bagClass = registerBoxClass(c);
}

/* unpack: a list spread over one outlet per element, right to left. Also made by the object
   maker for "unpack". */
#include <algorithm>

#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"

namespace {

using namespace zov::objects;

enum class UnpackKind : char { Int, Float, Anything };

struct Element {
    t_atom value;
    UnpackKind kind;
    t_outlet *out;
};

struct t_unpack {
    t_object ob;
    long count;
    Element *elements; /* left to right */
};

t_class *g_unpackClass = nullptr;

Element elementFor(const t_atom &a)
{
    static t_symbol *const i = gensym("i");
    static t_symbol *const f = gensym("f");
    if (a.a_type == ATOM_LONG || (a.a_type == ATOM_SYMBOL && a.a_w.w_sym == i))
        return {zov::longAtom(atom_toint(&a)), UnpackKind::Int, nullptr};
    if (a.a_type == ATOM_FLOAT || (a.a_type == ATOM_SYMBOL && a.a_w.w_sym == f))
        return {zov::floatAtom(atom_tofloat(&a)), UnpackKind::Float, nullptr};
    return {a, UnpackKind::Anything, nullptr};
}

/* sendElement's send for every case but an integer into an integer element. */
[[gnu::noinline]] void sendOtherwise(const Element &e, const t_atom &a)
{
    switch (e.kind) {
    /* A number of the element's own kind goes out as it came, without a conversion call. */
    case UnpackKind::Int: outlet_int(e.out, a.a_type == ATOM_LONG ? a.a_w.w_long : atom_toint(&a)); return;
    case UnpackKind::Float: outlet_float(e.out, a.a_type == ATOM_FLOAT ? a.a_w.w_float : atom_tofloat(&a)); return;
    case UnpackKind::Anything:
        if (a.a_type == ATOM_SYMBOL)
            outlet_anything(e.out, a.a_w.w_sym, 0, nullptr);
        else if (a.a_type == ATOM_FLOAT)
            outlet_float(e.out, a.a_w.w_float);
        else if (a.a_type == ATOM_LONG)
            outlet_int(e.out, a.a_w.w_long);
        return;
    }
}

/* An integer into an integer element is every element of a chain of ints: its send is the
   only call on the way, and the other cases stay out of line, so that a walk over the
   elements keeps its registers for itself. */
[[gnu::always_inline]] inline void sendElement(Element &e, const t_atom &a)
{
    if (e.kind == UnpackKind::Int && a.a_type == ATOM_LONG) [[likely]] {
        /* Field by field: the sender has most often just stored the integer alone, and one wide
           copy of the atom would wait for that store to land instead of taking it on. */
        e.value.a_type = ATOM_LONG;
        e.value.a_w.w_long = a.a_w.w_long;
        outlet_int(e.out, a.a_w.w_long);
        return;
    }
    e.value = a;
    sendOtherwise(e, a);
}

void unpackList(t_unpack *x, t_symbol *, long argc, t_atom *argv)
{
    if (!argv)
        return;
    Element *elements = x->elements;
    for (long i = std::min(argc, x->count) - 1; i >= 0; --i)
        sendElement(elements[i], argv[i]);
}

void unpackInt(t_unpack *x, t_atom_long n) { sendElement(x->elements[0], zov::longAtom(n)); }

void unpackFloat(t_unpack *x, double f) { sendElement(x->elements[0], zov::floatAtom(f)); }

void unpackAnything(t_unpack *x, t_symbol *s, long argc, t_atom *argv)
{
    if (argv) {
        for (long i = std::min(argc, x->count - 1); i >= 1; --i)
            sendElement(x->elements[i], argv[i - 1]);
    }
    sendElement(x->elements[0], zov::symbolAtom(s));
}

void unpackBang(t_unpack *x)
{
    for (long i = x->count - 1; i >= 0; --i)
        sendElement(x->elements[i], x->elements[i].value);
}

void unpackAssist(t_unpack *, void *, long m, long a, char *s)
{
    if (m == ASSIST_INLET)
        assistText(s, "List to be Unpacked");
    else
        assistText(s, "Element %ld of List", a + 1);
}

void unpackFree(t_unpack *x) { sysmem_freeptr(x->elements); }

} // namespace

extern "C" void *unpack_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_unpackClass)
        return nullptr;
    t_atom defaults[2] = {zov::longAtom(0), zov::longAtom(0)};
    if (argc <= 0 || !argv) {
        argc = 2;
        argv = defaults;
    }
    auto *elements = reinterpret_cast<Element *>(sysmem_newptrclear(sizeof(Element) * argc));
    if (!elements)
        return nullptr;
    auto *x = static_cast<t_unpack *>(object_alloc(g_unpackClass));
    if (!x) {
        sysmem_freeptr(elements);
        return nullptr;
    }
    x->count = argc;
    x->elements = elements;
    for (long i = argc - 1; i >= 0; --i) {
        elements[i] = elementFor(argv[i]);
        const char *type = elements[i].kind == UnpackKind::Int ? "int" : elements[i].kind == UnpackKind::Float ? "float" : nullptr;
        elements[i].out = outlet_new(x, type);
    }
    return x;
}

extern "C" void unpack_initclass(void)
{
    t_class *c = class_new("unpack", zov::asMethod(&unpack_new), zov::asMethod(&unpackFree), sizeof(t_unpack),
                           nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&unpackBang), "bang", 0);
    class_addmethod(c, zov::asMethod(&unpackList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&unpackInt), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&unpackFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, zov::asMethod(&unpackAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&unpackAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_unpackClass = registerBoxClass(c);
}

/*
 * Carries out the chores that box classes have in common: converting numbers, re-sending a
 * message's arguments, finding a "send" target, filling in assistance text and registering a
 * class. The functions keep no state of their own; what they need comes in as arguments. Proxies
 * are the one resource handed out: makeProxies gives the owner a block that must go back through
 * freeProxies with the same count.
 */
#include "messaging/outletnames.h"
#include "objects/objectkit.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "kernel/memory.h"
#include "messaging/inlets.h"
#include "messaging/proxy.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/classes.h"

namespace zov::objects {

// Wraps the number in a float atom and leaves the conversion to atom_toint, so floats given
// directly and floats held in atoms convert alike.
t_atom_long truncated(double f)
{
    t_atom a = floatAtom(f);
    return atom_toint(&a);
}

t_atom_long magnitude(t_atom_long n)
{
    // Negating INT64_MIN overflows, which is undefined for signed integers, so it is answered
    // before the negation.
    if (n == INT64_MIN)
        return INT64_MAX;
    return n < 0 ? -n : n;
}


// For example, 5 goes out as int 5, 5 6 as the list 5 6, and foo 1 2 as the message foo with 1 and
// 2.
void sendArguments(t_outlet *out, long argc, t_atom *argv)
{
    if (argc <= 0 || !argv) {
        outlet_bang(out);
        return;
    }
    switch (argv[0].a_type) {
    case ATOM_LONG:
        if (argc == 1)
            outlet_int(out, argv[0].a_w.w_long);
        else
            outlet_list(out, zov::outlets::names().list, shortCount(argc), argv);
        break;
    case ATOM_FLOAT:
        if (argc == 1)
            outlet_float(out, argv[0].a_w.w_float);
        else
            outlet_list(out, zov::outlets::names().list, shortCount(argc), argv);
        break;
    case ATOM_SYMBOL:
        // The symbol becomes the selector, so it is left out of both the count and the atoms.
        outlet_anything(out, argv[0].a_w.w_sym, shortCount(argc - 1), argv + 1);
        break;
    default:
        break;
    }
}

// Null has two causes, bad arguments or a name with nothing bound to it; a caller that must tell
// them apart passes named.
t_object *sendTarget(t_object *x, long argc, t_atom *argv, bool *named)
{
    const bool ok = argc >= 1 && argv && argv[0].a_type == ATOM_SYMBOL;
    if (named)
        *named = ok;
    if (!ok) {
        object_error(x, "missing or incorrect arguments to send");
        return nullptr;
    }
    return zov::symbol_bound_object(argv[0].a_w.w_sym);
}

bool liveObject(const t_object *o) { return o && zov::live_object_contains(o) && o->o_magic == OBJECT_VALIDITY; }

void assistText(char *dst, const char *fmt, ...)
{
    if (!dst)
        return;
    va_list args;
    va_start(args, fmt);
    // Text longer than the buffer is cut, and the result is still terminated.
    std::vsnprintf(dst, ASSIST_STRING_MAX, fmt, args);
    va_end(args);
}

const char *atomText(const t_atom *a) { return atom_string(a); }

void markMethod(t_class *c, const char *method, const char *attr, t_symbol *type, t_atom value)
{
    // A method name the class does not have is passed over silently.
    if (t_object *mo = class_getmethod_object(c, gensym(method)))
        object_addattr(mo, attribute_new_atoms(attr, type, 0, 1, &value));
}

void **makeProxies(t_object *owner, long count, long *inletField)
{
    // At least one slot is requested even for a count of 0, so null can only mean failure. The
    // block must start cleared, because freeProxies takes a null slot as one not made.
    auto **proxies = reinterpret_cast<void **>(sysmem_newptrclear(sizeof(void *) * (count > 0 ? count : 1)));
    if (!proxies)
        return nullptr;
    for (long i = count; i >= 1; --i) {
        // The proxy for inlet i sits in slot i - 1. If inlet 2 of 3 fails, slot 2 is already
        // filled and slots 0 and 1 are null, so freeProxies releases just the one that exists.
        if (!(proxies[i - 1] = proxy_new(owner, i, inletField))) {
            freeProxies(proxies, count);
            return nullptr;
        }
    }
    return proxies;
}

void freeProxies(void **proxies, long count)
{
    if (!proxies)
        return;
    for (long i = 0; i < count; ++i) {
        if (proxies[i])
            object_free(proxies[i]);
    }
    sysmem_freeptr(proxies);
}

void leftInletCold(t_object *, void *, long index, char *cold)
{
    // For the other inlets *cold is left as the caller set it.
    if (index == 0 && cold)
        *cold = 1;
}

t_class *registerBoxClass(t_class *c, std::initializer_list<const char *> aliases)
{
    class_register(gensym("box"), c);
    for (const char *name : aliases)
        class_alias(c, gensym(name));
    return c;
}

} // namespace zov::objects

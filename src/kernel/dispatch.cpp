/* Typed dispatch: lookup of the record that answers a selector, the argument check and
   conversion, and the call through the fixed call shapes. */
#include "kernel/dispatch.h"

#include <array>
#include <atomic>
#include <cstring>

#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/methodcall.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/methodobject.h"
#include "object/objects.h"
#include "object/objectseams.h"

constinit thread_local void *g_zov_newest __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

template <typename To, typename From>
To function_cast(From f)
{
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(f));
}

using VarlistMethod = void *(*)(void *, t_symbol *, long, t_atom *);
using VarlistMaker = void *(*)(t_symbol *, long, t_atom *);

const char *textOf(const t_symbol *s) { return s && s->s_name ? s->s_name : "(null)"; }

bool isValid(const t_object *x) { return x && x->o_magic == OBJECT_VALIDITY; }

t_symbol *anythingSymbol()
{
    static t_symbol *const s = gensym("anything");
    return s;
}

/* The symbol "#N" once makerSymbol has made it, for the common path of typedmess, which may
   make no call before its last (a call needs a frame, and the path is shorter than one). */
std::atomic<t_symbol *> g_makerSymbolKnown{nullptr};

t_symbol *makerSymbol()
{
    static t_symbol *const s = [] {
        t_symbol *made = gensym("#N");
        g_makerSymbolKnown.store(made, std::memory_order_release);
        return made;
    }();
    return s;
}

/* The object maker is recognised by address; a null receiver stands for it too, so that
   creation works before the maker exists. */
bool isObjectMaker(const t_object *x) { return !x || x == makerSymbol()->s_thing; }

/* True when x is known not to be the object maker without making a call; false also when
   that is not known yet. */
[[gnu::always_inline]] inline bool knownNotObjectMaker(const t_object *x)
{
    const t_symbol *maker = g_makerSymbolKnown.load(std::memory_order_acquire);
    return maker && x && x != maker->s_thing;
}

bool allowsObjectMethods(const t_class *c) { return c && (zov::classFlags(c) & CLASS_FLAG_OBJECT_METHOD); }

t_messlist *objectMethodRecord(t_object *x, t_symbol *s)
{
    auto *mo = reinterpret_cast<t_method_object *>(object_getmethod_object(x, s));
    return mo ? method_object_getmesslist(mo) : nullptr;
}

/* The record the object or its class holds for the selector, without fallbacks. Inline: a
   class's answer is usually remembered, and then costs no call. */
[[gnu::always_inline]] inline t_messlist *ownRecord(t_object *x, t_class *c, t_symbol *s)
{
    if (allowsObjectMethods(c))
        return objectMethodRecord(x, s);
    return zov::classRecord(c, s);
}

/* A record that is not callable by message stands for the typed wrapper of its name. */
t_messlist *callableRecord(t_object *x, t_messlist *m)
{
    if (static_cast<unsigned char>(m->m_type[0]) != ATOM_NOTCALLABLE)
        return m;
    t_messlist *wrapper = object_typedwrapper_get(x, m->m_sym);
    return wrapper ? wrapper : m;
}

/* The attribute getter or setter record when the selector names an attribute the user may
   read or set; null otherwise. */
t_messlist *attributeRecord(t_object *x, t_symbol *s)
{
    void *attr = nullptr;
    long get = 0;
    if (!object_attr_method(x, s, &attr, &get) || !attr)
        return nullptr;
    /* Interned once: every attribute message passes here, and interning costs as much as
       the check. */
    static t_symbol *const canGet = gensym("usercanget");
    static t_symbol *const canSet = gensym("usercanset");
    if (!object_method(attr, get ? canGet : canSet, x))
        return nullptr;
    return get ? zov::attr_getdump_record() : zov::attr_setvalueof_record();
}

/* An "obj:" selector that names a registered object answers like the name of that object's
   class. */
t_messlist *registeredObjectRecord(t_object *x, t_class *c, t_symbol *s)
{
    if (std::strncmp(s->s_name, "obj:", 4) != 0)
        return nullptr;
    const zov::ObjectSeams &seams = zov::objectSeams();
    t_symbol *nameSpace = nullptr;
    t_symbol *name = nullptr;
    if (!seams.registeredSplit(s, &nameSpace, &name))
        return nullptr;
    t_object *registered = seams.registeredFind(nameSpace, name);
    if (!registered)
        return nullptr;
    t_symbol *className = object_classname(registered);
    if (!className || className == gensym(""))
        return nullptr;
    t_messlist *m = typedmess_lookup(x, className, 0);
    return m && m != class_fastmess(c, anythingSymbol()) ? m : nullptr;
}

void *callVarlist(t_object *x, t_messlist *m, t_symbol *s, long argc, t_atom *argv)
{
    if (isObjectMaker(x)) {
        g_zov_newest = function_cast<VarlistMaker>(m->m_fun)(s, argc, argv);
        return g_zov_newest;
    }
    return function_cast<VarlistMethod>(m->m_fun)(x, s, argc, argv);
}

/* The declared code at position i; the type bytes may fill the record without an end. */
unsigned char declaredCode(const t_messlist *m, long i)
{
    return i < static_cast<long>(sizeof m->m_type) ? static_cast<unsigned char>(m->m_type[i]) : 0;
}

bool beginsWithPound(const t_atom &a) { return a.a_type == ATOM_SYMBOL && a.a_w.w_sym->s_name[0] == '#'; }

long convertInteger(const t_atom &in, t_atom &out)
{
    out.a_type = ATOM_LONG;
    if (in.a_type == ATOM_LONG)
        out.a_w.w_long = in.a_w.w_long;
    else if (in.a_type == ATOM_FLOAT)
        out.a_w.w_long = atom_toint(&in);
    else if (beginsWithPound(in))
        out.a_w.w_long = 0;
    else
        return DISPATCH_ARGS_BAD;
    return DISPATCH_ARGS_OK;
}

long convertFloat(const t_atom &in, t_atom &out)
{
    out.a_type = ATOM_FLOAT;
    if (in.a_type == ATOM_FLOAT)
        out.a_w.w_float = in.a_w.w_float;
    else if (in.a_type == ATOM_LONG)
        out.a_w.w_float = static_cast<double>(in.a_w.w_long);
    else if (beginsWithPound(in))
        out.a_w.w_float = 0.0;
    else
        return DISPATCH_ARGS_BAD;
    return DISPATCH_ARGS_OK;
}

long convertObject(const t_atom &in, t_atom &out)
{
    out.a_type = ATOM_OBJECT;
    if (in.a_type == ATOM_OBJECT) {
        out.a_w.w_obj = in.a_w.w_obj;
        return DISPATCH_ARGS_OK;
    }
    if (in.a_type != ATOM_SYMBOL)
        return DISPATCH_ARGS_BAD;
    const t_symbol *s = in.a_w.w_sym;
    if (!s->s_thing) {
        error("%s: no such object", s->s_name);
        return DISPATCH_ARGS_BAD;
    }
    /* A binding may hold a number or a function: only a live object is ever read. */
    t_object *bound = zov::symbol_bound_object(s);
    if (!bound) {
        bug("%s: garbage object", s->s_name);
        return DISPATCH_ARGS_BAD;
    }
    out.a_w.w_obj = bound;
    return DISPATCH_ARGS_OK;
}

long convertOne(unsigned char code, const t_atom &in, t_atom &out)
{
    switch (code) {
    case ATOM_LONG:
    case ATOM_LONG_OPT:
        return convertInteger(in, out);
    case ATOM_FLOAT:
    case ATOM_FLOAT_OPT:
        return convertFloat(in, out);
    case ATOM_SYMBOL:
    case ATOM_SYMBOL_OPT:
        if (in.a_type != ATOM_SYMBOL)
            return DISPATCH_ARGS_BAD;
        out = in;
        return DISPATCH_ARGS_OK;
    case ATOM_OBJECT:
        return convertObject(in, out);
    default:
        bug("unknown message argument type");
        return DISPATCH_ARGS_BAD;
    }
}

/* The value a missing optional argument takes; false for a required one. */
bool defaultFor(unsigned char code, t_atom &out)
{
    switch (code) {
    case ATOM_LONG_OPT:
        out.a_type = ATOM_LONG;
        out.a_w.w_long = 0;
        return true;
    case ATOM_FLOAT_OPT:
        out.a_type = ATOM_FLOAT;
        out.a_w.w_float = 0.0;
        return true;
    case ATOM_SYMBOL_OPT:
        out.a_type = ATOM_SYMBOL;
        out.a_w.w_sym = gensym("");
        return true;
    default:
        return false;
    }
}

/* The atom type each declared code takes unchanged: its own kind for the codes 1 to 4, the
   kind it makes optional for 5 to 7. Every other code answers a value no atom type has, so
   that its atoms always go through the check. */
constexpr int NO_ATOM_TYPE = 0x10000;
constexpr std::array<int, 256> g_kindTakenAsIs = [] {
    std::array<int, 256> kinds{};
    kinds.fill(NO_ATOM_TYPE);
    for (int code : {ATOM_LONG, ATOM_FLOAT, ATOM_SYMBOL, ATOM_OBJECT})
        kinds[code] = code;
    kinds[ATOM_LONG_OPT] = ATOM_LONG;
    kinds[ATOM_FLOAT_OPT] = ATOM_FLOAT;
    kinds[ATOM_SYMBOL_OPT] = ATOM_SYMBOL;
    return kinds;
}();

/* The common message has as many atoms as the method declares, each already of its declared
   kind (an optional code counting as its kind): checking and converting would copy the atoms
   unchanged, so they are passed as they are. Answers the float places of such a message, or
   -1 when the check and conversion must decide (and report). */
[[gnu::always_inline]] inline int exactFloatPlaces(const t_messlist *m, long argc, const t_atom *argv)
{
    if (argc < 0 || argc > DISPATCH_MAX_ARGS || (argc && !argv))
        return -1;
    int floats = 0;
    for (long i = 0; i < argc; ++i) {
        const int kind = g_kindTakenAsIs[static_cast<unsigned char>(m->m_type[i])];
        if (argv[i].a_type != kind)
            return -1;
        floats |= static_cast<int>(kind == ATOM_FLOAT) << i;
    }
    return declaredCode(m, argc) == ATOM_NONE ? floats : -1;
}

method functionOf(t_object *x, t_symbol *s)
{
    t_messlist *m = ownRecord(x, zov::classOfObject(x), s);
    return m ? m->m_fun : nullptr;
}

method nullMethod() { return function_cast<method>(&nullfn); }

/* typedmess_lookup's steps in order. Kept out of line, so that the common path inline in
   typedmess needs no frame of its own and ends in a tail call. */
[[gnu::noinline]] t_messlist *findRecord(t_object *x, t_symbol *s, long exact)
{
    if (!isValid(x) || !s) {
        bug("typedmess: %s: corrupt object", textOf(s));
        return nullptr;
    }
    t_class *c = zov::classOfObject(x);
    if (!c) {
        object_error(x, "doesn't understand \"%s\"", s->s_name);
        return nullptr;
    }
    if (t_messlist *m = ownRecord(x, c, s))
        return callableRecord(x, m);
    if (!(c->c_flags & CLASS_FLAG_NOATTRIBUTES)) {
        if (t_messlist *m = attributeRecord(x, s))
            return m;
    }
    if (!exact) {
        if (t_messlist *m = registeredObjectRecord(x, c, s))
            return m;
        if (t_messlist *anything = ownRecord(x, c, anythingSymbol()))
            return anything;
    }
    object_error(x, "doesn't understand \"%s\"", s->s_name);
    return nullptr;
}

/* typedmess_fun's steps in order; out of line like findRecord. */
[[gnu::noinline]] void *checkAndCall(t_object *x, t_messlist *m, t_symbol *s, long argc, t_atom *argv)
{
    if (!m || !m->m_fun)
        return nullptr;
    if (argc == 0 && s && std::strncmp(s->s_name, "obj:", 4) == 0 && m != class_fastmess(object_class(x), anythingSymbol())) {
        t_symbol *nameSpace = nullptr;
        t_symbol *name = nullptr;
        if (zov::objectSeams().registeredSplit(s, &nameSpace, &name)) {
            t_atom nameAtom{};
            nameAtom.a_type = ATOM_SYMBOL;
            nameAtom.a_w.w_sym = name;
            return typedmess_fun(x, m, m->m_sym, 1, &nameAtom);
        }
    }
    if (static_cast<unsigned char>(m->m_type[0]) == ATOM_VARLIST)
        return callVarlist(x, m, s, argc, argv);

    long count = 0;
    t_atom converted[DISPATCH_MAX_ARGS];
    switch (typedmess_checkandconverttypes(m, argc, argv, &count, converted)) {
    case DISPATCH_ARGS_MISSING:
        object_error(x, "missing arguments for message \"%s\"", textOf(s));
        return nullptr;
    case DISPATCH_ARGS_BAD:
        object_error(x, "bad arguments for message \"%s\"", textOf(s));
        return nullptr;
    case DISPATCH_ARGS_EXTRA: {
        t_class *c = object_class(x);
        warn("%s: extra arguments for message \"%s\"", c && c->c_sym ? c->c_sym->s_name : "(null)", textOf(s));
        break;
    }
    default:
        break;
    }
    if (isObjectMaker(x)) {
        g_zov_newest = funcall(m->m_fun, s, count, converted);
        return g_zov_newest;
    }
    return ob_funcall(m->m_fun, x, s, count, converted);
}

/* The common lookup, inline into typedmess: a class's own callable record that the dispatch
   cache remembers; null when the lookup must take its steps in order. */
[[gnu::always_inline]] inline t_messlist *rememberedRecord(t_object *x, t_symbol *s)
{
    if (!isValid(x) || !s)
        return nullptr;
    t_class *c = zov::classOfObject(x);
    t_messlist *m = nullptr;
    if (!c || allowsObjectMethods(c) || !zov::dispatchcache::find(c, s, &m) || !m ||
        static_cast<unsigned char>(m->m_type[0]) == ATOM_NOTCALLABLE)
        return nullptr;
    return m;
}

/* The common call, inline into typedmess: atoms already of their declared kinds, or a
   variable list, to an ordinary object. Everything else is checked, converted and reported
   in order. */
[[gnu::always_inline]] inline void *callRecord(t_object *x, t_messlist *m, t_symbol *s, long argc, t_atom *argv)
{
    if (m && m->m_fun && argc > 0 && knownNotObjectMaker(x)) {
        if (static_cast<unsigned char>(m->m_type[0]) == ATOM_VARLIST)
            return function_cast<VarlistMethod>(m->m_fun)(x, s, argc, argv);
        if (const int floats = exactFloatPlaces(m, argc, argv); floats >= 0) {
            if (zov::methodcall::Shape call = zov::methodcall::objectShape(argc, static_cast<unsigned>(floats)))
                return call(m->m_fun, x, argv);
        }
    }
    return checkAndCall(x, m, s, argc, argv);
}

/* typedmess without a remembered record: each step in order. */
[[gnu::noinline]] void *lookupAndCall(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    t_messlist *m = findRecord(x, s, 0);
    return m ? callRecord(x, m, s, argc, argv) : nullptr;
}

} // namespace

extern "C" {

void *typedmess(t_object *x, t_symbol *s, short argc, t_atom *argv)
{
    if (t_messlist *m = rememberedRecord(x, s))
        return callRecord(x, m, s, argc, argv);
    return lookupAndCall(x, s, argc, argv);
}

t_messlist *typedmess_lookup(t_object *x, t_symbol *s, long exact)
{
    if (t_messlist *m = rememberedRecord(x, s))
        return m;
    return findRecord(x, s, exact);
}

void *typedmess_fun(t_object *x, t_messlist *m, t_symbol *s, long argc, t_atom *argv)
{
    return callRecord(x, m, s, argc, argv);
}

long typedmess_checkandconverttypes(t_messlist *m, long argc, t_atom *argv, long *outc, t_atom *outv)
{
    /* A count without atoms (a sender whose array could not be allocated) is no atoms. */
    if (!argv)
        argc = 0;
    long i = 0;
    /* Arguments already of their declared number kind are copied as they are: the common
       case, without the conversions' dispatch. */
    for (; i < argc; ++i) {
        const unsigned char code = declaredCode(m, i);
        const bool same = (code == ATOM_LONG && argv[i].a_type == ATOM_LONG) ||
                          (code == ATOM_FLOAT && argv[i].a_type == ATOM_FLOAT);
        if (!same)
            break;
        outv[i] = argv[i];
    }
    for (; i < argc; ++i) {
        const unsigned char code = declaredCode(m, i);
        if (code == ATOM_NONE) {
            *outc = i;
            return DISPATCH_ARGS_EXTRA;
        }
        if (long result = convertOne(code, argv[i], outv[i]); result != DISPATCH_ARGS_OK)
            return result;
    }
    for (;; ++i) {
        const unsigned char code = declaredCode(m, i);
        if (code == ATOM_NONE)
            break;
        if (!defaultFor(code, outv[i]))
            return DISPATCH_ARGS_MISSING;
    }
    *outc = i;
    return DISPATCH_ARGS_OK;
}

method getfn_shared(t_object *x, t_symbol *s) { return functionOf(x, s); }

method getfn(t_object *x, t_symbol *s)
{
    if (!isValid(x)) {
        bug("getfn (%s): corrupt object", textOf(s));
        return nullMethod();
    }
    if (method f = getfn_shared(x, s))
        return f;
    object_error(x, "doesn't understand \"%s\"", textOf(s));
    return nullMethod();
}

method egetfn(t_object *x, t_symbol *s)
{
    if (!isValid(x)) {
        bug("egetfn (%s): corrupt object", textOf(s));
        return nullMethod();
    }
    method f = getfn_shared(x, s);
    return f ? f : nullMethod();
}

method zgetfn(t_object *x, t_symbol *s)
{
    if (!isValid(x)) {
        bug("zgetfn (%s): corrupt object", textOf(s));
        return nullMethod();
    }
    return getfn_shared(x, s);
}

void *nullfn(void) { return nullptr; }

t_messlist *getml(void *holder, t_symbol *s)
{
    if (!holder)
        return nullptr;
    for (t_messlist *m = *static_cast<t_messlist **>(holder); m && m->m_sym; ++m) {
        if (m->m_sym == s)
            return m;
    }
    return nullptr;
}

long ispound(t_atom *a)
{
    if (!a || a->a_type != ATOM_SYMBOL || !a->a_w.w_sym)
        return 0;
    const char *text = a->a_w.w_sym->s_name;
    return text[0] == '#' && text[1] >= '0' && text[1] <= '9';
}

void helpstring(void *, ...) {}

} // extern "C"

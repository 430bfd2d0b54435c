/* Calls by selector: with raw words (object_method) and with atoms (object_method_typed),
   the values of an object, and methods of one object only. */
#include <cstdarg>
#include <cstdio>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classinternals.h"
#include "object/methodobject.h"
#include "object/neighbourservices.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectseams.h"

using zov::object::function_cast;
using zov::object::names;

namespace {

using WordMethod = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *, void *);
using AttrWordMethod = void *(*)(void *, void *, void *, void *, void *, void *, void *, void *, void *, void *);
using VarlistMethod = void *(*)(void *, t_symbol *, long, t_atom *);
using ResultMethod = t_zov_err (*)(void *, t_symbol *, long, t_atom *, t_atom *);

/* Decorators that answer each other would send one call round for ever. */
enum { MAX_DECORATOR_DEPTH = 64 };

struct Words {
    void *p[8];
};

void *callObexObject(t_object *x, t_symbol *s, const Words &w, int depth);

void *callWords(method m, void *x, const Words &w)
{
    return function_cast<WordMethod>(m)(x, w.p[0], w.p[1], w.p[2], w.p[3], w.p[4], w.p[5], w.p[6], w.p[7]);
}

bool isRealRecord(const t_messlist *m)
{
    return m && m != zov::nonmethod_record() && m->m_fun;
}

void *callThroughDecorator(t_object *x, t_symbol *s, const Words &w, int depth)
{
    t_messlist *decorator = object_mess(x, names().decorator);
    if (!isRealRecord(decorator))
        return nullptr;
    auto *target = static_cast<t_object *>(decorator->m_fun(x, s));
    if (!target)
        return nullptr;
    if (depth >= MAX_DECORATOR_DEPTH) {
        object_error(x, "decorators of %s answer each other", s->s_name);
        return nullptr;
    }
    if (target->o_messlist && zov::object::isObexObject(target))
        return callObexObject(target, s, w, depth + 1);
    return object_method_imp(target, s, w.p[0], w.p[1], w.p[2], w.p[3], w.p[4], w.p[5], w.p[6], w.p[7]);
}

/* object_mess for a class of this object system: a class without per-object methods is
   answered from the dispatch cache without a call. */
t_messlist *obexRecord(t_object *x, t_symbol *s)
{
    static t_symbol *const freeName = names().free;
    t_class *c = zov::classOfObject(x);
    if (c && zov::messageListOf(c) && !(zov::classFlags(c) & CLASS_FLAG_OBJECT_METHOD) && s != freeName)
        return zov::classRecord(c, s);
    return object_mess(x, s);
}

void *callObexObject(t_object *x, t_symbol *s, const Words &w, int depth)
{
    t_messlist *m = obexRecord(x, s);
    if (m && m->m_fun)
        return callWords(m->m_fun, x, w);
    if (m)
        return nullptr;
    void *attr = nullptr;
    long get = 0;
    if (method am = object_attr_method(x, s, &attr, &get)) {
        void *result = function_cast<AttrWordMethod>(am)(x, attr, w.p[0], w.p[1], w.p[2], w.p[3], w.p[4],
                                                             w.p[5], w.p[6], w.p[7]);
        if (!get)
            object_notify(x, names().attr_modified, attr);
        return result;
    }
    if (void *result = callThroughDecorator(x, s, w, depth))
        return result;
    if (s == names().getvalueof && w.p[0] && w.p[1]) {
        return reinterpret_cast<void *>(object_getvalueof_default(x, static_cast<long *>(w.p[0]),
                                                                  static_cast<t_atom **>(w.p[1])));
    }
    return nullptr;
}

void *callClassicObject(t_object *x, t_symbol *s, const Words &w)
{
    if (s == names().free) {
        freeobject(x);
        return nullptr;
    }
    const zov::ObjectSeams &seams = zov::objectSeams();
    for (t_object *target = x; target;) {
        if (method m = seams.functionOf(target, s))
            return callWords(m, target, w);
        t_object *inside = seams.objectInBox(target);
        if (inside == target)
            break;
        target = inside;
    }
    return nullptr;
}

/* The function a class of this system answers the selector with, when the dispatch cache
   remembers it: the common call by name, made without a call of its own. Null sends the call
   the whole way (per-object methods, "free", attributes, decorators, a first lookup). Inline
   into object_method, which the address sanitizer does not instrument, and so left
   uninstrumented too: an instrumented inline body would mark its locals in and out of scope
   in a frame that was never laid out for it. */
[[gnu::always_inline]] ZOV_READS_UNPASSED_WORDS inline method rememberedFunction(const t_object *x, t_symbol *s)
{
    static t_symbol *const freeName = names().free;
    t_class *c = zov::classOfObject(x);
    t_messlist *m = nullptr;
    if (!c || (zov::classFlags(c) & CLASS_FLAG_OBJECT_METHOD) || s == freeName || !zov::dispatchcache::find(c, s, &m) ||
        !m)
        return nullptr;
    return m->m_fun;
}

/* The answer of an object for a selector found by zgetfn, or null. */
method answerOf(void *x, t_symbol *s) { return zov::objectSeams().functionOf(static_cast<t_object *>(x), s); }

t_zov_err removeMethod(t_object *x, t_symbol *s, t_zov_err (*remove)(t_hashtab *, t_symbol *))
{
    if (!x || !s)
        return ZOV_ERR_INVALID_PTR;
    t_object *table = nullptr;
    if (zov::objectSeams().storeLookup(x, names().methods, &table) != ZOV_ERR_NONE || !table)
        return ZOV_ERR_GENERIC;
    remove(reinterpret_cast<t_hashtab *>(table), s);
    zov::dispatchcache::forgetClass(object_class(x));
    return ZOV_ERR_NONE;
}

} // namespace

extern "C" {

ZOV_READS_UNPASSED_WORDS
void *object_method(void *x, t_symbol *s, ...)
{
    /* Read one by one rather than in a loop: each read then has a fixed place, and the
       call costs no more than its dispatch. */
    va_list args;
    va_start(args, s);
    void *p1 = va_arg(args, void *);
    void *p2 = va_arg(args, void *);
    void *p3 = va_arg(args, void *);
    void *p4 = va_arg(args, void *);
    void *p5 = va_arg(args, void *);
    void *p6 = va_arg(args, void *);
    void *p7 = va_arg(args, void *);
    void *p8 = va_arg(args, void *);
    va_end(args);
    auto *o = static_cast<t_object *>(x);
    if (s && o && o->o_messlist && zov::object::isObexObject(o)) {
        if (method m = rememberedFunction(o, s))
            return function_cast<WordMethod>(m)(x, p1, p2, p3, p4, p5, p6, p7, p8);
    }
    return object_method_imp(x, s, p1, p2, p3, p4, p5, p6, p7, p8);
}

void *object_method_imp(void *x, void *sym, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6, void *p7,
                        void *p8)
{
    auto *o = static_cast<t_object *>(x);
    auto *s = static_cast<t_symbol *>(sym);
    if (!s) {
        warn("trying to call NULL method");
        return nullptr;
    }
    if (!o || !o->o_messlist) {
        warn("method %s called on invalid object", s->s_name);
        return nullptr;
    }
    Words w{{p1, p2, p3, p4, p5, p6, p7, p8}};
    if (zov::object::isObexObject(o))
        return callObexObject(o, s, w, 0);
    /* without the extension a video object is sent its message like a classic one */
    if (zov::object::isVideoObject(o) && obex_vor_init())
        return ptr_vor_object_method.load(std::memory_order_relaxed)(o, s, p1, p2, p3, p4, p5, p6, p7, p8);
    return callClassicObject(o, s, w);
}

t_zov_err object_method_typed(void *x, t_symbol *s, long ac, t_atom *av, t_atom *rv)
{
    auto *o = static_cast<t_object *>(x);
    if (!o || !o->o_messlist || o->o_magic != OBJECT_VALIDITY) {
        warn("method %s called on invalid object", s ? s->s_name : "(null)");
        return ZOV_ERR_GENERIC;
    }
    if (!s) {
        if (ac < 1 || !av)
            return ZOV_ERR_GENERIC;
        if (av[0].a_type == ATOM_SYMBOL) {
            s = av[0].a_w.w_sym;
            ++av;
            --ac;
        } else {
            s = names().list;
        }
    }
    t_messlist *m = typedmess_lookup(o, s, 0);
    return object_method_typedfun(o, m, s, ac, av, rv);
}

t_zov_err object_method_typedfun(void *x, t_messlist *mp, t_symbol *s, long ac, t_atom *av, t_atom *rv)
{
    if (rv) {
        rv->a_type = ATOM_NONE;
        rv->a_w.w_long = 0;
    }
    if (!mp || !mp->m_fun)
        return ZOV_ERR_GENERIC;
    unsigned char type = static_cast<unsigned char>(mp->m_type[0]);
    if (type == ATOM_VARLIST || (type >= 'A' && type <= 'D')) {
        function_cast<VarlistMethod>(mp->m_fun)(x, s, ac, av);
        return ZOV_ERR_NONE;
    }
    if (type == ATOM_NOTCALLABLE)
        return ZOV_ERR_GENERIC;
    if (type == ATOM_VARLIST_RESULT) {
        if (!rv)
            return ZOV_ERR_GENERIC;
        return function_cast<ResultMethod>(mp->m_fun)(x, s, ac, av, rv);
    }
    typedmess_fun(static_cast<t_object *>(x), mp, s, ac, av);
    return ZOV_ERR_NONE;
}

t_zov_err object_sendbox(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    t_object *box = nullptr;
    if (zov::objectSeams().storeLookup(x, names().poundB, &box) != ZOV_ERR_NONE || !box)
        return ZOV_ERR_GENERIC;
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym ||
        !argv[0].a_w.w_sym->s_name[0])
        return ZOV_ERR_GENERIC;
    return object_method_typed(box, argv[0].a_w.w_sym, argc - 1, argv + 1, nullptr);
}

t_zov_err object_getvalueof(void *x, long *ac, t_atom **av)
{
    if (!ac || !av)
        return ZOV_ERR_INVALID_PTR;
    return reinterpret_cast<t_zov_err>(object_method(x, names().getvalueof, ac, av));
}

t_zov_err object_setvalueof(void *x, long ac, t_atom *av)
{
    if (!ac || !av)
        return ZOV_ERR_INVALID_PTR;
    auto result = reinterpret_cast<t_zov_err>(object_method(x, names().setvalueof, reinterpret_cast<void *>(ac), av));
    object_notify(x, names().setvalueof, nullptr);
    return result;
}

t_zov_err object_getvalueof_ext(void *x, long *ac, t_atom **av, void *extra)
{
    if (!answerOf(x, names().getvalueof_ext))
        return object_getvalueof(x, ac, av);
    if (!ac || !av)
        return ZOV_ERR_INVALID_PTR;
    return reinterpret_cast<t_zov_err>(object_method(x, names().getvalueof_ext, ac, av, extra));
}

t_zov_err object_setvalueof_ext(void *x, long ac, t_atom *av, void *extra)
{
    if (!answerOf(x, names().setvalueof_ext))
        return object_setvalueof(x, ac, av);
    if (!ac || !av)
        return ZOV_ERR_INVALID_PTR;
    auto result = reinterpret_cast<t_zov_err>(
        object_method(x, names().setvalueof_ext, reinterpret_cast<void *>(ac), av, extra));
    object_notify(x, names().setvalueof, nullptr);
    return result;
}

t_zov_err object_getvalueof_default(void *x, long *ac, t_atom **av)
{
    if (!ac || !av)
        return ZOV_ERR_INVALID_PTR;
    if (!*av || !*ac) {
        *av = reinterpret_cast<t_atom *>(sysmem_newptrclear(sizeof(t_atom)));
        if (!*av)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *ac = 1;
    char text[2048];
    std::snprintf(text, sizeof text, "object (%s)", object_classname(x)->s_name);
    (*av)->a_type = ATOM_SYMBOL;
    (*av)->a_w.w_sym = gensym(text);
    return ZOV_ERR_NONE;
}

t_zov_err object_addmethod(t_object *x, method m, const char *name, ...)
{
    t_class *c = object_class(x);
    if (!x || !c)
        return ZOV_ERR_INVALID_PTR;
    /* Dispatch on other threads reads the flag without a lock. */
    __atomic_fetch_or(&c->c_flags, t_atom_long{CLASS_FLAG_OBJECT_METHOD}, __ATOMIC_RELAXED);
    t_messlist record{};
    record.m_sym = gensym(name ? name : "");
    record.m_fun = m;
    va_list args;
    va_start(args, name);
    for (int i = 0; i < 7; ++i) {
        int code = va_arg(args, int);
        if (!code)
            break;
        record.m_type[i] = static_cast<char>(code);
    }
    va_end(args);
    t_method_object *mo = method_object_new_messlist(&record);
    if (!mo)
        return ZOV_ERR_OUT_OF_MEM;
    const zov::ObjectSeams &seams = zov::objectSeams();
    t_object *sticky = nullptr;
    if (seams.storeLookup(x, names().sticky_method, &sticky) == ZOV_ERR_NONE && sticky)
        seams.applySticky(reinterpret_cast<t_hashtab *>(sticky), &mo->ob);
    t_zov_err stored = seams.storeSticky(x, names().methods, record.m_sym, &mo->ob);
    if (stored != ZOV_ERR_NONE)
        object_free(mo);
    /* The class's objects now answer through their own tables: what was remembered of the
       class, here and in every thread's memos, no longer counts. */
    zov::dispatchcache::forgetClass(c);
    return stored;
}

t_zov_err object_deletemethod(t_object *x, t_symbol *s) { return removeMethod(x, s, &hashtab_delete); }

t_zov_err object_chuckmethod(t_object *x, t_symbol *s) { return removeMethod(x, s, &hashtab_chuckkey); }

} // extern "C"

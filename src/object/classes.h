/* Class records: the message list every object's header points into, the tables a class
   keeps (attributes, extras, methods), and the namespaces classes are registered in and
   found by name. Record layouts are read directly by external code: keep the field order. */
#ifndef ZOV_OBJECT_CLASSES_H
#define ZOV_OBJECT_CLASSES_H

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dictionary;

/* The message record, the class flags and the class record: zov/classes.h. */

/* Value of a hook cache when the class has no such method. */
#define CLASS_HOOK_NONE ((method)(~(t_ptr_uint)0))

/* Making and filling a class */
void class_set_ui(t_class *c);

/* Registering and finding */
t_zov_err class_doregister(t_symbol *name_space, t_class *c);
t_zov_err class_load(t_symbol *classname);
long classname_isexternal(t_symbol *classname);
t_hashtab *class_namespace_fromsym(t_symbol *name_space);
t_zov_err class_namespace_getclassnames(t_symbol *name_space, long *kc, t_symbol ***kv);

/* Messages of a class */
t_messlist *class_fastmess(t_class *c, t_symbol *s);

/* Prototypes, freeing, inheritance */
t_class *class_inheritance_stack_get(void);
void class_inheritance_stack_set(t_class *c);

#ifdef __cplusplus
}

#include "kernel/dispatchcache.h"

namespace zov {

/* The class's message list and flags as dispatch reads them: a change of methods may publish
   a new list, and a per-object method set a flag, on another thread meanwhile (the list is
   published with a release store, so what it holds is there once it is seen). */
inline t_messlist *messageListOf(const t_class *c) { return __atomic_load_n(&c->c_messlist, __ATOMIC_ACQUIRE); }
inline t_atom_long classFlags(const t_class *c) { return __atomic_load_n(&c->c_flags, __ATOMIC_RELAXED); }

/* object_class without the call: every delivery that looks a method up asks it. */
inline t_class *classOfObject(const t_object *x)
{
    return x && x->o_messlist ? reinterpret_cast<t_class *>((x->o_messlist - 1)->m_sym) : nullptr;
}

/* class_fastmess, with an answer the dispatch cache remembers taken without a call. A class
   whose message list goes away is forgotten by the cache first, so a remembered answer
   implies the list. */
inline t_messlist *classRecord(t_class *c, t_symbol *s)
{
    t_messlist *m = nullptr;
    if (c && dispatchcache::find(c, s, &m))
        return m;
    return class_fastmess(c, s);
}

} // namespace zov
#endif

#endif

/* Classes and their objects: making a class with its methods, registering it in a name space
   ("box" for classes that boxes make), making, messaging and freeing instances. */
#ifndef ZOV_CLASSES_H
#define ZOV_CLASSES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct hashtab;
struct dictionary;

/* One message of a class: selector, entry point and up to seven argument type codes
   (enum atomtype) ended by 0. Record 0 of a class's list is the hidden head: m_sym holds
   the class pointer, m_fun is null and the eight type bytes hold OBJECT_CLASS_TAG as one
   64-bit number. */
typedef struct messlist {
    t_symbol *m_sym;
    method m_fun;
    char m_type[8];
} t_messlist;

/* Class flags. */
enum {
    CLASS_FLAG_BOX = 0x1,                 /* registered in "box" */
    CLASS_FLAG_NEWDICTIONARY = 0x4,       /* constructed from a dictionary */
    CLASS_FLAG_REGISTERED_FIXED = 0x8,    /* message list fixed: only method objects are added */
    CLASS_FLAG_UIOBJECT = 0x10,           /* the class is its own box */
    CLASS_FLAG_ALIAS = 0x20,              /* a copy of another class's record */
    CLASS_FLAG_DO_NOT_PARSE_ATTR_ARGS = 0x80, /* every creation argument goes to "stdargs" */
    CLASS_FLAG_NOZERO = 0x100,            /* instances are not zeroed after allocation */
    CLASS_FLAG_NOATTRIBUTES = 0x10000,    /* attributes are not reachable as messages */
    CLASS_FLAG_PARAMETER = 0x40000,       /* instances get parameter state */
    CLASS_FLAG_OBJECT_METHOD = 0x100000   /* instances may carry their own methods */
};

/* The class record. External code reads and sets c_flags (CLASS_FLAG_NEWDICTIONARY for box
   classes made from box dictionaries); the rest is the object system's. */
struct zov_class {
    t_symbol *c_sym;          /* name, and the key the class is registered under */
    method c_freefun;         /* called when an instance is freed */
    t_atom_long c_size;       /* bytes of an instance, header included */
    char c_tiny;              /* 0 full header, nonzero header of message list and validity only */
    char c_noinlet;           /* instances have no leftmost inlet */
    t_symbol *c_filename;     /* the class name, or the external file's name without suffix */
    t_messlist *c_newmess;    /* constructor record, owned by the class */
    method c_menufun;         /* stored, never called */
    t_atom_long c_flags;      /* CLASS_FLAG_... */
    t_atom_long c_messcount;  /* records in c_messlist, head and terminator included */
    t_messlist *c_messlist;
    struct hashtab *c_attributes;  /* attribute name -> attribute object; made by the first class_addattr */
    struct hashtab *c_extra;       /* symbol -> any value; made on first use */
    t_atom_long c_obexoffset; /* offset of the per-object store pointer in an instance; <= 0 none */
    struct hashtab *c_methods;     /* selector -> method object; set at registration */
    method c_attr_gethook;       /* caches: null not looked up, CLASS_HOOK_NONE none, else the function */
    method c_attr_gettargethook;
    method c_attr_getnameshook;
    struct zov_class *c_superclass;
};

typedef struct zov_class t_class;

/* A class named `name` whose instances are `size` bytes, the object header first. mnew makes
   an instance (with object_alloc) from the creation arguments described by the type codes
   (enum atomtype) that follow, ended by 0; mfree, when given, runs before an instance is
   freed; mmenu is kept and never called. */
t_class *class_new(const char *name, method mnew, method mfree, long size, method mmenu, short type, ...);
/* Adds the method m answering the message `name`, its argument type codes following, ended
   by 0. */
t_zov_err class_addmethod(t_class *c, method m, const char *name, ...);
t_zov_err class_register(t_symbol *name_space, t_class *c);
t_zov_err class_free(t_class *c);

/* A zeroed instance of a registered class with its header set up; null when c is none. */
void *object_alloc(t_class *c);
t_zov_err object_free(void *x);
/* Sends the message s with up to eight word arguments; the method's result. */
void *object_method(void *x, t_symbol *s, ...);
t_symbol *object_classname(void *x);
/* The box dictionary among a box class's creation arguments, or null. */
struct dictionary *object_dictionaryarg(long ac, t_atom *av);

/* Making and filling a class */
t_zov_err class_addattr(t_class *c, t_object *attr);
t_zov_err class_addadornment(t_class *c, t_object *adornment);
t_object *class_adornment_get(t_class *c, t_symbol *classname);
t_zov_err class_addtypedwrapper(t_class *c, method m, const char *name, ...);
t_messlist *class_typedwrapper_get(t_class *c, t_symbol *s);
t_zov_err class_extra_store(t_class *c, t_symbol *s, t_object *o);
void *class_extra_lookup(t_class *c, t_symbol *s);
t_zov_err class_obexoffset_set(t_class *c, long offset);
long class_obexoffset_get(t_class *c);
t_zov_err class_alias(t_class *c, t_symbol *aliasname);
t_zov_err class_copy(t_symbol *src_nsp, t_symbol *src_classname, t_symbol *dst_nsp, t_symbol *dst_classname);
t_class *class_findbyname(t_symbol *name_space, t_symbol *classname);
t_symbol *class_nameget(t_class *c);
method class_method(t_class *c, t_symbol *s);
t_messlist *class_mess(t_class *c, t_symbol *s);
t_object *class_attr_get(t_class *c, t_symbol *attrname);
method class_attr_method(t_class *c, t_symbol *s, void **attr, long *get);
t_zov_err class_dumpout_wrap(t_class *c);

/* Making and filling a class */
t_zov_err class_sticky(t_class *c, t_symbol *stickyname, t_symbol *s, t_object *o);
t_zov_err class_sticky_clear(t_class *c, t_symbol *stickyname, t_symbol *s);
long class_is_ui(t_class *c);

/* Messages of a class */
t_object *class_getmethod_object(t_class *c, t_symbol *s);

/* Prototypes, freeing, inheritance */
t_zov_err class_buildprototype(t_class *c);

/* Prototypes, freeing, inheritance */
struct dictionary *class_cloneprototype(t_class *c);

/* Making and filling a class */
t_zov_err class_extra_storeflags(t_class *c, t_symbol *s, t_object *o, long flags);
t_zov_err class_setpath(t_class *c, short vol);
short class_getpath(t_class *c);
long class_is_box(t_class *c);
t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname);
t_class *class_getifloaded(t_symbol *name_space, t_symbol *classname);
t_class *class_getifloaded_casefree(t_symbol *name_space, t_symbol *classname);
t_symbol *class_namespace(t_class *c);

/* The answer for a missing method where a function must be returned: answers 0. */
void *method_false(void *x);

/* A ready-made method that answers 1 ("class_attribute" marks attribute records with it). */
void *method_true(void *x);

#ifdef __cplusplus
}
#endif

#endif

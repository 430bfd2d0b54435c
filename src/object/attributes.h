/* Attribute records: the objects that describe an attribute (name, type, flags, getter and
   setter, filters) in four classes that differ in where the value is kept, and the filters
   that clip or rewrite values on their way in or out. */
#ifndef ZOV_OBJECT_ATTRIBUTES_H
#define ZOV_OBJECT_ATTRIBUTES_H

#include "kernel/atomarray.h"
#include "kernel/threads.h"
#include "kernel/types.h"
#include "zov/attributes.h"

#ifdef __cplusplus
extern "C" {
#endif

struct zov_class;

/* The head every attribute record begins with. The getter is called as
   get(target object, record, pointer to count, pointer to atoms) and the setter as
   set(target object, record, count, atoms); both answer an error code. */
typedef struct _attr {
    t_object ob;
    t_symbol *name;    /* never null: the empty symbol stands for none */
    t_symbol *type;    /* "char", "long", "int32", "atom_long", "float32", "float64", "symbol",
                          "object", "pointer", "atom", "filepath"; others store nothing */
    long flags;        /* ATTR_... below */
    method get;
    method set;
    void *filterget;   /* owned; applied to values read */
    void *filterset;   /* owned; applied to values written */
    void *reserved;    /* always null */
} t_attr;

/* Value kept by the record itself: `size` values of the type, under the record's mutex. */
typedef struct _attribute {
    t_attr attr;
    void *data;
    long size;
    t_systhread_mutex mutex;
} t_attribute;

/* One integer per thread under a thread-specific key. The atom array is kept (made empty,
   duplicated by cloning, freed with the record) but holds no value. */
typedef struct _attribute_threadspecific {
    t_attr attr;
    t_atomarray *atoms;
    t_systhread_key key;
} t_attribute_threadspecific;

/* One field of the owning object, `offset` bytes from its start. */
typedef struct _attr_offset {
    t_attr attr;
    long offset;
} t_attr_offset;

/* An array field of the owning object: `size` elements from `offset`; the current count in
   the long field at `offsetcount`, or always `size` elements when that is 0. */
typedef struct _attr_offset_array {
    t_attr attr;
    long offset; /* first, as in t_attr_offset: "offset" and "getoffset" serve both classes */
    long size;
    long offsetcount;
} t_attr_offset_array;

/* Scales and clamps numbers of the attribute type `type`. */
struct _attr_filter_clip {
    t_object ob;
    t_symbol *type;
    double scale;
    double min;
    double max;
    char usescale;
    char usemin;
    char usemax;
};

/* Hands the atoms to the class author's function, called as
   proc(object, attribute record, count, atoms); it changes them in place. */
struct _attr_filter_proc {
    t_object ob;
    method proc;
};

/* Registers the four record classes and the two filter classes in "nobox"; 0. */
t_zov_err attr_init(void);

/* Constructors: null when the record cannot be made. */
t_object *attribute_threadspecific_new(const char *name, t_symbol *type, long flags, method mget, method mset);

/* Bytes of one stored value of a type; posts "attribute: unknown type '%s'" and answers 0 for
   a type outside the table. */
long attribute_sizeof(t_symbol *type);

/* The messages every record class answers, added to a record class in this order. */
void attr_setup_class(struct zov_class *c);
t_symbol *attr_getname(t_attr *x);
t_symbol *attr_gettype(t_attr *x);
method attr_getmethod(t_attr *x, t_symbol *which);
long attr_getmethodtype(t_attr *x, t_symbol *which);
long attr_canget(t_attr *x);
long attr_canset(t_attr *x);
long attr_usercanget(t_attr *x);
long attr_usercanset(t_attr *x);
t_zov_err attr_filterget(t_attr *x, void *filter);
t_zov_err attr_filterset(t_attr *x, void *filter);
void *attr_get_filterset(t_attr *x);
t_zov_err attr_get(t_attr *x, void *obj, long *ac, t_atom **av);
t_zov_err attr_set(t_attr *x, void *obj, long ac, t_atom *av);
t_zov_err attr_gettext(t_attr *x, void *obj, long *textsize, char **text, long maxvalues, long maxchars,
                       long flags);
t_zov_err attr_setname(t_attr *x, t_symbol *name);
t_zov_err attr_settype(t_attr *x, t_symbol *type);
t_zov_err attr_setmethod(t_attr *x, t_symbol *which, method m);
t_zov_err attr_setflags(t_attr *x, long flags);
long attr_getflags(t_attr *x);
t_zov_err attr_getformat(t_attr *x, void *obj, long *ac, t_atom **av);
/* "register" namespace name: registers the record itself under the name. */
void *attr_register(t_attr *x, t_symbol *name_space, t_symbol *name);

/* attribute */
void attribute_init(void);
void attribute_free(t_attribute *x);
long attribute_getsize(t_attribute *x);
t_zov_err attribute_setsize(t_attribute *x, long size);
t_attribute *attribute_clone(t_attribute *x);
method attribute_get_default(t_attribute *x);
method attribute_set_default(t_attribute *x);
t_zov_err attribute_method_get(void *obj, t_attribute *x, long *ac, t_atom **av);
t_zov_err attribute_method_set(void *obj, t_attribute *x, long ac, t_atom *av);

/* attribute_threadspecific */
void attribute_threadspecific_init(void);
void attribute_threadspecific_free(t_attribute_threadspecific *x);
long attribute_threadspecific_getsize(t_attribute_threadspecific *x);
t_zov_err attribute_threadspecific_setsize(t_attribute_threadspecific *x, long size);
t_attribute_threadspecific *attribute_threadspecific_clone(t_attribute_threadspecific *x);
method attribute_threadspecific_get_default(t_attribute_threadspecific *x);
method attribute_threadspecific_set_default(t_attribute_threadspecific *x);
t_zov_err attribute_threadspecific_method_get(void *obj, t_attribute_threadspecific *x, long *ac, t_atom **av);
t_zov_err attribute_threadspecific_method_set(void *obj, t_attribute_threadspecific *x, long ac, t_atom *av);

/* attr_offset */
void attr_offset_init(void);
void attr_offset_free(t_attr_offset *x);
long attr_offset_getsize(t_attr_offset *x);
t_zov_err attr_offset_offset(t_attr_offset *x, long offset);
long attr_offset_getoffset(t_attr_offset *x);
t_attr_offset *attr_offset_clone(t_attr_offset *x);
method attr_offset_get_default(t_attr_offset *x);
method attr_offset_set_default(t_attr_offset *x);
t_zov_err attr_offset_get(void *obj, t_attr_offset *x, long *ac, t_atom **av);
t_zov_err attr_offset_set(void *obj, t_attr_offset *x, long ac, t_atom *av);

/* attr_offset_array */
void attr_offset_array_init(void);
void attr_offset_array_free(t_attr_offset_array *x);
t_zov_err attr_offset_array_offsetcount(t_attr_offset_array *x, long offsetcount);
long attr_offset_array_getoffsetcount(t_attr_offset_array *x);
t_zov_err attr_offset_array_size(t_attr_offset_array *x, long size);
long attr_offset_array_getsize(t_attr_offset_array *x);
t_attr_offset_array *attr_offset_array_clone(t_attr_offset_array *x);
method attr_offset_array_get_default(t_attr_offset_array *x);
method attr_offset_array_set_default(t_attr_offset_array *x);
t_zov_err attr_offset_array_get(void *obj, t_attr_offset_array *x, long *ac, t_atom **av);
t_zov_err attr_offset_array_set(void *obj, t_attr_offset_array *x, long ac, t_atom *av);

/* The getter and setter "getmethod" answers while a filter is installed. The write wrapper
   filters a copy of at most ATTR_FILTER_MAX_ATOMS atoms; the caller's atoms stay unchanged. */
enum { ATTR_FILTER_MAX_ATOMS = 256 };
t_zov_err attr_filterget_wrap(void *obj, t_attr *x, long *ac, t_atom **av);
t_zov_err attr_filterset_wrap(void *obj, t_attr *x, long ac, t_atom *av);

/* Filters. Their "filter" message is called with (the selector "filter", count, atoms, object,
   attribute record) and changes the atoms in place. */
void attr_filter_clip_init(void);
void attr_filter_clip_free(t_attr_filter_clip *x);
t_zov_err attr_filter_clip_filter(t_attr_filter_clip *x, t_symbol *s, long ac, t_atom *av, void *obj, t_attr *attr);
void attr_filter_proc_init(void);
void attr_filter_proc_free(t_attr_filter_proc *x);
t_zov_err attr_filter_proc_filter(t_attr_filter_proc *x, t_symbol *s, long ac, t_atom *av, void *obj, t_attr *attr);
t_zov_err attr_filter_proc_setproc(t_attr_filter_proc *x, method proc);
method attr_filter_proc_getproc(t_attr_filter_proc *x);

#ifdef __cplusplus
}

namespace zov {

/* The object-system start-up step that runs attr_init. */
void attributes_startup();

} // namespace zov
#endif

#endif

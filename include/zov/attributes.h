/* Attribute records: the objects that describe an attribute (name, type, flags, getter and
   setter, filters) in four classes that differ in where the value is kept, and the filters that
   clip or rewrite values on their way in or out. */
#ifndef ZOV_ATTRIBUTES_H
#define ZOV_ATTRIBUTES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _attr_filter_proc t_attr_filter_proc;
typedef struct _attr_filter_clip t_attr_filter_clip;

enum {
    ATTR_GET_OPAQUE = 0x1,
    ATTR_SET_OPAQUE = 0x2,
    ATTR_GET_OPAQUE_USER = 0x100,
    ATTR_SET_OPAQUE_USER = 0x200,
    /* Method types 65 to 68 (the letters "A" to "D" of typed dispatch) of the getter and setter. */
    ATTR_GET_TYPE_A = 0x10000,
    ATTR_GET_TYPE_B = 0x20000,
    ATTR_GET_TYPE_C = 0x40000,
    ATTR_GET_TYPE_D = 0x80000,
    ATTR_SET_TYPE_A = 0x1000000,
    ATTR_SET_TYPE_B = 0x2000000,
    ATTR_SET_TYPE_C = 0x4000000,
    ATTR_SET_TYPE_D = 0x8000000,
    ATTR_NOT_RESTORED = 0x10000000,
    ATTR_DIRTY = 0x20000000
};

/* Constructors: null when the record cannot be made. */
t_object *attribute_new(const char *name, t_symbol *type, long flags, method mget, method mset);
t_object *attr_offset_new(const char *name, t_symbol *type, long flags, method mget, method mset, long offset);
t_object *attr_offset_array_new(const char *name, t_symbol *type, long size, long flags, method mget,
                                method mset, long offsetcount, long offset);
t_attr_filter_clip *attr_filter_clip_new(void);
t_attr_filter_proc *attr_filter_proc_new(method proc);

/* Installing filters on a record: 0, or -1 for a null record or a filter that cannot be made. */
t_zov_err attr_addfilterset_clip(void *x, long usemin, long usemax, double min, double max);
t_zov_err attr_addfilterget_clip(void *x, long usemin, long usemax, double min, double max);
t_zov_err attr_addfilterset_clip_scale(void *x, long usemin, long usemax, double scale, double min, double max);
t_zov_err attr_addfilterget_clip_scale(void *x, long usemin, long usemax, double scale, double min, double max);
t_zov_err attr_addfilter_clip(void *x, long usemin, long usemax, double min, double max);
t_zov_err attr_addfilter_clip_scale(void *x, long usemin, long usemax, double scale, double min, double max);
t_zov_err attr_addfilterset_proc(void *x, method proc);
t_zov_err attr_addfilterget_proc(void *x, method proc);

#ifdef __cplusplus
}
#endif

#endif

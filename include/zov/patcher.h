/* The patcher document: one patcher with its boxes, cords and views, its dictionary form, saving,
   making boxes through "newobject", its notifications and the exported accessors. */
#ifndef ZOV_PATCHER_H
#define ZOV_PATCHER_H

#include "zov/dictionary.h"
#include "zov/geometry.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct t_jpatcher;
typedef struct t_jpatcher t_jpatcher;

/* Walks over the patcher tree. Flags of jpatcher_iterate: */
enum {
    JPATCHER_ITERATE_DESCEND = 1,    /* also every subpatcher of each box's object */
    JPATCHER_ITERATE_SKIPPLAIN = 2,  /* skip boxes that hold no separate object */
    JPATCHER_ITERATE_BOXES = 4,      /* call with the box instead of its object */
    JPATCHER_ITERATE_BOXSPACE = 8,   /* descend only into patchers of the "box" name space */
    JPATCHER_ITERATE_SELF = 16       /* call for the patcher itself first */
};

/* Flags of jpatcher_traverse_flags: */
enum {
    JPATCHER_TRAVERSE_NOFILES = 1,   /* skip subpatchers with a file of their own */
    JPATCHER_TRAVERSE_POSTORDER = 2, /* a patcher after its contents */
    JPATCHER_TRAVERSE_PRUNE = 4      /* a non-zero answer for a subpatcher skips its contents only */
};

long ispatcher(t_object *o);
long isnewex(t_object *o);
long isbpatcher(t_object *o);

/* The object's next subpatcher after *index (from 0), or null; *index advances. */
void *object_subpatcher(t_object *o, long *index, void *arg);
void patcher_eachdo(method fn, void *arg);

void jpatcher_deleteobj(t_jpatcher *x, t_object *box);

/* Accessors */
long jpatcher_is_patcher(void *p);
t_object *jpatcher_get_box(void *p);
char jpatcher_get_noedit(void *p);
long jpatcher_get_count(void *p);
t_zov_err jpatcher_set_locked(void *p, char c);
t_object *jpatcher_get_firstobject(void *p);
t_object *jpatcher_get_lastobject(void *p);
t_object *jpatcher_get_firstline(void *p);
t_object *jpatcher_get_firstview(void *p);
t_symbol *jpatcher_get_title(void *p);
t_zov_err jpatcher_set_title(void *p, t_symbol *s);
t_symbol *jpatcher_get_name(void *p);
t_symbol *jpatcher_get_filepath(void *p);
t_symbol *jpatcher_get_filename(void *p);
char jpatcher_get_dirty(void *p);
t_zov_err jpatcher_set_dirty(void *p, char c);
t_zov_err jpatcher_get_bgcolor(void *p, t_jrgba *c);
t_zov_err jpatcher_set_bgcolor(void *p, t_jrgba *c);
t_zov_err jpatcher_get_gridsize(void *p, double *x, double *y);
t_zov_err jpatcher_set_gridsize(void *p, double x, double y);
t_object *jpatcher_get_controller(void *p);
t_object *jpatcher_get_parentpatcher(void *p);
t_object *jpatcher_get_toppatcher(void *p);
t_zov_err jpatcher_get_rect(void *p, t_rect *r);
t_zov_err jpatcher_set_rect(void *p, t_rect *r);
long jpatcher_get_fileversion(void *p);
long jpatcher_get_currentfileversion(void);
t_symbol *jpatcher_get_zovclass(void *p);
t_symbol *jpatcher_get_parentclass(void *p);
long newex_knows(t_object *o, t_symbol *s);
t_zov_err object_attr_get_rect(t_object *o, t_symbol *attr, t_rect *r);
t_zov_err object_attr_set_rect(t_object *o, t_symbol *attr, t_rect *r);
t_zov_err object_attr_getcolor(t_object *o, t_symbol *attr, t_jrgba *c);
t_zov_err object_attr_setcolor(t_object *o, t_symbol *attr, t_jrgba *c);
void jrgbatoatoms(t_jrgba *c, t_atom *out);
void atomstojrgba(long argc, t_atom *argv, t_jrgba *c);
t_zov_err dictionary_appendjrgba(t_dictionary *d, t_symbol *key, t_jrgba *c);
t_zov_err dictionary_getdefjrgba(t_dictionary *d, t_symbol *key, t_jrgba *c, t_jrgba *def);
t_zov_err dictionary_appendtrect(t_dictionary *d, t_symbol *key, t_rect *r);
t_zov_err dictionary_gettrect(t_dictionary *d, t_symbol *key, t_rect *r);
t_zov_err dictionary_appendtpt(t_dictionary *d, t_symbol *key, t_pt *p);
t_zov_err dictionary_gettpt(t_dictionary *d, t_symbol *key, t_pt *p);
void loadbang_queueobject(t_object *x);
void loadbang_dequeue(void);

long jpatcher_dictionary_version(void);
long jpatcher_dictionary_modernui(t_dictionary *d);
char jpatcher_get_presentation(void *p);
char jpatcher_get_bglocked(void *p);

/* Objects listed as listeners of the patcher's boxes; the list lasts while it has members. */
void jpatcher_addboxlistener(t_jpatcher *x, t_object *listener);
void jpatcher_removeboxlistener(t_jpatcher *x, t_object *listener);

/* The patcher that holds the parameter hub: the outermost patcher of the same device
   ("##plugdevice##"), else the top-level patcher. */
t_object *jpatcher_get_hubholder(void *p);
long jpatcher_inc_zovsendcontext(void);

/* The system font of the preferences: quoted text (a per-thread buffer), and as a symbol. */
char *systemfontname(void);
t_symbol *systemfontsym(void);

/* Rectangles and colours in attributes and dictionaries */
t_zov_err jrgba_attr_set(t_jrgba *c, long argc, t_atom *argv);

#ifdef __cplusplus
}
#endif

#endif

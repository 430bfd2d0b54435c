/* The shared ordered container: a doubly linked list of pointer-sized elements with its own lock,
   ownership flags that decide what a removal frees, and walks that tolerate elements being
   removed while they run. */
#ifndef ZOV_LINKLIST_H
#define ZOV_LINKLIST_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct llelem t_llelem;
typedef struct linklist t_linklist;

/* Ownership flags of a list and of its elements (the same bits). An element is freed on
   removal only when neither the list's nor the element's bits 0-1 are set. */
enum {
    OBJ_FLAG_OBJ = 0x0,    /* objects, freed with freeobject */
    OBJ_FLAG_REF = 0x1,    /* references, never freed */
    OBJ_FLAG_DATA = 0x2,   /* plain data, never freed, never sent messages */
    OBJ_FLAG_MEMORY = 0x4, /* memory blocks, freed with sysmem_freeptr, never sent messages */
    OBJ_FLAG_SILENT = 0x100  /* hash tables only: no notifications */
};

/* Comparison and test functions: two elements (or an element and the caller's data);
   non-zero means "may stay before" or "matches". */
typedef long (*t_llcmpfn)(void *a, void *b);

t_linklist *linklist_new(void);
void linklist_chuck(t_linklist *x);

/* Adding */
t_atom_long linklist_append(t_linklist *x, void *o);
t_atom_long linklist_insertindex(t_linklist *x, void *o, t_atom_long index);
t_atom_long linklist_insert_sorted(t_linklist *x, void *o, t_llcmpfn cmpfn);
t_llelem *linklist_insertafterobjptr(t_linklist *x, void *o, void *objptr);
t_llelem *linklist_insertbeforeobjptr(t_linklist *x, void *o, void *objptr);

/* Finding and reading */
t_atom_long linklist_getsize(t_linklist *x);
void *linklist_getindex(t_linklist *x, t_atom_long index);
t_atom_long linklist_objptr2index(t_linklist *x, void *o);
t_atom_long linklist_findfirst(t_linklist *x, void **o, t_llcmpfn cmpfn, void *cmpdata);
void linklist_findall(t_linklist *x, t_linklist **out, t_llcmpfn cmpfn, void *cmpdata);
long linklist_match(void *a, void *b);
t_atom_long linklist_prev(t_linklist *x, void *p, void **prev);
t_atom_long linklist_next(t_linklist *x, void *p, void **next);
t_atom_long linklist_last(t_linklist *x, void **item);
t_atom_long linklist_makearray(t_linklist *x, void **a, t_atom_long max);

/* Removing */
t_atom_long linklist_deleteindex(t_linklist *x, t_atom_long index);
t_atom_long linklist_chuckindex(t_linklist *x, t_atom_long index);
t_atom_long linklist_deleteobject(t_linklist *x, void *o);
t_atom_long linklist_chuckobject(t_linklist *x, void *o);
void linklist_clear(t_linklist *x);
void linklist_prune(t_linklist *x, t_llcmpfn testfn, void *testdata, long mode);

/* Rearranging */
void linklist_reverse(t_linklist *x);
void linklist_rotate(t_linklist *x, t_atom_long i);
void linklist_swap(t_linklist *x, t_atom_long a, t_atom_long b);
void linklist_shuffle(t_linklist *x);
void linklist_sort(t_linklist *x, t_llcmpfn cmpfn);
t_llelem *linklist_moveafterobjptr(t_linklist *x, void *o, void *objptr);
t_llelem *linklist_movebeforeobjptr(t_linklist *x, void *o, void *objptr);
t_atom_long linklist_substitute(t_linklist *x, void *p, void *newp);

/* Walking; fun is called with (element, arg). */
t_atom_long linklist_funall(t_linklist *x, method fun, void *arg);
t_atom_long linklist_funall_break(t_linklist *x, method fun, void *arg);
void *linklist_funindex(t_linklist *x, t_atom_long index, method fun, void *arg);
void linklist_methodall(t_linklist *x, t_symbol *s, ...);
void *linklist_methodindex(t_linklist *x, t_atom_long index, t_symbol *s, ...);

/* Flags */
void linklist_readonly(t_linklist *x, long readonly);
void linklist_flags(t_linklist *x, t_atom_long flags);
t_atom_long linklist_getflags(t_linklist *x);

t_atom_long linklist_chuckptr(t_linklist *x, t_llelem *node);
void linklist_methodall_imp(t_linklist *x, t_symbol *s, void *p1, void *p2, void *p3, void *p4,
                            void *p5, void *p6, void *p7, void *p8);
void *linklist_methodindex_imp(t_linklist *x, t_atom_long index, t_symbol *s, void *p1, void *p2,
                               void *p3, void *p4, void *p5, void *p6, void *p7, void *p8);

#ifdef __cplusplus
}
#endif

#endif

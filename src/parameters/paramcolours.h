/* The palette of parameter colours: "param_global", one instance for the whole run. */
#ifndef ZOV_PARAMETERS_PARAMCOLOURS_H
#define ZOV_PARAMETERS_PARAMCOLOURS_H

#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/paramcolours.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _param_global {
    t_object ob;
    t_hashtab *current;        /* colour name -> four doubles (owned by the palette, not the table) */
    t_linklist *classdefaults; /* kept empty: the class defaults live in the patcher layer's table */
    t_linklist *colornames;    /* the 24 colour-name symbols in index order */
    t_object *defaults;        /* the palette's own object-defaults object */
} t_param_global;

void param_global_init(void);
t_param_global *param_global_new(void);
void param_global_free(t_param_global *x);
void object_parameter_init_color_list(t_param_global *x);
/* The palette's part of parameter_free. */
void param_global_release(void);

#ifdef __cplusplus
}
#endif

#endif

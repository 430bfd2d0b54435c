/* The parameter hub of a hub-holder patcher ("param_hub" in "nobox") and the test class
   "param_tester". */
#ifndef ZOV_PARAMETERS_PARAMHUB_H
#define ZOV_PARAMETERS_PARAMHUB_H

#include "kernel/types.h"
#include "parameters/paramobject.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _param_hub t_param_hub;

void param_hub_free(t_param_hub *hub);
void param_hub_gather(t_param_hub *hub, char toplevel);
void param_hub_swap_data(t_param_hub *hub);
void param_hub_add_parameter(t_param_hub *hub, t_param_object *parameter);
void param_hub_prune(t_param_hub *hub);
void param_hub_highlander(t_param_hub *hub);
void param_hub_delete_hash(t_param_hub *hub);
long param_hub_param_find_byname(t_param_object *parameter, t_symbol *name);
long param_hub_param_find_byorder(t_param_object *parameter, t_atom_long order);
long param_hub_param_find_bypath(t_param_object *parameter, t_symbol *path);
long param_hub_param_sort_byorder(t_param_object *a, t_param_object *b);
long param_hub_toplevel_filter(t_param_hub *hub, t_object *object);
t_param_object *object_parameter_get_param_object(t_object *object, t_symbol *name);
void param_hub_print(t_param_hub *hub);
void object_parameter_print_hub(t_object *object);
void param_hub_summon(t_object *object);
/* The current set as the host sees it: the automatable count (-1 before the first gather) and
   the parameter at an index, or null. */
long param_hub_automatable_count(t_param_hub *hub);
t_param_object *param_hub_parameter_at(t_param_hub *hub, long index);
/* The current parameters list in parameter order: its length, and its element at i or null. */
long param_hub_parameter_count(t_param_hub *hub);
t_param_object *param_hub_parameter_in_list(t_param_hub *hub, long i);

#ifdef __cplusplus
}
#endif

#endif

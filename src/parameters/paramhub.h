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
/* The record written to the host interface's automation output. */
typedef struct _param_host_automation {
    double time;
    t_atom_long index;
    float value;
    char padding[4];
    double reserved[2];
} t_param_host_automation;
/* The record of "param_automate" and "param_modulate" notifications. */
typedef struct _param_automation {
    double time;
    t_atom_long index;
    float value;
    double ramp;
    double extra;
} t_param_automation;
enum { PARAM_GESTURE_INDEX = 999999 };

long param_hub_set_automation_value(t_param_hub *hub, long index, double value, double time, double ramp, double extra);
long param_hub_set_modulation_value(t_param_hub *hub, long index, double value, double time, double ramp, double extra);
long param_hub_tick(t_param_hub *hub);
long param_hub_create_param_automation(t_param_hub *hub, t_param_object *parameter);
long param_hub_write_param_automation(t_param_hub *hub, long index, double value);
void param_hub_schedule_param_change(t_param_hub *hub, t_param_object *parameter);
void param_hub_device_state_changed(t_param_object *parameter, long state);
/* Asks the host device for every indexed parameter's automation state (queued by swaps). */
void param_hub_gather_automation_state(t_param_hub *hub);
/* "boxclicked": the device's answer to "deviceselected", or 0. */
long param_hub_boxclicked(t_param_hub *hub, t_object *box);

void param_hub_unselect_selected_parameter(t_param_hub *hub);
long param_hub_is_in_Uvra(t_param_hub *hub);
void param_hub_fileref_changed(t_param_hub *hub, t_symbol *name, t_symbol *path);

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

/* The parameter object ("param_object" in "nobox"): the hidden companion of a user-interface
   object whose parameter mode is on. It turns the owner's value into a named, typed,
   range-limited, storable and automatable value, registered with the parameter hub of its
   hub-holder patcher. The record's field order is part of the exported interface. */
#ifndef ZOV_PARAMETERS_PARAMOBJECT_H
#define ZOV_PARAMETERS_PARAMOBJECT_H

#include <stdint.h>

#include "kernel/atomarray.h"
#include "kernel/threads.h"
#include "kernel/types.h"
#include "time/clocks.h"
#include "time/mainqueue.h"
#include "zov/paramobject.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Event context class 9 and its variants. */
enum {
    /* The owner's value attribute ends this context. The setter that opened it ends it only if it
       is still current on the thread, which covers an owner whose setter failed early. */
    EVENTCONTEXT_CLASS_PARAMETER = 9,
    PARAM_CONTEXT_SET = 0x901,
    /* Opened by param_object_parameter_lval_setter just before it writes the owner's value, with
       the parameter object as its source. */
    PARAM_CONTEXT_OUTPUT = 0x902,
    PARAM_CONTEXT_SETVALUEOF = 0x903,
    PARAM_CONTEXT_RESTORE = 0x904,
    PARAM_CONTEXT_RESTORE_INITIAL = 0x905
};
enum { PARAM_VALUETEXT_SIZE = 256, PARAM_MAX_ATOMS = 256, PARAM_ENUMITEM_TEXT = 1024 };

/* A tick advances the automation and modulation ramps, modmode combines autoval and modval into
   one value within lmin and lmax, and that value is clipped, converted to real units and written
   to the owner. */
typedef struct _param_object {
    t_object ob;
    t_object *owner;
    char enabled;
    /* Types from PARAM_TYPE_BLOB upwards never take the numeric path:
       param_object_parameter_lval_setter returns at once for them. */
    int32_t type;
    char type_enabled;
    t_atom_long order;
    /* While this is negative, the plug-in device is not asked for the automation state. */
    t_atom_long index;
    char linknames;
    t_symbol *longname;
    t_symbol *shortname;
    double mmin;
    double mmax;
    t_atom *enum_items; /* enum_count symbols, owned */
    long enum_count;
    t_atom mval;
    /* Lower end of the range in which automation and modulation are combined. The clipping
       modulation modes also fall back to it when the result is not a number. */
    double lmin;
    double lmax;
    double lval;
    /* Owned. It is replaced as a whole and is null after an empty value has been stored. */
    t_atomarray *storedval;
    /* Chooses the formula in param_object_tick_finish. With a range of 0 to 100, autoval 30 and
       modval 0.5, bipolar gives 30 + 30 * 0.5 = 45, additive gives 30 + 50 * 0.5 = 55 and absolute
       gives 30.5. Unipolar gives 0 * 0.25 + 30 * 0.75 = 22.5. Any other mode passes autoval
       through. */
    int32_t modmode;
    double modmin;
    double modmax;
    char initial_enable;
    t_atomarray *initial;
    char initial_applied;
    int32_t unitstyle;
    double exponent;
    t_atom_long steps;
    /* Least time in milliseconds between two outputs. With 20 here and 5 elapsed, the tick arms
       slclock for the remaining 15 instead of sending. */
    double speedlim;
    /* When set, a tick off the main thread queues deferq instead of calling the owner directly,
       and slclock queues it too. */
    char defer;
    t_symbol *units;
    t_symbol *info;
    t_object *patcher;        /* the attached patcher */
    t_symbol *hashtab_name;   /* "__parameter_%p" of the hub holder */
    t_qelem *loadq;
    char loadqueued;
    int32_t bogus;
    char valuetext[PARAM_VALUETEXT_SIZE];
    /* Until this is set, ticks and writes to lval are dropped silently. */
    char ready;
    char focus;
    t_symbol *annotation_name;
    char invisible;
    /* When set, a tick skips both the speed limit and the move to the main thread and hands over
       at once on the calling thread. */
    char nonotify;
    /* The value in real units, stored before the owner's setter runs. */
    double lastreal;
    /* Raised around the hand-over. The lock is recursive and would let the same thread back in, so
       this count is what makes a tick caused by the owner's answer return early. */
    int32_t outdepth;         /* atomic */
    char varname_guard;
    double autoval;
    /* Change per millisecond. A step of 0.5 with 10 ms left and 4 ms elapsed moves autoval by 2
       and leaves 6 ms. It becomes 0 when the ramp is used up, and 0 means no ramp is running. */
    double autostep;
    double autotime;
    /* Milliseconds left in the ramp. With 0 here and a non-zero step, the next tick adds the whole
       step as a jump. */
    double autorest;
    /* In unipolar mode 1 yields the full automation value and -1 yields lmin; in the other
       modulation modes 0 leaves the automation value where it is. */
    double modval;
    double modstep;
    double modtime;
    double modrest;
    /* Set to 0 when the device answers with something other than an integer, and left as it was
       when there is no device to ask. */
    int32_t autostate;
    /* Stays set when a tick is held back by the speed limit or deferred, so a later tick with no
       running ramp still sends. Cleared only after the hand-over. */
    char changed;
    char dirty;
    t_symbol *assign_midi;
    t_symbol *assign_key;
    t_symbol *assign_macro;
    t_atom_long mapping_index;
    int32_t learning_mode;
    t_symbol *fileref_path;
    t_symbol *fileref_displaypath;
    t_symbol *fileref_displayname;
    t_symbol *saved_boxpath;
    t_atom_long cached_count;
    t_atom *cached;           /* owned */
    char readonly;
    char ownermod_guard;
    /* Without it no numeric value reaches the owner. */
    t_object *valueattr;      /* the owner's `valueof` attribute */
    /* A second unforced tick at the same time does nothing. If time runs backwards, this is reset
       to 0. */
    double lastouttime;
    /* Each tick that gets past the early checks cancels it first, so at most one delayed output is
       armed. */
    t_clock *slclock;
    t_qelem *deferq;
    t_atom_long autoclients;
    char restored;
    t_critical lock;          /* recursive; guards the value hand-over, the ramps and the range */
    /* Goes from 0 to 1 by compare and exchange, so among racing threads only the one that wins
       queues deferq. */
    int32_t pending;          /* atomic; deferred outputs queued */
} t_param_object;

/* Object */
void parameter_init(void);
void parameter_free(void);
t_param_object *param_object_new(t_object *owner);
void param_object_free(t_param_object *x);
void param_object_notify(t_param_object *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
void param_object_automate(t_param_object *x, void *data);
void param_object_modulate(t_param_object *x, void *data);
void param_object_parameter_autoclient_add(t_param_object *x);
void param_object_parameter_autoclient_remove(t_param_object *x);
/* States 2 and 3 make param_object_parameter_lval_setter drop the value before it takes the lock. */
long param_get_setting_state(t_param_object *x);
t_object *param_object_toplevelpatcher(t_param_object *x);
t_symbol *param_object_patcher_to_hashtab_name(t_object *patcher);
t_object *parameter_get_hub_for_patcher(t_object *patcher, long create);
t_object *object_parameter_get_hub(t_object *x);
t_zov_err object_parameter_getplugdevice(t_object *x, t_object **device);
t_symbol *param_object_get_boxpath(t_param_object *x);
void parameter_atom_fix_objects(const t_atom *src, t_atom *dst, long freeit);

/* Settings */
t_zov_err param_object_parameter_type_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_mmin_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_mmin_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_mmax_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_mmax_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_range_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_range_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_enum_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_enum_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_modmode_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_modmode_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_modmin_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_modmax_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_modrange_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_modrange_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_initial_enable_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_initial_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_initial_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_initial_editable_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_initial_editable_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_unitstyle_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_steps_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_units_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_invisible_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_invisible_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_type_enable_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_type_enable_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_learning_mode_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_mapping_index_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_mapping_index_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_fileref_path_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_order_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_longname_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_shortname_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_scriptname_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_scriptname_set(t_param_object *x, void *attr, long ac, t_atom *av);
t_zov_err param_object_parameter_mval_get(t_param_object *x, void *attr, long *ac, t_atom **av);
t_zov_err param_object_parameter_mval_set(t_param_object *x, void *attr, long ac, t_atom *av);
double param_object_clip_and_step(t_param_object *x, double v);
/* Callers must go on with the returned value, not the one they asked for: the result is what gets
   converted and sent to the owner. */
double param_object_parameter_do_lval_set(t_param_object *x, double v);
void param_object_fileref_changed(t_param_object *x);

/* Value text */
double param_object_linear2real(t_param_object *x, double v);
double param_object_real2linear(t_param_object *x, double v);
double param_object_distance2real(t_param_object *x, double d);
double param_object_real2distance(t_param_object *x, double r);
void param_object_parameter_valuetostring(t_param_object *x, char *text, long size, double v);
char *param_object_parameter_string_get(t_param_object *x, char **text, double v);
double param_object_parameter_value_get(t_param_object *x, const char *text);
long param_object_parameter_stringtovalue(t_param_object *x, double *value, const char *text);
void param_object_get_value_and_unit(const char *text, double *value, char *unit);
long param_object_parameter_note2num(const char *text);
void param_object_parameter_num2note(long n, char *text, long size);
void param_object_parameter_cnote2str(long n, char *text, long size, long shift);

/* Value output */
void param_object_parameter_setlval(t_param_object *x, double v);
void param_object_parameter_lval_setter(t_param_object *x, double v);
/* Reports success even when the value is ignored, as with no owner, an empty list or an atom that
   is not a number. */
t_zov_err param_object_parameter_lval_set(t_param_object *x, void *attr, long ac, t_atom *av);
/* Prefers the lval attribute of the owner's value attribute and falls back to the field. */
t_zov_err param_object_parameter_lval_get(t_param_object *x, void *attr, long *ac, t_atom **av);
/* Builds the new array before touching the old one, so a failed allocation keeps the stored value. */
void param_object_parameter_setblobval(t_param_object *x, long ac, t_atom *av);
void param_object_tick(t_param_object *x, long force, double now);
/* Does not advance the ramps, so a hand-over from the clock or the queue sends the values the last
   tick left. */
void param_object_tick_finish(t_param_object *x, double now);
void param_object_slclock(t_param_object *x);
/* Lowers pending after the hand-over but never below 0, because slclock can queue this element
   without having raised it. */
void param_object_deferq(t_param_object *x);
void param_object_get_automation_state(t_param_object *x);
void param_object_free_cachedvalue(t_param_object *x);

/* Registration and loading */
void param_object_loadfn(t_param_object *x);
long param_object_determine_readonly(t_param_object *x);
void param_object_copy(t_param_object *from, t_param_object *to);

#ifdef __cplusplus
}
#endif

#endif

/* The parameter object ("param_object" in "nobox"): the hidden companion of a user-interface
   object whose parameter mode is on. */
#ifndef ZOV_PARAMOBJECT_H
#define ZOV_PARAMOBJECT_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Gives the number codes for a parameter's type, unit, modulation and visibility, and questions to
   ask of an object about its parameter. */
enum { PARAM_TYPE_FLOAT = 0, PARAM_TYPE_INT = 1, PARAM_TYPE_ENUM = 2, PARAM_TYPE_BLOB = 3, PARAM_TYPE_FILE = 4 };

/* Not interchangeable with the type codes: integer is 0 here but 1 there, and float the reverse. */
enum {
    PARAM_UNIT_INT = 0,
    PARAM_UNIT_FLOAT = 1,
    PARAM_UNIT_TIME = 2,
    PARAM_UNIT_HZ = 3,
    PARAM_UNIT_DB = 4,
    PARAM_UNIT_PERCENT = 5,
    PARAM_UNIT_PAN = 6,
    PARAM_UNIT_SEMITONES = 7,
    PARAM_UNIT_MIDI = 8,
    PARAM_UNIT_CUSTOM = 9,
    PARAM_UNIT_NATIVE = 10
};

/* These are alternatives, not bits to combine: 1 | 2 would give 3, the additive mode. */
enum { PARAM_MOD_NONE = 0, PARAM_MOD_UNIPOLAR = 1, PARAM_MOD_BIPOLAR = 2, PARAM_MOD_ADDITIVE = 3, PARAM_MOD_ABSOLUTE = 4 };

/* A zeroed setting reads as automated, not hidden. */
enum { PARAM_VIS_AUTOMATED = 0, PARAM_VIS_STORED = 1, PARAM_VIS_HIDDEN = 2 };

long object_parameter_is_in_Uvra(t_object *x);
long object_parameter_is_automated(t_object *owner);
long object_parameter_current_to_initial(t_object *owner);

long object_parameter_is_in_zovtilde(t_object *x);

#ifdef __cplusplus
}
#endif

#endif

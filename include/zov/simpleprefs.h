/* The simple preferences: one dictionary that any part of the program fills with entries of its
   own (the object collections ...), read from "zovsimplepreferences.json" in the preferences
   folder at start-up and written back after keys are added. */
#ifndef ZOV_SIMPLEPREFS_H
#define ZOV_SIMPLEPREFS_H

#include "zov/dictionary.h"

#ifdef __cplusplus
extern "C" {
#endif

t_dictionary *simpleprefs_dictionary(void);

#ifdef __cplusplus
}
#endif

#endif

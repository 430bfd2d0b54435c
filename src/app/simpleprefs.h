/* The simple preferences: one dictionary that any part of the program fills with entries of its
   own (the object collections ...), read from "zovsimplepreferences.json" in the preferences
   folder at start-up and written back after keys are added. Main thread only. */
#ifndef ZOV_APP_SIMPLEPREFS_H
#define ZOV_APP_SIMPLEPREFS_H

#include "data/dictionary.h"
#include "zov/simpleprefs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up step 28: reads the file (none, or not JSON: an empty dictionary) and watches the
   dictionary for added keys. */
void simpleprefs_init(void);
/* The dictionary itself (not a copy): callers add and change entries in place. A new key
   writes the file once per burst of additions; a changed value is written with the next new
   key, or at quit. Null before start-up step 28. */

#ifdef __cplusplus
}
#endif

#endif

/* The interface language: the translations found at start-up, the chosen one's string files
   loaded into the lookup table (object/translationlookup.h), its folders put in front of the
   standard ones on the search path, and the "translation" preference. A new choice is recorded
   in "translation.zovpref" and takes effect at the next start. */
#ifndef ZOV_APP_TRANSLATION_H
#define ZOV_APP_TRANSLATION_H

#include "kernel/types.h"
#include "zov/translation.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Start-up steps: loads the translations and the chosen one (once); defines the preference;
   switches the search paths to the active translation. */
void translation_init(void);
void translation_initpreferences(void);
void translation_initpaths(void);

/* Records a new choice: an available language's display form or code, or empty / English.
   "%s: no such translation" for any other. The table and paths stay until the next start. */
void translation_set(t_symbol *name);

t_zov_err preferences_attr_gettranslation(t_object *x, t_object *attr, long *argc, t_atom **argv);
t_zov_err preferences_attr_settranslation(t_object *x, t_object *attr, long argc, t_atom *argv);

/* The system's first preferred language code and its name. */
void translation_getpreferredlanguage(t_symbol **code, t_symbol **name);
/* "browser.js" and the chosen translation's folder (0) when it has one; else -1. */
short translation_getbrowsertranslation(char *name, short *path);

/* The system's preferred language code and name, and the name of a code, each in a new
   cleared block the caller frees with sysmem_freeptr (an empty name when none is known). */
void cocoa_utils_getpreferredlanguage(char **code, char **name);
void cocoa_utils_getnameforlanguagecode(const char *code, char **name);

#ifdef __cplusplus
}
#endif

#endif

/* Patcher templates: saved patchers new patchers start from, found in the "templates" folders
   of the program and its packages, with a default template per class namespace. Listed,
   found, applied to a new patcher (its saved attributes, style attributes, toolbar changes
   and styles) and saved into the user's own templates folder. Opening a template loads
   nothing yet: new patchers do not start from the default template. */
#ifndef ZOV_PATCHER_TEMPLATES_H
#define ZOV_PATCHER_TEMPLATES_H

#include "data/dictionary.h"
#include "patcher/patcher.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Rebuilds the template folders and fills the menu from them, watching each folder. */
void templates_enumerate(t_object *menu, t_symbol *command);
/* "<none>" then the sorted names (no suffix) of every template; count 0 and no array when
   there are none. The caller frees the array (sysmem_freeptr). */
void templates_getfilenames(long *count, t_symbol ***names);
t_symbol *templates_getdefaultname(t_symbol *classnamespace);
/* "<none>" clears the namespace's default. */
void templates_setdefaultname(t_symbol *name, t_symbol *classnamespace);
/* The file name ("%s.zovpat" unless the name has ".zovpat") into name and the first template
   folder holding it: 0, else -1. */
long templates_find(t_symbol **templatename, char *name, short *path);
long templates_applyattributes(t_jpatcher *patcher, t_symbol **templatename);
long templates_applyattribute_cb(t_dictionary_entry *entry, void *state);
/* The user's templates folder (Packages/Zov/templates in the user's application folder),
   made when missing; 0 when it cannot be. */
short templates_getlibrarypath(void);
/* Saves the patcher as a template; a name that is not one file-name component is refused. */
long templates_savepatcher(t_jpatcher *patcher, t_symbol **templatename, long makedefault);
long templates_loaddefault(t_symbol *classnamespace);
long templates_load(t_symbol *name, short path);

#ifdef __cplusplus
}
#endif

#endif

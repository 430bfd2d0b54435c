/* Preferences: attributes of the application object "zov" that any layer or external defines,
   reads and writes by name, saved as "zovpreferences.zovpref" in the preferences folder, restored
   at start-up and saved again after each burst of changes and at quit. */
#ifndef ZOV_PREFERENCES_H
#define ZOV_PREFERENCES_H

#include "zov/classes.h"
#include "zov/dictionary.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Preference flags. */
enum {
    PREFERENCES_FLAGS_INVISIBLE = 1, /* hidden from the Preferences window */
    PREFERENCES_FLAGS_DONTSAVE = 2   /* never written to the file */
};

/* Flags of preferences_savetohandle and preferences_savefile. */
enum {
    PREFERENCES_SAVE_ALL = 1,         /* also attributes not marked "save" */
    PREFERENCES_SAVE_NONDEFAULTS = 2  /* only values that differ from the class's defaults */
};

t_object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                             const char *category, long attrflags, method get, method set, t_atom_long flags);
t_object *preferences_defineoption(const char *name, const char *label, const char *category, char *ptr,
                                   method notify, t_atom_long flags);
t_object *preferences_class_define(t_class *c, const char *name, const char *type, const char *label,
                                   const char *style, const char *category, long ignored, method get, method set,
                                   t_atom_long flags);
t_object *preferences_class_defineoption(t_class *c, const char *name, const char *label, const char *category,
                                         char *ptr, method notify, t_atom_long flags);
t_symbol *preferences_getsym(const char *name);
t_atom_long preferences_getlong(const char *name);
char preferences_getchar(const char *name);
void preferences_setsym(const char *name, t_symbol *value);
void preferences_setlong(const char *name, t_atom_long value);
void preferences_setchar(const char *name, char value);
t_zov_err preferences_getatoms(const char *name, long *argc, t_atom **argv);
t_zov_err preferences_setatoms(const char *name, long argc, t_atom *argv);

/* One value of the "preferences" dictionary as read at start-up; -1 when no file was read. */
t_zov_err preferences_getatomforkey(const char *key, t_atom *value);
t_zov_err preferences_writedictionary(const t_dictionary *d, const char *filename);
t_zov_err preferences_readdictionary(const char *filename, t_dictionary **d);

#ifdef __cplusplus
}
#endif

#endif

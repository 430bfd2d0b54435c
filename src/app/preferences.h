/* Preferences: attributes of the application object "zov" that any layer or external defines,
   reads and writes by name, saved as "zovpreferences.zovpref" in the preferences folder,
   restored at start-up and saved again after each burst of changes and at quit. */
#ifndef ZOV_APP_PREFERENCES_H
#define ZOV_APP_PREFERENCES_H

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "object/classes.h"
#include "zov/preferences.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A client of the preferences: called with 1 and the folder after the restore at start-up, and
   with 2 and the folder after each save. */
typedef void (*preferences_client)(long message, short path);

void preferences_addattrattrs(t_class *c, t_symbol *name, const char *label, const char *category,
                              const char *style, char *ptr, method notify, t_atom_long flags);
t_class *preferences_class(void);

void preferences_addclient(preferences_client client);

t_symbol *preferences_getdefaultfontname(void);
double preferences_getdefaultfontsize(void);
t_symbol *preferences_getsystemfontname_style(long weight, long slant);
t_symbol *preferences_getsystemfontname(void);

/* Restores the object's attributes from the dictionary under key in the file; hands the
   file's dictionary and the sub-dictionary back (the caller owns the first). 0, or -1. */
t_zov_err preferences_restore(t_object *x, const char *filename, const char *key, short path,
                              t_dictionary **filedict, t_dictionary **prefsdict);
/* The object's attributes under key, as JSON text in a new handle. */
t_zov_err preferences_savetohandle(t_object *x, const char *key, t_handle *text, long flags);
t_zov_err preferences_savefile(t_object *x, const char *key, const char *filename, short path, long flags);
void preferences_savenow(void);

/* Start-up steps 24 and 37, quit step 2. */
void preferences_preload(void);
void preferences_startup(void);
void preferences_shutdown(void);

#ifdef __cplusplus
}

namespace zov::app {

/* The preferences file's name in the preferences folder. */
constexpr const char *preferencesFileName = "zovpreferences.zovpref";
/* Where an unreadable preferences file is moved before a save would replace it. */
constexpr const char *unreadablePreferencesFileName = "zovpreferences.zovpref.unreadable";

/* Moves a file of the folder that exists but did not read to "<name>.unreadable" (replacing an
   earlier one), with a console error naming `who` and where it went; a missing file is left. */
void moveUnreadableFileAside(const char *filename, short path, const char *who);

} // namespace zov::app
#endif

#endif

/* Start-up, shut-down and quit steps whose layers are not in the program yet. Each keeps the
   exact name its layer will export and does nothing until then; when a layer lands, its
   function here is deleted and its own header included instead. */
#ifndef ZOV_APP_PENDINGSTEPS_H
#define ZOV_APP_PENDINGSTEPS_H

#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* start-up */
void machoglue_init(void);
void filepreferences_initclass(void);
void translation_init(void);
void preferences_defaults(void);
void translation_initpreferences(void);
void preferences_zovclass(t_class *c);
void zov_initsupportinfo(void);
void translation_initpaths(void);
void simpleprefs_init(void);
void fontinfo_init(void);
void zovpcre_init(void);
void boxcolor_init(void);
void onecopy_init(void);
void startup_load(const char *foldername);
void startup_load_from_packages(const char *foldername);
void db_init(void);
void snippet_init(void);
void defaults_startup(void);
void sysmenu_init(void);
void prototype_init5(void);
void bitwrap_init(void);
void single_open(void);
void single_checkappforfiles(void);
void zovdb_new(void);
void translation_getpreferredlanguage(t_symbol **code, t_symbol **name);
void eventreporter_init(void);

/* the first pass of the main-thread event handler; the application's focus changes */
void jmenu_startup(void);
void jwind_notifyprocessactive(long active);

/* the quit sequence */
void zovworkspace_notifymightquit(void);
void zovworkspace_notifywillquit(void);
void zovworkspace_notifyquitcancelled(void);

/* shut-down */
void defaults_shutdown(void);
void swatches_shutdown(void);
void fontpanel_shutdown(void);
void recent_save(void);
void userhistory_save(void);
void jwind_close_temporaries(void);
void bitwrap_quit(void);
void machoglue_close(void);

#ifdef __cplusplus
}
#endif

#endif

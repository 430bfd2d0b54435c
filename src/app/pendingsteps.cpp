#include "app/pendingsteps.h"

/* One empty body per step, in the header's order; see the header. */
extern "C" {

void machoglue_init(void)
{
}

void filepreferences_initclass(void)
{
}

void translation_init(void)
{
}

void preferences_defaults(void)
{
}

void translation_initpreferences(void)
{
}

void preferences_zovclass(t_class *)
{
}

void zov_initsupportinfo(void)
{
}

void translation_initpaths(void)
{
}

void simpleprefs_init(void)
{
}

void fontinfo_init(void)
{
}

void zovpcre_init(void)
{
}

void boxcolor_init(void)
{
}

void onecopy_init(void)
{
}

void startup_load(const char *)
{
}

void startup_load_from_packages(const char *)
{
}

void db_init(void)
{
}

void snippet_init(void)
{
}

void defaults_startup(void)
{
}

void sysmenu_init(void)
{
}

void prototype_init5(void)
{
}

void bitwrap_init(void)
{
}

void single_open(void)
{
}

void single_checkappforfiles(void)
{
}

void zovdb_new(void)
{
}

void translation_getpreferredlanguage(t_symbol **, t_symbol **)
{
}

void eventreporter_init(void)
{
}

void jmenu_startup(void)
{
}

void jwind_notifyprocessactive(long)
{
}

void zovworkspace_notifymightquit(void)
{
}

void zovworkspace_notifywillquit(void)
{
}

void zovworkspace_notifyquitcancelled(void)
{
}

void defaults_shutdown(void)
{
}

void swatches_shutdown(void)
{
}

void fontpanel_shutdown(void)
{
}

void recent_save(void)
{
}

void userhistory_save(void)
{
}

void jwind_close_temporaries(void)
{
}

void bitwrap_quit(void)
{
}

void machoglue_close(void)
{
}

} // extern "C"

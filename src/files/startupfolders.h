/* Start-up folders ("init" and "extensions", in the application's own folders and in every
   package), single-document mode (an application bundle that carries its own collective) and
   the application version start-up records. */
#ifndef ZOV_FILES_STARTUPFOLDERS_H
#define ZOV_FILES_STARTUPFOLDERS_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/startupfolders.h"

#ifdef __cplusplus
extern "C" {
#endif

/* True when the application's own collective exists; set once while paths are set up. */
extern char g_zov_singleplay;
/* The application version: major << 8 | minor << 4 | revision, each clamped to 15; 0x706
   when the version cannot be read; 0x4000 added in single-document mode. */
extern short g_zov_version;

/* Loads the folder of that name among the application's own folders; nothing without one. */
void startup_load(const char *foldername);
/* Loads every file (no subfolder is entered) of each package's folder of that name. */
void startup_load_from_packages(const char *foldername);
/* Loads every file of the folder in listing order and enters every subfolder but "disabled";
   each folder is entered once, so symlinked loops end. */
void startup_doload(short path);
/* One start-up file by type: patchers, externals, anything else reported. */
void startup_load_one(uint32_t type, const char *name, short path);

/* The application's file name without its suffix, followed by the collective suffix. */
void single_filename(char *name);
/* Whether that file is in the application bundle's Resources folder. */
char single_check(void);
void single_open(void);
void single_checkappforfiles(void);

/* Fills g_zov_version from the build's version (single-document mode adds 0x4000). */
void get_zovversion(void);

#ifdef __cplusplus
}

namespace zov::files {

/* Fills the path seams for single-document mode and the version (the layer's start-up). */
void installStartupSeams();
/* The version number start-up records for a version text (the packing rule above). */
short applicationVersion(const char *text, bool singleDocument);

} // namespace zov::files
#endif

#endif

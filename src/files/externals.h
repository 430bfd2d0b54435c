/* External objects: classes in loadable bundles outside the program. A bundle is a folder
   "<name>.zvo" holding "Contents/Linux/<name>.so"; its entry point "ext_main" (else "main")
   registers the class through the exported class interface, which the program exports to it.
   The loader captures what loading writes to the standard error output, remembers failed
   files until the main thread's next low-priority pass, and makes objects of "box" classes
   by name. */
#ifndef ZOV_FILES_EXTERNALS_H
#define ZOV_FILES_EXTERNALS_H

#include "kernel/types.h"
#include "zov/externals.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Set by the application object's "disablecfmobjects". */
extern short g_zov_nocfmload;

short external_load(const char *filename, short path, t_symbol *classname);
short external_bundleload(void *memory, const char *filename, t_symbol *classname, short path);
/* Old code-fragment externals are never loaded; answers 0. */
short external_fragload(void *memory, const char *filename, void *reserved, short path);

void external_loadfailset(short path, const char *filename);
long external_loadfailcheck(short path, const char *filename);
void external_loadfailclear(void);

void install_openredirect(void);
void install_closeredirect(void);
void install_postredirect(void);

/* An object of the "box" class named without regard to case; found is set when the class
   exists (and while memory is low, when nothing is made). */
void *auxtable_search(short *found, t_symbol *name, short argc, t_atom *argv);
void *auxtable_checkname(const char *name, short argc, t_atom *argv);

/* A bundle record for the folder above "Contents" of the file holding the code; the caller
   releases it (zov::platform::bundleRelease). Null when there is no such folder. */
void *GetCurrentlyExecutingBundleOfFunction(const void *address);
/* The application's bundle record. */
void *GetCurrentlyExecutingBundle(void);

/* Kept for older externals. */
void Install(void);
void newobject_reset(void);

#ifdef __cplusplus
}

namespace zov::files {

/* The named function of the bundle folder at the real path, its executable loaded and never
   unloaded; null when any step fails. The loader of the file watcher's events bundle. */
method bundleFunctionAt(const char *bundlePath, const char *function);

} // namespace zov::files
#endif

#endif

/* The per-user preferences folder: "Zov 7" inside "Ostrand" inside the application-support
   folder ($XDG_CONFIG_HOME, else ~/.config), found as a path id and made on demand. */
#ifndef ZOV_FILES_PREFERENCESFOLDER_H
#define ZOV_FILES_PREFERENCESFOLDER_H

#include "zov/preferencesfolder.h"

#ifdef __cplusplus
namespace zov::files {

/* The string list holding the default folder name. */
constexpr short preferencesNameList = 4013;

/* preferences_path with the default name taken from the given string list; the list is read on
   the first call of the process only. */
short preferences_dopath(const char *name, short create, short *path, short resid);

} // namespace zov::files
#endif

#endif

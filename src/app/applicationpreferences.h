/* The preferences the application itself owns: the rows of the Preferences window, each an
   attribute of "zov" wired to the flag or setting its owner reads, the values used when no
   preferences file could be restored, and the messages through which the Preferences window
   (the single-object inspector on "zov") lays itself out. */
#ifndef ZOV_APP_APPLICATIONPREFERENCES_H
#define ZOV_APP_APPLICATIONPREFERENCES_H

#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Adds the rows, in the Preferences window's order, and the window's messages to the class of
   "zov"; registers the nobox class "workspace". Class registration. */
void preferences_zovclass(t_class *c);
/* Sets the fonts, "export_dpi", "twobytesourcemode", "wiggletime", "autocompletionspace" and
   "videoengine" to their first-launch values. */
void preferences_defaults(void);

#ifdef __cplusplus
}

namespace zov::app {

/* What "revealinfinder" hands an absolute folder to: xdg-open (launchBrowser) until a test
   installs its own; null puts the launcher back. The answer is the launcher's. */
using FolderOpener = int (*)(const char *folder);
void setFolderOpener(FolderOpener opener);

} // namespace zov::app
#endif

#endif

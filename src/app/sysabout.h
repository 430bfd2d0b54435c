/* The About window: an ordinary patcher built in code from box texts (the version, a button that
   copies support information, the credit text, the picture "aboutbox.svg") and shown locked in
   a fixed-size window. One "sysabout" object ("nobox") owns it for the rest of the run; closing
   the window frees the patcher, which the object hears, and the next show builds a new one.
   Its boxes are of the classes serving the public names ("comment", "textbutton", "message"),
   else of its own; a box that still cannot be made is left out and the window opens with the
   rest.
   Main thread. */
#ifndef ZOV_APP_SYSABOUT_H
#define ZOV_APP_SYSABOUT_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shows the window, making the class, the object and the patcher as needed. */
void sysabout_show(void);

/* The full version text, "Version 7.0.6 (64-bit linux)" with the program's own version, and
   the translated word "Version", as symbols. */
void sysabout_getversion(t_symbol **text);
void sysabout_getversionprefix(t_symbol **text);

#ifdef __cplusplus
}

namespace zov::app {

/* The About patcher while it lives, else null (tests and the journey's checks). */
t_object *aboutPatcher();

/* The credit text of the lower comment. */
const char *aboutCredits();

} // namespace zov::app
#endif

#endif

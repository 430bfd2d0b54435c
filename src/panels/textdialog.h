/* The one-line text question of external code and the application's "testdialog": an alert
   with the message, a field holding the default text (selected, with the keyboard) and the
   buttons "OK" and "Cancel". Main thread. */
#ifndef ZOV_PANELS_TEXTDIALOG_H
#define ZOV_PANELS_TEXTDIALOG_H

#include "zov/textdialog.h"

extern "C" {
/* The system's text question under jdialog_showtext, which asks it unless dialogs are
   suppressed: 1 on "OK" with *result a new zero-filled UTF-8 block of the entered text (freed
   with sysmem_freeptr), else 0 with *result untouched. The third argument is not used. */
long cocoa_utils_textdialog(const char *message, const char *text, long ignored, char **result);
}

#endif

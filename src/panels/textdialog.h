/* The one-line text question of external code and the application's "testdialog": an alert
   with the message, a field holding the default text (selected, with the keyboard) and the
   buttons "OK" and "Cancel". Main thread. */
#ifndef ZOV_PANELS_TEXTDIALOG_H
#define ZOV_PANELS_TEXTDIALOG_H

#include "zov/textdialog.h"

#endif

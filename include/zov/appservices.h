/* Services the kernel calls in the application and in the patcher, box and built-in-object
   layers: the console's entry, the system log, alerts, the debug flag, the requests that wake the
   main-thread event handler, and the few patcher services posting relies on. */
#ifndef ZOV_APPSERVICES_H
#define ZOV_APPSERVICES_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void ouchstring(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void object_poststring(t_object *x, long kind, long flags, const char *text);

/* Patcher, box and built-in-object services. */
t_object *jbox_get_patcher(t_object *box);
t_zov_err jmenu_command_setstate(t_symbol *command, long state);
t_zov_err jmenu_command_enable(t_symbol *command, long enable);

/* The view that shows the object (opening its patcher when flag is set), or null. */
t_object *object_reveal(t_object *x, long flag);

#ifdef __cplusplus
}
#endif

#endif

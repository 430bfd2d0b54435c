/* A pop-up menu made on the fly from a list of names ("-" a separator, "(" a disabled entry),
   shown for an object's window; the answer is the chosen name's index. */
#ifndef ZOV_PROXYPOPUP_H
#define ZOV_PROXYPOPUP_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The index of the chosen name, -1 when nothing is chosen or the owner has no window. */
long jmenu_proxy_popup(long count, t_symbol **names, t_object *owner, long x, long y);

#ifdef __cplusplus
}
#endif

#endif

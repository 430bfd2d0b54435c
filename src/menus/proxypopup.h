/* A pop-up menu made on the fly from a list of names ("-" a separator, "(" a disabled entry),
   shown for an object's window; the answer is the chosen name's index. */
#ifndef ZOV_MENUS_PROXYPOPUP_H
#define ZOV_MENUS_PROXYPOPUP_H

#include "kernel/types.h"
#include "zov/proxypopup.h"

#endif

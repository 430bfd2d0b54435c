/* The application's preferences as the view reads them: attributes of the application object
   bound to "zov" (the layer above defines them). Without that object, or without the
   attribute, a preference reads as its fallback (off unless the caller names the program's
   initial value). Message thread only. */
#ifndef ZOV_VIEW_VIEWPREFERENCES_H
#define ZOV_VIEW_VIEWPREFERENCES_H

#include "kernel/types.h"

namespace zov::view {

bool preferenceOn(const char *name, bool fallback = false);
long preferenceLong(const char *name, long fallback);

/* The application object bound to "zov" while it lives, else null. */
t_object *applicationObject();

} // namespace zov::view

#endif

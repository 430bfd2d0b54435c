/* What the cord files share: the names the cord class interns once, and the class test. */
#ifndef ZOV_PATCHER_PATCHLINEINTERNAL_H
#define ZOV_PATCHER_PATCHLINEINTERNAL_H

#include "kernel/types.h"

namespace zov::patcher {

struct LineNames {
    t_symbol *watchpoint_id, *watchpoint_flags, *source, *destination, *default_plcolor, *patchlineupdate,
        *patchlinecolor, *hidden, *color, *midpoints, *disabled, *linechanged, *newobject, *free, *patchline;
};
const LineNames &lineNames();

/* Whether an object is a cord ("jpatchline"). */
bool isLine(const void *o);

} // namespace zov::patcher

#endif

/* The two 16-colour tables of old patchers' palette indexes: the box colour table (entries 1
   to 15 the user may redefine, kept in the preferences) and the global palette, which never
   changes; and the conversions between their indexes and colours. */
#ifndef ZOV_BOX_BOXCOLORS_H
#define ZOV_BOX_BOXCOLORS_H

#include "patcher/patchertypes.h"
#include "zov/boxcolors.h"

#include <cstddef>

namespace zov::box {

/* Applies the valid box colour lines of a preferences text (never evaluated) and answers how
   many other lines it skipped; boxcolor_init reads the file through it. */
long boxColorsFromText(const char *text, size_t size);

/* Puts every entry back to its initial colour (tests). */
void resetBoxColors();

} // namespace zov::box

#endif

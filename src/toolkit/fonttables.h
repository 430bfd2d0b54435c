/* The font tables of old patchers: numeric font ids to names and back, and old font sizes
   scaled for import. Two process-wide tables (number -> record, lower-case name -> record),
   made once at start-up; a later entry under a key wins, and a record is never freed. */
#ifndef ZOV_TOOLKIT_FONTTABLES_H
#define ZOV_TOOLKIT_FONTTABLES_H

#include "kernel/memory.h"
#include "kernel/types.h"
#include "zov/fonttables.h"

#ifdef __cplusplus
extern "C" {
#endif

void fontinfo_init(void);
/* Adds a record (making the tables when missing); the application object's "fontinfo". */
long fontinfo_add(t_object *ignored, long number, t_symbol *name);
/* Writing the tables out as a file or as code ("fontinfomake", "fontinfomakecode"): nothing
   here, where no platform font ids exist to record; 0. */
long fontinfo_makefile(t_object *ignored, t_symbol *name);
long fontinfo_makecode(t_object *ignored, t_symbol *name);

/* The status of a conversion that gave some bytes no character of their own ("?"). */
enum { FONTINFO_USED_FALLBACKS = -8783 };
/* Converts length bytes of text in an old encoding (see platform/oldencodings.h) to UTF-8:
   0 or FONTINFO_USED_FALLBACKS with *out a new NUL-ended block the caller frees
   (sysmem_freeptr); any other status is an error, posted for x, and *out is left alone. */

#ifdef __cplusplus
}

namespace zov::toolkit {
/* The application object's "importfontscale". */
void setImportFontScale(double scale);
} // namespace zov::toolkit
#endif

#endif

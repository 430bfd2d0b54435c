/* The font tables of old patchers: numeric font ids to names and back, and old font sizes
   scaled for import. Two process-wide tables (number -> record, lower-case name -> record),
   made once at start-up; a later entry under a key wins, and a record is never freed. */
#ifndef ZOV_TOOLKIT_FONTTABLES_H
#define ZOV_TOOLKIT_FONTTABLES_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void fontinfo_init(void);
/* Adds a record (making the tables when missing); the application object's "fontinfo". */
long fontinfo_add(t_object *ignored, long number, t_symbol *name);
/* The name of the font number; "Arial" for a number the tables do not hold. */
t_symbol *fontinfo_getname(short number);
/* The number of the name (any case), or -1. */
long fontinfo_getnumber(t_symbol *name);
/* The size scaled by the import font scale (1.0 unless the application changes it). */
double fontinfo_getsize(long size);

#ifdef __cplusplus
}

namespace zov::toolkit {
/* The application object's "importfontscale". */
void setImportFontScale(double scale);
} // namespace zov::toolkit
#endif

#endif

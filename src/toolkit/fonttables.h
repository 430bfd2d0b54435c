/* The font tables of old patchers: numeric font ids to names and back, and old font sizes
   scaled for import. Two process-wide tables (number -> record, lower-case name -> record),
   made once at start-up; a later entry under a key wins, and a record is never freed. */
#ifndef ZOV_TOOLKIT_FONTTABLES_H
#define ZOV_TOOLKIT_FONTTABLES_H

#include "kernel/memory.h"
#include "kernel/types.h"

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
/* The name of the font number; "Arial" for a number the tables do not hold. */
t_symbol *fontinfo_getname(short number);
/* The number of the name (any case), or -1. */
long fontinfo_getnumber(t_symbol *name);
/* The size scaled by the import font scale (1.0 unless the application changes it). */
double fontinfo_getsize(long size);

/* The status of a conversion that gave some bytes no character of their own ("?"). */
enum { FONTINFO_USED_FALLBACKS = -8783 };
/* Converts length bytes of text in an old encoding (see platform/oldencodings.h) to UTF-8:
   0 or FONTINFO_USED_FALLBACKS with *out a new NUL-ended block the caller frees
   (sysmem_freeptr); any other status is an error, posted for x, and *out is left alone. */
long fontinfo_convert(t_object *x, const char *text, long length, long encoding, char **out);
/* Repairs UTF-8 text that was read as Mac Roman though it was written in the encoding: back to
   Mac Roman bytes, then converted; -1 when the text has characters Mac Roman lacks. */
long fontinfo_reconvert(t_object *x, const char *text, long length, long encoding, char **out);
/* Replaces the handle's C text by its reconverted form when that succeeds exactly. */
void fontinfo_reconverthandle(t_object *x, t_handle h, long encoding);
/* The encoding old text is read in: Mac Roman. */
long fontinfo_getencoding(void);
/* Whether readers of old text check its encoding (1 unless changed). */
char fontinfo_prefcheckencoding(void);

#ifdef __cplusplus
}

namespace zov::toolkit {
/* The application object's "importfontscale". */
void setImportFontScale(double scale);
} // namespace zov::toolkit
#endif

#endif

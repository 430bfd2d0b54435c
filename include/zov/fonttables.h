/* The font tables of old patchers: numeric font ids to names and back, and old font sizes scaled
   for import. */
#ifndef ZOV_FONTTABLES_H
#define ZOV_FONTTABLES_H

#include "zov/memory.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The name of the font number; "Arial" for a number the tables do not hold. */
t_symbol *fontinfo_getname(short number);

/* The number of the name (any case), or -1. */
long fontinfo_getnumber(t_symbol *name);

/* The size scaled by the import font scale (1.0 unless the application changes it). */
double fontinfo_getsize(long size);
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
#endif

#endif

/* The two 16-colour tables of old patchers' palette indexes: the box colour table (entries 1 to
   15 the user may redefine, kept in the preferences) and the global palette, which never changes;
   and the conversions between their indexes and colours. */
#ifndef ZOV_BOXCOLORS_H
#define ZOV_BOXCOLORS_H

#include "zov/geometry.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rgb16 {
    unsigned short red;
    unsigned short green;
    unsigned short blue;
} t_rgb16;

/* Reads "zovboxcolors.txt" from the preferences folder when it exists, as data: only lines
   "zov boxcolor i r g b f" (i 1 to 15, components 0 to 255) apply, without saving; any other
   line is skipped and the skipped lines are reported in one console line. At start-up. */
void boxcolor_init(void);

/* Replaces box colour table entry 1 to 15 (index 0 and others are ignored); a non-zero save
   then rewrites the preferences file. Any thread. */
void boxcolor_setcolor(long index, t_rgb16 *color, long save);

/* Writes all 16 entries (8 bits each) to "zovboxcolors.txt" in the preferences folder: 0, or
   the error of finding the folder or writing the file. */
short boxcolor_saveprefs(void);

/* Posts a bug line, then gives the box colour table entry of index 0 to 15 (any other index
   leaves out unchanged). */
void box_getcolor(void *unused, long index, t_rgb16 *out);

/* The global palette entry of index 0 to 15; any other index leaves out unchanged. */
void palette_getcolor(void *palette, long index, t_rgb16 *out);

/* The first box colour table index whose components equal the colour's exactly, or -1. */
long boxcolor_rgb2index(t_rgb16 *c);

/* Palette index to colour (alpha 1), and a colour to its box colour table index (or -1). */
void set_jrgba_from_palette_index(short index, t_jrgba *c);
long get_boxcolor_index_from_jrgba(t_jrgba *c);

#ifdef __cplusplus
}
#endif

#endif

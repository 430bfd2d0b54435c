/* The font map: font-name substitutions that start-up files give the application object
   ("fontmap", "genericfontmap", "savefontmap", "genericsavefontmap"), consulted when an older
   patcher text names a window's font. */
#ifndef ZOV_FONTMAP_H
#define ZOV_FONTMAP_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The replacement and *mapped 1 when the read map has the font; else the font and 0. */
t_symbol *fontmap_getmapping(t_symbol *font, char *mapped);

#ifdef __cplusplus
}
#endif

#endif

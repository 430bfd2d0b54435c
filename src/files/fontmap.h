/* The font map: font-name substitutions that start-up files give the application object
   ("fontmap", "genericfontmap", "savefontmap", "genericsavefontmap"), consulted when an older
   patcher text names a window's font. The read map holds one entry per font name; the save
   map keeps every entry and nothing reads it. */
#ifndef ZOV_FILES_FONTMAP_H
#define ZOV_FILES_FONTMAP_H

#include "kernel/types.h"
#include "zov/fontmap.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One substitution: the font replaced, its replacement, 1 when added as generic. */
typedef struct _fontmapentry {
    t_symbol *f_font;
    t_symbol *f_replacement;
    long f_generic;
} t_fontmapentry;

/* Start-up: both maps, empty. */
void fontmap_init(void);
/* Read map: replaces an existing entry's replacement (its generic flag kept), else appends
   one with generic 0 or 1. The receiver is not used. Each answers 0. */
long fontmap_add(void *receiver, t_symbol *font, t_symbol *replacement);
long fontmap_addgeneric(void *receiver, t_symbol *font, t_symbol *replacement);
/* Save map: appends an entry with generic 0 or 1. */
long fontmap_addsave(void *receiver, t_symbol *font, t_symbol *replacement);
long fontmap_addsavegeneric(void *receiver, t_symbol *font, t_symbol *replacement);
/* 1 when the entry is for the font name. */
long fontmap_find(t_fontmapentry *entry, t_symbol *font);

#ifdef __cplusplus
}

#include <vector>

namespace zov::files {

/* Copies of each map's entries, in the order added. */
std::vector<t_fontmapentry> fontReadMap();
std::vector<t_fontmapentry> fontSaveMap();

} // namespace zov::files
#endif

#endif

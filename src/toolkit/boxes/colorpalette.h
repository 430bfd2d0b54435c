/* Colour palettes ("colorpalette", "nobox"): named lists of colours read once from the patcher
   files of every "palettes" folder of the application and its packages, with a built-in
   "Standard" palette when no file gives a default one. */
#ifndef ZOV_TOOLKIT_BOXES_COLORPALETTE_H
#define ZOV_TOOLKIT_BOXES_COLORPALETTE_H

#include "patcher/patchertypes.h"

typedef struct _colorpalette {
    t_object p_ob;
    t_symbol *p_attrname; /* the colour attribute it is the default for, or the empty symbol */
    t_symbol *p_label;
    t_symbol *p_filename;
    t_atom_long p_user;
    t_atom_long p_default;
    t_atom_long p_numcolors;
    t_jrgba *p_colors; /* owned */
} t_colorpalette;

extern "C" {
/* Registers the class and reads the palettes, once. */
void colorpalette_initclass(void);
/* The palette stored under the attribute name, else the default one; null when none. */
t_colorpalette *colorpalette_default(t_symbol *attrname);
/* A new array of every label in list order (freed with sysmem_freeptr); 0 and null when none. */
void colorpalette_getnames(long *count, t_symbol ***names);
/* Makes "Standard" when no default palette exists. */
void colorpalette_makefallback(void);
}

namespace zov::toolkitboxes {
/* Reads one palette file and adds it to the palettes (sorted again); null when it can't be read. */
t_colorpalette *readColourPalette(const char *name, short path);
/* Reads every palette file of the folder. */
void readColourPalettes(short folder);
/* The palette at index in list order (the order of colorpalette_getnames), null past the end. */
t_colorpalette *colourPaletteAt(long index);
/* Frees every palette (tests start afresh). */
void forgetColourPalettes();
} // namespace zov::toolkitboxes

#endif

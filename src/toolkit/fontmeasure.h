/* Font measurement for text-bearing boxes and their text fields: one seam, filled by the
   graphics layer's font service once it exists. Fonts are opaque here: the measurer makes
   them, compares them and frees them. Until a measurer is installed the headless one
   answers: it never changes a size it is given. */
#ifndef ZOV_TOOLKIT_FONTMEASURE_H
#define ZOV_TOOLKIT_FONTMEASURE_H

#include "kernel/types.h"

#ifdef __cplusplus
namespace zov::toolkit {

struct FontMeasurer {
    /* A new font for the owner box (its font name, size and face), underlined when asked;
       null on failure. The caller frees it with destroyFont. */
    void *(*createFont)(t_object *owner, long underline);
    void (*destroyFont)(void *font);
    /* Nonzero when two fonts measure alike. */
    long (*fontsEqual)(void *a, void *b);
    /* The size of the letter M. */
    void (*emDimensions)(void *font, double *width, double *height);
    /* Lays text out at wrapWidth: writes the measured size into *width and *height and the
       line count into *numlines. blanks 1 counts blank characters in the size. */
    void (*measureWrapped)(void *font, const char *text, long blanks, double wrapWidth, double *width,
                           double *height, long *numlines);
    /* The typeface's height over its character height. */
    double (*heightRatio)(void *font);
};

/* The font the headless measurer makes: the owner's "fontname", "fontsize" and "fontface"
   ("Arial", 12 and 0 when the owner has none). */
struct HeadlessFont {
    t_symbol *name;
    double size;
    t_atom_long face;
    long underline;
};

/* Headless answers: em size = the font size both ways; measurement leaves *width and *height
   as given and counts line breaks + 1; ratio 1.0. */
FontMeasurer headlessFontMeasurer();
const FontMeasurer &fontMeasurer();
void setFontMeasurer(const FontMeasurer &measurer);

} // namespace zov::toolkit
#endif

#endif

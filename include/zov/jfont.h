/* Fonts, text on a context and text layouts of the drawing interface. */
#ifndef ZOV_JFONT_H
#define ZOV_JFONT_H

#include "zov/geometry.h"
#include "zov/graphics.h"
#include "zov/jgraphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _jpath;
struct _jtextlayout;

/* ascent, descent, height, then two advances that are always 0 */
typedef struct _jgraphics_font_extents {
    double ascent;
    double descent;
    double height;
    double max_x_advance;
    double max_y_advance;
} t_jgraphics_font_extents;

typedef struct _jtextlayout t_jtextlayout;

enum { JGRAPHICS_FONT_SLANT_NORMAL = 0, JGRAPHICS_FONT_SLANT_ITALIC = 1 };

/* Slant and weight share the values 0 and 1 and the same integer type, so swapped arguments
   compile. jfont_create takes slant first: 1, 0 asks for italic at normal weight and 0, 1 for
   upright bold. jbox_fontface_to_weight_slant has the opposite order. */
enum { JGRAPHICS_FONT_WEIGHT_NORMAL = 0, JGRAPHICS_FONT_WEIGHT_BOLD = 1 };

/* One bit for each edge or centring, so a horizontal and a vertical choice are ORed: LEFT | TOP is
   1 + 8 = 9. CENTERED is no bit of its own but HCENTERED | VCENTERED, 4 + 32 = 36. */
enum {
    JGRAPHICS_TEXT_JUSTIFICATION_LEFT = 1,
    JGRAPHICS_TEXT_JUSTIFICATION_RIGHT = 2,
    JGRAPHICS_TEXT_JUSTIFICATION_HCENTERED = 4,
    JGRAPHICS_TEXT_JUSTIFICATION_TOP = 8,
    JGRAPHICS_TEXT_JUSTIFICATION_BOTTOM = 16,
    JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED = 32,
    JGRAPHICS_TEXT_JUSTIFICATION_HJUSTIFIED = 64,
    JGRAPHICS_TEXT_JUSTIFICATION_CENTERED = 36
};

/* USEELLIPSIS contains the NOWRAP bit (3 = 1 + 2), so an ellipsis implies a single unwrapped line.
   A test for the ellipsis has to compare (flags & 3) with 3, because flags & 3 is also non-zero
   for NOWRAP alone. */
enum { JGRAPHICS_TEXTLAYOUT_NOWRAP = 1, JGRAPHICS_TEXTLAYOUT_USEELLIPSIS = 3 };

/* Font objects */
t_jfont *jfont_create(const char *family, long slant, long weight, double size);
t_jfont *jfont_create_from_zovfont(int number, int size);
/* A holder that takes a reference here gives it back with jfont_destroy, the same call that ends a
   font from jfont_create. */
t_jfont *jfont_reference(t_jfont *font);
void jfont_destroy(t_jfont *font);
void jfont_set_font_size(t_jfont *font, double size);
void jfont_set_underline(t_jfont *font, long underline);
void jfont_extents(t_jfont *font, t_jgraphics_font_extents *extents);
void jfont_text_measure(t_jfont *font, const char *utf8, double *width, double *height);
void jfont_text_measuretext_wrapped(t_jfont *font, const char *utf8, double wrapwidth, long includewhitespace,
                                    double *width, double *height, t_atom_long *numlines);
double jfont_get_heighttocharheightratio(t_jfont *font);

/* The context's font */
void jgraphics_select_font_face(t_jgraphics *g, const char *family, long slant, long weight);
void jgraphics_select_jfont(t_jgraphics *g, t_jfont *font);
void jgraphics_set_font_size(t_jgraphics *g, double size);
void jgraphics_set_underline(t_jgraphics *g, long underline);
/* No context is passed, so the scale cannot differ from one context to another. */
double jgraphics_getfontscale(void);
void jgraphics_font_extents(t_jgraphics *g, t_jgraphics_font_extents *extents);
void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width, double *height);
void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *utf8, double wrapwidth, long includewhitespace,
                                        double *width, double *height, t_atom_long *numlines);

/* Font names */
t_zov_err jfont_getfontlist(long *count, t_symbol ***list);

/* Box fonts */
void jbox_fontface_to_weight_slant(t_object *box, long *weight, long *slant);
long jbox_get_font_weight(t_object *box);
long jbox_get_font_slant(t_object *box);

/* Text on a context */
void jgraphics_show_text(t_jgraphics *g, const char *utf8);

/* Text layouts */
t_jtextlayout *jtextlayout_create(void);
t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *g, const t_jrgba *bgcolor);
void jtextlayout_destroy(t_jtextlayout *textlayout);
/* justification and flags are neighbours of the same type with overlapping numbers: 1 means LEFT
   in the first and NOWRAP in the second. Swapping them compiles and lays the text out wrongly. */
void jtextlayout_set(t_jtextlayout *textlayout, const char *utf8, t_jfont *font, double x, double y, double width,
                     double height, long justification, long flags);
void jtextlayout_settextcolor(t_jtextlayout *textlayout, const t_jrgba *color);
void jtextlayout_draw(t_jtextlayout *textlayout, t_jgraphics *g);
void jtextlayout_measuretext(t_jtextlayout *textlayout, t_atom_long startindex, t_atom_long numchars,
                             long includewhitespace, double *width, double *height, t_atom_long *numlines);
t_atom_long jtextlayout_getnumchars(t_jtextlayout *textlayout);
/* The box goes to rect and the return value is an error code, so check the code before using the
   rectangle. jtextlayout_getnumchars gives the count that bounds the index. */
t_zov_err jtextlayout_getcharbox(t_jtextlayout *textlayout, t_atom_long index, t_rect *rect);
t_zov_err jtextlayout_getchar(t_jtextlayout *textlayout, t_atom_long index, t_atom_long *character);
long jgraphics_system_canantialiastexttotransparentbg(void);

/* Font objects */
long jfont_isequalto(t_jfont *a, t_jfont *b);
/* The family is a symbol here, whereas jfont_create takes it as C text. */
void jfont_set_family(t_jfont *font, t_symbol *family);
t_symbol *jfont_get_family(t_jfont *font);
void jfont_set_slant(t_jfont *font, long slant);
long jfont_get_slant(t_jfont *font);
void jfont_set_weight(t_jfont *font, long weight);
long jfont_get_weight(t_jfont *font);
double jfont_get_font_size(t_jfont *font);
long jfont_get_underline(t_jfont *font);
void jfont_get_em_dimensions(t_jfont *font, double *width, double *height);

/* Box fonts */
t_jfont *jbox_createfont(t_object *box);

/* Text on a context */
void jgraphics_text_path(t_jgraphics *g, const char *utf8);

/* Text layouts */
void jtextlayout_settext(t_jtextlayout *textlayout, const char *utf8, t_jfont *font);
/* struct _jpath is the type that jgraphics.h names t_jpath, so the result can go to
   jgraphics_append_path and is released with jgraphics_path_destroy. */
struct _jpath *jtextlayout_createpath(t_jtextlayout *textlayout);

#ifdef __cplusplus
}
#endif

#endif

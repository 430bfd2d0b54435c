/* Fonts, text on a context and text layouts of the drawing interface. Every size here is a
   character height (the em size users type as a point size); the toolkit height a font
   measures with is that times its typeface's height-to-character-height ratio. Families reach
   the toolkit's font service only. Texts are UTF-8: an invalid sequence shows as U+FFFD. */
#ifndef ZOV_GRAPHICS_JFONT_H
#define ZOV_GRAPHICS_JFONT_H

#include <stddef.h>

#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "zov/graphics.h"

#ifdef __cplusplus
namespace juce {
class StringArray;
}
extern "C" {
#endif

typedef struct _jfont t_jfont;
typedef struct _jtextlayout t_jtextlayout;

/* ascent, descent, height, then two advances that are always 0 */
typedef struct _jgraphics_font_extents {
    double ascent;
    double descent;
    double height;
    double max_x_advance;
    double max_y_advance;
} t_jgraphics_font_extents;

enum { JGRAPHICS_FONT_SLANT_NORMAL = 0, JGRAPHICS_FONT_SLANT_ITALIC = 1 };
enum { JGRAPHICS_FONT_WEIGHT_NORMAL = 0, JGRAPHICS_FONT_WEIGHT_BOLD = 1 };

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
enum { JGRAPHICS_TEXTLAYOUT_NOWRAP = 1, JGRAPHICS_TEXTLAYOUT_USEELLIPSIS = 3 };

/* Font objects */
t_jfont *jfont_create(const char *family, long slant, long weight, double size);
t_jfont *jfont_create_from_zovfont(int number, int size);
t_jfont *jfont_reference(t_jfont *font);
void jfont_destroy(t_jfont *font);
long jfont_isequalto(t_jfont *a, t_jfont *b);
void jfont_set_family(t_jfont *font, t_symbol *family);
t_symbol *jfont_get_family(t_jfont *font);
void jfont_set_slant(t_jfont *font, long slant);
long jfont_get_slant(t_jfont *font);
void jfont_set_weight(t_jfont *font, long weight);
long jfont_get_weight(t_jfont *font);
void jfont_set_font_size(t_jfont *font, double size);
double jfont_get_font_size(t_jfont *font);
void jfont_set_underline(t_jfont *font, long underline);
long jfont_get_underline(t_jfont *font);
void jfont_extents(t_jfont *font, t_jgraphics_font_extents *extents);
void jfont_text_measure(t_jfont *font, const char *utf8, double *width, double *height);
void jfont_text_measuretext_wrapped(t_jfont *font, const char *utf8, double wrapwidth, long includewhitespace,
                                    double *width, double *height, t_atom_long *numlines);
void jfont_get_em_dimensions(t_jfont *font, double *width, double *height);
double jfont_get_heighttocharheightratio(t_jfont *font);

/* The context's font */
void jgraphics_select_font_face(t_jgraphics *g, const char *family, long slant, long weight);
void jgraphics_select_jfont(t_jgraphics *g, t_jfont *font);
void jgraphics_set_font_size(t_jgraphics *g, double size);
void jgraphics_set_underline(t_jgraphics *g, long underline);
double jgraphics_getfontscale(void);
void jgraphics_font_extents(t_jgraphics *g, t_jgraphics_font_extents *extents);
void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width, double *height);
void jgraphics_text_measuretext_wrapped(t_jgraphics *g, const char *utf8, double wrapwidth, long includewhitespace,
                                        double *width, double *height, t_atom_long *numlines);

/* Font names */
t_zov_err jfont_getfontlist(long *count, t_symbol ***list);
long jfont_isfixedwidth(const char *name);
const char *jfont_get_default_fixedwidth_name(void);
void jfont_copy_juce_default_fontname(char *buffer, size_t size);
void jfont_copy_juce_platform_fontname(char *buffer, size_t size);
long jgraphics_fontname_hasglyph(const char *name, long character);

/* Box fonts */
void jbox_fontface_to_weight_slant(t_object *box, long *weight, long *slant);
long jbox_get_font_weight(t_object *box);
long jbox_get_font_slant(t_object *box);
t_jfont *jbox_createfont(t_object *box);

/* Text on a context */
void jgraphics_show_text(t_jgraphics *g, const char *utf8);
void jgraphics_text_path(t_jgraphics *g, const char *utf8);

/* Text layouts */
t_jtextlayout *jtextlayout_create(void);
t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *g, const t_jrgba *bgcolor);
void jtextlayout_destroy(t_jtextlayout *textlayout);
void jtextlayout_set(t_jtextlayout *textlayout, const char *utf8, t_jfont *font, double x, double y, double width,
                     double height, long justification, long flags);
void jtextlayout_settext(t_jtextlayout *textlayout, const char *utf8, t_jfont *font);
void jtextlayout_settextcolor(t_jtextlayout *textlayout, const t_jrgba *color);
void jtextlayout_draw(t_jtextlayout *textlayout, t_jgraphics *g);
void jtextlayout_measuretext(t_jtextlayout *textlayout, t_atom_long startindex, t_atom_long numchars,
                             long includewhitespace, double *width, double *height, t_atom_long *numlines);
t_atom_long jtextlayout_getnumchars(t_jtextlayout *textlayout);
t_zov_err jtextlayout_getcharbox(t_jtextlayout *textlayout, t_atom_long index, t_rect *rect);
t_zov_err jtextlayout_getchar(t_jtextlayout *textlayout, t_atom_long index, t_atom_long *character);
struct _jpath *jtextlayout_createpath(t_jtextlayout *textlayout);

/* Rendering switches */
long jgraphics_getnativetextrendering(void);
void jgraphics_setnativetextrendering(long flag);
long jgraphics_system_canantialiastexttotransparentbg(void);
float jgraphics_getmaxcharheightforsubpixelantialiasing(void);
void jgraphics_setmaxcharheightforsubpixelantialiasing(float height);
void jgraphics_setdebugrepaints(char flag);
void jgraphics_setcoalescerepaintrectangles(char flag);
void jgraphics_settriggerrepaintsfrommainthread(char flag);
void jgraphics_setscrollmultiplier(double multiplier);
void jgraphics_setwindowrefreshperiod(double ms);

#ifdef __cplusplus
}

namespace zov::graphics {

/* The installed faces' names after the merge of style faces into their families. */
void getAllAvailableFontNames(juce::StringArray &names);
/* The merge alone, in place: a style face ("X Bold", "X Bold Oblique", ...) leaves the list
   when its family X, or "X Plain" in any case, is listed. */
void mergeStyleFaces(juce::StringArray &names);

/* The window layer's answer to a changed text-rendering engine (jwind_setrenderingengine);
   nothing until windows exist. */
struct TextRenderingSeams {
    void (*setRenderingEngine)(long nativeText);
};
void setTextRenderingSeams(const TextRenderingSeams &seams);

/* Fills the toolkit's font measurer from these fonts (part of installSeams). */
void installFontMeasurer();

} // namespace zov::graphics
#endif

#endif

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
#include "zov/jfont.h"

#ifdef __cplusplus
namespace juce {
class StringArray;
}
extern "C" {
#endif

typedef struct _jfont t_jfont;

/* Font names */
long jfont_isfixedwidth(const char *name);
const char *jfont_get_default_fixedwidth_name(void);
void jfont_copy_juce_default_fontname(char *buffer, size_t size);
void jfont_copy_juce_platform_fontname(char *buffer, size_t size);
long jgraphics_fontname_hasglyph(const char *name, long character);

/* Rendering switches */
long jgraphics_getnativetextrendering(void);
void jgraphics_setnativetextrendering(long flag);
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

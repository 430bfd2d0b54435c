/*
 * Keeps the process's one table of font measuring functions, which starts out filled with the
 * headless set defined here. Callers reach the functions through fontMeasurer, and setFontMeasurer
 * replaces the table as a whole. The table has no lock, so installing a measurer must be finished
 * before other threads read it.
 */
#include "toolkit/fontmeasure.h"

#include <new>

#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"

namespace zov::toolkit {

namespace {

void *headlessCreate(t_object *owner, long underline)
{
    auto *font = new (std::nothrow) HeadlessFont{gensym("Arial"), 12.0, 0, underline != 0};
    if (!font || !owner)
        return font;
    if (t_symbol *name = object_attr_getsym(owner, gensym("fontname")); name && *name->s_name)
        font->name = name;
    if (const double size = object_attr_getfloat(owner, gensym("fontsize")); size > 0)
        font->size = size;
    font->face = object_attr_getlong(owner, gensym("fontface"));
    return font;
}

void headlessDestroy(void *font) { delete static_cast<HeadlessFont *>(font); }

long headlessEqual(void *a, void *b)
{
    auto *x = static_cast<HeadlessFont *>(a);
    auto *y = static_cast<HeadlessFont *>(b);
    // Two null fonts count as equal; a null and a real font do not.
    if (!x || !y)
        return x == y;
    return x->name == y->name && x->size == y->size && x->face == y->face && x->underline == y->underline;
}

void headlessEm(void *font, double *width, double *height)
{
    const double size = font ? static_cast<HeadlessFont *>(font)->size : 0.0;
    if (width)
        *width = size;
    if (height)
        *height = size;
}

void headlessMeasure(void *, const char *text, long, double, double *, double *, long *numlines)
{
    long lines = 1;
    // A carriage return directly before a line feed is passed over, so the pair counts once:
    // "a\r\nb" gives 2 lines, "a\rb\n" gives 3, and null text gives 1.
    for (const char *p = text; p && *p; ++p)
        if (*p == '\n' || (*p == '\r' && p[1] != '\n'))
            ++lines;
    if (numlines)
        *numlines = lines;
}

double headlessRatio(void *) { return 1.0; }

/* Installed at start-up on the main thread, read anywhere afterwards. */
FontMeasurer g_measurer = headlessFontMeasurer();

} // namespace

FontMeasurer headlessFontMeasurer()
{
    return {&headlessCreate, &headlessDestroy, &headlessEqual, &headlessEm, &headlessMeasure, &headlessRatio};
}

const FontMeasurer &fontMeasurer() { return g_measurer; }

void setFontMeasurer(const FontMeasurer &measurer)
{
    const FontMeasurer fallback = headlessFontMeasurer();
    // The headless destroyFont, fontsEqual and emDimensions cast the font to HeadlessFont, so a
    // measurer with its own createFont must bring these three as well.
    FontMeasurer m = measurer;
    keepDefaultWhenNull(m.createFont, fallback.createFont);
    keepDefaultWhenNull(m.destroyFont, fallback.destroyFont);
    keepDefaultWhenNull(m.fontsEqual, fallback.fontsEqual);
    keepDefaultWhenNull(m.emDimensions, fallback.emDimensions);
    keepDefaultWhenNull(m.measureWrapped, fallback.measureWrapped);
    keepDefaultWhenNull(m.heightRatio, fallback.heightRatio);
    g_measurer = m;
}

} // namespace zov::toolkit

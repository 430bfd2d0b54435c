/* Text on a context and text layouts. Every line of glyphs is the toolkit's glyph line
   (fallback glyphs carry fonts of their own, so they measure and draw from the face that has
   them); wrapping splits one such line into lines, and the block placement is the toolkit's
   justifyGlyphs. The rendering switches forward to the toolkit's Desktop. */

#include "graphics/graphicsinternal.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "kernel/console.h"
#include "toolkit/desktop.h"
#include "toolkit/fontresolve.h"
#include "toolkit/glyphline.h"

namespace {

constexpr float kUnlimited = std::numeric_limits<float>::infinity();
/* Glyphs taller than this on the surface (their box with its margin) are filled as outlines. */
constexpr float kLargestCachedGlyph = 1024.0f;

bool lineBreak(juce::juce_wchar c) { return c == '\n' || c == '\r'; }

/* The glyphs wrapping reads and moves: a layout's glyph arrangement, or the bare boxes that
   measuring lays out (the same positions, without a font copied into each glyph). */
struct ArrangedGlyphs {
    juce::GlyphArrangement &glyphs;
    int size() const { return glyphs.getNumGlyphs(); }
    float left(int i) const { return glyphs.getGlyph(i).getLeft(); }
    float right(int i) const { return glyphs.getGlyph(i).getRight(); }
    bool whitespace(int i) const { return glyphs.getGlyph(i).isWhitespace(); }
    juce::juce_wchar character(int i) const { return glyphs.getGlyph(i).getCharacter(); }
    void move(int start, int num, float dx, float dy) { glyphs.moveRangeOfGlyphs(start, num, dx, dy); }
};

struct BoxedGlyphs {
    std::vector<zov::toolkit::GlyphBox> &glyphs;
    int size() const { return static_cast<int>(glyphs.size()); }
    float left(int i) const { return at(i).x; }
    float right(int i) const { return at(i).x + at(i).w; }
    bool whitespace(int i) const { return at(i).whitespace; }
    juce::juce_wchar character(int i) const { return at(i).character; }
    /* As GlyphArrangement::moveRangeOfGlyphs, which leaves the glyphs alone for no move. */
    void move(int start, int num, float dx, float dy)
    {
        if (dx == 0.0f && dy == 0.0f)
            return;
        for (int i = start; i < start + num; ++i) {
            glyphs[static_cast<size_t>(i)].x += dx;
            glyphs[static_cast<size_t>(i)].y += dy;
        }
    }
    const zov::toolkit::GlyphBox &at(int i) const { return glyphs[static_cast<size_t>(i)]; }
};

/* Wraps the glyphs from start on into lines no wider than maxLineWidth, breaking after the last
   blank that fits or else before the glyph that does not, and at line breaks; each line is
   placed at x as the justification says (left, right or centred; spreading a justified line
   is the block pass's), the next line lineHeight lower. */
template <typename Glyphs>
void wrapLines(Glyphs glyphs, int start, float lineHeight, float x, float maxLineWidth,
               const juce::Justification &justification)
{
    float dy = 0.0f;
    const int count = glyphs.size();
    int lineStart = start;
    while (lineStart < count) {
        int i = lineStart;
        if (!lineBreak(glyphs.character(i)))
            ++i;
        const float lineMaxX = glyphs.left(lineStart) + maxLineWidth;
        int lastWordBreak = -1;
        while (i < count) {
            const juce::juce_wchar c = glyphs.character(i);
            if (lineBreak(c)) {
                ++i;
                if (c == '\r' && i < count && glyphs.character(i) == '\n')
                    ++i;
                break;
            }
            if (glyphs.whitespace(i)) {
                lastWordBreak = i + 1;
            } else if (glyphs.right(i) - 0.0001f >= lineMaxX) {
                if (lastWordBreak >= 0)
                    i = lastWordBreak;
                break;
            }
            ++i;
        }
        const float lineStartX = glyphs.left(lineStart);
        float lineEndX = lineStartX;
        for (int j = i; --j >= lineStart;)
            if (!glyphs.whitespace(j)) {
                lineEndX = glyphs.right(j);
                break;
            }
        /* A justified line stays left: the block pass spreads it. */
        float deltaX = 0.0f;
        if (!justification.testFlags(juce::Justification::horizontallyJustified)) {
            if (justification.testFlags(juce::Justification::horizontallyCentred))
                deltaX = (maxLineWidth - (lineEndX - lineStartX)) * 0.5f;
            else if (justification.testFlags(juce::Justification::right))
                deltaX = maxLineWidth - (lineEndX - lineStartX);
        }
        glyphs.move(lineStart, i - lineStart, x + deltaX - lineStartX, dy);
        lineStart = i;
        dy += lineHeight;
    }
}

/* A box size as the layout takes it: NaN as 0 (an empty layout), the rest within +-1e30, so
   that placing glyphs never makes a baseline NaN (JUCE's justified spreading then reads
   before its array). */
float boxSize(double v)
{
    constexpr double limit = 1e30;
    if (std::isnan(v))
        return 0.0f;
    return static_cast<float>(v < -limit ? -limit : (v > limit ? limit : v));
}

/* One unlimited line of the text in the font from (x, y) on the baseline. */
void addLine(juce::GlyphArrangement &glyphs, const zov::toolkit::Font &font, const char *utf8, float x, float y)
{
    zov::toolkit::addLineOfGlyphs(glyphs, font, zov::graphics::textOf(utf8), x, y, kUnlimited, false);
}

/* Where the glyphs lie, zero-width ones included: a bounding box leaves out empty rectangles,
   and a zero-width glyph placed far off (a mark at the end of a line that starts at minus
   infinity) would pass as inside the clip and reach the renderer's integer coordinates. */
juce::Rectangle<float> extentOf(const juce::GlyphArrangement &glyphs)
{
    float left = std::numeric_limits<float>::max(), top = left;
    float right = std::numeric_limits<float>::lowest(), bottom = right;
    for (const juce::PositionedGlyph &glyph : glyphs) {
        left = std::min(left, glyph.getLeft());
        right = std::max(right, glyph.getRight());
        top = std::min(top, glyph.getTop());
        bottom = std::max(bottom, glyph.getBottom());
    }
    return juce::Rectangle<float>::leftTopRightBottom(left, top, right, bottom);
}

/* Draws glyphs with a transform into the context's Graphics, unless the renderer could not
   take where they land. */
void drawGlyphs(t_jgraphics *g, const juce::GlyphArrangement &glyphs, const juce::AffineTransform &t)
{
    juce::Graphics *graphics = zov::graphics::graphicsOf(g);
    if (!graphics || glyphs.getNumGlyphs() == 0)
        return;
    const juce::Rectangle<float> bounds = extentOf(glyphs).transformedBy(t);
    const juce::Rectangle<float> clip = graphics->getClipBounds().toFloat();
    if (zov::graphics::drawable(bounds) && clip.contains(bounds)) {
        glyphs.draw(*graphics, t);
        return;
    }
    /* The renderer copies a glyph's whole edge table even where the clip leaves nothing of
       it, and builds that table for the whole glyph: at large sizes, text reaching past the
       clip would take seconds. Only glyphs near the clip are drawn (a margin of half their
       height for overhanging outlines), and large ones as outlines, which the renderer
       rasterises within the clip only. */
    juce::GlyphArrangement near;
    for (const juce::PositionedGlyph &glyph : glyphs) {
        const juce::Rectangle<float> box = glyph.getBounds().expanded(glyph.getBounds().getHeight() * 0.5f).transformedBy(t);
        if (!box.intersects(clip))
            continue;
        if (box.getHeight() > kLargestCachedGlyph && !glyph.isWhitespace()) {
            juce::Path outline;
            glyph.createPath(outline);
            graphics->fillPath(outline, t);
        } else {
            near.addGlyph(glyph);
        }
    }
    near.draw(*graphics, t);
}

/* The glyphs of a one-line text at the current point, then the point moved past them. */
template <typename Use> void atCurrentPoint(t_jgraphics *g, const char *utf8, Use use)
{
    if (!g || !utf8)
        return;
    double cx = 0.0, cy = 0.0;
    jgraphics_get_current_point(g, &cx, &cy);
    juce::GlyphArrangement glyphs;
    addLine(glyphs, g->state->font.font, utf8, static_cast<float>(cx), static_cast<float>(cy));
    use(glyphs);
    jgraphics_move_to(g, cx + glyphs.getBoundingBox(0, -1, true).getWidth(), cy);
}

void doNothing(long) {}

zov::graphics::TextRenderingSeams g_renderingSeams{&doNothing};

} // namespace

namespace zov::graphics {

juce::String textOf(const char *utf8)
{
    if (!utf8)
        return {};
    const std::string valid = zov::toolkit::validUtf8(utf8);
    return juce::String::fromUTF8(valid.data(), static_cast<int>(valid.size()));
}

void setTextRenderingSeams(const TextRenderingSeams &seams)
{
    g_renderingSeams = seams;
    if (!g_renderingSeams.setRenderingEngine)
        g_renderingSeams.setRenderingEngine = &doNothing;
}

} // namespace zov::graphics

extern "C" {

void jgraphics_show_text(t_jgraphics *g, const char *utf8)
{
    atCurrentPoint(g, utf8, [g](const juce::GlyphArrangement &glyphs) {
        if (zov::graphics::applySource(g, 1.0))
            drawGlyphs(g, glyphs, zov::graphics::userToGraphics(g));
    });
}

void jgraphics_text_path(t_jgraphics *g, const char *utf8)
{
    atCurrentPoint(g, utf8, [g](const juce::GlyphArrangement &glyphs) {
        juce::Path outlines;
        glyphs.createPath(outlines);
        g->path.addPath(outlines, g->state->user);
    });
}

t_jtextlayout *jtextlayout_create(void) { return new (std::nothrow) _jtextlayout; }

t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *, const t_jrgba *) { return jtextlayout_create(); }

void jtextlayout_destroy(t_jtextlayout *textlayout) { delete textlayout; }

void jtextlayout_set(t_jtextlayout *textlayout, const char *utf8, t_jfont *font, double x, double y, double width,
                     double height, long justification, long flags)
{
    if (!textlayout)
        return;
    juce::GlyphArrangement &glyphs = textlayout->glyphs;
    glyphs.clear();
    const float w = boxSize(width), h = boxSize(height);
    if (!font || !utf8 || w == 0 || h == 0)
        return;
    const int j = static_cast<int>(justification & 0x7f);
    bool blockPass = (j & (32 | 16 | 64)) != 0;
    const zov::toolkit::Font &f = font->font;
    const auto baseline = static_cast<float>(
        blockPass ? 0 : zov::graphics::devicePixel(f.juceFont().getAscent() + static_cast<float>(y)));
    const auto x0 = static_cast<float>(zov::graphics::devicePixel(x));
    const auto y0 = static_cast<float>(zov::graphics::devicePixel(y));
    if (flags & 1) {
        zov::toolkit::addLineOfGlyphs(glyphs, f, zov::graphics::textOf(utf8), x0, baseline, w, (flags & 2) != 0);
        blockPass = blockPass || j > 1;
    } else {
        addLine(glyphs, f, utf8, x0, baseline);
        wrapLines(ArrangedGlyphs{glyphs}, 0, f.juceFont().getHeight(), x0, w, juce::Justification(j));
    }
    if (blockPass && glyphs.getNumGlyphs() > 0)
        glyphs.justifyGlyphs(0, glyphs.getNumGlyphs(), x0, y0, w, h, juce::Justification(j));
}

void jtextlayout_settext(t_jtextlayout *textlayout, const char *utf8, t_jfont *font)
{
    if (!textlayout)
        return;
    textlayout->glyphs.clear();
    if (font && utf8)
        addLine(textlayout->glyphs, font->font, utf8, 0.0f, 0.0f);
}

void jtextlayout_settextcolor(t_jtextlayout *textlayout, const t_jrgba *color)
{
    if (textlayout && color)
        textlayout->colour = *color;
}

void jtextlayout_draw(t_jtextlayout *textlayout, t_jgraphics *g)
{
    if (!textlayout || !g)
        return;
    const juce::AffineTransform t = zov::graphics::userToGraphics(g);
    jgraphics_save(g);
    const t_jrgba &c = textlayout->colour;
    jgraphics_set_source_rgba(g, c.red, c.green, c.blue, c.alpha);
    if (juce::Graphics *graphics = zov::graphics::graphicsOf(g))
        graphics->setColour(g->state->colour);
    drawGlyphs(g, textlayout->glyphs, t);
    jgraphics_restore(g);
}

void jtextlayout_measuretext(t_jtextlayout *textlayout, t_atom_long startindex, t_atom_long numchars,
                             long includewhitespace, double *width, double *height, t_atom_long *numlines)
{
    if (!textlayout)
        return;
    const juce::GlyphArrangement &glyphs = textlayout->glyphs;
    const t_atom_long count = glyphs.getNumGlyphs();
    const t_atom_long first = std::clamp<t_atom_long>(startindex, 0, count);
    const t_atom_long num = numchars < 0 || numchars > count - first ? count - first : numchars;
    const juce::Rectangle<float> box =
        num > 0 ? glyphs.getBoundingBox(static_cast<int>(first), static_cast<int>(num), includewhitespace != 0)
                : juce::Rectangle<float>();
    if (width)
        *width = box.getWidth();
    if (height)
        *height = box.getHeight();
    if (numlines) {
        std::vector<float> baselines;
        baselines.reserve(static_cast<size_t>(count));
        for (const juce::PositionedGlyph &glyph : glyphs)
            baselines.push_back(glyph.getBaselineY());
        std::sort(baselines.begin(), baselines.end());
        *numlines = std::unique(baselines.begin(), baselines.end()) - baselines.begin();
    }
}

/* What a left-justified wrapping layout at (0, 0), wrapWidth wide and 100 high, measures
   (jtextlayout_set, then jtextlayout_measuretext of all its glyphs), to the last bit: the
   same line and wrapping over bare glyph boxes. A text field measures its whole text at every
   key, where building the layout's glyphs took most of the time. */
void jfont_text_measuretext_wrapped(t_jfont *font, const char *utf8, double wrapwidth, long includewhitespace,
                                    double *width, double *height, t_atom_long *numlines)
{
    zov::toolkit::GlyphBoxes boxes;
    const float w = boxSize(wrapwidth);
    if (font && utf8 && w != 0) {
        const zov::toolkit::Font &f = font->font;
        const auto baseline = static_cast<float>(zov::graphics::devicePixel(f.juceFont().getAscent() + 0.0f));
        const auto x0 = static_cast<float>(zov::graphics::devicePixel(0.0));
        zov::toolkit::addLineOfGlyphBoxes(boxes, f, zov::graphics::textOf(utf8), x0, baseline);
        wrapLines(BoxedGlyphs{boxes.glyphs}, 0, f.juceFont().getHeight(), x0, w,
                  juce::Justification(JGRAPHICS_TEXT_JUSTIFICATION_LEFT));
    }
    juce::Rectangle<float> box;
    std::vector<float> baselines;
    for (const zov::toolkit::GlyphBox &glyph : boxes.glyphs) {
        const zov::toolkit::GlyphMetrics &m = boxes.metrics[static_cast<size_t>(glyph.metrics)];
        if (includewhitespace || !glyph.whitespace)
            box = box.getUnion({glyph.x, glyph.y - m.ascent, glyph.w, m.height});
        if (baselines.empty() || baselines.back() != glyph.y)
            baselines.push_back(glyph.y);
    }
    if (width)
        *width = box.getWidth();
    if (height)
        *height = box.getHeight();
    if (numlines) {
        std::sort(baselines.begin(), baselines.end());
        *numlines = std::unique(baselines.begin(), baselines.end()) - baselines.begin();
    }
}

t_atom_long jtextlayout_getnumchars(t_jtextlayout *textlayout) { return textlayout ? textlayout->glyphs.getNumGlyphs() : 0; }

t_zov_err jtextlayout_getcharbox(t_jtextlayout *textlayout, t_atom_long index, t_rect *rect)
{
    if (!textlayout || !rect || index < 0 || index >= textlayout->glyphs.getNumGlyphs())
        return -1;
    const juce::Rectangle<float> box = textlayout->glyphs.getGlyph(static_cast<int>(index)).getBounds();
    *rect = {box.getX(), box.getY(), box.getWidth(), box.getHeight()};
    return ZOV_ERR_NONE;
}

t_zov_err jtextlayout_getchar(t_jtextlayout *textlayout, t_atom_long index, t_atom_long *character)
{
    if (!textlayout || !character || index < 0 || index >= textlayout->glyphs.getNumGlyphs())
        return -1;
    *character = textlayout->glyphs.getGlyph(static_cast<int>(index)).getCharacter();
    return ZOV_ERR_NONE;
}

t_jpath *jtextlayout_createpath(t_jtextlayout *textlayout)
{
    auto *path = new (std::nothrow) _jpath;
    if (path && textlayout)
        textlayout->glyphs.createPath(path->path);
    return path;
}

long jgraphics_getnativetextrendering(void) { return zov::toolkit::Desktop::getNativeTextRendering() ? 1 : 0; }

void jgraphics_setnativetextrendering(long flag)
{
    zov::toolkit::Desktop::setNativeTextRendering(flag != 0);
    g_renderingSeams.setRenderingEngine(flag);
}

long jgraphics_system_canantialiastexttotransparentbg(void) { return 1; }

float jgraphics_getmaxcharheightforsubpixelantialiasing(void)
{
    return zov::toolkit::Desktop::getMaximumCharacterHeightForSubpixelAntialiasing();
}

void jgraphics_setmaxcharheightforsubpixelantialiasing(float height)
{
    zov::toolkit::Desktop::setMaximumCharacterHeightForSubpixelAntialiasing(height);
}

void jgraphics_setdebugrepaints(char flag) { zov::toolkit::Desktop::setDebugRepaints(flag != 0); }

void jgraphics_setcoalescerepaintrectangles(char flag) { zov::toolkit::Desktop::setCoalesceRepaintRectangles(flag != 0); }

void jgraphics_settriggerrepaintsfrommainthread(char flag)
{
    if (!flag)
        post("warning: triggering repaints from secondary thread!");
    zov::toolkit::Desktop::setTriggerRepaintsFromMainThread(flag != 0);
}

void jgraphics_setscrollmultiplier(double multiplier)
{
    zov::toolkit::Desktop::setScrollMultiplier(static_cast<float>(multiplier));
}

void jgraphics_setwindowrefreshperiod(double ms) { zov::toolkit::Desktop::setWindowRefreshPeriod(ms); }

} // extern "C"

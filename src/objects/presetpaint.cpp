/* The preset box's drawing: every square of the grid in its slot's state colour and, in a
   locked view, the hovered square tinted with what a click would do (store with shift, clear
   with shift and option), outlined, and labelled with its number and the storage's name.

   The states are read under the box's lock in one pass; the label's name is asked of the
   storage afterwards, without the lock, as every call out of the box is. */
#include <algorithm>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "graphics/jfont.h"
#include "graphics/jgraphics.h"
#include "object/attributes.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "objects/objectsseams.h"
#include "objects/presetinternal.h"

namespace zov::objects {

using namespace preset;

namespace {

// Tested against p_modifiers as bit masks; the values must stay equal to kShift and kOption in the
// mouse code, or the hint would promise a different click from the one that happens.
constexpr long kHintShift = 2;
constexpr long kHintOption = 8;

// Works on its own copy, so the palette colour passed in stays as it was: alpha 0.5 with factor
// 0.4 gives 0.2.
t_jrgba withAlphaTimes(t_jrgba c, double factor)
{
    c.alpha *= factor;
    return c;
}

t_jrgba contrasting(const t_jrgba &c, double amount)
{
    t_jrgba out = c;
    jgraphics_jrgba_contrasting(&out, &c, amount);
    return out;
}

/* The colours as the box shows them: through the attributes, whose style resolves a colour
   the box was never given. */
struct PresetColours {
    t_jrgba bg, text, stored, active, empty;
};

// Runs before readState takes the box's lock, because attribute getters are calls out of the box
// and that lock must not be held across them.
PresetColours coloursOf(t_jpreset *x)
{
    PresetColours c{};
    t_object *o = &x->p_box.b_ob;
    object_attr_getjrgba(o, gensym("bgcolor"), &c.bg);
    object_attr_getjrgba(o, gensym("textcolor"), &c.text);
    object_attr_getjrgba(o, gensym("stored1"), &c.stored);
    object_attr_getjrgba(o, gensym("active1"), &c.active);
    object_attr_getjrgba(o, gensym("emptycolor"), &c.empty);
    return c;
}

struct PaintState {
    std::vector<char> states; /* slot n's state at n - 1 */
    t_atom_long hovered = 0;
    long modifiers = 0;
};

// Copies all the drawing needs in one locked pass, so that the drawing calls run unlocked and a
// store or clear halfway through cannot mix old and new states in one picture. A square beyond the
// end of the slot list reads as 3, empty.
PaintState readState(t_jpreset *x, long squares)
{
    BoxLock hold(x);
    PaintState s;
    s.states.resize(static_cast<std::size_t>(squares));
    for (long n = 1; n <= squares; ++n)
        s.states[static_cast<std::size_t>(n - 1)] = static_cast<char>(presetSlotState(x, n));
    s.hovered = x->p_hovered;
    s.modifiers = static_cast<long>(x->p_modifiers);
    return s;
}

void fillSquare(t_jgraphics *g, t_pt corner, double side, const t_jrgba &c)
{
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_rectangle_fill_fast(g, corner.x, corner.y, side, side);
}

void drawLabel(t_jpreset *x, t_jgraphics *g, const PresetColours &colours, double w, double h, t_pt corner,
               t_atom_long n)
{
    const t_jrgba text = colours.text;
    // Leaves before the storage is asked for a name or a font is created, as fully transparent
    // text would show nothing.
    if (!(text.alpha > 0))
        return;
    const std::string label = presetSlotLabel(x, n);
    t_object *box = &x->p_box.b_ob;
    t_symbol *family = jbox_get_fontname(box);
    t_jfont *font = jfont_create(family && *family->s_name ? family->s_name : "Arial", jbox_get_font_slant(box),
                                 jbox_get_font_weight(box), jbox_get_fontsize(box));
    if (!font)
        return;
    double tw = 0, th = 0;
    jfont_text_measure(font, label.c_str(), &tw, &th);
    const PresetLabel place = presetLabelPlacement(x, w, h, corner, tw, th);
    t_jrgba behind = contrasting(text, 1.0);
    behind.alpha = text.alpha * 0.4;
    jgraphics_set_source_jrgba(g, &behind);
    // The backing reaches 2 past the text on every side, so a 40 wide text gets 44. The 2 that
    // presetLabelPlacement keeps free at the box's edges when it cuts a label is taken up by this.
    jgraphics_rectangle_rounded(g, place.rect.x - 2, place.rect.y - 2, place.rect.width + 4, place.rect.height + 4, 4,
                                4);
    jgraphics_fill(g);
    if (t_jtextlayout *layout = jtextlayout_withbgcolor(g, &colours.bg)) {
        jtextlayout_set(layout, label.c_str(), font, place.rect.x, place.rect.y, place.rect.width, place.rect.height,
                        JGRAPHICS_TEXT_JUSTIFICATION_CENTERED, place.flags);
        jtextlayout_settextcolor(layout, &text);
        jtextlayout_draw(layout, g);
        jtextlayout_destroy(layout);
    }
    jfont_destroy(font);
}

} // namespace

// Tries three places in turn: inside the square when the text fits with room to spare, in a
// rectangle of the square's size beside it when it just fits, else in a strip as wide as the text.
// The right side is preferred to the left.
PresetLabel presetLabelPlacement(const t_jpreset *x, double w, double h, t_pt corner, double tw, double th)
{
    const double s = x->p_bubblesize, spacing = x->p_spacing;
    const double right = corner.x + s + spacing;
    const bool noRoomRight = corner.x + s + tw + 5 > w - 2;
    // Moves a label up when it would pass the bottom: with h 50, corner.y 40 and th 18, y becomes
    // 32.
    const double y = corner.y + th > h ? h - th : corner.y;
    if (s > tw + 1 && s > th + 2)
        return {{corner.x, corner.y, s, s}, 0};
    if (s > tw && s > th)
        return {{noRoomRight ? corner.x - s - spacing : right, y, s, s}, 0};
    PresetLabel label{{right, y, tw, std::max(th, s)}, JGRAPHICS_TEXTLAYOUT_USEELLIPSIS};
    if (noRoomRight) {
        label.rect.x = corner.x - tw - spacing;
        // Neither side holds the whole text, so the wider side gets it, cut. With s 14, spacing 2,
        // w 60 and tw 40, a corner at 20 has 26 free on the right against 20, giving x 36 and
        // width 22; a corner at 30 has only 16 there, giving x 2 and width 26.
        if (label.rect.x < 5) {
            if (w - corner.x - s > corner.x) {
                label.rect.x = right;
                label.rect.width = (w - 2) - right;
            } else {
                label.rect.x = 2;
                label.rect.width = corner.x - 2 - spacing;
            }
        }
    }
    return label;
}

void presetPaint(t_jpreset *x, t_jgraphics *g, double w, double h, bool locked)
{
    if (!x || !g)
        return;
    const PresetColours colours = coloursOf(x);
    jgraphics_set_source_jrgba(g, &colours.bg);
    jgraphics_rectangle_fill_fast(g, 0, 0, w, h);
    const PresetGrid grid = presetGrid(x, w, h);
    const long squares = grid.columns * grid.rows;
    const PaintState state = readState(x, squares);
    t_jrgba pressed = colours.active;
    jgraphics_jrgba_set_brightness(&pressed, 0.4);
    // Indexed by presetSlotState's result, so the order must stay pressed, current, stored, empty.
    const t_jrgba byState[] = {pressed, colours.active, colours.stored, colours.empty};
    const double side = x->p_bubblesize;
    bool hoverDrawn = false;
    t_pt hoverCorner{0, 0};
    for (long n = 1; n <= squares; ++n) {
        const t_pt corner = presetSlotCorner(x, grid, n);
        const t_jrgba &own = byState[static_cast<unsigned char>(state.states[static_cast<std::size_t>(n - 1)])];
        // A hovered value of 0 matches no square, since n starts at 1.
        if (!locked || n != state.hovered) {
            fillSquare(g, corner, side, own);
            continue;
        }
        const bool shift = (state.modifiers & kHintShift) != 0, option = (state.modifiers & kHintOption) != 0;
        // Option without shift keeps the slot's own colour, because such a click recalls just like
        // a plain one.
        const t_jrgba hint = shift && option ? withAlphaTimes(colours.empty, 0.4)
                             : shift         ? withAlphaTimes(colours.active, 0.4)
                                             : own;
        fillSquare(g, corner, side, hint);
        const t_jrgba outline = contrasting(own, 0.4);
        jgraphics_set_source_jrgba(g, &outline);
        jgraphics_set_line_width(g, 1);
        // The half unit inset keeps the 1 wide stroke within the square: at x 10 with side 14 the
        // path runs from 10.5 to 23.5 and the ink covers 10 to 24.
        jgraphics_rectangle(g, corner.x + 0.5, corner.y + 0.5, side - 1, side - 1);
        jgraphics_stroke(g);
        hoverDrawn = true;
        hoverCorner = corner;
    }
    // Drawn after the loop so that later squares do not cover the label. A hovered number beyond
    // the grid, possible after the box shrank, draws none.
    if (hoverDrawn)
        drawLabel(x, g, colours, w, h, hoverCorner, state.hovered);
}

void presetPaintInView(t_jpreset *x, t_object *view)
{
    t_jgraphics *g = objectsSeams().viewGraphics(view);
    if (!g)
        return;
    t_rect r = x->p_box.b_patching_rect;
    jbox_get_rect_for_view(&x->p_box.b_ob, view, &r);
    // Only the size is passed on, since presetPaint draws from the box's own corner at 0, 0.
    presetPaint(x, g, r.width, r.height, object_attr_getlong(view, gensym("locked")) != 0);
}

} // namespace zov::objects

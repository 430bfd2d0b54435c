/* The paints of the box layer's own classes, which sits below the drawing layer: added to
   their classes when the view layer starts. */

#include "view/viewstartup.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherseams.h"
#include "toolkit/textfield.h"
#include "view/patcherview.h"

using zov::asMethod;

extern "C" {

void jnewobj_paint(t_object *box, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(box, view, &r);
    // Margins used when the box has no text field. The top and bottom ones also set the height of
    // the coloured strips.
    double l = 4, t = 4, rr = 4, b = 4;
    if (t_object *field = jbox_get_textfield(box))
        textfield_get_textmargins(field, &l, &t, &rr, &b);
    // Above 4 the strip is one unit thinner than the margin: 6 gives a strip of 5, while 4 stays
    // 4.
    if (t > 4)
        t -= 1;
    if (b > 4)
        b -= 1;
    // Starting colours, which stand if a lookup below writes nothing.
    t_jrgba fill{1, 1, 1, 1}, strips{0.3, 0.3, 0.3, 1};
    if (reinterpret_cast<t_jbox *>(box)->b_bogus) {
        jcolor_getcolor(gensym("object_bogus_color"), &fill, &strips);
    } else {
        object_attr_getjrgba(box, gensym("bgcolor"), &fill);
        object_attr_getjrgba(box, gensym("color"), &strips);
    }
    jgraphics_set_source_jrgba(g, &fill);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);
    jgraphics_set_source_jrgba(g, &strips);
    jgraphics_rectangle(g, 0, 0, r.width, t);
    // Both strips go into one path and one fill. With a height of 22 and b of 4 the lower one runs
    // from 18 to 22.
    jgraphics_rectangle(g, 0, r.height - b, r.width, b);
    jgraphics_fill(g);
}

void jgraphics_textbox(t_jgraphics *g, const char *text, t_rect *rect, t_jrgba *colour, long justification,
                       const char *fontname, long slant, long weight, double ratio, double minsize, double startsize)
{
    if (!g || !text || !rect || !colour || !fontname)
        return;
    // The ratio takes space at the left and top only: a width of 100 at 0.1 leaves 90, starting 10
    // in and ending at the right edge.
    const double w = rect->width - rect->width * ratio, h = rect->height - rect->height * ratio;
    // Sizes step down one point at a time: a start size far above any box is outside input.
    if (!(startsize >= minsize) || !(startsize - minsize < 10000))
        return;
    // Draws at the first size that fits, so from 24 down to 10 it tries at most 15 fonts. If even
    // the smallest is too big nothing is drawn. Each font is destroyed before the next try or the
    // return.
    for (double size = startsize; size >= minsize; size -= 1) {
        t_jfont *font = jfont_create(fontname, slant, weight, size);
        if (!font)
            return;
        double tw = 0, th = 0;
        jfont_text_measure(font, text, &tw, &th);
        if (tw < w && th < h) {
            t_jtextlayout *tl = jtextlayout_create();
            jtextlayout_set(tl, text, font, rect->x + rect->width * ratio, rect->y + rect->height * ratio, w, h,
                            justification, JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
            jtextlayout_settextcolor(tl, colour);
            jtextlayout_draw(tl, g);
            jtextlayout_destroy(tl);
            jfont_destroy(font);
            return;
        }
        jfont_destroy(font);
    }
}

void juibogus_paint(t_object *box, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(box, view, &r);
    jgraphics_set_source_rgba(g, 0.8, 0.8, 0.8, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_stroke(g);
    t_jrgba hatch{0.8, 0.3, 0.3, 1}, second = hatch;
    jcolor_getcolor(gensym("object_bogus_color"), &hatch, &second);
    // Set after the lookup, so the hatch is translucent whatever alpha the colour has.
    hatch.alpha = 0.6;
    jgraphics_save(g);
    // The slanted lines start or end outside the box, so they are clipped; the restore below lifts
    // the clip before the text is drawn.
    jgraphics_clip(g, 0, 0, r.width, r.height);
    jgraphics_set_source_jrgba(g, &hatch);
    // Each line runs from (d, 0) down and left to (d - height, height). d has to go past the width
    // to reach the lower right corner: in a 100 by 20 box the line at d = 110 enters at the right
    // edge and ends at (90, 20).
    for (double d = 0; d < r.width + r.height; d += 5) {
        jgraphics_move_to(g, d, 0);
        jgraphics_line_to(g, d - r.height, r.height);
    }
    jgraphics_stroke(g);
    jgraphics_restore(g);
    // Shows the class named by "realclass" in brackets, or "(juibogus)" when there is none.
    t_symbol *real = object_attr_getsym(box, gensym("realclass"));
    const std::string text = std::string("(") + (real && real != gensym("") ? real->s_name : "juibogus") + ")";
    t_jrgba grey{0.4, 0.4, 0.4, 1};
    t_rect whole{0, 0, r.width, r.height};
    t_symbol *font = zov::patcher::patcherSeams().systemFontName();
    jgraphics_textbox(g, text.c_str(), &whole, &grey, 9, font ? font->s_name : "Arial", 0, 0, 0.1, 10, 24);
}

} // extern "C"

namespace zov::view {

/* An inlet or outlet box: the patcher's background, a triangle pointing down (into the
   patcher at the top for an inlet, out of it at the bottom for an outlet) and, in a box wide
   enough to read it, the number the holding box gives it. */
void paintPortBox(t_jbox *box, t_object *view, long index, long outlet)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    t_object *patcher = box ? box->b_patcher : nullptr;
    if (!g || !patcher)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&box->b_ob, view, &r);
    // Written as a negated test so that a NaN size is refused along with zero and negative ones,
    // before the size is used as a scale.
    if (!(r.width > 0) || !(r.height > 0))
        return;
    t_jrgba background{1, 1, 1, 1}, triangle{0.5, 0.5, 0.5, 1}, text{1, 1, 1, 1};
    object_attr_getjrgba(patcher, gensym("bgcolor"), &background);
    object_attr_getjrgba(&box->b_ob, gensym("tricolor"), &triangle);
    object_attr_getjrgba(patcher, gensym("textcolor_inverse"), &text);
    jgraphics_set_source_jrgba(g, &background);
    jgraphics_rectangle(g, 0, 0, r.width, r.height);
    jgraphics_fill(g);

    // The triangle is 0.3 of the height tall: 0.1 to 0.4 for an outlet, 0.6 to 0.9 for an inlet.
    // The label takes the other part of the box.
    const double top = outlet ? 0.1 : 0.6;
    jgraphics_save(g);
    // The path is given in a unit square. In a 20 by 20 inlet box its corners land on (5, 12),
    // (10, 18) and (15, 12). The restore must precede the label, which is laid out in unscaled
    // units.
    jgraphics_scale(g, r.width, r.height);
    jgraphics_move_to(g, 0.25, top);
    jgraphics_line_to(g, 0.5, top + 0.3);
    jgraphics_line_to(g, 0.75, top);
    jgraphics_close_path(g);
    jgraphics_set_source_jrgba(g, &triangle);
    jgraphics_fill(g);
    jgraphics_restore(g);
    if (r.width < 14)
        return;

    char label[32];
    // Without a positive index the label is the letter alone. 32 bytes hold any 64-bit number.
    if (index > 0)
        std::snprintf(label, sizeof label, "%ld", index);
    else
        std::snprintf(label, sizeof label, "%s", outlet ? "o" : "i");
    t_symbol *fontname = object_attr_getsym(patcher, gensym("fontname"));
    const double w = r.width;
    // The font and the label's place follow the width alone: 20 wide gives size 8 and, for an
    // outlet, a label from y 9 to 19.
    t_jfont *font = jfont_create(fontname && *fontname->s_name ? fontname->s_name : "Arial", 0, 0, 0.4 * w);
    // A failed font leaves the layout null too, and the box keeps just its triangle.
    t_jtextlayout *layout = font ? jtextlayout_create() : nullptr;
    if (layout) {
        jtextlayout_set(layout, label, font, 0.2 * w, (outlet ? 0.45 : 0.05) * w, 0.6 * w, 0.5 * w,
                        JGRAPHICS_TEXT_JUSTIFICATION_CENTERED, 0);
        jtextlayout_settextcolor(layout, &text);
        jtextlayout_draw(layout, g);
        jtextlayout_destroy(layout);
    }
    if (font)
        jfont_destroy(font);
}

// Both classes must be registered before this runs, since one that isn't found is skipped and gets
// no paint method.
void addBoxPaints()
{
    if (t_class *c = class_findbyname(gensym("box"), gensym("newobj")))
        class_addmethod(c, asMethod(&jnewobj_paint), "paint", ATOM_NOTCALLABLE, 0);
    if (t_class *c = class_findbyname(gensym("box"), gensym("juibogus")))
        class_addmethod(c, asMethod(&juibogus_paint), "paint", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::view

/* The paints of the box layer's own classes, which sits below the drawing layer: added to
   their classes when the view layer starts. */

#include "view/viewstartup.h"

#include <algorithm>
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
    double l = 4, t = 4, rr = 4, b = 4;
    if (t_object *field = jbox_get_textfield(box))
        textfield_get_textmargins(field, &l, &t, &rr, &b);
    if (t > 4)
        t -= 1;
    if (b > 4)
        b -= 1;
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
    jgraphics_rectangle(g, 0, r.height - b, r.width, b);
    jgraphics_fill(g);
}

void jgraphics_textbox(t_jgraphics *g, const char *text, t_rect *rect, t_jrgba *colour, long justification,
                       const char *fontname, long slant, long weight, double ratio, double minsize, double startsize)
{
    if (!g || !text || !rect || !colour || !fontname)
        return;
    const double w = rect->width - rect->width * ratio, h = rect->height - rect->height * ratio;
    // Sizes step down one point at a time: a start size far above any box is outside input.
    if (!(startsize >= minsize) || !(startsize - minsize < 10000))
        return;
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
    hatch.alpha = 0.6;
    jgraphics_save(g);
    jgraphics_clip(g, 0, 0, r.width, r.height);
    jgraphics_set_source_jrgba(g, &hatch);
    for (double d = 0; d < r.width + r.height; d += 5) {
        jgraphics_move_to(g, d, 0);
        jgraphics_line_to(g, d - r.height, r.height);
    }
    jgraphics_stroke(g);
    jgraphics_restore(g);
    t_symbol *real = object_attr_getsym(box, gensym("realclass"));
    const std::string text = std::string("(") + (real && real != gensym("") ? real->s_name : "juibogus") + ")";
    t_jrgba grey{0.4, 0.4, 0.4, 1};
    t_rect whole{0, 0, r.width, r.height};
    t_symbol *font = zov::patcher::patcherSeams().systemFontName();
    jgraphics_textbox(g, text.c_str(), &whole, &grey, 9, font ? font->s_name : "Arial", 0, 0, 0.1, 10, 24);
}

} // extern "C"

namespace zov::view {

void addBoxPaints()
{
    if (t_class *c = class_findbyname(gensym("box"), gensym("newobj")))
        class_addmethod(c, asMethod(&jnewobj_paint), "paint", ATOM_NOTCALLABLE, 0);
    if (t_class *c = class_findbyname(gensym("box"), gensym("juibogus")))
        class_addmethod(c, asMethod(&juibogus_paint), "paint", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::view

/* The paints of the box layer's own classes, which sits below the drawing layer: added to
   their classes when the view layer starts. */

#include "view/viewstartup.h"

#include <algorithm>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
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

} // extern "C"

namespace zov::view {

void addBoxPaints()
{
    if (t_class *c = class_findbyname(gensym("box"), gensym("newobj")))
        class_addmethod(c, asMethod(&jnewobj_paint), "paint", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::view

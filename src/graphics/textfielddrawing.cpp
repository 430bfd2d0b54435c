/* The text field's layout and painting: the shown text laid out in the owner box's rectangle
   less the field's margins, in the box's font, and drawn into the view's context. The field
   chooses the text and its colour; this is the drawing half it reaches through its seams. */
#include <algorithm>

#include "box/boxaccessors.h"
#include "graphics/viewcontext.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/textfield.h"

namespace zov::graphics {

namespace {

t_rect ownerRect(t_object *owner, t_object *view)
{
    t_rect r{0, 0, 0, 0};
    if (!owner)
        return r;
    if (jbox_get_presentation(owner))
        jbox_get_rect_for_view(owner, view, &r);
    else
        jbox_get_patching_rect(owner, &r);
    return r;
}

/* Margins wider or taller than the box leave no room: 0, which lays out nothing. */
double room(double size, double before, double after) { return std::max(0.0, size - after - before); }

t_zov_err newLayout(t_textfield *field, t_object *view, const char *text, void **layout)
{
    if (!field || !layout)
        return ZOV_ERR_GENERIC;
    *layout = nullptr;
    t_jtextlayout *tl = jtextlayout_withbgcolor(viewContext(view), nullptr);
    *layout = tl;
    if (!tl)
        return ZOV_ERR_GENERIC;
    auto *font = static_cast<t_jfont *>(object_method(&field->ob, gensym("createfont")));
    if (!font)
        return ZOV_ERR_GENERIC;
    const t_rect r = ownerRect(field->owner, view);
    const double *m = field->textmargins;
    const long flags = (field->wordwrap == 0 ? JGRAPHICS_TEXTLAYOUT_NOWRAP : 0) |
                       (field->useellipsis == 1 ? JGRAPHICS_TEXTLAYOUT_USEELLIPSIS : 0);
    jtextlayout_set(tl, text, font, 0, 0, room(r.width, m[0], m[2]), room(r.height, m[1], m[3]),
                    field->justification, flags);
    jfont_destroy(font);
    return ZOV_ERR_NONE;
}

void paintText(t_textfield *field, t_object *view, const char *text, const t_jrgba *color)
{
    t_jgraphics *g = viewContext(view);
    if (!g)
        return;
    void *made = nullptr;
    const t_zov_err err = newLayout(field, view, text, &made);
    auto *tl = static_cast<t_jtextlayout *>(made);
    if (err == ZOV_ERR_NONE) {
        jtextlayout_settextcolor(tl, color);
        jtextlayout_draw(tl, g);
    }
    jtextlayout_destroy(tl);
}

} // namespace

void installTextFieldDrawing()
{
    zov::toolkit::TextFieldSeams seams = zov::toolkit::textFieldSeams();
    seams.newLayout = &newLayout;
    seams.paintText = &paintText;
    zov::toolkit::setTextFieldSeams(seams);
}

} // namespace zov::graphics

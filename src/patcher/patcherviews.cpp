#include "patcher/patcherviews.h"

#include <algorithm>

#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcherrecord.h"

extern "C" {

t_object *jpatcher_makeview(t_jpatcher *x, t_object *owner)
{
    if (!x)
        return nullptr;
    t_atom a[2];
    atom_setobj(a, x);
    long n = 1;
    if (owner)
        atom_setobj(a + n++, owner);
    return static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), n, a));
}

t_zov_err jpatcher_boxspan(t_jpatcher *x, t_object *view, long count, t_atom *boxes, t_rect *r)
{
    if (!x || !r)
        return ZOV_ERR_GENERIC;
    bool any = false;
    double left = 0, top = 0, right = 0, bottom = 0;
    // The view's mode is read once: a canvas asks for the span of all its boxes at every change
    // of its extent.
    const zov::box::ViewMode mode = zov::box::viewMode(view);
    auto merge = [&](t_object *box) {
        if (!box || (view && zov::box::hiddenInMode(reinterpret_cast<t_jbox *>(box), mode)))
            return;
        t_rect b{};
        if (object_attr_get_rect(box, mode.rect, &b) != ZOV_ERR_NONE)
            return;
        if (!any) {
            left = b.x, top = b.y, right = b.x + b.width, bottom = b.y + b.height;
            any = true;
            return;
        }
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    };
    if (count > 0 && boxes) {
        for (long i = 0; i < count; ++i)
            merge(static_cast<t_object *>(atom_getobj(boxes + i)));
    } else {
        for (t_object *box = jpatcher_get_firstobject(x); box; box = jbox_get_nextobject(box))
            merge(box);
    }
    *r = {left, top, right - left, bottom - top};
    return ZOV_ERR_NONE;
}

} // extern "C"

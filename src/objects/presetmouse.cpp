/* The preset box's grid of slot squares and its mouse: which slot lies under a point, the
   state each slot shows, the hover label's text, and click (recall), shift-click (store on
   release) and shift-option-click (clear). Points are in box coordinates. */

#include <algorithm>
#include <cmath>

#include "box/boxaccessors.h"
#include "object/objects.h"
#include "objects/presetinternal.h"

namespace zov::objects {

using namespace preset;

namespace {

constexpr long kShift = 2;
constexpr long kOption = 8;
constexpr std::size_t kMostLabelBytes = 255;

/* The box's size in the view (its patching size without a view). */
void boxSize(t_jpreset *x, t_object *view, double *width, double *height)
{
    t_rect r = x->p_box.b_patching_rect;
    if (view)
        jbox_get_rect_for_view(&x->p_box.b_ob, view, &r);
    *width = r.width;
    *height = r.height;
}

long slotAtView(t_jpreset *x, t_object *view, t_pt pt)
{
    double w = 0, h = 0;
    boxSize(x, view, &w, &h);
    return presetSlotAt(x, w, h, pt.x, pt.y);
}

/* A grid count: trunc(span / pitch), at least 1, without overflow for any size. */
long cells(double span, long pitch)
{
    const double n = std::trunc(span / static_cast<double>(pitch));
    if (!(n >= 1))
        return 1;
    return n > 1e6 ? 1000000 : static_cast<long>(n);
}

} // namespace

PresetGrid presetGrid(const t_jpreset *x, double width, double height)
{
    const long pitch = std::max<long>(1, static_cast<long>(x->p_bubblesize) + x->p_spacing);
    return {pitch, cells(width - x->p_margin, pitch), cells(height - x->p_margin, pitch)};
}

t_pt presetSlotCorner(const t_jpreset *x, const PresetGrid &g, long n)
{
    const long column = (n - 1) % g.columns, row = (n - 1) / g.columns;
    return {static_cast<double>(column * g.pitch + x->p_margin), static_cast<double>(row * g.pitch + x->p_margin)};
}

long presetSlotAt(const t_jpreset *x, double width, double height, double px, double py)
{
    const PresetGrid g = presetGrid(x, width, height);
    const double cx = (px - x->p_margin) / static_cast<double>(g.pitch);
    const double cy = (py - x->p_margin) / static_cast<double>(g.pitch);
    const long column = cx > 0 ? static_cast<long>(std::trunc(std::min(cx, static_cast<double>(g.columns - 1)))) + 1 : 1;
    const long row = cy > 0 ? static_cast<long>(std::trunc(std::min(cy, static_cast<double>(g.rows - 1)))) : 0;
    return row * g.columns + column;
}

long presetSlotState(const t_jpreset *x, t_atom_long n)
{
    const t_preobj *slot = slotAt(x, n);
    if (slot && slot->stored && n == x->p_pressed)
        return 0;
    if (slot && !slot->stored && x->p_storepending && n == x->p_pressed)
        return 0;
    if (slot && slot->stored && n == x->p_current)
        return 1;
    if (slot && slot->stored)
        return 2;
    return 3;
}

std::string presetSlotLabel(t_jpreset *x, t_atom_long n)
{
    std::string text = std::to_string(n);
    if (x->p_storage) {
        auto *name = static_cast<t_symbol *>(object_method(x->p_storage, names().slotname_get, reinterpret_cast<void *>(n)));
        if (name && name != names().empty && name->s_name)
            text = text + ": " + name->s_name;
    }
    /* At most 255 bytes, cut where a character begins: a cut inside one is no text to draw. */
    if (text.size() > kMostLabelBytes) {
        std::size_t end = kMostLabelBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.resize(end);
    }
    return text;
}

long presetRedrawCount(const t_jpreset *x) { return x->p_private->redraws; }

void presetMouseDown(t_jpreset *x, t_object *view, t_pt pt, long modifiers)
{
    const long n = slotAtView(x, view, pt);
    {
        BoxLock hold(x);
        x->p_storepending = 0;
        x->p_pressed = 0;
        x->p_modifiers = modifiers;
        if ((modifiers & kShift) && !(modifiers & kOption)) {
            x->p_pressed = n;
            x->p_storepending = 1;
            redraw(x);
            return;
        }
    }
    if (modifiers & kShift) {
        clear(x, n);
    } else if (recall(x, n, true)) {
        /* Pressed before the number goes out: what it reaches may free the box. */
        {
            BoxLock hold(x);
            x->p_pressed = n;
        }
        outlet_int(x->p_recallout, n);
    }
}

void presetMouseUp(t_jpreset *x, t_object *, t_pt, long)
{
    t_atom_long pressed = 0;
    bool storing = false;
    {
        BoxLock hold(x);
        x->p_modifiers = 0;
        pressed = x->p_pressed;
        storing = x->p_storepending && pressed;
        x->p_storepending = 0;
    }
    if (storing && !store(x, pressed))
        return;
    if (pressed) {
        BoxLock hold(x);
        x->p_pressed = 0;
        redraw(x);
    }
    if (storing)
        outlet_int(x->p_storeout, pressed);
}

void presetMouseMove(t_jpreset *x, t_object *view, t_pt pt, long modifiers)
{
    const long n = slotAtView(x, view, pt);
    if (n == x->p_hovered && modifiers == x->p_modifiers)
        return;
    x->p_hovered = n;
    x->p_modifiers = modifiers;
    redraw(x);
}

void presetMouseLeave(t_jpreset *x, t_object *, t_pt, long)
{
    x->p_modifiers = 0;
    if (x->p_hovered) {
        x->p_hovered = 0;
        redraw(x);
    }
}

} // namespace zov::objects

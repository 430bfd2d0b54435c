/*
 * Makes the locked patcher of a tool window, stretches a box to its container and turns atoms into
 * a bounded window rectangle. The three functions share no state.
 */
#include "view/toolwindows.h"

#include <algorithm>
#include <cmath>

#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"

namespace zov::view {

t_object *newToolWindowPatcher(t_dictionary *attributes)
{
    if (!attributes)
        return nullptr;
    t_atom a;
    atom_setobj(&a, attributes);
    auto *patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a));
    if (!patcher)
        return nullptr;
    jpatcher_set_locked(patcher, 1);
    object_attr_setchar(patcher, gensym("enablehscroll"), 0);
    object_attr_setchar(patcher, gensym("enablevscroll"), 0);
    return patcher;
}

t_atom_long fillContainer(t_object *box, t_atom_long width, t_atom_long height)
{
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    // A box at x 10 in a container 400 wide gets 390; in one 8 wide it gets 0, not a negative
    // width.
    r.width = std::max(0.0, static_cast<double>(width) - r.x);
    r.height = std::max(0.0, static_cast<double>(height) - r.y);
    jbox_set_patching_rect(box, &r);
    return 1;
}

bool toolWindowRect(long argc, const t_atom *argv, double out[4], double smallestSide)
{
    constexpr double kCoordinateLimit = 32767.0;
    if (argc < 4 || !argv || !out)
        return false;
    // Gathered here first, so that a bad fourth atom leaves out as it was.
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (atom_gettype(argv + i) != ATOM_LONG && atom_gettype(argv + i) != ATOM_FLOAT)
            return false;
        v[i] = atom_getfloat(argv + i);
        // A NaN would pass through the clamps below unchanged.
        if (!std::isfinite(v[i]))
            return false;
    }
    for (int i = 0; i < 2; ++i)
        out[i] = std::clamp(v[i], -kCoordinateLimit, kCoordinateLimit);
    // smallestSide must not exceed the limit, since std::clamp needs its bounds in order. At 100,
    // a side of 40 becomes 100.
    for (int i = 2; i < 4; ++i)
        out[i] = std::clamp(v[i], smallestSide, kCoordinateLimit);
    return true;
}

} // namespace zov::view

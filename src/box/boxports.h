/* Which of a box's inlets and outlets have cords: found in one walk of its patcher's cords,
   for a painter that asks about every port of a box (jbox_io_isconnected walks the cords once
   for each port it is asked about). */
#ifndef ZOV_BOX_BOXPORTS_H
#define ZOV_BOX_BOXPORTS_H

#include <vector>

#include "box/jbox.h"

namespace zov::box {

struct ConnectedPorts {
    std::vector<bool> inlets, outlets; /* one entry per port the box has; true when connected */

    bool inlet(long i) const { return i >= 0 && static_cast<size_t>(i) < inlets.size() && inlets[static_cast<size_t>(i)]; }
    bool outlet(long i) const { return i >= 0 && static_cast<size_t>(i) < outlets.size() && outlets[static_cast<size_t>(i)]; }
};

/* As jbox_io_isconnected for every port of the box at once. */
ConnectedPorts connectedPorts(t_jbox *b);

} // namespace zov::box

#endif

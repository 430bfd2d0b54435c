/* The left and top edges of the boxes a canvas shows, sorted, so that snapping a dragged point
   to a box edge reads only the boxes near it instead of every box on each move. */
#ifndef ZOV_VIEW_BOXEDGEINDEX_H
#define ZOV_VIEW_BOXEDGEINDEX_H
#include <vector>

#include "kernel/types.h"
#include "patcher/patchertypes.h"

struct t_jpatcher;

namespace zov::view {

class BoxEdgeIndex {
public:
    /* The box whose left edge (mode 1) or top edge (mode 2) lies within the tolerance of the
       point, moving the point onto it; null, the point unchanged, when none. The answer is
       jpatcher_snappointtoobject's over all the patcher's boxes with none excluded: the same
       box, the same point, the same choice among equals. */
    t_object *snap(t_jpatcher *patcher, t_object *view, double *px, double *py, double tolerance, long mode);
    /* A box changed: the next snap takes the edges again. The list's stamp, the visible
       rectangle and the view's mode are checked on every snap besides. */
    void forget();

private:
    struct Edge {
        double at;    // the edge's coordinate
        long order;   // the box's place in the patcher's list
        t_object *box;
        t_rect rect;
    };
    bool current(t_jpatcher *patcher, t_object *view, bool presentation, bool clipped, const t_rect &visible) const;
    void take(t_jpatcher *patcher, bool presentation, bool clipped, const t_rect &visible);

    std::vector<Edge> lefts, tops;
    bool taken = false;
    t_jpatcher *patcherTaken = nullptr;
    t_object *viewTaken = nullptr;
    t_atom_long stampTaken = 0;
    t_atom_long countTaken = 0;
    bool presentationTaken = false, clippedTaken = false;
    t_rect visibleTaken{};
};

} // namespace zov::view

#endif

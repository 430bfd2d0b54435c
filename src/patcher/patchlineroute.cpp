/* "route" on a cord: right-angled midpoints that lead the cord around the other boxes of its
   patcher, found by a four-way A* search over 3-by-3-pixel cells (astar.cpp). A step costs
   more at a turn, inside a box, near one (a margin of 10 pixels) and left of or above the
   patcher's origin; a search that runs past 1,500 milliseconds leaves the cord the plain
   "lineup" shape.

   The boxes stand in two toolkit rectangle lists (boxes, and boxes grown by the margin), which
   the search asks once for every cell it reaches; a coarse tile index over the same rectangles
   keeps that question short in a patcher of thousands of boxes. A cord whose ends are not
   finite or lie beyond 2^20 pixels gets "lineup" without a search: its cells would not fit the
   search's keys and no patcher is that large. */
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "box/boxaccessors.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/astar.h"
#include "patcher/patcher.h"
#include "patcher/patchlinegeometry.h"
#include "patcher/patchlineinternal.h"
#include "patcher/patchlineroute.h"
#include "patcher/patcherrecord.h"

namespace zov::patcher {

namespace {

constexpr int kCell = 3;
constexpr int kMargin = 10;
constexpr t_atom_long kTimeLimit = 1500;
constexpr double kFarthest = 1048576.0; // 2^20
constexpr int kTile = 48; // a multiple of the cell: a cell lies in one tile
// A rectangle covering more tiles than this is checked for every cell instead of indexed.
constexpr int64_t kMostTiles = 4096;

/* Rectangles with a tile index: whether a cell intersects any of them. */
class Obstacles {
public:
    void add(juce::Rectangle<int> r)
    {
        list_.addWithoutMerging(r);
        const int index = list_.getNumRectangles() - 1;
        if (r.isEmpty())
            return;
        const int64_t x0 = tileOf(r.getX()), x1 = tileOf(r.getRight() - 1);
        const int64_t y0 = tileOf(r.getY()), y1 = tileOf(r.getBottom() - 1);
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMostTiles) {
            large_.push_back(index);
            return;
        }
        for (int64_t ty = y0; ty <= y1; ++ty)
            for (int64_t tx = x0; tx <= x1; ++tx)
                tiles_[key(tx, ty)].push_back(index);
    }
    bool intersects(juce::Rectangle<int> cell) const
    {
        for (int i : large_)
            if (list_.getRectangle(i).intersects(cell))
                return true;
        for (int64_t ty = tileOf(cell.getY()); ty <= tileOf(cell.getBottom() - 1); ++ty)
            for (int64_t tx = tileOf(cell.getX()); tx <= tileOf(cell.getRight() - 1); ++tx) {
                auto found = tiles_.find(key(tx, ty));
                if (found != tiles_.end())
                    for (int i : found->second)
                        if (list_.getRectangle(i).intersects(cell))
                            return true;
            }
        return false;
    }

private:
    static int64_t tileOf(int v) { return v >= 0 ? v / kTile : -((-static_cast<int64_t>(v) + kTile - 1) / kTile); }
    static uint64_t key(int64_t tx, int64_t ty)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(ty)) << 32) | static_cast<uint32_t>(tx);
    }
    juce::RectangleList<int> list_;
    std::unordered_map<uint64_t, std::vector<int>> tiles_;
    std::vector<int> large_;
};

/* What a cord holds while it routes. */
struct RoutingData {
    Obstacles boxes;
    Obstacles margins;
    std::vector<t_object *> patcherBoxes;
};

juce::Rectangle<int> truncated(const t_rect &r)
{
    auto clampInt = [](double v) {
        if (!(v > -2147483648.0))
            return std::numeric_limits<int>::min();
        if (!(v < 2147483647.0))
            return std::numeric_limits<int>::max();
        return static_cast<int>(v);
    };
    return {clampInt(r.x), clampInt(r.y), clampInt(r.width), clampInt(r.height)};
}

bool contains(const t_rect &outer, const t_rect &inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

/* Every box but one that holds the source or the destination box (a panel behind both). */
void buildObstacles(t_jpatchline *x, RoutingData &data)
{
    t_object *source = reinterpret_cast<t_object *>(x->box1);
    t_object *destination = reinterpret_cast<t_object *>(x->box2);
    t_rect sourceRect{}, destinationRect{};
    jbox_get_patching_rect(source, &sourceRect);
    jbox_get_patching_rect(destination, &destinationRect);
    for (t_object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(b))
        data.patcherBoxes.push_back(b);
    for (t_object *b : data.patcherBoxes) {
        t_rect r{};
        if (jbox_get_patching_rect(b, &r) != ZOV_ERR_NONE || !std::isfinite(r.x) || !std::isfinite(r.y) ||
            !std::isfinite(r.width) || !std::isfinite(r.height))
            continue;
        if ((b != source && contains(r, sourceRect)) || (b != destination && contains(r, destinationRect)))
            continue;
        const juce::Rectangle<int> box = truncated(r);
        data.boxes.add(box);
        const int w = std::max(0, box.getWidth() + 2 * kMargin), h = std::max(0, box.getHeight() + 2 * kMargin);
        data.margins.add({box.getX() - kMargin, box.getY() - kMargin, w, h});
    }
}

bool usable(double v) { return std::isfinite(v) && std::fabs(v) <= kFarthest; }

int directionOf(t_atom_long dx, t_atom_long dy) { return static_cast<int>((dx > 0) - (dx < 0)) * 3 + ((dy > 0) - (dy < 0)); }

/* The path reduced to its turning cells, in pixels, with the cord's own ends' x. */
std::vector<t_pt> turningPoints(const t_atom_long *cells, t_atom_long count, double sx, double ex)
{
    std::vector<std::pair<t_atom_long, t_atom_long>> path;
    for (t_atom_long i = 0; i < count; ++i)
        path.emplace_back(cells[2 * i], cells[2 * i + 1]);
    if (path.size() == 1)
        path.push_back(path.front());
    std::vector<t_pt> kept{{static_cast<double>(path.front().first * kCell), static_cast<double>(path.front().second * kCell)}};
    for (size_t i = 1; i + 1 < path.size(); ++i) {
        const int before = directionOf(path[i].first - path[i - 1].first, path[i].second - path[i - 1].second);
        const int after = directionOf(path[i + 1].first - path[i].first, path[i + 1].second - path[i].second);
        if (before != after)
            kept.push_back({static_cast<double>(path[i].first * kCell), static_cast<double>(path[i].second * kCell)});
    }
    kept.push_back({static_cast<double>(path.back().first * kCell), static_cast<double>(path.back().second * kCell)});
    if (kept.size() == 2) {
        kept[1].y = kept[0].y;
    } else {
        if (kept.back().x == kept[kept.size() - 2].x)
            kept.pop_back();
        if (kept.size() >= 2 && kept[1].x == kept[0].x)
            kept.erase(kept.begin());
    }
    kept.front().x = sx;
    kept.back().x = ex;
    return kept;
}

t_atom_long movementCost(t_jpatchline *x, t_astar *search, t_astarnode *from, t_atom_long cx, t_atom_long cy,
                         t_atom_long direction)
{
    t_atom_long cost = astar_movementcost(search, from, cx, cy, direction);
    if (from && direction != from->direction)
        cost *= 2;
    auto *data = static_cast<RoutingData *>(x->routing);
    if (cx < 0 || cy < 0)
        return cost * 10;
    if (!data)
        return cost;
    const juce::Rectangle<int> cell(static_cast<int>(cx * kCell), static_cast<int>(cy * kCell), kCell, kCell);
    if (data->boxes.intersects(cell))
        return cost * 50;
    if (data->margins.intersects(cell))
        return cost * 2;
    return cost;
}

t_zov_err routeMessage(t_jpatchline *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    const long result = jpatchline_route(x);
    if (rv)
        atom_setlong(rv, result);
    return ZOV_ERR_NONE;
}

} // namespace

void addRouteMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&routeMessage), "route", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&movementCost), "movementcost", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::patcher

using namespace zov::patcher;

extern "C" {

t_atom_long jpatchline_movementcost(t_jpatchline *x, t_astar *search, t_astarnode *from, t_atom_long cx, t_atom_long cy,
                                    t_atom_long direction)
{
    return x ? movementCost(x, search, from, cx, cy, direction) : 0;
}

long jpatchline_route(t_jpatchline *x)
{
    if (!x || !x->patcher || !x->box1 || !x->box2)
        return -1;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    if (jpatchline_getstartpoint(x, &sx, &sy) != ZOV_ERR_NONE || jpatchline_getendpoint(x, &ex, &ey) != ZOV_ERR_NONE)
        return -1;
    if (!usable(sx) || !usable(sy) || !usable(ex) || !usable(ey)) {
        jpatchline_lineup(x);
        return -1;
    }
    const auto cellOf = [](double v) { return static_cast<t_atom_long>(static_cast<t_atom_long>(v) / kCell); };
    RoutingData data;
    buildObstacles(x, data);
    x->routing = &data;
    t_astar *search = astar_new(&x->ob, kTimeLimit);
    if (!search) {
        x->routing = nullptr;
        return -1;
    }
    search->fourway = 1;
    const t_atom_long result = astar_process(search, cellOf(sx), cellOf(sy) + 1, cellOf(ex), cellOf(ey) - 1);
    t_atom_long count = 0;
    t_atom_long *cells = nullptr;
    if (result == 0)
        astar_getpath(search, &count, &cells);
    x->routing = nullptr;
    astar_free(search);
    if (result != 0 || count == 0) {
        if (cells)
            sysmem_freeptr(cells);
        jpatchline_lineup(x);
        return -1;
    }
    const std::vector<t_pt> points = turningPoints(cells, count, sx, ex);
    sysmem_freeptr(cells);
    std::vector<t_atom> atoms;
    for (const t_pt &p : points) {
        atoms.push_back(zov::floatAtom(p.x));
        atoms.push_back(zov::floatAtom(p.y));
    }
    object_attr_setvalueof(x, gensym("midpoints"), static_cast<long>(atoms.size()), atoms.data());
    return 0;
}

} // extern "C"

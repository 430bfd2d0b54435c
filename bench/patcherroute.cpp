/* One cord routed across a patcher of 1,000 boxes (40 columns of 25, 20 x 12 each, 11 pixels
   apart across and 18 down), from a box above the grid to a box below it: "ZovRoute" is the
   cord's "route" (its obstacle lists built, the four-way search, the midpoints set),
   "BoostAstar" Boost.Graph's astar_search over a grid graph of the same 3-pixel cells around
   the patcher, with the same step costs (10 an axis step, times 50 inside a box, 2 within 10
   pixels of one, 10 left of or above the origin) and the same estimate (10 per cell of
   Manhattan distance), its cost per cell rasterised from the boxes each run. Boost's search
   leaves out the cord's doubled cost at a turn, which its per-vertex graph cannot express
   without a vertex per direction. */
#include <benchmark/benchmark.h>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/grid_graph.hpp>
#include <boost/property_map/function_property_map.hpp>

#include <cmath>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "box/boxaccessors.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchline.h"
#include "patcher/patchlinegeometry.h"
#include "patcherlayers.h"
#include "portboxclass.h"

namespace {

constexpr int kColumns = 40, kRows = 25, kBoxW = 20, kBoxH = 12, kCellW = 31, kCellH = 30, kTop = 60;
constexpr int kCell = 3, kMargin = 10, kBorder = 30; // cells of Boost's grid beyond the boxes

struct World {
    World()
    {
        if (zovbench::startPatcherLayers())
            class_register(gensym("box"), zovbench::makePortBoxClass("benchroutebox"));
        patcher = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
        for (int i = 0; i < kColumns * kRows; ++i)
            zovbench::newPortBox(patcher, (i % kColumns) * kCellW + 5, kTop + (i / kColumns) * kCellH, kBoxW, kBoxH);
        t_jbox *from = zovbench::newPortBox(patcher, 600, 5, kBoxW, kBoxH);
        t_jbox *to = zovbench::newPortBox(patcher, 160, kTop + kRows * kCellH + 40, kBoxW, kBoxH);
        cord = reinterpret_cast<t_jpatchline *>(zovbench::connectPortBoxes(patcher, from, to));
        for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b)) {
            t_rect r{};
            jbox_get_patching_rect(b, &r);
            rects.push_back(r);
        }
        double sx = 0, sy = 0, ex = 0, ey = 0;
        jpatchline_getstartpoint(cord, &sx, &sy);
        jpatchline_getendpoint(cord, &ex, &ey);
        start = {static_cast<long>(sx) / kCell, static_cast<long>(sy) / kCell + 1};
        goal = {static_cast<long>(ex) / kCell, static_cast<long>(ey) / kCell - 1};
    }
    t_jpatcher *patcher = nullptr;
    t_jpatchline *cord = nullptr;
    std::vector<t_rect> rects;
    std::array<long, 2> start{}, goal{};
};

World &world()
{
    static World w;
    return w;
}

void ZovRoute(benchmark::State &state)
{
    World &w = world();
    long result = 0;
    for (auto _ : state)
        result |= jpatchline_route(w.cord);
    if (result != 0 || !w.cord->midpoints || w.cord->midpoints->count < 2)
        state.SkipWithError("no route found");
    state.counters["boxes"] = double(w.rects.size());
    state.counters["midpoints"] = double(w.cord->midpoints ? w.cord->midpoints->count : 0);
}
BENCHMARK(ZovRoute)->Unit(benchmark::kMillisecond);

using Grid = boost::grid_graph<2>;
using Vertex = boost::graph_traits<Grid>::vertex_descriptor;
using Edge = boost::graph_traits<Grid>::edge_descriptor;

struct Found {};

struct StopAtGoal : boost::default_astar_visitor {
    Vertex goal;
    explicit StopAtGoal(Vertex g) : goal(g) {}
    void examine_vertex(Vertex u, const Grid &) const
    {
        if (u == goal)
            throw Found();
    }
};

struct Manhattan : boost::astar_heuristic<Grid, double> {
    Vertex goal;
    explicit Manhattan(Vertex g) : goal(g) {}
    double operator()(Vertex v) const
    {
        auto d = [](std::size_t a, std::size_t b) { return double(a > b ? a - b : b - a); };
        return 10.0 * (d(v[0], goal[0]) + d(v[1], goal[1]));
    }
};

long floorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

/* The cost factor of every cell of the grid, whose cell (0, 0) is the patcher's cell origin. */
void rasterise(const World &w, long originX, long originY, long width, long height, std::vector<uint8_t> &factor)
{
    factor.assign(size_t(width * height), 1);
    auto mark = [&](double x, double y, double rw, double rh, uint8_t f) {
        const long x0 = std::max(0L, floorDiv(long(x) - kCell, kCell) + 1 - originX);
        const long x1 = std::min(width - 1, floorDiv(long(x + rw) + kCell - 1, kCell) - 1 - originX);
        const long y0 = std::max(0L, floorDiv(long(y) - kCell, kCell) + 1 - originY);
        const long y1 = std::min(height - 1, floorDiv(long(y + rh) + kCell - 1, kCell) - 1 - originY);
        for (long cy = y0; cy <= y1; ++cy)
            for (long cx = x0; cx <= x1; ++cx)
                factor[size_t(cy * width + cx)] = std::max(factor[size_t(cy * width + cx)], f);
    };
    for (const t_rect &r : w.rects)
        mark(r.x - kMargin, r.y - kMargin, r.width + 2 * kMargin, r.height + 2 * kMargin, 2);
    for (const t_rect &r : w.rects)
        mark(r.x, r.y, r.width, r.height, 50);
    for (long cy = 0; cy < height; ++cy)
        for (long cx = 0; cx < width; ++cx)
            if (cx + originX < 0 || cy + originY < 0)
                factor[size_t(cy * width + cx)] = 10;
}

void BoostAstar(benchmark::State &state)
{
    World &w = world();
    double right = 0, bottom = 0;
    for (const t_rect &r : w.rects)
        right = std::max(right, r.x + r.width), bottom = std::max(bottom, r.y + r.height);
    const long originX = -kBorder, originY = -kBorder;
    const long width = long(right) / kCell + 2 * kBorder, height = long(bottom) / kCell + 2 * kBorder;
    const boost::array<std::size_t, 2> lengths{{std::size_t(width), std::size_t(height)}};
    Grid g(lengths);
    const Vertex start{{std::size_t(w.start[0] - originX), std::size_t(w.start[1] - originY)}};
    const Vertex goal{{std::size_t(w.goal[0] - originX), std::size_t(w.goal[1] - originY)}};
    auto index = get(boost::vertex_index, g);
    const std::size_t n = num_vertices(g);
    std::vector<uint8_t> factor;
    std::vector<double> distance(n), rank(n);
    std::vector<Vertex> predecessor(n);
    std::vector<boost::default_color_type> colour(n);
    bool reached = true;
    for (auto _ : state) {
        rasterise(w, originX, originY, width, height, factor);
        auto weight = boost::make_function_property_map<Edge, double>([&](const Edge &e) {
            const Vertex t = target(e, g);
            return 10.0 * factor[t[1] * std::size_t(width) + t[0]];
        });
        try {
            boost::astar_search(g, start, Manhattan(goal),
                                boost::visitor(StopAtGoal(goal))
                                    .weight_map(weight)
                                    .predecessor_map(boost::make_iterator_property_map(predecessor.begin(), index))
                                    .distance_map(boost::make_iterator_property_map(distance.begin(), index))
                                    .rank_map(boost::make_iterator_property_map(rank.begin(), index))
                                    .color_map(boost::make_iterator_property_map(colour.begin(), index)));
            reached = false;
        } catch (const Found &) {
        }
    }
    if (!reached)
        state.SkipWithError("goal not reached");
    state.counters["cells"] = double(n);
}
BENCHMARK(BoostAstar)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

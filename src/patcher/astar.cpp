/* The A* search ("astar", with its nodes "astarnode", both in "nobox").

   The open set is a binary heap ordered by total cost and, among equal totals, by the newest
   insertion first: the order a sorted list gives when each node goes before the first one of
   equal or greater total, without the list's linear insertion. A node whose cost is lowered is
   inserted again with a new stamp and its older heap entry is skipped when it comes up. One
   open-addressing table keyed by cell holds every node with its state (open or closed), so a
   cell is open or closed, never both, and is never reopened once closed.

   Cells are keyed on unsigned 64 bits (x and y each on 32), so distant cells never share a key.
   Nodes are records kept in the search's pool, not live objects: they go with the search. */
#include "patcher/astar.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <atomic>
#include <mutex>
#include <queue>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "kernel/dispatch.h"
#include "object/objects.h"

namespace zov::patcher {

namespace {

double steadyMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

std::atomic<SearchClock> g_clock{&steadyMilliseconds};

constexpr t_atom_long kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
constexpr int kEightWay[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kFourWay[] = {1, 3, 5, 7};

uint64_t cellKey(t_atom_long x, t_atom_long y)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32) | static_cast<uint32_t>(x);
}

struct Node {
    t_astarnode n;
    uint64_t stamp; // of the node's live heap entry
    bool closed;
};

/* Cell -> node, open addressing with linear probing; grows at half full. */
class CellTable {
public:
    CellTable() : keys_(1024), nodes_(1024, nullptr) {}
    Node *find(uint64_t key) const
    {
        for (size_t i = slot(key);; i = (i + 1) & (keys_.size() - 1)) {
            if (!nodes_[i])
                return nullptr;
            if (keys_[i] == key)
                return nodes_[i];
        }
    }
    void insert(uint64_t key, Node *node)
    {
        if (2 * (used_ + 1) > keys_.size())
            grow();
        place(key, node);
    }

private:
    size_t slot(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (keys_.size() - 1); }
    void place(uint64_t key, Node *node)
    {
        size_t i = slot(key);
        while (nodes_[i] && keys_[i] != key)
            i = (i + 1) & (keys_.size() - 1);
        if (!nodes_[i])
            ++used_;
        keys_[i] = key;
        nodes_[i] = node;
    }
    void grow()
    {
        std::vector<uint64_t> keys(keys_.size() * 2);
        std::vector<Node *> nodes(keys_.size() * 2, nullptr);
        keys.swap(keys_);
        nodes.swap(nodes_);
        used_ = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (nodes[i])
                place(keys[i], nodes[i]);
    }
    std::vector<uint64_t> keys_;
    std::vector<Node *> nodes_;
    size_t used_ = 0;
};

struct Entry {
    t_atom_long f;
    uint64_t stamp;
    Node *node;
};

/* The heap's top is the smallest total, and of equal totals the newest entry. */
struct Later {
    bool operator()(const Entry &a, const Entry &b) const { return a.f != b.f ? a.f > b.f : a.stamp < b.stamp; }
};

struct Search {
    std::priority_queue<Entry, std::vector<Entry>, Later> open;
    CellTable cells;
    std::deque<Node> pool;
    uint64_t stamps = 0;
    Node *reached = nullptr;

    Node *make()
    {
        pool.emplace_back();
        Node *node = &pool.back();
        std::memset(node, 0, sizeof *node);
        return node;
    }
    void push(Node *node)
    {
        node->stamp = ++stamps;
        open.push({node->n.f, node->stamp, node});
    }
    /* The first live open node, taken out of the open set; null when none is left. */
    Node *take()
    {
        while (!open.empty()) {
            Entry e = open.top();
            open.pop();
            if (!e.node->closed && e.node->stamp == e.stamp)
                return e.node;
        }
        return nullptr;
    }
};

Search *searchOf(t_astar *x) { return static_cast<Search *>(x->openlist); }

t_class *g_searchClass = nullptr;
t_class *g_nodeClass = nullptr;

void searchFree(t_astar *x)
{
    delete searchOf(x);
    x->openlist = x->opentable = x->closedtable = nullptr;
}

void registerClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_searchClass = class_new("astar", nullptr, zov::asMethod(&searchFree), sizeof(t_astar), nullptr, 0);
        class_register(gensym("nobox"), g_searchClass);
        g_nodeClass = class_new("astarnode", nullptr, nullptr, sizeof(t_astarnode), nullptr, 0);
        class_register(gensym("nobox"), g_nodeClass);
    });
}

} // namespace

SearchClock setSearchClock(SearchClock now) { return g_clock.exchange(now ? now : &steadyMilliseconds); }

} // namespace zov::patcher

using namespace zov::patcher;

extern "C" {

t_atom_long astar_movementcost(t_astar *, t_astarnode *from, t_atom_long cx, t_atom_long cy, t_atom_long)
{
    if (!from)
        return 0;
    const t_atom_long dx = std::llabs(from->x - cx), dy = std::llabs(from->y - cy);
    return dx == dy ? 14 * dx : 10 * (dx + dy);
}

t_atom_long astar_heuristiccost(t_astar *x, t_atom_long cx, t_atom_long cy)
{
    return x ? 10 * (std::llabs(cx - x->goalx) + std::llabs(cy - x->goaly)) : 0;
}

t_astar *astar_new(t_object *owner, t_atom_long timelimit)
{
    registerClasses();
    auto *x = static_cast<t_astar *>(object_alloc(g_searchClass));
    if (!x)
        return nullptr;
    x->owner = owner;
    x->openlist = new Search;
    x->opentable = x->closedtable = x->openlist;
    x->startx = x->starty = x->goalx = x->goaly = 0;
    x->fourway = 0;
    x->timelimit = timelimit;
    return x;
}

void astar_free(t_astar *x)
{
    if (x)
        object_free(x);
}

t_atom_long astar_process(t_astar *x, t_atom_long startx, t_atom_long starty, t_atom_long goalx, t_atom_long goaly)
{
    if (!x || !searchOf(x))
        return -1;
    const SearchClock now = g_clock.load();
    const double deadline = now() + static_cast<double>(x->timelimit);
    t_astar_movementcostfn stepCost = nullptr;
    t_astar_heuristiccostfn estimate = nullptr;
    if (x->owner) {
        if (method m = zgetfn(x->owner, gensym("movementcost")))
            stepCost = reinterpret_cast<t_astar_movementcostfn>(reinterpret_cast<void (*)()>(m));
        if (method m = zgetfn(x->owner, gensym("heuristiccost")))
            estimate = reinterpret_cast<t_astar_heuristiccostfn>(reinterpret_cast<void (*)()>(m));
    }
    x->startx = startx, x->starty = starty, x->goalx = goalx, x->goaly = goaly;
    delete searchOf(x);
    auto *s = new Search;
    x->openlist = x->opentable = x->closedtable = s;

    Node *start = s->make();
    start->n.x = startx, start->n.y = starty;
    s->cells.insert(cellKey(startx, starty), start);
    s->push(start);
    const int *directions = x->fourway ? kFourWay : kEightWay;
    const int directionCount = x->fourway ? 4 : 8;
    for (;;) {
        Node *node = s->take();
        if (!node || now() > deadline)
            return -1;
        node->closed = true;
        if (node->n.x == goalx && node->n.y == goaly) {
            s->reached = node;
            return 0;
        }
        for (int k = 0; k < directionCount; ++k) {
            const int d = directions[k];
            const t_atom_long cx = node->n.x + kOffsets[d][0], cy = node->n.y + kOffsets[d][1];
            const uint64_t key = cellKey(cx, cy);
            Node *seen = s->cells.find(key);
            if (seen && seen->closed)
                continue;
            t_atom_long g = node->n.g;
            if (cx != goalx || cy != goaly)
                g += stepCost ? stepCost(x->owner, x, &node->n, cx, cy, d) : astar_movementcost(x, &node->n, cx, cy, d);
            if (seen && g >= seen->n.g)
                continue;
            Node *next = seen ? seen : s->make();
            if (!seen)
                s->cells.insert(key, next);
            next->n.g = g;
            next->n.h = estimate ? estimate(x->owner, x, cx, cy) : astar_heuristiccost(x, cx, cy);
            next->n.f = g + next->n.h;
            next->n.parent = &node->n;
            next->n.direction = d;
            next->n.x = cx, next->n.y = cy;
            s->push(next);
        }
    }
}

void astar_getpath(t_astar *x, t_atom_long *count, t_atom_long **cells)
{
    if (count)
        *count = 0;
    if (cells)
        *cells = nullptr;
    Search *s = x ? searchOf(x) : nullptr;
    if (!s || !s->reached || !count || !cells)
        return;
    t_atom_long n = 0;
    for (t_astarnode *p = &s->reached->n; p; p = p->parent)
        ++n;
    auto *out = reinterpret_cast<t_atom_long *>(sysmem_newptr(static_cast<t_ptr_uint>(2 * n) * sizeof(t_atom_long)));
    if (!out)
        return;
    t_atom_long i = n;
    for (t_astarnode *p = &s->reached->n; p; p = p->parent) {
        --i;
        out[2 * i] = p->x;
        out[2 * i + 1] = p->y;
    }
    *count = n;
    *cells = out;
}

} // extern "C"

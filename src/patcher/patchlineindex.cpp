/* The cord-end index: for each patcher, the cords that end at each box. Loading a large
   patcher, removing a box and refusing a second cord with the same ends then cost the box's
   own cords, never a walk of the whole cord list. */
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "box/jbox.h"
#include "patcher/patchline.h"

namespace {

using BoxLines = std::unordered_map<const t_object *, std::vector<t_jpatchline *>>;

/* Kept beside the patchers, like the id maps: a patcher's entry goes when its last cord
   leaves. */
std::mutex g_indexLock; // guards g_index
std::unordered_map<const t_jpatcher *, BoxLines> g_index;

t_object *indexAsObject(struct _jbox *b) { return reinterpret_cast<t_object *>(b); }

void add(BoxLines &lines, t_object *box, t_jpatchline *line)
{
    if (box)
        lines[box].push_back(line);
}

void drop(BoxLines &lines, t_object *box, t_jpatchline *line)
{
    auto found = box ? lines.find(box) : lines.end();
    if (found == lines.end())
        return;
    std::vector<t_jpatchline *> &v = found->second;
    v.erase(std::remove(v.begin(), v.end(), line), v.end());
    if (v.empty())
        lines.erase(found);
}

} // namespace

namespace zov::patcher {

void indexLine(t_jpatcher *x, t_jpatchline *line)
{
    if (!x || !line || line->indexed)
        return;
    std::lock_guard<std::mutex> hold(g_indexLock);
    BoxLines &lines = g_index[x];
    add(lines, indexAsObject(line->box1), line);
    if (line->box2 != line->box1)
        add(lines, indexAsObject(line->box2), line);
    line->indexed = 1;
}

void indexLineEnd(t_jpatcher *x, t_jpatchline *line, struct _jbox *box)
{
    if (!x || !line || !line->indexed || !box)
        return;
    std::lock_guard<std::mutex> hold(g_indexLock);
    add(g_index[x], indexAsObject(box), line);
}

void unindexLine(t_jpatcher *x, t_jpatchline *line)
{
    if (!x || !line || !line->indexed)
        return;
    std::lock_guard<std::mutex> hold(g_indexLock);
    line->indexed = 0;
    auto found = g_index.find(x);
    if (found == g_index.end())
        return;
    drop(found->second, indexAsObject(line->box1), line);
    drop(found->second, indexAsObject(line->box2), line);
    if (found->second.empty())
        g_index.erase(found);
}

std::vector<t_jpatchline *> linesOfBox(t_jpatcher *x, t_object *box)
{
    std::lock_guard<std::mutex> hold(g_indexLock);
    auto found = g_index.find(x);
    if (found == g_index.end())
        return {};
    auto lines = found->second.find(box);
    return lines == found->second.end() ? std::vector<t_jpatchline *>{} : lines->second;
}

t_jpatchline *lineWithEnds(t_jpatcher *x, t_object *source, long outlet, t_object *destination, long inlet)
{
    if (!source)
        return nullptr;
    std::lock_guard<std::mutex> hold(g_indexLock);
    auto found = g_index.find(x);
    if (found == g_index.end())
        return nullptr;
    auto lines = found->second.find(source);
    if (lines == found->second.end())
        return nullptr;
    // The newest first, as the cord list holds them.
    for (auto it = lines->second.rbegin(); it != lines->second.rend(); ++it) {
        t_jpatchline *l = *it;
        if (indexAsObject(l->box1) == source && l->outletnum == outlet && indexAsObject(l->box2) == destination &&
            l->inletnum == inlet)
            return l;
    }
    return nullptr;
}

} // namespace zov::patcher

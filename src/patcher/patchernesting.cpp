/* The walks that recurse through the patcher tree (freeing, iterating, saving, loadbang) take a
   stack frame a level, so the tree's depth is what bounds them. Construction bounds the depth
   of what a file makes (zov::files::PatcherNesting), but old text builds trees from the inside
   out: each "#N vpatcher" is made at the top and taken into a box only once its own boxes are
   made, where construction never sees the whole depth. So every box that takes a patcher in
   asks here first, and the tree never grows deeper than construction allows, nor round into
   itself (a pasted "vpatcher" box line would otherwise take the very patcher pasted into). */
#include "patcher/patchernesting.h"

#include <algorithm>

#include "files/loaderstate.h"
#include "files/patcherload.h"
#include "kernel/console.h"
#include "object/liveobjects.h"
#include "patcher/patcherrecord.h"

namespace zov::patcher {

namespace {

/* Levels of the tree from x down (x is one), counted no further than limit. */
int levelsFrom(t_jpatcher *x, int limit)
{
    int most = 1;
    if (limit <= 1)
        return most;
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && most < limit; ++i) {
        t_object *box = walk.box(i);
        t_object *o = box ? separateObject(box) : nullptr;
        if (!o)
            continue;
        long index = 0;
        while (auto *sub = static_cast<t_object *>(object_subpatcher(o, &index, nullptr)))
            if (sub != &x->ob && jpatcher_is_patcher(sub))
                most = std::max(most, 1 + levelsFrom(asPatcher(sub), limit - 1));
    }
    return most;
}

} // namespace

bool mayHoldSubpatcher(t_jpatcher *p, t_object *sub)
{
    if (!sub || !jpatcher_is_patcher(sub))
        return true;
    constexpr int most = zov::files::kMaxPatcherNesting;
    int above = 0;
    for (t_object *up = p ? &p->ob : nullptr; up && zov::live_object_contains(up) && above <= most;
         up = jpatcher_getparentpatcher(up), ++above) {
        if (up == sub) {
            error("patcher: a patcher can't be placed inside itself");
            return false;
        }
    }
    if (above >= most || levelsFrom(asPatcher(sub), most - above + 1) > most - above) {
        const char *name = zov::files::innermostLoad();
        error("patcher nesting too deep: %s", *name ? name : "patcher");
        return false;
    }
    return true;
}

} // namespace zov::patcher

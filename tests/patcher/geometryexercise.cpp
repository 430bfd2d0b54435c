/*
 * Turns a text into a patcher, puts geometry and cord queries to it and checks each answer against
 * the patcher's own lists of boxes and lines. Hit tests and snapping run twice, with the view's
 * presentation attribute off and then on, over the span of the boxes. Neighbours, closures and
 * bagging follow once, without a view. Bagging comes last because it frees cords and rebuilds
 * them. The set of boxes is gathered once at the start, so no check may add or remove a box.
 */
#include "geometryexercise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "box/jbox.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patchergeometry.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcherviews.h"
#include "patcher/patchline.h"
#include "patchertest.h"

namespace zovtest {

namespace {

using zov::patcher::listedBoxes;
using zov::patcher::listedLines;

// Twelve steps per axis, which makes 13 by 13, or 169, points for each call of checkHits.
constexpr int kGrid = 12;

// A failed ASSERT returns from the helper it stands in and not from exerciseGeometry, which goes
// on with the next check. The helpers return void because these macros require it.
void checkHits(t_jpatcher *p, t_object *view, const t_rect &span, const std::unordered_set<t_object *> &boxes)
{
    // The grid reaches 20 units beyond the span on each side. A width of 200 gives steps of 20,
    // from span.x - 20 to span.x + 220. The lower bound of 1 keeps the step positive for a
    // strongly negative width.
    const double stepX = std::max(span.width + 40, 1.0) / kGrid, stepY = std::max(span.height + 40, 1.0) / kGrid;
    for (int i = 0; i <= kGrid; ++i)
        for (int j = 0; j <= kGrid; ++j) {
            const double x = span.x - 20 + i * stepX, y = span.y - 20 + j * stepY;
            // Starts outside the valid range, so a call that leaves it unwritten fails the check
            // below.
            int32_t code = -1;
            t_object *box = nullptr;
            long index = -1;
            ASSERT_EQ(jpatcher_hittest(p, view, &code, &box, &index, x, y), 0);
            ASSERT_GE(code, 0);
            ASSERT_LE(code, 3);
            ASSERT_EQ(p->markbit, 0u);
            // Nothing was hit, so there is no box or port to check.
            if (code == 0)
                continue;
            ASSERT_TRUE(boxes.count(box)) << "a hit names a box of the patcher";
            auto *b = reinterpret_cast<t_jbox *>(box);
            if (code == 2)
                ASSERT_LT(index, jbox_numinlets(b));
            if (code == 3)
                ASSERT_LT(index, jbox_numoutlets(b));
        }
}

void checkSnaps(t_jpatcher *p, t_object *view, const t_rect &span, const std::unordered_set<t_object *> &boxes)
{
    for (long mode = 1; mode <= 6; ++mode)
        for (int i = 0; i <= 4; ++i) {
            const double x0 = span.x + span.width * i / 4, y0 = span.y + span.height * i / 4;
            double x = x0, y = y0;
            t_object *found = jpatcher_snappointtoobject(p, view, &x, &y, 0, nullptr, 8, 0, nullptr, mode);
            if (!found) {
                // Without a snap the point must come back unchanged. NaN is not equal to itself,
                // so it needs its own comparison.
                ASSERT_TRUE((x == x0 || (std::isnan(x) && std::isnan(x0))) && (y == y0 || (std::isnan(y) && std::isnan(y0))));
                continue;
            }
            ASSERT_TRUE(boxes.count(found));
            const t_rect r = zov::patcher::boxRectForView(found, view);
            // Indexed by mode, with slot 0 as filler: left, top, right, bottom, vertical middle,
            // horizontal middle. A box at 10, 20 sized 100 by 40 gives 10, 20, 110, 60, 40, 60.
            const double edges[] = {0, r.x, r.y, r.x + r.width, r.y + r.height, r.y + r.height * 0.5, r.x + r.width * 0.5};
            const bool movesX = mode == 1 || mode == 3 || mode == 6;
            ASSERT_EQ(movesX ? x : y, edges[mode]) << "mode " << mode;
            ASSERT_LE(std::fabs((movesX ? x0 : y0) - edges[mode]), 8.0) << "within the tolerance";
        }
}

void checkNeighboursAndClosure(t_jpatcher *p, const std::unordered_set<t_object *> &boxes)
{
    for (t_object *box : listedBoxes(p)) {
        long count = 0;
        t_atom *atoms = nullptr;
        jpatcher_getneighbors(p, box, 1, 3, nullptr, &count, &atoms);
        ASSERT_LE(count, 3);
        for (long i = 0; i < count; ++i) {
            auto *n = static_cast<t_object *>(atom_getobj(atoms + i));
            ASSERT_TRUE(boxes.count(n) && n != box);
        }
        if (atoms)
            sysmem_freeptr(atoms);
        t_atom start = zov::objectAtom(box);
        count = 0;
        atoms = nullptr;
        jpatcher_findconnected(p, 1, &start, &count, &atoms);
        std::unordered_set<t_object *> closure;
        for (long i = 0; i < count; ++i)
            closure.insert(static_cast<t_object *>(atom_getobj(atoms + i)));
        if (atoms)
            sysmem_freeptr(atoms);
        // Checked only when the patcher has cords; without them the result need not contain the
        // start.
        if (p->lines && linklist_getsize(p->lines) > 0)
            ASSERT_TRUE(closure.count(box)) << "a closure holds its start";
        // The rule runs one way: if box1 is in the closure, box2 must be too, while box2 alone
        // says nothing about box1.
        for (t_jpatchline *line : listedLines(p))
            if (line->box1 && closure.count(&line->box1->b_ob))
                ASSERT_TRUE(line->box2 && closure.count(&line->box2->b_ob)) << "and what its boxes feed";
        // The query must leave the scratch field of each box at zero.
        for (t_object *o : listedBoxes(p))
            ASSERT_EQ(reinterpret_cast<t_jbox *>(o)->b_temp, 0u);
    }
}

void checkBagging(t_jpatcher *p)
{
    for (t_object *box : listedBoxes(p)) {
        const long before = p->lines ? static_cast<long>(linklist_getsize(p->lines)) : 0;
        long count = 0;
        t_atom *bag = nullptr;
        ASSERT_EQ(jpatcher_baglines(p, box, &count, &bag), ZOV_ERR_NONE);
        // Copied before any cord is freed, since freeing changes the patcher's line list.
        const std::vector<t_jpatchline *> own = zov::patcher::linesOfBox(p, box);
        ASSERT_EQ(static_cast<size_t>(count), own.size()) << "one dictionary per cord of the box";
        for (t_jpatchline *line : own)
            object_free(line);
        if (count > 0)
            ASSERT_EQ(jpatcher_restorelines(p, count, bag), ZOV_ERR_NONE);
        const long after = p->lines ? static_cast<long>(linklist_getsize(p->lines)) : 0;
        ASSERT_EQ(after, before) << "the bag gives every cord back";
        // The caller owns the dictionaries as well as the array holding them, and they go after
        // the restore has read them.
        for (long i = 0; i < count; ++i)
            object_free(atom_getobj(bag + i));
        if (bag)
            sysmem_freeptr(bag);
        // The place where each cord of the box would be routed around the others, once cords
        // answer "route".
    }
}

} // namespace

void exerciseGeometry(const std::string &text)
{
    t_jpatcher *p = patcherFromJson(text);
    // Text that yields no patcher is an accepted outcome, not a failure.
    if (!p)
        return;
    std::unordered_set<t_object *> boxes;
    for (t_object *box : listedBoxes(p))
        boxes.insert(box);
    t_atom a = zov::objectAtom(p);
    auto *view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 1, &a));
    for (long presentation = 0; presentation <= 1; ++presentation) {
        if (view)
            object_attr_setlong(view, gensym("presentation"), presentation);
        t_rect span{};
        ASSERT_EQ(jpatcher_boxspan(p, view, 0, nullptr, &span), ZOV_ERR_NONE);
        // Extreme boxes would make the grid useless: a width of 2000000 means steps of 166670.
        // Such spans, and those that are not finite, give way to a 400 by 400 square at the
        // origin.
        if (!std::isfinite(span.x) || !std::isfinite(span.y) || !std::isfinite(span.width) ||
            !std::isfinite(span.height) || std::fabs(span.width) > 1e6 || std::fabs(span.height) > 1e6)
            span = {0, 0, 400, 400};
        if (view)
            checkHits(p, view, span, boxes);
        checkSnaps(p, view, span, boxes);
    }
    checkNeighboursAndClosure(p, boxes);
    checkBagging(p);
    object_free(p);
    runQueues();
}

} // namespace zovtest

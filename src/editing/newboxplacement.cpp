/* What the after-work does with new boxes beyond placing them: moving them right past the
   boxes they would cover (bit 32), and connecting them to what was selected before they were
   made (bit 1024): to one box above or below it, to several boxes by height, or into one
   selected cord, which the new box splits. */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "editing/controllerinternal.h"
#include "editing/editingseams.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"

using namespace zov::editing;

namespace {

using zov::sym;

/* The collision search gives up once the boxes would move further than this. */
constexpr double kCollisionGiveUp = 500;

bool overlaps(const t_rect &a, const t_rect &b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::vector<t_object *> othersThan(t_jpatchercontroller *x, const std::vector<t_object *> &made)
{
    std::vector<t_object *> others;
    long n = 0;
    t_atom *all = nullptr;
    if (jpatcher_getboxes(x->patcher, &n, &all) != ZOV_ERR_NONE)
        return others;
    for (long i = 0; i < n; ++i) {
        auto *b = static_cast<t_object *>(atom_getobj(all + i));
        if (b && std::find(made.begin(), made.end(), b) == made.end())
            others.push_back(b);
    }
    sysmem_freeptr(all);
    return others;
}

void moveBy(t_jpatchercontroller *x, const std::vector<t_object *> &boxes, t_symbol *kind, double dx, double dy)
{
    std::vector<t_atom> atoms = atomsOf(boxes);
    jpatchercontroller_moveboxes(&x->ob, static_cast<long>(atoms.size()), atoms.data(), kind, dx, dy);
}

/* The horizontal centre of a port in canvas units; NaN when the box has no such port. */
double portCentre(t_object *box, long index, bool outlet)
{
    t_rect r = {0, 0, 0, 0};
    if (jbox_ioplacement(reinterpret_cast<t_jbox *>(box), nullptr, index, &r, nullptr, outlet ? 1 : 0) != ZOV_ERR_NONE)
        return NAN;
    return rectOf(box, sym("patching_rect")).x + r.x + r.width / 2;
}

/* The port of the box nearest to x along its edge; -1 without ports. */
long nearestPort(t_object *box, double x, bool outlet)
{
    auto *b = reinterpret_cast<t_jbox *>(box);
    const long n = outlet ? jbox_numoutlets(b) : jbox_numinlets(b);
    long best = -1;
    double distance = HUGE_VAL;
    for (long i = 0; i < n; ++i) {
        const double d = std::fabs(portCentre(box, i, outlet) - x);
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

void connect(t_jpatchercontroller *x, t_object *from, long outlet, t_object *to, long inlet)
{
    if (outlet >= 0 && inlet >= 0)
        jpatcher_connectobj(x->patcher, from, outlet, to, inlet, 0, 0, 0);
}

/* One box selected, the mouse deciding: above the box's middle the new box goes above it and
   feeds the inlet nearest the mouse; else it goes below, fed by the nearest outlet. */
void connectByMouse(t_jpatchercontroller *x, t_object *view, t_object *selected, t_object *made, t_pt mouse)
{
    t_symbol *kind = sym("patching_rect");
    const t_rect s = rectOf(selected, kind);
    t_rect r = rectOf(made, kind);
    if (mouse.y < s.y + s.height / 2) {
        const long inlet = nearestPort(selected, mouse.x, false);
        if (r.height == 0)
            r.height = 25;
        r.y = s.y - r.height - 10;
        const double along = (portCentre(selected, inlet, false) - s.x) - (portCentre(made, 0, true) - r.x);
        if (std::isfinite(along))
            r.x = s.x + along;
        jbox_set_rect_for_view(made, view, &r);
        connect(x, made, 0, selected, inlet);
    } else {
        const long outlet = nearestPort(selected, mouse.x, true);
        r.y = s.y + s.height + 10;
        const double along = (portCentre(selected, outlet, true) - s.x) - (portCentre(made, 0, false) - r.x);
        if (std::isfinite(along))
            r.x = s.x + along;
        jbox_set_rect_for_view(made, view, &r);
        connect(x, selected, outlet, made, 0);
    }
}

/* Lines up the cords among the boxes that use port 0 at either end: the box on the other end
   of an inlet other than 0 moves left, else the target moves right; a box moved for one cord
   anchors it for the others. */
void lineUpConnections(t_jpatchercontroller *x, const std::vector<t_object *> &boxes)
{
    t_symbol *kind = sym("patching_rect");
    std::vector<t_object *> anchors;
    auto anchored = [&](t_object *b) { return std::find(anchors.begin(), anchors.end(), b) != anchors.end(); };
    bool began = false;
    for (t_object *l = jpatcher_get_firstline(x->patcher); l; l = jpatchline_get_nextline(l)) {
        t_object *src = jpatchline_get_box1(l), *dst = jpatchline_get_box2(l);
        const long out = jpatchline_get_outletnum(l), in = jpatchline_get_inletnum(l);
        if (std::find(boxes.begin(), boxes.end(), src) == boxes.end() ||
            std::find(boxes.begin(), boxes.end(), dst) == boxes.end() || (out != 0 && in != 0))
            continue;
        const double d = portCentre(src, out, true) - portCentre(dst, in, false);
        if (!std::isfinite(d))
            continue;
        if (!began)
            jpatchercontroller_begintransaction_command(&x->ob, sym("lineupconnections"));
        began = true;
        if (in != 0) {
            if (!anchored(src)) {
                t_rect r = rectOf(src, kind);
                r.x -= d;
                setRect(x, src, kind, r);
            }
            anchors.push_back(dst);
        } else {
            if (!anchored(dst)) {
                t_rect r = rectOf(dst, kind);
                r.x += d;
                setRect(x, dst, kind, r);
            }
            anchors.push_back(src);
        }
    }
    if (began)
        endTransaction(x);
}

/* The new box takes the place of one selected cord: source, new box and target in a column,
   evenly spaced. */
void splitCord(t_jpatchercontroller *x, t_object *made, t_object *cord)
{
    t_object *a = jpatchline_get_box1(cord), *c = jpatchline_get_box2(cord);
    const long outlet = jpatchline_get_outletnum(cord), inlet = jpatchline_get_inletnum(cord);
    if (!a || !c || a == made || c == made)
        return;
    t_symbol *kind = sym("patching_rect");
    const double top = rectOf(a, kind).y, bottom = rectOf(c, kind).y;
    t_rect r = rectOf(made, kind);
    r.y = top + (bottom - top) / 2;
    jbox_set_rect_for_sym(made, kind, &r);
    t_atom line = zov::objectAtom(cord);
    jpatchercontroller_removelines(&x->ob, 1, &line);
    connect(x, a, outlet, made, 0);
    connect(x, made, 0, c, inlet);
    lineUpConnections(x, {a, made});
    t_atom args[5] = {zov::symbolAtom(kind), zov::symbolAtom(sym("distribute_vertically")), zov::objectAtom(a),
                      zov::objectAtom(made), zov::objectAtom(c)};
    jpatchercontroller_distribute(&x->ob, sym("distribute"), 5, args);
}

} // namespace

namespace zov::editing {

void takeViewSelection(t_jpatchercontroller *x, t_object *view)
{
    dropViewSelection(x);
    if (!view)
        return;
    object_attr_getvalueof(view, sym("selectedboxes"), &x->selboxcount, &x->selboxes);
    object_attr_getvalueof(view, sym("selectedlines"), &x->sellinecount, &x->sellines);
}

void dropViewSelection(t_jpatchercontroller *x)
{
    sysmem_freeptr(x->selboxes);
    sysmem_freeptr(x->sellines);
    x->selboxes = x->sellines = nullptr;
    x->selboxcount = x->sellinecount = 0;
}

void avoidCollisions(t_jpatchercontroller *x, t_symbol *kind, const std::vector<t_object *> &made)
{
    if (made.empty())
        return;
    const t_rect span = spanOf(made, kind);
    const t_rect grown = {span.x - 3, span.y - 3, span.width + 6, span.height + 6};
    const std::vector<t_object *> others = othersThan(x, made);
    t_rect test = grown;
    for (;;) {
        std::vector<t_object *> hit;
        for (t_object *b : others)
            if (overlaps(rectOf(b, kind), test))
                hit.push_back(b);
        if (hit.empty())
            break;
        const t_rect obstacles = spanOf(hit, kind);
        test.x = obstacles.x + obstacles.width;
        if (!std::isfinite(test.x) || test.x - grown.x > kCollisionGiveUp)
            return;
    }
    if (test.x != grown.x)
        moveBy(x, made, kind, test.x - grown.x, 0);
}

void connectAutomatically(t_jpatchercontroller *x, t_object *view, const std::vector<t_object *> &made)
{
    if (made.empty())
        return;
    t_object *box = made.front();
    std::vector<t_object *> selected = boxesOf(x, x->selboxcount, x->selboxes);
    if (selected.size() == 1 && selected.front() != box && preferenceOn("autoconnectusesmouseposition", false)) {
        t_pt mouse = {0, 0};
        if (editingSeams().mouseInCanvas(view, &mouse)) {
            connectByMouse(x, view, selected.front(), box, mouse);
            return;
        }
    }
    if (!selected.empty()) {
        const double top = rectOf(box, sym("patching_rect")).y;
        for (t_object *b : selected) {
            if (b == box)
                continue;
            if (top < rectOf(b, sym("patching_rect")).y)
                connect(x, box, 0, b, 0);
            else
                connect(x, b, 0, box, 0);
        }
        return;
    }
    std::vector<t_object *> cords = linesOf(x, x->sellinecount, x->sellines);
    if (cords.size() == 1)
        splitCord(x, box, cords.front());
}

} // namespace zov::editing

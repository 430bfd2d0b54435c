/*
 * Corrects boxes that a drag or a key has just moved or sized, then reports the result. A gesture
 * runs begin, then movedBox or sizedBox for a step, then end. Both step methods fetch the current
 * boxes, choose a reference and call snapBoxes, which compares it with its surroundings, reduces
 * the outcome to four edge offsets and, in a drag, applies them to the boxes. The readout is made
 * afterwards, from the corrected rectangle and the start values kept as component properties. As
 * the canvas may be gone after a snap, it is tested through a safe pointer before further use.
 */
#include "view/snapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "box/boxaccessors.h"
#include "box/boxseams.h"
#include "box/jbox.h"
#include "editing/controller.h"
#include "graphics/jfont.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "patcher/patcher.h"
#include "patcher/patchergeometry.h"
#include "patcher/patcherseams.h"
#include "patcher/patcherviews.h"
#include "toolkit/fadeout.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "zov/boxaccessors.h"
#include "zov/boxes.h"
#include "zov/patcher.h"
#include "zov/translationlookup.h"

namespace zov::view {

namespace {

const juce::Identifier kSnapStartX("start_x"), kSnapStartY("start_y"), kSnapStartWidth("start_width"),
    kSnapStartHeight("start_height"), kSnapStartFontSize("start_fontsize");

t_jpatcher *asPatcher(t_object *p) { return reinterpret_cast<t_jpatcher *>(p); }

t_rect rectForView(t_object *box, t_object *view)
{
    t_rect r{};
    jbox_get_rect_for_view(box, view, &r);
    return r;
}

/* Whether the system font draws the capital delta of the readouts. */
bool hasDelta()
{
    const auto &seams = zov::patcher::patcherSeams();
    t_symbol *font = seams.systemFontName ? seams.systemFontName() : nullptr;
    return jgraphics_fontname_hasglyph(font && *font->s_name ? font->s_name : "Arial", 0x394) != 0;
}

const char *descriptionOf(t_object *box)
{
    t_symbol *d = object_attr_getsym(box, gensym("description"));
    return d && d->s_name ? d->s_name : "";
}

// A null component or a missing property gives 0, so the difference is then the full coordinate: a
// box at x 120 without start_x reads dx 120.
double property(BoxComponent *c, const juce::Identifier &id)
{
    return c ? static_cast<double>(c->getProperties().getWithDefault(id, 0.0)) : 0.0;
}

/* A temporary desktop window that takes neither clicks nor keys. */
constexpr int kBubbleWindowStyle = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                                   juce::ComponentPeer::windowIgnoresKeyPresses;

/* The boxes that could take part in a snap of the rectangle: not moving, with one of their
   vertical lines (left, centre, right) within reach of one of the rectangle's, or one of their
   horizontal ones of the rectangle's, in the patcher's order. The snapping calls then look at
   these few instead of every box (their answers are the same: they keep only such boxes). */
std::vector<t_atom> boxesInReach(t_object *patcher, bool presentation, long n, t_atom *moving, const t_rect &r,
                                 double tolerance)
{
    std::unordered_set<const void *> skip;
    for (long i = 0; i < n; ++i)
        if (atom_gettype(moving + i) == ATOM_OBJECT)
            skip.insert(atom_getobj(moving + i));
    // The extra half unit makes this filter wider than the snap tolerance, so a line at the limit
    // is left for the snapping call to judge: tolerance 3 gives 3.5.
    const double reach = tolerance + 0.5;
    const double xs[3] = {r.x, r.x + r.width / 2, r.x + r.width}, ys[3] = {r.y, r.y + r.height / 2, r.y + r.height};
    // Each of the three lines is compared with each of the other box's three, because a left edge
    // may also meet a right edge or a centre. For x 100 and width 50 the lines are 100, 125 and
    // 150, so another box's left edge at 153 counts.
    auto near = [reach](const double (&mine)[3], double a, double b, double c) {
        for (double v : mine)
            if (std::fabs(v - a) <= reach || std::fabs(v - b) <= reach || std::fabs(v - c) <= reach)
                return true;
        return false;
    };
    std::vector<t_atom> out;
    for (t_object *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(o)) {
        if (skip.count(o))
            continue;
        const t_rect &b = presentation ? reinterpret_cast<t_jbox *>(o)->b_presentation_rect
                                       : reinterpret_cast<t_jbox *>(o)->b_patching_rect;
        if (near(xs, b.x, b.x + b.width / 2, b.x + b.width) || near(ys, b.y, b.y + b.height / 2, b.y + b.height)) {
            t_atom a = {};
            atom_setobj(&a, o);
            out.push_back(a);
        }
    }
    return out;
}

} // namespace

// The modes run clockwise from the top left corner: 0 gives left and top (3), 1 top (2), 2 top and
// right (6), 3 right (4), 4 right and bottom (12), 5 bottom (8), 6 left and bottom (9), 7 left
// (1). Another value gives 0, with which snapBoxes puts every edge back.
int snapFlagsForSizingMode(int m)
{
    int f = 0;
    if (m == 0 || m == 6 || m == 7)
        f |= kSnapLeft;
    if (m == 0 || m == 1 || m == 2)
        f |= kSnapTop;
    if (m == 2 || m == 3 || m == 4)
        f |= kSnapRight;
    if (m == 4 || m == 5 || m == 6)
        f |= kSnapBottom;
    return f;
}

long PatcherComponent::s_boxsnapmargin = 2;

long boxSnapMargin() { return PatcherComponent::s_boxsnapmargin; }
void setBoxSnapMargin(long margin) { PatcherComponent::s_boxsnapmargin = std::max(0L, margin); }

// The safe pointers own nothing, so the bubble and the guides have to be freed by hand, the guides
// without a fade.
SizingPatcherComponentListener::~SizingPatcherComponentListener()
{
    stopTimer();
    freeAssistanceComponent();
    freeAlignmentGuides(false);
}

void SizingPatcherComponentListener::begin(bool isInteractive)
{
    // A key move just before may have left the timer running; if it fired now it would fade the
    // new gesture's guides.
    stopTimer();
    freeAlignmentGuides(false);
    interactive = isInteractive;
    makeAssistanceComponent();
}

void SizingPatcherComponentListener::end()
{
    freeAssistanceComponent();
    // The flag still holds what begin was told and decides between fading now and leaving that to
    // timerCallback.
    if (interactive)
        freeAlignmentGuides(true);
    else
        startTimer(guideFadeDelay);  // key moves keep their guides a little
}

void SizingPatcherComponentListener::makeAssistanceComponent()
{
    freeAssistanceComponent();
    auto *b = new toolkit::MyBubbleMessageComponent();
    bubble = b;
    b->setFadeTimes(0, 0);
    b->addToDesktop(kBubbleWindowStyle);
}

void SizingPatcherComponentListener::freeAssistanceComponent()
{
    if (auto *b = bubble.getComponent())
        b->deleteMe();
    bubble = nullptr;
}

void SizingPatcherComponentListener::freeAlignmentGuides(bool fade)
{
    for (auto *guide : {&horizontalGuide, &verticalGuide}) {
        if (AlignmentGuideComponent *g = guide->getComponent()) {
            if (fade)
                toolkit::fadeOutWhereShown(juce::Desktop::getInstance().getAnimator(), *g,
                                           PatcherComponent::s_boxfadetime);
            delete g;
        }
        *guide = nullptr;
    }
}

// Both outputs are emptied first, so an early return leaves a count of 0 and a null array. The
// caller gets an array to free only when the count is above 0; otherwise it is freed here.
void SizingPatcherComponentListener::getNearBoxes(t_object *patcher, bool presentation, t_object *box, long *n,
                                                  t_atom **boxes)
{
    *n = 0;
    *boxes = nullptr;
    t_symbol *which = gensym(presentation ? "presentation_rect" : "patching_rect");
    t_rect r{};
    if (!box || jbox_get_rect_for_sym(box, which, &r) != ZOV_ERR_NONE)
        return;
    t_rect grown{r.x - 10, r.y - 10, r.width + 20, r.height + 20};
    long count = 0;
    t_atom *all = nullptr;
    if (jpatcher_getboxes(asPatcher(patcher), &count, &all) != ZOV_ERR_NONE || !all) {
        sysmem_freeptr(all);
        return;
    }
    jpatcher_rectintersectsboxrect(asPatcher(patcher), &grown, which, &count, all);
    if (count <= 0) {
        sysmem_freeptr(all);
        return;
    }
    *n = count;
    *boxes = all;
}

// Works on L, T, R and B, the reference's edges. For x it tries a cord, then edges and centre,
// then a neighbour at the margin, then the grid, and stops at the first hit; y goes the same way
// without the cord. hBox and vBox name the box that decided an axis, which also tells where a
// guide belongs.
void SizingPatcherComponentListener::snapBoxes(PatcherComponent *pc, long n, t_atom *boxes, t_object *reference,
                                               int flags)
{
    if (n <= 0 || !boxes || !reference)
        return;
    t_object *const view = pc->view;
    auto *patcher = asPatcher(pc->patcher);
    const bool presentation = pc->getPresentation();
    const double margin = static_cast<double>(PatcherComponent::s_boxsnapmargin);
    bool toGrid = false, toObjects = false;
    pc->getEffectiveSnapSettings(toGrid, toObjects);
    // Comes before the test of the settings, so that the last step's guides vanish even when
    // snapping is off.
    freeAlignmentGuides(false);
    if (!toGrid && !toObjects)
        return;
    const bool move = (flags & kSnapMove) != 0;
    const double t = interactive ? kTolerance : 0.0;
    const t_rect start = rectForView(reference, view);
    const double x = start.x, y = start.y, w = start.width, h = start.height;
    double L = x, T = y, R = x + w, B = y + h;
    const double cx = x + w / 2, cy = y + h / 2;
    bool cordSnap = false;
    long cordPort = -1, cordAtInlet = 0;
    double myX = 0, myY = 0, otherX = 0, otherY = 0;
    t_object *hBox = nullptr, *vBox = nullptr;
    double guideX = 0, guideY = 0;
    std::vector<t_atom> inReach = boxesInReach(pc->patcher, presentation, n, boxes, start, t);
    // The neighbours: the boxes in reach that meet the reference grown by 10 (getNearBoxes's
    // boxes, less those no snap could use).
    std::vector<t_atom> nearBoxes;
    bool nearFetched = false;
    // Filled at most once, and only when an axis has found nothing so far. It tests the starting
    // rectangle, not the partly corrected one, and boxes that merely touch the grown rectangle are
    // left out.
    auto fetchNear = [&] {
        if (!nearFetched) {
            const t_rect g{x - 10, y - 10, w + 20, h + 20};
            for (const t_atom &a : inReach) {
                auto *b = static_cast<t_jbox *>(atom_getobj(&a));
                const t_rect &r = presentation ? b->b_presentation_rect : b->b_patching_rect;
                if (r.x < g.x + g.width && g.x < r.x + r.width && r.y < g.y + g.height && g.y < r.y + r.height)
                    nearBoxes.push_back(a);
            }
        }
        nearFetched = true;
        return !nearBoxes.empty();
    };
    // Snaps a point against one kind of edge of the boxes in reach (or the near ones), the
    // moving ones excepted; the point moves onto the edge found.
    auto snap = [&](double &px, double &py, long mode, bool nearOnly) -> t_object * {
        // The callers read modes 1, 3 and 6 (left, right, centre) back from px, and modes 2, 4 and
        // 5 (top, bottom, centre) back from py.
        std::vector<t_atom> &among = nearOnly ? nearBoxes : inReach;
        if (among.empty())
            return nullptr;  // a count of 0 would mean every box
        return jpatcher_snappointtoobject(patcher, view, &px, &py, static_cast<long>(among.size()), among.data(), t, n,
                                          boxes, mode);
    };

    if (toObjects) {
        if (!presentation) {
            jpatcher_snapobjecttoconnection(patcher, reference, n, boxes, t, move ? 0 : 1, &cordPort, &myX, &myY,
                                            &cordAtInlet, &otherX, &otherY);
            if (cordPort >= 0) {
                const double dx = otherX - myX;
                if (move) {
                    L += dx;
                    cordSnap = true;
                } else if (cordPort != 0) {
                    // The ports are taken as evenly spread over the width with port 0 fixed at the
                    // left, so port i of k moves by i / (k - 1) of a change in width. For port 1
                    // of 3 and a shift of 2, the right edge must move by 4. Widening cannot move
                    // port 0, so it leaves cordSnap false.
                    auto *b = reinterpret_cast<t_jbox *>(reference);
                    const long k = cordAtInlet ? jbox_numinlets(b) : jbox_numoutlets(b);
                    R += dx * static_cast<double>(k - 1) / static_cast<double>(cordPort);
                    cordSnap = true;
                }
            }
        }
        if (!cordSnap) {
            double px = 0, py = 0;
            // The order sets the priority, since a hit ends the search. px and py are loaded anew
            // for each try, because a search may have moved them.
            if (flags & kSnapLeft) {
                px = L, py = T;
                if ((hBox = snap(px, py, 1, false)))
                    guideX = px, L = px;
            }
            if (!hBox && (flags & kSnapLeft)) {
                // The centre has no variable of its own, so its shift is added to L: a centre at
                // 125 that finds 127 takes L from 100 to 102.
                px = cx, py = cy;
                if ((hBox = snap(px, py, 6, false)))
                    guideX = px, L += px - cx;
            }
            if (!hBox) {
                px = R, py = B;
                if ((hBox = snap(px, py, 3, false))) {
                    guideX = px;
                    if (move)
                        L += px - R;
                    else
                        R = px;
                }
            }
            if (!hBox && fetchNear()) {
                // The left edge is matched with a neighbour's right edge and then set off by the
                // margin: a neighbour ending at 99 and a margin of 2 put L at 101. guideX keeps
                // 99, so the guide runs along the neighbour.
                px = L, py = T;
                if ((hBox = snap(px, py, 3, true))) {
                    guideX = px;
                    L = px + margin;
                }
            }
            if (!hBox && fetchNear()) {
                px = R, py = B;
                if ((hBox = snap(px, py, 1, true))) {
                    guideX = px;
                    if (move)
                        L += px - R - margin;
                    else
                        R = px - margin;
                }
            }
        }
        // This axis is searched even after a cord has matched, because a straight cord settles x
        // alone.
        double px = 0, py = 0;
        if (flags & kSnapTop) {
            px = L, py = T;
            if ((vBox = snap(px, py, 2, false)))
                guideY = py, T = py;
        }
        if (!vBox && (flags & kSnapTop)) {
            px = cx, py = cy;
            if ((vBox = snap(px, py, 5, false)))
                guideY = py, T += py - cy;
        }
        if (!vBox) {
            px = R, py = B;
            if ((vBox = snap(px, py, 4, false))) {
                guideY = py;
                if (move)
                    T += py - B;
                else
                    B = py;
            }
        }
        if (!vBox && fetchNear()) {
            px = L, py = T;
            if ((vBox = snap(px, py, 4, true))) {
                guideY = py;
                T = py + margin;
            }
        }
        if (!vBox && fetchNear()) {
            px = R, py = B;
            if ((vBox = snap(px, py, 2, true))) {
                guideY = py;
                if (move)
                    T += py - B - margin;
                else
                    B = py - margin;
            }
        }
    }
    if (toGrid) {
        // The two corners go to the grid as separate points, and a result counts only on an axis
        // that no cord or box has decided.
        double lx = L, ty = T, rx = R, by = B;
        jpatcher_snappointtogrid(pc->patcher, &lx, &ty);
        jpatcher_snappointtogrid(pc->patcher, &rx, &by);
        if (!cordSnap && !hBox)
            L = lx, R = rx;
        if (!vBox)
            T = ty, B = by;
    }
    // The searches may have shifted edges that the request does not move; these return to their
    // start here. With flags 4 only R keeps its change. A move has neither right nor bottom in its
    // flags, so its correction lies in L and T.
    if (!(flags & kSnapLeft))
        L = x;
    if (!(flags & kSnapTop))
        T = y;
    if (!(flags & kSnapRight))
        R = x + w;
    if (!(flags & kSnapBottom))
        B = y + h;
    double dL = L - x, dT = T - y, dR = R - (x + w), dB = B - (y + h);
    if (move) {
        // One offset for both edges of an axis makes dW and dH come out as 0, so a move never
        // changes a size.
        const double dx = dR >= std::fabs(dL) ? dR : dL;
        const double dy = dB >= std::fabs(dT) ? dB : dT;
        dL = dR = dx;
        dT = dB = dy;
    }

    if (cordSnap) {
        // The guide stays 4 units off both ends, or less on a short cord so that 6 units remain to
        // draw: a span of 10 gives a gap of 2, and below 6 the gap is 0.
        const double span = std::fabs(myY - otherY);
        double gap = 4;
        if (span < 14)
            gap = std::max(0.0, (span - 6) / 2);
        const double gx = otherX + 4;
        // When the reference is at the inlet end, the other end is the upper one. Only the
        // reference's end gets dT, as the other box stays where it is.
        const double top = cordAtInlet ? otherY : myY + dT;
        const double bottom = cordAtInlet ? myY + dT : otherY;
        if (bottom - gap > top + gap)
            verticalGuide = new AlignmentGuideComponent(pc, {gx, top + gap}, {gx, bottom - gap});
    } else if (hBox) {
        const t_rect hr = rectForView(hBox, view);
        verticalGuide = new AlignmentGuideComponent(pc, {guideX, std::min(hr.y, y + dT)},
                                                    {guideX, std::max(hr.y + hr.height, y + dT + h + dB)});
    }
    if (vBox) {
        const t_rect vr = rectForView(vBox, view);
        horizontalGuide = new AlignmentGuideComponent(pc, {std::min(vr.x, x + dL), guideY},
                                                      {std::max(vr.x + vr.width, x + dL + w + dR), guideY});
    }

    if (interactive) {
        const double dW = dR - dL, dH = dB - dT;
        // The whole units decide which side leads below: 2.8 against 2.1 counts as 2 against 2,
        // and then the height leads.
        const double adW = std::trunc(std::fabs(dW)), adH = std::trunc(std::fabs(dH));
        t_symbol *which = gensym(presentation ? "presentation_rect" : "patching_rect");
        t_object *const editor = pc->controller();
        juce::Component::SafePointer<PatcherComponent> self(pc);
        // Setting a rectangle may cost the canvas its life, so self is tested again before each
        // box.
        for (long i = 0; self && i < n; ++i) {
            t_object *box = atom_gettype(boxes + i) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(boxes + i)) : nullptr;
            if (!box)
                continue;
            t_rect r = rectForView(box, view);
            r.x += dL;
            r.y += dT;
            if (jbox_get_nogrow(box)) {
            } else if (jbox_get_growboth(box)) {
                r.width += dW;
                r.height += dH;
            } else if (jbox_get_growy(box) && r.height > 0 && r.width > 0) {
                // The leading side takes its change and the other follows the old ratio: 80 by 40
                // with dW 4 and dH 0 becomes 84 by 42. The test for positive sides keeps the
                // division valid.
                const double ratio = r.width / r.height;
                if (adW > adH) {
                    r.width += dW;
                    r.height = r.width / ratio;
                } else {
                    r.height += dH;
                    r.width = r.height * ratio;
                }
            } else {
                r.width += dW;
            }
            BoxComponent *c = pc->boxComponentFromBox(box);
            const long f = c && c->getProperties().contains(kSnapStartFontSize) ? 3 : 1;
            t_atom a = {};
            atom_setobj(&a, box);
            jpatchercontroller_setboxrect(editor, f, &a, which, &r);
        }
    }
}

void SizingPatcherComponentListener::showAt(PatcherComponent *pc, const t_rect &span, const juce::String &text)
{
    auto *b = bubble.getComponent();
    if (!b)
        return;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    pc->canvasToScreen(span.x, span.y, x0, y0);
    pc->canvasToScreen(span.x + span.width, span.y + span.height, x1, y1);
    // The 10 pixels are added after the conversion to screen coordinates, on each side, which is
    // why the width and height grow by 20.
    b->showAt(juce::Rectangle<int>(x0 - 10, y0 - 10, std::max(0, x1 - x0 + 20), std::max(0, y1 - y0 + 20)), text);
}

void SizingPatcherComponentListener::movedBox(PatcherComponent *pc)
{
    long n = 0;
    t_atom *boxes = nullptr;
    // The array belongs to this method once fetched, so every way out has to free it.
    if (pc->getCurrentBoxes(&n, &boxes) != ZOV_ERR_NONE || n == 0 || !boxes) {
        sysmem_freeptr(boxes);
        return;
    }
    auto *patcher = asPatcher(pc->patcher);
    t_rect span{};
    // Measured before the snap, so the bubble follows the place the canvas gave the boxes, not the
    // corrected one.
    jpatcher_boxspan(patcher, pc->view, n, boxes, &span);
    t_object *reference = nullptr;
    if (interactive) {
        auto *near = dynamic_cast<BoxComponent *>(pc->mouseNearComponent.getComponent());
        if (!near) {
            sysmem_freeptr(boxes);
            return;
        }
        // The box under the mouse serves as reference only if it is selected; otherwise the
        // nearest of the moving boxes to the span's top left corner does.
        if (near->isSelected())
            reference = near->box;
        else
            jpatcher_nearestbox(patcher, pc->view, n, boxes, &reference, span.x, span.y);
    } else {
        reference = atom_gettype(boxes) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(boxes)) : nullptr;
    }
    juce::Component::SafePointer<PatcherComponent> self(pc);
    if (reference)
        snapBoxes(pc, n, boxes, reference, kSnapMoveFlags);
    if (!self || !reference) {
        sysmem_freeptr(boxes);
        return;
    }
    const t_rect r = rectForView(reference, pc->view);
    BoxComponent *c = pc->boxComponentFromBox(reference);
    const int dx = static_cast<int>(r.x - property(c, kSnapStartX)), dy = static_cast<int>(r.y - property(c, kSnapStartY));
    const bool delta = hasDelta();
    char text[512];
    // Only a single box whose readout font lacks the delta gets the long form with description and
    // position. The escapes spell the delta in UTF-8; a hex digit right after them would be read
    // as part of the escape.
    if (n >= 2 || delta)
        std::snprintf(text, sizeof text, delta ? "\xce\x94x: %d \xce\x94y: %d" : "dx: %d dy: %d", dx, dy);
    else
        std::snprintf(text, sizeof text, "%s: dx: %d dy: %d, x: %d y: %d", descriptionOf(reference), dx, dy,
                      static_cast<int>(r.x), static_cast<int>(r.y));
    if (interactive) {
        if (bubble)
            showAt(pc, span, juce::String::fromUTF8(text));
        else
            box::boxServices().showClue(0, str_tr(n >= 2 ? "Move Objects" : "Move Object"), text);
    }
    sysmem_freeptr(boxes);
}

void SizingPatcherComponentListener::sizedBox(PatcherComponent *pc)
{
    long n = 0;
    t_atom *boxes = nullptr;
    if (pc->getCurrentBoxes(&n, &boxes) != ZOV_ERR_NONE || n == 0 || !boxes) {
        sysmem_freeptr(boxes);
        return;
    }
    t_rect span{};
    jpatcher_boxspan(asPatcher(pc->patcher), pc->view, n, boxes, &span);
    auto *near = dynamic_cast<BoxComponent *>(pc->mouseNearComponent.getComponent());
    juce::Component::SafePointer<PatcherComponent> self(pc);
    if (near)
        snapBoxes(pc, n, boxes, near->box, snapFlagsForSizingMode(pc->sizingMode));
    // The readout measures the first current box, while the snap used the one under the mouse;
    // with several boxes these can differ.
    t_object *first = atom_gettype(boxes) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(boxes)) : nullptr;
    if (!self || !first) {
        sysmem_freeptr(boxes);
        return;
    }
    const t_rect r = rectForView(first, pc->view);
    BoxComponent *c = pc->boxComponentFromBox(first);
    const int dw = static_cast<int>(r.width - property(c, kSnapStartWidth));
    const int dh = static_cast<int>(r.height - property(c, kSnapStartHeight));
    const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
    char text[512];
    if (n >= 2)
        std::snprintf(text, sizeof text, "\xce\x94w: %d \xce\x94h: %d", dw, dh);
    else if (jbox_get_growboth(first))
        std::snprintf(text, sizeof text, "%s: \xce\x94w: %d \xce\x94h: %d, w: %d h: %d", descriptionOf(first), dw, dh, w, h);
    else
        std::snprintf(text, sizeof text, "%s: \xce\x94w: %d, w: %d h: %d", descriptionOf(first), dw, w, h);
    if (bubble)
        showAt(pc, span, juce::String::fromUTF8(text));
    else
        box::boxServices().showClue(0, str_tr(n >= 2 ? "Size Objects" : "Size Object"), text);
    sysmem_freeptr(boxes);
}

} // namespace zov::view

/*
 * Draws and positions the small components laid over a patcher's boxes, and decides when they
 * appear. Palette targets and badges go into overlay layers of the canvas, and each component
 * computes its rectangle from its box or point whenever its bounds are updated. While boxes are
 * moved or resized, the canvas asks overlapping boxes whether they accept each other and adds,
 * moves or deletes badges to match. Badges are found again by an id made from the box's address,
 * so no separate table is kept, except a list of the boxes badged by a moved target.
 */
#include "view/overlays.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "box/boxseams.h"
#include "graphics/jgraphics.h"
#include "graphics/jsvg.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchergeometry.h"
#include "view/boxcomponent.h"
#include "view/circularmenu.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/patcherviewport.h"
#include "zov/boxes.h"
#include "zov/jbox.h"
#include "zov/patcher.h"

namespace zov::view {

/* ---- the palette's target ---- */

PaletteTargetComponent::PaletteTargetComponent(PatcherComponent *owner, int x, int y)
    : ZoomableComponent(owner->getZoomController()), owner(owner), x(x), y(y)
{
    startTimer(200);
}

void PaletteTargetComponent::getBoundsCanvasRelative(double &cx, double &cy, double &w, double &h)
{
    cx = x, cy = y, w = 20, h = 20;
}

// Opacity climbs from 0.2 in steps of 0.1 to about 0.8, then falls until it is below 0.3 and
// climbs again. The step is set by the limit passed rather than by flipping its sign, so it cannot
// get stuck outside the range.
void PaletteTargetComponent::timerCallback()
{
    alpha += step;
    if (alpha > 0.7)
        step = -0.1;
    else if (alpha < 0.3)
        step = 0.1;
    repaint();
}

void PaletteTargetComponent::paint(juce::Graphics &g, const juce::AffineTransform &)
{
    const int W = getWidth(), H = getHeight();
    g.setColour(juce::Colours::red.withAlpha(static_cast<float>(alpha)));
    g.drawRoundedRectangle(2.0f, 2.0f, static_cast<float>(W - 4), static_cast<float>(H - 4), 6.0f, 4.0f);
    g.fillRoundedRectangle(static_cast<float>(W / 2 - 3), static_cast<float>(H / 2 - 3), 6.0f, 6.0f, 2.0f);
}

// Any earlier target is removed first, so the canvas shows one at a time.
void PatcherComponent::showTarget(int x, int y)
{
    hideTarget();
    auto *target = new PaletteTargetComponent(this, x, y);
    paletteTarget = target;
    overlayLayer->addAndMakeVisible(target);
    target->updateComponentBounds();
}

void PatcherComponent::hideTarget()
{
    // Deleting null does nothing, so this may be called with no target shown. Deleting the
    // component also takes it out of its layer.
    delete paletteTarget.getComponent();
    paletteTarget = nullptr;
}

juce::Colour PatcherComponent::getCurrentBackgroundColour() const
{
    // White is the starting value; the patcher then supplies its locked or its editing colour.
    t_jrgba c{1, 1, 1, 1};
    if (getLocked())
        jpatcher_get_bgcolor(patcher, &c);
    else
        jpatcher_get_editing_bgcolor(patcher, &c);
    return juce_color_from_jrgba(&c);
}

void PatcherComponent::paint(juce::Graphics &g)
{
    if (!viewport)
        return;
    // Only the area outside the viewport is filled, since the viewport covers the rest.
    g.excludeClipRegion(viewport->getBounds());
    g.fillAll(juce::Colours::lightgrey);
}

namespace {

/* "showtarget" (show, x, y in canvas units). */
void showTargetMessage(t_object *view, long show, long x, long y)
{
    PatcherComponent *c = canvasOf(view);
    if (!c)
        return;
    if (show)
        c->showTarget(static_cast<int>(x), static_cast<int>(y));
    else
        c->hideTarget();
}

} // namespace

void addOverlayRows(t_class *c)
{
    class_addmethod(c, zov::asMethod(&showTargetMessage), "showtarget", ATOM_LONG, ATOM_LONG, ATOM_LONG, 0);
}

/* ---- the inspector button ---- */

InspectorButtonComponent::InspectorButtonComponent(BoxComponent *box)
    : ZoomableComponent(box->patcherComponent->getZoomController()), boxComponent(box)
{
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
    setComponentEffect(&shadow);
    // Listening to the box makes the button follow its moves and learn of its deletion.
    box->addComponentListener(this);
    setInterceptsMouseClicks(true, true);
}

InspectorButtonComponent::~InspectorButtonComponent()
{
    // A box already gone has cleared the pointer, and there is nothing left to unregister from.
    if (boxComponent)
        boxComponent->removeComponentListener(this);
}

void InspectorButtonComponent::componentBeingDeleted(juce::Component &)
{
    // From here on the other methods see null and do nothing with the box; the bounds become
    // empty.
    boxComponent = nullptr;
    setVisible(false);
}

void InspectorButtonComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    x = y = w = h = 0;
    if (!boxComponent)
        return;
    double bx = 0, by = 0, bw = 0, bh = 0;
    boxComponent->getBoundsCanvasRelative(bx, by, bw, bh);
    // Dividing by the zoom cancels the scaling: at zoom 2 the side is 8 canvas units, which shows
    // as 16 pixels.
    const double s = 16.0 / boxComponent->patcherComponent->getZoomFactor();
    // The button's right edge sits one and a half margins in from the left of the box component,
    // and the next line centres it vertically.
    x = bx + 1.5 * BoxComponent::kMargin - s;
    y = by + bh / 2 - s / 2;
    w = h = s;
}

void InspectorButtonComponent::paint(juce::Graphics &g, const juce::AffineTransform &)
{
    PostCircularMenu::paintLogoCircle(g, 14, isMouseOver(), pressed);
}

// True only while the box is an object box and is the one being edited. The clue text and the
// press both depend on it.
bool InspectorButtonComponent::actionIsObjectList() const
{
    if (!boxComponent)
        return false;
    return object_classname(boxComponent->box) == gensym("newobj") &&
           boxComponent->patcherComponent->getCurrentEditBox() == boxComponent;
}

void InspectorButtonComponent::mouseEnter(const juce::MouseEvent &)
{
    repaint();
    box::boxServices().writeClueMessage(gensym("jpatcher"),
                                        gensym(actionIsObjectList() ? "objectlistbutton" : "inspectorbutton"));
}

void InspectorButtonComponent::mouseExit(const juce::MouseEvent &)
{
    repaint();
    box::boxServices().showClue(-1, "", "");
}

void InspectorButtonComponent::mouseDown(const juce::MouseEvent &)
{
    pressed = true;
    repaint();
    if (!boxComponent || actionIsObjectList())
        return;
    // The canvas is taken from the box before the menu opens. No member may be touched after that
    // call, which is why the pressed state and the repaint come earlier.
    PatcherComponent *pc = boxComponent->patcherComponent;
    if (jpatcher_is_box_namespace(pc->patcher))
        pc->showCircleMenuFor(boxComponent);  // deletes this button
}

void InspectorButtonComponent::mouseDrag(const juce::MouseEvent &e)
{
    const bool over = getLocalBounds().contains(e.getPosition());
    // The pressed look follows the pointer on and off the button, repainting only when it changes.
    if (over != pressed) {
        pressed = over;
        repaint();
    }
}

void InspectorButtonComponent::mouseUp(const juce::MouseEvent &)
{
    pressed = false;
    repaint();
}

/* ---- drag-over badges ---- */

juce::String dragoverBadgeId(t_object *box)
{
    // A 64-bit address takes at most 16 hex digits; with the 9-character suffix and the terminator
    // that is 26 characters.
    char id[64];
    std::snprintf(id, sizeof id, "%lx_dofbadge", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(box)));
    return id;
}

DragoverFeedbackBadgeComponent::DragoverFeedbackBadgeComponent(BoxComponent *box, t_object *target, int size)
    : ZoomableComponent(box->patcherComponent->getZoomController()), boxComponent(box), target(target),
      size(static_cast<float>(size))
{
    shadow.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 1, {0, 0}));
    setComponentEffect(&shadow);
    // Clicks pass through the badge to whatever lies beneath it.
    setInterceptsMouseClicks(false, false);
}

void DragoverFeedbackBadgeComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    double bx = 0, by = 0, bw = 0, bh = 0;
    boxComponent->getBoundsCanvasRelative(bx, by, bw, bh);
    // A box at x 100, 60 wide, with a badge of 16 puts the badge at x 144.
    x = bx + bw - size;
    y = by;
    w = h = size;
}

void DragoverFeedbackBadgeComponent::paint(juce::Graphics &g, const juce::AffineTransform &)
{
    if (!target)
        return;
    // The image is asked for on the first paint and kept; while none has been obtained, each paint
    // asks again.
    if (!drawable) {
        t_symbol *image = nullptr;
        object_method(target, gensym("drawdragoverfeedback"), &image);
        if (image && image != gensym(""))
            {
            juce::Drawable *cached = nullptr;
            drawable = jsvg_load_drawable(image, &cached);
        }
    }
    if (!drawable)
        return;
    g.setColour(juce::Colours::white);
    g.drawEllipse(0, 0, size, size, 3.0f);
    // The image is inset half a unit on each side, so a badge of 16 draws it 15 wide; a tiny size
    // cannot turn negative.
    const float s = std::max(0.0f, size - 1);
    drawable->drawWithin(g, {0.5f, 0.5f, s, s}, juce::RectanglePlacement::stretchToFit, 1.0f);
}

namespace {

// The boxes that got a badge from a moved drop target in the last update.
std::vector<t_object *> s_savedhitlist;
constexpr size_t kMaxDropTargets = 256;

juce::Component *badgeOf(PatcherComponent *pc, t_object *box)
{
    return pc->patchingOverlayLayer->findChildWithID(dragoverBadgeId(box));
}

/* The boxes whose shown rectangle meets the box's, as atoms. */
std::vector<t_atom> boxesMeeting(PatcherComponent *pc, t_object *box)
{
    std::vector<t_atom> out;
    t_rect r{};
    // A box with no rectangle in this view meets nothing, and the result is empty.
    if (jbox_get_rect_for_view(box, pc->view, &r) != ZOV_ERR_NONE)
        return out;
    long n = 0;
    t_atom *all = nullptr;
    auto *patcher = reinterpret_cast<t_jpatcher *>(pc->patcher);
    if (jpatcher_getboxes(patcher, &n, &all) == ZOV_ERR_NONE && all && n > 0) {
        // Narrows the list in place, lowering the count to the boxes that meet the rectangle. The
        // rectangle's name must suit the mode the view is in, as presentation and patching
        // positions differ.
        jpatcher_rectintersectsboxrect(patcher, &r, gensym(pc->getPresentation() ? "presentation_rect" : "patching_rect"),
                                       &n, all);
        out.assign(all, all + std::max(0L, n));
    }
    // The atoms were copied out above, so the patcher's array is released on both paths.
    sysmem_freeptr(all);
    return out;
}

t_object *objectIn(const t_atom &a)
{
    return atom_gettype(&a) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(&a)) : nullptr;
}

// The method's return value is read as a plain yes or no.
bool accepts(t_object *target, t_object *dragged)
{
    return reinterpret_cast<std::intptr_t>(object_method(target, gensym("testdragoverfeedback"), dragged)) != 0;
}

} // namespace

void PatcherComponent::addDragoverFeedbackBadge(BoxComponent *b, t_object *target)
{
    auto *badge = new DragoverFeedbackBadgeComponent(b, target, 16);
    // Added hidden, and shown only once its id and bounds are set, so it does not appear in the
    // wrong place first.
    patchingOverlayLayer->addChildComponent(badge);
    badge->setComponentID(dragoverBadgeId(b->box));
    badge->updateComponentBounds();
    badge->setVisible(true);
    badge->repaint();
}

// Works in two directions. First each moved box is offered to the boxes it overlaps, and the badge
// goes on the moved box; then moved boxes that are targets themselves are tested against what lies
// under them, and the badge goes on the other box. With finishing set, the badges from both are
// removed.
void PatcherComponent::updateDragoverFeedback(bool finishing)
{
    if (!finishing && !movingBoxes && !sizingBoxes)
        return;
    auto *patcher = reinterpret_cast<t_jpatcher *>(this->patcher);
    t_symbol *const test = gensym("testdragoverfeedback");
    std::vector<t_object *> dropTargets;
    auto badge = [this](BoxComponent *c, t_object *target) {
        // A box keeps its existing badge, which is only moved; the target given at its creation
        // stays.
        if (auto *existing = dynamic_cast<DragoverFeedbackBadgeComponent *>(badgeOf(this, c->box)))
            existing->updateComponentBounds();
        else
            addDragoverFeedbackBadge(c, target);
    };
    for (auto &safe : currentBoxes) {
        BoxComponent *c = safe.getComponent();
        if (!c)
            continue;
        std::vector<t_atom> candidates = boxesMeeting(this, c->box);
        long n = static_cast<long>(candidates.size());
        // Leaves only the boxes that have the test method and lowers n to match, so the loop asks
        // no others.
        if (n > 0)
            jpatcher_understands(patcher, test, &n, candidates.data());
        bool accepted = false;
        for (long i = 0; i < n; ++i) {
            t_object *other = objectIn(candidates[size_t(i)]);
            if (!other)
                continue;
            // Finding the box itself among the remaining candidates shows that it has the test
            // method, so it is kept as a target for the second pass.
            if (other == c->box) {
                if (dropTargets.size() < kMaxDropTargets)
                    dropTargets.push_back(c->box);
            } else if (accepts(other, c->box)) {
                badge(c, other);
                accepted = true;
            }
        }
        // The badge goes when no overlapped box accepts this one any more, or when the drag ends.
        if (finishing || !accepted)
            delete badgeOf(this, c->box);
    }
    std::vector<t_object *> hits;
    if (!finishing) {
        for (t_object *s : dropTargets) {
            for (const t_atom &a : boxesMeeting(this, s)) {
                t_object *d = objectIn(a);
                // The target itself is skipped, as are boxes without a component in this canvas.
                BoxComponent *dc = d && d != s ? boxComponentFromBox(d) : nullptr;
                if (dc && accepts(s, d)) {
                    badge(dc, s);
                    hits.push_back(d);
                }
            }
        }
    }
    // Boxes hit last time but not now lose their badge; when finishing, hits is empty and all of
    // them do. The saved pointers are only compared and turned into ids, not followed.
    for (t_object *old : s_savedhitlist)
        if (std::find(hits.begin(), hits.end(), old) == hits.end())
            delete badgeOf(this, old);
    s_savedhitlist = std::move(hits);
}

} // namespace zov::view

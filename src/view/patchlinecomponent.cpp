/*
 * Shows a patch cord on the canvas, with a round badge for cords that are tapped or disabled. The
 * cord object supplies its bounds, paints itself and decides hits; the component translates
 * between its units and the canvas's. A change to the line goes through notify_linechanged, which
 * moves and repaints the component, updates the badge and tells listeners. The badge is a separate
 * component in the canvas's overlay layer, centred on the longest segment. Live badges are kept in
 * one set so the trace switch can redraw them together.
 */
#include "view/patchlinecomponent.h"

#include <set>
#include <vector>

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patchlineanimation.h"
#include "view/cordpaths.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

namespace zov::view {

const juce::Identifier PatchlineComponent::PROP_PATCHLINECOMPONENT("PatchlineComponent");
const juce::Colour PatchlineBadgeComponent::monitorColour(234, 161, 88);
const juce::Colour PatchlineBadgeComponent::breakColour(221, 70, 82);
// Despite the name, this fills the badge of a cord with neither tap flag set; a disabled cord
// takes breakColour.
const juce::Colour PatchlineBadgeComponent::disabledColour(204, 219, 204);

namespace {

/* Every badge alive, for the trace switch's redraw. Message thread only. */
std::set<PatchlineBadgeComponent *> &liveBadges()
{
    static std::set<PatchlineBadgeComponent *> badges;
    return badges;
}

/* The cord's points from start to end (missing ends stand in as the point functions say). */
std::vector<t_pt> cordPoints(t_jpatchline *x)
{
    std::vector<t_pt> pts;
    t_pt p{};
    if (jpatchline_getstartpoint(x, &p.x, &p.y) == ZOV_ERR_NONE)
        pts.push_back(p);
    // Midpoints are stored as x, y pairs: with a count of 2, entries 0 to 3 are read, and the
    // result has up to four points.
    for (t_atom_long i = 0; x->midpoints && i < x->midpoints->count; ++i)
        pts.push_back({x->midpoints->xy[2 * i], x->midpoints->xy[2 * i + 1]});
    if (jpatchline_getendpoint(x, &p.x, &p.y) == ZOV_ERR_NONE)
        pts.push_back(p);
    return pts;
}

} // namespace

PatchlineComponent::PatchlineComponent(PatcherComponent *canvas, t_object *cord)
    : SelectableComponent(canvas->getZoomController()), canvas(canvas), cord(cord)
{
    getProperties().set(PROP_PATCHLINECOMPONENT, true);
    getProperties().set(PROP_SELECTED, false);
    // The component takes no clicks itself; a cord is found through hitTest and intersects.
    setInterceptsMouseClicks(false, false);
    updateBadge();
}

PatchlineComponent::~PatchlineComponent()
{
    setComponentEffect(nullptr);
    // Deleted here because the badge's destructor still calls removeChangeListener on this
    // component.
    delete badge.getComponent();
}

t_symbol *PatchlineComponent::getType() { return gensym("patchline"); }

void PatchlineComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    t_rect r{};
    object_method(cord, gensym("getbounds"), &r);
    x = r.x;
    y = r.y;
    w = r.width;
    h = r.height;
}

void PatchlineComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    t_object *view = canvas->view;
    if (!view)
        return;
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    if (w <= 0 || h <= 0)
        return;
    t_jgraphics *jg = jgraphics_create_internal(g, t, w, h);
    if (!jg)
        return;
    // The cord paints in canvas coordinates, so its top left corner is shifted to the origin of
    // this context: a cord at 200, 100 starts at 0, 0.
    jgraphics_translate(jg, -x, -y);
    patcherview_set_jgraphics(view, jg);
    object_method(cord, gensym("paint"), view, static_cast<long>(isSelected()), static_cast<long>(mouseOver));
    // Cleared before the context is destroyed, so the view is not left pointing at a dead one.
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

// At zoom 2 the side is 7 pixels; at 0.1 it rounds to 0 and is raised to 1, so the square is never
// empty.
int PatchlineComponent::hitSquareSide(double zoom) { return std::max(1, juce::roundToInt(zoom * 3.5)); }

juce::Rectangle<int> PatchlineComponent::hitSquare(PatcherComponent *canvas, juce::Component *layer, int x, int y)
{
    const int side = hitSquareSide(canvas->getZoomFactor());
    const juce::Point<int> at(x - side / 2, y - side / 2);
    // getBounds is relative to the parent layer, so the square has to be in that layer's
    // coordinates to be compared with it.
    const juce::Point<int> corner = layer ? layer->getLocalPoint(canvas, at) : at;
    return {corner.x, corner.y, side, side};
}

bool PatchlineComponent::hitTest(int x, int y, int *part)
{
    return intersects(hitSquare(canvas, getParentComponent(), x, y), part);
}

bool PatchlineComponent::intersects(const juce::Rectangle<int> &r, int *part)
{
    if (patcher::cordRetracting(line())) // on its way out: not to be clicked or lassoed
        return false;
    const juce::Rectangle<int> b = getBounds();
    if (!r.intersects(b))
        return false;
    // A rectangle around the whole cord is a hit without asking the cord, and part is then left as
    // it was.
    if (r.contains(b))
        return true;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    canvas->worldToCanvas(r.getX(), r.getY(), x1, y1);
    canvas->worldToCanvas(r.getRight(), r.getBottom(), x2, y2);
    t_atom args[4], rv{};
    atom_setfloat(args, x1);
    atom_setfloat(args + 1, y1);
    atom_setfloat(args + 2, x2 - x1);
    atom_setfloat(args + 3, y2 - y1);
    if (object_method_typed(cord, gensym("hittest"), 4, args, &rv) != ZOV_ERR_NONE)
        return false;
    const long hit = static_cast<long>(atom_getlong(&rv));
    if (part)
        *part = static_cast<int>(hit);
    return hit != -1;
}

void PatchlineComponent::getLongestSegmentCanvasRelative(double &x1, double &y1, double &x2, double &y2)
{
    x1 = y1 = x2 = y2 = 0;
    const std::vector<t_pt> pts = cordPoints(line());
    // Starting below zero lets even a zero-length segment win, and the strict comparison keeps the
    // first of equals. For (0,0), (30,0), (30,40) the squares are 900 and 1600, so the second is
    // chosen. With fewer than two points the result stays zero.
    double best = -1;
    for (size_t i = 1; i < pts.size(); ++i) {
        const double dx = pts[i].x - pts[i - 1].x, dy = pts[i].y - pts[i - 1].y, d = dx * dx + dy * dy;
        if (d > best) {
            best = d;
            x1 = pts[i - 1].x;
            y1 = pts[i - 1].y;
            x2 = pts[i].x;
            y2 = pts[i].y;
        }
    }
}

void PatchlineComponent::notify_linechanged()
{
    updateComponentBounds();
    repaint();
    updateBadge();
    sendChangeMessage();
}

void PatchlineComponent::updateBadge()
{
    const bool wanted = line()->wiretap != nullptr || line()->wiretapid != 0 || line()->disabled;
    if (!wanted) {
        delete badge.getComponent();
        return;
    }
    // Relies on badge turning null when its component is deleted, so a cord that needs one again
    // gets a new one.
    if (!badge) {
        badge = new PatchlineBadgeComponent(this);
        canvas->patchingOverlayLayer->addAndMakeVisible(badge.getComponent());
    }
    badge->updateComponentBounds();
    badge->repaint();
}

void PatchlineComponent::setMouseIsOver(bool over)
{
    if (over)
        shadow();
    else
        noShadow();
    mouseOver = over;
    updateBadge();
}

void PatchlineComponent::shadow()
{
    // Made on the first hover and kept; noShadow only detaches it.
    if (!dropShadow)
        dropShadow = std::make_unique<juce::DropShadowEffect>();
    dropShadow->setShadowProperties(juce::DropShadow(juce::Colours::black, 3, {0, 0}));
    setComponentEffect(dropShadow.get());
}

void PatchlineComponent::noShadow() { setComponentEffect(nullptr); }

/* ---- the badge ---- */

PatchlineBadgeComponent::PatchlineBadgeComponent(PatchlineComponent *owner)
    : ZoomableComponent(owner->getZoomController()), owner(owner)
{
    setInterceptsMouseClicks(false, false);
    shadowEffect.setShadowProperties(juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {0, 0}));
    setComponentEffect(&shadowEffect);
    owner->addChangeListener(this);
    liveBadges().insert(this);
}

PatchlineBadgeComponent::~PatchlineBadgeComponent()
{
    liveBadges().erase(this);
    setComponentEffect(nullptr);
    owner->removeChangeListener(this);
}

void PatchlineBadgeComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    owner->getLongestSegmentCanvasRelative(x1, y1, x2, y2);
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    x = cx - kSize / 2;
    y = cy - kSize / 2;
    w = h = kSize + 2;
    withCordPath(reinterpret_cast<t_jpatchline *>(owner->cord), true, [&](t_jpath *path) {
        double px = 0, py = 0;
        // Besides the bounds, this stores how far along the cord the point nearest the badge's
        // centre lies. Without a path the old value stays.
        if (path)
            pathPosition = static_cast<float>(jgraphics_path_getnearestpoint(path, cx, cy, &px, &py));
    });
}

juce::String PatchlineBadgeComponent::label() const
{
    auto *x = reinterpret_cast<t_jpatchline *>(owner->cord);
    if (x->disabled)
        return "x";
    // A tap with id 3 shows "3"; one whose id is still 0 shows "0".
    if (x->wiretap || x->wiretapid)
        return juce::String(static_cast<long>(x->wiretapid));
    return {};
}

void PatchlineBadgeComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    auto *x = reinterpret_cast<t_jpatchline *>(owner->cord);
    const bool locked = owner->canvas->getLocked();
    const bool tracing = trace::isOn();
    // In a locked patcher a badge shows only while tracing or on a disabled cord, and not on a
    // hidden one. Unlocked, it is drawn in every case, fainter when tracing is off.
    if ((x->hidden && locked) || (!tracing && !x->disabled && locked))
        return;
    const float alpha = tracing ? 1.0f : 0.4f;
    const long flags = x->wiretap || x->wiretapid ? static_cast<long>(x->wiretapflags) : 0;
    g.addTransform(t);
    const juce::Rectangle<float> disc(0, 0, kSize, kSize);
    if (flags == 3 && !x->disabled) {
        g.setColour(monitorColour.withAlpha(alpha));
        g.fillEllipse(disc);
        // Inset by 0.2 on each side, the inner disc leaves a ring of the monitor colour, showing
        // both flags at once.
        g.setColour(breakColour.withAlpha(alpha));
        g.fillEllipse(0.2f * kSize, 0.2f * kSize, 0.6f * kSize, 0.6f * kSize);
    } else {
        juce::Colour c = disabledColour;
        if ((flags & 2) || x->disabled)
            c = breakColour;
        else if (flags & 1)
            c = monitorColour;
        g.setColour(c.withAlpha(alpha));
        g.fillEllipse(disc);
    }
    const juce::String text = label();
    if (text.isEmpty())
        return;
    g.setFont(juce::Font("Arial", text.length() <= 1 ? 14.0f : 12.0f, juce::Font::bold));
    g.setColour((flags || x->disabled ? juce::Colours::white : juce::Colours::darkgrey).withAlpha(alpha));
    g.drawText(text, disc, juce::Justification::centred, false);
}

void PatchlineBadgeComponent::repaintAll()
{
    // The switch may be thrown off the message thread; badges are repainted on it.
    if (!juce::MessageManager::existsAndIsCurrentThread()) {
        // The set is read only when the call runs on the message thread, so badges deleted in the
        // meantime are no longer in it.
        juce::MessageManager::callAsync(&PatchlineBadgeComponent::repaintAll);
        return;
    }
    for (PatchlineBadgeComponent *b : liveBadges())
        b->repaint();
}

} // namespace zov::view

#include "toolkit/zoomcontroller.h"

#include <cmath>
#include <limits>

#include "toolkit/zoomablecomponent.h"

namespace zov::toolkit {

namespace {

/* The drawing layer's device rounding (plus 1.5e-8, nearest, halves up), then the origin, kept
   within the int range: canvas positions come from files and may be anything. */
int worldPixel(double v, int origin)
{
    if (std::isnan(v))
        return origin;
    const double w = std::floor(v + 1.5e-8 + 0.5) + origin;
    if (w <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (w >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(w);
}

/* One product of the transform in double; a zero coefficient adds nothing, so a NaN or an
   infinite y never spoils x (0 times either is NaN). */
double term(float m, double v) { return m == 0.0f ? 0.0 : double(m) * v; }

} // namespace

ZoomController::ZoomController(juce::Component *root, juce::Component *world) : root_(root), world_(world) {}

void ZoomController::ZoomTo(double zoom)
{
    const float narrowed = static_cast<float>(zoom);
    if (!(std::isfinite(narrowed) && narrowed > 0.0f))
        return;
    zoom_ = zoom;
    transform_ = juce::AffineTransform::scale(narrowed, narrowed);
    inverse_ = transform_.inverted();
    if (root_)
        notifyZoom(root_);
}

void ZoomController::notifyZoom(juce::Component *c)
{
    if (auto *z = dynamic_cast<ZoomableComponent *>(c))
        z->updateComponentBounds();
    for (int i = c->getNumChildComponents(); --i >= 0;)
        if (juce::Component *child = c->getChildComponent(i))
            notifyZoom(child);
}

void ZoomController::canvasToWorld(double x, double y, int &wx, int &wy) const
{
    const auto &t = transform_;
    const double x0 = term(t.mat00, x) + term(t.mat01, y) + double(t.mat02);
    const double y0 = term(t.mat10, x) + term(t.mat11, y) + double(t.mat12);
    wx = worldPixel(x0, originX_);
    wy = worldPixel(y0, originY_);
}

void ZoomController::worldToCanvas(int wx, int wy, double &x, double &y) const
{
    const double dx = double(wx) - originX_;
    const double dy = double(wy) - originY_;
    const auto &t = inverse_;
    x = double(t.mat00) * dx + double(t.mat01) * dy + double(t.mat02);
    y = double(t.mat10) * dx + double(t.mat11) * dy + double(t.mat12);
}

void ZoomController::canvasToComponentPosition(juce::Component *target, double x, double y, int &px, int &py) const
{
    int wx = 0, wy = 0;
    canvasToWorld(x, y, wx, wy);
    const juce::Point<int> p = target ? target->getLocalPoint(world_, juce::Point<int>(wx, wy))
                                      : world_->localPointToGlobal(juce::Point<int>(wx, wy));
    px = p.x;
    py = p.y;
}

void ZoomController::componentPositionToCanvas(juce::Component *source, int px, int py, double &x, double &y) const
{
    const juce::Point<int> p = world_->getLocalPoint(source, juce::Point<int>(px, py));
    worldToCanvas(p.x, p.y, x, y);
}

} // namespace zov::toolkit

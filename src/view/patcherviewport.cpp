#include "view/patcherviewport.h"

#include <algorithm>
#include <cmath>

#include "kernel/symbols.h"
#include "object/objects.h"
#include "view/patchercomponent.h"

namespace zov::view {

std::function<juce::uint32()> PatcherViewport::clock = [] { return juce::Time::getMillisecondCounter(); };

PatcherViewport::PatcherViewport(PatcherComponent *canvas) : juce::Viewport(""), canvas(canvas)
{
    setWantsKeyboardFocus(false);
    repaint();
}

PatcherViewport::~PatcherViewport() { setViewedComponent(nullptr, false); }

int PatcherViewport::getViewPositionX() const { return isAnimating() ? targetX : juce::Viewport::getViewPositionX(); }
int PatcherViewport::getViewPositionY() const { return isAnimating() ? targetY : juce::Viewport::getViewPositionY(); }

void PatcherViewport::setViewPosition(int x, int y)
{
    if (isAnimating()) {
        targetX = x, targetY = y;
        return;
    }
    juce::Viewport::setViewPosition(x, y);
}

void PatcherViewport::setViewPosition(int x, int y, int ms)
{
    stopTimer();
    animationEnd = 0;
    if (ms <= 0) {
        juce::Viewport::setViewPosition(x, y);
        return;
    }
    animationEnd = clock() + static_cast<juce::uint32>(ms);
    if (animationEnd == 0)
        animationEnd = 1;
    targetX = x, targetY = y;
    startTimer(kTimerPeriod);
}

void PatcherViewport::step()
{
    const juce::uint32 now = clock();
    const int period = getTimerInterval() > 0 ? getTimerInterval() : kTimerPeriod;
    const long long left = static_cast<long long>(animationEnd) - static_cast<long long>(now);
    const long long steps = left / period;
    const int cx = juce::Viewport::getViewPositionX(), cy = juce::Viewport::getViewPositionY();
    if (steps > 0) {
        const int dx = static_cast<int>(std::floor((targetX - cx) / double(steps) + 1.5e-8 + 0.5));
        const int dy = static_cast<int>(std::floor((targetY - cy) / double(steps) + 1.5e-8 + 0.5));
        if (dx != 0 || dy != 0) {
            juce::Viewport::setViewPosition(cx + dx, cy + dy);
            return;
        }
    }
    stopTimer();
    animationEnd = 0;
    juce::Viewport::setViewPosition(targetX, targetY);
}

void PatcherViewport::constrainVisibleArea()
{
    if (!constrain)
        return;
    juce::Component *content = getViewedComponent();
    if (!content)
        return;
    const int px = getViewPositionX(), py = getViewPositionY();
    const int limitX = std::max(0, content->getWidth() - getMaximumVisibleWidth());
    const int limitY = std::max(0, content->getHeight() - getMaximumVisibleHeight());
    const int qx = std::clamp(px, 0, limitX), qy = std::clamp(py, 0, limitY);
    if (qx == px && qy == py)
        return;
    if (isAnimating())
        targetX = qx, targetY = qy;
    else
        juce::Viewport::setViewPosition(qx, qy);
}

void PatcherViewport::visibleAreaChanged(const juce::Rectangle<int> &)
{
    if (canvas->view)
        object_method(canvas->view, gensym("visiblecanvasrectnotify"));
    if (juce::Component *content = getViewedComponent())
        content->repaint();
}

void PatcherViewport::paint(juce::Graphics &g)
{
    if (!getHorizontalScrollBar().isVisible() || !getVerticalScrollBar().isVisible())
        return;
    const int t = getScrollBarThickness();
    getLookAndFeel().drawViewportCorner(g, getWidth() - t, getHeight() - t, t, t);
}

} // namespace zov::view

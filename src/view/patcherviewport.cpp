#include "view/patcherviewport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/symbols.h"
#include "object/objects.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"

namespace zov::view {

namespace {

/* The viewport's image. Moving the content makes the toolkit invalidate the content's old and
   new places, which cover the whole view; this image takes those two back and moves the pixels
   it holds by the content's step instead, so that only the strip that came into view is painted
   again. What was invalidated before the move moves with the content; what came after it (the
   bars, placed again for the new view) stays where it was reported. The scroll bars and the
   corner lie over the content, so their places are painted again after every move. A step that
   is not a whole number of the image's pixels (a fractional display scale) takes no shortcut. */
class ScrollingImage final : public juce::CachedComponentImage, private juce::ComponentListener {
public:
    explicit ScrollingImage(juce::Viewport &owner) : owner(owner) {}
    ~ScrollingImage() override { watch(nullptr); }

    void paint(juce::Graphics &g) override
    {
        watch(owner.getViewedComponent());
        scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const juce::Rectangle<int> bounds = owner.getLocalBounds();
        const juce::Rectangle<int> imageBounds = bounds * scale;
        if (image.isNull() || image.getBounds() != imageBounds) {
            image = juce::Image(owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                                std::max(1, imageBounds.getWidth()), std::max(1, imageBounds.getHeight()),
                                !owner.isOpaque());
            base.clear();
            log.clear();
        }
        const juce::RectangleList<int> valid = validArea();
        if (!valid.containsRectangle(bounds)) {
            juce::Graphics ig(image);
            auto &lg = ig.getInternalContext();
            lg.addTransform(juce::AffineTransform::scale(scale));
            for (const auto &r : valid)
                lg.excludeClipRectangle(r);
            if (!owner.isOpaque()) {
                lg.setFill(juce::Colours::transparentBlack);
                lg.fillRect(bounds, true);
                lg.setFill(juce::Colours::black);
            }
            owner.paintEntireComponent(ig, true);
        }
        base = bounds;
        log.clear();
        g.setColour(juce::Colours::black.withAlpha(owner.getAlpha()));
        g.drawImageTransformed(image,
                               juce::AffineTransform::scale(float(bounds.getWidth()) / float(imageBounds.getWidth()),
                                                            float(bounds.getHeight()) / float(imageBounds.getHeight())),
                               false);
    }

    bool invalidateAll() override
    {
        base.clear();
        log.clear();
        return true;
    }

    bool invalidate(const juce::Rectangle<int> &area) override
    {
        log.push_back(area);
        return true;
    }

    void releaseResources() override { image = juce::Image(); }

private:
    juce::RectangleList<int> validArea() const
    {
        juce::RectangleList<int> valid = base;
        for (const auto &r : log)
            valid.subtract(r);
        return valid;
    }

    void watch(juce::Component *content)
    {
        if (watched.getComponent() == content)
            return;
        if (auto *old = watched.getComponent())
            old->removeComponentListener(this);
        watched = content;
        if (content) {
            content->addComponentListener(this);
            at = content->getPosition();
        }
    }

    void componentMovedOrResized(juce::Component &content, bool wasMoved, bool wasResized) override
    {
        const juce::Point<int> from = at;
        at = content.getPosition();
        if (!wasMoved || wasResized || image.isNull() || content.getParentComponent() == nullptr)
            return;
        const juce::Point<int> step = at - from;
        const float sx = float(step.x) * scale, sy = float(step.y) * scale;
        if (sx != std::round(sx) || sy != std::round(sy))
            return;
        // The holder of the content, in the viewport's coordinates: where the content shows.
        juce::Component *holder = content.getParentComponent();
        const juce::Rectangle<int> shown =
            owner.getLocalArea(holder, holder->getLocalBounds()).getIntersection(owner.getLocalBounds());
        const juce::Rectangle<int> before = owner.getLocalArea(holder, content.getBounds() - step).getIntersection(shown);
        const juce::Rectangle<int> after = owner.getLocalArea(holder, content.getBounds()).getIntersection(shown);
        // The move's own two invalidations, the old place then the new, the last such pair.
        size_t pair = log.size();
        for (size_t i = log.size(); i-- > 1;)
            if (log[i] == after && log[i - 1] == before) {
                pair = i - 1;
                break;
            }
        if (pair == log.size())
            return;
        // The bars and the corner lie over the content: their pixels are none of its own, before
        // the move or after it.
        juce::RectangleList<int> over;
        for (auto *child : owner.getChildren())
            if (child != holder && child->isVisible())
                over.add(child->getBounds());
        const int t = owner.getScrollBarThickness();
        over.add(owner.getLocalBounds().removeFromRight(t).removeFromBottom(t));
        juce::RectangleList<int> valid = base;
        for (size_t i = 0; i < pair; ++i)
            valid.subtract(log[i]);
        for (const auto &r : over)
            valid.subtract(r);
        const juce::Rectangle<int> inShown = shown * scale;
        const int dx = int(sx), dy = int(sy);
        const juce::Rectangle<int> target = inShown.getIntersection(inShown.translated(dx, dy));
        if (!target.isEmpty())
            image.moveImageSection(target.getX(), target.getY(), target.getX() - dx, target.getY() - dy,
                                   target.getWidth(), target.getHeight());
        juce::RectangleList<int> moved = valid;
        moved.clipTo(shown);
        moved.offsetAll(step);
        moved.clipTo(shown);
        valid.subtract(shown);
        valid.add(moved);
        for (const auto &r : over)
            valid.subtract(r);
        for (size_t i = pair + 2; i < log.size(); ++i)
            valid.subtract(log[i]);
        base = valid;
        log.clear();
    }

    juce::Viewport &owner;
    juce::Component::SafePointer<juce::Component> watched;
    juce::Point<int> at;
    juce::Image image;
    juce::RectangleList<int> base; /* valid when the log began */
    std::vector<juce::Rectangle<int>> log; /* invalidations since, in order */
    float scale = 1.0f;
};

} // namespace

std::function<juce::uint32()> PatcherViewport::clock = [] { return juce::Time::getMillisecondCounter(); };

PatcherViewport::PatcherViewport(PatcherComponent *canvas) : juce::Viewport(""), canvas(canvas)
{
    setWantsKeyboardFocus(false);
    repaint();
}

PatcherViewport::~PatcherViewport()
{
    setCachedComponentImage(nullptr);
    setViewedComponent(nullptr, false);
}

void PatcherViewport::bufferToImage(bool buffered)
{
    setCachedComponentImage(nullptr);
    if (buffered)
        setCachedComponentImage(new ScrollingImage(*this));
}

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

void PatcherViewport::visibleAreaChanged(const juce::Rectangle<int> &area)
{
    if (canvas->view)
        object_method(canvas->view, gensym("visiblecanvasrectnotify"));
    // A scroll moves the painted pixels (ScrollingImage); all of the content is painted again
    // only when what it paints depends on where the view is, or when nothing is kept.
    const juce::Point<int> from = lastViewPosition;
    lastViewPosition = area.getPosition();
    if (juce::Component *content = getViewedComponent()) {
        auto *canvasContent = dynamic_cast<PatcherContentComponent *>(content);
        if (!getCachedComponentImage() || !canvasContent || canvasContent->paintsByViewPosition(from, area.getPosition()))
            content->repaint();
    }
}

void PatcherViewport::paint(juce::Graphics &g)
{
    if (!getHorizontalScrollBar().isVisible() || !getVerticalScrollBar().isVisible())
        return;
    const int t = getScrollBarThickness();
    getLookAndFeel().drawViewportCorner(g, getWidth() - t, getHeight() - t, t, t);
}

} // namespace zov::view

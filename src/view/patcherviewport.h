/* The canvas's scrolling viewport: scrolls animated over a clock the suites can drive, keeps
   the view position inside the content (unless told not to), and tells the view when the
   visible area changes. While an animation runs, the position the program sees is its
   target. */
#ifndef ZOV_VIEW_PATCHERVIEWPORT_H
#define ZOV_VIEW_PATCHERVIEWPORT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov::view {

class PatcherComponent;

class PatcherViewport : public juce::Viewport, private juce::Timer {
public:
    static constexpr int kTimerPeriod = 33;
    /* The clock of animations in ms; JUCE's millisecond counter unless a suite sets another. */
    static std::function<juce::uint32()> clock;

    explicit PatcherViewport(PatcherComponent *canvas);
    ~PatcherViewport() override;

    int getViewPositionX() const;
    int getViewPositionY() const;
    void setViewPosition(int x, int y);
    void setViewPosition(int x, int y, int ms);
    void constrainVisibleArea();
    void setConstrainViewPosition(bool on) { constrain = on; }
    bool isAnimating() const { return animationEnd != 0; }
    /* One animation step (the timer's callback; suites call it with their clock). */
    void step();

    /* Keeps the viewport's pixels in an image (true) or paints them each time (false). A scroll
       moves the pixels already in the image and paints only what came into view. */
    void bufferToImage(bool buffered);

    void visibleAreaChanged(const juce::Rectangle<int> &area) override;
    /* The look and feel draws the square where the two bars meet. */
    void paint(juce::Graphics &g) override;

private:
    void timerCallback() override { step(); }

    PatcherComponent *const canvas;
    juce::uint32 animationEnd = 0;
    int targetX = 0, targetY = 0;
    bool constrain = true;
    juce::Point<int> lastViewPosition;
};

} // namespace zov::view

#endif

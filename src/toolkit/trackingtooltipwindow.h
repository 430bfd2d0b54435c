/* The program's one tooltip window. Normally it behaves as the toolkit's: the tip of the
   component under the mouse shows after a delay and goes at a click. Switched into tracking, a
   component's tip shows at once where the mouse is (trackMouse), moves with it and survives
   clicks and drags: a box can show a changing value under the pointer while it is played.

   The component whose tip shows is the deepest one under the mouse that has a tip of its own, in
   the frontmost desktop window there: a component without a tip (a transparent overlay) does
   not hide the tip of the one below it. While it looks, the boxes answer hit tests everywhere in
   their rectangle (the switch the view installs). Main thread only. */
#ifndef ZOV_TOOLKIT_TRACKINGTOOLTIPWINDOW_H
#define ZOV_TOOLKIT_TRACKINGTOOLTIPWINDOW_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

class TrackingTooltipWindow : public juce::TooltipWindow {
public:
    explicit TrackingTooltipWindow(juce::Component *parent = nullptr, int delayMilliseconds = 700);
    ~TrackingTooltipWindow() override;

    /* Both hide a shown tip first, so that the next one shows afresh. */
    void startTracking();
    void stopTracking();
    void setTracking(bool on) { tracking = on; }
    bool isTracking() const { return tracking; }

    /* Shows c's tip at the mouse at once; a component that is no tooltip client, or has no
       tip, is ignored. */
    void trackMouse(juce::Component *c);

    bool hideWhenMouseMoves() override { return !tracking; }
    bool hideWhenMouseIsClicked() override { return !tracking; }
    juce::Component *getTooltipComponent() override;

    static bool HasTooltip(juce::Component *c);
    /* The deepest component at a screen point with a tip, in the frontmost desktop window
       whose area holds the point; null when none. */
    static juce::Component *findComponentWithTipAt(juce::Point<int> screenPosition);

    /* What turns the boxes' everywhere-hit mode on and off (the view layer); none by default. */
    using HitTestModeSwitch = void (*)(bool on);
    static void setHitTestModeSwitch(HitTestModeSwitch s);

    /* The window while one exists (components that would make their own use it). */
    static TrackingTooltipWindow *instance();

private:
    bool tracking = false;
};

} // namespace zov::toolkit

#endif

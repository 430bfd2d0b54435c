/* Desktop UI windows: borderless, temporary, transparent windows an object puts on the screen
   by itself, outside any patcher window. The owner paints them with the drawing interface
   ("paint", taking the context from jdesktopui_get_jgraphics) and hears their mouse as
   messages ("mousemove", "mouseenter", "mouseleave", "mousedown", "mousedrag", "mouseup",
   "mousedoubleclick" with the window, the modifier bits and x, y in window coordinates;
   "mousewheel" adds the two wheel amounts; "hittest" with the window and int x, y answers
   whether the point belongs to the window). Windows can fade in and out. Main thread only. */
#ifndef ZOV_GRAPHICS_JDESKTOPUI_H
#define ZOV_GRAPHICS_JDESKTOPUI_H

#include <stdint.h>

#include "graphics/jgraphics.h"
#include "zov/jdesktopui.h"

#ifdef __cplusplus
#include <juce_gui_basics/juce_gui_basics.h>

class DesktopUIComponent : public juce::Component, public juce::Timer {
public:
    DesktopUIComponent(t_object *owner, int32_t flags);
    ~DesktopUIComponent() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics &g) override;
    void timerCallback() override;

    void startFadeIn();
    void startFadeOut();
    void sendMouseMessage(const juce::MouseEvent &e, t_symbol *message);
    void sendMouseWheelMessage(const juce::MouseEvent &e, double wheelX, double wheelY);

    t_object *owner;
    int32_t flags;
    int32_t fadeInTime = 0;
    int32_t fadeOutTime = 0;
    t_jgraphics *paintContext = nullptr;
    float opacity = 1.0f;
    float fadeDirection = 1.0f;
    uint32_t fadeEnd = 0;

private:
    /* Clicks pass through the window while its owner's "hittest" answers 0 everywhere. */
    void updateClickThrough();
    /* The owner's method for a message, or null when it has none or is gone (the window then
       hides: an owner must destroy its window before it goes). */
    method ownerMethod(t_symbol *message);
};

namespace zov::graphics {

/* The millisecond counter the fades read: the toolkit's unless a suite steps its own. */
using FadeClock = uint32_t (*)();
void setFadeClock(FadeClock clock);

} // namespace zov::graphics

#endif

#endif

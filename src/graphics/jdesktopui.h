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

#ifdef __cplusplus
class DesktopUIComponent;
typedef DesktopUIComponent t_jdesktopui;
extern "C" {
#else
typedef struct DesktopUIComponent t_jdesktopui;
#endif

typedef enum _jdesktopui_flags { JDESKTOPUI_FLAGS_FIRSTFLAG = 1 } t_jdesktopui_flags;

t_jdesktopui *jdesktopui_new(t_object *owner, t_jdesktopui_flags flags, t_rect rect);
void jdesktopui_destroy(t_jdesktopui *x);
void jdesktopui_setvisible(t_jdesktopui *x, long way);
void jdesktopui_setalwaysontop(t_jdesktopui *x, long way);
void jdesktopui_setrect(t_jdesktopui *x, t_rect rect);
void jdesktopui_getrect(t_jdesktopui *x, t_rect *rect);
void jdesktopui_setposition(t_jdesktopui *x, double left, double top);
void jdesktopui_setfadetimes(t_jdesktopui *x, int fade_in_ms, int fade_out_ms);
t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *x);
void jdesktopui_redraw(t_jdesktopui *x);
void jdesktopui_redrawrect(t_jdesktopui *x, t_rect rect);

#ifdef __cplusplus
}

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

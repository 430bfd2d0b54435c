/* "jglbox": the service a box's object (its owner) makes to draw with an OpenGL context of its
   own over its box. In every patcher view it puts a `GLBoxComponent` into the owner's box and
   tells the owner when the view moves, resizes or hides ("boxscreenrectchanged",
   "patcherview_invis"); the owner asks for the component ("nativewindow"), attaches its own
   context to it (JUCE makes the GL child window of the X server) and places and shows it
   ("setrect", "setvisible"). Nothing here calls OpenGL. */
#ifndef ZOV_TOOLKIT_BOXES_GLBOX_H
#define ZOV_TOOLKIT_BOXES_GLBOX_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

namespace zov::toolkitboxes {
class GLBoxComponent;
}

typedef struct _jglbox {
    t_object g_ob;
    void *g_obex;
    t_object *g_owner;
    juce::Component::SafePointer<zov::toolkitboxes::GLBoxComponent> g_component; /* the newest view's */
} t_jglbox;

extern "C" void jglbox_initclass(void);

namespace zov::toolkitboxes {

/* The host of an owner's context: opaque, hidden until the owner shows it. Its mouse goes to
   the box component under it (unless the box component sent it), so the box keeps its clicks
   and hovers where the context draws. */
class GLBoxComponent : public juce::Component, private juce::ComponentMovementWatcher {
public:
    GLBoxComponent(t_jglbox *box, t_object *view, juce::Component *watched, juce::Component *boxComponent);
    ~GLBoxComponent() override;

    t_jglbox *glbox; /* null once the jglbox went */
    t_object *const view;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;

private:
    void componentMovedOrResized(bool wasMoved, bool wasResized) override;
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;
    void tellOwner(const char *message);
    /* The event for the box component, or false when it came from there. */
    template <typename Handler>
    void forward(const juce::MouseEvent &e, Handler handler);

    juce::Component::SafePointer<juce::Component> watched;
    juce::Component::SafePointer<juce::Component> boxComponent;
};

/* The bounds "setrect" gives: each value truncated toward zero after clamping to the int
   range; false (nothing set) when a value is not finite. */
bool glBoxBounds(double x, double y, double width, double height, juce::Rectangle<int> &bounds);

} // namespace zov::toolkitboxes

#endif

/* Objects watching a view's canvas with the mouse ("addmouselistener"): each listener hears
   every mouse event of the canvas and its children and calls the object's method of the same
   name with the view, the point in canvas units and the program's modifier bits. The canvas
   owns its listeners and releases them before anything else of it goes. Message thread only. */
#ifndef ZOV_VIEW_MOUSELISTENERS_H
#define ZOV_VIEW_MOUSELISTENERS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

namespace zov::view {

class PatcherComponent;

class PatcherviewMouseListener : public juce::MouseListener {
public:
    PatcherviewMouseListener(PatcherComponent *canvas, t_object *view, t_object *object);
    ~PatcherviewMouseListener() override;

    void mouseMove(const juce::MouseEvent &e) override { send(e, "mousemove"); }
    void mouseEnter(const juce::MouseEvent &e) override { send(e, "mouseenter"); }
    void mouseExit(const juce::MouseEvent &e) override { send(e, "mouseleave"); }
    void mouseDown(const juce::MouseEvent &e) override { send(e, "mousedown"); }
    void mouseDrag(const juce::MouseEvent &e) override { send(e, "mousedrag"); }
    void mouseUp(const juce::MouseEvent &e) override { send(e, "mouseup"); }
    void mouseDoubleClick(const juce::MouseEvent &e) override { send(e, "mousedoubleclick"); }
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;

    t_object *const object;

private:
    void send(const juce::MouseEvent &e, const char *selector);

    PatcherComponent *const canvas;
    t_object *const view;
};

/* The view's "addmouselistener", "removemouselistener" and "seteventcontextparam". */
void addMouseListenerMessages(struct zov_class *viewClass);

} // namespace zov::view

#endif

/* Toolbar items that are small controls rather than buttons: the shared base of their
   components, the two-layer holder, and the zoom menu ("viewzoommenu"), whose object follows
   the active view's zoom and whose menu sets it. A control class is a nobox class made with the
   hosting item and its control record, answering "createcomponent". Main thread only. */
#ifndef ZOV_WINDOW_TOOLBARCONTROLS_H
#define ZOV_WINDOW_TOOLBARCONTROLS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "kernel/types.h"
#include "zov/classes.h"

namespace zov::window {

class PatcherToolbarItemComponent;

class ToolbarControlComponent : public juce::Component {
public:
    ToolbarControlComponent(PatcherToolbarItemComponent &item, t_object *object);
    ~ToolbarControlComponent() override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void enablementChanged() override { repaint(); }
    virtual void setValue(int value);
    int getValue() const { return value_; }
    PatcherToolbarItemComponent &getItem() const { return item_; }

    /* A popup-menu click belongs to the toolbar's edit menu. */
    static bool checkEditClick(const juce::MouseEvent &e) { return e.mods.isPopupMenu(); }
    void getEnabledColors(juce::Colour &on, juce::Colour &off) const;
    void getDisabledColor(juce::Colour &c) const;
    void getBackgroundColor(juce::Colour &c) const;

protected:
    PatcherToolbarItemComponent &item_;
    t_object *object_;
    int value_ = 0;
};

/* Two children, each given the holder's whole bounds; neither made visible here. */
class DoubleHolderComponent : public juce::Component {
public:
    DoubleHolderComponent(juce::Component *first, juce::Component *second);
    void resized() override;

private:
    juce::Component *first_, *second_;
};

class ToolbarViewZoomMenuComponent : public ToolbarControlComponent {
public:
    ToolbarViewZoomMenuComponent(PatcherToolbarItemComponent &item, t_object *object, double zoom);
    void setZoom(double zoom);
    double getZoom() const { return zoom_; }
    juce::String getZoomText() const;
    /* The menu as it would show: one entry per step, the current one checked. */
    juce::PopupMenu makeMenu() const;
    /* Applies a chosen entry (1 to the number of steps) to the window's view. */
    void chooseStep(int id);
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;

    static const std::vector<int> &steps();

private:
    double zoom_;
    float fontHeight_ = 13.0f;
};

/* A control object of class c (its fields after the header: item, control, component, then the
   class's own), everything past the header empty. */
template <class Object>
Object *toolbarControlAlloc(t_class *c, PatcherToolbarItemComponent *item, void *control)
{
    auto *x = static_cast<Object *>(object_alloc(c));
    if (!x)
        return nullptr;
    std::memset(reinterpret_cast<char *>(x) + sizeof(t_object), 0, sizeof(Object) - sizeof(t_object));
    x->item = item;
    x->control = control;
    return x;
}

/* "createcomponent": makes the object's component and hands it to the item; false without one. */
template <class Component, class Object>
bool toolbarControlMakeComponent(Object *x, juce::Component **out)
{
    if (!out || !x->item)
        return false;
    x->component = new Component(*x->item, &x->ob);
    *out = x->component;
    return true;
}

/* Makes and registers (in "nobox") a control class with its messages, each taking its
   arguments as they are sent; null when it cannot be made. */
t_class *toolbarControlClass(const char *name, method make, method free, long size,
                             std::initializer_list<std::pair<method, const char *>> messages);

/* Registers the control classes of this layer (once). */
void registerToolbarControlClasses();

} // namespace zov::window

#endif

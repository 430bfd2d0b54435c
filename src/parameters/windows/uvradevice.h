/* The window object of a device patcher shown inside the host sequencer's device view: the
   class "uvrawind" that a patcher view makes when its window class is "uvrawind", and its
   `UvraDeviceComponent`, which holds the view's canvas (the view makes no frame for it) and is
   shown as a child window of the host's native window. The host places it through
   `devicerects` and names its window through `windowhandle` (from code only). Main thread. */
#ifndef ZOV_PARAMETERS_WINDOWS_UVRADEVICE_H
#define ZOV_PARAMETERS_WINDOWS_UVRADEVICE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

namespace zov::paramwindows {
class UvraDeviceComponent;
}

extern "C" {

typedef struct _uvrawind {
    t_object ob;
    void *obex;
    zov::paramwindows::UvraDeviceComponent *component; /* owned */
    t_object *assoc;          /* the patcher view */
    long ndevicerects;
    t_atom_long devicerects[8];
    t_atom_long windowhandle; /* the host's native window (an X window id) */
} t_uvrawind;

void uvrawind_initclass(void);
t_uvrawind *uvrawind_new(t_symbol *name, long count, t_atom *atoms);
void uvrawind_free(t_uvrawind *x);
void uvrawind_makewind(t_uvrawind *x);

} // extern "C"

namespace zov::paramwindows {

/* Where the component and the canvas inside it go for the eight device rectangles (device x,
   y, width, height, then the visible part's x, y, width, height from the device's top left):
   sums are taken in 64 bits and clamped to X11's 16-bit range, negative sizes are 0. */
struct DevicePlacement {
    juce::Rectangle<int> component;
    juce::Rectangle<int> child;
};
DevicePlacement placeDevice(const t_atom_long rects[8]);

class UvraDeviceComponent : public juce::Component {
public:
    UvraDeviceComponent(t_uvrawind *owner, t_object *view);
    ~UvraDeviceComponent() override;

    void paint(juce::Graphics &g) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;

    void updateDeviceRects();
    /* Shows the view's canvas in the host's window; a window the server does not know is
       refused and the component stays off the desktop. */
    void makeVisible(unsigned long nativeWindow);
    void makeInvisible();
    void UnselectDevice();
    juce::Colour getOwnerBackgroundColor() const;

    juce::Component *getChild() const { return child_.getComponent(); }
    /* Whether the component is shown in a host window now. */
    bool isShownInHost() const { return holder_.getComponent() != nullptr; }
    void forgetView() { view_ = nullptr; }

private:
    t_uvrawind *owner_;
    t_object *view_;
    juce::Component::SafePointer<juce::Component> child_;
    juce::Component::SafePointer<juce::Component> holder_;
};

} // namespace zov::paramwindows

#endif

/* The system colour panel of this platform: a floating utility window holding a colour
   selector with swatches and alpha. Each colour the user picks (also while dragging) goes to
   the receiver as "colorchanged" with a t_jrgba pointer; its closing as "panelclosing". */
#ifndef ZOV_TOOLKIT_BOXES_SYSTEMCOLOURPANEL_H
#define ZOV_TOOLKIT_BOXES_SYSTEMCOLOURPANEL_H

#include "kernel/types.h"
#include "patcher/patchertypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The receiver of the panel's colours; null detaches it. */
void cocoa_utils_colorpanel_init(t_object *receiver);
/* Opens the window (made on first use) with the colour, alpha shown or not, in front. */
void cocoa_utils_colorpanel_show(t_jrgba *colour, long showalpha);
/* Shows the colour in the open window without reporting it back; nothing when none is open. */
void cocoa_utils_colorpanel_setcolor(t_jrgba *colour);

#ifdef __cplusplus
}

namespace juce {
class Component;
}

namespace zov::toolkitboxes {
/* The window's selector, null while no window was made (for tests and journeys). */
juce::Component *systemColourPanelSelector();
/* Closes the window as its close button does. */
void closeSystemColourPanel();
} // namespace zov::toolkitboxes
#endif

#endif

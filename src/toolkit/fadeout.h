/* A fade-out through a toolkit animator that a component on no known display survives. The
   animator's fade shows a snapshot of the component taken at the scale of the display under
   it, and reads that display without asking whether there is one: a program whose windows
   are on no screen the toolkit knows of (headless, or the screens gone) would read a null
   one. Message thread only. */
#ifndef ZOV_TOOLKIT_FADEOUT_H
#define ZOV_TOOLKIT_FADEOUT_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

/* Hides c, fading it out over the milliseconds where it is showing on a display the toolkit
   knows; elsewhere, or for no milliseconds, it is only hidden. */
void fadeOutWhereShown(juce::ComponentAnimator &animator, juce::Component &c, int milliseconds);

} // namespace zov::toolkit

#endif

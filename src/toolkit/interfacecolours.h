/* The interface colours ("standardappletexthilite", "projectwindow_background"...) as the
   toolkit's widgets read them. The table is the drawing layer's, above this one: it fills the
   lookup at start-up (graphics' installSeams); until then, and in programs without it, every
   widget paints with the fallback it names. Main thread. */
#ifndef ZOV_TOOLKIT_INTERFACECOLOURS_H
#define ZOV_TOOLKIT_INTERFACECOLOURS_H

#include <juce_graphics/juce_graphics.h>

namespace zov::toolkit {

/* Writes the named colour's "on" value and answers true, or answers false for an unknown name. */
using InterfaceColourLookup = bool (*)(const char *name, juce::Colour &out);

void setInterfaceColourLookup(InterfaceColourLookup lookup);

juce::Colour interfaceColour(const char *name, juce::Colour fallback);

} // namespace zov::toolkit

#endif

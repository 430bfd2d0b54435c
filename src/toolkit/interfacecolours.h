/* The interface colours ("standardappletexthilite", "projectwindow_background"...) as the
   toolkit's widgets read them. The table is the drawing layer's, above this one: it fills the
   lookup at start-up (graphics' installSeams); until then, and in programs without it, every
   widget paints with the fallback it names. Main thread. */
#ifndef ZOV_TOOLKIT_INTERFACECOLOURS_H
#define ZOV_TOOLKIT_INTERFACECOLOURS_H

#include <juce_graphics/juce_graphics.h>

#include <utility>

namespace zov::toolkit {

/* Writes the named colour's "on" value and answers true, or answers false for an unknown name. */
using InterfaceColourLookup = bool (*)(const char *name, juce::Colour &out);

void setInterfaceColourLookup(InterfaceColourLookup lookup);

juce::Colour interfaceColour(const char *name, juce::Colour fallback);

/* An entry's two colours (a gradient's ends): answers false for an unknown name. An entry
   that keeps one colour only leaves the second as it was. */
using InterfaceColourPairLookup = bool (*)(const char *name, juce::Colour &first, juce::Colour &second);

void setInterfaceColourPairLookup(InterfaceColourPairLookup lookup);

/* Both colours of the named entry, each fallback standing for what the entry does not give. */
std::pair<juce::Colour, juce::Colour> interfaceColours(const char *name, juce::Colour firstFallback,
                                                       juce::Colour secondFallback);

} // namespace zov::toolkit

#endif

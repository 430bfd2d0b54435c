/* The colour of each token type the own tokenisers give, and the exported insertion into a
   language's function lists. */
#ifndef ZOV_PANELS_TEXTEDITOR_SYNTAXCOLOURS_H
#define ZOV_PANELS_TEXTEDITOR_SYNTAXCOLOURS_H

#include <juce_graphics/juce_graphics.h>

#include "zov/syntaxcolours.h"

/* Types 0 to 12 by the table; any other value black. */
juce::Colour syntax_getcolor(long type);

#endif

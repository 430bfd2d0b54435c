/* The font service: the one place where a font family becomes a typeface, for the drawing
   layer and every JUCE widget. No display is needed.

   JUCE 7's own Linux font list ignores fontconfig's aliases ("Arial" would get a typeface
   without a face: invisible text), so the service takes JUCE's typeface lookup over:
   headless, installFontService() makes it JUCE's juce_getTypefaceForFont and the default look
   and feel's answer; windowed, ZovLookAndFeel (the default look and feel once the toolkit
   starts) answers with it.

   Typefaces are made once per family, weight and slant and kept; faces are opened once per
   file. Thread-safe. */
#ifndef ZOV_TOOLKIT_FONTSERVICE_H
#define ZOV_TOOLKIT_FONTSERVICE_H

#include <juce_graphics/juce_graphics.h>

#include <string>

#include "toolkit/typeface.h"

namespace zov::toolkit {

/* The typeface for a family (any bytes), bold and italic: fontconfig's match, else the next
   usable match, else the default sans-serif; without any face, a typeface with zero metrics
   (one console line names the family). Never null. */
Typeface::Ptr typefaceFor(const std::string &family, bool bold, bool italic);
/* The typeface for a JUCE font: its typeface name, bold and italic. */
juce::Typeface::Ptr typefaceForFont(const juce::Font &font);

/* Makes the service JUCE's typeface lookup and empties JUCE's typeface cache; unless the
   toolkit's look is the default already, makes JUCE's own look, answering from the service, the
   default: a look and feel made afterwards points the lookup at the default one. */
void installFontService();

/* Font files opened so far: a second layout of the same text opens none. */
long fontFilesOpened();

} // namespace zov::toolkit

#endif

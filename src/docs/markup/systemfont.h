/* The system font as the documentation windows name it: in a box's text, where a name of two
   words ("Lato Regular") must be quoted or it becomes two atoms, and to the toolkit, which
   takes the name as it is. "Arial" when no system font is named. */
#ifndef ZOV_DOCS_MARKUP_SYSTEMFONT_H
#define ZOV_DOCS_MARKUP_SYSTEMFONT_H

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace zov::docs {

/* The name for "@fontname" in a box's text, quoted when it holds white space. */
std::string systemFontInBoxText();
/* The name as it is. */
const char *systemFontName();
juce::String systemFontFamily();

} // namespace zov::docs

#endif

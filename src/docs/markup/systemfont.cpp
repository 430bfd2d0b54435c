/*
 * Looks the font name up on each call; both converters go through systemFontName and so share its
 * fallback to "Arial".
 */
#include "docs/markup/systemfont.h"

#include "zov/strings.h"
#include "zov/patcher.h"

namespace zov::docs {

const char *systemFontName()
{
    t_symbol *font = systemfontsym();
    return font && *font->s_name ? font->s_name : "Arial";
}

std::string systemFontInBoxText() { return quotestring(systemFontName()); }

juce::String systemFontFamily() { return juce::String::fromUTF8(systemFontName()); }

} // namespace zov::docs

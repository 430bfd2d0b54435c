#include "toolkit/lookandfeel.h"

#include "toolkit/fontservice.h"

namespace zov::toolkit {

juce::Typeface::Ptr ZovLookAndFeel::getTypefaceForFont(const juce::Font &font) { return typefaceForFont(font); }

} // namespace zov::toolkit

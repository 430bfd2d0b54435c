/* What the font suites share: the test fonts, the service installed headless, and a
   character that DejaVu Sans has and Liberation Sans lacks (so text in "Arial" draws it from
   a fallback face). */
#ifndef ZOV_TESTS_FONTS_FONTSTEST_H
#define ZOV_TESTS_FONTS_FONTSTEST_H

#include <juce_graphics/juce_graphics.h>

#include "testfonts.h"

namespace zovtest {

/* The first character from U+2190 on that fontconfig says DejaVu Sans has and Liberation
   Sans lacks; 0 when there is none. */
juce::juce_wchar dejaVuOnlyCharacter();

/* The file name (without folder) of the face a family resolves to. */
std::string faceFileOf(const std::string &family, bool bold = false, bool italic = false);

} // namespace zovtest

#endif

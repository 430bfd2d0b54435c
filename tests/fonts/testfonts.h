/* Makes fontconfig read tests/fonts/fonts.conf (the build tree's copy): include once per
   test program, before anything asks fontconfig (a static initialiser sets it at load). */
#ifndef ZOV_TESTS_FONTS_TESTFONTS_H
#define ZOV_TESTS_FONTS_TESTFONTS_H

#include <cstdlib>

namespace zovtest {

inline const bool usingTestFonts = [] { return setenv("FONTCONFIG_FILE", ZOV_TEST_FONTS_CONF, 1) == 0; }();

} // namespace zovtest

#endif

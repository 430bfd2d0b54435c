/* Any bytes as the two preference files read as data, "zovboxcolors.txt" and
   "recentfonts.zovfonts": read (boxcolor_init, fontpanel_new), written back, read again; what
   the second read gives must be what the first gave (the colour table to the 8 bits a line
   holds, the font names in order). Shared by the application suite and the fuzz target. */
#ifndef ZOV_TESTS_APP_BOXCOLORFONTSEXERCISE_H
#define ZOV_TESTS_APP_BOXCOLORFONTSEXERCISE_H

#include <string>

namespace zovtest {

void boxColorAndFontBytes(const std::string &bytes);

} // namespace zovtest

#endif

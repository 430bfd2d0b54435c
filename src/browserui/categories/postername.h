/* The cache file name of a movie's poster: the movie's file name made safe for one folder
   (no "/", no leading "."), cut to 100 bytes on a character boundary, then "-", a 64-bit
   digest of the movie's full path in hexadecimal and ".jpg". Same-named movies of different
   folders get different posters; the digest is not a security measure. */
#ifndef ZOV_BROWSERUI_CATEGORIES_POSTERNAME_H
#define ZOV_BROWSERUI_CATEGORIES_POSTERNAME_H

#include <string>

namespace zov::browserui {

std::string posterName(const std::string &filename, const std::string &fullpath);

} // namespace zov::browserui

#endif

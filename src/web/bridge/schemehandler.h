/* The program's two URL schemes. A page reaches the program by going to "zovmessage:" (a message
   out of its web box's outlet) or "zov:" (a message to the application object, or a reference
   search that reloads the page with its parameters). The web host hands such URLs to the page's
   client; nothing is ever served for them.
   Limits against hostile pages: a segment holds at most kMaxSegmentBytes (cut on a UTF-8
   boundary), one URL makes at most kMaxAtoms atoms (the rest dropped), and a search text over
   kMaxSearchBytes searches nothing. */
#ifndef ZOV_WEB_BRIDGE_SCHEMEHANDLER_H
#define ZOV_WEB_BRIDGE_SCHEMEHANDLER_H

#include <cstddef>
#include <string>

#include "zov/ports.h"
#include "zov/types.h"

namespace zov::web {

inline constexpr std::size_t kMaxSegmentBytes = 1023;
inline constexpr std::size_t kMaxAtoms = 1024;
inline constexpr std::size_t kMaxSearchBytes = 2048;

/* The scheme before the first colon and the rest after it; false without a colon or with
   fewer than two characters after it. */
bool splitProgramUrl(const std::string &url, std::string &scheme, std::string &rest);

} // namespace zov::web

/* One token into an atom: a number when made only of digits, a leading "-" and at most one
   "." (a float with the point, else a long), else a symbol. 0 for the empty text (the empty
   symbol), else 1. */
int make_atom(t_atom *atom, const char *text);

/* The path's segments (split at "/" not after a backslash, unescaped) as atoms: out of the
   outlet after "zovmessage" for that scheme, else as a message to the application object. */
void jweb_dozovmessage(t_outlet *outlet, const char *scheme, const char *path);

/* Sends the object "read" with its page URL rewritten to carry a search's results file and
   query. */
void jweb_dorefwindowsearch(t_object *object, const char *url, const char *path);

#endif

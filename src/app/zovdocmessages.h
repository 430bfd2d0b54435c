/* The application object's documentation and web messages: opening addresses in the user's
   browser and the release, support and community pages. */
#ifndef ZOV_APP_ZOVDOCMESSAGES_H
#define ZOV_APP_ZOVDOCMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus

#include <string>
#include <vector>

namespace zov::app {

ZovMessageRows zovDocRows();

/* Opens the address in the user's browser: "xdg-open" found on PATH, started with the address
   as its one argument and no shell between. Answers 0 once it runs, else an error number: an
   address starting with "-" (it would read as an option) is refused with EINVAL, a launcher
   that cannot start gives its errno, a headless process launches nothing and answers -1. */
int launchBrowser(const char *address);
/* The launch itself, headless or not. */
int spawnBrowser(const char *address);

/* The documentation browser window ("unibrowser" in "nobox"), until the browser layer
   registers its own: an object that keeps the page it was asked for and the new-window flag.
   The requests made of it, oldest first, for tests. */
struct DocWindowRequest {
    std::string page; /* empty for the start page */
    long newWindow;
};
std::vector<DocWindowRequest> takeDocWindowRequests();

} // namespace zov::app

#endif

#endif

/* The application object's documentation and web messages: opening addresses in the user's
   browser and the release, support and community pages. */
#ifndef ZOV_APP_ZOVDOCMESSAGES_H
#define ZOV_APP_ZOVDOCMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus

namespace zov::app {

ZovMessageRows zovDocRows();

/* Opens the address in the user's browser: "xdg-open" found on PATH, started with the address
   as its one argument and no shell between. Answers 0 once it runs, else an error number: an
   address starting with "-" (it would read as an option) is refused with EINVAL, a launcher
   that cannot start gives its errno, a headless process launches nothing and answers -1. */
int launchBrowser(const char *address);
/* The launch itself, headless or not. */
int spawnBrowser(const char *address);

} // namespace zov::app

#endif

#endif

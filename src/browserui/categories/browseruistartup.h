/* The browser's interface layer at start-up: its owner classes registered in the registry's
   order around the browser layer's, and the test aid that places a file database. */
#ifndef ZOV_BROWSERUI_CATEGORIES_BROWSERUISTARTUP_H
#define ZOV_BROWSERUI_CATEGORIES_BROWSERUISTARTUP_H

#include "browser/database.h"

namespace zov::browserui {

/* Gives the application's start-up this layer's steps; main() calls it before start-up, in
   the windowed and the headless program alike. */
void installLayer();

/* The test aid: when ZOV_TEST_FILEDATABASE names an SQLite file by an absolute path, that
   file is opened read-only and handed out by zovdb_getdb; nothing else opens a file
   database. A file that does not open leaves none, with the engine's console line. */
void placeTestFileDatabase();
/* The named file opened read-only as the aid opens it, or null (with the engine's console line)
   for a file that is no database, a relative path or none. The caller closes it. */
t_database *openTestFileDatabase(const char *file);

} // namespace zov::browserui

#endif

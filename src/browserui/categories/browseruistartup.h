/* The browser's interface layer at start-up: its owner classes registered in the registry's
   order around the browser layer's, and the test aid that places a file database. */
#ifndef ZOV_BROWSERUI_CATEGORIES_BROWSERUISTARTUP_H
#define ZOV_BROWSERUI_CATEGORIES_BROWSERUISTARTUP_H

namespace zov::browserui {

/* Gives the application's start-up this layer's steps; main() calls it before start-up, in
   the windowed and the headless program alike. */
void installLayer();

/* The test aid: when ZOV_TEST_FILEDATABASE names an SQLite file by an absolute path, that
   file is opened read-only and handed out by zovdb_getdb; nothing else opens a file
   database. A file that does not open leaves none, with the engine's console line. */
void placeTestFileDatabase();

} // namespace zov::browserui

#endif

/* The Examples menu: the example patchers of the "Examples" folder in the shared "Zov 7"
   folder, its subfolders as submenus (a folder named "lib" left out), patchers, help files and
   project files only; a chosen one opens once (an open one comes back to the front). Main
   thread only. */
#ifndef ZOV_BROWSERUI_EXPLORER_EXAMPLES_H
#define ZOV_BROWSERUI_EXPLORER_EXAMPLES_H

#include <cstdint>

#include "kernel/types.h"

namespace zov::browserui {

/* Puts these behind the application's "listexamples", "example" and "examplebyname". */
void installExamplesMenu();

/* Nonzero leaves the entry out: a folder named exactly "lib", a file that is no patcher, help
   or project file. */
long examplesFilter(uint32_t type, const char *name, short path);

/* Forgets the folder looked up and the last listing (tests: the folder is looked up once a
   run). */
void examplesForget();

} // namespace zov::browserui

#endif

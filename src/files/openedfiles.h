/* Who hears of the files a person opens at top level: the File menu's Open, the recent files,
   files dropped on the program or given it at start, and the application's "openfile". Subpatchers, abstractions
   and files a patcher loads for itself are not told. One observer (the history calendar
   above this layer); none until it installs. Main thread only. */
#ifndef ZOV_FILES_OPENEDFILES_H
#define ZOV_FILES_OPENEDFILES_H

#include <stdint.h>

namespace zov::files {

using OpenedFileObserver = void (*)(const char *name, short path, uint32_t type);
/* Null removes the observer. */
void setOpenedFileObserver(OpenedFileObserver observer);
/* Tells the observer of a file opened at top level. */
void noteOpenedFile(const char *name, short path, uint32_t type);

} // namespace zov::files

#endif

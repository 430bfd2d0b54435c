/* What tests may set of the file database, which holds nothing in the program. */
#ifndef ZOV_BROWSER_FILEDBINTERNAL_H
#define ZOV_BROWSER_FILEDBINTERNAL_H

#include "kernel/types.h"

namespace zov::browser {

/* The path form zovdb_pathname_conform writes: (source, destination). */
using PathConform = void (*)(const char *src, char *dst);

/* Gives zovdb_getdb a connection (not owned) and zovdb_pathname_conform a path form; null
   restores the program's answers. Main thread, tests only. */
void setFileDatabaseForTests(t_object *connection, PathConform conform);

} // namespace zov::browser

#endif

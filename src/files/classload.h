/* Loading a class that is not registered: its external found on the search path. */
#ifndef ZOV_FILES_CLASSLOAD_H
#define ZOV_FILES_CLASSLOAD_H

#include "kernel/types.h"

namespace zov::files {

/* Finds the class's file on the search path among externals and patchers and, when it is an
   external, loads it (0); anything else answers an error. Fills the object system's
   `loadClass` seam at the file layer's start-up. */
t_zov_err loadClassFromSearchPath(t_symbol *name);

} // namespace zov::files

#endif

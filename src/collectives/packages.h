/* Packages: folders inside the packages folders that bring patchers, help, externals, media
   and the like, each kind in a subfolder of a fixed name. Their descriptions are kept in one
   dictionary, their content folders join the search path, and a watcher on the packages
   folders rebuilds both on a change. */
#ifndef ZOV_COLLECTIVES_PACKAGES_H
#define ZOV_COLLECTIVES_PACKAGES_H

#include "data/dictionary.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "zov/packages.h"

extern "C" {

void packages_initpaths(void);
/* The files of a kind whose name ends in the suffix, one per base name: `list` gets the file
   names (symbols) in folder order, `contents` a dictionary of base name -> {"filename", "name",
   "path"} sorted by the file name's first character, case-blind. Either may be null. 0. */
/* A copy of the package descriptions; the caller frees it. */
t_dictionary *packages_cloneinfo(void);
t_object *packages_new(void);
}

namespace zov::collectives {

/* Whether the program runs in safe mode (no packages); the application installs its answer. */
void setSafeModeQuery(bool (*query)());

/* Start-up: installs the file layer's package seams, finds the folders and builds. */
void startPackages();

/* For tests: forgets the packages folders and translation, as at start-up. */
void resetPackages();

} // namespace zov::collectives

#endif

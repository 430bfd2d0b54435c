/* The computed dependency list of a patcher tree: every file, folder and package the tree
   needs, found by walking it (explicit entries, external classes, the objects' "fileusage"
   answers, subpatcher files, the patcher files and folders these name). The list is the file
   layer's "dependencylist" object, whose collector gathers the "fileusage" answers. */
#ifndef ZOV_PATCHER_DEPENDENCYTREE_H
#define ZOV_PATCHER_DEPENDENCYTREE_H

#include "patcher/dependencies.h"

namespace zov::patcher {

/* The seams that compute a patcher's dependency list. The program installs them at start-up:
   computing a list loads the patcher files it names, which a tool that only reads and writes
   patchers does not want, so the patcher layer alone keeps the cache a file was loaded with. */
DependencyListSeams treeDependencyListSeams();

} // namespace zov::patcher

#endif

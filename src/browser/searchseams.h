/* What the search needs of layers that are not built yet or sit above it, and what tests
   watch. Each answers "nothing" until something installs it. Main thread only. */
#ifndef ZOV_BROWSER_SEARCHSEAMS_H
#define ZOV_BROWSER_SEARCHSEAMS_H

#include <string>

#include "kernel/linklist.h"

namespace zov::browser {

struct SearchSeams {
    /* snippet_exists_forobjectname of the snippet files: 1 when the object has a snippet. */
    long (*snippetExistsForObjectName)(const char *name);
    /* packages_getpackagepath of the packages: the folder of the named package, 0 for none. */
    short (*packagePath)(const char *name);
    /* Sees every statement the browser search runs, just before it runs. */
    void (*statementObserver)(const std::string &sql);
    /* The folder of the factory list (path_sysnameinpath "interfaces"), 0 for none. */
    short (*factoryFolder)();
    /* packages_createsubpathlist: the "collections" folders of the application and packages. */
    t_linklist *(*packageSubpaths)(const char *name);
};

SearchSeams defaultSearchSeams();
const SearchSeams &searchSeams();
/* A member left null keeps its default. */
void setSearchSeams(const SearchSeams &seams);

} // namespace zov::browser

#endif

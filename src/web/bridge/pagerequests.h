/* What the program's side of the page bridge asks of the layers above it, installed by the
   application: the program's full version text (the About window's) and the modal chooser of
   files and folders (the panels' several-items chooser). Main thread. */
#ifndef ZOV_WEB_BRIDGE_PAGEREQUESTS_H
#define ZOV_WEB_BRIDGE_PAGEREQUESTS_H

#include <string>

#include "zov/linklist.h"

namespace zov::web {

struct PageRequestServices {
    /* The full version text; none gives the empty text. */
    std::string (*versionText)() = nullptr;
    /* 0 and a list of t_chosenfile (panels/filedialogpanels.h) that the caller frees with
       object_free, else cancelled; none answers as cancelled. */
    long (*chooseFilesAndFolders)(t_linklist **list) = nullptr;
};

/* Replaces the services; returns the ones it replaced. */
PageRequestServices setPageRequestServices(const PageRequestServices &services);

/* The JSON array text of chosen items: "[ { "kind" : "file","path" : "..." }, ... ]", each path
   the item's absolute path as a JSON string; items without a folder are left out, and a
   cancelled chooser (null list) gives "[  ]". */
std::string chosenItemsText(t_linklist *chosen);

} // namespace zov::web

#endif

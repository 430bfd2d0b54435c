/* "querylist": a sectioned list of thirteen named file-database queries ("objects",
   "abstractions" ... "audio"), their rows shared by every box of the class and filtered by
   "perform_filter_contains" or "perform_filter_startswith" (case-sensitive, whole texts). A
   double-click tells the owner "fakedrag" with the row's item. Main thread only. */
#ifndef ZOV_BROWSERUI_EXPLORER_QUERYLIST_H
#define ZOV_BROWSERUI_EXPLORER_QUERYLIST_H

#include <string>
#include <vector>

#include "kernel/types.h"

namespace zov::browserui {

void querylist_initclass();

/* The file-kind icon a row of that drag role shows: "patcher" for the pfft and poly roles. */
t_symbol *queryListIconKind(t_symbol *role);

/* What a test reads: each section's name and its marked rows (name, drag role). */
struct QueryListSection {
    std::string name;
    long markedCount;
    std::vector<std::pair<std::string, std::string>> marked;
};
std::vector<QueryListSection> queryListSections();
/* Drops the shared sections; the next box makes them again from the file database. */
void queryListForgetSections();

} // namespace zov::browserui

#endif

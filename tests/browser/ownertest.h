/* Calling category owners as the browser model and panel do: by looked-up method with raw
   arguments, and the base-query walk over a database. */
#ifndef ZOV_TESTS_BROWSER_OWNERTEST_H
#define ZOV_TESTS_BROWSER_OWNERTEST_H

#include <string>
#include <vector>

#include "browser/ownerkit.h"
#include "browsertest.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"

namespace zovtest {

template <typename F>
F ownerMethod(t_object *owner, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(zgetfn(owner, gensym(name))));
}

inline t_object *owner(const char *category, const char *classnamespace = "box")
{
    t_object *x = nullptr;
    categoryowner_lookup(gensym(category), gensym(classnamespace), &x);
    return x;
}

/* The base queries of the owner run on the database, then "finalize". */
void runBaseQueries(t_object *owner, t_database *db);
/* The "query" text for the search text and extra ("" for none). */
std::string ownerQuery(t_object *owner, const char *text, t_dictionary *extra);
/* What "filter" makes of one row. */
struct Filtered {
    bool skip = false;
    std::string display;
    std::string kind;
    std::string description; // the metadata's "description", if any
    bool metadata = false;
};
Filtered ownerFilter(t_object *owner, std::vector<const char *> fields);
/* The tab labels of "filtertab". */
std::vector<std::string> ownerTabs(t_object *owner);

} // namespace zovtest

#endif

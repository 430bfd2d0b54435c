/* Any bytes as one row of _things for one owner: the first byte chooses the owner (and the base
   query the row answers), the rest is split at 0x1F into fields. The row goes through the
   owner's "baseresult", "finalize", "query" (its search text and category from the fields),
   "filter" and "makedetails". Checks: a query text is one SQL statement that compiles against
   _things, whatever the fields hold; details hold no markup but the owner's own tags. */
#ifndef ZOV_TESTS_BROWSERUI_OWNEREXERCISE_H
#define ZOV_TESTS_BROWSERUI_OWNEREXERCISE_H

#include <string>

namespace browseruitest {

void exerciseOwnerRow(const std::string &bytes);

} // namespace browseruitest

#endif

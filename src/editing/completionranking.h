/* The order of class-name completions for a typed name: the exact name first, then names used
   recently (by recency), then names beginning with the typed text, then the rest; where no
   exact or recent name leads, a name from the winners set ("winners.json" in the interfaces
   folder) leads its group. Main thread only. */
#ifndef ZOV_EDITING_COMPLETIONRANKING_H
#define ZOV_EDITING_COMPLETIONRANKING_H

#include <unordered_set>

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/types.h"

namespace zov::editing {

using WinnerSet = std::unordered_set<t_symbol *>;

/* Reorders names (and with them roles) for the typed text; history maps a name to its recency
   (0 or absent: never used) and may be null. Answers how many entries were lost on the way
   (0; a non-zero count is also written to the debug output). */
long rankCompletions(const char *typed, t_symbol **names, t_symbol **roles, long count, t_hashtab *history,
                     const WinnerSet &winners);

/* Every symbol of each value's "winners" array ("losers" beside it take no part). */
WinnerSet winnersFromDictionary(t_dictionary *d);

/* The winners set, read from "winners.json" in the interfaces folder the first time it is
   there; empty (and asked again next time) while the folder or file is missing. */
const WinnerSet &completionWinners();

} // namespace zov::editing

#endif

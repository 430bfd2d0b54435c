/* The typing search: one burst's entries (each search-column text's first 31 characters,
   upper-cased, with its row) in ascending order, and the walk that finds the entry the typed
   text leads to, stopping once no later entry can match more. */

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewinternal.h"
#include "toolkit/dataview/indexmap.h"

namespace zov::toolkit {

// The text holds at most 31 characters and a terminator.
struct NavigationEntry {
    char text[32];
    t_rowref row;
};

// Built by the first search with typed text and reused by the following ones, so rows changed in
// between are not seen until it is freed.
struct NavigationCache {
    std::vector<NavigationEntry> entries;
};

void freeNavigationCache(DataView &d)
{
    delete d.navigationCache;
    // The null pointer is what makes the next search build a new cache.
    d.navigationCache = nullptr;
}

namespace {

// The cast matters: toupper is undefined for negative values, which a plain char above 127 can be.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Takes rows of open sections only. The search column must be set, which jdataview_search checks
// first; the result belongs to the view.
NavigationCache *buildCache(DataView &d)
{
    auto cache = std::make_unique<NavigationCache>();
    for (Section *s : d.sections) {
        if (!s->open)
            continue;
        for (t_rowref row : sectionRows(*s)) {
            // Zeroed in full, so the text stays terminated after 31 copied characters.
            NavigationEntry e{};
            char text[512] = "";
            jdataview_getcelltext(d.self, d.searchColumn->name, row, text, sizeof text);
            for (std::size_t i = 0; i < 31 && text[i]; ++i)
                e.text[i] = upper(text[i]);
            e.row = row;
            cache->entries.push_back(e);
        }
    }
    // A stable sort keeps rows with equal texts in view order, so the first of them is the one
    // found.
    std::stable_sort(cache->entries.begin(), cache->entries.end(),
                     [](const NavigationEntry &a, const NavigationEntry &b) { return std::strcmp(a.text, b.text) < 0; });
    return cache.release();
}

} // namespace

} // namespace zov::toolkit

using namespace zov::toolkit;

extern "C" t_rowref jdataview_search(t_object *dv, const char *typed)
{
    DataView *d = dataViewOf(dv);
    if (!d || !d->searchColumn || !typed)
        return nullptr;
    if (!typed[0]) {
        freeNavigationCache(*d);
        return nullptr;
    }
    if (!d->navigationCache)
        d->navigationCache = buildCache(*d);
    const std::vector<NavigationEntry> &entries = d->navigationCache->entries;
    if (entries.empty())
        return nullptr;

    char text[64] = "";
    for (std::size_t i = 0; i < 63 && typed[i]; ++i)
        text[i] = upper(typed[i]);
    const std::size_t length = std::strlen(text);
    long best = -1;
    std::size_t matched = 0;
    char first = text[0];
    char previousFirst = 0;
    t_rowref result = nullptr;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const NavigationEntry &e = entries[k];
        std::size_t at = 0;
        // Only a longer match replaces the best one. Typing "BEN" over BASS, BELL, BEND matches 1,
        // then 2, then 3 characters and ends on BEND.
        while (at < length && e.text[at] == text[at]) {
            if (at >= matched) {
                best = static_cast<long>(k);
                result = e.row;
                matched = at + 1;
            }
            ++at;
        }
        /* Entries are in order: one that falls short of the best match so far ends the walk. */
        if (at < length && at < matched && best >= 0 && best != static_cast<long>(k))
            break;
        // When nothing shares the first character, the entry just after the gap is taken: "B"
        // between ALTO and CELLO leads to CELLO.
        if (k > 0 && best < 0 && previousFirst <= text[0] && text[0] <= e.text[0]) {
            best = static_cast<long>(k);
            result = e.row;
            matched = 0;
        }
        previousFirst = e.text[0];
    }
    if (best >= 0)
        return result;
    const char c = typed[0];
    if (c <= first)
        return entries.front().row;
    if (c < previousFirst)
        return nullptr;
    return entries.back().row;
}

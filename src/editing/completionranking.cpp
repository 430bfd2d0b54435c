/*
 * Puts class-name completions in order in place, and supplies the set of preferred names that can
 * come out on top. rankCompletions deals the non-null names into an exact match, prefix matches
 * and others, splits the recently used ones out of the last two, picks one leader and writes
 * everything back over the caller's array. Typed text is compared without regard to case, while
 * history and winners are looked up by symbol pointer. The winners arrive as an argument, so
 * ranking itself reads no file; completionWinners loads them through winnersFromDictionary and
 * keeps them for later calls.
 */
#include "editing/completionranking.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/dictionaryfiles.h"
#include "zov/searchpath.h"

namespace zov::editing {

namespace {

bool equalsIgnoringCase(const char *a, const char *b) { return strcasecmp(a, b) == 0; }

// The name must be longer than the typed text, so a second name that equals it but for case lands
// among the others. Empty typed text makes each non-empty name a prefix match.
bool beginsIgnoringCase(const char *name, const char *typed, size_t length)
{
    return std::strlen(name) > length && strncasecmp(name, typed, length) == 0;
}

// No history, no entry and a stored zero all give 0, so one test against zero separates recent
// names from the rest.
t_atom_long recencyOf(t_hashtab *history, t_symbol *name)
{
    t_atom_long stamp = 0;
    if (history && hashtab_lookuplong(history, name, &stamp) == ZOV_ERR_NONE)
        return stamp;
    return 0;
}

/* Takes the first name of the list that the test accepts out of it; null when none does. */
template <typename Test>
t_symbol *takeFirst(std::vector<t_symbol *> &list, Test accepts)
{
    auto it = std::find_if(list.begin(), list.end(), accepts);
    if (it == list.end())
        return nullptr;
    t_symbol *s = *it;
    // Erasing the leader keeps it from being written a second time with its group.
    list.erase(it);
    return s;
}

} // namespace

long rankCompletions(const char *typed, t_symbol **names, t_symbol **roles, long count, t_hashtab *history,
                     const WinnerSet &winners)
{
    if (!typed || !names || count <= 0)
        return 0;
    // Names are reordered alone; a name listed twice takes the role stored last.
    std::unordered_map<t_symbol *, t_symbol *> roleOf;
    if (roles)
        for (long i = 0; i < count; ++i)
            roleOf[names[i]] = roles[i];

    const size_t length = std::strlen(typed);
    t_symbol *exact = nullptr;
    std::vector<t_symbol *> prefix, other;
    for (long i = 0; i < count; ++i) {
        t_symbol *n = names[i];
        if (!n)
            continue;
        if (!exact && equalsIgnoringCase(n->s_name, typed))
            exact = n;
        else if (beginsIgnoringCase(n->s_name, typed, length))
            prefix.push_back(n);
        else
            other.push_back(n);
    }
    std::vector<t_symbol *> recentPrefix, recentOther;
    if (history) {
        auto moveRecent = [history](std::vector<t_symbol *> &from, std::vector<t_symbol *> &to) {
            // Unstamped names stay in from in their given order; stamped ones move to the other
            // list, newest first, ties in given order. Stamps 3, 0, 7 leave the second name behind
            // and move the third, then the first.
            auto keep = std::stable_partition(from.begin(), from.end(),
                                              [history](t_symbol *n) { return recencyOf(history, n) == 0; });
            to.assign(keep, from.end());
            from.erase(keep, from.end());
            std::stable_sort(to.begin(), to.end(), [history](t_symbol *a, t_symbol *b) {
                return recencyOf(history, b) < recencyOf(history, a);
            });
        };
        moveRecent(prefix, recentPrefix);
        moveRecent(other, recentOther);
    }
    auto any = [](t_symbol *) { return true; };
    auto winner = [&winners](t_symbol *n) { return winners.count(n) != 0; };
    // The leader is chosen in a different order from the one the groups are written in: any prefix
    // match beats a recent name that does not match. Typing "me" with unused "metro" and "message"
    // and recent "dial" gives metro, dial, message.
    t_symbol *first = exact;
    if (!first)
        first = takeFirst(recentPrefix, any);
    if (!first)
        first = takeFirst(prefix, winner);
    if (!first)
        first = takeFirst(prefix, any);
    if (!first)
        first = takeFirst(recentOther, any);
    if (!first)
        first = takeFirst(other, winner);
    if (!first)
        first = takeFirst(other, any);

    long written = 0;
    auto write = [&](t_symbol *n) {
        if (written < count)
            names[written++] = n;
    };
    if (first)
        write(first);
    for (const auto *list : {&recentPrefix, &recentOther, &prefix, &other})
        for (t_symbol *n : *list)
            write(n);
    // Null entries are not written back and count as lost: five entries with one null answer 1 and
    // leave four valid names at the front.
    const long lost = count - written;
    if (lost)
        cpost("we lost %ld entries along the way\n", lost);
    if (roles)
        for (long i = 0; i < written; ++i)
            roles[i] = roleOf[names[i]];
    return lost;
}

WinnerSet winnersFromDictionary(t_dictionary *d)
{
    WinnerSet set;
    long count = 0;
    t_symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &count, &keys) != ZOV_ERR_NONE)
        return set;
    static t_symbol *const winnersKey = gensym("winners");
    for (long i = 0; i < count; ++i) {
        t_object *inner = nullptr;
        // A value that is no dictionary is passed over, as is one without a winners array; the
        // remaining keys still contribute.
        if (!dictionary_entryisdictionary(d, keys[i]) || dictionary_getdictionary(d, keys[i], &inner) != ZOV_ERR_NONE)
            continue;
        long ac = 0;
        t_atom *av = nullptr;
        if (dictionary_getatoms(reinterpret_cast<t_dictionary *>(inner), winnersKey, &ac, &av) != ZOV_ERR_NONE)
            continue;
        for (long j = 0; j < ac; ++j)
            if (atom_gettype(av + j) == ATOM_SYMBOL)
                set.insert(atom_getsym(av + j));
    }
    dictionary_freekeys(d, count, keys);
    return set;
}

const WinnerSet &completionWinners()
{
    static WinnerSet winners;
    // Set only after a successful read, so a missing file is tried again on the next call, while a
    // file that names no winners is not read twice.
    static bool read = false;
    if (read)
        return winners;
    short folder = 0;
    t_dictionary *d = nullptr;
    if (path_sysnameinpath("interfaces", &folder) != 0 || dictionary_read("winners.json", folder, &d) != ZOV_ERR_NONE ||
        !d)
        return winners;
    winners = winnersFromDictionary(d);
    object_free(d);
    read = true;
    return winners;
}

} // namespace zov::editing

/* The version-conflict window's texts: dates and sizes of the two copies, the action cell and
   its menu, and the mapping between menu values and merge actions. */
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "projects/windows/conflicts.h"
#include "zov/collective.h"
#include "zov/translationlookup.h"

namespace zov::projectwindows {

namespace {

/* A time in the local calendar; false when the system cannot express it. */
bool localDay(std::time_t t, std::tm &out) { return localtime_r(&t, &out) != nullptr; }

} // namespace

std::string conflictDateText(long long seconds1904, std::time_t now)
{
    /* Far dates overflow the system's calendar (a year past int's range): no text is made. */
    constexpr long long kFarthest = 1LL << 55;
    if (seconds1904 > kFarthest || seconds1904 < -kFarthest)
        return str_tr("(unknown date)");
    const std::time_t when = static_cast<std::time_t>(seconds1904 - kSeconds1904To1970);
    std::tm at{}, today{};
    if (!localDay(when, at) || !localDay(now, today))
        return str_tr("(unknown date)");
    char time[32] = {};
    std::strftime(time, sizeof time, "%H:%M", &at);
    if (at.tm_year == today.tm_year && at.tm_yday == today.tm_yday)
        return std::string(str_tr("Today")) + " " + time;
    std::tm yesterday{};
    if (localDay(now - 86400, yesterday) && at.tm_year == yesterday.tm_year && at.tm_yday == yesterday.tm_yday)
        return std::string(str_tr("Yesterday")) + " " + time;
    char date[64] = {};
    if (std::strftime(date, sizeof date, "%b %e, %Y", &at) == 0)
        return str_tr("(unknown date)");
    return std::string(date) + " " + time;
}

std::string conflictDateSizeText(long long seconds1904, long long size, bool external, std::time_t now)
{
    std::string text = conflictDateText(seconds1904, now);
    if (external)
        return text;
    if (size < 0)
        size = 0;
    char amount[64] = {};
    if (size < 1024)
        std::snprintf(amount, sizeof amount, " - %lld bytes", size);
    else if (size < 1048576)
        std::snprintf(amount, sizeof amount, " - %lld KB", size / 1024);
    else
        std::snprintf(amount, sizeof amount, " - %lld MB", size / 1048576);
    return text + amount;
}

std::string conflictActionText(t_atom_long action)
{
    if (action == MERGEACTION_USECOLLECTIVE)
        return std::string("\u2190 ") + str_tr("Use Device Version");
    if (action == MERGEACTION_USEDISK)
        return std::string(str_tr("Use Disk Version")) + " \u2192";
    return str_tr("Choose...");
}

std::vector<std::string> conflictActionMenu(long long deviceDate, long long diskDate)
{
    char device[256] = {}, disk[256] = {};
    std::snprintf(device, sizeof device, str_tr("Use (%s) Device Version"),
                  str_tr(deviceDate > diskDate ? "Newer" : "Older"));
    std::snprintf(disk, sizeof disk, str_tr("Use (%s) Disk Version"), str_tr(diskDate > deviceDate ? "Newer" : "Older"));
    return {str_tr("No Action"), std::string("\u2190 ") + device, std::string(disk) + " \u2192"};
}

long conflictActionValue(t_atom_long action)
{
    return action == MERGEACTION_USECOLLECTIVE ? 1 : action == MERGEACTION_USEDISK ? 2 : 0;
}

bool conflictActionForValue(long value, t_atom_long *action)
{
    switch (value) {
    case 0: *action = MERGEACTION_UNKNOWN; return true;
    case 1: *action = MERGEACTION_USECOLLECTIVE; return true;
    case 2: *action = MERGEACTION_USEDISK; return true;
    default: return false;
    }
}

t_xpcentry *conflictAt(t_xpcoll *coll, long r)
{
    if (!coll || !coll->c_entries || r < 1)
        return nullptr;
    const long n = static_cast<long>(linklist_getsize(coll->c_entries));
    for (long i = 0; i < n; ++i) {
        auto *e = static_cast<t_xpcentry *>(linklist_getindex(coll->c_entries, i));
        if (xpcentry_isconflict(e) && --r == 0)
            return e;
    }
    return nullptr;
}

} // namespace zov::projectwindows

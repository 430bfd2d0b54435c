/* The version-conflict window's texts: dates and sizes of the two copies, the action cell and
   its menu, and the mapping between menu values and merge actions. */
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/datetime.h"
#include "projects/windows/conflicts.h"
#include "zov/datetime.h"
#include "zov/collective.h"
#include "zov/translationlookup.h"

namespace zov::projectwindows {

namespace {

/* About year 9999: past it (and before the matching distance back) the calendar record of a
   count overflows, so no date is made. */
constexpr long long kFarthestDisplayed = 255000000000LL;

} // namespace

// The placeholder has two sources: a count outside the range returns before any conversion, and a
// formatter that writes nothing leaves the zeroed buffer with an empty first character, which the
// last line tests.
std::string conflictDateText(long long seconds1904)
{
    if (seconds1904 > kFarthestDisplayed || seconds1904 < -kFarthestDisplayed)
        return str_tr("(unknown date)");
    t_datetime date{};
    systime_secondstodate(seconds1904, &date);
    char text[128] = {};
    sysdateformat_formatdatetime(&date, SYSDATEFORMAT_RELATIVE, 0, text, sizeof text);
    return *text ? std::string(text) : std::string(str_tr("(unknown date)"));
}

// Serves the window's two version columns and the posted conflict list, so both word a copy the
// same way. An external returns with its date alone and its size is never looked at.
std::string conflictDateSizeText(long long seconds1904, long long size, bool external)
{
    std::string text = conflictDateText(seconds1904);
    if (external)
        return text;
    // A negative size is shown as 0 bytes.
    if (size < 0)
        size = 0;
    // Whole-number division rounds down: 1023 gives "1023 bytes", 1536 gives "1 KB", 1048575 gives
    // "1023 KB" and 1048576 gives "1 MB".
    char amount[64] = {};
    if (size < 1024)
        std::snprintf(amount, sizeof amount, " - %lld bytes", size);
    else if (size < 1048576)
        std::snprintf(amount, sizeof amount, " - %lld KB", size / 1024);
    else
        std::snprintf(amount, sizeof amount, " - %lld MB", size / 1048576);
    return text + amount;
}

// The arrows point at the neighbouring columns: the window puts the device column before the
// action column and the disk column after it.
std::string conflictActionText(t_atom_long action)
{
    if (action == MERGEACTION_USECOLLECTIVE)
        return std::string("\u2190 ") + str_tr("Use Device Version");
    if (action == MERGEACTION_USEDISK)
        return std::string(str_tr("Use Disk Version")) + " \u2192";
    return str_tr("Choose...");
}

// The order is a contract: an item's position is the value that conflictActionValue and
// conflictActionForValue translate, so a new or moved item must be changed in all three.
std::vector<std::string> conflictActionMenu(long long deviceDate, long long diskDate)
{
    // The translated text is itself the format, so each translation must keep exactly one %s.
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

// The inverse of conflictActionValue. For an unknown value it answers false and leaves the output
// as it was.
bool conflictActionForValue(long value, t_atom_long *action)
{
    switch (value) {
    case 0: *action = MERGEACTION_UNKNOWN; return true;
    case 1: *action = MERGEACTION_USECOLLECTIVE; return true;
    case 2: *action = MERGEACTION_USEDISK; return true;
    default: return false;
    }
}

// Counts conflicts only, from 1. With entries A (no conflict), B and C (conflicts), r = 2 passes A
// without counting, drops to 1 at B and to 0 at C, which is returned.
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
    // Fewer than r conflicts: callers use this null to notice an outdated row or the end of a
    // listing.
    return nullptr;
}

} // namespace zov::projectwindows

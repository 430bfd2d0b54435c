#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdint>

namespace zov::platform {

namespace {

constexpr int sunday = 1;

/* Day of the week of a date, 0 Sunday ... 6 Saturday (Sakamoto's method, Gregorian). */
int dayOfWeek(int year, int month, int day)
{
    static const int monthOffsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + monthOffsets[month - 1] + day) % 7;
}

/* The C library keeps two facts per locale: a reference day (a date written as the number
   YYYYMMDD, passed in place of the text pointer) that counts as day 1, and the first
   weekday counted from that reference day. */
int firstWeekdayOf(locale_t locale)
{
    const auto referenceDate =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale)));
    const int firstFromReference = static_cast<unsigned char>(*nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale));
    const int year = static_cast<int>(referenceDate / 10000);
    const int month = static_cast<int>(referenceDate / 100 % 100);
    const int day = static_cast<int>(referenceDate % 100);
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || firstFromReference < 1 ||
        firstFromReference > 7)
        return sunday;
    return (dayOfWeek(year, month, day) + firstFromReference - 1) % 7 + 1;
}

} // namespace

int firstWeekday()
{
    /* A locale object of its own, so the process's locale is neither read nor changed. */
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0))
        return sunday;
    const int first = firstWeekdayOf(user);
    freelocale(user);
    return first;
}

} // namespace zov::platform

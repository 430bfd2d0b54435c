/* The user's locale as the calendar needs it, standing in for the platform's locale
   service: the first day of the week. */
#ifndef ZOV_PLATFORM_LOCALE_H
#define ZOV_PLATFORM_LOCALE_H

namespace zov::platform {

/* The first day of the week of the user's locale (LC_ALL, LC_TIME or LANG), numbered
   1 Sunday, 2 Monday, ... 7 Saturday; Sunday when the locale cannot be loaded. */
int firstWeekday();

} // namespace zov::platform

#endif

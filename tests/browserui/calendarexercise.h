/* Any bytes as "zovcalendar.json": written into the preferences folder and restored by making
   the shared calendar as start-up does; then every range is counted and walked to its end, and
   today's day menu built. Checks: a range's count is what its walk finds, every event found
   has an absolute path and a kind, no event past the count is handed out, and today's menu has
   an item for every event of today's list, numbered from 1. */
#ifndef ZOV_TESTS_BROWSERUI_CALENDAREXERCISE_H
#define ZOV_TESTS_BROWSERUI_CALENDAREXERCISE_H

#include <string>

namespace browseruitest {

void exerciseCalendarBytes(const std::string &bytes);

} // namespace browseruitest

#endif

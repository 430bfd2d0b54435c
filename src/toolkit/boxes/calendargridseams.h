/* What the calendar grid asks of the world, replaceable by tests: today's date and showing a
   day's menu. The menu is the toolkit's popup menu until the program's own menu objects land;
   a model hands one over as a juce::PopupMenu, which the grid deletes. */
#ifndef ZOV_TOOLKIT_BOXES_CALENDARGRIDSEAMS_H
#define ZOV_TOOLKIT_BOXES_CALENDARGRIDSEAMS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/datetime.h"

namespace zov::toolkitboxes {

struct CalendarGridSeams {
    /* systime_datetime */
    void (*today)(t_datetime *date) = nullptr;
    /* Shows the menu below the screen rectangle, modally; the chosen id, 0 when dismissed. */
    int (*showMenu)(juce::PopupMenu &menu, juce::Rectangle<int> below) = nullptr;
};
/* A null member keeps the one in place. */
void setCalendarGridSeams(const CalendarGridSeams &seams);
const CalendarGridSeams &calendarGridSeams();

} // namespace zov::toolkitboxes

#endif

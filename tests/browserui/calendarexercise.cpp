/*
 * Feeds one byte string through the shared calendar's restore and checks that its ranges, today's
 * list and today's menu agree. The bytes are written first, then the old calendar is freed and a
 * new one made, since an existing one would not show what the file restores. Freeing it again at
 * the end keeps one input's events out of whatever runs next.
 */
#include "calendarexercise.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <memory>

#include "browserui/calendar/calendar.h"
#include "browserui/calendar/calendarwindow.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/boxes/calendargrid.h"

namespace browseruitest {

namespace {

const char *const kRanges[] = {"today",    "yesterday", "2daysago",   "3daysago",   "4daysago",       "5daysago",
                               "6daysago", "7daysago",  "last2weeks", "last30days", "morethan30days"};

// Gives an empty string when any of the three path steps fails, which the caller asserts against
// before it opens a file.
std::string calendarFilePath()
{
    short folder = 0;
    char full[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    if (preferences_path(nullptr, 1, &folder) != 0 || path_topathname(folder, "", full) != 0 ||
        path_nameconform(full, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return {};
    std::string path = native;
    if (path.empty() || path.back() != '/')
        path += "/";
    return path + "zovcalendar.json";
}

} // namespace

void exerciseCalendarBytes(const std::string &bytes)
{
    const std::string file = calendarFilePath();
    ASSERT_FALSE(file.empty());
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the calendar is made. Binary mode keeps line-end bytes as given.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    zov::browserui::freeSharedCalendar();
    zov::browserui::makeSharedCalendar();
    t_calendar *c = zov::browserui::sharedCalendar();
    ASSERT_NE(c, nullptr);
    for (const char *range : kRanges) {
        const long count = calendar_numitemsinrange(c, gensym(range));
        for (long i = 0; i < count; ++i) {
            t_datedevent *e = nullptr;
            calendar_getnthiteminrange(c, gensym(range), i, &e);
            ASSERT_NE(e, nullptr) << range << " " << i;
            EXPECT_EQ(string_getptr(e->path)[0], '/');
            EXPECT_NE(e->kind, nullptr);
        }
        // Valid indices run from 0 to count - 1, so count itself is the first that must yield no
        // event.
        t_datedevent *past = nullptr;
        calendar_getnthiteminrange(c, gensym(range), count, &past);
        EXPECT_EQ(past, nullptr) << range;
    }
    t_datetime today{};
    systime_datetime(&today);
    t_linklist *events = nullptr;
    calendar_lookup(c, &today, &events);
    long known = 0;
    for (t_llelem *node = events ? events->head : nullptr; node; node = node->next) {
        t_symbol *kind = static_cast<t_datedevent *>(node->thing)->kind;
        // Symbols are compared by pointer, so an event adds 1 when its kind is one of these five
        // and 0 otherwise.
        for (const char *k : {"completed_lesson", "lesson", "document", "project", "helpfile"})
            known += kind == gensym(k);
    }
    t_object *window = calendarwindow_new();
    t_calendardate date{static_cast<int32_t>(today.year), static_cast<int32_t>(today.month),
                        static_cast<int32_t>(today.day)};
    void *slot = nullptr;
    object_method(window, gensym("calendarmenu"), &date, &slot);
    // The menu comes back through the slot as a bare pointer and is owned here. With no menu the
    // slot stays null and items stays 0, which passes only when today's list has no event of a
    // known kind.
    std::unique_ptr<juce::PopupMenu> menu(static_cast<juce::PopupMenu *>(slot));
    long items = 0;
    if (menu)
        for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();) {
            if (!it.getItem().isSectionHeader) {
                EXPECT_EQ(it.getItem().itemID, ++items);
            }
        }
    EXPECT_EQ(items, known);
    object_free(window);
    zov::browserui::freeSharedCalendar();
}

} // namespace browseruitest

/* The calendar of recent files: the day buckets its events fall in (each event once), the rows
   the list shows for them, the rows' heights, and a calendar change shown without a new box. */
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/calendarstream.h"
#include "toolkitboxestest.h"

namespace zovtest {
namespace {


using zov::toolkitboxes::CalendarEvent;
using zov::toolkitboxes::CalendarItem;
using zov::toolkitboxes::CalendarStreamComponent;
using zov::toolkitboxes::CalendarStreamHeaderItem;

/* A stand-in calendar: events by local date, in the order they were added. */
struct StandInCalendar {
    // Carries no events: they live in g_byDate. The object exists to be found through its symbol
    // and to send notifications.
    t_object ob;
};
// Keys are the text dateOf makes, which must match the strings from calendarBucketDates exactly.
std::map<std::string, std::vector<CalendarEvent>> g_byDate;
// Read once per test, so events and buckets are worked out from the same moment even if midnight
// passes meanwhile.
std::time_t g_now = 0;

// Uses local time, because buckets are local days. tm_year counts from 1900 and tm_mon from 0, so
// 115, 2, 2 gives "2015-03-02".
std::string dateOf(t_atom_long seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char key[32];
    std::snprintf(key, sizeof key, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return key;
}

void addEvent(t_atom_long time, const std::string &name)
{
    g_byDate[dateOf(time)].push_back(CalendarEvent{time, "/tmp/" + name, name, gensym("JSON"), gensym("patcher")});
}

// Events come out date by date in the order of the bucket's dates, then in the order added.
// Looking up a date without events inserts an empty list, which changes no result.
std::vector<CalendarEvent> inRange(t_symbol *bucket)
{
    std::vector<CalendarEvent> all;
    for (const std::string &date : zov::toolkitboxes::calendarBucketDates(bucket, g_now))
        for (const CalendarEvent &e : g_byDate[date])
            all.push_back(e);
    return all;
}

class CalendarStream : public ToolkitBoxTest {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base class's static one and gtest calls only this, so the base
        // must be called by hand.
        ToolkitBoxTest::SetUpTestSuite();
        static t_class *c = [] {
            t_class *k = class_new("teststandincalendar", nullptr, nullptr, sizeof(StandInCalendar), nullptr, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        calendarClass = c;
        // The first function counts a bucket's events and the second copies out the nth. Both go
        // through inRange, so count and index agree as long as no event is added in between.
        zov::toolkitboxes::setCalendarSeams(
            {[](t_object *, t_symbol *bucket) { return static_cast<long>(inRange(bucket).size()); },
             [](t_object *, t_symbol *bucket, long n, CalendarEvent *out) {
                 const std::vector<CalendarEvent> all = inRange(bucket);
                 // Out of range leaves *out untouched and answers false.
                 if (n < 0 || n >= static_cast<long>(all.size()))
                     return false;
                 *out = all[static_cast<size_t>(n)];
                 return true;
             }});
    }
    // Binds a fresh calendar to the symbol through which the data model finds it, before a test
    // makes a model or box.
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        g_byDate.clear();
        g_now = std::time(nullptr);
        calendar = static_cast<t_object *>(object_alloc(calendarClass));
        object_register(gensym("nobox"), gensym("teststandincalendar1"), calendar);
        gensym("##calhack##")->s_thing = calendar;
    }
    void TearDown() override
    {
        // The base goes first, while the calendar is still bound and registered. The symbol is
        // then cleared before the object is freed, so it never points at freed memory.
        ToolkitBoxTest::TearDown();
        gensym("##calhack##")->s_thing = nullptr;
        object_unregister(calendar);
        object_free(calendar);
    }
    /* Each non-empty bucket's name and its rows' names, as the list shows them. */
    static std::map<std::string, std::vector<std::string>> shown(t_object *model)
    {
        std::map<std::string, std::vector<std::string>> rows;
        for (long b = 0; b < CALENDARSTREAM_BUCKETS; ++b) {
            t_symbol *bucket = zov::toolkitboxes::calendarBucket(b);
            // object_method returns a pointer-sized value; here it is a count, not an address.
            const t_atom_long n = reinterpret_cast<t_atom_long>(object_method(model, gensym("getnumitemsforcategory"), bucket));
            for (t_atom_long i = 0; i < n; ++i) {
                t_symbol *text = nullptr, *kind = nullptr;
                object_method(model, gensym("getitemincategory"), bucket, reinterpret_cast<void *>(i), &text, &kind);
                // The map entry is created only here, so a bucket without rows leaves no key and
                // an empty calendar compares as an empty map.
                rows[bucket->s_name].push_back(text ? text->s_name : "?");
            }
        }
        return rows;
    }

    static inline t_class *calendarClass = nullptr;
    t_object *calendar = nullptr;
};

// An event is added first, so the empty result comes from the bad binding and not from a lack of
// events. TearDown frees the real calendar through its own pointer, so overwriting the symbol
// loses nothing.
TEST_F(CalendarStream, ANameBoundToWhatIsNoObjectGivesAnEmptyCalendar)
{
    addEvent(g_now, "opened now");
    static char notAnObject[64] = {};
    gensym("##calhack##")->s_thing = reinterpret_cast<t_object *>(notAnObject);
    t_object *model = calendarstream_datamodel_new(nullptr);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(shown(model).empty());
    object_free(model);
}

// Two events share the same second and only the first added is shown. The week-old event matches
// both "7daysago" and "last2weeks", whose dates also begin 7 days back, yet appears only under the
// former. Forty days ago, 1970 and 2100 lie outside the buckets' dates and appear nowhere.
TEST_F(CalendarStream, EventsFallInTheirDayBucketsOnce)
{
    const t_atom_long now = g_now, day = 86400;
    addEvent(now, "opened now");
    addEvent(now, "same second");
    addEvent(now - day, "yesterday");
    addEvent(now - 3 * day, "three days");
    addEvent(now - 7 * day, "a week");
    addEvent(now - 10 * day, "ten days");
    addEvent(now - 20 * day, "twenty days");
    addEvent(now - 40 * day, "forty days");
    addEvent(86400 * 2, "1970");
    addEvent(4102444800 + 3600 * 12, "2100");
    t_object *model = calendarstream_datamodel_new(nullptr);
    ASSERT_NE(model, nullptr);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"today", {"opened now"}},
        {"yesterday", {"yesterday"}},
        {"3daysago", {"three days"}},
        {"7daysago", {"a week"}},
        {"last2weeks", {"ten days"}},
        {"last30days", {"twenty days"}},
    };
    EXPECT_EQ(shown(model), expected);
    object_free(model);
}

// "last2weeks" has 7 dates from 7 days back, reaching 13; "last30days" takes over at 14 and its 16
// dates reach 29. "morethan30days" and the unknown name "tomorrow" give no dates.
TEST_F(CalendarStream, BucketDatesCoverTheirDays)
{
    const std::time_t now = g_now;
    struct Case {
        const char *bucket;
        size_t dates;
        long firstDaysBack;
    } cases[] = {{"today", 1, 0},       {"yesterday", 1, 1},  {"7daysago", 1, 7},
                 {"last2weeks", 7, 7},  {"last30days", 16, 14}, {"morethan30days", 0, 0}, {"tomorrow", 0, 0}};
    for (const Case &c : cases) {
        const std::vector<std::string> dates = zov::toolkitboxes::calendarBucketDates(gensym(c.bucket), now);
        EXPECT_EQ(dates.size(), c.dates) << c.bucket;
        // front() on an empty vector is undefined, so buckets without dates stop at the size
        // check.
        if (!dates.empty()) {
            EXPECT_EQ(dates.front(), dateOf(now - c.firstDaysBack * 86400)) << c.bucket;
        }
    }
}

TEST_F(CalendarStream, TheListShowsAHeaderPerNonEmptyBucketAndFollowsTheCalendar)
{
    addEvent(g_now, "first");
    addEvent(g_now - 2 * 86400, "second");
    t_jbox *b = make(R"({"zovclass": "calendarstream", "patching_rect": [0, 0, 200, 200]})");
    ASSERT_NE(b, nullptr);
    t_object *view = newView();
    juce::Component *contained = nullptr;
    object_method(view, gensym("getcontainedcomponent"), b, &contained);
    // The view hands back a plain juce::Component; the cast gives null if the box is shown by
    // anything else.
    auto *list = dynamic_cast<CalendarStreamComponent *>(contained);
    ASSERT_NE(list, nullptr) << "the view holds no calendar list for the box";
    // The root is itself a header item: its children are the bucket headers, and their children
    // are the event rows.
    CalendarStreamHeaderItem *root = list->getRoot();
    ASSERT_EQ(root->getNumSubItems(), 2) << "two buckets with events: two headers";
    auto *today = dynamic_cast<CalendarStreamHeaderItem *>(root->getSubItem(0));
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->getBucket(), gensym("today"));
    ASSERT_EQ(today->getNumSubItems(), 1);
    EXPECT_EQ(today->getItemHeight(), 24);

    // The same header pointer is read before and after, so this also relies on a size change
    // keeping the existing items.
    sendFloat(b, "size", 30.0);
    EXPECT_EQ(today->getSubItem(0)->getItemHeight(), 30) << "rows take the new height";
    EXPECT_EQ(today->getItemHeight(), 24) << "headers stay 24";
    sendFloat(b, "size", 24.0);

    // A new event a week ago: the calendar says "modified" and the list shows it.
    addEvent(g_now - 7 * 86400, "third");
    // addEvent tells nobody, so the event must be in place before this notification makes the list
    // read again. The root pointer stays in use, but headers are fetched anew: the week-old bucket
    // comes third, after today and two days ago.
    object_notify(calendar, gensym("modified"), nullptr);
    ASSERT_EQ(root->getNumSubItems(), 3);
    auto *week = dynamic_cast<CalendarStreamHeaderItem *>(root->getSubItem(2));
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->getBucket(), gensym("7daysago"));
}

} // namespace
} // namespace zovtest

/* The history calendar inside the program's headless start-up: recording and its file, the
   ranges (in a zone with a daylight-saving change too), searching, restoring hostile files,
   a failing write, the files the loader reports, the popup's day menu, and the popup's header
   opened on a patcher window. */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "browserui/boxes/boxnames.h"
#include "browserui/calendar/calendar.h"
#include "browserui/calendar/calendarwindow.h"
#include "files/openedfiles.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherseams.h"
#include "testconsole.h"
#include "toolkit/boxes/calendargrid.h"
#include "view/patchercomponent.h"
#include "window/windowseams.h"
#include "browseruitest.h"
#include "fakes.h"
#include "calendarexercise.h"

namespace {

namespace fs = std::filesystem;
using zov::browserui::sharedCalendar;

/* The local date d days before today, through the standard library's calendar. */
std::string daysBack(int d)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const year_month_day today{year{local.tm_year + 1900}, month{static_cast<unsigned>(local.tm_mon + 1)},
                               day{static_cast<unsigned>(local.tm_mday)}};
    // Subtracts whole calendar days, not multiples of 24 hours, so a day of 23 or 25 hours cannot
    // shift the result. From 2026-03-02, 3 days back is 2026-02-27.
    const year_month_day back{sys_days{today} - days{d}};
    char key[32];
    // Month and day are padded to two digits, the form the calendar uses as its day key;
    // "2014-3-7" is refused on restoring.
    std::snprintf(key, sizeof key, "%d-%02u-%02u", static_cast<int>(back.year()), static_cast<unsigned>(back.month()),
                  static_cast<unsigned>(back.day()));
    return key;
}

// The texts go in without escaping, so a caller must pass them as they should stand in JSON. The
// time is a string here, not a number, because a numeric "timestring" is refused.
std::string eventJson(const std::string &path, const std::string &name, const std::string &kind,
                      const std::string &time = "3786825600", const std::string &type = "JSON")
{
    return "{ \"timestring\" : \"" + time + "\", \"pathname\" : \"" + path + "\", \"name\" : \"" + name +
           "\", \"kind\" : \"" + kind + "\", \"type\" : \"" + type + "\" }";
}

// A file that cannot be opened gives an empty string, so a search in the result then fails the
// test.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string prefsFolder()
{
    short folder = 0;
    EXPECT_EQ(preferences_path(nullptr, 1, &folder), 0);
    return browseruitest::nativeFolder(folder);
}

/* Names of a range's events, in order. */
std::vector<std::string> namesIn(const char *range)
{
    std::vector<std::string> names;
    t_calendar *c = sharedCalendar();
    for (long i = 0, n = calendar_numitemsinrange(c, gensym(range)); i < n; ++i) {
        t_datedevent *e = nullptr;
        calendar_getnthiteminrange(c, gensym(range), i, &e);
        names.push_back(e ? string_getptr(e->name) : "<none>");
    }
    return names;
}

// Gives "name:kind" for each event in the order the calendar holds them, which is how the tests
// see that an event recorded again moves to the end.
std::vector<std::string> todayList()
{
    t_datetime today{};
    systime_datetime(&today);
    t_linklist *events = nullptr;
    calendar_lookup(sharedCalendar(), &today, &events);
    std::vector<std::string> out;
    for (t_llelem *node = events ? events->head : nullptr; node; node = node->next) {
        auto *e = static_cast<t_datedevent *>(node->thing);
        out.push_back(std::string(string_getptr(e->name)) + ":" + e->kind->s_name);
    }
    return out;
}

/* The events a calendar holds on the days, in order, as "day name path kind type time". */
std::vector<std::string> heldOn(t_calendar *x, const std::vector<std::string> &days)
{
    std::vector<std::string> out;
    for (const std::string &day : days) {
        // The time of day stays 0 here, while todayList passes the current time; both count on the
        // lookup going by date alone.
        t_datetime date{};
        std::sscanf(day.c_str(), "%u-%u-%u", &date.year, &date.month, &date.day);
        t_linklist *events = nullptr;
        calendar_lookup(x, &date, &events);
        for (t_llelem *node = events ? events->head : nullptr; node; node = node->next) {
            auto *e = static_cast<t_datedevent *>(node->thing);
            out.push_back(day + " " + string_getptr(e->name) + " " + string_getptr(e->path) + " " + e->kind->s_name +
                          " " + e->type->s_name + " " + std::to_string(static_cast<long long>(e->time)));
        }
    }
    return out;
}

// Each test begins with no shared calendar and no calendar file. One that needs a calendar calls
// start; one that leaves it out tests the state without a calendar.
class Calendar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The calendar goes before its file, so a calendar still alive cannot write the file again
        // after it was removed.
        zov::browserui::freeSharedCalendar();
        // Uses remove_all because AFailedWriteStaysDirtyAndIsRetried puts a folder with content at
        // this path.
        fs::remove_all(calendarFile());
        zov::ConsoleSink::instance().clear();
        files = browseruitest::root() + "/calendarfiles";
        fs::create_directories(files);
    }
    void TearDown() override
    {
        zov::browserui::freeSharedCalendar();
        fs::remove_all(calendarFile());
        // Start-up leaves a shared calendar behind, so one is made again for the suites that run
        // later in this process.
        zov::browserui::makeSharedCalendar();
    }
    static std::string calendarFile() { return prefsFolder() + "/zovcalendar.json"; }

    /* Writes the calendar file, then makes the shared calendar as start-up does. */
    void start(const std::string &json = "")
    {
        // Empty text writes nothing and leaves an existing file alone, so a second start() in a
        // test reads what the calendar saved. The inner block closes the stream before the
        // calendar reads the file.
        if (!json.empty()) {
            std::ofstream out(calendarFile(), std::ios::binary);
            out << json;
        }
        zov::browserui::makeSharedCalendar();
        ASSERT_NE(sharedCalendar(), nullptr);
    }
    std::string file(const std::string &name)
    {
        const std::string path = files + "/" + name;
        std::ofstream(path) << "{}";
        return path;
    }

    std::string files;
};

// Within a day, path and type together identify an event; the kind does not. Recording an event
// again replaces it and moves it to the end.
TEST_F(Calendar, KeepsOneEventPerFileAndTypeADayAndSavesEachChange)
{
    start();
    const std::string lesson = file("intro.zovlesson"), patch = file("a.zovpat");
    calendar_addevent(lesson.c_str(), "Intro", gensym("lesson"), gensym("lesson"));
    calendar_addevent(patch.c_str(), "a", gensym("JSON"), gensym("document"));
    // Same path and type as the first call, so the list goes from Intro, a to a, Intro and does
    // not grow to three.
    calendar_addevent(lesson.c_str(), "Intro", gensym("lesson"), gensym("lesson"));
    EXPECT_EQ(todayList(), (std::vector<std::string>{"a:document", "Intro:lesson"}));
    // Only the kind differs, so the lesson becomes a completed one. The next call differs in type,
    // TEXT against JSON, and so adds a second event for the same file.
    calendar_addevent(lesson.c_str(), "Intro", gensym("lesson"), gensym("completed_lesson"));
    calendar_addevent(patch.c_str(), "a as text", gensym("TEXT"), gensym("document"));
    EXPECT_EQ(todayList(), (std::vector<std::string>{"a:document", "Intro:completed_lesson", "a as text:document"}));
    // Today holds a completed lesson here; "getdaystate" is expected to answer 2 for such a day as
    // well.
    EXPECT_EQ(calendar_todayisspecial(), 2);
    // No autosave was asked for, so a clean calendar shows that adding an event has already saved
    // it.
    EXPECT_EQ(sharedCalendar()->dirty, 0);

    const std::string saved = readFile(calendarFile());
    EXPECT_NE(saved.find("\"" + daysBack(0) + "\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"completed_lesson\""), std::string::npos) << saved;
    // Drops the events in memory, so the list below can come from nowhere but the saved file, with
    // order and kinds intact.
    zov::browserui::freeSharedCalendar();
    start();
    EXPECT_EQ(todayList(), (std::vector<std::string>{"a:document", "Intro:completed_lesson", "a as text:document"}));
}

// An empty, a relative, an overlong and a null path are each turned away without creating the
// calendar file.
TEST_F(Calendar, RecordsNothingForPathsThatNameNoFile)
{
    start();
    // 10241 characters with the slash, and absolute, so its length is the reason it is refused.
    const std::string tooLong = "/" + std::string(10240, 'a');
    for (const char *path : {"", "relative/name.zovpat", tooLong.c_str()})
        calendar_addevent(path, "x", gensym("JSON"), gensym("document"));
    calendar_addevent(nullptr, "x", gensym("JSON"), gensym("document"));
    EXPECT_TRUE(todayList().empty());
    EXPECT_EQ(calendar_todayisspecial(), 0);
    EXPECT_FALSE(fs::exists(calendarFile()));
}

// Places one event on each day from today to 35 days back, and a second one, e7, on day 7. The
// files do not exist: restoring does not look for them.
TEST_F(Calendar, RangesCountTheirDays)
{
    std::string json = "{";
    for (int d = 0; d <= 35; ++d)
        json += std::string(d ? ", " : "") + "\"" + daysBack(d) + "\" : [ " +
                eventJson(files + "/d" + std::to_string(d), "d" + std::to_string(d), "document") +
                (d == 7 ? ", " + eventJson(files + "/e7", "e7", "document") : "") + " ]";
    start(json + "}");
    // The extra event on day 7 shows in "7daysago" and in "last2weeks", which covers days 7 to 13:
    // 7 days and 8 events. "last30days" goes on with days 14 to 29, which makes 16. The events of
    // days 30 to 35 are in none of these ranges.
    struct Case {
        const char *range;
        long count;
    } cases[] = {{"today", 1},       {"yesterday", 1},   {"2daysago", 1},       {"7daysago", 2},
                 {"last2weeks", 8},  {"last30days", 16}, {"morethan30days", 0}, {"lastyear", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(calendar_numitemsinrange(sharedCalendar(), gensym(c.range)), c.count) << c.range;
    EXPECT_EQ(namesIn("last2weeks"), (std::vector<std::string>{"d7", "e7", "d8", "d9", "d10", "d11", "d12", "d13"}));

    // A marker that is compared but never read through. Index 1 lies past today's single event,
    // and the call must then leave the pointer as it was.
    t_datedevent *untouched = reinterpret_cast<t_datedevent *>(&json);
    calendar_getnthiteminrange(sharedCalendar(), gensym("today"), 1, &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<t_datedevent *>(&json));

    // Starts at -1, which is no possible count, so the check shows that the call wrote it.
    long count = -1;
    t_datetime *dates = nullptr;
    calendar_rangetodatetimes(sharedCalendar(), gensym("last30days"), &count, &dates);
    ASSERT_EQ(count, 16);
    EXPECT_EQ(zov::browserui::dayKey(dates[0]), daysBack(14));
    EXPECT_EQ(zov::browserui::dayKey(dates[15]), daysBack(29));
    // The array belongs to the caller. It runs from the newest day to the oldest, here from 14 to
    // 29 days back.
    sysmem_freeptr(dates);
    // Dates still holds the freed address, so the null check below shows that a range without days
    // overwrites it.
    calendar_rangetodatetimes(sharedCalendar(), gensym("morethan30days"), &count, &dates);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(dates, nullptr);
}

TEST_F(Calendar, RangesFollowCalendarDatesAcrossADaylightSavingChange)
{
    const char *previous = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned; afterwards previous just
    // tells whether the variable was set at all.
    const std::string kept = previous ? previous : "";
    // Central European time written out as a rule, so the test needs no zone files: summer time
    // runs from the last Sunday of March to the last Sunday of October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    // Makes the C library read the changed variable; without it the conversions could go on in the
    // old zone.
    tzset();
    /* 00:30 on 30 March 2026, the night after clocks went forward: a day of 23 hours. */
    std::tm morning{};
    // Years count from 1900 and months from 0, so 126 and 2 mean March 2026.
    morning.tm_year = 126;
    morning.tm_mon = 2;
    morning.tm_mday = 30;
    morning.tm_min = 30;
    // Lets mktime work out whether summer time holds at that moment.
    morning.tm_isdst = -1;
    const std::time_t now = std::mktime(&morning);
    // Going back 24 hours from here would reach 23:30 on 28 March and skip the 29th, because that
    // day lasted 23 hours.
    const auto yesterday = zov::browserui::rangeDayKeys(gensym("yesterday"), now);
    const auto weeks = zov::browserui::rangeDayKeys(gensym("last2weeks"), now);
    /* In autumn: 23:30 on 25 October 2026, late on a day of 25 hours. */
    std::tm evening{};
    evening.tm_year = 126;
    evening.tm_mon = 9;
    evening.tm_mday = 25;
    evening.tm_hour = 23;
    evening.tm_min = 30;
    evening.tm_isdst = -1;
    // The opposite case: 24 hours earlier it is 00:30 on the same 25 October, so subtracting
    // seconds would call today yesterday.
    const auto autumn = zov::browserui::rangeDayKeys(gensym("yesterday"), std::mktime(&evening));
    // The zone is put back before the checks, so a failing one cannot leave later tests in this
    // zone. An unset variable is unset again, not set to "".
    if (previous)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(yesterday, (std::vector<std::string>{"2026-03-29"}));
    // Days 7 to 13 before 30 March, newest first, with none missing or doubled at the change of
    // the clocks.
    EXPECT_EQ(weeks, (std::vector<std::string>{"2026-03-23", "2026-03-22", "2026-03-21", "2026-03-20", "2026-03-19",
                                               "2026-03-18", "2026-03-17"}));
    EXPECT_EQ(autumn, (std::vector<std::string>{"2026-10-24"}));
}

// One lesson has events on three days: today as "lesson", 7 days back as "completed_lesson" and 40
// days back as "lesson". The cases vary the direction of the search and the kind asked for.
TEST_F(Calendar, SearchesNewestOrOldestFirstForAKind)
{
    const std::string lesson = file("intro.zovlesson");
    start("{ \"" + daysBack(7) + "\" : [ " + eventJson(lesson, "Intro", "completed_lesson", "3786825600", "lesson") +
          " ], \"" + daysBack(40) + "\" : [ " + eventJson(lesson, "Intro", "lesson", "3786825600", "lesson") + " ] }");
    calendar_addevent(lesson.c_str(), "Intro", gensym("lesson"), gensym("lesson"));
    // Flag 1 searches from the oldest event and flag 2 prefers the wanted kind; 3 combines them.
    // When no event has the wanted kind, as with "document", the answer is the last one looked at:
    // newest first, that is day 40. A file name or type that matches nothing gives no day and no
    // kind.
    struct Case {
        const char *filename;
        const char *type;
        long flags;
        const char *wanted;
        std::string day;
        const char *kind;
    } cases[] = {
        {"intro.zovlesson", "lesson", 0, nullptr, daysBack(0), "lesson"},
        {"intro.zovlesson", "lesson", 2, "completed_lesson", daysBack(7), "completed_lesson"},
        {"intro.zovlesson", "lesson", 1, nullptr, daysBack(40), "lesson"},
        {"intro.zovlesson", "lesson", 3, "completed_lesson", daysBack(7), "completed_lesson"},
        {"intro.zovlesson", "lesson", 2, "document", daysBack(40), "lesson"},
        {"intro.zovlesson", "JSON", 0, nullptr, "", nullptr},
        {"other.zovlesson", "lesson", 0, nullptr, "", nullptr},
    };
    for (const Case &c : cases) {
        // Filled with values other than 0, so a search that finds nothing must visibly clear the
        // date.
        t_datetime date{1, 2, 3, 4, 5, 6, 7};
        // The kind goes both ways: the wanted kind on entry, the found one on return. "stale"
        // shows that the call replaces it even when the flags ask for no kind.
        t_symbol *kind = c.wanted ? gensym(c.wanted) : gensym("stale");
        calendar_search(c.filename, gensym(c.type), c.flags, &date, &kind);
        EXPECT_EQ(kind ? kind->s_name : "<null>", std::string(c.kind ? c.kind : "<null>")) << c.flags << c.type;
        if (c.day.empty())
            EXPECT_EQ(date.year + date.month + date.day + date.hour + date.millisecond, 0u) << c.filename;
        else
            EXPECT_EQ(zov::browserui::dayKey(date), c.day) << c.flags;
    }
}

// Damage costs as little as possible: an unusable entry is dropped and the ones after it are still
// read, while text that is not a JSON object gives no events.
TEST_F(Calendar, RestoringSkipsWhatIsNotAnEvent)
{
    const std::string p = files + "/f.zovpat";
    const std::string today = "\"" + daysBack(0) + "\"";
    const std::string longPath = "/" + std::string(10240, 'p');
    // Taken is the number restoreCalendar must return. Under "times", three entries fail as
    // trailing text, overflow and empty text, and "-5" is kept, so 1. Under "paths", the relative,
    // overlong and empty ones fail, and the one with an escaped zero character is kept, so again
    // 1.
    struct Case {
        const char *what;
        std::string json;
        long taken;
    } cases[] = {
        {"not json", "{ \"2020-01-01\" : [ ", 0},
        {"an array", "[ 1, 2 ]", 0},
        {"a day of no array", "{ " + today + " : 5 }", 0},
        {"bad day keys", "{ \"2014-3-7\" : [ " + eventJson(p, "a", "document") + " ], \"2014-13-01\" : [ " +
                             eventJson(p, "b", "document") + " ], \"today\" : [ " + eventJson(p, "c", "document") +
                             " ], \"2014-03-07x\" : [ " + eventJson(p, "d", "document") + " ] }",
         0},
        {"wrong types", "{ " + today + " : [ 1, \"x\", { \"timestring\" : 5, \"pathname\" : \"" + p +
                            "\", \"name\" : \"n\", \"kind\" : \"document\", \"type\" : \"JSON\" }, " +
                            "{ \"timestring\" : \"1\", \"pathname\" : [ 1 ], \"name\" : \"n\", \"kind\" : \"document\", "
                            "\"type\" : \"JSON\" } ] }",
         0},
        {"times", "{ " + today + " : [ " + eventJson(p, "a", "document", "12x") + ", " +
                      eventJson(p, "b", "document", "99999999999999999999999") + ", " +
                      eventJson(p, "c", "document", "") + ", " + eventJson(p, "kept", "document", "-5") + " ] }",
         1},
        {"paths", "{ " + today + " : [ " + eventJson("relative/f", "a", "document") + ", " +
                      eventJson(longPath, "b", "document") + ", " + eventJson("", "c", "document") + ", " +
                      eventJson("/tmp/a\\u0000b", "kept", "document") + " ] }",
         1},
    };
    for (const Case &c : cases) {
        t_calendar *x = calendar_new();
        EXPECT_EQ(zov::browserui::restoreCalendar(x, c.json.data(), c.json.size()), c.taken) << c.what;
        // Restoring is no change to save, even when entries were dropped.
        EXPECT_EQ(x->dirty, 0) << c.what;
        object_free(x);
    }
}

TEST_F(Calendar, TheCalendarsOwnFormAndEscapedTextsRestoreAlike)
{
    // The calendar reads its own plain form directly and every other text with the general
    // reader; the same file with each "/" written as "\/" goes the general way.
    const std::string d0 = daysBack(0), d1 = daysBack(1), p = files + "/f.zovpat";
    // Held lists what must remain, whichever reader took the text. In the second case the first
    // event lacks its type and is dropped, and the unknown member "extra" does no harm to the one
    // kept.
    struct Case {
        const char *what;
        std::string json;
        std::vector<std::string> held;
    } cases[] = {
        {"two days",
         "{ \"" + d0 + "\" : [ " + eventJson(p, "a", "document", "5") + ", " +
             eventJson(p, "b", "project", "-2", "TEXT") + " ],\n\t\"" + d1 + "\" : [ " +
             eventJson(p, "c", "helpfile") + " ] }",
         {d0 + " a " + p + " document JSON 5", d0 + " b " + p + " project TEXT -2", d1 + " c " + p + " helpfile JSON 3786825600"}},
        {"members missing, extra or unusable",
         "{ \"" + d0 + "\" : [ { \"timestring\" : \"1\", \"pathname\" : \"" + p +
             "\", \"name\" : \"n\", \"kind\" : \"document\" }, { \"extra\" : \"x\", \"timestring\" : \"7\", "
             "\"pathname\" : \"" + p + "\", \"name\" : \"kept\", \"kind\" : \"document\", \"type\" : \"JSON\" }, " +
             eventJson("relative/f", "r", "document") + ", " + eventJson(p, "t", "document", "12x") + ", {  } ] }",
         {d0 + " kept " + p + " document JSON 7"}},
        {"an empty day and a bad day key",
         "{ \"" + d1 + "\" : [  ], \"2014-13-01\" : [ " + eventJson(p, "bad", "document") + " ], \"" + d0 +
             "\" : [ " + eventJson(p, "good", "document") + " ] }",
         {d0 + " good " + p + " document JSON 3786825600"}},
        {"a member given twice", "{ \"" + d0 + "\" : [ { \"name\" : \"x\", \"name\" : \"y\" } ] }", {}},
        {"nothing", "{}", {}},
    };
    for (const Case &c : cases) {
        std::string escaped;
        // In JSON "\/" and "/" mean the same character, so the events must not differ. The last
        // two cases hold no slash, so both passes read the same text there.
        for (char ch : c.json)
            escaped += ch == '/' ? std::string("\\/") : std::string(1, ch);
        // The cast gives both pointers one type; a const and a non-const pointer would leave the
        // list's element type undecided.
        for (const std::string *text : {&c.json, static_cast<const std::string *>(&escaped)}) {
            t_calendar *x = calendar_new();
            zov::browserui::restoreCalendar(x, text->data(), text->size());
            // Days are asked for in the order today, yesterday, whatever their order in the text;
            // the third case writes yesterday first.
            EXPECT_EQ(heldOn(x, {d0, d1}), c.held) << c.what << (text == &escaped ? ", escaped" : "");
            object_free(x);
        }
    }
}

// The 100005 entries are identical, and 100000 are kept: restoring stops at the limit and does not
// merge equal events as calendar_addevent does.
TEST_F(Calendar, RestoresAtMostAHundredThousandEvents)
{
    std::string json = "{ \"" + daysBack(0) + "\" : [ ";
    const std::string one = eventJson(files + "/f.zovpat", "f", "document");
    for (int i = 0; i < 100005; ++i)
        json += (i ? ", " : "") + one;
    json += " ] }";
    t_calendar *x = calendar_new();
    EXPECT_EQ(zov::browserui::restoreCalendar(x, json.data(), json.size()), 100000);
    EXPECT_EQ(calendar_numitemsinrange(x, gensym("today")), 100000);
    object_free(x);
}

TEST_F(Calendar, TheSavedFileRestoresNamesHoldingQuotesBackslashesControlsAndAccents)
{
    start();
    // File names, and display names, which are free text (the path layer takes no backslash).
    const std::vector<std::pair<std::string, std::string>> events = {
        {"quote\"d.zovpat", "quote\"d"}, {"slash.zovpat", "back\\slash"}, {"tab\there.zovpat", "line\nbreak"},
        {"caf\xc3\xa9.zovpat", "caf\xc3\xa9"}};
    std::vector<std::string> expected;
    for (const auto &[name, shown] : events) {
        // The file is created under the odd name, while the display name goes in separately and
        // may hold characters the path does not.
        calendar_addevent(file(name).c_str(), shown.c_str(), gensym("JSON"), gensym("document"));
        expected.push_back(shown + ":document");
    }
    // Must hold before the calendar is freed: an unsaved event would be lost there, and the
    // comparison after reloading would blame the reader.
    ASSERT_EQ(sharedCalendar()->dirty, 0);
    ASSERT_EQ(todayList(), expected);
    zov::browserui::freeSharedCalendar();
    zov::browserui::makeSharedCalendar();
    EXPECT_EQ(todayList(), expected);
}

TEST_F(Calendar, AFailedWriteStaysDirtyAndIsRetried)
{
    start();
    // A folder with content takes the file's place, so it can be neither opened for writing nor
    // replaced by renaming a file over it.
    fs::create_directories(calendarFile() + "/blocked");
    const std::string a = file("a.zovpat"), b = file("b.zovpat");
    calendar_addevent(a.c_str(), "a", gensym("JSON"), gensym("document"));
    EXPECT_EQ(sharedCalendar()->dirty, 1);
    // The failed save is reported once, and the event stays in memory for the next attempt.
    EXPECT_EQ(zovtest::consoleTexts().size(), 1u);
    fs::remove_all(calendarFile());
    // Adding b saves the whole calendar, so the file must hold a too, although its own save
    // failed.
    calendar_addevent(b.c_str(), "b", gensym("JSON"), gensym("document"));
    EXPECT_EQ(sharedCalendar()->dirty, 0);
    const std::string saved = readFile(calendarFile());
    EXPECT_NE(saved.find("a.zovpat"), std::string::npos);
    EXPECT_NE(saved.find("b.zovpat"), std::string::npos);
}

TEST_F(Calendar, RecordsWhatTheLoaderReportsOpened)
{
    start();
    const std::string folder = files + "/opened";
    fs::create_directories(folder);
    for (const char *name : {"song.zovpat", "metro.zovhelp", "tour.zovproj", "intro.zovlesson"})
        std::ofstream(folder + "/" + name) << "{}";
    short path = 0;
    char name[MAX_PATH_CHARS];
    // Splits the path into a folder number and a file name. The four files share one folder, so
    // the number serves for the other three as well.
    ASSERT_EQ(path_frompathname((folder + "/song.zovpat").c_str(), &path, name), 0);
    const auto code = [](const char *t) { return zov::browserui::typeCode(gensym(t)); };
    zov::files::noteOpenedFile("song.zovpat", path, code("JSON"));
    zov::files::noteOpenedFile("metro.zovhelp", path, code("JSON"));
    zov::files::noteOpenedFile("tour.zovproj", path, code("zPrj"));
    zov::files::noteOpenedFile("intro.zovlesson", path, code("zLsn"));
    // The lesson is missing on purpose: opening its file records nothing. The help file has the
    // same type code as the patcher, so its kind cannot come from the code alone.
    EXPECT_EQ(todayList(), (std::vector<std::string>{"song.zovpat:document", "metro.zovhelp:helpfile",
                                                     "tour.zovproj:project"}));
    t_datetime date{};
    t_symbol *kind = nullptr;
    // The code given to noteOpenedFile must come back as the type "zPrj", or this search would
    // find nothing.
    calendar_search("tour.zovproj", gensym("zPrj"), 0, &date, &kind);
    EXPECT_EQ(kind, gensym("project"));
}

// The popup's window is asked directly through its messages, so no menu has to be shown on screen.
TEST_F(Calendar, DayMenuListsKindsUnderTheirHeaders)
{
    const std::string day = daysBack(3);
    start("{ \"" + day + "\" : [ " + eventJson(files + "/one.zovpat", "one", "document") + ", " +
          eventJson(files + "/intro.zovlesson", "Intro", "completed_lesson", "1", "lesson") + ", " +
          eventJson(files + "/two.zovpat", "two", "document") + " ] }");
    t_object *window = calendarwindow_new();
    ASSERT_NE(window, nullptr);
    int year = 0, month = 0, dayOfMonth = 0;
    std::sscanf(day.c_str(), "%d-%d-%d", &year, &month, &dayOfMonth);
    t_calendardate date{year, month, dayOfMonth};
    void *slot = nullptr;
    object_method(window, gensym("calendarmenu"), &date, &slot);
    // The menu arrives as a bare pointer that the caller must delete, so it is taken into a
    // unique_ptr at once.
    std::unique_ptr<juce::PopupMenu> menu(static_cast<juce::PopupMenu *>(slot));
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> items;
    for (juce::PopupMenu::MenuItemIterator it(*menu); it.next();) {
        const auto &item = it.getItem();
        // Headers get "#" and entries their ids. The ids run on across the sections, and completed
        // lessons come first although "one" stands before "Intro" in the file.
        items.push_back((item.isSectionHeader ? "# " : std::to_string(item.itemID) + " ") + item.text.toStdString());
    }
    EXPECT_EQ(items, (std::vector<std::string>{"# Completed Lessons", "1 Intro", "# Opened Documents", "2 one",
                                               "3 two"}));
    // Starts at -1 so that the answer is seen to be written. The numbers are widened to
    // t_atom_long because object_method passes its arguments as pointer-sized values.
    t_atom_long state = -1;
    object_method(window, gensym("getdaystate"), reinterpret_cast<void *>(static_cast<t_atom_long>(year)),
                  reinterpret_cast<void *>(static_cast<t_atom_long>(month)),
                  reinterpret_cast<void *>(static_cast<t_atom_long>(dayOfMonth)), &state);
    EXPECT_EQ(state, 2);

    t_calendardate empty{2015, 6, 1};
    // Any address other than null will do: the call must clear it for a day without events. The
    // first menu is already held by the unique_ptr.
    slot = reinterpret_cast<void *>(&state);
    object_method(window, gensym("calendarmenu"), &empty, &slot);
    EXPECT_EQ(slot, nullptr);
    object_method(window, gensym("getdaystate"), reinterpret_cast<void *>(2015L), reinterpret_cast<void *>(6L),
                  reinterpret_cast<void *>(1L), &state);
    EXPECT_EQ(state, 0);
    object_free(window);
}

// Does not call start, so there is no shared calendar. Each call must cope with that, and a search
// must still clear the date and kind it was given.
TEST_F(Calendar, WithoutACalendarNothingIsFoundOrRecorded)
{
    const std::string a = file("a.zovpat");
    calendar_addevent(a.c_str(), "a", gensym("JSON"), gensym("document"));
    EXPECT_EQ(calendar_todayisspecial(), 0);
    EXPECT_EQ(calendar_numitemsinrange(nullptr, gensym("today")), 0);
    t_datetime date{9, 9, 9, 0, 0, 0, 0};
    t_symbol *kind = gensym("x");
    calendar_search("a.zovpat", gensym("JSON"), 0, &date, &kind);
    EXPECT_EQ(kind, nullptr);
    EXPECT_EQ(date.year, 0u);
    // With no calendar there is nothing to save, so no empty file may appear either.
    calendar_autosave();
    EXPECT_FALSE(fs::exists(calendarFile()));
}

/* The calendar popup opened on a patcher window's view. */
class CalendarPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedWindowSeams = zov::window::windowSeams();
        zov::window::WindowSeams seams = savedWindowSeams;
        seams.lastWindowClosed = nullptr; // the window opened here must not let the application quit
        zov::window::setWindowSeams(seams);
        // Kept here because a test may replace them; TearDown puts them back.
        savedPatcherSeams = zov::patcher::patcherSeams();
        patcher = browseruitest::controlPatcher();
        // Opens the patcher's window, which gives it the view that the popup is opened on.
        object_method(patcher, gensym("vis"));
        view = jpatcher_get_firstview(patcher);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        // Showing a popup that is already open closes it, and that must happen before its patcher
        // is freed. The null checks matter because TearDown also runs after SetUp has failed.
        if (view && calendarwindow_isshowing(view))
            calendarwindow_show(view);
        if (patcher)
            object_free(patcher);
        zov::patcher::setPatcherSeams(savedPatcherSeams);
        // Comes after the patcher is freed, so closing its window cannot reach the handler that
        // was switched off in SetUp.
        zov::window::setWindowSeams(savedWindowSeams);
    }
    /* The patcher of the canvas that a window put on the desktop since before. */
    static t_object *newPopupPatcher(const std::vector<juce::Component *> &before)
    {
        auto &desktop = juce::Desktop::getInstance();
        // Compares with the components noted before the popup opened, which include the patcher's
        // own window, so just a newcomer can match.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (juce::Component *c = desktop.getComponent(i); std::find(before.begin(), before.end(), c) == before.end())
                if (auto *canvas = canvasIn(*c))
                    return canvas->getDragReceiver();
        return nullptr;
    }
    // Searches the component itself, then its children depth first, and gives null when no canvas
    // lies below it.
    static zov::view::PatcherComponent *canvasIn(juce::Component &c)
    {
        if (auto *canvas = dynamic_cast<zov::view::PatcherComponent *>(&c))
            return canvas;
        for (juce::Component *child : c.getChildren())
            if (auto *canvas = canvasIn(*child))
                return canvas;
        return nullptr;
    }

    zov::window::WindowSeams savedWindowSeams;
    zov::patcher::PatcherSeams savedPatcherSeams;
    t_object *patcher = nullptr;
    t_object *view = nullptr;
};

TEST_F(CalendarPopup, HeaderLabelsKeepTheirTextsWhenTheSystemFontNameNeedsQuoting)
{
    // Copies the saved seams and changes one, so the other functions still work. It must be set
    // before the popup opens, when the labels are made. The space in the name is what calls for
    // quoting.
    zov::patcher::PatcherSeams seams = savedPatcherSeams;
    seams.systemFontName = [] { return gensym("Lato Regular"); };
    zov::patcher::setPatcherSeams(seams);
    std::vector<juce::Component *> before;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        before.push_back(juce::Desktop::getInstance().getComponent(i));
    ASSERT_EQ(calendarwindow_show(view), 1);
    t_object *popup = newPopupPatcher(before);
    ASSERT_NE(popup, nullptr);
    std::vector<std::string> labels;
    for (t_object *box : browseruitest::boxesOf(popup, zov::browserui::browserBoxClass("comment")))
        labels.push_back(browseruitest::boxText(box));
    // Sorted so that the check does not depend on the order of the boxes in the patcher.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"comment:Grid View", "comment:Stream View"}));
    // The second call closes the popup and returns 0, where the first opened it and returned 1.
    EXPECT_EQ(calendarwindow_show(view), 0);
    EXPECT_EQ(calendarwindow_isshowing(view), 0);
}

TEST_F(Calendar, SeedFilesRestoreAndAnswer)
{
    const fs::path fixtures = browseruitest::fixturesFolder();
    ASSERT_FALSE(fixtures.empty());
    const fs::path seeds = fixtures / ".." / "fuzz" / "seeds" / "calendar";
    // Five built inputs: empty text, an empty object, a bare null, 65536 opening brackets to try
    // deep nesting, and a day whose last event has a kind the calendar does not know.
    std::vector<std::string> inputs = {"", "{}", "null", std::string(1 << 16, '['),
                                       "{ \"" + daysBack(0) + "\" : [ " + eventJson("/tmp/t.zovpat", "t", "document") + ", " +
                                           eventJson("/tmp/h.zovhelp", "h", "helpfile") + ", " +
                                           eventJson("/tmp/odd", "o", "unknownkind") + " ] }"};
    for (const auto &entry : fs::directory_iterator(seeds))
        inputs.push_back(readFile(entry.path()));
    // With five inputs built above, this needs at least two seed files, so an empty seed folder
    // cannot pass unnoticed.
    ASSERT_GT(inputs.size(), 6u);
    for (const std::string &bytes : inputs)
        browseruitest::exerciseCalendarBytes(bytes);
}

} // namespace

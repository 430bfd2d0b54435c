/* The history calendar: what a person opened, day by day (lessons started and completed,
   documents, projects, help files), kept as "zovcalendar.json" in the preferences folder. One
   calendar is shared by the process; it is made at start-up and the file restored into it.
   Main thread only. */
#ifndef ZOV_BROWSERUI_CALENDAR_CALENDAR_H
#define ZOV_BROWSERUI_CALENDAR_CALENDAR_H

#include <stddef.h>
#include <stdint.h>

#include "data/dictionary.h"
#include "data/stringobject.h"
#include "kernel/datetime.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One recorded event, owned by its day's list. */
typedef struct _datedevent {
    int64_t time;          /* calendar seconds of the recording */
    t_symbol *kind;        /* "lesson", "completed_lesson", "document", "project", "helpfile" */
    t_string *path;        /* the file's absolute path */
    t_string *name;        /* the display name */
    t_symbol *type;        /* the file type's four characters */
    t_symbol *filekindname; /* the file kind's name; not saved, looked up when first shown */
} t_datedevent;

typedef struct _calendar {
    t_object ob;
    t_hashtab *days; /* day key ("2014-03-07") -> t_linklist of t_datedevent, held by reference */
    char dirty;      /* an event was recorded since the last successful save */
} t_calendar;

/* Start-up: the classes "calendar" (nobox), "calendarwindow" and "saveastemplatewindow"
   (box), the kind and range words, and the calendar stream's answers. */
void calendar_init(void);
t_calendar *calendar_new(void);

void calendar_addevent(const char *path, const char *name, t_symbol *type, t_symbol *kind);
void calendar_autosave(void);
void calendar_todictionary(t_calendar *x, t_dictionary *d);
/* The day's list (not the caller's), null when the day has none. */
void calendar_lookup(t_calendar *x, const t_datetime *date, t_linklist **events);
/* A new array (sysmem_freeptr) of the range's local dates, in the range's order; count 0 and
   no array for a range outside the table. */
void calendar_rangetodatetimes(t_calendar *x, t_symbol *range, long *count, t_datetime **dates);
long calendar_numitemsinrange(t_calendar *x, t_symbol *range);
void calendar_getnthiteminrange(t_calendar *x, t_symbol *range, long n, t_datedevent **event);
/* Flag 1: oldest day first; flag 2: *kind holds the wanted kind on entry. */
void calendar_search(const char *filename, t_symbol *type, long flags, t_datetime *date, t_symbol **kind);
/* Today: 0 no events, 2 a completed lesson among them, else 1. */
long calendar_todayisspecial(void);

/* Null when the path names no file in a folder. */
t_datedevent *datedevent_new(const char *path, const char *name, t_symbol *type, t_symbol *kind, int64_t time);
void datedevent_free(t_datedevent *x);
/* 1 for the same path text and type. */
long datedevent_compare(t_datedevent *a, t_datedevent *b);
long datedevent_matchkind(t_datedevent *x, t_symbol *kind);
t_dictionary *datedevent_todictionary(t_datedevent *x);

#ifdef __cplusplus
}

#include <ctime>
#include <string>
#include <vector>

namespace zov::browserui {

/* The shared calendar, null when there is none. */
t_calendar *sharedCalendar();
/* Makes the shared calendar and restores "zovcalendar.json" of the preferences folder into
   it; also saves a dirty calendar at quit and records the files opened at top level. */
void makeSharedCalendar();
/* Frees the shared calendar (tests). */
void freeSharedCalendar();
/* Restores a file's text into a calendar with recording kept clean: entries of the wrong
   type, bad day keys, non-numeric times and non-absolute paths are skipped, and at most
   100,000 events are taken. The number of events taken. */
long restoreCalendar(t_calendar *x, const char *text, size_t length);
/* The range's local dates as day keys, counted back from now by calendar dates. */
std::vector<std::string> rangeDayKeys(t_symbol *range, std::time_t now);
/* The day key of a local date. */
std::string dayKey(const t_datetime &date);
/* The type's four characters as a symbol, and back. */
t_symbol *typeSymbol(uint32_t type);
uint32_t typeCode(t_symbol *type);
/* Looked up when first asked. */
t_symbol *eventFileKindName(t_datedevent *event);

} // namespace zov::browserui

#endif

#endif

/* The history calendar. Days are kept by their local date's key ("%d-%02d-%02d", so sorting
   keys as text sorts them by date); each day's list holds its events in recording order, a
   file's earlier event of the same type replaced by the newer one.

   The file is rewritten after every recorded event, through a temporary and a rename; a write
   that fails keeps the calendar dirty, so the next event and the quit try again. Restoring
   reads the file with the recording flag set and keeps each event's stored time. A range's
   dates are local calendar dates counted back by date arithmetic (a fixed 86,400 seconds a day
   would repeat or skip a date across a daylight-saving change). */
#include "browserui/calendar/calendar.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include "app/quit.h"
#include "browserui/calendar/calendarwindow.h"
#include "kernel/atomarray.h"
#include "data/jsonreader.h"
#include "files/dictionaryfiles.h"
#include "files/filekinds.h"
#include "files/messagebufferfiles.h"
#include "files/openedfiles.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/boxes/calendarstream.h"
#include "web/channel/jsontext.h"
#include "window/toolbaritems.h"

namespace {

// The limit applies to a whole restore, not to a day. Events past it are left out, and the ones
// before it stay.
constexpr long kMostRestoredEvents = 100000;
const char *const kCalendarFile = "zovcalendar.json";

t_class *g_calendarClass = nullptr;
// The calendar that recording, saving and searching use. It is null before makeSharedCalendar and
// after freeSharedCalendar, and the functions that use it check for that.
t_calendar *g_shared = nullptr;
bool g_reading = false; /* set while restoring: recording neither dirties nor saves */

struct CalendarWords {
    t_symbol *lesson, *completedLesson, *document, *project, *helpfile, *timestring, *pathname, *name, *kind, *type,
        *modified;
};

const CalendarWords &words()
{
    // Filled in the order the members are declared, so a new word has to be added at the same
    // place in both lists. Keeping the symbols lets kinds and keys be compared by pointer.
    static const CalendarWords w{gensym("lesson"),   gensym("completed_lesson"), gensym("document"),
                                 gensym("project"),  gensym("helpfile"),         gensym("timestring"),
                                 gensym("pathname"), gensym("name"),             gensym("kind"),
                                 gensym("type"),     gensym("modified")};
    return w;
}

/* Days back of each named range. */
struct RangeDays {
    const char *name;
    // Both ends count, so first 7 and last 13 means seven days. A last below first describes a
    // range without days.
    int first, last;
};
// The ranges are not all disjoint: an event of seven days ago is found under both "7daysago" and
// "last2weeks". The entry "morethan30days" is a known name whose 1 and 0 yield no days.
const RangeDays kRanges[] = {{"today", 0, 0},        {"yesterday", 1, 1},    {"2daysago", 2, 2},
                             {"3daysago", 3, 3},     {"4daysago", 4, 4},     {"5daysago", 5, 5},
                             {"6daysago", 6, 6},     {"7daysago", 7, 7},     {"last2weeks", 7, 13},
                             {"last30days", 14, 29}, {"morethan30days", 1, 0}};

const RangeDays *rangeNamed(t_symbol *range)
{
    // Compares the text, so the caller may pass any symbol; null or an unknown name gives null.
    for (const RangeDays &r : kRanges)
        if (range && std::strcmp(range->s_name, r.name) == 0)
            return &r;
    return nullptr;
}

/* The local date d days before now's date (noon, so no zone change moves it off the date). */
std::tm localDateBack(std::time_t now, int d)
{
    std::tm local{};
    localtime_r(&now, &local);
    // The day may become zero or negative here, and mktime carries it into the month before: 2
    // March minus 5 is day -3 of March, which is 25 February in a common year.
    local.tm_mday -= d;
    local.tm_hour = 12;
    local.tm_min = local.tm_sec = 0;
    // Leaves it to mktime to find out whether daylight saving holds on that date, which may differ
    // from today.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::string keyOf(int year, int month, int day)
{
    // Large enough for any three ints with their signs and the two dashes, so the key is never cut
    // short.
    char key[48];
    std::snprintf(key, sizeof key, "%d-%02d-%02d", year, month, day);
    return key;
}

/* A day key's date; false for a text that is not exactly such a key. */
bool parseDayKey(const char *key, t_datetime *date)
{
    int year = 0, month = 0, day = 0, used = 0;
    // The %n tells where scanning stopped, so text after the day is refused. Writing the numbers
    // out again and comparing refuses other spellings: "2024-3-5" scans well but would be stored
    // as "2024-03-05", and one day could then have two keys.
    if (!key || std::sscanf(key, "%5d-%2d-%2d%n", &year, &month, &day, &used) != 3 || key[used] != '\0' ||
        year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || keyOf(year, month, day) != key)
        return false;
    *date = {};
    date->year = static_cast<uint32_t>(year);
    date->month = static_cast<uint32_t>(month);
    date->day = static_cast<uint32_t>(day);
    return true;
}

// The list still belongs to the calendar. Null means that nothing was ever stored under the key; a
// list that exists may be empty.
t_linklist *dayList(t_calendar *x, t_symbol *key)
{
    t_object *list = nullptr;
    if (!x || !x->days || hashtab_lookup(x->days, key, &list) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_linklist *>(list);
}

// Unlike dayList, this adds the day when it is not there, so it is called only when an event is
// ready to be appended.
t_linklist *dayListMade(t_calendar *x, t_symbol *key)
{
    if (t_linklist *list = dayList(x, key))
        return list;
    t_linklist *list = linklist_new();
    // The items are plain t_datedevent memory and not objects, so the list must not treat them as
    // objects. Freeing them is up to the calendar.
    linklist_flags(list, OBJ_FLAG_DATA);
    hashtab_store(x->days, key, reinterpret_cast<t_object *>(list));
    return list;
}

/* The day keys, sorted as text (so by date). */
std::vector<t_symbol *> sortedKeys(t_calendar *x)
{
    long count = 0;
    t_symbol **keys = nullptr;
    std::vector<t_symbol *> out;
    if (x && x->days && hashtab_getkeys(x->days, &count, &keys) == ZOV_ERR_NONE && keys) {
        // The array of keys is a copy the caller has to free; the symbols in it are not.
        out.assign(keys, keys + count);
        sysmem_freeptr(keys);
    }
    // The zero padding makes this work: "2024-09-30" sorts before "2024-10-01", which it would not
    // with a bare 9.
    std::sort(out.begin(), out.end(), [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
    return out;
}

const char *eventPath(const t_datedevent *e) { return e && e->path ? string_getptr(e->path) : ""; }

/* The last component of a path. */
const char *baseName(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Makes an event without checking anything; datedevent_new and checkedEvent do that first. The
// texts become strings of the event's own. The cleared memory leaves filekindname null, which
// eventFileKindName reads as "not looked up yet".
t_datedevent *eventAlloc(const char *path, const char *name, t_symbol *type, t_symbol *kind, int64_t time)
{
    auto *e = reinterpret_cast<t_datedevent *>(sysmem_newptrclear(sizeof(t_datedevent)));
    if (!e)
        return nullptr;
    e->time = time;
    e->kind = kind;
    e->path = string_new(path ? path : "");
    e->name = string_new(name ? name : "");
    e->type = type ? type : gensym("");
    return e;
}

/* The text of an entry holding a string or a symbol, else null. */
const char *entryText(t_dictionary *d, t_symbol *key)
{
    // Both forms are accepted because a text may be held in a dictionary either way. The result
    // points into the entry, so it must be used before the dictionary is freed.
    t_atom a;
    if (dictionary_getatom(d, key, &a) != ZOV_ERR_NONE)
        return nullptr;
    if (a.a_type == ATOM_SYMBOL)
        return a.a_w.w_sym ? a.a_w.w_sym->s_name : nullptr;
    if (a.a_type == ATOM_OBJECT && a.a_w.w_obj && object_classname(a.a_w.w_obj) == gensym("string"))
        return string_getptr(reinterpret_cast<t_string *>(a.a_w.w_obj));
    return nullptr;
}

t_symbol *entrySymbol(t_dictionary *d, t_symbol *key)
{
    t_atom a;
    if (dictionary_getatom(d, key, &a) != ZOV_ERR_NONE || a.a_type != ATOM_SYMBOL)
        return nullptr;
    return a.a_w.w_sym;
}

bool parseTime(const char *text, int64_t *time)
{
    if (!text || !*text)
        return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise spoil a good number.
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The whole text must be one number: "12x" stops at the x and is refused, as is a number too
    // large for a long long.
    if (errno || *end != '\0' || end == text)
        return false;
    *time = value;
    return true;
}

/* An event from its entries' texts, or null when one is missing or unusable. */
t_datedevent *checkedEvent(const char *time, const char *path, const char *name, t_symbol *kind, t_symbol *type)
{
    int64_t seconds = 0;
    // The path must be absolute and short enough for the MAX_PATH_CHARS buffers it is later split
    // into. An empty name is accepted, a missing one is not. The path is not looked up here,
    // unlike in datedevent_new.
    if (!parseTime(time, &seconds) || !path || path[0] != '/' || std::strlen(path) >= MAX_PATH_CHARS || !name ||
        !kind || !type)
        return nullptr;
    return eventAlloc(path, name, type, kind, seconds);
}

/* An event of the file's form, or null when an entry is missing, wrongly typed or unusable. */
t_datedevent *restoredEvent(t_object *entry)
{
    // An entry of an array can be any object, so its class is checked before the cast.
    if (!entry || object_classname(entry) != gensym("dictionary"))
        return nullptr;
    auto *d = reinterpret_cast<t_dictionary *>(entry);
    const CalendarWords &w = words();
    const char *time = entryText(d, w.timestring), *path = entryText(d, w.pathname), *name = entryText(d, w.name);
    return checkedEvent(time, path, name, entrySymbol(d, w.kind), entrySymbol(d, w.type));
}

/* The calendar file in the form the calendar writes it, read without the general reader's
   dictionaries (making and freeing one for each of 10,000 events took most of a restore):
   an object of day keys, each an array of objects whose members are plain strings. Anything
   else (an escape, a byte outside printable ASCII, a number, nesting, a member or day key
   given twice, text after the end) answers false before the calendar is touched, and the
   general reader takes the whole text instead, with what it does for such files. */
class PlainCalendarText {
public:
    // Copies nothing: the views that read hands out point into this text, which must outlive them.
    PlainCalendarText(const char *text, size_t length) : p_(text), end_(text + length) {}

    /* The events in file order, each with its day key, or false for a text of another form. */
    bool read(std::vector<std::pair<size_t, std::array<std::string_view, 5>>> &events,
              std::vector<std::string> &days)
    {
        // A day given twice makes the text one for the general reader, so each day here has one
        // place in the list of days.
        std::set<std::string_view> seen;
        if (!take('{'))
            return false;
        // An empty object is dealt with first, because the loop below expects at least one day.
        if (!take('}')) {
            do {
                std::string_view day;
                if (!string(day) || !seen.insert(day).second || !take(':') || !take('['))
                    return false;
                days.emplace_back(day);
                if (!take(']')) {
                    do {
                        std::array<std::string_view, 5> members{};
                        if (!event(members))
                            return false;
                        // The event refers to its day by index, which is the day added last.
                        events.push_back({days.size() - 1, members});
                    } while (take(','));
                    if (!take(']'))
                        return false;
                }
            } while (take(','));
            if (!take('}'))
                return false;
        }
        blanks();
        // Only blanks may follow the closing brace; success means the text was used up to its last
        // byte.
        return p_ == end_;
    }

private:
    // The place in this list is the place in each event's array, and restorePlain relies on it: 0
    // is the time, 1 the path, 2 the name, 3 the kind and 4 the type.
    static constexpr const char *kMembers[5] = {"timestring", "pathname", "name", "kind", "type"};

    void blanks()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }
    // Skips blanks and consumes the character only when it matches. After a false answer another
    // character can be tried at the same place, which is how the optional commas and brackets are
    // read.
    bool take(char c)
    {
        blanks();
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }
    bool string(std::string_view &out)
    {
        if (!take('"'))
            return false;
        const char *start = p_;
        while (p_ < end_ && *p_ != '"') {
            const auto c = static_cast<unsigned char>(*p_);
            // A backslash would need decoding, and a view can only show the bytes as they are, so
            // such a string ends the plain reading.
            if (c < 0x20 || c >= 0x7f || c == '\\')
                return false;
            ++p_;
        }
        if (p_ == end_)
            return false;
        // Even an empty string gets a view with a non-null pointer. That tells a member given as
        // "" from one that is missing, whose view is still default-made with a null pointer.
        out = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
    }
    /* One event's members by their place in kMembers; others are ignored, as the dictionaries'
       lookups ignore them. */
    bool event(std::array<std::string_view, 5> &members)
    {
        if (!take('{'))
            return false;
        // An event without members is valid text. It is dropped later, when checkedEvent finds its
        // time missing.
        if (take('}'))
            return true;
        do {
            std::string_view key, value;
            if (!string(key) || !take(':') || !string(value))
                return false;
            for (size_t i = 0; i < members.size(); ++i)
                if (key == kMembers[i]) {
                    // Tests the pointer and not the length, so a repeated member is noticed even
                    // when its first value was empty.
                    if (members[i].data())
                        return false;
                    members[i] = value;
                }
        } while (take(','));
        return take('}');
    }

    const char *p_, *end_;
};

/* Restores a text of the calendar's own form; false, with nothing restored, for another. */
bool restorePlain(t_calendar *x, const char *text, size_t length, long *taken)
{
    std::vector<std::pair<size_t, std::array<std::string_view, 5>>> events;
    std::vector<std::string> days;
    // The whole text is read before the first event is stored, so a false answer leaves the
    // calendar as it was for the general reader.
    if (!PlainCalendarText(text, length).read(events, days))
        return false;
    std::vector<t_symbol *> keys;
    for (const std::string &day : days) {
        t_datetime date{};
        // One entry per day, so the indexes still fit. A key that is no date becomes null, and the
        // events under it are passed over while the other days are restored.
        keys.push_back(parseDayKey(day.c_str(), &date) ? gensym(day.c_str()) : nullptr);
    }
    g_reading = true;
    for (const auto &entry : events) {
        if (*taken >= kMostRestoredEvents)
            break;
        const std::array<std::string_view, 5> &m = entry.second;
        t_symbol *key = keys[entry.first];
        if (!key)
            continue;
        // checkedEvent wants zero-terminated texts, which views into the file are not. A missing
        // member also becomes an empty copy here, so the calls below test the view again to pass
        // null for it.
        const auto held = [&m](size_t i) { return m[i].data() ? std::string(m[i]) : std::string(); };
        const std::string time = held(0), path = held(1), name = held(2), kind = held(3), type = held(4);
        t_datedevent *e = checkedEvent(m[0].data() ? time.c_str() : nullptr, m[1].data() ? path.c_str() : nullptr,
                                       m[2].data() ? name.c_str() : nullptr, m[3].data() ? gensym(kind.c_str()) : nullptr,
                                       m[4].data() ? gensym(type.c_str()) : nullptr);
        if (!e)
            continue;
        // The day's list is made only now, with a checked event in hand, so a day whose events are
        // all unusable gets none. Events are appended as they stand in the file, without the
        // replacing that calendar_addevent does.
        linklist_append(dayListMade(x, key), e);
        ++*taken;
    }
    g_reading = false;
    return true;
}

/* The file's text written straight from the events: one day's list per key, in key order.
   Every recording rewrites the whole file, and making a dictionary of each event for the
   general writer took most of that time. */
std::string calendarFileText(t_calendar *x)
{
    const CalendarWords &w = words();
    std::string out = "{\n";
    bool firstDay = true;
    for (t_symbol *key : sortedKeys(x)) {
        t_linklist *list = dayList(x, key);
        // A day without events is left out of the file.
        if (!list || !list->head)
            continue;
        // A flag decides about the comma and not the position in the keys, because the first keys
        // may have been skipped.
        out += firstDay ? "\t" : ",\n\t";
        firstDay = false;
        zov::web::appendJsonString(out, key->s_name);
        out += " : [ ";
        for (t_llelem *node = list->head; node; node = node->next) {
            const auto *e = static_cast<const t_datedevent *>(node->thing);
            out += node == list->head ? "{ " : ", { ";
            // Kept in a variable of its own because the table below holds only a pointer to its
            // text.
            const std::string time = std::to_string(static_cast<long long>(e->time));
            // Every value is written as a string, the time too, and the entries use the names in
            // kMembers. This is what lets PlainCalendarText read the file back, as long as no text
            // needs an escape or holds a byte beyond ASCII.
            const std::pair<t_symbol *, const char *> entries[] = {
                {w.timestring, time.c_str()},
                {w.pathname, eventPath(e)},
                {w.name, e->name ? string_getptr(e->name) : ""},
                {w.kind, e->kind ? e->kind->s_name : ""},
                {w.type, e->type ? e->type->s_name : ""}};
            for (const auto &[entry, text] : entries) {
                if (entry != w.timestring)
                    out += ", ";
                zov::web::appendJsonString(out, entry->s_name);
                out += " : ";
                zov::web::appendJsonString(out, text);
            }
            out += " }";
        }
        out += " ]";
    }
    return out + "\n}\n";
}

void calendar_free(t_calendar *x)
{
    // Cleared first, so nothing reaches a half-freed calendar through the shared pointer.
    if (g_shared == x)
        g_shared = nullptr;
    for (t_symbol *key : sortedKeys(x)) {
        t_linklist *list = dayList(x, key);
        // The events are freed through the list and the list after them. The step to node->next is
        // still valid, since the node belongs to the list and not to the event.
        for (t_llelem *node = list ? list->head : nullptr; node; node = node->next)
            datedevent_free(static_cast<t_datedevent *>(node->thing));
        object_free(list);
    }
    if (x->days)
        hashtab_chuck(x->days);
    x->days = nullptr;
}

long calendar_numitemsinrange_method(t_calendar *x, t_symbol *range) { return calendar_numitemsinrange(x, range); }

void calendar_getnthiteminrange_method(t_calendar *x, t_symbol *range, long n, t_datedevent **event)
{
    calendar_getnthiteminrange(x, range, n, event);
}

long streamCount(t_object *calendar, t_symbol *bucket)
{
    return calendar_numitemsinrange(reinterpret_cast<t_calendar *>(calendar), bucket);
}

bool streamEvent(t_object *calendar, t_symbol *bucket, long n, zov::toolkitboxes::CalendarEvent *out)
{
    t_datedevent *e = nullptr;
    // The lookup writes nothing when n is past the end, so the null set above is what tells that
    // there is no such event.
    calendar_getnthiteminrange(reinterpret_cast<t_calendar *>(calendar), bucket, n, &e);
    if (!e || !out)
        return false;
    out->time = e->time;
    out->path = eventPath(e);
    out->name = e->name ? string_getptr(e->name) : "";
    out->type = e->type;
    out->kind = zov::browserui::eventFileKindName(e);
    return true;
}

/* A file opened at top level: a project, a help file or any other document. Lessons record
   their own events. */
void recordOpened(const char *name, short path, uint32_t type)
{
    // Opening a lesson's file must not add a document event beside the one the lesson records.
    if (!name || type == zov::browserui::typeCode(gensym("zLsn")))
        return;
    char full[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    // The event needs the whole path in slash form: the folder and name are joined first, and the
    // result is then converted.
    if (path_topathname(path, name, full) != 0 || path_nameconform(full, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return;
    const CalendarWords &w = words();
    const size_t length = std::strlen(name);
    t_symbol *kind = w.document;
    if (type == zov::browserui::typeCode(gensym("zPrj")))
        kind = w.project;
    else if (length >= 8 && strcasecmp(name + length - 8, ".zovhelp") == 0)
        kind = w.helpfile;
    calendar_addevent(native, name, zov::browserui::typeSymbol(type), kind);
}

void saveAtQuit(void *) { calendar_autosave(); }

bool readFileText(std::string &text)
{
    short folder = 0;
    char full[MAX_PATH_CHARS], native[MAX_PATH_CHARS];
    // Passes 0 where calendar_autosave passes 1: reading does not ask for the folder to be made.
    // Any failure here simply leaves the new calendar empty.
    if (preferences_path(nullptr, 0, &folder) != 0 || path_topathname(folder, kCalendarFile, full) != 0 ||
        path_nameconform(full, native, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return false;
    std::ifstream in(native, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return true;
}

} // namespace

extern "C" {

void calendar_init(void)
{
    if (g_calendarClass)
        return;
    words();
    for (const RangeDays &r : kRanges)
        gensym(r.name);
    t_class *c = class_new("calendar", zov::asMethod(&calendar_new), zov::asMethod(&calendar_free), sizeof(t_calendar),
                           nullptr, 0);
    class_addmethod(c, zov::asMethod(&calendar_numitemsinrange_method), "numitemsinrange", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&calendar_getnthiteminrange_method), "getnthiteminrange", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    // From here on calendar_new works; before that it returns null.
    g_calendarClass = c;
    calendarwindow_initclasses();
    zov::toolkitboxes::CalendarSeams seams;
    seams.numItemsInRange = &streamCount;
    seams.nthItemInRange = &streamEvent;
    zov::toolkitboxes::setCalendarSeams(seams);
    // Starts from the calls already set and replaces three of them, so that any others are handed
    // back unchanged.
    zov::window::ToolbarCalendarCalls calls = zov::window::toolbarCalendarCalls();
    calls.show = [](t_object *view) { calendarwindow_show(view); };
    calls.isShowing = [](t_object *view) { return calendarwindow_isshowing(view) != 0; };
    calls.todayIsSpecial = &calendar_todayisspecial;
    zov::window::setToolbarCalendarCalls(calls);
}

t_calendar *calendar_new(void)
{
    if (!g_calendarClass)
        return nullptr;
    auto *x = static_cast<t_calendar *>(object_alloc(g_calendarClass));
    if (!x)
        return nullptr;
    x->days = hashtab_new(0);
    // The table only refers to the lists. calendar_free goes through them itself, because the
    // events inside need freeing too.
    hashtab_flags(x->days, OBJ_FLAG_REF);
    x->dirty = 0;
    // Registered under a unique name so that clients can attach to it and hear the "modified" sent
    // after a save.
    object_register(gensym("nobox"), symbol_unique(), x);
    return x;
}

void calendar_addevent(const char *path, const char *name, t_symbol *type, t_symbol *kind)
{
    t_calendar *x = g_shared;
    if (!x)
        return;
    // Read once and used for both the day and the event's time, so an event at midnight cannot be
    // filed under one day and carry the time of another.
    const int64_t now = systime_seconds();
    t_datetime today{};
    systime_secondstodate(now, &today);
    t_datedevent *e = datedevent_new(path, name, type, kind, now);
    if (!e)
        return;
    // Called for its side effect: the name of the file's kind is looked up now and kept in the
    // event.
    zov::browserui::eventFileKindName(e);
    t_linklist *list = dayListMade(x, gensym(zov::browserui::dayKey(today).c_str()));
    for (t_llelem *node = list->head; node; node = node->next) {
        auto *old = static_cast<t_datedevent *>(node->thing);
        // The same path with the same type counts as the same event, whatever its name and kind.
        // Opening A, B and A again leaves B, A: the older A goes and the new one is added at the
        // end.
        if (datedevent_compare(old, e)) {
            // Unlinked before it is freed, so the list never holds a dead pointer. The loop must
            // end here, because the node it stands on is gone.
            linklist_chuckptr(list, node);
            datedevent_free(old);
            break;
        }
    }
    linklist_append(list, e);
    if (g_reading)
        return;
    x->dirty = 1;
    calendar_autosave();
}

void calendar_autosave(void)
{
    t_calendar *x = g_shared;
    // Called after every event and again at quit, so it costs nothing when there is nothing new to
    // write.
    if (!x || !x->dirty)
        return;
    short folder = 0;
    if (preferences_path(nullptr, 1, &folder) != 0) {
        error("calendar: can't make the preferences folder for %s", kCalendarFile);
        return;
    }
    const std::string text = calendarFileText(x);
    // One byte more than the text, for the terminating zero that is copied with it.
    t_handle handle = sysmem_newhandle(static_cast<t_ptr_uint>(text.size() + 1));
    if (!handle)
        return;
    sysmem_copyptr(text.c_str(), *handle, static_cast<t_ptr_uint>(text.size() + 1));
    const short err = zov::files::writeTextFileAtomically(folder, kCalendarFile, zov::browserui::typeCode(gensym("JSON")),
                                                          handle, TEXT_LB_NATIVE);
    // The handle is freed here whether or not the write succeeded.
    sysmem_freehandle(handle);
    if (err) {
        error("error %d writing %s", static_cast<int>(err), kCalendarFile);
        return;
    }
    // Reached only after a successful write. The returns above leave the flag set, and they send
    // no notification.
    x->dirty = 0;
    object_notify(x, words().modified, nullptr);
}

void calendar_todictionary(t_calendar *x, t_dictionary *d)
{
    if (!x || !d)
        return;
    for (t_symbol *key : sortedKeys(x)) {
        t_linklist *list = dayList(x, key);
        if (!list || !list->head)
            continue;
        t_atomarray *array = atomarray_new(0, nullptr);
        // Makes the array own the dictionaries put into it, so they go when it does.
        atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
        for (t_llelem *node = list->head; node; node = node->next) {
            t_atom a;
            atom_setobj(&a, datedevent_todictionary(static_cast<t_datedevent *>(node->thing)));
            atomarray_appendatom(array, &a);
        }
        dictionary_appendatomarray(d, key, reinterpret_cast<t_object *>(array));
    }
}

void calendar_lookup(t_calendar *x, const t_datetime *date, t_linklist **events)
{
    if (!events)
        return;
    *events = nullptr;
    if (!x || !date)
        return;
    // The caller gets the calendar's own list, to read and not to free; a day whose list is empty
    // answers null like a day without one.
    t_linklist *list = dayList(x, gensym(zov::browserui::dayKey(*date).c_str()));
    *events = list && list->head ? list : nullptr;
}

void calendar_rangetodatetimes(t_calendar *, t_symbol *range, long *count, t_datetime **dates)
{
    // Both results are cleared before anything can fail, so the caller sees zero and null for an
    // unknown or empty range.
    if (count)
        *count = 0;
    if (dates)
        *dates = nullptr;
    const RangeDays *r = rangeNamed(range);
    if (!r || r->last < r->first || !count || !dates)
        return;
    const std::time_t now = std::time(nullptr);
    const long n = r->last - r->first + 1;
    // The caller owns this array and frees it with sysmem_freeptr. Its first entry is the day
    // nearest to today.
    auto *out = reinterpret_cast<t_datetime *>(sysmem_newptrclear(static_cast<t_ptr_uint>(n) * sizeof(t_datetime)));
    if (!out)
        return;
    for (long i = 0; i < n; ++i) {
        const std::tm day = localDateBack(now, r->first + static_cast<int>(i));
        out[i].year = static_cast<uint32_t>(day.tm_year + 1900);
        out[i].month = static_cast<uint32_t>(day.tm_mon + 1);
        out[i].day = static_cast<uint32_t>(day.tm_mday);
    }
    *count = n;
    *dates = out;
}

long calendar_numitemsinrange(t_calendar *x, t_symbol *range)
{
    if (!x)
        return 0;
    long total = 0;
    // An unknown range has no keys and gives 0. Days without events are looked up and add nothing,
    // without a list being made for them.
    for (const std::string &key : zov::browserui::rangeDayKeys(range, std::time(nullptr)))
        if (t_linklist *list = dayList(x, gensym(key.c_str())))
            total += static_cast<long>(linklist_getsize(list));
    return total;
}

void calendar_getnthiteminrange(t_calendar *x, t_symbol *range, long n, t_datedevent **event)
{
    if (!x || !event || n < 0)
        return;
    for (const std::string &key : zov::browserui::rangeDayKeys(range, std::time(nullptr))) {
        t_linklist *list = dayList(x, gensym(key.c_str()));
        if (!list)
            continue;
        // n counts down across the days. With 3 events on the first day and 2 on the second, n = 4
        // leaves the first list as 1 and meets the second event of the second day. Days run from
        // the nearest back, and events within a day in recording order.
        for (t_llelem *node = list->head; node; node = node->next, --n)
            if (n == 0) {
                *event = static_cast<t_datedevent *>(node->thing);
                return;
            }
    }
}

void calendar_search(const char *filename, t_symbol *type, long flags, t_datetime *date, t_symbol **kind)
{
    // The kind argument works both ways: with flag 2 it brings in the kind to look for, which has
    // to be read before the result is cleared.
    t_symbol *wanted = (flags & 2) && kind ? *kind : nullptr;
    if (kind)
        *kind = nullptr;
    if (date)
        *date = {};
    t_calendar *x = g_shared;
    if (!x || !filename)
        return;
    std::vector<t_symbol *> keys = sortedKeys(x);
    // Flag 1 searches from the oldest day; without it the newest day comes first.
    if (!(flags & 1))
        std::reverse(keys.begin(), keys.end());
    for (t_symbol *key : keys) {
        t_linklist *list = dayList(x, key);
        for (t_llelem *node = list ? list->head : nullptr; node; node = node->next) {
            auto *e = static_cast<t_datedevent *>(node->thing);
            // Compares the type and the last component of the path, so a file is found again after
            // its folder was moved.
            if (e->type != type || std::strcmp(baseName(eventPath(e)), filename) != 0)
                continue;
            if (date)
                parseDayKey(key->s_name, date);
            if (kind)
                *kind = e->kind;
            if (!wanted || e->kind == wanted)
                return;
            break;
        }
    }
}

// Answers 0 for a day without events, 1 for a day with some, and 2 as soon as one of them is a
// completed lesson.
long calendar_todayisspecial(void)
{
    t_datetime today{};
    systime_datetime(&today);
    t_linklist *list = nullptr;
    calendar_lookup(g_shared, &today, &list);
    if (!list)
        return 0;
    for (t_llelem *node = list->head; node; node = node->next)
        if (datedevent_matchkind(static_cast<t_datedevent *>(node->thing), words().completedLesson))
            return 2;
    return 1;
}

t_datedevent *datedevent_new(const char *path, const char *name, t_symbol *type, t_symbol *kind, int64_t time)
{
    short folder = 0;
    char file[MAX_PATH_CHARS];
    // The length is tested before the path is split, since the file buffer holds MAX_PATH_CHARS. A
    // path that yields no file name makes no event.
    if (!path || !*path || std::strlen(path) >= MAX_PATH_CHARS || path_frompathname(path, &folder, file) != 0 ||
        !file[0])
        return nullptr;
    return eventAlloc(path, name, type, kind, time);
}

// Frees the event and its two strings; the other members are symbols, which are shared and stay.
// The event must be out of its list before this, or the list must be freed right after.
void datedevent_free(t_datedevent *x)
{
    if (!x)
        return;
    if (x->path)
        object_free(x->path);
    if (x->name)
        object_free(x->name);
    sysmem_freeptr(x);
}

// Types are compared by pointer and paths byte by byte, so paths that differ only in case are
// different events.
long datedevent_compare(t_datedevent *a, t_datedevent *b)
{
    return a && b && a->type == b->type && std::strcmp(eventPath(a), eventPath(b)) == 0;
}

long datedevent_matchkind(t_datedevent *x, t_symbol *kind) { return x && x->kind == kind; }

t_dictionary *datedevent_todictionary(t_datedevent *x)
{
    t_dictionary *d = dictionary_new();
    if (!x)
        return d;
    const CalendarWords &w = words();
    // Written as text, the form parseTime expects when the event is read back.
    dictionary_appendstring(d, w.timestring, std::to_string(static_cast<long long>(x->time)).c_str());
    dictionary_appendstring(d, w.pathname, eventPath(x));
    dictionary_appendstring(d, w.name, x->name ? string_getptr(x->name) : "");
    dictionary_appendsym(d, w.kind, x->kind ? x->kind : gensym(""));
    dictionary_appendsym(d, w.type, x->type ? x->type : gensym(""));
    return d;
}

} // extern "C"

namespace zov::browserui {

t_calendar *sharedCalendar() { return g_shared; }

void makeSharedCalendar()
{
    // calendar_init has to run before this, as it makes the class.
    if (g_shared || !g_calendarClass)
        return;
    g_shared = calendar_new();
    std::string text;
    if (g_shared && readFileText(text))
        restoreCalendar(g_shared, text.data(), text.size());
    static bool hooked = false;
    // The hooks go in once for the whole run, even if the calendar is freed and made anew. They
    // reach it through g_shared and do nothing while that is null.
    if (!hooked) {
        quittask_install(zov::asMethod(&saveAtQuit), nullptr);
        zov::files::setOpenedFileObserver(&recordOpened);
        hooked = true;
    }
}

void freeSharedCalendar()
{
    if (g_shared)
        object_free(g_shared);
    g_shared = nullptr;
}

// Adds the events of a file's text to the calendar and returns how many were taken. The plain
// reading is tried first; only if it refuses the text is the general reader used, with the same
// checks on each event.
long restoreCalendar(t_calendar *x, const char *text, size_t length)
{
    if (!x || !text)
        return 0;
    long plain = 0;
    if (restorePlain(x, text, length, &plain))
        return plain;
    t_jsonreader *reader = jsonreader_new();
    if (!reader)
        return 0;
    t_atom result{};
    const t_zov_err err = jsonreader_parse_len(reader, text, static_cast<t_atom_long>(length), &result);
    // The parsed result does not depend on the reader, which can go at once; the result itself is
    // freed below.
    object_free(reader);
    if (err || result.a_type != ATOM_OBJECT || !result.a_w.w_obj)
        return 0;
    t_object *top = result.a_w.w_obj;
    long taken = 0;
    if (object_classname(top) == gensym("dictionary")) {
        auto *d = reinterpret_cast<t_dictionary *>(top);
        g_reading = true;
        long count = 0;
        t_symbol **keys = nullptr;
        // The days come in the file's order, so when the limit is reached the first days of the
        // file are the ones kept.
        dictionary_getkeys_ordered(d, &count, &keys);
        for (long k = 0; k < count && taken < kMostRestoredEvents; ++k) {
            t_datetime date{};
            long argc = 0;
            t_atom *argv = nullptr;
            // A key that is not a date is passed over with everything under it, and the loop goes
            // on with the next.
            if (!parseDayKey(keys[k]->s_name, &date) ||
                dictionary_getatoms(d, keys[k], &argc, &argv) != ZOV_ERR_NONE)
                continue;
            for (long i = 0; i < argc && taken < kMostRestoredEvents; ++i) {
                t_datedevent *e = argv[i].a_type == ATOM_OBJECT ? restoredEvent(argv[i].a_w.w_obj) : nullptr;
                if (!e)
                    continue;
                // The event has its own strings by now, so it outlives the dictionaries freed at
                // the end.
                linklist_append(dayListMade(x, keys[k]), e);
                ++taken;
            }
        }
        dictionary_freekeys(d, count, keys);
        g_reading = false;
    }
    object_free(top);
    return taken;
}

// The caller supplies the time, so all days are counted from the same instant even if midnight
// passes during the loop. The nearest day comes first.
std::vector<std::string> rangeDayKeys(t_symbol *range, std::time_t now)
{
    std::vector<std::string> keys;
    const RangeDays *r = rangeNamed(range);
    for (int d = r ? r->first : 1; r && d <= r->last; ++d) {
        const std::tm day = localDateBack(now, d);
        keys.push_back(keyOf(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday));
    }
    return keys;
}

std::string dayKey(const t_datetime &date)
{
    return keyOf(static_cast<int>(date.year), static_cast<int>(date.month), static_cast<int>(date.day));
}

t_symbol *typeSymbol(uint32_t type)
{
    char text[5];
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(type >> (24 - 8 * i) & 0xFF);
        // A zero byte would end the symbol's text early, so it becomes a space: 0x41424300 gives
        // "ABC " with four characters. The highest byte is the first letter.
        text[i] = c ? c : ' ';
    }
    text[4] = '\0';
    return gensym(text);
}

uint32_t typeCode(t_symbol *type) { return zov::toolkitboxes::fourCharType(type); }

// Looks the kind up once and keeps the answer in the event. A failed lookup is kept too, as the
// empty symbol, so a file that cannot be found is not looked for at every redraw.
t_symbol *eventFileKindName(t_datedevent *event)
{
    if (!event)
        return nullptr;
    if (!event->filekindname) {
        short folder = 0;
        char file[MAX_PATH_CHARS];
        t_symbol *kind = nullptr;
        if (path_frompathname(eventPath(event), &folder, file) == 0 && filekind_getname(file, folder, &kind) == 0 &&
            kind)
            event->filekindname = kind;
        else
            event->filekindname = gensym("");
    }
    return event->filekindname;
}

} // namespace zov::browserui

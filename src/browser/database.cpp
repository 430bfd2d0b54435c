/* The database interface. db_init resolves the engine's fifteen methods once, from a template
   connection, one of its views and an empty result, so that a query is one formatting step
   and one direct call. A method the engine lacks is named once on the debug output, and no
   connection is made afterwards: calling an empty entry would crash.

   Query texts are formatted into 4096 bytes; a text that does not fit is refused, silent
   queries included, because a cut WHERE clause can change what a statement touches. */

#include "browser/database.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/datetime.h"
#include "kernel/dispatch.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

// Entries start null, and each wrapper below tests its entry before calling through it. A call
// made before db_init has run therefore gives the wrapper's own fallback, such as -1 from
// db_query_direct or 0 from db_result_numrecords. The function types come from database.h and must
// match the engine's methods exactly, since lookup casts without any check.
struct MethodTable {
    t_db_execstring_fn execute = nullptr;
    t_db_getlastinsertid_fn lastInsertId = nullptr;
    t_db_transaction_fn startTransaction = nullptr;
    t_db_transaction_fn endTransaction = nullptr;
    t_db_transaction_fn flush = nullptr;
    t_db_createview_fn createView = nullptr;
    t_db_removeview_fn removeView = nullptr;
    t_db_getresult_fn viewResult = nullptr;
    t_db_nextrecord_fn nextRecord = nullptr;
    t_db_resultaction_fn reset = nullptr;
    t_db_resultaction_fn clear = nullptr;
    t_db_resultcount_fn numRecords = nullptr;
    t_db_resultcount_fn numFields = nullptr;
    t_db_fieldname_fn fieldName = nullptr;
    t_db_value_fn value = nullptr;
};

/* Written once by db_init during start-up, before any caller runs; read-only afterwards. */
MethodTable g_methods;
// Set at the end of db_init whether or not the lookups succeeded, so they are not repeated.
bool g_filled = false;
// Only meaningful once g_filled is set; false then makes db_open_ext answer -1 instead of creating
// a connection.
bool g_complete = false;

/* The method the object's class answers the message with; a missing one is named once. */
template <typename F>
F lookup(t_object *x, const char *message, bool &complete)
{
    method m = zgetfn(x, gensym(message));
    if (!m) {
        cpost("db_init: the database engine has no method \"%s\"\n", message);
        // The flag is only cleared here, not set, so one variable passed through all lookups ends
        // false if a single one of them failed.
        complete = false;
    }
    // A function pointer may be converted to another function pointer type and back without loss,
    // provided the call uses the real type. A null method stays null, so the table entry still
    // reads as absent.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

// The argument order changes here: callers pass the result second, the engine's "execstring" takes
// it last. result may be null, as in db_query_table_new, when no rows are wanted.
long execute(t_database *db, t_db_result **result, const char *sql)
{
    if (!g_methods.execute)
        return -1;
    return g_methods.execute(db, sql, result);
}

/* The formatted text, or false (with the overrun line) when it needs 4096 bytes or more. */
bool format(char *buffer, const char *fmt, va_list args)
{
    // vsnprintf returns the length the whole text needs without its terminator, so 4095 characters
    // still fit, while a return of 4096 means the last one was cut off.
    const int needed = std::vsnprintf(buffer, DB_QUERY_BUFFER, fmt, args);
    if (needed < 0 || needed >= DB_QUERY_BUFFER) {
        cpost("DB: Query Overrun!\n");
        return false;
    }
    return true;
}

/* db_query and db_query_silent: 0 without a database, -1 when the text does not fit; silent
   turns the database's "log" off for this one query. */
long formatAndExecute(t_database *db, t_db_result **result, bool silent, const char *sql, va_list args)
{
    if (!db)
        return 0;
    char text[DB_QUERY_BUFFER];
    if (!format(text, sql, args))
        return -1;
    if (!silent)
        return execute(db, result, text);
    t_symbol *log = gensym("log");
    const t_atom_long was = object_attr_getlong(db, log);
    object_attr_setlong(db, log, 0);
    const long code = execute(db, result, text);
    // The value read before the query is put back, not a fixed 1, so a database whose log was
    // already off stays that way. The code is held in a variable so that this also happens after a
    // failed statement.
    object_attr_setlong(db, log, was);
    return code;
}

// Fields are read from left to right until one does not match, and the rest stay zero.
// "2024-03-05" reads three fields and leaves the time at 00:00:00; "2024" leaves month and day at
// 0 too. Text that does not start with a number is converted with every field zero, not refused.
uint64_t secondsOfText(const char *text)
{
    t_datetime date{};
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const int read = std::sscanf(text, "%4u-%02u-%02u %02u:%02u:%02u", &y, &mo, &d, &h, &mi, &s);
    if (read >= 1) date.year = y;
    if (read >= 2) date.month = mo;
    if (read >= 3) date.day = d;
    if (read >= 4) date.hour = h;
    if (read >= 5) date.minute = mi;
    if (read >= 6) date.second = s;
    return static_cast<uint64_t>(systime_datetoseconds(&date));
}

} // namespace

extern "C" {

// The table is built in a local and published with both flags at the end. Until then g_filled is
// false, which is what lets db_open_ext make the template connection before anything is known
// about the engine's methods.
void db_init(void)
{
    if (g_filled)
        return;
    bool complete = true;
    t_database *db = nullptr;
    db_open_ext(gensym("template"), nullptr, &db, 0);
    MethodTable m;
    m.execute = lookup<t_db_execstring_fn>(db, "execstring", complete);
    m.lastInsertId = lookup<t_db_getlastinsertid_fn>(db, "getlastinsertid", complete);
    m.startTransaction = lookup<t_db_transaction_fn>(db, "starttransaction", complete);
    m.endTransaction = lookup<t_db_transaction_fn>(db, "endtransaction", complete);
    m.flush = lookup<t_db_transaction_fn>(db, "flush", complete);
    m.createView = lookup<t_db_createview_fn>(db, "createview", complete);
    m.removeView = lookup<t_db_removeview_fn>(db, "removeview", complete);
    // Called through the local entry just looked up: g_methods is still empty at this point, so
    // db_view_create would answer -1.
    t_db_view *view = m.createView ? m.createView(db, gensym("")) : nullptr;
    m.viewResult = lookup<t_db_getresult_fn>(view, "getresult", complete);
    auto *result = static_cast<t_db_result *>(object_new_typed(gensym("nobox"), gensym("sqlite_result"), 0, nullptr));
    m.nextRecord = lookup<t_db_nextrecord_fn>(result, "nextrecord", complete);
    m.reset = lookup<t_db_resultaction_fn>(result, "reset", complete);
    m.clear = lookup<t_db_resultaction_fn>(result, "clear", complete);
    m.numRecords = lookup<t_db_resultcount_fn>(result, "numrecords", complete);
    m.numFields = lookup<t_db_resultcount_fn>(result, "numfields", complete);
    m.fieldName = lookup<t_db_fieldname_fn>(result, "fieldnamebyindex", complete);
    m.value = lookup<t_db_value_fn>(result, "valuebyindex", complete);
    // The view goes back to its connection before db_close frees that connection.
    if (view && m.removeView)
        m.removeView(db, view);
    if (result)
        object_free(result);
    db_close(&db);
    g_methods = m;
    g_complete = complete;
    g_filled = true;
}

long db_open(t_symbol *name, const char *path, t_database **db) { return db_open_ext(name, path, db, 0); }

// A non-null *db is freed first, so the caller must pass null or a connection it owns, never an
// uninitialised pointer. Each failure after that leaves *db null. Without a path the engine gets
// only the "@db" name, and flags have no effect.
long db_open_ext(t_symbol *name, const char *path, t_database **db, long flags)
{
    if (!db)
        return -1;
    if (*db)
        object_free(*db);
    *db = nullptr;
    if (g_filled && !g_complete)
        return -1;
    // Eight atoms are exactly the largest case: a read-only file passes "@rambased", "@readonly",
    // "@filename" and "@db", each with one value. Another attribute needs a larger array.
    t_atom atoms[8];
    long count = 0;
    if (path) {
        char conformed[MAX_PATH_CHARS];
        conformed[0] = '\0';
        if (path_nameconform(path, conformed, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
            return -1;
        atom_setsym(atoms + count++, gensym("@rambased"));
        atom_setlong(atoms + count++, 0);
        if (flags & 1) {
            atom_setsym(atoms + count++, gensym("@readonly"));
            atom_setlong(atoms + count++, 1);
        }
        atom_setsym(atoms + count++, gensym("@filename"));
        atom_setsym(atoms + count++, gensym(conformed));
    }
    atom_setsym(atoms + count++, gensym("@db"));
    atom_setsym(atoms + count++, name ? name : gensym(""));
    *db = static_cast<t_database *>(object_new_typed(gensym("nobox"), gensym("sqlite"), count, atoms));
    return *db ? 0 : -1;
}

// Clears the caller's pointer, so closing the same variable twice does nothing the second time.
long db_close(t_database **db)
{
    if (db && *db) {
        object_free(*db);
        *db = nullptr;
    }
    return 0;
}

long db_query(t_database *db, t_db_result **result, const char *sql, ...)
{
    va_list args;
    va_start(args, sql);
    const long code = formatAndExecute(db, result, false, sql, args);
    va_end(args);
    return code;
}

// The text is passed on as it stands: a percent sign needs no doubling and the 4096 byte limit
// does not apply. A null database gives -1 here, but 0 from db_query and db_query_silent.
long db_query_direct(t_database *db, t_db_result **result, const char *sql)
{
    if (!db || !sql)
        return -1;
    return execute(db, result, sql);
}

long db_query_silent(t_database *db, t_db_result **result, const char *sql, ...)
{
    va_list args;
    va_start(args, sql);
    const long code = formatAndExecute(db, result, true, sql, args);
    va_end(args);
    return code;
}

// The return value is 0 in every case; an absent database shows only as an id of 0.
long db_query_getlastinsertid(t_database *db, long *id)
{
    if (id)
        *id = db && g_methods.lastInsertId ? g_methods.lastInsertId(db) : 0;
    return 0;
}

// The key column is the table name less one final "s", plus "_id": "files" gives file_id, "mesh"
// gives mesh_id, and "classes" gives classe_id. Names go into the statement unquoted, so they must
// be plain SQL identifiers.
long db_query_table_new(t_database *db, const char *tablename)
{
    char singular[256];
    strncpy_zero(singular, tablename ? tablename : "", sizeof singular);
    const size_t length = std::strlen(singular);
    if (length > 0 && singular[length - 1] == 's')
        singular[length - 1] = '\0';
    return db_query(db, nullptr, "CREATE TABLE IF NOT EXISTS %s ( %s_id INTEGER PRIMARY KEY NOT NULL )",
                    tablename ? tablename : "", singular);
}

// SQLite has no "IF NOT EXISTS" for ADD COLUMN, so adding a column that already exists is an error
// there. The statement runs with the database's log off, and the engine's code is returned to the
// caller.
long db_query_table_addcolumn(t_database *db, const char *tablename, const char *columnname,
                              const char *columntype, const char *flags)
{
    if (flags)
        return db_query_silent(db, nullptr, "ALTER TABLE %s ADD COLUMN %s %s %s", tablename, columnname, columntype,
                               flags);
    return db_query_silent(db, nullptr, "ALTER TABLE %s ADD COLUMN %s %s", tablename, columnname, columntype);
}

long db_transaction_start(t_database *db)
{
    return db && g_methods.startTransaction ? g_methods.startTransaction(db) : -1;
}

long db_transaction_end(t_database *db) { return db && g_methods.endTransaction ? g_methods.endTransaction(db) : -1; }

long db_transaction_flush(t_database *db) { return db && g_methods.flush ? g_methods.flush(db) : -1; }

// *view is cleared before the first check that involves the database, so after a -1 the caller
// holds null and not a stale view.
long db_view_create(t_database *db, const char *sql, t_db_view **view)
{
    if (!view)
        return -1;
    *view = nullptr;
    if (!db || !g_methods.createView)
        return -1;
    *view = g_methods.createView(db, gensym(sql ? sql : ""));
    return *view ? 0 : -1;
}

// *view is null afterwards even when there was no database to remove it from, so a second call has
// nothing to do.
long db_view_remove(t_database *db, t_db_view **view)
{
    if (!view)
        return 0;
    if (db && *view && g_methods.removeView)
        g_methods.removeView(db, *view);
    *view = nullptr;
    return 0;
}

// The answer is 0 even when no result came back; callers must test *result, not the code.
long db_view_getresult(t_db_view *view, t_db_result **result)
{
    if (!result)
        return -1;
    *result = view && g_methods.viewResult ? g_methods.viewResult(view, gensym("getresult")) : nullptr;
    return 0;
}

long db_view_setquery(t_db_view *view, const char *sql)
{
    if (!view)
        return -1;
    return object_attr_setsym(view, gensym("query"), gensym(sql ? sql : ""));
}

// A null result gives null, the same value that ends a reading loop such as the one in
// zov_exportobjects, so such a loop simply runs zero times.
char **db_result_nextrecord(t_db_result *result)
{
    return result && g_methods.nextRecord ? g_methods.nextRecord(result) : nullptr;
}

void db_result_reset(t_db_result *result)
{
    if (result && g_methods.reset)
        g_methods.reset(result);
}

void db_result_clear(t_db_result *result)
{
    if (result && g_methods.clear)
        g_methods.clear(result);
}

long db_result_numrecords(t_db_result *result)
{
    return result && g_methods.numRecords ? g_methods.numRecords(result) : 0;
}

long db_result_numfields(t_db_result *result)
{
    return result && g_methods.numFields ? g_methods.numFields(result) : 0;
}

const char *db_result_fieldname(t_db_result *result, long field)
{
    return g_methods.fieldName ? g_methods.fieldName(result, field) : nullptr;
}

// Records and fields count from 0. The text can be null, which the number and date readers below
// turn into 0.
const char *db_result_string(t_db_result *result, long record, long field)
{
    return g_methods.value ? g_methods.value(result, record, field) : nullptr;
}

/* Read as "%ld" would, saturating instead of overflowing. */
long db_result_long(t_db_result *result, long record, long field)
{
    const char *text = db_result_string(result, record, field);
    if (!text)
        return 0;
    errno = 0;
    char *end = nullptr;
    // Base 10 is fixed, so "010" is 10 and not octal 8. Reading stops at the first character that
    // does not belong: "42abc" gives 42, and "abc" leaves end at text and gives 0.
    const long value = std::strtol(text, &end, 10);
    return end == text ? 0 : value;
}

float db_result_float(t_db_result *result, long record, long field)
{
    const char *text = db_result_string(result, record, field);
    float value = 0;
    if (!text || std::sscanf(text, "%f", &value) != 1)
        return 0;
    return value;
}

uint64_t db_result_datetimeinseconds(t_db_result *result, long record, long field)
{
    const char *text = db_result_string(result, record, field);
    return text ? secondsOfText(text) : 0;
}

// Gives the date twice, as the return value and through seconds, which may be null. Null text
// counts as 0.
uint64_t db_util_stringtodate(const char *text, uint64_t *seconds)
{
    const uint64_t s = text ? secondsOfText(text) : 0;
    if (seconds)
        *seconds = s;
    return s;
}

/* Years are clamped to 1904..9999: a five-digit year would not fit the 20 bytes. */
void db_util_datetostring(uint64_t seconds, char *text)
{
    if (!text)
        return;
    const t_datetime last{9999, 12, 31, 23, 59, 59, 0};
    const auto latest = static_cast<uint64_t>(systime_datetoseconds(&last));
    t_datetime date{};
    // Compared in seconds, before the conversion: a huge unsigned value never reaches the signed
    // cast, where it could turn negative.
    if (seconds >= latest)
        date = last;
    else
        systime_secondstodate(static_cast<int64_t>(seconds), &date);
    if (date.year < 1904)
        date = t_datetime{1904, 1, 1, 0, 0, 0, 0};
    char formatted[64];
    // Four year digits, five two-digit fields and five separators make 19 characters, which with
    // the terminator fill DB_DATE_TEXT exactly; text must have room for all 20 bytes.
    // secondsOfText reads the same layout back.
    std::snprintf(formatted, sizeof formatted, "%4u-%02u-%02u %02u:%02u:%02u", date.year, date.month, date.day,
                  date.hour, date.minute, date.second);
    strncpy_zero(text, formatted, DB_DATE_TEXT);
}

} // extern "C"

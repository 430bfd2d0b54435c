/* The database engine: the nobox classes "sqlite" (a connection), "sqlite_result" (a copied
   result) and "sqlite_view" (a statement kept with its last result), over libsqlite3. It is
   an external, loaded from the application's "extensions" folder before db_init looks its
   methods up; every method db_init takes is a plain C function of the interface's types.

   Every connection is locked down the same way: no extension loading, no fts3_tokenizer(),
   defensive mode, an untrusted schema, no ATTACH, and an authorizer that refuses ATTACH and
   DETACH everywhere and every write on a "@readonly" connection. Double-quoted text stays
   accepted as a string in statements, because the system's own queries use it. One call runs
   one statement: a text with more than blanks or comments after its first statement fails
   and runs nothing, so text spliced into a query cannot add a statement of its own.

   Files: a file name must be absolute (URI names are compiled into the library). A file this
   engine creates is put in WAL mode, so that a killed process loses no committed transaction
   and other processes read while this one writes; an existing file keeps its journal mode.
   Before a file is opened its header is checked, and the schema is read once: a file that is
   empty, not a database, cut short, damaged or of a future format is named on the console
   with the reason and no connection is made. Nothing ever writes, moves, rebuilds or deletes
   such a file, and "@readonly" never creates one. Another writer is waited for up to 1 s. */

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

t_class *g_connectionClass = nullptr;
t_class *g_resultClass = nullptr;
t_class *g_viewClass = nullptr;

/* What a result holds: the column names and every value copied, NULL kept as null. Values
   live in large blocks so that copying a row costs no allocation of its own. */
struct ResultData {
    long fields = 0;
    long records = 0;
    long cursor = 0;
    std::vector<std::string> names;
    std::vector<char *> values; // records x fields
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t used = 0;
    size_t capacity = 0;

    char *copy(const char *text, size_t length)
    {
        if (length + 1 > capacity - used) {
            const size_t size = std::max<size_t>(length + 1, 64 * 1024);
            blocks.emplace_back(new char[size]);
            used = 0;
            capacity = size;
        }
        char *out = blocks.back().get() + used;
        std::memcpy(out, text, length);
        out[length] = '\0';
        used += length + 1;
        return out;
    }

    void clear()
    {
        *this = ResultData{};
    }
};

struct Result {
    t_object ob;
    ResultData *data;
};

struct View;

struct Connection {
    t_object ob;
    sqlite3 *db;
    t_atom_long rambased;
    t_atom_long readonly;
    t_symbol *filename;
    t_symbol *name;
    t_atom_long log;
    std::vector<View *> *views;
};

struct View {
    t_object ob;
    Connection *connection;
    t_symbol *query;
    Result *result;
};

enum { kRefused = SQLITE_AUTH };

/* Blanks and comments only. */
bool onlyBlanks(const char *p)
{
    while (*p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *end = std::strstr(p + 2, "*/");
            if (!end)
                return true; // an unterminated comment runs to the end of the text
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

bool namedFunction(const char *name, const char *wanted) { return name && sqlite3_stricmp(name, wanted) == 0; }

int authorize(void *arg, int action, const char *, const char *second, const char *, const char *)
{
    const auto *x = static_cast<const Connection *>(arg);
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        return namedFunction(second, "load_extension") || namedFunction(second, "fts3_tokenizer") ? SQLITE_DENY
                                                                                                   : SQLITE_OK;
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return SQLITE_OK;
    case SQLITE_PRAGMA: // a pragma with a value sets something
        return x->readonly && second ? SQLITE_DENY : SQLITE_OK;
    default:
        return x->readonly ? SQLITE_DENY : SQLITE_OK;
    }
}

void lockDown(Connection *x)
{
    sqlite3 *db = x->db;
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_busy_timeout(db, 1000);
    sqlite3_set_authorizer(db, &authorize, x);
}

uint32_t bigEndian(const unsigned char *p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

/* Why an existing file cannot be a database, in the library's own words, or null when its
   header looks whole. Read with plain reads: the library would treat an empty file as a new
   database and write to it. */
const char *headerFault(const char *path, const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    if (st.st_size < 100)
        return sqlite3_errstr(SQLITE_NOTADB);
    unsigned char header[100];
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return sqlite3_errstr(SQLITE_CANTOPEN);
    const ssize_t got = ::read(fd, header, sizeof header);
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return sqlite3_errstr(SQLITE_NOTADB);
    // A read version above 2, or a schema format above 4, is a format newer than this library.
    if (header[19] > 2 || bigEndian(header + 44, 4) > 4)
        return "unsupported file format";
    uint32_t pageSize = bigEndian(header + 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const uint32_t pages = bigEndian(header + 28, 4);
    const bool pagesValid = bigEndian(header + 24, 4) == bigEndian(header + 92, 4);
    if (pagesValid && pages && static_cast<uint64_t>(pages) * pageSize > static_cast<uint64_t>(st.st_size))
        return sqlite3_errstr(SQLITE_CORRUPT);
    return nullptr;
}

void refuse(const char *file, const char *reason) { error("sqlite: %s: %s", file, reason); }

/* Opens the connection's database; false (after one console error) when there is none. */
bool openDatabase(Connection *x)
{
    const bool inMemory = x->rambased || !x->filename || !x->filename->s_name[0];
    const char *file = inMemory ? ":memory:" : x->filename->s_name;
    bool created = false;
    if (!inMemory) {
        if (file[0] != '/') {
            refuse(file, "the file name is not absolute");
            return false;
        }
        struct stat st {};
        if (::stat(file, &st) == 0) {
            if (const char *fault = headerFault(file, st)) {
                refuse(file, fault);
                return false;
            }
        } else {
            created = !x->readonly;
        }
    }
    const int flags = x->readonly && !inMemory ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(file, &x->db, flags, nullptr) != SQLITE_OK) {
        refuse(file, x->db ? sqlite3_errmsg(x->db) : sqlite3_errstr(SQLITE_NOMEM));
        sqlite3_close_v2(x->db);
        x->db = nullptr;
        return false;
    }
    lockDown(x);
    if (sqlite3_exec(x->db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK ||
        (created && sqlite3_exec(x->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        refuse(file, sqlite3_errmsg(x->db));
        sqlite3_close_v2(x->db);
        x->db = nullptr;
        return false;
    }
    return true;
}

Result *newResult() { return static_cast<Result *>(object_new_typed(gensym("nobox"), gensym("sqlite_result"), 0, nullptr)); }

long report(Connection *x, int code)
{
    error("sqlite: %s", sqlite3_errmsg(x->db));
    return code;
}

/* Runs one statement, copying its rows into a new result when one is asked for. */
long runStatement(Connection *x, const char *sql, Result **out)
{
    if (!x || !x->db || !sql)
        return SQLITE_MISUSE;
    if (x->log)
        cpost("sqlite %s: %s\n", x->name ? x->name->s_name : "", sql);
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    int rc = sqlite3_prepare_v2(x->db, sql, -1, &stmt, &tail);
    if (rc != SQLITE_OK)
        return report(x, rc);
    if (tail && !onlyBlanks(tail)) {
        sqlite3_finalize(stmt);
        error("sqlite: one statement per call: the text after the first statement is refused");
        return kRefused;
    }
    Result *result = out ? newResult() : nullptr;
    ResultData *data = result ? result->data : nullptr;
    if (data && stmt) {
        data->fields = sqlite3_column_count(stmt);
        for (long i = 0; i < data->fields; ++i) {
            const char *name = sqlite3_column_name(stmt, static_cast<int>(i));
            data->names.emplace_back(name ? name : "");
        }
    }
    rc = SQLITE_DONE;
    while (stmt && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (!data)
            continue;
        /* Values are handed out as C strings only, so the text up to its first NUL is all
           anyone can see of it: measured here, not asked of the engine, each of whose calls
           takes the connection's lock. */
        for (int i = 0; i < data->fields; ++i) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
            data->values.push_back(text ? data->copy(text, std::strlen(text)) : nullptr);
        }
        ++data->records;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        if (result)
            object_free(result);
        return report(x, rc);
    }
    if (out)
        *out = result;
    return 0;
}

long runPlain(Connection *x, const char *sql)
{
    if (!x || !x->db)
        return SQLITE_MISUSE;
    if (x->log)
        cpost("sqlite %s: %s\n", x->name ? x->name->s_name : "", sql);
    const int rc = sqlite3_exec(x->db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? 0 : report(x, rc);
}

/* The connection's methods. */

long connection_execstring(Connection *x, const char *sql, Result **result) { return runStatement(x, sql, result); }

long connection_getlastinsertid(Connection *x)
{
    return x && x->db ? static_cast<long>(sqlite3_last_insert_rowid(x->db)) : 0;
}

long connection_starttransaction(Connection *x) { return runPlain(x, x && x->readonly ? "BEGIN" : "BEGIN IMMEDIATE"); }

long connection_endtransaction(Connection *x) { return runPlain(x, "COMMIT"); }

/* Commits what is pending; outside a transaction everything is committed already. */
long connection_flush(Connection *x)
{
    if (!x || !x->db)
        return SQLITE_MISUSE;
    return sqlite3_get_autocommit(x->db) ? 0 : runPlain(x, "COMMIT");
}

View *connection_createview(Connection *x, t_symbol *sql)
{
    if (!x || !x->views)
        return nullptr;
    auto *v = static_cast<View *>(object_alloc(g_viewClass));
    if (!v)
        return nullptr;
    v->connection = x;
    v->query = sql ? sql : gensym("");
    v->result = nullptr;
    x->views->push_back(v);
    return v;
}

long connection_removeview(Connection *x, View *v)
{
    if (!x || !x->views || !v)
        return 0;
    auto found = std::find(x->views->begin(), x->views->end(), v);
    if (found == x->views->end())
        return 0;
    x->views->erase(found);
    object_free(v);
    return 0;
}

void *connection_new(t_symbol *, long ac, t_atom *av)
{
    auto *x = static_cast<Connection *>(object_alloc(g_connectionClass));
    if (!x)
        return nullptr;
    x->filename = gensym("");
    x->name = gensym("");
    x->views = new std::vector<View *>;
    attr_args_process(x, static_cast<short>(ac), av);
    if (!openDatabase(x)) {
        object_free(x);
        return nullptr;
    }
    return x;
}

void connection_free(Connection *x)
{
    if (x->views) {
        std::vector<View *> views;
        views.swap(*x->views);
        for (View *v : views)
            object_free(v);
        delete x->views;
        x->views = nullptr;
    }
    if (x->db)
        sqlite3_close_v2(x->db);
    x->db = nullptr;
}

/* The view's methods: "getresult" runs its query again and answers the new result, which
   the view keeps until the next call or its end. */

Result *view_getresult(View *v, t_symbol *)
{
    if (!v)
        return nullptr;
    if (v->result)
        object_free(v->result);
    v->result = nullptr;
    if (v->connection && v->query && v->query->s_name[0])
        runStatement(v->connection, v->query->s_name, &v->result);
    return v->result;
}

void *view_new(t_symbol *, long, t_atom *) { return nullptr; } // made only by "createview"

void view_free(View *v)
{
    if (v->result)
        object_free(v->result);
    v->result = nullptr;
}

/* The result's methods; an index out of range answers null. */

char **result_nextrecord(Result *r)
{
    if (!r || !r->data || r->data->cursor >= r->data->records || r->data->fields == 0)
        return nullptr;
    return r->data->values.data() + r->data->cursor++ * r->data->fields;
}

long result_reset(Result *r)
{
    if (r && r->data)
        r->data->cursor = 0;
    return 0;
}

long result_clear(Result *r)
{
    if (r && r->data)
        r->data->clear();
    return 0;
}

long result_numrecords(Result *r) { return r && r->data ? r->data->records : 0; }

long result_numfields(Result *r) { return r && r->data ? r->data->fields : 0; }

const char *result_fieldnamebyindex(Result *r, long field)
{
    if (!r || !r->data || field < 0 || field >= r->data->fields)
        return nullptr;
    return r->data->names[static_cast<size_t>(field)].c_str();
}

const char *result_valuebyindex(Result *r, long record, long field)
{
    if (!r || !r->data || record < 0 || record >= r->data->records || field < 0 || field >= r->data->fields)
        return nullptr;
    return r->data->values[static_cast<size_t>(record * r->data->fields + field)];
}

void *result_new(t_symbol *, long, t_atom *)
{
    auto *r = static_cast<Result *>(object_alloc(g_resultClass));
    if (r)
        r->data = new ResultData;
    return r;
}

void result_free(Result *r)
{
    delete r->data;
    r->data = nullptr;
}

template <typename F>
void addRaw(t_class *c, F *f, const char *name)
{
    class_addmethod(c, zov::asMethod(f), name, ATOM_NOTCALLABLE, 0);
}

void registerClasses()
{
    t_symbol *nobox = gensym("nobox");
    t_symbol *longType = gensym("long");
    t_symbol *symbolType = gensym("symbol");

    t_class *c = class_new("sqlite", zov::asMethod(&connection_new), zov::asMethod(&connection_free),
                           sizeof(Connection), nullptr, ATOM_VARLIST, 0);
    addRaw(c, &connection_execstring, "execstring");
    addRaw(c, &connection_getlastinsertid, "getlastinsertid");
    addRaw(c, &connection_starttransaction, "starttransaction");
    addRaw(c, &connection_endtransaction, "endtransaction");
    addRaw(c, &connection_flush, "flush");
    addRaw(c, &connection_createview, "createview");
    addRaw(c, &connection_removeview, "removeview");
    class_addattr(c, attr_offset_new("rambased", longType, 0, nullptr, nullptr, offsetof(Connection, rambased)));
    class_addattr(c, attr_offset_new("readonly", longType, 0, nullptr, nullptr, offsetof(Connection, readonly)));
    class_addattr(c, attr_offset_new("filename", symbolType, 0, nullptr, nullptr, offsetof(Connection, filename)));
    class_addattr(c, attr_offset_new("db", symbolType, 0, nullptr, nullptr, offsetof(Connection, name)));
    class_addattr(c, attr_offset_new("log", longType, 0, nullptr, nullptr, offsetof(Connection, log)));
    class_register(nobox, c);
    g_connectionClass = c;

    c = class_new("sqlite_result", zov::asMethod(&result_new), zov::asMethod(&result_free), sizeof(Result), nullptr,
                  ATOM_VARLIST, 0);
    addRaw(c, &result_nextrecord, "nextrecord");
    addRaw(c, &result_reset, "reset");
    addRaw(c, &result_clear, "clear");
    addRaw(c, &result_numrecords, "numrecords");
    addRaw(c, &result_numfields, "numfields");
    addRaw(c, &result_fieldnamebyindex, "fieldnamebyindex");
    addRaw(c, &result_valuebyindex, "valuebyindex");
    class_register(nobox, c);
    g_resultClass = c;

    c = class_new("sqlite_view", zov::asMethod(&view_new), zov::asMethod(&view_free), sizeof(View), nullptr,
                  ATOM_VARLIST, 0);
    addRaw(c, &view_getresult, "getresult");
    class_addattr(c, attr_offset_new("query", symbolType, 0, nullptr, nullptr, offsetof(View, query)));
    class_register(nobox, c);
    g_viewClass = c;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void ext_main(void *)
{
    if (!g_connectionClass)
        registerClasses();
}

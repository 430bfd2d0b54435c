/* The file database's entry points. The program keeps no file database: no part of it
   places one, so zovdb_getdb answers null and every entry point gives its fixed answer,
   on which its callers branch. zovdb_enumerate_path alone builds a query; the folder's path
   goes between double quotes with every double quote in it doubled, so that no folder name
   can end the text early. */

#include "browser/filedatabase.h"

#include <cstring>
#include <string>

#include "browser/database.h"
#include "browser/filedbinternal.h"
#include "data/stringobject.h"
#include "files/filedbservices.h"
#include "files/fileformats.h"
#include "files/menuservices.h"
#include "files/pathnames.h"
#include "files/typelist.h"
#include "kernel/hashtab.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

/* Set by tests only, on the main thread; the program never places a file database. */
t_object *g_database = nullptr;
// While this is null, zovdb_pathname_conform leaves its destination untouched.
zov::browser::PathConform g_conform = nullptr;

/* The enumeration's SELECT for one folder; false when the folder has no path text. */
bool enumerationQuery(short path, long typemask, t_zovdb_condition condition, uint32_t *types, short *typecount,
                      std::string &sql)
{
    char folder[MAX_PATH_CHARS];
    if (path_topathname(path, "", folder) != 0)
        return false;
    char conformed[MAX_PATH_CHARS];
    // The result of path_nameconform is not tested, so the buffer must hold a terminated text even
    // if nothing is written to it.
    conformed[0] = '\0';
    path_nameconform(folder, conformed, PATH_STYLE_MAX, PATH_TYPE_DATABASE);
    sql = "SELECT DISTINCT _filename, _type FROM _things WHERE _status = '' AND _path = \"";
    for (const char *p = conformed; *p; ++p) {
        // A folder named a"b goes into the query as a""b, which SQL reads as one quote inside the
        // text.
        if (*p == '"')
            sql += '"';
        sql += *p;
    }
    sql += '"';
    // The type mask wins: the condition is asked only when the mask is 0, and with neither the
    // query takes files of every type. types and typecount are filled only on this branch, and the
    // caller uses them again to strip suffixes.
    if (typemask) {
        typelist_make(types, typemask, typecount);
        sql += " AND _type IN (";
        for (short i = 0; i < *typecount; ++i) {
            // A type is four characters packed with the first in the highest byte, so 0x54455854
            // becomes TEXT. The closing 0 makes the array a C string.
            const char code[] = {char(types[i] >> 24), char(types[i] >> 16), char(types[i] >> 8), char(types[i]), 0};
            if (i)
                sql += ',';
            sql += '\'';
            sql += code;
            sql += '\'';
        }
        sql += ')';
    } else if (condition) {
        // The string object belongs to this function once returned, so it is freed after its text
        // has been copied into sql. A null answer adds no clause.
        if (t_object *s = condition(0, path)) {
            sql += " AND (";
            sql += string_getptr(reinterpret_cast<t_string *>(s));
            sql += ')';
            object_free(s);
        }
    }
    sql += " ORDER BY _filename";
    return true;
}

} // namespace

namespace zov::browser {

void setFileDatabaseForTests(t_object *connection, PathConform conform)
{
    g_database = connection;
    g_conform = conform;
}

void installFileDatabase()
{
    // The entries are matched by position, so they must follow the order of the seam's members.
    // Swapping two with the same signature, such as transaction start and end, would still
    // compile.
    zov::files::setFileDatabaseSeams({&zovdb_addfolder, &zovdb_removefolder, &zovdb_addfile, &zovdb_removefile,
                                      &zovdb_transaction_start, &zovdb_transaction_end, &zovdb_enablenotifications,
                                      &zovdb_pathname_conform, &zovdb_user_singleton_add,
                                      &zovdb_user_singleton_remove, &zovdb_user_singleton_exists,
                                      &zovdb_object_typed, &zovdb_search, &zovdb_search_or, &zovdb_tag});
}

} // namespace zov::browser

extern "C" {

// With null here, zov_exportobjects returns before it creates a file, and zovdb_enumerate_path
// gets -1 from db_query_direct and adds no items.
t_object *zovdb_getdb(void) { return g_database; }
t_object *zovdb_getlistener(void) { return nullptr; }
t_symbol *zovdb_ostrepos(void) { return nullptr; }
void zovdb_new(void) {}
void zovdb_setdroponquit(long) {}
void zovdb_filter(void) {}
long zovdb_reset(void) { return 0; }
long zovdb_object_typed(t_object *, t_symbol *) { return 0; }
long zovdb_addfolder(short) { return 0; }
void zovdb_removefolder(short) {}
long zovdb_addfile(const char *, long) { return -1; }
long zovdb_removefile(const char *) { return -1; }
void zovdb_transaction_start(void) {}
void zovdb_transaction_end(void) {}
void zovdb_enablenotifications(long) {}

// Unless a path form is set and both pointers are given, dst keeps what it held, so a caller that
// reads it must fill it beforehand.
void zovdb_pathname_conform(const char *src, char *dst)
{
    if (g_conform && src && dst)
        g_conform(src, dst);
}

void zovdb_initpackagepaths(void) {}
void zovdb_finalizepackagepaths(void) {}
void zovdb_tag(t_symbol *, const char *, t_symbol *) {}
long zovdb_search(struct dictionary *, struct dictionary *) { return -1; }
long zovdb_search_or(struct dictionary *, long, struct dictionary **) { return -1; }
long zovdb_search_sprintf(struct dictionary *, const char *, ...) { return -1; }
uint32_t zovdb_getstate(void) { return 0xFFFFFFFFu; }
long zovdb_user_tags_set(struct atomarray *, const char *, char **) { return -1; }
void zovdb_user_singleton_add(const char *) {}
void zovdb_user_singleton_remove(const char *) {}
void zovdb_user_singleton_drop(void) {}
void zovdb_user_singleton_purge(void) {}
long zovdb_user_singleton_exists(const char *) { return 0; }

void zovdb_enumerate_path(t_object *menu, t_symbol *owner, short path, long flags, t_zovdb_condition condition,
                          long typemask, struct hashtab *table)
{
    uint32_t types[TYPELIST_MAX];
    short typecount = 0;
    std::string sql;
    if (!enumerationQuery(path, typemask, condition, types, &typecount, sql))
        return;
    t_db_result *result = nullptr;
    // db_query would treat the finished text as a format, so a percent sign in a folder name or in
    // the condition's LIKE pattern would be taken for a conversion. The direct call also has no
    // length limit.
    if (db_query_direct(zovdb_getdb(), &result, sql.c_str()) != 0 || !result)
        return;
    const long records = db_result_numrecords(result);
    for (long i = 0; i < records; ++i) {
        const char *filename = db_result_string(result, i, 0);
        const char *typetext = db_result_string(result, i, 1);
        if (!filename)
            continue;
        uint32_t type = 0;
        fileformat_symtofiletype(gensym(typetext ? typetext : ""), &type);
        // Only this copy is shortened or extended for display; filename stays as stored for the
        // record below.
        char name[512];
        strncpy_zero(name, filename, sizeof name);
        // The suffix has to go before the dots are added, because afterwards it would no longer be
        // at the end of the name. With flags 6, a recognised suffix is replaced by "...".
        if (flags & 2)
            fileformat_stripsuffix(name, types, typecount);
        if (flags & 4)
            strncat_zero(name, "...", sizeof name);
        const t_atom_long item = jmenu_addenum(menu, owner, name);
        // Filed under the index the menu gave the item, with the unedited filename, so that a
        // shortened label still leads to its file.
        if (table)
            zov::files::storeItemFile(table, item, jenum_new(type, gensym(filename), path, 0));
    }
    // Freed only after the loop, since filename and typetext point to text obtained from this
    // result.
    object_free(result);
}

} // extern "C"

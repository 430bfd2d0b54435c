/* The database interface over the real engine: formatting limits, null connections, results
   as copies, the typed readers, dates, views, transactions and logging. */
#include <climits>
#include <cstring>
#include <string>

#include "browsertest.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"

namespace {

using zovtest::BrowserTest;
using Rows = std::vector<std::vector<std::string>>;

class Database : public BrowserTest {
protected:
    t_database *memory()
    {
        t_database *db = nullptr;
        EXPECT_EQ(db_open(gensym("test"), nullptr, &db), 0);
        opened.push_back(db);
        return db;
    }
    Rows rows(t_database *db, const char *sql)
    {
        t_db_result *result = nullptr;
        EXPECT_EQ(db_query_direct(db, &result, sql), 0) << sql;
        Rows out = zovtest::resultRows(result);
        if (result)
            object_free(result);
        return out;
    }
};

TEST_F(Database, QueryTextsUpTo4095CharactersRunAndLongerOnesAreRefused)
{
    t_database *db = memory();
    zov::app::setDebugOutputCapture(true);
    for (bool silent : {false, true}) {
        for (size_t length : {4095u, 4096u, 20000u}) {
            // "SELECT '" + x... + "'" is length characters long.
            const std::string literal(length - 9, 'x');
            t_db_result *result = nullptr;
            const long code = silent ? db_query_silent(db, &result, "SELECT '%s'", literal.c_str())
                                     : db_query(db, &result, "SELECT '%s'", literal.c_str());
            const std::string debug = zov::app::takeDebugOutput();
            if (length < 4096) {
                EXPECT_EQ(code, 0);
                ASSERT_NE(result, nullptr);
                EXPECT_EQ(std::strlen(db_result_string(result, 0, 0)), literal.size());
                EXPECT_EQ(debug.find("Overrun"), std::string::npos);
                object_free(result);
            } else {
                EXPECT_EQ(code, -1) << length << (silent ? " silent" : "");
                EXPECT_EQ(result, nullptr);
                EXPECT_NE(debug.find("DB: Query Overrun!\n"), std::string::npos);
            }
        }
    }
    zov::app::setDebugOutputCapture(false);
}

TEST_F(Database, ANullConnectionRunsNothingAndLeavesTheResultAlone)
{
    auto *sentinel = reinterpret_cast<t_db_result *>(0x1234);
    t_db_result *result = sentinel;
    EXPECT_EQ(db_query(nullptr, &result, "SELECT 1"), 0);
    EXPECT_EQ(db_query_silent(nullptr, &result, "SELECT 1"), 0);
    EXPECT_EQ(result, sentinel);
    EXPECT_EQ(db_query_direct(nullptr, &result, "SELECT 1"), -1);
    EXPECT_EQ(result, sentinel);

    t_db_view *view = reinterpret_cast<t_db_view *>(0x5678);
    EXPECT_EQ(db_view_remove(nullptr, &view), 0);
    EXPECT_EQ(view, nullptr);
    EXPECT_EQ(db_view_setquery(nullptr, "SELECT 1"), -1);
    EXPECT_EQ(db_view_getresult(nullptr, nullptr), -1);
    EXPECT_EQ(db_result_nextrecord(nullptr), nullptr);
    EXPECT_EQ(db_result_numrecords(nullptr), 0);
    EXPECT_EQ(db_result_numfields(nullptr), 0);
    db_result_reset(nullptr);
    db_result_clear(nullptr);
}

TEST_F(Database, ResultsCopyEveryRowKeepNullsAndKeepTheFieldsOfAnEmptyResult)
{
    t_database *db = memory();
    ASSERT_EQ(db_query(db, nullptr, "CREATE TABLE t (a TEXT, b INTEGER, c TEXT)"), 0);
    ASSERT_EQ(db_query(db, nullptr, "INSERT INTO t VALUES ('one', 1, NULL), ('two', NULL, ''), ('three', 3, 'x')"), 0);
    t_db_result *result = nullptr;
    ASSERT_EQ(db_query(db, &result, "SELECT a, b, c FROM t ORDER BY rowid"), 0);
    // The result is a copy: changing the table afterwards changes nothing in it.
    ASSERT_EQ(db_query(db, nullptr, "DELETE FROM t"), 0);
    EXPECT_EQ(zovtest::resultRows(result),
              (Rows{{"one", "1", "<null>"}, {"two", "<null>", ""}, {"three", "3", "x"}}));
    EXPECT_STREQ(db_result_fieldname(result, 2), "c");
    EXPECT_EQ(db_result_fieldname(result, 3), nullptr);
    EXPECT_EQ(db_result_string(result, 3, 0), nullptr);
    EXPECT_EQ(db_result_string(result, 0, -1), nullptr);

    // The cursor walks the records in order and starts again after a reset.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> firsts;
        while (char **record = db_result_nextrecord(result))
            firsts.push_back(record[0]);
        EXPECT_EQ(firsts, (std::vector<std::string>{"one", "two", "three"}));
        db_result_reset(result);
    }
    db_result_clear(result);
    EXPECT_EQ(db_result_numrecords(result), 0);
    object_free(result);

    result = nullptr;
    ASSERT_EQ(db_query(db, &result, "SELECT a, b, c FROM t"), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(db_result_numrecords(result), 0);
    EXPECT_EQ(db_result_numfields(result), 3);
    EXPECT_STREQ(db_result_fieldname(result, 1), "b");
    EXPECT_EQ(db_result_nextrecord(result), nullptr);
    object_free(result);
}

TEST_F(Database, TypedReadersReadTheLeadingNumberAndSaturate)
{
    t_database *db = memory();
    t_db_result *result = nullptr;
    ASSERT_EQ(db_query(db, &result,
                       "SELECT '12abc', NULL, '0.5', 'abc', '99999999999999999999999', '-99999999999999999999999', "
                       "' 42', '-7'"),
              0);
    const struct {
        long field;
        long expected;
    } longs[] = {{0, 12}, {1, 0}, {2, 0}, {3, 0}, {4, LONG_MAX}, {5, LONG_MIN}, {6, 42}, {7, -7}};
    for (const auto &c : longs)
        EXPECT_EQ(db_result_long(result, 0, c.field), c.expected) << c.field;
    EXPECT_FLOAT_EQ(db_result_float(result, 0, 2), 0.5f);
    EXPECT_FLOAT_EQ(db_result_float(result, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(db_result_float(result, 0, 3), 0.0f);
    EXPECT_EQ(db_result_datetimeinseconds(result, 0, 1), 0u);
    object_free(result);
}

TEST_F(Database, DatesRoundTripAndYearsStayWithinFourDigits)
{
    uint64_t seconds = 0;
    EXPECT_EQ(db_util_stringtodate("2013-05-07 08:09:10", &seconds), seconds);
    char text[DB_DATE_TEXT];
    db_util_datetostring(seconds, text);
    EXPECT_STREQ(text, "2013-05-07 08:09:10");

    t_database *db = memory();
    t_db_result *result = nullptr;
    ASSERT_EQ(db_query(db, &result, "SELECT '2013-05-07 08:09:10', '2013-05-07'"), 0);
    EXPECT_EQ(db_result_datetimeinseconds(result, 0, 0), seconds);
    uint64_t day = 0;
    db_util_stringtodate("2013-05-07 00:00:00", &day);
    EXPECT_EQ(db_result_datetimeinseconds(result, 0, 1), day);
    object_free(result);

    // Far-off seconds are clamped to the years 1904 to 9999 and never overrun 20 bytes.
    char guarded[DB_DATE_TEXT + 8];
    std::memset(guarded, '#', sizeof guarded);
    db_util_datetostring(UINT64_MAX, guarded);
    EXPECT_STREQ(guarded, "9999-12-31 23:59:59");
    EXPECT_EQ(guarded[DB_DATE_TEXT], '#');
    db_util_datetostring(0, text);
    EXPECT_STREQ(text, "1904-01-01 00:00:00");
}

TEST_F(Database, NewTablesTakeTheSingularAsTheirKeyColumn)
{
    t_database *db = memory();
    const struct {
        const char *table;
        const char *key;
    } cases[] = {{"things", "thing_id"}, {"data", "data_id"}, {"s", "_id"}};
    for (const auto &c : cases) {
        ASSERT_EQ(db_query_table_new(db, c.table), 0) << c.table;
        EXPECT_EQ(rows(db, (std::string("SELECT name FROM pragma_table_info('") + c.table + "')").c_str()),
                  (Rows{{c.key}}));
    }
    EXPECT_EQ(db_query_table_addcolumn(db, "things", "_name", "TEXT", "DEFAULT 'none'"), 0);
    EXPECT_EQ(db_query_table_addcolumn(db, "things", "_size", "INTEGER", nullptr), 0);
    EXPECT_EQ(rows(db, "SELECT name, type, dflt_value FROM pragma_table_info('things')"),
              (Rows{{"thing_id", "INTEGER", "<null>"}, {"_name", "TEXT", "'none'"}, {"_size", "INTEGER", "<null>"}}));
}

TEST_F(Database, TransactionsCommitTogetherAndReportTheLastRow)
{
    t_database *db = memory();
    ASSERT_EQ(db_query_table_new(db, "items"), 0);
    ASSERT_EQ(db_transaction_start(db), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(db_query(db, nullptr, "INSERT INTO items (item_id) VALUES (%d)", 10 + i), 0);
    long id = 0;
    EXPECT_EQ(db_query_getlastinsertid(db, &id), 0);
    EXPECT_EQ(id, 12);
    EXPECT_EQ(db_transaction_flush(db), 0);
    EXPECT_EQ(db_transaction_flush(db), 0); // nothing pending
    EXPECT_EQ(rows(db, "SELECT count(*) FROM items"), (Rows{{"3"}}));
    EXPECT_NE(db_transaction_end(db), 0); // the flush committed it
}

TEST_F(Database, ViewsRunTheirQueryForEachResult)
{
    t_database *db = memory();
    ASSERT_EQ(db_query(db, nullptr, "CREATE TABLE t (a)"), 0);
    t_db_view *view = nullptr;
    ASSERT_EQ(db_view_create(db, "SELECT count(*) FROM t", &view), 0);
    ASSERT_NE(view, nullptr);
    t_db_result *result = nullptr;
    ASSERT_EQ(db_view_getresult(view, &result), 0);
    EXPECT_EQ(zovtest::resultRows(result), (Rows{{"0"}}));
    ASSERT_EQ(db_query(db, nullptr, "INSERT INTO t VALUES (1), (2)"), 0);
    ASSERT_EQ(db_view_getresult(view, &result), 0);
    EXPECT_EQ(zovtest::resultRows(result), (Rows{{"2"}}));
    EXPECT_EQ(db_view_setquery(view, "SELECT a FROM t ORDER BY a DESC"), 0);
    EXPECT_EQ(object_attr_getsym(view, gensym("query")), gensym("SELECT a FROM t ORDER BY a DESC"));
    ASSERT_EQ(db_view_getresult(view, &result), 0);
    EXPECT_EQ(zovtest::resultRows(result), (Rows{{"2"}, {"1"}}));
    EXPECT_EQ(db_view_remove(db, &view), 0);
    EXPECT_EQ(view, nullptr);

    // An empty text makes a view without a query, and closing the connection ends its views.
    ASSERT_EQ(db_view_create(db, nullptr, &view), 0);
    ASSERT_EQ(db_view_getresult(view, &result), 0);
    EXPECT_EQ(result, nullptr);
    t_database *other = nullptr;
    ASSERT_EQ(db_open(gensym("other"), nullptr, &other), 0);
    ASSERT_EQ(db_view_create(other, "SELECT 1", &view), 0);
    db_close(&other);
    EXPECT_EQ(other, nullptr);
}

TEST_F(Database, TheLogTracesStatementsExceptSilentOnes)
{
    t_database *db = memory();
    object_attr_setlong(db, gensym("log"), 1);
    zov::app::setDebugOutputCapture(true);
    zov::app::takeDebugOutput();
    EXPECT_EQ(db_query(db, nullptr, "SELECT %d", 41), 0);
    EXPECT_EQ(db_query_silent(db, nullptr, "SELECT %d", 42), 0);
    const std::string traced = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    EXPECT_NE(traced.find("SELECT 41"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("SELECT 42"), std::string::npos) << traced;
    EXPECT_EQ(object_attr_getlong(db, gensym("log")), 1);
}

TEST_F(Database, OpeningReplacesTheConnectionAtTheAddress)
{
    t_database *db = nullptr;
    ASSERT_EQ(db_open(gensym("first"), nullptr, &db), 0);
    ASSERT_EQ(db_open_ext(gensym("second"), file("second.db").c_str(), &db, 0), 0);
    EXPECT_EQ(object_attr_getsym(db, gensym("db")), gensym("second"));
    EXPECT_EQ(object_attr_getsym(db, gensym("filename")), gensym(file("second.db").c_str()));
    EXPECT_EQ(object_attr_getlong(db, gensym("readonly")), 0);
    db_close(&db);
    ASSERT_EQ(db_open_ext(gensym("third"), file("second.db").c_str(), &db, 1), 0);
    EXPECT_EQ(object_attr_getlong(db, gensym("readonly")), 1);
    EXPECT_EQ(object_attr_getlong(db, gensym("rambased")), 0);
    EXPECT_EQ(db_close(&db), 0);
    EXPECT_EQ(db, nullptr);
}

} // namespace

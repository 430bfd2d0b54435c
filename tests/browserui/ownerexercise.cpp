/*
 * Turns a string of bytes into an owner and up to six fields, then drives that owner through its
 * methods in a fixed order. The base row and finalize come first, the query and the filter share
 * one dictionary of category choices, and the filter's metadata goes into the row whose details
 * are made last. The SQL is compiled against an empty in-memory table and never run. Results are
 * gtest expectations, so callers need a running test.
 */
#include "ownerexercise.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <vector>

#include "browser/categoryowner.h"
#include "browser/ownerkit.h"
#include "data/dictionary.h"
#include "kernel/consolesink.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace browseruitest {

namespace {

using namespace zov::browser;

// Nothing checks F against the method as registered: a wrong signature compiles and makes the call
// undefined. The step through void (*)() is a plain function pointer cast.
template <typename F>
F ownerMethod(t_object *owner, const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(zgetfn(owner, gensym(name))));
}

// Made at the first call and kept open for the whole process. A column an owner's query names must
// be in this table, or the query fails to compile here.
sqlite3 *schema()
{
    static sqlite3 *db = [] {
        sqlite3 *made = nullptr;
        sqlite3_open(":memory:", &made);
        sqlite3_exec(made,
                     "CREATE TABLE _things (_id INTEGER PRIMARY KEY, _filename, _kind, _type, _typedesc, _added, "
                     "_created, _modified, _tags, _path, _name, _desc, _package, _icon, _status, _text, "
                     "_filtertext, _meta, _refs, _aliasof)",
                     nullptr, nullptr, nullptr);
        return made;
    }();
    return db;
}

/* One statement that compiles, with nothing but blanks after it. */
void expectOneStatement(const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    // Prepare compiles the first statement and points tail past it: "SELECT 1; DROP TABLE _things"
    // would compile but leave " DROP TABLE _things", which the check below rejects.
    EXPECT_EQ(sqlite3_prepare_v2(schema(), sql, -1, &stmt, &tail), SQLITE_OK) << sqlite3_errmsg(schema()) << "\n" << sql;
    sqlite3_finalize(stmt);
    if (tail) {
        EXPECT_EQ(std::string(tail).find_first_not_of(" \t\r\n"), std::string::npos) << sql;
    }
}

/* The details with the owners' own tags taken out: no "<" or ">" may remain. */
void expectNoForeignMarkup(std::string text)
{
    for (const char *tag : {"<b>", "</b>", "<br />", "<br/>"})
        for (size_t at; (at = text.find(tag)) != std::string::npos;)
            text.erase(at, std::string(tag).size());
    EXPECT_EQ(text.find_first_of("<>"), std::string::npos) << text;
}

std::vector<std::string> split(const std::string &text)
{
    // Begins with one empty field, so fields[0] exists even for empty text.
    std::vector<std::string> fields(1);
    for (char c : text) {
        // At six fields, further separators are kept as ordinary bytes: seven in a row after a
        // word give six fields, the last holding two of them.
        if (c == '\x1f' && fields.size() < 6)
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The order is part of the input format, since the first byte modulo 6 picks the entry.
const char *const kCategories[] = {"browser_objects", "browser_audio",   "browser_video",
                                   "browser_images",  "browser_snippet", "browsecollections"};

} // namespace

void exerciseOwnerRow(const std::string &bytes)
{
    if (bytes.empty())
        return;
    // Unsigned, so bytes above 127 can't give a negative index below.
    const auto choice = static_cast<unsigned char>(bytes[0]);
    t_object *owner = nullptr;
    /* A namespace per base-query number keeps each owner's tables small across many inputs. */
    const std::string ns = "fuzz" + std::to_string(choice % 3);
    categoryowner_lookup(gensym(kCategories[choice % 6]), gensym(ns.c_str()), &owner);
    ASSERT_NE(owner, nullptr);
    std::vector<std::string> fields = split(bytes.substr(1));
    // These point into the strings of fields, which must not change while raw is in use.
    std::vector<char *> raw;
    for (auto &f : fields)
        raw.push_back(f.data());
    const long count = static_cast<long>(raw.size());
    // Byte 13 gives owner 13 % 6 = 1, browser_audio, and base query (13 / 6) % 3 = 2; bytes 0 to
    // 17 cover all 18 pairs.
    ownerMethod<BaseResultFn>(owner, "baseresult")(owner, (choice / 6) % 3, 0, count, raw.data());
    ownerMethod<FinalizeFn>(owner, "finalize")(owner);

    t_dictionary *extra = dictionary_new();
    if (fields.size() > 1)
        dictionary_appendsym(extra, gensym("category"), gensym(fields[1].c_str()));
    if (fields.size() > 2)
        dictionary_appendsym(extra, gensym("subcategory"), gensym(fields[2].c_str()));
    char *sql = nullptr;
    ownerMethod<QueryFn>(owner, "query")(owner, gensym(fields[0].c_str()), extra, &sql);
    // An owner may give no query at all; that is not a failure.
    if (sql)
        expectOneStatement(sql);

    char *display = nullptr;
    char skip = 0;
    t_dictionary *metadata = nullptr;
    t_symbol *kind = nullptr;
    ownerMethod<FilterFn>(owner, "filter")(owner, 0, count, raw.data(), extra, &display, &skip, &metadata, &kind);
    if (!skip) {
        EXPECT_NE(display, nullptr);
    }
    object_free(extra);

    t_dictionary *row = dictionary_new();
    dictionary_appendsym(row, gensym("filename"), gensym(fields[0].c_str()));
    if (metadata)
        dictionary_appenddictionary(row, gensym("metadata"), reinterpret_cast<t_object *>(metadata));
    char *text = nullptr;
    // Starts at 1 so that the check below proves the owner wrote 0: the text is not the caller's
    // to free.
    char mustfree = 1;
    ownerMethod<MakeDetailsFn>(owner, "makedetails")(owner, row, &text, &mustfree);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(mustfree, 0);
    expectNoForeignMarkup(text);
    object_free(row);
    // Keeps posts from piling up over many inputs.
    zov::ConsoleSink::instance().clear();
}

} // namespace browseruitest

/* The console's rows as the tests compare them, taken from the row output instead of
   standard output, and a fixture that gives each test a console never made before. */
#ifndef ZOV_TESTS_APP_CONSOLECAPTURE_H
#define ZOV_TESTS_APP_CONSOLECAPTURE_H

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/consolerows.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/hostclock.h"

namespace consoletest {

struct Row {
    Row(std::string text_, bool appended_ = false, long kind_ = 0, std::string name_ = "")
        : text(std::move(text_)), appended(appended_), kind(kind_), name(std::move(name_))
    {
    }
    std::string text;
    bool appended;  /* the row after text was joined to it */
    long kind;
    std::string name;
    bool hadObject = false;
    bool operator==(const Row &other) const
    {
        return text == other.text && appended == other.appended && kind == other.kind && name == other.name;
    }
};

inline void PrintTo(const Row &row, std::ostream *out)
{
    *out << "{\"" << (row.text.size() > 60 ? row.text.substr(0, 60) + "..." : row.text) << "\", "
         << (row.appended ? "appended" : "added") << ", " << row.kind << ", \"" << row.name << "\"}";
}

inline std::mutex &rowsLock()
{
    static std::mutex lock;
    return lock;
}

inline std::vector<Row> &captured()
{
    static std::vector<Row> rows; /* guarded by rowsLock */
    return rows;
}

inline Row rowOf(const t_postrow *row, bool appended)
{
    Row made(row->p_text, appended, row->p_kind, row->p_name ? row->p_name->s_name : "");
    made.hadObject = row->p_object != nullptr;
    return made;
}

inline void captureAdded(t_postrow **rows, long count)
{
    std::lock_guard<std::mutex> guard(rowsLock());
    for (long i = 0; i < count; ++i)
        captured().push_back(rowOf(rows[i], false));
}

inline void captureAppended(t_postrow *row, const char *)
{
    std::lock_guard<std::mutex> guard(rowsLock());
    captured().push_back(rowOf(row, true));
}

/* The rows handed over since the last call. */
inline std::vector<Row> rows()
{
    std::lock_guard<std::mutex> guard(rowsLock());
    return std::exchange(captured(), {});
}

/* A "nobox" object whose "postname" answers the given name. */
struct Named {
    t_object ob;
    t_symbol *name;
};

inline void answerName(Named *x, t_symbol **name) { *name = x->name; }

inline t_object *newNamed(const char *name)
{
    static t_class *const c = [] {
        t_class *k = class_new("consoletest_named", nullptr, nullptr, sizeof(Named), nullptr, 0);
        class_addmethod(k, zov::asMethod(&answerName), "postname", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Named *>(object_alloc(c));
    x->name = gensym(name);
    return &x->ob;
}

class ConsoleFixture : public ::testing::Test {
protected:
    /* Posts start the console's tick clock, and the timer thread wakes for it on its own time,
       also while the test program exits and its statics go, the system clock's among them.
       The same clock made once and never destroyed keeps those exits clean. */
    static void SetUpTestSuite()
    {
        static zov::platform::SystemHostClock *const lasting = new zov::platform::SystemHostClock;
        zov::platform::installHostClock(lasting);
    }
    void SetUp() override
    {
        zov::app::console_reset();
        zov::app::ConsoleRowOutput output;
        output.added = &captureAdded;
        output.appended = &captureAppended;
        zov::app::setConsoleRowOutput(output);
        zov::app::console_install();
        rows();
    }
    void TearDown() override
    {
        zov::app::console_reset();
        zov::app::console_uninstall();
        zov::app::setConsoleRowOutput({});
        zov::ConsoleSink::instance().clear();
        rows();
    }
};

} // namespace consoletest

#endif

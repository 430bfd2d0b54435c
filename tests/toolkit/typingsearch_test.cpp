/* The typing search: the entry the typed text leads to, one burst's entries read once and
   dropped by an empty text. Headless. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"

namespace typingsearchtest {
namespace {

struct Row {
    std::string text;
};

struct Client {
    t_object ob;
};

t_class *g_clientClass = nullptr;

// Answers the dataview's request for a cell's text. The column is ignored, as the tests have one
// column; snprintf cuts the text to size bytes, its end included.
void getCellText(Client *, t_symbol *, Row *row, char *buffer, long size)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", row->text.c_str());
}

class TypingSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
        // The class is registered once per process, also when the suite is run again.
        if (g_clientClass)
            return;
        g_clientClass = class_new("dvtypingclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(g_clientClass, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_clientClass);
    }
    void SetUp() override
    {
        client = static_cast<Client *>(object_alloc(g_clientClass));
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        jdataview_setsearchcolumn(dv, jdataview_addcolumn(dv, gensym("name"), nullptr, 0));
        // The dataview is given the addresses of the vector's elements, so rows must not grow or
        // shrink while dv exists.
        for (Row &r : rows)
            jdataview_addrow(dv, &r);
    }
    // The dataview goes first, since it was given the client.
    void TearDown() override
    {
        object_free(dv);
        object_free(client);
    }
    std::string found(const char *text)
    {
        const auto *r = static_cast<Row *>(jdataview_search(dv, text));
        return r ? r->text : "none";
    }
    Client *client = nullptr;
    t_object *dv = nullptr;
    std::vector<Row> rows = {{"melon"}, {"apple"}, {"mango"}};
};

TEST_F(TypingSearch, TheTypedTextLeadsToAnEntry)
{
    // Sorted, the rows are apple, mango, melon. b lies between apple and mango and leads to mango;
    // z lies past the end and leads to the last, melon. Z, a byte below the small letters, leads
    // to apple. mx shares just its m with an entry and leads to mango, the first with that letter.
    struct Case {
        const char *typed;
        const char *row;
    };
    for (const Case &c : {Case{"m", "mango"}, Case{"me", "melon"}, Case{"z", "melon"}, Case{"Z", "apple"},
                          Case{"APP", "apple"}, Case{"mx", "mango"}, Case{"b", "mango"}}) {
        EXPECT_EQ(c.row, found(c.typed)) << c.typed;
    }
}

/* One burst reads the rows once: a row added during it is found only after an empty text. */
TEST_F(TypingSearch, AnEmptyTextDropsTheBurstsEntries)
{
    EXPECT_EQ("melon", found("z"));
    Row zebra{"zebra"};
    jdataview_addrow(dv, &zebra);
    EXPECT_EQ("melon", found("z"));
    EXPECT_EQ("none", found(""));
    EXPECT_EQ("zebra", found("z"));
    // zebra is a local: the entries are dropped and the row deleted before it goes out of scope.
    jdataview_search(dv, "");
    jdataview_deleterow(dv, &zebra);
}

TEST_F(TypingSearch, ClosedSectionsAndNoSearchColumnAreNotSearched)
{
    void *more = jdataview_newsection(dv, "more", nullptr, nullptr, 0, 1);
    // Sorts before apple, so finding apple for "a" shows that the section was passed over.
    Row aardvark{"aardvark"};
    jdataview_addrowtosection(dv, more, &aardvark);
    EXPECT_EQ("apple", found("a"));
    // Ends the burst; otherwise the next search could still answer from entries read with the
    // column set.
    jdataview_search(dv, "");
    jdataview_setsearchcolumn(dv, nullptr);
    EXPECT_EQ("none", found("a"));
}

} // namespace
} // namespace typingsearchtest

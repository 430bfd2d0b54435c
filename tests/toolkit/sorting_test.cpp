/* Sorting a data view's sections: only by a sortable column; a numeric column by its values,
   another by text without regard to case; a client's own comparison, told first which sort it
   serves; the column keeps the direction. Headless. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/datastartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"

namespace sortingtest {
namespace {

// The data view gets the address of a Row as its row reference, so the callbacks can take a Row
// pointer directly.
struct Row {
    std::string text;
    double value;
};

struct Client {
    t_object ob;
    std::vector<std::string> *heard;
};

t_class *g_clientClass = nullptr;
t_class *g_freerClass = nullptr;

// Text is the fallback for any column that is not numeric, so this answers the row's text
// whichever column is asked for.
void getCellText(Client *, t_symbol *, Row *row, char *buffer, long size)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", row->text.c_str());
}

void getCellValue(Client *, t_symbol *column, Row *row, long *count, t_atom *value)
{
    // The count is read as the room available and written as the number of atoms filled. For the
    // text column both stay untouched.
    if (column == gensym("value") && *count >= 1) {
        atom_setfloat(value, row->value);
        *count = 1;
    }
}

void sortData(Client *x, t_symbol *column, t_jdv_sortrec *record)
{
    // Puts the whole record into one string, for example "sortdata text 1 client column", so a
    // wrong direction, client or column shows up in a single comparison.
    x->heard->push_back("sortdata " + std::string(column->s_name) + " " + std::to_string(record->ascending) +
                        (record->client == &x->ob ? " client" : "") + (record->column ? " column" : ""));
}

/* A client that frees its view as it hears of the sort. */
t_object *g_freedFromSortData = nullptr;
void sortDataFreeing(Client *, t_symbol *, t_jdv_sortrec *record)
{
    // The address is kept before the free, for the test to compare afterwards; the record is not
    // read again once the view is gone.
    g_freedFromSortData = record->view;
    object_free(record->view);
}

/* The client's own order: by the text's last character. */
long byLastCharacter(Row *a, Row *b) { return a->text.back() <= b->text.back(); }

class Sorting : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
        // Both classes are registered together, so testing one pointer is enough. It also covers
        // the suite being set up more than once in a process.
        if (g_clientClass)
            return;
        t_class *c = class_new("dvsortingclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(c, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&getCellValue), "getcellvalue", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&sortData), "sortdata", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&byLastCharacter), "bylast", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        g_clientClass = c;
        t_class *f = class_new("dvsortingfreer", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(f, zov::asMethod(&sortDataFreeing), "sortdata", ATOM_NOTCALLABLE, 0);
        class_addmethod(f, zov::asMethod(&byLastCharacter), "bylast", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), f);
        g_freerClass = f;
    }
    // Gives every test a fresh view with the rows in the order b1, A3, c2, a0, which matches none
    // of the sorted orders expected below.
    void SetUp() override
    {
        client = static_cast<Client *>(object_alloc(g_clientClass));
        client->heard = &heard;
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        text = jdataview_addcolumn(dv, gensym("text"), nullptr, 0);
        value = jdataview_addcolumn(dv, gensym("value"), nullptr, 0);
        jcolumn_setnumeric(value, 1);
        // The view keeps the addresses of these elements, so the vector must be filled completely
        // before the first row is added and must not grow afterwards; reallocation would leave the
        // view with stale pointers.
        rows = {{"b1", 2}, {"A3", 1}, {"c2", 2}, {"a0", 0}};
        for (Row &r : rows)
            jdataview_addrow(dv, &r);
    }
    void TearDown() override
    {
        // The view goes before its client, and the rows, being fixture members, outlive both.
        object_free(dv);
        object_free(client);
    }
    // Reads the rows back by position, so the result is the displayed order and not the order of
    // insertion. Without a section it takes the first one.
    std::vector<std::string> order(void *section = nullptr)
    {
        if (!section)
            section = jdataview_getnthsection(dv, 0);
        std::vector<std::string> out;
        for (long i = 0; i < jdataview_section_getnumrows(dv, section); ++i)
            out.push_back(static_cast<Row *>(jdataview_id2row(dv, section, i))->text);
        return out;
    }
    Client *client = nullptr;
    t_object *dv = nullptr;
    t_object *text = nullptr;
    t_object *value = nullptr;
    std::vector<Row> rows;
    std::vector<std::string> heard;
};

TEST_F(Sorting, ByTextWithoutCaseAndByNumber)
{
    struct Case {
        const char *column;
        long ascending;
        std::vector<std::string> order;
    };
    // The cases run on one view, each starting from the order the last one left. The final case
    // therefore begins with c2 before b1, both valued 2, and expects b1 before c2: ascending,
    // equal numbers come out swapped.
    const Case cases[] = {
        {"text", 1, {"a0", "A3", "b1", "c2"}},
        {"text", 0, {"c2", "b1", "A3", "a0"}},
        {"value", 0, {"c2", "b1", "A3", "a0"}}, /* equal numbers keep their order descending */
        {"value", 1, {"a0", "A3", "b1", "c2"}},
    };
    // Besides the order, each pass checks that the column has stored the direction it was last
    // sorted in.
    for (const Case &c : cases) {
        jdataview_sort(dv, gensym(c.column), c.ascending);
        EXPECT_EQ(c.order, order()) << c.column << " " << c.ascending;
        EXPECT_EQ(c.ascending, jcolumn_getsortforwards(jdataview_getnamedcolumn(dv, gensym(c.column))));
    }
}

TEST_F(Sorting, AColumnThatIsNotSortableChangesNothing)
{
    // The sort asks for direction 0, so finding 1 afterwards shows that the refusal comes before
    // the direction is stored, not just before the rows move.
    jcolumn_setsortable(text, 0);
    jdataview_sort(dv, gensym("text"), 0);
    EXPECT_EQ((std::vector<std::string>{"b1", "A3", "c2", "a0"}), order());
    EXPECT_EQ(1, jcolumn_getsortforwards(text));
}

TEST_F(Sorting, EverySectionIsSortedOnItsOwn)
{
    // Both sections are sorted by one call. If their rows were pooled, "m" and "z" would turn up
    // in the first section or its rows in the second.
    void *second = jdataview_newsection(dv, "second", nullptr, nullptr, 1, 1);
    std::vector<Row> more = {{"z", 9}, {"m", 5}};
    for (Row &r : more)
        jdataview_addrowtosection(dv, second, &r);
    jdataview_sort(dv, gensym("text"), 1);
    EXPECT_EQ((std::vector<std::string>{"a0", "A3", "b1", "c2"}), order());
    EXPECT_EQ((std::vector<std::string>{"m", "z"}), order(second));
}

/* The client's comparison orders the rows after "sortdata"; with the override the client
   orders them itself; a selector it does not answer reorders nothing yet sets the direction. */
TEST_F(Sorting, AClientsOwnSort)
{
    // By last characters 1, 3, 2 and 0, the starting order b1, A3, c2, a0 becomes a0, b1, c2, A3.
    jcolumn_setcustomsort(text, gensym("bylast"));
    jdataview_sort(dv, gensym("text"), 1);
    EXPECT_EQ((std::vector<std::string>{"a0", "b1", "c2", "A3"}), order());
    EXPECT_EQ(std::vector<std::string>{"sortdata text 1 client column"}, heard);

    heard.clear();
    // Starting from a0, b1, c2, A3, the values 0, 2, 2, 1 sort descending to b1, c2, A3, a0. This
    // column has no custom sort, so it sends no "sortdata" and the single notice expected below
    // belongs to the text sort.
    jdataview_sort(dv, gensym("value"), 0);
    jcolumn_setoverridesort(text, 1);
    jdataview_sort(dv, gensym("text"), 1);
    EXPECT_EQ(std::vector<std::string>{"sortdata text 1 client column"}, heard);
    EXPECT_EQ((std::vector<std::string>{"b1", "c2", "A3", "a0"}), order()); /* as the value sort left it */

    heard.clear();
    // The override set above is still on, yet no "sortdata" arrives: a selector the client lacks
    // stops the sort before the client is told.
    jcolumn_setcustomsort(text, gensym("nosuchmethod"));
    jdataview_sort(dv, gensym("text"), 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ((std::vector<std::string>{"b1", "c2", "A3", "a0"}), order());
    EXPECT_EQ(0, jcolumn_getsortforwards(text));
}

/* The address sanitizer sees any use of the freed view after "sortdata". */
TEST_F(Sorting, AClientFreeingTheViewFromSortDataEndsTheSort)
{
    // The list pointer is left unset because neither method of this class reads it.
    auto *freer = static_cast<Client *>(object_alloc(g_freerClass));
    t_object *doomed = jdataview_new();
    jdataview_setclient(doomed, &freer->ob);
    // The custom sort is what makes the view send "sortdata", and so gives the client its chance
    // to free the view in the middle of the sort.
    jcolumn_setcustomsort(jdataview_addcolumn(doomed, gensym("text"), nullptr, 0), gensym("bylast"));
    for (Row &r : rows)
        jdataview_addrow(doomed, &r);
    jdataview_sort(doomed, gensym("text"), 1);
    // Only the addresses are compared. The view was already freed by its client, so the client is
    // all that is left to free here.
    EXPECT_EQ(doomed, g_freedFromSortData);
    object_free(freer);
}

} // namespace
} // namespace sortingtest

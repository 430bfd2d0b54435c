/* The table view: a client describes the cells of opaque rows; the list a view shows asks only
   for the rows on screen; text of rows is read whole; sorting and deleting keep each view's
   selection on the same rows; the client hears which rows the view deleted. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/obexinit.h"
#include "toolkit/dataview/dataview.h"
#include "xserver.h"

namespace {

/* A row: texts by column and a number to sort by. */
struct Row {
    std::string name;
    std::string message;
    long order;
};

/* The client: answers cells from its rows and records what the view asked and deleted. */
struct Client {
    t_object ob;
    long textsAsked;
    std::vector<Row *> *deleted;
};

t_class *g_clientClass = nullptr;
/* The test's view: holds the component it is given, as a box component would. */
t_class *g_viewClass = nullptr;

struct View {
    t_object ob;
    juce::Component *holder;
};

void getCellText(Client *x, t_symbol *column, Row *row, char *buffer, long size)
{
    ++x->textsAsked;
    const std::string &text = column == gensym("object") ? row->name : row->message;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void getCellValue(Client *, t_symbol *column, Row *row, long *found, t_atom *value)
{
    *found = column == gensym("order");
    if (*found)
        atom_setlong(value, row->order);
}

void deleteRows(Client *x, long count, Row **rows) { x->deleted->insert(x->deleted->end(), rows, rows + count); }

void setContained(View *x, t_object *, juce::Component *c) { x->holder->addAndMakeVisible(c); }

void registerClasses()
{
    if (g_clientClass)
        return;
    zov::data::addDataStartup();
    zov::start_object_system();
    t_class *c = class_new("dvtestclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    class_addmethod(c, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellValue), "getcellvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&deleteRows), "deleterows", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_clientClass = c;
    t_class *v = class_new("dvtestview", nullptr, nullptr, sizeof(View), nullptr, 0);
    class_addmethod(v, zov::asMethod(&setContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), v);
    g_viewClass = v;
}

class DataView : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zovtest::startOwnXServer());
        registerClasses();
        client = static_cast<Client *>(object_alloc(g_clientClass));
        client->textsAsked = 0;
        client->deleted = &deleted;
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        jdataview_setmultiselect(dv, 1);
        jdataview_setautosizeright(dv, 1);
        jdataview_setrowheight(dv, 20);
        object = jdataview_addcolumn(dv, gensym("object"), nullptr, 1);
        jcolumn_setwidth(object, 60);
        message = jdataview_addcolumn(dv, gensym("message"), nullptr, 1);
    }

    void TearDown() override
    {
        for (View *v : views) {
            object_free(v);
        }
        object_free(dv);
        holders.clear();
        object_free(client);
    }

    /* A view whose holder is w by h; its list fills it. */
    View *newView(int w, int h)
    {
        auto *v = static_cast<View *>(object_alloc(g_viewClass));
        holders.push_back(std::make_unique<juce::Component>());
        v->holder = holders.back().get();
        v->holder->setSize(w, h);
        views.push_back(v);
        jdataview_patchervis(dv, &v->ob, nullptr);
        juce::ListBox *list = zov::toolkit::dataViewList(dv, &v->ob);
        if (list)
            list->setBounds(0, 0, w, h);
        return v;
    }

    void add(std::vector<Row> &source)
    {
        std::vector<t_rowref> refs;
        for (Row &r : source)
            refs.push_back(&r);
        jdataview_addrows(dv, static_cast<long>(refs.size()), refs.data());
    }

    std::vector<std::string> messages()
    {
        long count = 0;
        t_rowref *rows = nullptr;
        jdataview_getallrows(dv, &count, &rows);
        std::vector<std::string> out;
        for (long i = 0; i < count; ++i)
            out.push_back(static_cast<Row *>(rows[i])->message);
        sysmem_freeptr(rows);
        return out;
    }

    std::vector<std::string> selected(View *v)
    {
        long count = 0;
        t_rowref *rows = nullptr;
        jdataview_getselectedrowsforview(dv, &v->ob, &count, &rows);
        std::vector<std::string> out;
        for (long i = 0; i < count; ++i)
            out.push_back(static_cast<Row *>(rows[i])->message);
        sysmem_freeptr(rows);
        return out;
    }

    Client *client = nullptr;
    t_object *dv = nullptr;
    t_object *object = nullptr;
    t_object *message = nullptr;
    std::vector<Row *> deleted;
    std::vector<View *> views;
    std::vector<std::unique_ptr<juce::Component>> holders;
};

/* Painting a list of 10,000 rows asks only for the rows it shows. */
TEST_F(DataView, OnlyRowsOnScreenAreAskedFor)
{
    std::vector<Row> rows(10000);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {"n", "m" + std::to_string(i), static_cast<long>(i)};
    add(rows);
    View *v = newView(300, 200);
    juce::ListBox *list = zov::toolkit::dataViewList(dv, &v->ob);
    ASSERT_NE(nullptr, list);
    list->createComponentSnapshot(list->getLocalBounds(), true, 1.0f);
    const long shown = 200 / 20 + 2;
    EXPECT_GT(zov::toolkit::dataViewCellsPainted(dv), 0);
    EXPECT_LE(zov::toolkit::dataViewCellsPainted(dv), shown * 2);
    EXPECT_LE(client->textsAsked, shown * 2);
    jdataview_showrow(dv, &rows[9999]);
    EXPECT_TRUE(list->getViewport()->getViewPositionY() > 0);
}

/* Text of rows: non-empty cells of visible columns joined by the separator, each read whole
   however long. */
TEST_F(DataView, TextOfRowsReadsWholeCells)
{
    std::vector<Row> rows = {{"print", std::string(3000, 'x') + "end", 0}, {"", "alone", 1}};
    add(rows);
    std::vector<t_rowref> refs = {&rows[0], &rows[1]};
    char *text = nullptr;
    jdataview_gettextinrows(dv, refs.data(), 2, ": ", &text);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("print: " + rows[0].message + "\nalone\n", std::string(text));
    sysmem_freeptr(text);
    jcolumn_setvisible(object, 0);
    jdataview_gettextinrows(dv, refs.data(), 2, ": ", &text);
    EXPECT_EQ(rows[0].message + "\nalone\n", std::string(text));
    sysmem_freeptr(text);
    jdataview_gettextinrows(dv, refs.data(), 0, ": ", &text);
    EXPECT_EQ(nullptr, text);
}

/* Sorting by a column's values, or its text without values, is stable and keeps each view's
   selection on the same rows. */
TEST_F(DataView, SortingKeepsEachViewsSelection)
{
    std::vector<Row> rows = {{"", "c", 2}, {"", "a", 0}, {"", "b", 1}, {"", "a", 3}};
    add(rows);
    View *first = newView(200, 200);
    View *second = newView(200, 200);
    zov::toolkit::dataViewList(dv, &first->ob)->selectRow(0);  // "c"
    zov::toolkit::dataViewList(dv, &second->ob)->selectRow(2); // "b"
    jdataview_sort(dv, gensym("order"), 1);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "a"}), messages());
    EXPECT_EQ((std::vector<std::string>{"c"}), selected(first));
    EXPECT_EQ((std::vector<std::string>{"b"}), selected(second));
    jdataview_sort(dv, gensym("message"), 0);
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a", "a"}), messages());
    EXPECT_EQ(3, rows[3].order);
    long count = 0;
    t_rowref *all = nullptr;
    jdataview_getallrows(dv, &count, &all);
    EXPECT_EQ(&rows[1], all[2]);  // equal texts keep their order
    sysmem_freeptr(all);
}

/* Deleting a view's selection removes those rows everywhere and tells the client after; other
   views keep their selection on the rows that stay. */
TEST_F(DataView, DeletingTheSelectionTellsTheClient)
{
    std::vector<Row> rows = {{"", "a", 0}, {"", "b", 1}, {"", "c", 2}, {"", "d", 3}};
    add(rows);
    View *first = newView(200, 200);
    View *second = newView(200, 200);
    juce::ListBox *list = zov::toolkit::dataViewList(dv, &first->ob);
    list->selectRow(1);
    list->selectRow(2, false, false);
    zov::toolkit::dataViewList(dv, &second->ob)->selectRow(3);
    EXPECT_EQ(2, jdataview_selectedrowcountforview(dv, &first->ob));
    jdataview_deleteselectedrowsforview(dv, &first->ob);
    EXPECT_EQ((std::vector<std::string>{"a", "d"}), messages());
    ASSERT_EQ(2u, deleted.size());
    EXPECT_EQ(&rows[1], deleted[0]);
    EXPECT_EQ(&rows[2], deleted[1]);
    EXPECT_EQ((std::vector<std::string>{"d"}), selected(second));
    EXPECT_EQ(0, jdataview_selectedrowcountforview(dv, &first->ob));
    jdataview_selectallforview(dv, &first->ob);
    EXPECT_EQ(2, jdataview_selectedrowcountforview(dv, &first->ob));
    jdataview_clear(dv);
    EXPECT_EQ(0, jdataview_getnumrows(dv));
    EXPECT_EQ(0, jdataview_selectedrowcountforview(dv, &first->ob));
}

/* Columns: names are unique, widths stay within their limits, saved widths come back. */
TEST_F(DataView, ColumnWidthsStayWithinTheirLimits)
{
    EXPECT_EQ(nullptr, jdataview_addcolumn(dv, gensym("object"), nullptr, 1));
    EXPECT_EQ(nullptr, jdataview_addcolumn(dv, gensym(""), nullptr, 1));
    jcolumn_setminwidth(object, 35);
    jcolumn_setmaxwidth(object, 500);
    struct Case {
        long in;
        long out;
    };
    for (Case c : {Case{20, 35}, Case{600, 500}, Case{120, 120}}) {
        jcolumn_setwidth(object, c.in);
        EXPECT_EQ(c.out, jcolumn_getwidth(object)) << c.in;
    }
    t_dictionary *saved = nullptr;
    jdataview_savecolumnwidths(dv, &saved);
    ASSERT_NE(nullptr, saved);
    jcolumn_setwidth(object, 40);
    jdataview_restorecolumnwidths(dv, saved);
    EXPECT_EQ(120, jcolumn_getwidth(object));
    object_free(saved);
}

} // namespace

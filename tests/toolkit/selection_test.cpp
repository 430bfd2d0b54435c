/* The selection as the first component holds it, selecting a cell, deleting the selection,
   editing requests, and the sort column handed to a component made later. */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "shownview.h"
#include "time/timestartup.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "xserver.h"

namespace selectiontest {
namespace {

// Holds a borrowed pointer to the fixture's list. The callbacks append through it without a check,
// so it has to be set before the data view can call this client.
struct Client {
    t_object ob;
    std::vector<std::string> *heard;
};

t_class *g_clientClass = nullptr;

// Rows here are plain numbers cast to pointers and never dereferenced, so casting back gives the
// name: row(3) becomes "3".
std::string name(void *row) { return std::to_string(reinterpret_cast<std::uintptr_t>(row)); }

void getCellText(Client *, t_symbol *, void *row, char *buffer, long size)
{
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", name(row).c_str());
}
void selected(Client *x, t_symbol *column, void *row) { x->heard->push_back("selected " + std::string(column->s_name) + " " + name(row)); }
void deleteRows(Client *x, long count, t_rowref *rows)
{
    // The array comes with an explicit count and is only read here, unlike the null-terminated
    // list that taken() walks.
    for (long i = 0; i < count; ++i)
        x->heard->push_back("deleted " + name(rows[i]));
}

t_rowref row(std::uintptr_t k) { return reinterpret_cast<t_rowref>(k); }

// Copies a null-terminated row list and frees the block, since the caller of
// jdataview_getselectedrows and jdataview_section_getallrows owns what it gets back. A row of
// value 0 would end the list early, which is why the fixture numbers its rows from 1.
std::vector<t_rowref> taken(t_rowref *rows)
{
    std::vector<t_rowref> out;
    for (t_rowref *r = rows; r && *r; ++r)
        out.push_back(*r);
    sysmem_freeptr(rows);
    return out;
}

class Selection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zovtest::startOwnXServer());
        // The free hooks purge a freed view's pending requests (editing asks 300 ms later).
        zov::time::startScheduling();
        zovtest::registerShownViewClasses();
        // SetUp runs before each test but the class is made once per process, so the global
        // doubles as the "already registered" flag.
        if (!g_clientClass) {
            t_class *c = class_new("dvselectionclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
            class_addmethod(c, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&selected), "selected", ATOM_NOTCALLABLE, 0);
            class_addmethod(c, zov::asMethod(&deleteRows), "deleterows", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), c);
            g_clientClass = c;
        }
        client = static_cast<Client *>(object_alloc(g_clientClass));
        client->heard = &heard;
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        jdataview_setmultiselect(dv, 1);
        jdataview_addcolumn(dv, gensym("n"), nullptr, 0);
        for (std::uintptr_t k = 1; k <= 4; ++k)
            jdataview_addrow(dv, row(k));
    }
    void TearDown() override
    {
        // The shown view goes first because its destructor detaches a listener from dv, which must
        // still exist then. The client goes last, after the data view that calls it.
        shown.reset();
        object_free(dv);
        object_free(client);
    }
    // Gives the data view its first component and returns it, or null if none was made, so the
    // tests assert on the result before going on.
    zov::toolkit::DataViewComponent *show()
    {
        shown = std::make_unique<zovtest::ShownView>(dv, 300, 300);
        return shown->component();
    }
    Client *client = nullptr;
    t_object *dv = nullptr;
    std::vector<std::string> heard;
    std::unique_ptr<zovtest::ShownView> shown;
};

TEST_F(Selection, WithoutAComponentThereIsNoSelection)
{
    EXPECT_EQ(nullptr, jdataview_getselectedrows(dv));
    EXPECT_EQ(0, jdataview_selectedrowcount(dv));
    EXPECT_EQ(0, jdataview_getsortcolumn(dv));
    EXPECT_EQ(0, jdataview_iscelltextselected(dv, 1));
    // Starts at 9 so that the 0 expected below proves the call wrote the count even though it
    // returned no list.
    long count = 9;
    EXPECT_EQ(nullptr, jdataview_section_getallrows(dv, jdataview_getnthsection(dv, 0), &count));
    EXPECT_EQ(0, count);
    // With no component there is nothing selected to act on, so both calls must leave all four
    // rows in place.
    jdataview_deleteselectedrows(dv);
    jdataview_selectnone(dv);
    EXPECT_EQ(4, jdataview_getnumrows(dv));
}

TEST_F(Selection, ASelectedCellIsTheComponentsSelectionAndTheClientHearsIt)
{
    ASSERT_NE(nullptr, show());
    jdataview_selectcell(dv, gensym("n"), row(3));
    EXPECT_EQ(std::vector<std::string>{"selected n 3"}, heard);
    EXPECT_EQ(std::vector<t_rowref>{row(3)}, taken(jdataview_getselectedrows(dv)));
    EXPECT_EQ(1, jdataview_selectedrowcount(dv));

    // Emptied so that the next comparison holds the deletion alone, without the notice of the
    // selection.
    heard.clear();
    jdataview_deleteselectedrows(dv);
    EXPECT_EQ(std::vector<std::string>{"deleted 3"}, heard);
    EXPECT_EQ(3, jdataview_getnumrows(dv));
    // Once the only selected row is gone the result is null, not a list holding just its
    // terminator.
    EXPECT_EQ(nullptr, jdataview_getselectedrows(dv));

    jdataview_selectcell(dv, gensym("n"), row(1));
    jdataview_selectnone(dv);
    EXPECT_EQ(0, jdataview_selectedrowcount(dv));

    // Row 3 was deleted above, so 1, 2 and 4 remain. This list covers the whole section and does
    // not depend on the selection, which is empty by now.
    long count = 0;
    EXPECT_EQ((std::vector<t_rowref>{row(1), row(2), row(4)}),
              taken(jdataview_section_getallrows(dv, jdataview_getnthsection(dv, 0), &count)));
    EXPECT_EQ(3, count);
}

/* The editor request waits for the scheduler; the main-thread half opens it. */
TEST_F(Selection, EditingIsAskedLaterAndOpenedOnTheMainThread)
{
    ASSERT_NE(nullptr, show());
    shown->heard.clear();
    jdataview_editcell(dv, gensym("n"), row(2));
    EXPECT_EQ(0, shown->count("editcell"));
    t_atom a;
    // The row travels to the main-thread half as an object atom, in an argument list of length
    // one.
    atom_setobj(&a, row(2));
    jdataview_doeditcell(dv, gensym("n"), 1, &a);
    EXPECT_EQ(1, shown->count("editcell"));
}

TEST_F(Selection, ASortColumnSetBeforeAnyComponentIsTakenOverByTheFirst)
{
    t_object *n = jdataview_getnamedcolumn(dv, gensym("n"));
    // Direction 0 reaches the column at once, while the choice of sort column has to wait for a
    // component to hold it.
    jdataview_sortcolumn(dv, gensym("n"), 0);
    EXPECT_EQ(0, jcolumn_getsortforwards(n));
    // No column has this name, so the request must not displace "n". The comparison of column ids
    // at the end would fail if it did.
    jdataview_sortcolumn(dv, gensym("nosuch"), 1);
    ASSERT_NE(nullptr, show());
    EXPECT_EQ(jcolumn_getid(n), jdataview_getsortcolumn(dv));
}

} // namespace
} // namespace selectiontest

/* The data view's test boxes in a patcher: "jdatatest"'s sections, columns, first sort and
   alternating row, and "fcb"'s grid: its texts, cells set and read out through its outlet,
   growing, and the messages that name no cell or carry no number changing nothing. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/boxes/datatest.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkitboxestest.h"
#include "zov/atomtext.h"
#include "zov/ports.h"

namespace datatesttest {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

/* A box that records each list it hears as text. */
struct Sink {
    // Stands first so that one pointer serves as the Sink, the t_jbox and the object.
    t_jbox box;
};

// Shared by every sink in the process and emptied in SetUp, so a test sees only the lists sent
// during its own run.
std::vector<std::string> g_lists;

void *sinkNew(t_symbol *, long argc, t_atom *argv);
t_class *g_sink = nullptr;

void *sinkNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    return zov::toolkitboxes::newWidgetBox(g_sink, argc, argv, &d, JBOX_DRAWFIRSTIN);
}

void sinkFree(Sink *x) { jbox_free(&x->box); }

void sinkList(Sink *, t_symbol *, long argc, t_atom *argv)
{
    std::string text;
    // Atoms are joined by single blanks and floats get two decimals, so the list 0 0 20.0 is
    // recorded as "0 0 20.00".
    for (long i = 0; i < argc; ++i)
        text += (i ? " " : "") + std::string(atom_string(&argv[i]));
    g_lists.push_back(text);
}

void registerSink()
{
    // SetUp runs before each test but the class lasts for the process, so it is made and
    // registered only the first time.
    if (g_sink)
        return;
    g_sink = zov::toolkitboxes::newWidgetClass("datatestsink", zov::asMethod(&sinkNew), zov::asMethod(&sinkFree),
                                               sizeof(Sink), 0);
    class_addmethod(g_sink, zov::asMethod(&sinkList), "list", ATOM_VARLIST, 0);
    class_register(gensym("box"), g_sink);
}

// Row references here are plain numbers carried in a pointer and are not addresses. In "fcb" they
// count from 1: row(1) is the grid's row 0.
t_rowref row(long n) { return reinterpret_cast<t_rowref>(static_cast<intptr_t>(n)); }

std::string text(t_object *dv, const char *column, long r)
{
    // The buffer is zeroed first, so a cell for which nothing is written reads as an empty string.
    char buffer[64] = {};
    jdataview_getcelltext(dv, gensym(column), row(r), buffer, sizeof buffer);
    return buffer;
}

class DataTestBoxes : public zovtest::ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        registerSink();
        g_lists.clear();
    }

    t_fcb *newFcb()
    {
        // EXPECT_NE records a failure but goes on, which is why each test asserts on the returned
        // pointer again before using it.
        auto *x = reinterpret_cast<t_fcb *>(makeBox("fcb"));
        EXPECT_NE(nullptr, x);
        return x;
    }

    void send(t_object *box, const char *selector, std::vector<t_atom> atoms)
    {
        object_method_typed(box, gensym(selector), static_cast<long>(atoms.size()), atoms.data(), nullptr);
    }
};

TEST_F(DataTestBoxes, ANewDataTestShowsThreeSectionsFiveColumnsAndIsSortedByColumnTwo)
{
    auto *x = reinterpret_cast<t_jdatatest *>(makeBox("jdatatest"));
    ASSERT_NE(nullptr, x);
    t_object *dv = x->d_dataview;
    ASSERT_EQ(3, jdataview_numsections(dv));
    EXPECT_EQ(0, jdataview_section_getnumrows(dv, jdataview_getnthsection(dv, 0)));
    EXPECT_EQ(2, jdataview_section_getnumrows(dv, jdataview_getnthsection(dv, 1)));
    EXPECT_EQ(2, jdataview_section_getnumrows(dv, jdataview_getnthsection(dv, 2)));
    EXPECT_STREQ("section two", jdataview_section_getname(dv, jdataview_getnthsection(dv, 2))->s_name);
    EXPECT_EQ(5, jdataview_getnumcolumns(dv));
    EXPECT_EQ("4", text(dv, "two", 2));
    EXPECT_EQ("3--3", text(dv, "three", 3));
    EXPECT_EQ("0--0", text(dv, "five", 7));

    t_object *view = newView();
    ASSERT_NE(nullptr, view);
    auto *c = static_cast<zov::toolkit::DataViewComponent *>(jdataview_componentforview(dv, view));
    ASSERT_NE(nullptr, c);
    // The component reports its sort column by id, so the name "two" is turned into its id before
    // comparing.
    EXPECT_EQ(jcolumn_getid(jdataview_getnamedcolumn(dv, gensym("two"))), c->getSortColumn());
    EXPECT_TRUE(c->getTable()->getHeader().isSortedForwards());
    // The component belongs to the view, so c must not be used after this.
    object_free(view);

    /* "addrow" goes to the first named section, the counter starting after row 3. */
    object_method(&x->d_box.b_ob, gensym("addrow"));
    EXPECT_EQ(3, jdataview_section_getnumrows(dv, jdataview_getnthsection(dv, 1)));
    EXPECT_EQ(row(4), jdataview_id2row(dv, jdataview_getnthsection(dv, 1), 2));
}

TEST_F(DataTestBoxes, RowTwoOfADataTestAlternatesBetweenEditableAndNot)
{
    auto *x = reinterpret_cast<t_jdatatest *>(makeBox("jdatatest"));
    ASSERT_NE(nullptr, x);
    t_object *dv = x->d_dataview;
    // Asking is what flips the answer, so every call counts and one more query in between would
    // upset the test. The first answer is kept because only the alternation is fixed, not which
    // value comes first.
    const long first = jdataview_getcelleditable(dv, gensym("one"), row(2));
    EXPECT_NE(first, jdataview_getcelleditable(dv, gensym("one"), row(2)));
    EXPECT_EQ(first, jdataview_getcelleditable(dv, gensym("one"), row(2)));
    EXPECT_EQ(1, jdataview_getcelleditable(dv, gensym("one"), row(1)));
    EXPECT_EQ(1, jdataview_getcelleditable(dv, gensym("one"), row(1)));
}

TEST_F(DataTestBoxes, AnFcbShowsItsGridAndASetCellInItsRow)
{
    t_fcb *x = newFcb();
    ASSERT_NE(nullptr, x);
    // A new grid holds 20 + row * column, both counted from 0. Reference 1 and "c 2" give 20 + 0 *
    // 2 = 20, and reference 10 and "c 9" give 20 + 9 * 9 = 101.
    EXPECT_EQ("20.00", text(x->f_dataview, "c 2", 1));
    EXPECT_EQ("101.00", text(x->f_dataview, "c 9", 10));
    // The message counts rows and columns from 0, so "1 2 7.5" lands in column "c 2" at row
    // reference 2, where 22 stood.
    send(&x->f_box.b_ob, "setcell", {longAtom(1), longAtom(2), floatAtom(7.5)});
    EXPECT_EQ("7.50", text(x->f_dataview, "c 2", 2));
    /* A value the view writes back as a float. */
    t_atom v = floatAtom(3.25);
    jdataview_setcellvalue(x->f_dataview, gensym("c 0"), row(1), 1, &v);
    EXPECT_EQ("3.25", text(x->f_dataview, "c 0", 1));
}

TEST_F(DataTestBoxes, AListOfACellSendsItOutAndSelectsItAlone)
{
    t_fcb *x = newFcb();
    ASSERT_NE(nullptr, x);
    t_jbox *sink = make(R"({"zovclass": "datatestsink"})");
    ASSERT_NE(nullptr, sink);
    ASSERT_NE(nullptr, connect(&x->f_box, 0, sink, 0));
    // Marks row 0, column 5 as selected by hand, so the list below has an older selection to
    // clear.
    x->f_selected[5] = 1;
    send(&x->f_box.b_ob, "list", {longAtom(0), longAtom(0)});
    EXPECT_EQ((std::vector<std::string>{"0 0 20.00"}), g_lists);
    EXPECT_EQ(1, x->f_selected[0]);
    EXPECT_EQ(0, x->f_selected[5]);
    t_jrgba selected{}, other{};
    object_method(&x->f_box.b_ob, gensym("getcellcolor"), gensym("c 0"), row(1), 0L, &selected);
    object_method(&x->f_box.b_ob, gensym("getcellcolor"), gensym("c 1"), row(1), 0L, &other);
    EXPECT_DOUBLE_EQ(0.67, selected.red);
    EXPECT_DOUBLE_EQ(0.9, other.red);
    EXPECT_DOUBLE_EQ(1.0, other.green);
}

TEST_F(DataTestBoxes, AnFcbGrowsAColumnAndARowKeepingItsValues)
{
    t_fcb *x = newFcb();
    ASSERT_NE(nullptr, x);
    object_method(&x->f_box.b_ob, gensym("addcolumn"));
    EXPECT_EQ(11, x->f_columns);
    EXPECT_NE(nullptr, jdataview_getnamedcolumn(x->f_dataview, gensym("c 10")));
    EXPECT_EQ("101.00", text(x->f_dataview, "c 9", 10));
    EXPECT_EQ("0.00", text(x->f_dataview, "c 10", 10));
    object_method(&x->f_box.b_ob, gensym("addrow"));
    EXPECT_EQ(11, x->f_rows);
    EXPECT_EQ(11, jdataview_getnumrows(x->f_dataview));
    EXPECT_EQ("0.00", text(x->f_dataview, "c 3", 11));
    // The value is still 20 + 9 * 3 = 47, though the wider rows move it from index 9 * 10 + 3 = 93
    // to 9 * 11 + 3 = 102. A plain copy of the old block would put it in another cell.
    EXPECT_EQ("47.00", text(x->f_dataview, "c 3", 10));
}

TEST_F(DataTestBoxes, ReallocatingKeepsTheCellsThatStayAndRefusesSizesWithoutCells)
{
    t_fcb *x = newFcb();
    ASSERT_NE(nullptr, x);
    x->f_selected[1 * 10 + 2] = 1;
    // The sizes are applied in turn to the same box, each starting from what the last one left.
    // The three refused ones (no rows, negative columns, 2^40 cells) must leave 3 by 4, and 5 by 6
    // then grows from there.
    struct Case {
        long rows, columns, expectRows, expectColumns;
    } cases[] = {{3, 4, 3, 4}, {0, 4, 3, 4}, {3, -1, 3, 4}, {1L << 20, 1L << 20, 3, 4}, {5, 6, 5, 6}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.rows) + "x" + std::to_string(k.columns));
        fcb_reallocate(x, k.rows, k.columns);
        EXPECT_EQ(k.expectRows, x->f_rows);
        EXPECT_EQ(k.expectColumns, x->f_columns);
        // The index uses the current width, so the cell at row 1, column 2 is looked up at 6 while
        // there are 4 columns and at 8 while there are 6. Its value stays 20 + 1 * 2 = 22.
        EXPECT_EQ(22.0, x->f_values[1 * x->f_columns + 2]);
        EXPECT_EQ(1, x->f_selected[1 * x->f_columns + 2]);
    }
    // The last cell of the 5 by 6 grid, new since the growth, must be zero and not leftover
    // memory.
    EXPECT_EQ(0.0, x->f_values[4 * 6 + 5]);
}

TEST_F(DataTestBoxes, MessagesNamingNoCellOrCarryingNoNumberChangeNothing)
{
    t_fcb *x = newFcb();
    ASSERT_NE(nullptr, x);
    t_jbox *sink = make(R"({"zovclass": "datatestsink"})");
    ASSERT_NE(nullptr, connect(&x->f_box, 0, sink, 0));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The indices tried are one past the end, negative, NaN and fractional, the values NaN and
    // infinite, and two entries are too short for "setcell".
    const std::vector<std::vector<t_atom>> setcells = {
        {longAtom(10), longAtom(0), floatAtom(1)}, {longAtom(0), longAtom(10), floatAtom(1)}, {longAtom(-1), longAtom(0), floatAtom(1)}, {floatAtom(nan), longAtom(0), floatAtom(1)},
        {longAtom(0), longAtom(0), floatAtom(nan)}, {longAtom(0), longAtom(0), floatAtom(std::numeric_limits<double>::infinity())},
        {floatAtom(0.5), longAtom(0), floatAtom(1)}, {longAtom(0), longAtom(0)}, {},
    };
    // Each entry goes out under both selectors. Only the two-atom "0 0" makes a proper list, so
    // one output is expected from the whole loop, and the selection it makes leaves the values
    // alone.
    for (const auto &atoms : setcells) {
        send(&x->f_box.b_ob, "setcell", atoms);
        send(&x->f_box.b_ob, "list", atoms);
    }
    send(&x->f_box.b_ob, "list", {longAtom(99), longAtom(0)});
    send(&x->f_box.b_ob, "list", {longAtom(0)});
    EXPECT_EQ((std::vector<std::string>{"0 0 20.00"}), g_lists); /* the one "list 0 0" above */
    // The whole grid is compared with its starting formula, so a write that landed in a wrong cell
    // is found too.
    for (long r = 0; r < 10; ++r)
        for (long c = 0; c < 10; ++c)
            ASSERT_EQ(20.0 + r * c, x->f_values[r * 10 + c]) << r << " " << c;
    /* A value the view writes that is no float or not finite is not taken. */
    t_atom v = floatAtom(nan);
    jdataview_setcellvalue(x->f_dataview, gensym("c 0"), row(1), 1, &v);
    t_atom l = longAtom(4);
    jdataview_setcellvalue(x->f_dataview, gensym("c 0"), row(1), 1, &l);
    jdataview_setcellvalue(x->f_dataview, gensym("c 0"), row(11), 1, &v);
    EXPECT_EQ("20.00", text(x->f_dataview, "c 0", 1));
}

} // namespace datatesttest

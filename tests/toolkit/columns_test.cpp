/* The data view's columns: defaults and process-wide ids, lookups, the setters that tell the
   components only on a change, check-box columns, and the width dictionary saved from a view's
   header and restored in both its forms. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "data/datastartup.h"
#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/obexinit.h"
#include "object/registration.h"
#include "data/jsonreader.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "shownview.h"
#include "xserver.h"

namespace columnstest {
namespace {

// The tests call the table's column functions on a data view with two columns, a and b, and check
// the getters, the lookups, the saved width dictionary or the names of the messages a shown
// component received. The fixture begins without a component; a test that needs one starts the
// display and then calls show(). TearDown drops that view before it frees the table the view was
// built on.
class Columns : public ::testing::Test {
protected:
    void SetUp() override
    {
        zovtest::registerShownViewClasses();
        dv = jdataview_new();
        a = jdataview_addcolumn(dv, gensym("a"), nullptr, 0);
        b = jdataview_addcolumn(dv, gensym("b"), nullptr, 0);
    }
    void TearDown() override
    {
        shown.reset();
        object_free(dv);
    }
    /* A patcher view showing the table; its component tells what it hears. */
    zov::toolkit::DataViewComponent *show()
    {
        shown = std::make_unique<zovtest::ShownView>(dv, 300, 200);
        return shown->component();
    }
    std::vector<std::string> take() { return shown->take(); }
    // Saves the widths and lists them in the dictionary's own key order, so a comparison checks
    // the order of the columns as well as their widths.
    std::vector<std::pair<std::string, long>> saved()
    {
        t_dictionary *d = nullptr;
        jdataview_savecolumnwidths(dv, &d);
        std::vector<std::pair<std::string, long>> out;
        long count = 0;
        t_symbol **keys = nullptr;
        if (d && dictionary_getkeys_ordered(d, &count, &keys) == ZOV_ERR_NONE)
            for (long i = 0; i < count; ++i) {
                // Preset to a width that no test expects, so a failed read cannot pass for a saved
                // 0, which stands for a hidden column.
                t_atom_long w = -1;
                EXPECT_EQ(ZOV_ERR_NONE, dictionary_getlong(d, keys[i], &w)) << keys[i]->s_name;
                out.emplace_back(keys[i]->s_name, static_cast<long>(w));
            }
        sysmem_freeptr(keys);
        if (d)
            object_free(d);
        return out;
    }
    t_object *dv = nullptr;
    t_object *a = nullptr;
    t_object *b = nullptr;
    std::unique_ptr<zovtest::ShownView> shown;
};

TEST_F(Columns, ANewColumnHasTheDefaultsAndAnIdNoOtherColumnHad)
{
    EXPECT_EQ(50, jcolumn_getwidth(a));
    EXPECT_EQ(50, jcolumn_getminwidth(a));
    EXPECT_EQ(100, jcolumn_getmaxwidth(a));
    EXPECT_EQ(1, jcolumn_getsortable(a));
    EXPECT_EQ(1, jcolumn_getdraggable(a));
    EXPECT_EQ(0, jcolumn_gethideable(a));
    EXPECT_EQ(1, jcolumn_getvisible(a));
    EXPECT_EQ(1, jcolumn_getsortforwards(a));
    EXPECT_EQ(0, jcolumn_getcomponent(a));
    EXPECT_EQ(0, jcolumn_getnumeric(a));
    EXPECT_EQ(nullptr, jcolumn_getreference(a));

    t_object *other = jdataview_new();
    t_object *c = jdataview_addcolumn(other, gensym("a"), nullptr, 0);
    // Ids keep rising across tables: c belongs to another table and shares its name with a, yet
    // its id is above b's. A lookup by id still stays within one table, so dv does not find c.
    EXPECT_GT(jcolumn_getid(b), jcolumn_getid(a));
    EXPECT_GT(jcolumn_getid(c), jcolumn_getid(b));
    EXPECT_EQ(c, jdataview_id2column(other, jcolumn_getid(c)));
    EXPECT_EQ(nullptr, jdataview_id2column(dv, jcolumn_getid(c)));
    // TearDown frees dv alone, so this second table has to be freed here.
    object_free(other);
}

TEST_F(Columns, LookupsByNameIndexAndPlace)
{
    // The third argument names the column to stand before. "first" therefore goes ahead of a,
    // while a null or an unknown name, as for "last", puts the new column at the end.
    t_object *first = jdataview_addcolumn(dv, gensym("first"), gensym("a"), 0);
    t_object *last = jdataview_addcolumn(dv, gensym("last"), gensym("nosuch"), 0);
    t_object *hidden = jdataview_addcolumn_hidden(dv, gensym("hidden"), nullptr, 0);
    EXPECT_EQ(0, jcolumn_getvisible(hidden));
    EXPECT_EQ(5, jdataview_getnumcolumns(dv));
    const t_object *order[] = {first, a, b, last, hidden};
    for (long i = 0; i < 5; ++i)
        EXPECT_EQ(order[i], jdataview_getnthcolumn(dv, i)) << i;
    // An index past either end gives null; with five columns the valid ones are 0 to 4.
    EXPECT_EQ(nullptr, jdataview_getnthcolumn(dv, 5));
    EXPECT_EQ(nullptr, jdataview_getnthcolumn(dv, -1));
    EXPECT_EQ(3, jdataview_colname2index(dv, gensym("last")));
    EXPECT_EQ(-1, jdataview_colname2index(dv, gensym("nosuch")));
    EXPECT_EQ(-1, jdataview_colname2id(dv, gensym("nosuch")));
    EXPECT_EQ(gensym("a"), jcolumn_getinsertbefore(first));

    jdataview_deletecolumn(dv, a);
    EXPECT_EQ(4, jdataview_getnumcolumns(dv));
    EXPECT_EQ(nullptr, jdataview_getnamedcolumn(dv, gensym("a")));
    // The order is now first, b, last, hidden, so b has moved up from index 2 to 1.
    EXPECT_EQ(b, jdataview_getnthcolumn(dv, 1));
    jdataview_deletecolumn(dv, a); /* a second time: no longer the view's */
    EXPECT_EQ(4, jdataview_getnumcolumns(dv));
}

TEST_F(Columns, ACheckBoxColumnSortsByItsValue)
{
    // One call sets both the component flag and the numeric flag, and a null symbol clears both
    // again.
    jcolumn_setcheckbox(a, gensym("ticked"));
    EXPECT_EQ(1, jcolumn_getcomponent(a));
    EXPECT_EQ(1, jcolumn_getnumeric(a));
    jcolumn_setcheckbox(a, nullptr);
    EXPECT_EQ(0, jcolumn_getcomponent(a));
    EXPECT_EQ(0, jcolumn_getnumeric(a));
    int mark = 0;
    jcolumn_setreference(b, &mark);
    EXPECT_EQ(&mark, jcolumn_getreference(b));
}

/* Setters tell the components only when the value changes (flags: their truth value). */
TEST_F(Columns, SettersTellTheComponentsOnlyOnAChange)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    ASSERT_NE(nullptr, show());
    // Discards what was reported while the view was being set up, so the first case is compared
    // with its own messages alone.
    take();
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas cannot capture anything and work on the column
        // they are given.
        void (*act)(t_object *);
        std::vector<std::string> heard;
    };
    // The cases run in this order on the same column, and each starts from what the one before
    // left. The width is 70 when 500 is set, which is clamped to the default maximum of 100 and
    // reported; 900 is clamped to 100 as well and changes nothing. Flags compare by truth, so
    // hideable 3 and then 1 is one change, while visible 0 and then 7 is two.
    const Case cases[] = {
        {"same width", [](t_object *c) { jcolumn_setwidth(c, 50); }, {}},
        {"new width", [](t_object *c) { jcolumn_setwidth(c, 70); }, {"columnwidthchanged"}},
        {"width clamped to the same", [](t_object *c) { jcolumn_setwidth(c, 500); jcolumn_setwidth(c, 900); },
         {"columnwidthchanged"}},
        {"same minimum", [](t_object *c) { jcolumn_setminwidth(c, 50); }, {}},
        {"new maximum", [](t_object *c) { jcolumn_setmaxwidth(c, 300); }, {"columnminmaxchanged"}},
        {"sortable 5 on sortable", [](t_object *c) { jcolumn_setsortable(c, 5); }, {}},
        {"not sortable", [](t_object *c) { jcolumn_setsortable(c, 0); }, {"sortablechanged"}},
        {"draggable 2 on draggable", [](t_object *c) { jcolumn_setdraggable(c, 2); }, {}},
        {"hideable", [](t_object *c) { jcolumn_sethideable(c, 3); jcolumn_sethideable(c, 1); }, {"hideablechanged"}},
        {"visible on visible", [](t_object *c) { jcolumn_setvisible(c, 1); }, {}},
        {"hidden, then shown", [](t_object *c) { jcolumn_setvisible(c, 0); jcolumn_setvisible(c, 7); },
         {"visibilitychanged", "visibilitychanged"}},
        {"same label", [](t_object *c) { jcolumn_setlabel(c, jcolumn_getlabel(c)); }, {}},
        {"new label", [](t_object *c) { jcolumn_setlabel(c, gensym("A")); }, {"columnnamechanged"}},
        {"any notification", [](t_object *c) { jcolumn_update(c, gensym("whatever")); }, {"whatever"}},
    };
    for (const Case &c : cases) {
        c.act(a);
        EXPECT_EQ(c.heard, take()) << c.what;
    }
    jdataview_addcolumn_hidden(dv, gensym("late"), nullptr, 0);
    EXPECT_EQ(std::vector<std::string>{"columnadded_hidden"}, take());
    jdataview_deletecolumn(dv, b);
    EXPECT_EQ(std::vector<std::string>{"columndeleted"}, take());
}

/* Without a component the columns' own widths are saved, 0 for a hidden one; restoring hides
   a zero and shows a number at its width, for hideable columns only. */
TEST_F(Columns, WidthsSavedAndRestoredWithoutAComponent)
{
    // Restoring may hide or show a but not b, which keeps the default of not hideable. The setter
    // used on b below does not look at that flag.
    jcolumn_sethideable(a, 1);
    // Raised from the default of 100, so that 120 can be restored as it is and 9999 is cut to 400.
    jcolumn_setmaxwidth(a, 400);
    jcolumn_setwidth(a, 80);
    jcolumn_setvisible(b, 0);
    EXPECT_EQ((std::vector<std::pair<std::string, long>>{{"a", 80}, {"b", 0}}), saved());

    struct Case {
        const char *json;
        long aWidth;
        long aVisible;
        long bVisible;
    };
    // Column state carries over from row to row. The first row hides a but leaves its width at 80,
    // the second shows it again at 120, and the rows with wrong types must leave the width and
    // visibility reached so far.
    const Case cases[] = {
        {R"({"a": 0, "b": 90})", 80, 0, 0},          /* b is not hideable: stays hidden */
        {R"({"a": 120})", 120, 1, 0},
        {R"({"a": 9999})", 400, 1, 0},               /* clamped to the maximum */
        {R"({"a": "wide", "b": [1, 2]})", 400, 1, 0}, /* wrong types skipped */
        {R"({"a": {"width": 60, "visible": 0}})", 60, 0, 0}, /* the older form */
        {R"({"a": {"width": 90, "visible": 1}, "nosuch": 4})", 90, 1, 0},
        {R"({"a": {"width": "x"}})", 90, 1, 0},
    };
    for (const Case &c : cases) {
        t_dictionary *d = dictionary_fromjson(c.json);
        ASSERT_NE(nullptr, d) << c.json;
        jdataview_restorecolumnwidths(dv, d);
        // Freed straight after restoring and before the checks, so the columns may not depend on
        // the dictionary any longer.
        object_free(d);
        EXPECT_EQ(c.aWidth, jcolumn_getwidth(a)) << c.json;
        EXPECT_EQ(c.aVisible, jcolumn_getvisible(a)) << c.json;
        EXPECT_EQ(c.bVisible, jcolumn_getvisible(b)) << c.json;
    }

    t_dictionary *d = dictionary_new();
    // JSON has no way to write NaN, so this dictionary is built by hand. The value has to be
    // skipped, leaving a visible at 90 as the last row left it.
    dictionary_appendfloat(d, gensym("a"), std::numeric_limits<double>::quiet_NaN());
    jdataview_restorecolumnwidths(dv, d);
    object_free(d);
    EXPECT_EQ(90, jcolumn_getwidth(a));
    EXPECT_EQ(1, jcolumn_getvisible(a));
}

/* With a component, the order is its header's, as the user dragged it. */
TEST_F(Columns, WithAComponentTheHeaderOrderRules)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    t_object *c = jdataview_addcolumn(dv, gensym("c"), nullptr, 0);
    jcolumn_sethideable(c, 1);
    // A hidden column must still keep its place in the order and be saved, with 0 for its width.
    jcolumn_setvisible(c, 0);
    zov::toolkit::DataViewComponent *component = show();
    ASSERT_NE(nullptr, component);
    ASSERT_NE(nullptr, component->getTable());
    // The header knows the columns by their ids, so the id is passed here and not an index. Moving
    // b to the front turns a, b, c into b, a, c, and the table's own lookups by place must follow.
    component->getTable()->getHeader().moveColumn(static_cast<int>(jcolumn_getid(b)), 0);
    EXPECT_EQ(b, jdataview_getnthcolumn(dv, 0));
    EXPECT_EQ(a, jdataview_getnthcolumn(dv, 1));
    EXPECT_EQ(c, jdataview_getnthcolumn(dv, 2));
    EXPECT_EQ((std::vector<std::pair<std::string, long>>{{"b", 50}, {"a", 50}, {"c", 0}}), saved());
}

} // namespace
} // namespace columnstest

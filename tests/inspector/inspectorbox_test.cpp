/* The inspector box over boxes of a patcher: its rows and cell answers, value edits as one
   undoable transaction, the row tools, renaming, freed objects, the views and their filters,
   the row order, and notifications from another thread. */
#include "inspectortest.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "editing/controller.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "panels/inspector/attributeinspection.h"
#include "panels/inspector/inspectorbox.h"
#include "panels/inspector/inspectorinternal.h"
#include "panels/inspector/tabmemory.h"
#include "toolkit/dataview/dataview.h"

using namespace zovtest;

namespace {

// Helpers that work the table through its data view calls and messages, so a test exercises the
// path a user's edit takes. A row reference is the pointer to the row's attribute editor, and the
// tests cast between the two freely.
class InspectorBox : public InspectorTest {
protected:
    // All boxes sit at x 0, so a test that needs two gives the second its own y. The result is the
    // box's object header, which the attribute calls take.
    t_object *box(const char *cls, double y = 0) { return &makeAt(cls, 0, y)->b_ob; }
    /* An inspector over the objects, placed in the test's patcher. */
    t_jinspector *inspect(std::vector<t_object *> objects, bool boxtarget = true)
    {
        std::string json = R"({"zovclass": "inspector", "patching_rect": [300, 0, 200, 200], "boxtarget": )";
        json += boxtarget ? "1" : "0";
        json += R"(, "inspectees": [)";
        // The inspected objects go into the JSON as decimal addresses, so they must be alive when
        // the box is made.
        for (size_t i = 0; i < objects.size(); i++)
            json += (i ? ", " : "") + std::to_string(reinterpret_cast<t_ptr_int>(objects[i]));
        json += "]}";
        return reinterpret_cast<t_jinspector *>(make(json));
    }
    // Gives null when no row has the name, which tests use to check that an attribute is not
    // shown.
    static t_rowref row(t_jinspector *x, const char *name)
    {
        return reinterpret_cast<t_rowref>(zov::inspector::findRow(x, gensym(name)));
    }
    static std::string text(t_jinspector *x, const char *column, const char *name)
    {
        // The buffer starts empty, so a call that writes nothing reads as an empty string.
        char buffer[512] = "";
        object_method(x, gensym("getcelltext"), gensym(column), row(x, name), buffer, 512L);
        return buffer;
    }
    /* A drag over a value cell: the begin, the steps, the end, as the data view sends them. */
    static void drag(t_jinspector *x, const char *name, std::vector<t_atom_long> steps)
    {
        // The row is looked up once and used for the begin, the steps and the end, so it has to
        // stay valid while its value is being set.
        t_rowref r = row(x, name);
        jdataview_begincellchange(x->dv, gensym("value"), r);
        for (t_atom_long v : steps) {
            t_atom a = zov::longAtom(v);
            jdataview_setcellvalue(x->dv, gensym("value"), r, 1, &a);
        }
        jdataview_endcellchange(x->dv, gensym("value"), r);
    }
    // Counts by undoing, so afterwards the edits are taken back and the undo stack is empty.
    // Checks on the edited values or on the top undo name must come before it. The limit of 1000
    // ends the loop if an undo never uses up its step.
    static long undoSteps(t_object *controller)
    {
        long n = 0;
        while (jpatchercontroller_canundo(controller) && n < 1000) {
            jpatchercontroller_undo(controller);
            n++;
        }
        return n;
    }
};

TEST_F(InspectorBox, WithoutInspecteesNoBoxIsMade)
{
    t_jbox *none = make(R"({"zovclass": "inspector", "patching_rect": [0, 0, 200, 200]})");
    // Either answer will do: no box at all, or a box of some other class standing in its place.
    EXPECT_TRUE(!none || object_classname(&none->b_ob) != gensym("inspector"));
    t_jinspector *fromFile = reinterpret_cast<t_jinspector *>(
        make(R"({"zovclass": "inspector", "patching_rect": [0, 0, 200, 200], "inspectees": [305419896]})"));
    ASSERT_NE(fromFile, nullptr) << "an address from a file names nothing, but the key is there";
    EXPECT_EQ(objectlist_count(fromFile->inspectees), 0);
    EXPECT_EQ(jdataview_getnumrows(fromFile->dv), 0);
}

TEST_F(InspectorBox, CellsShowTheFirstObjectsLabelsAndValues)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    // The objects get different values, so the cell text shows which of them was read: 12 belongs
    // to the first.
    object_attr_setlong(a, gensym("size"), 12);
    t_jinspector *x = inspect({a, b});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(text(x, "name", "size"), "Dial Size");
    EXPECT_EQ(text(x, "value", "size"), "12");
    EXPECT_EQ(text(x, "attrname", "size"), "size");
    EXPECT_EQ(row(x, "uniq"), nullptr) << "unique attributes are not shown for two objects";
    EXPECT_GT(jdataview_getnumrows(x->dv), 0);

    object_attr_setlong(b, gensym("size"), 5);
    // Only the second object is frozen, at 5, and its frozen value still joins the shared row's
    // label in braces. The value column goes on following the first object. Unfreezing through the
    // list takes the braces away again.
    ASSERT_EQ(object_attr_freeze(b, gensym("size"), 1), ZOV_ERR_NONE);
    EXPECT_EQ(text(x, "name", "size"), "Dial Size {5}");
    objectlist_freeze(x->inspectees, gensym("size"), 0);
    EXPECT_EQ(text(x, "name", "size"), "Dial Size");

    t_atom none = zov::longAtom(0);
    object_addattr_atoms(a, "_secretish", gensym("long"), 0, 1, &none);
    object_addattr_atoms(b, "_secretish", gensym("long"), 0, 1, &none);
    // A second inspector is made once both objects have the new attribute, so its rows are built
    // with it present. The row is still found by its real name; only the text of the cell is
    // masked.
    t_jinspector *again = inspect({a, b});
    EXPECT_EQ(text(again, "attrname", "_secretish"), "(hidden)");
}

TEST_F(InspectorBox, EachEditorTypeHasItsCellKind)
{
    t_object *a = box(kDial);
    t_jinspector *x = inspect({a});
    struct Case {
        const char *name;
        long kind, options;
    } cases[] = {
        {"size", 2, 512}, {"level", 2, 256}, {"mode", 5, 8}, {"hidden", 1, 0}, {"pair", 2, 0},
    };
    for (const Case &c : cases) {
        // Starting at -1 proves that the call writes the options even when they are 0, as for
        // hidden and pair.
        long options = -1;
        t_symbol *name = nullptr;
        EXPECT_EQ(jdataview_getcellcomponent(x->dv, gensym("value"), row(x, c.name), &options, &name), c.kind) << c.name;
        EXPECT_EQ(options, c.options) << c.name;
        EXPECT_EQ(name, gensym(c.name));
    }
    object_attr_setdisabled(a, gensym("size"), 1);
    long options = 0;
    jdataview_getcellcomponent(x->dv, gensym("value"), row(x, "size"), &options, nullptr);
    // The disabled bit is added to the cell's usual options instead of replacing them: 512 + 4096
    // = 4608.
    EXPECT_EQ(options, 512 + 0x1000) << "a disabled attribute's cell is disabled";
}

TEST_F(InspectorBox, AMenuCellListsTheItemsWithTheirFlagsAndTheCurrentOne)
{
    t_object *a = box(kDial);
    object_attr_setsym(a, gensym("mode"), gensym("high"));
    t_jinspector *x = inspect({a});
    // The count goes in as the room in the items array, 512, and comes back as the number of
    // items, 3. The current index starts at -2 so that an unwritten answer cannot pass for the
    // expected 2.
    long count = 512, current = -2;
    t_atom items[512];
    char *enabled = nullptr;
    jdataview_getcellmenu(x->dv, gensym("value"), row(x, "mode"), &count, items, &enabled, &current);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(atom_getsym(items + 2), gensym("high"));
    EXPECT_EQ(current, 2);
    ASSERT_NE(enabled, nullptr);
    EXPECT_EQ(enabled[0], 1);
    // The second item's flag switches it off. The third has no flag of its own and counts as
    // enabled.
    EXPECT_EQ(enabled[1], 0);
    EXPECT_EQ(enabled[2], 1) << "past a short list of flags, items are enabled";
    // The flags array is allocated by the call and belongs to the caller, who must free it.
    sysmem_freeptr(enabled);
}

TEST_F(InspectorBox, ADragOverTwoBoxesIsOneUndoStepThatRestoresBoth)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    // Different starting values make the undo prove that it puts back each box's own value, not
    // one value for both.
    object_attr_setlong(a, gensym("size"), 1);
    object_attr_setlong(b, gensym("size"), 2);
    t_jinspector *x = inspect({a, b});
    std::vector<t_atom_long> steps;
    // A hundred steps, 10 to 109, so one undo step at the end shows that they were joined and not
    // recorded one by one.
    for (t_atom_long v = 10; v < 110; v++)
        steps.push_back(v);
    drag(x, "size", steps);
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 109);
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 109);
    // The count of open changes must be back at zero, or the inspector would still think a drag
    // was under way.
    EXPECT_EQ(x->changing, 0);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "attrchange");
    EXPECT_EQ(text(x, "value", "size"), "109") << "the row reads the new value";
    // This takes the drag back as it counts, so it comes after the checks for 109 and before those
    // for 1 and 2.
    EXPECT_EQ(undoSteps(controller()), 1);
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 1);
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 2);

    /* An end without a begin ends nothing. */
    jdataview_endcellchange(x->dv, gensym("value"), row(x, "size"));
    // The stray end must neither open a transaction nor leave one open.
    EXPECT_FALSE(jpatchercontroller_insidetransaction(controller()));
}

TEST_F(InspectorBox, APatcherInspectedAloneEditsAsAPatcherAttributeChange)
{
    t_object *p = reinterpret_cast<t_object *>(patcher);
    // The box target is off here, yet the edit can still be undone, because the inspected object
    // is the patcher itself. For a box inspected this way a set makes no undo step.
    t_jinspector *x = inspect({p}, false);
    ASSERT_NE(row(x, "gridonopen"), nullptr);
    drag(x, "gridonopen", {1});
    EXPECT_EQ(object_attr_getlong(p, gensym("gridonopen")), 1);
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "patcherattrchange");
    EXPECT_EQ(undoSteps(controller()), 1);
    EXPECT_EQ(object_attr_getlong(p, gensym("gridonopen")), 0);
}

TEST_F(InspectorBox, RevertIsForSingleObjectRowsThatChanged)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    // Set before the inspector exists, so 3 is the value the row holds for reverting.
    object_attr_setlong(a, gensym("size"), 3);
    t_jinspector *single = inspect({a});
    t_attreditor *r = zov::inspector::findRow(single, gensym("size"));
    EXPECT_FALSE(attreditor_changed(r));
    drag(single, "size", {8});
    EXPECT_TRUE(attreditor_changed(r));
    // The revert is an edit of its own: it puts 3 back over 8 and adds an undo step after that of
    // the drag.
    jinspector_tool_revert(single, nullptr, r);
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 3);

    t_jinspector *both = inspect({a, b});
    t_attreditor *shared = zov::inspector::findRow(both, gensym("size"));
    // A row shared by two objects keeps no revert value, since each object could need a different
    // one.
    EXPECT_EQ(shared->revertcount, 0);
    // Undoing the revert gives 8 and undoing the drag gives 3 again, two steps in all, which
    // leaves the stack empty before the next call.
    const long before = undoSteps(controller());
    jinspector_tool_revert(both, nullptr, shared); /* no revert value: nothing */
    EXPECT_EQ(before, 2); /* the drag, the revert and nothing else */
}

TEST_F(InspectorBox, RenamingAnInstanceAttributeKeepsItsValueAndRow)
{
    t_object *a = box(kDial);
    t_jinspector *x = inspect({a});
    jinspector_tool_addinstance(x, nullptr, nullptr);
    // The first attribute added gets the number 1 in its name.
    t_attreditor *added = zov::inspector::findRow(x, gensym("untitled_attr_1"));
    ASSERT_NE(added, nullptr);
    t_atom v = zov::symbolAtom(gensym("kept"));
    // The value is set under the first name, so finding it later under volume shows that a rename
    // carries the value along.
    object_attr_setvalueof(a, gensym("untitled_attr_1"), 1, &v);
    long kind = jdataview_getcellcomponent(x->dv, gensym("name"), reinterpret_cast<t_rowref>(added), nullptr, nullptr);
    EXPECT_EQ(kind, 2) << "an instance attribute's name is editable";
    EXPECT_EQ(jdataview_getcellcomponent(x->dv, gensym("name"), row(x, "size"), nullptr, nullptr), 0);

    // An empty name, the name of another attribute and the row's present name are all refused. The
    // accepted name comes last because it changes the row that the earlier cases rely on.
    struct Case {
        const char *to;
        bool renamed;
    } cases[] = {{"", false}, {"size", false}, {"untitled_attr_1", false}, {"volume", true}};
    for (const Case &c : cases) {
        t_symbol *before = added->name;
        t_atom name = zov::symbolAtom(gensym(c.to));
        jdataview_setcellvalue(x->dv, gensym("name"), reinterpret_cast<t_rowref>(added), 1, &name);
        // A rename counts only if the row has the new name and did not have it before. For
        // untitled_attr_1 the first half is true and the second false, so the result is false, as
        // expected.
        EXPECT_EQ(added->name == gensym(c.to) && before != gensym(c.to), c.renamed) << c.to;
    }
    // The row is renamed in place: the same editor answers to the new name, so references to it
    // stay good.
    EXPECT_EQ(zov::inspector::findRow(x, gensym("volume")), added);
    EXPECT_EQ(zov::inspector::findRow(x, gensym("untitled_attr_1")), nullptr);
    EXPECT_EQ(object_attr_getsym(a, gensym("volume")), gensym("kept"));
    EXPECT_EQ(object_attr_get(a, gensym("untitled_attr_1")), nullptr);
    EXPECT_NE(zov::inspector::findRow(x, gensym("size")), nullptr) << "no other row was dropped";
}

TEST_F(InspectorBox, DeletingAnInspectedBoxEmptiesTheTableAtOnce)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_jinspector *x = inspect({a, b});
    ASSERT_GT(jdataview_getnumrows(x->dv), 0);
    object_free(b);
    // No queue is run between the free and this check, so the rows have to go during the free
    // itself. The whole table empties although the first box is still alive and stays in the list.
    EXPECT_EQ(jdataview_getnumrows(x->dv), 0);
    EXPECT_EQ(objectlist_count(x->inspectees), 1);
    EXPECT_FALSE(objectlist_contains(x->inspectees, b));
}

TEST_F(InspectorBox, FewObjectAttributesMakeBasicOnesOfTheCommonBoxAttributes)
{
    // The slider has few attributes of its own, so common box attributes such as hidden and
    // annotation are made basic beside them. patching_rect is a box attribute too, but not one of
    // those.
    t_jinspector *slider = inspect({box(kSlider)});
    for (const char *name : {"level", "uniq", "hidden", "varname", "annotation"})
        EXPECT_TRUE(zov::inspector::findRow(slider, gensym(name))->basic) << name;
    EXPECT_FALSE(zov::inspector::findRow(slider, gensym("patching_rect"))->basic);

    /* The dial marks "size" basic and "varname" always is: three more of its own make five, in
       name order, and no other box attribute. */
    t_jinspector *dial = inspect({box(kDial, 40)});
    for (const char *name : {"size", "varname", "level", "mode", "pair"})
        EXPECT_TRUE(zov::inspector::findRow(dial, gensym(name))->basic) << name;
    // The first three of these are the dial's own but come after pair in name order, when the five
    // places are already taken. hidden is a box attribute, and the dial needs none to fill up.
    for (const char *name : {"param_range", "parameter_enable", "uniq", "hidden"})
        EXPECT_FALSE(zov::inspector::findRow(dial, gensym(name))->basic) << name;
}

TEST_F(InspectorBox, ViewsShowWhatTheirFiltersAccept)
{
    t_object *a = box(kDial);
    t_jinspector *x = inspect({a});
    // A filter only changes the visible mark. The row itself must exist, since the lookup's result
    // is used without a null check.
    auto shown = [&](const char *name) { return zov::inspector::findRow(x, gensym(name))->visible != 0; };
    jinspector_selectview(x, 0);
    EXPECT_TRUE(shown("size"));
    EXPECT_FALSE(shown("hidden"));
    // Choosing a view also stores its name as the tab of the inspected class, so each choice below
    // is checked both in the rows and in that memory.
    EXPECT_EQ(zov::inspector::classTab(gensym(kDial)), jinspector_viewname(x, 0));
    jinspector_selectview(x, 3);
    EXPECT_TRUE(shown("hidden"));
    EXPECT_FALSE(shown("param_range")) << "a parameter setting while parameter mode is off";
    EXPECT_EQ(zov::inspector::classTab(gensym(kDial)), zov::inspector::allViewName());
    // An index on either side of the views is accepted as a choice but shows no rows at all.
    for (long index : {-1L, 99L}) {
        jinspector_selectview(x, index);
        EXPECT_EQ(jdataview_getnumrows(x->dv), 0) << index;
    }
    jinspector_selectcategory(x, gensym("Appearance"));
    EXPECT_TRUE(shown("hidden"));
    EXPECT_FALSE(shown("size")) << "its category is its class";
    // For a category the name of the category is remembered, not that of the view which shows it.
    EXPECT_EQ(zov::inspector::classTab(gensym(kDial)), gensym("Appearance"));
    jinspector_selectview(x, 4);
    EXPECT_EQ(zov::inspector::classTab(gensym(kDial)), gensym("Appearance")) << "the category view is not remembered";
}

TEST_F(InspectorBox, TheTextFilterFindsNamesAndLabelsInAnyCase)
{
    t_jinspector *x = inspect({box(kDial)});
    t_attreditor *size = zov::inspector::findRow(x, gensym("size"));
    struct Case {
        const char *filter;
        bool accepted;
    } cases[] = {{"", true}, {"siz", true}, {"Dial", true}, {"DIAL S", true}, {"dial s", true}, {"zzz", false}};
    for (const Case &c : cases) {
        // The filter is called directly on one row and reads its text from the inspector, so
        // setting the field is enough. "DIAL S" can match only the label, Dial Size, because the
        // attribute's name has no such text.
        x->filtertext = gensym(c.filter);
        EXPECT_EQ(jinspector_textfilter(size) != 0, c.accepted) << c.filter;
    }
}

TEST_F(InspectorBox, RowsSortByOrderThenLabel)
{
    t_object *a = box(kDial);
    t_jinspector *x = inspect({a});
    const char *names[] = {"size", "level", "mode", "pair", "uniq", "param_range"};
    const t_atom_long orders[] = {2, 1, 0, 0, -1, -2};
    for (int i = 0; i < 6; i++) {
        t_atom o = zov::longAtom(orders[i]);
        // The order is an attribute of the attribute, set on this one object. Positive orders come
        // first, rising, then those with 0, then the negative ones, with -1 before -2.
        object_attr_addattr_atoms(a, names[i], "order", gensym("long"), 0, 1, &o);
    }
    /* Expected: 1 (level), 2 (size), the unordered by label (mode, pair), -1 (uniq), -2. */
    const char *expected[] = {"level", "size", "mode", "pair", "uniq", "param_range"};
    attreditor_sortdata(nullptr);
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 6; k++) {
            t_attreditor *ra = zov::inspector::findRow(x, gensym(expected[i]));
            t_attreditor *rb = zov::inspector::findRow(x, gensym(expected[k]));
            // Each pair is compared both ways round, and each row with itself. i < k is false for
            // equal indexes, so the comparison must be strict, as a sort needs.
            EXPECT_EQ(attreditor_sort(ra, rb) != 0, i < k) << expected[i] << " before " << expected[k];
        }
}

TEST_F(InspectorBox, ChangesFromAnotherThreadReachTheRowOnTheMainThread)
{
    t_object *a = box(kDial);
    t_jinspector *x = inspect({a});
    // The size row has to be shown, as the last check expects it to be visible after the updates.
    jinspector_selectview(x, 3);
    std::thread setter([a] {
        for (t_atom_long i = 1; i <= 1000; i++)
            object_attr_setlong(a, gensym("size"), i);
    });
    // Joining first means that all thousand sets are done before the queues run here on the main
    // thread, so the row must end at the last value, 1000.
    setter.join();
    runQueues();
    EXPECT_EQ(text(x, "value", "size"), "1000");
    EXPECT_TRUE(zov::inspector::findRow(x, gensym("size"))->visible);
}

} // namespace

namespace {

/* An owner's client: the inspector box tells its single-object owner of each value set, which
   passes the news to whoever is attached to it (the inspected object in a window). */
struct ChangeHearer {
    // The object header has to be the first member, because the kernel's calls treat a pointer to
    // this struct as a pointer to an object.
    t_object ob;
    t_symbol *last;
    long heard;
};
// Kept between runs of the test, so the class is made and registered just once in a process.
t_class *g_hearerClass = nullptr;

void hearerNotify(ChangeHearer *x, t_symbol *, t_symbol *msg, void *, void *data)
{
    // Other notifications can arrive through the same method and are passed over. For this one the
    // data is the symbol of the attribute that was set.
    if (msg == gensym("inspectorchange")) {
        x->last = static_cast<t_symbol *>(data);
        x->heard++;
    }
}

TEST_F(InspectorBox, WithoutBoxTargetASetGoesStraightToTheObjectAndTellsTheOwner)
{
    if (!g_hearerClass) {
        g_hearerClass = class_new("inspecthearer", nullptr, nullptr, sizeof(ChangeHearer), nullptr, 0, 0);
        class_addmethod(g_hearerClass, zov::asMethod(&hearerNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_hearerClass);
    }
    t_object *a = box(kDial);
    t_jinspector *x = inspect({a}, false);
    auto *owner = static_cast<ChangeHearer *>(object_alloc(g_hearerClass));
    auto *hearer = static_cast<ChangeHearer *>(object_alloc(g_hearerClass));
    owner->heard = hearer->heard = 0;
    // The owner is registered under a name of its own before the hearer attaches to it, since
    // attaching by pointer looks for an object registered in that namespace.
    object_register(gensym("nobox"), symbol_unique(), owner);
    object_attach_byptr_register(hearer, owner, gensym("nobox"));
    // Set by hand, in the place of the window that would own the inspector.
    x->singleowner = &owner->ob;
    drag(x, "size", {5});
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 5);
    EXPECT_FALSE(jpatchercontroller_canundo(controller())) << "no box target: no patcher edit";
    // One step in the drag gives one notice: the begin and the end send none of their own.
    EXPECT_EQ(hearer->heard, 1);
    EXPECT_EQ(hearer->last, gensym("size"));
    // The inspector outlives the owner in this test, so its pointer is cleared before the owner is
    // freed. The hearer is detached while both objects still exist.
    x->singleowner = nullptr;
    object_detach_byptr(hearer, owner);
    object_free(hearer);
    object_free(owner);
}

} // namespace

/* The inspector controller's commands on a selected row (paste, cut, the attribute's
   reference, its message box, the object-defaults value) and its re-reads of the selection
   around the patcher's transactions. The controller
   follows a stand-in view with a selection of its own; its inspector's data view is shown in a
   holder component, so that its rows can be selected. */
#include "inspectortest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "data/dataseams.h"
#include "data/dictionary.h"
#include "editing/clipboard.h"
#include "editing/controller.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/notify.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "panels/inspector/inspectorcontroller.h"
#include "panels/inspector/inspectorinternal.h"
#include "patcher/patcher.h"
#include "patcher/patchernotify.h"
#include "toolkit/dataview/dataview.h"
#include "xsession.h"
#include "zov/atomtext.h"
#include "zov/attributes.h"
#include "zov/boxaccessors.h"
#include "zov/commands.h"
#include "zov/dictionary.h"
#include "zov/patcherview.h"

using namespace zovtest;

namespace {

/* Copying and pasting go through the X clipboard, which any other test program on a shared
   server may write at the same moment: this program has a server of its own, started before
   the toolkit opens its display. */
struct OwnClipboardServer : ::testing::Environment {
    // Global environments are set up before the first test runs, so the server is there before a
    // fixture needs the toolkit.
    void SetUp() override { zovtest::xsession::start(false); }
};
// The variable exists so that the registration runs during static initialisation, ahead of main
// running the tests. GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] ::testing::Environment *const g_ownClipboardServer =
    ::testing::AddGlobalTestEnvironment(new OwnClipboardServer);

/* What the application object was asked to show. */
struct DocRecorder {
    t_object ob;
};
// One entry per "showdoc" message, holding its words in order. The fixture's SetUp empties it, so
// a test sees only its own messages.
std::vector<std::vector<std::string>> g_showdocs;

// Reads each argument as a symbol, so it suits only messages made up of symbols.
void recordShowdoc(DocRecorder *, t_symbol *, long argc, t_atom *argv)
{
    std::vector<std::string> words;
    for (long i = 0; i < argc; i++)
        words.push_back(atom_getsym(argv + i)->s_name);
    g_showdocs.push_back(words);
}

// The class is made at the first call and kept for the life of the program, as a class is
// registered by name once.
t_class *docRecorderClass()
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("inspectdocrecorder", nullptr, nullptr, sizeof(DocRecorder), nullptr, 0);
        class_addmethod(c, zov::asMethod(&recordShowdoc), "showdoc", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), c);
    }
    return c;
}

/* A stand-in for a patcher view: a selection of its own, told to its clients when set. */
struct StandInView {
    // The object header has to stay the first member, because the object functions treat a pointer
    // to the struct as a t_object. The selection is a pointer since object_alloc works from a byte
    // size and runs no C++ constructor: newStandInView() creates the vector and standInFree()
    // deletes it.
    t_object ob;
    std::vector<t_atom> *selection;
};

// An empty selection is answered as one atom holding a null object, not as zero atoms. Two
// selected boxes give a count of 2, and none gives a count of 1 with a null in it. A reader must
// therefore look at the object as well as the count.
t_zov_err standInGetSelection(StandInView *x, t_object *, long *argc, t_atom **argv)
{
    char allocated = 0;
    const long n = static_cast<long>(x->selection->size());
    if (atom_alloc_array(n > 0 ? n : 1, argc, argv, &allocated) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (long i = 0; i < n; i++)
        (*argv)[i] = (*x->selection)[static_cast<size_t>(i)];
    if (n == 0)
        atom_setobj(*argv, nullptr);
    *argc = n > 0 ? n : 1;
    return ZOV_ERR_NONE;
}

// Replaces the whole selection and only stores it. Telling the clients is left to select(), which
// lets showWithRow() set a selection without a message of its own.
t_zov_err standInSetSelection(StandInView *x, t_object *, long argc, t_atom *argv)
{
    x->selection->assign(argv, argv + argc);
    return ZOV_ERR_NONE;
}

void standInFree(StandInView *x) { delete x->selection; }

/* A linked view hears its patcher's steps and passes them on to its clients, as a view does. */
t_zov_err standInNotify(StandInView *x, t_symbol *, t_symbol *msg, void *, void *)
{
    // Only the two ends of a transaction are passed on, sent in the view's own name so that its
    // clients receive them. Other messages of the patcher stop here.
    if (msg == gensym("begintransaction") || msg == gensym("endtransaction"))
        object_notify(x, msg, nullptr);
    return ZOV_ERR_NONE;
}

/* A view holding a data view's component, as a box component would. */
struct HolderView {
    t_object ob;
    juce::Component *holder;
};
// Makes the data view's component a visible child of the holder and gives it the 400 by 600 size
// that showWithRow() gives the holder itself.
void holderTakes(HolderView *x, t_object *, juce::Component *c)
{
    x->holder->addAndMakeVisible(c);
    c->setBounds(0, 0, 400, 600);
}

// Looks the class up by name before making it, so several tests in one program share a single
// registration. setup adds the methods and attributes and has to run before class_register. The
// lambdas passed here capture nothing, as they must to become plain function pointers.
t_class *fixtureClass(const char *name, size_t size, void (*setup)(t_class *), method freer = nullptr)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym(name));
    if (!c) {
        c = class_new(name, nullptr, freer, static_cast<long>(size), nullptr, 0);
        setup(c);
        class_register(gensym("nobox"), c);
    }
    return c;
}

// Allocates the view, gives it its vector and only then registers it, so the attribute accessors
// never meet a view without a selection. A unique name keeps the views of successive tests apart.
// The caller frees the result with object_free, which TearDown() does.
t_object *newStandInView()
{
    t_class *c = fixtureClass("inspectstandinview", sizeof(StandInView), [](t_class *k) {
        class_addattr(k, attribute_new("selectedboxes", gensym("object"), 0, zov::asMethod(&standInGetSelection),
                                       zov::asMethod(&standInSetSelection)));
        class_addmethod(k, zov::asMethod(&standInNotify), "notify", ATOM_NOTCALLABLE, 0);
    }, zov::asMethod(&standInFree));
    auto *x = static_cast<StandInView *>(object_alloc(c));
    x->selection = new std::vector<t_atom>;
    object_register(gensym("nobox"), symbol_unique(), x);
    return &x->ob;
}

/* Object defaults of the fixture: "hidden" of the dial boxes is 1. */
long fixtureDefault(t_object *x, t_symbol *name, long *argc, t_atom **argv, char *mustfree)
{
    *argc = 0;
    *argv = nullptr;
    *mustfree = 0;
    // For any other class or attribute the outputs stay at no atoms and the result is -1, which
    // stands for no default. On a hit the single atom is allocated here, and mustfree tells the
    // caller to release it.
    if (object_classname(x) != gensym(kDial) || name != gensym("hidden"))
        return -1;
    *argv = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
    atom_setlong(*argv, 1);
    *argc = 1;
    *mustfree = 1;
    return 0;
}
// Has to agree with fixtureDefault(): both know only "hidden" of the dial boxes and the value 1. A
// box of another class answers false here.
long fixtureEquals(t_object *x, t_symbol *name)
{
    return object_classname(x) == gensym(kDial) && name == gensym("hidden") &&
           object_attr_getlong(x, name) == 1;
}

/* A quick control that makes a box above the box. */
t_object *g_quickPatcher = nullptr;
t_object *g_quickMade = nullptr;
// Places the new slider 30 above the given box: a box at y = 100 gets one at y = 70. The result
// goes to g_quickMade so the test can compare it with the selection, and g_quickPatcher must be
// set before the call.
void fixtureQuickControl(t_object *box, t_object *, long, t_symbol *)
{
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    g_quickMade =
        newobject_sprintf(g_quickPatcher, "@zovclass %s @patching_rect %.1f %.1f 40. 20.", kSlider, r.x, r.y - 30);
}

// Drives the controller through a view the test controls. select() and tell() send it what a
// patcher view would, showWithRow() brings up an inspector with one row chosen, and run() and
// enabled() go through the same command messages as the application. box() and controller() supply
// real boxes and the real undo history behind it.
class ControllerCommands : public InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        g_showdocs.clear();
        // The layers' own seams, which a case may replace with a fixture's and gets back after.
        installedData = zov::data::dataSeams();
        installedBox = zov::patcher::boxSeams();
    }
    // Makes the view at first use and returns the same one for the rest of the test, so repeated
    // calls of showWithRow() keep talking to one view.
    t_object *view()
    {
        if (!target)
            target = newStandInView();
        return target;
    }
    // The order matters. The controller is set up with no view while its view still exists, then
    // the holder object goes before the component it points to, then the view, and last the base
    // fixture with its patcher. Freeing the view first would leave the controller following a dead
    // object.
    void TearDown() override
    {
        zov::data::setDataSeams(installedData);
        zov::patcher::setBoxSeams(installedBox);
        inspectorcontroller_setup(nullptr, 0, nullptr, 0);
        if (holderView)
            object_free(holderView);
        holder.reset();
        if (target)
            object_free(target);
        InspectorTest::TearDown();
    }
    t_object *box(const char *cls, double y = 0) { return &makeAt(cls, 0, y)->b_ob; }
    // Works in two steps, as the setter above only stores: first the new value, then the
    // "attr_modified" message that makes the controller look at it.
    void select(std::vector<t_object *> boxes)
    {
        std::vector<t_atom> atoms(boxes.size());
        for (size_t i = 0; i < boxes.size(); i++)
            atom_setobj(&atoms[i], boxes[i]);
        object_attr_setvalueof(view(), gensym("selectedboxes"), static_cast<long>(atoms.size()), atoms.data());
        object_notify(view(), gensym("attr_modified"), object_attr_get(view(), gensym("selectedboxes")));
    }
    /* The patcher's editing step as its views tell it to their clients. */
    void tell(const char *step) { object_notify(view(), gensym(step), nullptr); }
    /* The controller of the stand-in view over the boxes, its data view shown, with the row
       selected. */
    t_inspectorcontroller *showWithRow(std::vector<t_object *> boxes, const char *attribute)
    {
        std::vector<t_atom> atoms(boxes.size());
        for (size_t i = 0; i < boxes.size(); i++)
            atom_setobj(&atoms[i], boxes[i]);
        object_attr_setvalueof(view(), gensym("selectedboxes"), static_cast<long>(atoms.size()), atoms.data());
        t_inspectorcontroller *x =
            inspectorcontroller_setup(view(), static_cast<long>(atoms.size()), atoms.data(), 0);
        if (!x || !x->inspector || !x->inspector->dv)
            return nullptr;
        // The holder is made once per test and reused by later calls, which only put the current
        // inspector's data view into it.
        if (!holderView) {
            holder = std::make_unique<juce::Component>();
            holder->setSize(400, 600);
            t_class *c = fixtureClass("inspectholderview", sizeof(HolderView), [](t_class *k) {
                class_addmethod(k, zov::asMethod(&holderTakes), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
            });
            auto *v = static_cast<HolderView *>(object_alloc(c));
            v->holder = holder.get();
            holderView = &v->ob;
        }
        jdataview_patchervis(x->inspector->dv, holderView, nullptr);
        jinspector_selectview(x->inspector, 3);
        if (t_attreditor *row = zov::inspector::findRow(x->inspector, gensym(attribute)))
            jdataview_selectcell(x->inspector->dv, gensym("value"), reinterpret_cast<t_rowref>(row));
        return x;
    }
    static t_atom_long run(t_inspectorcontroller *x, const char *command)
    {
        t_atom rv;
        // The result starts at 0, so a command that sets none reads as 0 and not as whatever was
        // on the stack.
        atom_setlong(&rv, 0);
        object_handlecommand(&x->ob, gensym(command), 0, nullptr, &rv);
        return atom_getlong(&rv);
    }
    static bool enabled(t_inspectorcontroller *x, const char *command)
    {
        return object_commandenabled(&x->ob, gensym(command)) != 0;
    }
    // Counts by undoing, so afterwards the document is back at its oldest state and a second call
    // would give 0. Tests therefore check their new values first and the old ones after it. The
    // bound of 1000 ends the loop if undoing never runs out.
    long undoSteps()
    {
        long n = 0;
        while (jpatchercontroller_canundo(controller()) && n < 1000) {
            jpatchercontroller_undo(controller());
            n++;
        }
        return n;
    }
    /* The clipboard holds an attribute as the inspector copies one. */
    static void copyToClipboard(const char *name, t_atom_long value)
    {
        t_dictionary *attributes = dictionary_new();
        dictionary_appendlong(attributes, gensym(name), value);
        t_dictionary *d = dictionary_new();
        dictionary_appenddictionary(d, gensym("attributes"), reinterpret_cast<t_object *>(attributes));
        auto *clipboard = static_cast<t_object *>(object_new(gensym("nobox"), gensym("clipboard")));
        // A fatal assertion only leaves this helper, not the test that called it; the test then
        // goes on to its own checks of the clipboard.
        ASSERT_NE(clipboard, nullptr);
        object_method(clipboard, gensym("fromdictionary"), d);
        object_free(clipboard);
        object_free(d);
    }

    t_object *target = nullptr;
    t_object *holderView = nullptr;
    zov::data::DataSeams installedData{};
    zov::patcher::BoxSeams installedBox{};
    std::unique_ptr<juce::Component> holder;
};

// The boxes start at different sizes, 3 and 4, so the undo shows that each gets its own value back
// and not a common one. After the paste both hold 9, and a single step has to restore both.
TEST_F(ControllerCommands, APastedAttributeReachesEveryBoxAsOneUndoStep)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    object_attr_setlong(a, gensym("size"), 3);
    object_attr_setlong(b, gensym("size"), 4);
    t_inspectorcontroller *x = showWithRow({a, b}, "size");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(zov::inspector::selectedRowOf(x->inspector), nullptr) << "the row could not be selected";
    copyToClipboard("size", 9);
    ASSERT_TRUE(jclipboard_datatypes() & CLIPBOARD_TYPE_ATTRIBUTES);
    EXPECT_TRUE(enabled(x, "paste"));
    EXPECT_FALSE(enabled(x, "cut")) << "no cell text is selected";
    EXPECT_EQ(run(x, "paste"), 1);
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 9);
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 9);
    // A paste that left this flag set would make the inspector treat later changes as part of an
    // unfinished edit.
    EXPECT_FALSE(x->inspector && x->inspector->changing) << "the paste left the inspector inside an edit";
    EXPECT_STREQ(jpatchercontroller_topundoname(controller()), "pasteattr");
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 3);
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 4);
}

// Guards the border between two undo steps. Box a is ticked to 1 by an edit, then b is pasted to
// 1; one undo has to bring b back to 0 and leave a at 1. Were the two merged, a would fall back as
// well.
TEST_F(ControllerCommands, APasteAfterAnEditIsAStepOfItsOwn)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_inspectorcontroller *x = showWithRow({a}, "hidden");
    ASSERT_NE(x, nullptr);
    t_rowref row = reinterpret_cast<t_rowref>(zov::inspector::findRow(x->inspector, gensym("hidden")));
    ASSERT_NE(row, nullptr);
    /* A tick: the cell's begin, value and end. */
    jdataview_begincellchange(x->inspector->dv, gensym("value"), row);
    t_atom on = zov::longAtom(1);
    jdataview_setcellvalue(x->inspector->dv, gensym("value"), row, 1, &on);
    jdataview_endcellchange(x->inspector->dv, gensym("value"), row);
    ASSERT_EQ(object_attr_getlong(a, gensym("hidden")), 1);
    ASSERT_TRUE(enabled(x, "copy"));
    run(x, "copy");
    // Moves the inspector to b; the row fetched above belonged to the inspector over a and is not
    // used again.
    x = showWithRow({b}, "hidden");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(enabled(x, "paste"));
    run(x, "paste");
    ASSERT_EQ(object_attr_getlong(b, gensym("hidden")), 1);
    ASSERT_TRUE(jpatchercontroller_canundo(controller()));
    jpatchercontroller_undo(controller());
    EXPECT_EQ(object_attr_getlong(b, gensym("hidden")), 0);
    EXPECT_EQ(object_attr_getlong(a, gensym("hidden")), 1) << "the undo took back the edit before the paste";
}

// While a cell edit is open the inspector must survive a change of selection, because the edit
// still works on its rows. The new selection is read when the edit's transaction ends.
TEST_F(ControllerCommands, AnEditThatChangesTheSelectionEndsBeforeTheInspectorIsRebuilt)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_inspectorcontroller *x = showWithRow({a}, "size");
    ASSERT_NE(x, nullptr);
    // Links the view to the real patcher, so that the transaction of the cell edit reaches the
    // controller by way of standInNotify() without a call of tell().
    jpatcher_linkview(patcher, view());
    t_jinspector *editing = x->inspector;
    t_rowref row = reinterpret_cast<t_rowref>(zov::inspector::findRow(editing, gensym("size")));
    ASSERT_NE(row, nullptr);
    jdataview_begincellchange(editing->dv, gensym("value"), row);
    t_atom value = zov::longAtom(8);
    jdataview_setcellvalue(editing->dv, gensym("value"), row, 1, &value);
    select({b}); /* as a change of the edit could: read once the edit's step ends */
    // Same pointer, same inspector: the selection of b has been announced but not acted on.
    EXPECT_EQ(x->inspector, editing);
    // Ending the edit may replace the inspector, so from here on the test reads x->inspector
    // afresh and leaves the old pointer alone.
    jdataview_endcellchange(editing->dv, gensym("value"), row);
    // Has to come before TearDown() frees the view, or the patcher would keep a link to it.
    jpatcher_unlinkview(patcher, view());
    ASSERT_NE(x->inspector, nullptr);
    EXPECT_EQ(objectlist_getfirst(x->inspector->inspectees), b) << "the selection was not read at the step's end";
    EXPECT_FALSE(jpatchercontroller_insidetransaction(controller()));
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 8);
    EXPECT_EQ(undoSteps(), 1);
}

// Here the copy comes from the command itself and not from copyToClipboard(). The value 21 of one
// box has to reach both boxes of another selection.
TEST_F(ControllerCommands, ACopiedRowPastesIntoAnotherSelection)
{
    t_object *a = box(kDial), *b = box(kDial, 40), *c = box(kDial, 80);
    object_attr_setlong(a, gensym("size"), 21);
    t_inspectorcontroller *x = showWithRow({a}, "size");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(enabled(x, "copy"));
    run(x, "copy");
    x = showWithRow({b, c}, "size");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(enabled(x, "paste"));
    run(x, "paste");
    EXPECT_EQ(object_attr_getlong(b, gensym("size")), 21);
    EXPECT_EQ(object_attr_getlong(c, gensym("size")), 21);
}

TEST_F(ControllerCommands, WithoutARowNothingIsPastedOrLookedUp)
{
    t_object *a = box(kDial);
    object_attr_setlong(a, gensym("size"), 3);
    // No row carries this name, so showWithRow() selects none. The clipboard is then filled with a
    // "size" that could be pasted, which leaves the missing row as the reason for the refusals.
    t_inspectorcontroller *x = showWithRow({a}, "no such attribute");
    ASSERT_NE(x, nullptr);
    copyToClipboard("size", 9);
    for (const char *command : {"paste", "cut", "attr_ref", "makeselectedattr", "setnameddefault"})
        EXPECT_FALSE(enabled(x, command)) << command;
    // Sent although the command is disabled: the handler has to refuse by itself too, and the size
    // stays 3.
    run(x, "paste");
    EXPECT_EQ(object_attr_getlong(a, gensym("size")), 3);
}

TEST_F(ControllerCommands, TheReferenceOpensAtTheAttributeOfTheObjectsPage)
{
    auto *recorder = static_cast<t_object *>(object_alloc(docRecorderClass()));
    t_object *previous = static_cast<t_object *>(gensym("zov")->s_thing);
    // The application object is found through the s_thing of this symbol. Putting the recorder
    // there sends it the "showdoc" message, and the previous object is put back before the
    // recorder is freed.
    gensym("zov")->s_thing = recorder;
    t_object *a = box(kDial);
    t_inspectorcontroller *x = showWithRow({a}, "size");
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(enabled(x, "attr_ref"));
    run(x, "attr_ref");
    gensym("zov")->s_thing = previous;
    object_free(recorder);
    ASSERT_EQ(g_showdocs.size(), 1u);
    // Three words are expected: the page, named after the box's class with ".zovref.xml" added,
    // then the kind of page, then the attribute to open at.
    EXPECT_EQ(g_showdocs[0], (std::vector<std::string>{std::string(kDial) + ".zovref.xml", "reference", "size"}));
}

// Runs the command twice, first with the box layer's own control and then with
// fixtureQuickControl(), so the selection is shown to follow whichever box was made. The box lies
// at y = 100 to leave room above it.
TEST_F(ControllerCommands, TheMessageBoxOfAnAttributeBecomesTheSelection)
{
    t_object *a = box(kDial, 100);
    t_inspectorcontroller *x = showWithRow({a}, "size");
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(enabled(x, "makeselectedattr"));
    /* The box layer's own control for the attribute heads the patcher's list and is the one
       box selected. */
    select({a});
    run(x, "makeselectedattr");
    // If no control had been made, the first object would still be the dial itself.
    t_object *control = jpatcher_get_firstobject(reinterpret_cast<t_object *>(patcher));
    EXPECT_NE(control, a) << "the box layer made no control";
    zov::OwnedAtoms chosen;
    object_attr_getvalueof(view(), gensym("selectedboxes"), &chosen.count, &chosen.atoms);
    ASSERT_EQ(chosen.count, 1);
    EXPECT_EQ(atom_getobj(chosen.atoms), control);

    g_quickPatcher = reinterpret_cast<t_object *>(patcher);
    // Starts from the seams in force and swaps one function, so the others keep working;
    // TearDown() puts the whole set back.
    zov::patcher::BoxSeams seams = zov::patcher::boxSeams();
    seams.quickControl = &fixtureQuickControl;
    zov::patcher::setBoxSeams(seams);
    // The first run moved the selection to the new control, so the dial and its row are selected
    // again.
    x = showWithRow({a}, "size");
    ASSERT_NE(x, nullptr);
    run(x, "makeselectedattr");
    t_object *made = g_quickMade;
    ASSERT_NE(made, nullptr) << "no box was made";
    zov::OwnedAtoms selected;
    object_attr_getvalueof(target, gensym("selectedboxes"), &selected.count, &selected.atoms);
    ASSERT_EQ(selected.count, 1);
    EXPECT_EQ(atom_getobj(selected.atoms), made);
}

// Follows the command through three states: disabled without defaults, enabled while "hidden" is 0
// against a default of 1, and disabled again once both boxes hold 1. One undo step takes both
// boxes back.
TEST_F(ControllerCommands, TheObjectDefaultsValueIsSetOnlyWhereAnObjectDeviates)
{
    t_object *a = box(kDial), *b = box(kDial, 40);
    t_inspectorcontroller *x = showWithRow({a, b}, "hidden");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(zov::inspector::selectedRowOf(x->inspector), nullptr);
    EXPECT_FALSE(enabled(x, "setnameddefault")) << "no object defaults are kept yet";

    zov::data::DataSeams seams = zov::data::dataSeams();
    seams.defaultValueOf = &fixtureDefault;
    seams.equalsDefault = &fixtureEquals;
    // The two functions are installed together, since one supplies the value to set and the other
    // decides whether a box deviates from it.
    zov::data::setDataSeams(seams);
    ASSERT_TRUE(enabled(x, "setnameddefault"));
    run(x, "setnameddefault");
    EXPECT_EQ(object_attr_getlong(a, gensym("hidden")), 1);
    EXPECT_EQ(object_attr_getlong(b, gensym("hidden")), 1);
    EXPECT_FALSE(enabled(x, "setnameddefault")) << "both hold the default now";
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(object_attr_getlong(a, gensym("hidden")), 0);
}

// The view is not linked to the patcher here; tell() sends the begin and end directly, so only the
// controller's own bookkeeping is tested.
TEST_F(ControllerCommands, ASelectionChangedInsideATransactionIsReadOnceAtItsEnd)
{
    t_object *a = box(kDial), *b = box(kDial, 40), *c = box(kSlider, 80);
    t_inspectorcontroller *x = inspectorcontroller_setup(view(), 0, nullptr, 0);
    ASSERT_NE(x, nullptr);
    select({a});
    ASSERT_NE(x->inspector, nullptr);
    ASSERT_EQ(objectlist_getfirst(x->inspector->inspectees), a);
    t_jinspector *before = x->inspector;

    tell("begintransaction");
    select({b});
    // Two changes inside the transaction show that the last one counts: at the end the inspector
    // holds b and c, in the order of the selection.
    select({b, c});
    EXPECT_EQ(x->inspector, before) << "the inspector was rebuilt inside the transaction";
    EXPECT_EQ(objectlist_getfirst(x->inspector->inspectees), a);
    tell("endtransaction");
    ASSERT_NE(x->inspector, nullptr);
    ASSERT_EQ(objectlist_count(x->inspector->inspectees), 2);
    EXPECT_EQ(x->inspector->inspectees->objects[0], b);
    EXPECT_EQ(x->inspector->inspectees->objects[1], c);

    /* Outside a transaction each change is read as it comes. */
    select({a});
    EXPECT_EQ(objectlist_getfirst(x->inspector->inspectees), a);
}

} // namespace

/* "results" over a controller of the suite's: its selectors made from the prefix once per
   suffix, counts held to the list's range, the "selected" attribute both ways, "refresh"
   telling its listeners without a view, a click near a row's left edge asking for its submenu,
   and a context menu's choice sent back. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/jpopupmenu.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/results.h"
#include "toolkitboxestest.h"

namespace resultstest {

// It carries no state of its own. Its methods answer from the globals below, so a test changes
// what the list is told by assigning a global, even after the box has been made.
struct Controller {
    t_object ob;
};

// What the controller was asked, in order. Row counts are logged too, and the list asks for those
// on its own while it is shown, so a test that compares the whole list clears it first.
std::vector<std::string> g_heard;
long g_count = 3;
long g_submenus = 0;
std::vector<t_symbol *> g_menu;
std::string g_rect;

// The two counting queries differ: this one leaves a trace in the log, while the submenu count and
// the context menu's items are answered silently. That is why a click test can expect the log to
// hold nothing but the popup.
void count(Controller *, long *n) { *n = g_count; g_heard.push_back("count"); }
void submenus(Controller *, long, long *n) { *n = g_submenus; }
// The rectangle belongs to the caller, so its size is written down at once, cut to whole numbers:
// a width of 100.0 and a height of 22.0 would be kept as "100x22".
void popupAt(Controller *, long row, t_rect *r)
{
    g_heard.push_back("itemsubmenupopup " + std::to_string(row));
    g_rect = std::to_string(static_cast<int>(r->width)) + "x" + std::to_string(static_cast<int>(r->height));
}
void selectedRow(Controller *, long row) { g_heard.push_back("itemselected " + std::to_string(row)); }
// Hands out the storage of g_menu itself, not a copy, so the pointer holds only until g_menu is
// next assigned or cleared. An empty g_menu answers a count of 0.
void contextItems(Controller *, long, long *n, t_symbol ***items)
{
    *n = static_cast<long>(g_menu.size());
    *items = g_menu.data();
}
void contextChosen(Controller *, long row, long item)
{
    g_heard.push_back("contextmenu " + std::to_string(row) + " " + std::to_string(item));
}

t_class *g_controllerClass = nullptr;

// The class is made and registered on the first call and kept for the process, but the methods are
// added on each call, under names built from the prefix. "filtertab" gives "filtertab_count",
// "filtertab_itemselected" and so on; a later call with "results" adds the "results_" names beside
// them, so the class goes on answering to both.
t_object *newController(const char *prefix)
{
    if (!g_controllerClass) {
        g_controllerClass = class_new("resultstestcontroller", nullptr, nullptr, sizeof(Controller), nullptr, 0);
        class_register(gensym("nobox"), g_controllerClass);
    }
    const std::string p(prefix);
    class_addmethod(g_controllerClass, zov::asMethod(&count), (p + "_count").c_str(), ATOM_NOTCALLABLE, 0);
    class_addmethod(g_controllerClass, zov::asMethod(&submenus), (p + "_itemsubmenucount").c_str(), ATOM_NOTCALLABLE, 0);
    class_addmethod(g_controllerClass, zov::asMethod(&popupAt), (p + "_itemsubmenupopup").c_str(), ATOM_NOTCALLABLE, 0);
    class_addmethod(g_controllerClass, zov::asMethod(&selectedRow), (p + "_itemselected").c_str(), ATOM_NOTCALLABLE, 0);
    class_addmethod(g_controllerClass, zov::asMethod(&contextItems), (p + "_getcontextmenu").c_str(), ATOM_NOTCALLABLE, 0);
    class_addmethod(g_controllerClass, zov::asMethod(&contextChosen), (p + "_contextmenu").c_str(), ATOM_NOTCALLABLE, 0);
    return static_cast<t_object *>(object_alloc(g_controllerClass));
}

int g_menuAnswer = 0;
// Stands in for showing a popup menu: no window opens and no event loop is needed, as the chosen
// id is returned at once.
int answerMenu(juce::PopupMenu &, const juce::PopupMenu::Options &) { return g_menuAnswer; }

// The component is both the event's target and its origin, and the press position equals the
// current one, so the event reads as a single click without a drag. The coordinates are relative
// to that component.
juce::MouseEvent pressAt(juce::Component &c, float x, float y, juce::ModifierKeys mods = {})
{
    const juce::Point<float> p(x, y);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

class ResultsBox : public zovtest::ToolkitBoxTest {
protected:
    // The globals outlive a test, so the answers and the log are put back here: three rows, no
    // submenus, an empty context menu.
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        g_heard.clear();
        g_count = 3;
        g_submenus = 0;
        g_menu.clear();
        zov::graphics::setMenuShower(&answerMenu);
    }
    void TearDown() override
    {
        zov::graphics::setMenuShower(nullptr);
        for (t_object *c : controllers) {
            // The name is unbound before its object is freed, so that looking up "resultstestctl"
            // cannot lead to a controller that is gone.
            gensym("resultstestctl")->s_thing = nullptr;
            object_free(c);
        }
        ToolkitBoxTest::TearDown();
    }

    // The controller is made and bound to its name before the box, because the box's JSON refers
    // to it by that name. A null prefix leaves "prefix" out of the JSON and gives the controller
    // the "results" names, which is what the box falls back to. Extra attributes in "more" have to
    // begin with a comma, as they are appended to an open object. A second call binds the name to
    // the newer controller; both stay in the list for TearDown.
    t_results *newResults(const char *prefix, const std::string &more = "")
    {
        t_object *c = newController(prefix ? prefix : "results");
        controllers.push_back(c);
        gensym("resultstestctl")->s_thing = c;
        std::string json = R"({"zovclass": "results", "controllername": "resultstestctl")";
        if (prefix)
            json += std::string(R"(, "prefix": ")") + prefix + "\"";
        json += more + "}";
        auto *x = reinterpret_cast<t_results *>(make(json));
        EXPECT_NE(nullptr, x);
        return x;
    }

    std::vector<t_object *> controllers;
};

TEST_F(ResultsBox, ItsSelectorsJoinThePrefixAndSuffixOnceEach)
{
    t_results *tabs = newResults("filtertab");
    ASSERT_NE(nullptr, tabs);
    // The model is built directly over the box and its controller, so the selectors can be checked
    // without a view.
    zov::toolkitboxes::Results model(tabs->r_controller, tabs);
    EXPECT_EQ(3, model.getNumRows());
    EXPECT_STREQ("filtertab_count", model.makeSelector("count")->s_name);
    // "count" was already made under the old prefix, so it stays "filtertab_count" after the
    // change. "getitem" is asked for here for the first time and picks up the new prefix. Together
    // they show that a selector is kept per suffix from its first use.
    tabs->r_prefix = gensym("other");
    EXPECT_STREQ("filtertab_count", model.makeSelector("count")->s_name);
    EXPECT_STREQ("other_getitem", model.makeSelector("getitem")->s_name);

    t_results *plain = newResults(nullptr);
    ASSERT_NE(nullptr, plain);
    zov::toolkitboxes::Results second(plain->r_controller, plain);
    EXPECT_STREQ("results_count", second.makeSelector("count")->s_name);
}

TEST_F(ResultsBox, ACountOutsideTheListsRangeIsHeldToIt)
{
    t_results *x = newResults(nullptr);
    ASSERT_NE(nullptr, x);
    zov::toolkitboxes::Results model(x->r_controller, x);
    // Each pair is the controller's answer and the rows the model reports: -1 is raised to 0, a
    // thousand million is lowered to the maximum, and 0 and 7 pass unchanged.
    for (auto [given, expected] : std::vector<std::pair<long, int>>{
             {-1, 0}, {0, 0}, {1000000000, zov::toolkitboxes::maxResultsRows}, {7, 7}}) {
        g_count = given;
        EXPECT_EQ(expected, model.getNumRows()) << given;
    }
    /* Shown with 10^9 rows: the list takes the held count and paints. */
    g_count = 1000000000;
    t_object *view = newView();
    ASSERT_NE(nullptr, x->r_component);
    // The snapshot below covers the component's local bounds, so without a size there would be no
    // area for the rows to be painted in.
    x->r_component->setSize(100, 200);
    x->r_component->getList().updateContent();
    EXPECT_EQ(zov::toolkitboxes::maxResultsRows, x->r_component->getList().getModel()->getNumRows());
    (void)x->r_component->createComponentSnapshot(x->r_component->getLocalBounds());
    object_free(view);
}

TEST_F(ResultsBox, SelectedSetsTheRowsAndReadsThemBack)
{
    t_results *x = newResults(nullptr, R"(, "multiselect": 1)");
    ASSERT_NE(nullptr, x);
    t_object *view = newView();
    ASSERT_NE(nullptr, x->r_component);
    x->r_component->setSize(100, 200);
    // A juce::ListBox drops selected rows beyond the total it learnt at its last updateContent(),
    // so the list has to know its three rows before any are selected.
    x->r_component->getList().updateContent();
    t_atom rows[2];
    // Rows 0 and 2 leave a gap, so reading back exactly these two also shows that row 1 was not
    // swept into the selection.
    atom_setlong(rows, 0);
    atom_setlong(rows + 1, 2);
    object_attr_setvalueof(&x->r_box.b_ob, gensym("selected"), 2, rows);
    long argc = 0;
    t_atom *argv = nullptr;
    object_attr_getvalueof(&x->r_box.b_ob, gensym("selected"), &argc, &argv);
    ASSERT_EQ(2, argc);
    EXPECT_EQ(0, atom_getlong(argv));
    EXPECT_EQ(2, atom_getlong(argv + 1));
    // The atoms read back were allocated by the getter and belong to the caller.
    sysmem_freeptr(argv);
    // Only the presence of the entry is checked, because the row counts asked for along the way
    // are in the same log.
    EXPECT_NE(g_heard.end(), std::find(g_heard.begin(), g_heard.end(), "itemselected 0"));
    object_free(view);
}

TEST_F(ResultsBox, RefreshTellsItsListenersEvenWhenNotShown)
{
    t_results *x = newResults(nullptr);
    ASSERT_NE(nullptr, x);
    // No view is made in this test, so the notification has to come from the box itself and not
    // from a component.
    zovtest::NotificationRecorder recorder(&x->r_box.b_ob);
    object_method(&x->r_box.b_ob, gensym("refresh"));
    EXPECT_EQ((std::vector<std::string>{"results_refreshed"}), recorder.heard("results_"));
}

TEST_F(ResultsBox, AClickNearARowsLeftEdgeAsksForItsSubmenuAndAContextChoiceIsSentBack)
{
    t_results *x = newResults(nullptr);
    ASSERT_NE(nullptr, x);
    t_object *view = newView();
    ASSERT_NE(nullptr, x->r_component);
    x->r_component->setSize(100, 200);
    zov::toolkitboxes::Results &model = x->r_component->getModel();
    g_submenus = 2;
    g_heard.clear();
    // Both clicks are on row 1, which has submenus, and differ only in x. The one at 10 asks for
    // the submenu and the one at 20 does not, so the log holds a single entry and the edge zone
    // ends somewhere between them.
    model.listBoxItemClicked(1, pressAt(*x->r_component, 10, 5));
    model.listBoxItemClicked(1, pressAt(*x->r_component, 20, 5));
    EXPECT_EQ((std::vector<std::string>{"itemsubmenupopup 1"}), g_heard);
    // The rectangle passed to the controller is as wide as the component, 100, and one row high.
    EXPECT_EQ("100x" + std::to_string(x->r_component->getList().getRowHeight()), g_rect);

    g_menu = {gensym("open"), gensym("reveal"), gensym("copy")};
    // The menu's answer reaches the controller unshifted: 2 is sent back as item 2 of row 1.
    g_menuAnswer = 2;
    g_heard.clear();
    model.contextualMenu(1, pressAt(*x->r_component, 30, 5, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ((std::vector<std::string>{"contextmenu 1 2"}), g_heard);
    // With no items nothing is sent, although the menu would still answer 2; the log keeps the one
    // entry from before.
    g_menu.clear();
    model.contextualMenu(1, pressAt(*x->r_component, 30, 5));
    EXPECT_EQ(1u, g_heard.size());
    object_free(view);
}

/* A preview that counts its reloads. */
struct Preview : zov::toolkit::PreviewComponent {
    // Logs the component ID as it stands when the reload happens, so the file name must have been
    // set as the ID before this call for the expected lists to match.
    void initializePreview() override { reloads.push_back(getComponentID().toStdString()); }
    std::vector<std::string> reloads;
};

// The preview made last, kept only to look at. The tests never delete it, and it changes only when
// a row asks the controller for a new one.
Preview *g_preview = nullptr;
std::string g_rowFile;

void previewFor(Controller *, long, juce::Component **c)
{
    g_preview = new Preview;
    *c = g_preview;
}
// The pointer is into g_rowFile, so it is good only until that string is assigned again.
void fileOf(Controller *, long, const char **name) { *name = g_rowFile.c_str(); }

TEST_F(ResultsBox, ARowComponentReusedForAnotherFileReloadsItsPreviewAndOnlyThen)
{
    // One call of refreshComponentForRow: the first step of a case makes the row, the later ones
    // reuse it.
    struct Step {
        int row;
        bool selected;
        const char *file; /* what the controller names for the row then */
    };
    // The reloads are the full expected history. In the first case a.zovpat loads when the row is
    // made and c.zovpat when it moves to row 2; the last step changes only the selection, so there
    // is no third entry.
    const struct {
        const char *what;
        std::vector<Step> steps;
        std::vector<std::string> reloads;
    } cases[] = {
        {"another row, then selected", {{0, false, "a.zovpat"}, {2, true, "c.zovpat"}, {2, false, "c.zovpat"}},
         {"a.zovpat", "c.zovpat"}},
        // Made while the results are empty, a row is kept when the first results arrive; then
        // selected, its preview (playing, perhaps) is left alone.
        {"new results under it", {{0, false, ""}, {0, false, "tick.wav"}, {0, true, "tick.wav"}}, {"", "tick.wav"}},
    };
    t_results *x = newResults(nullptr);
    ASSERT_NE(nullptr, x);
    // These two are added after newResults(), which is what makes the class, and under the
    // "results_" prefix that a box without a prefix uses.
    class_addmethod(g_controllerClass, zov::asMethod(&previewFor), "results_previewcomponent", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_controllerClass, zov::asMethod(&fileOf), "results_rowfilename", ATOM_NOTCALLABLE, 0);
    t_object *view = newView();
    ASSERT_NE(nullptr, x->r_component);
    zov::toolkitboxes::Results &model = x->r_component->getModel();
    for (const auto &c : cases) {
        g_rowFile = c.steps.front().file;
        // Passing null asks for a new component, which the caller owns under the
        // juce::ListBoxModel contract. The later calls pass it back in and must return the same
        // pointer, otherwise the unique_ptr would hold a component the model had replaced.
        std::unique_ptr<juce::Component> row(model.refreshComponentForRow(c.steps.front().row, false, nullptr));
        ASSERT_NE(nullptr, row) << c.what;
        Preview *preview = g_preview;
        for (size_t i = 1; i < c.steps.size(); ++i) {
            g_rowFile = c.steps[i].file;
            EXPECT_EQ(row.get(), model.refreshComponentForRow(c.steps[i].row, c.steps[i].selected, row.get())) << c.what;
        }
        EXPECT_EQ(c.reloads, preview->reloads) << c.what;
        EXPECT_EQ(preview, g_preview) << c.what << ": a reused row asked for a new preview";
        EXPECT_EQ(preview->getComponentID().toStdString(), c.steps.back().file) << c.what;
    }
    object_free(view);
}

} // namespace resultstest

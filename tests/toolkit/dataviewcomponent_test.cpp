/* The data view's component over a client: notifications and what they rebuild or repaint,
   the data view's attached clients hearing each notification once per component, unknown
   names posted once per component, rows painted in the client's colours with the stripes
   running on below the rows, clicks and double clicks reaching the client with the row, the
   mouse entering and moving over cells in order, typing searched on an injected clock, and a
   sort asked again for the same column. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/datastartup.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/obexinit.h"
#include "object/registration.h"
#include "testconsole.h"
#include "toolkit/dataview/cellcomponent.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "xinput.h"
#include "xserver.h"

using zov::toolkit::DataViewComponent;

/* Named: the suites of this folder compile together. */
namespace componenttest {

// The data view is given the addresses of these structs as its row references, so a Row has to
// stay where it is for as long as the view may call back with it. The number in order decides both
// the sort position and, when it is 0, the row colour.
struct Row {
    std::string name;
    long order;
};

/* The client: texts from its rows, red and blue row colours, and what it heard. */
struct Client {
    // The object header comes first, so the pointer from object_alloc can be cast to Client and
    // &client->ob can be handed back as the object.
    t_object ob;
    // A pointer rather than a vector, because object_alloc gives raw storage of the class's size
    // and runs no C++ constructor. The fixture owns the vector and has to set this before a
    // message arrives.
    std::vector<std::string> *heard;
};

std::vector<std::string> *g_heard = nullptr;
// Also serves as the flag that the classes are registered: registerClasses returns at once when it
// is set.
t_class *g_clientClass = nullptr;
t_class *g_viewClass = nullptr;
t_class *g_listenerClass = nullptr;

struct View {
    t_object ob;
    // Borrowed from the fixture's holders. setContained dereferences it, so it must be set before
    // the data view is shown in this view.
    juce::Component *holder;
};

/* Attached to the data view: counts the notifications it hears. */
struct Listener {
    t_object ob;
    std::vector<std::string> *heard;
};

// A null row reference gives the text "null" instead of a crash, so a callback without a row shows
// up as a readable mismatch.
std::string nameOf(t_rowref row) { return row ? static_cast<Row *>(row)->name : "null"; }

void getCellText(Client *, t_symbol *, Row *row, char *buffer, long size)
{
    // strncpy leaves the buffer unterminated when the name has size - 1 characters or more, hence
    // the explicit terminator in the last byte. The size must be at least 1.
    std::strncpy(buffer, row->name.c_str(), static_cast<std::size_t>(size - 1));
    buffer[size - 1] = '\0';
}

void getCellValue(Client *, t_symbol *, Row *row, long *found, t_atom *value)
{
    *found = 1;
    // Sorting compares this number and not the displayed text, so an ascending sort gives banana
    // (0), cherry (1), apple (2), abbey (3), which differs from alphabetical order.
    atom_setlong(value, row->order);
}

// Order 0 is tested before the stripe, so banana is red wherever it stands. Other rows are blue
// when odd is set and green when not, which lets a pixel show both whose colour was used and which
// stripe was asked for.
void getRowColor(Client *, Row *row, long odd, t_jrgba *colour)
{
    *colour = row->order == 0 ? t_jrgba{1, 0, 0, 1} : odd ? t_jrgba{0, 0, 1, 1} : t_jrgba{0, 1, 0, 1};
}

// Each of these callbacks adds one line to the shared list, so a test compares the order of the
// messages as well as their number.
void selected(Client *x, t_symbol *column, Row *row) { x->heard->push_back("selected " + std::string(column->s_name) + " " + nameOf(row)); }
void doubleClick(Client *x, t_symbol *, Row *row) { x->heard->push_back("double " + nameOf(row)); }
void cellEnter(Client *x, t_symbol *, Row *row, double, double) { x->heard->push_back("enter " + nameOf(row)); }
void cellMove(Client *x, t_symbol *, Row *row, double, double) { x->heard->push_back("move " + nameOf(row)); }
void cellExit(Client *x, t_symbol *, Row *row, double, double) { x->heard->push_back("exit " + nameOf(row)); }

// Keeps just the message name, since the tests count how often a notification arrives and do not
// look at its sender or data.
void listenerNotify(Listener *x, t_symbol *, t_symbol *message, void *, void *) { x->heard->push_back(message->s_name); }

// addAndMakeVisible takes no ownership: the holder becomes the parent, and the component's
// lifetime stays with whoever made it.
void setContained(View *x, t_object *, juce::Component *c) { x->holder->addAndMakeVisible(c); }

// Milliseconds, set by hand in the tests, so that time limits are checked exactly and without
// waiting.
juce::uint32 g_now = 0;
juce::uint32 testClock() { return g_now; }

// Classes last for the whole process while the fixture is built anew for each test, so the work is
// done on the first call and skipped afterwards. The object system has to be started before
// class_new is called.
void registerClasses()
{
    if (g_clientClass)
        return;
    zov::data::addDataStartup();
    zov::start_object_system();
    t_class *c = class_new("dvcomponentclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    class_addmethod(c, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellValue), "getcellvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getRowColor), "getrowcolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selected), "selected", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&doubleClick), "doubleclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&cellEnter), "cellenter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&cellMove), "cellmove", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&cellExit), "cellexit", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_clientClass = c;
    t_class *v = class_new("dvcomponentview", nullptr, nullptr, sizeof(View), nullptr, 0);
    class_addmethod(v, zov::asMethod(&setContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), v);
    g_viewClass = v;
    t_class *l = class_new("dvcomponentlistener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
    class_addmethod(l, zov::asMethod(&listenerNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), l);
    g_listenerClass = l;
}

// Builds a single click at a position relative to c, without modifier keys or buttons and not
// dragged. The tests pass it straight to the callbacks, so no real pointer is involved.
juce::MouseEvent mouseAt(juce::Component &c, float x, float y)
{
    const juce::Point<float> p(x, y);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

class DataViewComponentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zovtest::startOwnXServer());
        registerClasses();
        zovtest::consoleTexts();
        client = static_cast<Client *>(object_alloc(g_clientClass));
        client->heard = &heard;
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        // With nothing above the first row, row n covers y from 20n to 20n + 19. The positions in
        // the tests follow from this: y 45 is in row 2 and y 65 in row 3.
        jdataview_setrowheight(dv, 20);
        name = jdataview_addcolumn(dv, gensym("name"), nullptr, 1);
        jcolumn_setwidth(name, 100);
        jcolumn_setcellentermsg(name, gensym("cellenter"));
        jcolumn_setcellmovedmsg(name, gensym("cellmove"));
        jcolumn_setcellexitmsg(name, gensym("cellexit"));
        // The vector is filled before addresses are taken from it, since growing it later would
        // move the rows and leave the view with stale references. The rows are sorted neither by
        // name nor by order, so a search or sort has a visible effect.
        rows = {{"apple", 2}, {"banana", 0}, {"cherry", 1}, {"abbey", 3}};
        std::vector<t_rowref> refs;
        for (Row &r : rows)
            refs.push_back(&r);
        jdataview_addrows(dv, static_cast<long>(refs.size()), refs.data());
    }

    void TearDown() override
    {
        // The seams are shared by the whole process. Resetting them here keeps one test's clock or
        // cell factory from reaching the next test.
        zov::toolkit::setDataViewSeams({});
        // The order matters: the views go before the data view they show, the holders after the
        // data view whose components are their children, and the client last because the data view
        // refers to it until it is freed.
        for (View *v : views)
            object_free(v);
        object_free(dv);
        holders.clear();
        object_free(client);
    }

    View *newView(int w = 200, int h = 200)
    {
        auto *v = static_cast<View *>(object_alloc(g_viewClass));
        holders.push_back(std::make_unique<juce::Component>());
        // The raw pointer stays valid when holders grows, because the vector then moves the
        // unique_ptr and not the component it owns.
        v->holder = holders.back().get();
        v->holder->setSize(w, h);
        views.push_back(v);
        // Showing the data view in v hands the component over through setContained. The bounds can
        // be set only after this call, when component(v) finds something.
        jdataview_patchervis(dv, &v->ob, nullptr);
        if (DataViewComponent *c = component(v))
            c->setBounds(0, 0, w, h);
        return v;
    }

    // The lookup takes the data view and the view object together: one data view shown in two
    // views has two components.
    DataViewComponent *component(View *v) { return zov::toolkit::dataViewComponent(dv, &v->ob); }

    // Swapping leaves heard empty, so each check sees just what came in since the one before.
    std::vector<std::string> takeHeard()
    {
        std::vector<std::string> out;
        out.swap(heard);
        return out;
    }

    Client *client = nullptr;
    // TearDown frees whatever this holds. A test that frees the data view itself has to put
    // another one here first.
    t_object *dv = nullptr;
    t_object *name = nullptr;
    std::vector<Row> rows;
    std::vector<std::string> heard;
    std::vector<View *> views;
    std::vector<std::unique_ptr<juce::Component>> holders;
};

TEST_F(DataViewComponentTest, EachNotificationRebuildsOrRepaintsAsItsRuleSays)
{
    DataViewComponent *c = component(newView());
    ASSERT_NE(nullptr, c);
    // Added while the component exists, so this already sends notifications. The counters are
    // sampled later, inside the loop, and the differences do not include them.
    t_object *extra = jdataview_addcolumn(dv, gensym("extra"), nullptr, 1);
    struct Case {
        const char *name;
        void *data;
        long updates;
        long repaints;
    } cases[] = {
        {"numrowschanged", nullptr, 1, 1}, {"cellschanged", nullptr, 0, 1}, {"rowcolorchanged", nullptr, 0, 1},
        {"columnadded_hidden", extra, 0, 0}, {"columnadded", extra, 1, 0},  {"update", nullptr, 1, 0},
        {"canselectchanged", nullptr, 0, 0}, {"wantfree", nullptr, 0, 0},
    };
    // The counters only accumulate, so each case compares the values from before and after its own
    // notification. For "numrowschanged" both must rise by one, for "cellschanged" just the
    // repaints.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const long updates = c->contentUpdates();
        const long repaints = c->tableRepaints();
        jdataview_compnotify(dv, gensym(k.name), k.data);
        EXPECT_EQ(k.updates, c->contentUpdates() - updates);
        EXPECT_EQ(k.repaints, c->tableRepaints() - repaints);
    }
    // The loop announced the extra column twice more, once hidden and once not, and the header
    // still has just name and extra. Passing false counts hidden columns too, so a duplicate could
    // not hide here.
    EXPECT_EQ(2, c->getTable()->getHeader().getNumColumns(false));
}

TEST_F(DataViewComponentTest, AnAttachedClientHearsEachNotificationOncePerComponent)
{
    // Two views give two components on the same data view. Each passes a notification on to the
    // attached clients, which is why the listener hears one call to jdataview_compnotify twice.
    newView();
    newView();
    auto *listener = static_cast<Listener *>(object_alloc(g_listenerClass));
    std::vector<std::string> notes;
    listener->heard = &notes;
    ASSERT_EQ(0, object_attach_byptr_register(listener, dv, gensym("nobox")));
    jdataview_compnotify(dv, gensym("cellschanged"), nullptr);
    EXPECT_EQ((std::vector<std::string>{"cellschanged", "cellschanged"}), notes);

    notes.clear();
    zovtest::consoleTexts();
    jdataview_compnotify(dv, gensym("cellzchanged"), nullptr);
    // An unknown name is posted to the console by both components, and it still reaches the
    // attached listener, as the check after this one shows.
    EXPECT_EQ((std::vector<std::string>{"DataViewComponent::handleNotification: unknown notification [cellzchanged]",
                                        "DataViewComponent::handleNotification: unknown notification [cellzchanged]"}),
              zovtest::consoleTexts());
    EXPECT_EQ((std::vector<std::string>{"cellzchanged", "cellzchanged"}), notes);
    // Detached before it is freed, so the data view does not keep a pointer to a listener that is
    // gone.
    object_detach_byptr(listener, dv);
    object_free(listener);
}

TEST_F(DataViewComponentTest, RowsTakeTheClientsColoursAndStripesRunOnBelowThem)
{
    // A component of 0.5 becomes 128 of 255, the 0x80 expected in the grey stripes below.
    t_jrgba white{1, 1, 1, 1}, grey{0.5, 0.5, 0.5, 1}, select{1, 1, 0, 1};
    jdataview_setrowcolor1(dv, &white);
    jdataview_setrowcolor2(dv, &grey);
    jdataview_setselectcolor(dv, &select);
    DataViewComponent *c = component(newView(200, 200));
    ASSERT_NE(nullptr, c);
    // Row 2 is even and would be green by the client's colour. Selecting it shows that the
    // selection colour wins over the client's.
    c->getTable()->selectRow(2);
    // At scale 1 a pixel of the image is a pixel of the component. The four rows end at y 80, and
    // the stripes go on by the same count: y 90 is in row 4 (even, white), y 110 in row 5 and y
    // 190 in row 9 (odd, grey).
    const juce::Image image = c->createComponentSnapshot(c->getLocalBounds(), true, 1.0f);
    struct Case {
        const char *what;
        int y;
        juce::Colour colour;
    } cases[] = {
        {"row 0: apple, even: green", 10, juce::Colour(0xff00ff00)},
        {"row 1: banana, the client's red", 30, juce::Colour(0xffff0000)},
        {"row 2: selected", 50, juce::Colour(0xffffff00)},
        {"row 3: odd, blue", 70, juce::Colour(0xff0000ff)},
        {"below the rows: row 4's stripe (even)", 90, juce::Colours::white},
        {"row 5's stripe (odd)", 110, juce::Colour(0xff808080)},
        {"row 9's stripe (odd)", 190, juce::Colour(0xff808080)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        /* Right of the cell's text and left of the scroll bar. */
        EXPECT_EQ(k.colour.getARGB(), image.getPixelAt(150, k.y).getARGB());
    }
}

TEST_F(DataViewComponentTest, ClicksSelectTheRowAndTellTheClient)
{
    View *v = newView();
    DataViewComponent *c = component(v);
    ASSERT_NE(nullptr, c);
    zov::toolkit::HierarchicalTableListBox *table = c->getTable();
    const int id = static_cast<int>(jcolumn_getid(name));
    // The callback is called directly, past the row component that would normally handle the
    // mouse, so the selection seen next is made by the data view's own code.
    table->cellClicked(2, id, mouseAt(*table, 5, 45));
    EXPECT_EQ(2, table->getSelectedRow());
    table->cellDoubleClicked(3, id, mouseAt(*table, 5, 65));
    // The double click adds no "selected" message of its own. The one in the list comes from the
    // single click on cherry.
    EXPECT_EQ((std::vector<std::string>{"selected name cherry", "double abbey"}), takeHeard());

    /* With multiple selection on, the table's own rules select; the client still hears. */
    jdataview_setmultiselect(dv, 1);
    // Selecting from code sends no "selected" message to the client: the list checked below holds
    // just the click on abbey.
    table->selectRow(0);
    table->cellClicked(3, id, mouseAt(*table, 5, 65));
    // With multiple selection the click callback leaves the selection alone, so row 0 stays
    // selected although row 3 was clicked. The changing is done by the table's row component,
    // which this direct call leaves out.
    EXPECT_EQ(0, table->getSelectedRow());
    EXPECT_EQ((std::vector<std::string>{"selected name abbey"}), takeHeard());
}

TEST_F(DataViewComponentTest, TheMouseEntersACellBeforeItsFirstMove)
{
    DataViewComponent *c = component(newView());
    ASSERT_NE(nullptr, c);
    juce::TableListBox *table = c->getTable();
    const int id = static_cast<int>(jcolumn_getid(name));
    table->getModel()->mouseEnteredCell(0, id, mouseAt(*table, 5, 5));
    table->getModel()->mouseMovedInCell(0, id, mouseAt(*table, 6, 5));
    table->getModel()->mouseMovedInCell(0, id, mouseAt(*table, 7, 5));
    table->getModel()->mouseMovedInCell(1, id, mouseAt(*table, 7, 25)); // into the next row without an exit
    table->getModel()->mouseExitedCell(1, id, mouseAt(*table, 7, 25));
    // Apple is entered once: the moves after mouseEnteredCell do not repeat it. The move into row
    // 1 brings its own enter first. Apple gets no exit, because the table reported none and the
    // data view does not make one up.
    EXPECT_EQ((std::vector<std::string>{"enter apple", "move apple", "move apple", "enter banana", "move banana",
                                        "exit banana"}),
              takeHeard());
}

// The typed letters gather into a prefix as long as each comes within a second of the last. At
// 5500 the "b" joins the "a" of 5000 to make "ab"; at 6600, 1100 ms later, the "c" starts afresh.
TEST_F(DataViewComponentTest, TypingSearchesWithinASecondOfTheLastKey)
{
    zov::toolkit::DataViewSeams seams;
    seams.now = &testClock;
    zov::toolkit::setDataViewSeams(seams);
    jdataview_setsearchcolumn(dv, name);
    DataViewComponent *c = component(newView());
    ASSERT_NE(nullptr, c);
    juce::TableListBox *table = c->getTable();
    struct Step {
        juce::uint32 at;
        juce::KeyPress key;
        bool consumed;
        int selected;
    } steps[] = {
        {5000, juce::KeyPress('a', 0, 'a'), false, 0},   // "a": apple
        {5500, juce::KeyPress('b', 0, 'b'), false, 3},   // "ab": abbey
        {6600, juce::KeyPress('c', 0, 'c'), false, 2},   // over a second: "c" alone, cherry
        {6700, juce::KeyPress(' ', 0, ' '), true, 2},    // blank with a row selected: consumed, no search
        {6800, juce::KeyPress('h', 0, 'h'), false, 2},   // "ch": still cherry
        {6900, juce::KeyPress('c', juce::ModifierKeys::ctrlModifier, 'c'), false, 2}, // a shortcut is not typing
        {7000, juce::KeyPress(juce::KeyPress::tabKey), true, 2},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.at);
        g_now = s.at;
        // A letter returns false even when its search moved the selection, so the selected row is
        // checked apart from the return value. The row passed in is read anew at each step, since
        // the step before may have changed it.
        EXPECT_EQ(s.consumed, c->otherKeyPressedInSection(s.key, jdataview_getnthsection(dv, 0), table->getSelectedRow()));
        EXPECT_EQ(s.selected, table->getSelectedRow());
    }
    table->deselectAllRows();
    EXPECT_FALSE(c->keyPressedWhenNothingSelected(juce::KeyPress(juce::KeyPress::returnKey)));
    // More than a second after the last key, so "b" is searched alone and finds banana in row 1.
    // This also shows that typing searches when no row is selected.
    g_now = 9000;
    EXPECT_FALSE(c->keyPressedWhenNothingSelected(juce::KeyPress('b', 0, 'b')));
    EXPECT_EQ(1, table->getSelectedRow());
}

TEST_F(DataViewComponentTest, SortingTheSameColumnTheSameWayStillSorts)
{
    DataViewComponent *c = component(newView());
    ASSERT_NE(nullptr, c);
    const int id = static_cast<int>(jcolumn_getid(name));
    c->sortColumn(id, true);
    zovtest::pumpIdle(); // the header reports a new sort order asynchronously
    // Reads the rows in the data view's present order. The array is allocated for the caller, who
    // has to free it with sysmem_freeptr.
    auto names = [&] {
        std::vector<std::string> out;
        long count = 0;
        t_rowref *all = nullptr;
        jdataview_getallrows(dv, &count, &all);
        for (long i = 0; i < count; ++i)
            out.push_back(nameOf(all[i]));
        sysmem_freeptr(all);
        return out;
    };
    EXPECT_EQ((std::vector<std::string>{"banana", "cherry", "apple", "abbey"}), names());
    // The Row is changed behind the data view's back and nothing is notified. JUCE's header
    // ignores a request for the column and direction it already has, so the data view has to sort
    // by itself for apple (-1) to come before banana (0).
    rows[0].order = -1; // apple now sorts first, but only a new sort shows it
    c->sortColumn(id, true);
    zovtest::pumpIdle();
    EXPECT_EQ((std::vector<std::string>{"apple", "banana", "cherry", "abbey"}), names());
}

} // namespace componenttest

namespace componenttest {

/* A cell kind of the test's own: counts the state reads and edits it is asked for. */
struct TestCell : zov::toolkit::DataTableComponent {
    // The kind is kept just so that a test can check which one was asked for. The base class gets
    // the options and the symbol.
    TestCell(DataViewComponent &owner, long kind, long options, t_symbol *symbol)
        : DataTableComponent(owner, options, symbol), kind(kind)
    {
    }
    void setState() override { ++states; }
    // Counts every call, even when the cell is already editing, which makes a restarted edit
    // visible. Nothing clears editing, so the cell counts as being edited until it is deleted.
    void edit() override
    {
        editing = true;
        ++edits;
    }
    bool isEditing() override { return editing; }
    long kind;
    int states = 0;
    int edits = 0;
    bool editing = false;
};

// What cellKind answers for every cell. A test changes these between refreshes to make the same
// cell ask for another kind or other options.
long g_kind = 0;
long g_options = 0;

// The new cell belongs to the caller: the table when it comes through the table, or the test when
// it comes through refresh.
zov::toolkit::DataTableComponent *newTestCell(DataViewComponent &owner, long kind, long options, t_symbol *symbol)
{
    return new TestCell(owner, kind, options, symbol);
}

void cellKind(Client *, t_symbol *, Row *, long *kind, long *options, t_symbol **)
{
    *kind = g_kind;
    *options = g_options;
}

struct Screened {
    t_object ob;
    int clicks;
};

void clickInScreen(Screened *x) { ++x->clicks; }

class CellComponents : public DataViewComponentTest {
protected:
    void SetUp() override
    {
        // The base comes first because it registers g_clientClass, which gets another method
        // below, and makes the data view and its column.
        DataViewComponentTest::SetUp();
        // A static, since the class is shared by all tests of the process: the method is added and
        // the target class made just once, while the rest of SetUp runs for each test.
        static bool registered = false;
        if (!registered) {
            class_addmethod(g_clientClass, zov::asMethod(&cellKind), "cellkind", ATOM_NOTCALLABLE, 0);
            t_class *c = class_new("dvclickscreentarget", nullptr, nullptr, sizeof(Screened), nullptr, 0);
            class_addmethod(c, zov::asMethod(&clickInScreen), "clickinscreen", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), c);
            screenedClass = c;
            registered = true;
        }
        zov::toolkit::DataViewSeams seams;
        seams.newCell = &newTestCell;
        seams.now = &testClock;
        // Set before newView below, so that cells made while the table is first filled already
        // come from newTestCell.
        zov::toolkit::setDataViewSeams(seams);
        jcolumn_setrowcomponentmsg(name, gensym("cellkind"));
        g_kind = 2;
        g_options = 0;
        c = component(newView());
        ASSERT_NE(nullptr, c);
        section = jdataview_getnthsection(dv, 0);
        id = static_cast<int>(jcolumn_getid(name));
    }

    // Follows the JUCE contract for cell components: the existing one is either returned for reuse
    // or deleted, and null means that the cell has none. A caller passing an owned cell must be
    // ready for both.
    TestCell *refresh(int row, juce::Component *existing)
    {
        return dynamic_cast<TestCell *>(c->refreshComponentForSectionCell(section, row, id, false, existing));
    }

    static inline t_class *screenedClass = nullptr;
    DataViewComponent *c = nullptr;
    void *section = nullptr;
    int id = 0;
};

TEST_F(CellComponents, ACellOfTheSameRowIsKeptAndOneOfAnotherRowReplaced)
{
    std::unique_ptr<TestCell> cell(refresh(1, nullptr));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(2, cell->kind);
    EXPECT_EQ(1, cell->states);
    EXPECT_EQ(&rows[1], cell->getRowRef());
    EXPECT_TRUE(cell->isEnabled());

    /* The same row: the same component reads its state again and its editing restarts. */
    cell->edit();
    // The same pointer comes back, so the unique_ptr simply keeps owning it. The edits reach 2:
    // one from the direct call above and one from the refresh, which restarts an edit in progress.
    EXPECT_EQ(cell.get(), refresh(1, cell.get()));
    EXPECT_EQ(2, cell->states);
    EXPECT_EQ(2, cell->edits);

    /* Another row: a new component, editing again since the old one was. */
    juce::Component::SafePointer<juce::Component> old(cell.get());
    // Ownership is released before the call, because refresh deletes the old cell itself. Had the
    // unique_ptr kept it, reset would delete it a second time.
    cell.reset(refresh(2, cell.release()));
    EXPECT_EQ(nullptr, old.getComponent());
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(&rows[2], cell->getRowRef());
    EXPECT_EQ(1, cell->edits);

    /* Kind 0: the cell is painted text and its component goes. */
    g_kind = 0;
    // The SafePointer turns null when its component is deleted, so it can tell that the old cell
    // is gone without touching freed memory.
    old = cell.get();
    EXPECT_EQ(nullptr, refresh(2, cell.release()));
    EXPECT_EQ(nullptr, old.getComponent());

    struct Case {
        long kind;
        long options;
        bool made;
        bool enabled;
    } cases[] = {{1, 0x1000, true, false}, {5, 0x1001, true, false}, {3, 0x0fff, true, true}, {6, 0, false, false},
                 {-1, 0, false, false}};
    // The kinds 1, 3 and 5 make a component while 6 and -1 make none. The option bit 0x1000
    // disables the cell, with or without other bits: 0x1001 is disabled, and 0x0fff, which has all
    // the lower bits but not this one, is enabled.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kind);
        g_kind = k.kind;
        g_options = k.options;
        std::unique_ptr<TestCell> made(refresh(0, nullptr));
        EXPECT_EQ(k.made, made != nullptr);
        if (made)
            EXPECT_EQ(k.enabled, made->isEnabled());
    }
}

TEST_F(CellComponents, AClosedEditorCountsAsJustGoneFor50Milliseconds)
{
    g_now = 1000;
    std::unique_ptr<TestCell> cell(refresh(0, nullptr));
    ASSERT_NE(nullptr, cell);
    // Stamps the cell with the clock's present value, 1000. At 1049 the difference is 49 and still
    // counts; at 1050 it is 50 and no longer does, so the limit itself is excluded.
    cell->labelWentAway();
    struct Case {
        juce::uint32 at;
        bool justGone;
    } cases[] = {{1000, true}, {1049, true}, {1050, false}, {5000, false}};
    for (const Case &k : cases) {
        g_now = k.at;
        EXPECT_EQ(k.justGone, cell->labelJustWentAway()) << k.at;
    }
}

TEST_F(CellComponents, AMenuOpensWithItsSelectedItemOverTheCell)
{
    // In the first case the top moves up by 3 * 16 + 2 = 50, from 100 to 50. In the second it
    // moves by 2 for the border and 2 * 5 for the extra lines, to 88, and x gains the offset of 7.
    // With -1 for no selected item the area stays as it was, offset included.
    struct Case {
        int selected, xOffset, fontHeight, extraLines;
        juce::Rectangle<int> after;
    } cases[] = {
        {3, 0, 10, 0, {100, 50, 80, 1}}, // 3 items of 16 above, 2 for the menu's border
        {0, 7, 10, 2, {107, 88, 80, 1}}, // two extra lines of half the font
        {-1, 7, 10, 0, {100, 100, 80, 20}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.selected);
        juce::Rectangle<int> area(100, 100, 80, 20);
        // The rectangle is changed in place, so each case starts from a fresh one.
        zov::toolkit::DataTableComponent::calculateScreenRect(area, k.selected, k.xOffset, k.fontHeight, k.extraLines);
        EXPECT_EQ(k.after, area);
    }
}

TEST_F(CellComponents, TheClickScreenTellsItsTargetOfClicks)
{
    auto *target = static_cast<Screened *>(object_alloc(screenedClass));
    target->clicks = 0;
    c->addClickScreen(&target->ob);
    zov::toolkit::DataViewClickScreenComponent *screen = c->getClickScreen();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(c, screen->getParentComponent());
    EXPECT_EQ(c->getLocalBounds(), screen->getBounds());
    screen->mouseDown(mouseAt(*screen, 5, 5));
    EXPECT_EQ(1, target->clicks);
    // Cuts the link from the screen to the target. The screen stays and takes the next click
    // without passing it on, so the target can be freed before the screen goes.
    screen->forgetTarget();
    screen->mouseDown(mouseAt(*screen, 5, 5));
    EXPECT_EQ(1, target->clicks);
    object_free(target);
}

} // namespace componenttest

namespace componenttest {

TEST_F(DataViewComponentTest, RowHeightsStayWithinOneTo4096Pixels)
{
    DataViewComponent *c = component(newView());
    ASSERT_NE(nullptr, c);
    struct Case {
        double height;
        int rowHeight;
    } cases[] = {{0, 1}, {-5, 1}, {1e6, 4096}, {25, 25}, {std::nan(""), 25}};
    // The cases depend on their order: NaN leaves the height as it was, so the last one expects
    // the 25 set by the case before it.
    for (const Case &k : cases) {
        SCOPED_TRACE(k.height);
        jdataview_setrowheight(dv, k.height);
        EXPECT_EQ(k.rowHeight, c->getTable()->getRowHeight());
    }
}

/* A client that frees the data view when the mouse enters a cell: the move that followed the
   enter is not sent, and nothing of the freed view is touched. */
t_object *g_freeOnEnter = nullptr;

void freeingEnter(Client *x, t_symbol *, Row *row, double, double)
{
    x->heard->push_back("enter " + nameOf(row));
    // The exchange clears the global before freeing, so a second enter, even one sent during the
    // free, cannot free the view again.
    if (t_object *dv = std::exchange(g_freeOnEnter, nullptr))
        object_free(dv);
}

TEST_F(DataViewComponentTest, AClientFreeingTheViewFromAnEnterIsSurvived)
{
    static bool added = false;
    if (!added) {
        class_addmethod(g_clientClass, zov::asMethod(&freeingEnter), "freeingenter", ATOM_NOTCALLABLE, 0);
        added = true;
    }
    // Has to name the freeing method before the mouse moves, in place of the "cellenter" set by
    // the fixture.
    jcolumn_setcellentermsg(name, gensym("freeingenter"));
    View *v = newView();
    juce::Component::SafePointer<DataViewComponent> c(component(v));
    ASSERT_NE(nullptr, c.getComponent());
    juce::TableListBox *table = c->getTable();
    const int id = static_cast<int>(jcolumn_getid(name));
    g_freeOnEnter = dv;
    // The member is replaced before the move frees the old view, since TearDown would otherwise
    // free the same object twice.
    dv = jdataview_new(); // the fixture frees a view of its own
    // A move without an enter before it makes the data view send the enter first, and that call
    // deletes the component and its table while they are still on the call stack. The table
    // pointer must not be used after this line.
    table->getModel()->mouseMovedInCell(1, id, mouseAt(*table, 5, 25));
    EXPECT_EQ(nullptr, c.getComponent());
    EXPECT_EQ((std::vector<std::string>{"enter banana"}), takeHeard());
}

} // namespace componenttest

namespace componenttest {

TEST_F(DataViewComponentTest, SelectionAndSectionRowsComeBackAsNullTerminatedRows)
{
    jdataview_setmultiselect(dv, 1);
    DataViewComponent *c = component(newView());
    ASSERT_NE(nullptr, c);
    // With no row selected the result is null and not an array holding just the terminator, so a
    // caller must test it before reading.
    EXPECT_EQ(nullptr, c->getSelection());
    c->getTable()->selectRow(3);
    // The last argument keeps the rows already selected, so row 1 joins row 3. The result lists
    // them by row number, 1 and then 3, and not in the order they were selected.
    c->getTable()->selectRow(1, false, false);
    void **selected = c->getSelection();
    ASSERT_NE(nullptr, selected);
    EXPECT_EQ(&rows[1], selected[0]);
    EXPECT_EQ(&rows[3], selected[1]);
    EXPECT_EQ(nullptr, selected[2]);
    sysmem_freeptr(selected);
    long count = -1;
    // The count leaves out the terminator: it is 4, with the null at index 4, so the array has one
    // entry more than it counts.
    void **all = c->getRowsForSection(jdataview_getnthsection(dv, 0), &count);
    ASSERT_EQ(4, count);
    EXPECT_EQ(&rows[0], all[0]);
    EXPECT_EQ(&rows[3], all[3]);
    EXPECT_EQ(nullptr, all[4]);
    sysmem_freeptr(all);
}

} // namespace componenttest

namespace componenttest {

/* A client colouring each cell by its column: with it, every visible column of an unselected
   row takes its own colour and the part right of the last column the row's. */
void cellColour(Client *, t_symbol *column, Row *, long, t_jrgba *colour)
{
    *colour = column == gensym("name") ? t_jrgba{1, 0, 1, 1} : t_jrgba{0, 1, 1, 1};
}

TEST_F(DataViewComponentTest, EachColumnTakesTheClientsCellColour)
{
    static t_class *const c = [] {
        t_class *made = class_new("dvcellcolourclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
        class_addmethod(made, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&getRowColor), "getrowcolor", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&cellColour), "getcellcolor", ATOM_NOTCALLABLE, 0);
        return made;
    }();
    auto *colouring = static_cast<Client *>(object_alloc(c));
    colouring->heard = &heard;
    jdataview_setclient(dv, &colouring->ob);
    t_object *second = jdataview_addcolumn(dv, gensym("second"), nullptr, 1);
    // With name 100 wide and this column 50, x 95 is in the first, x 140 in the second and x 170
    // right of both, where the row's own colour shows: green for apple, an even row.
    jcolumn_setwidth(second, 50);
    DataViewComponent *view = component(newView(200, 100));
    ASSERT_NE(nullptr, view);
    const juce::Image image = view->createComponentSnapshot(view->getLocalBounds(), true, 1.0f);
    struct Case {
        const char *what;
        int x;
        juce::uint32 argb;
    } cases[] = {
        {"the name column, right of its text", 95, 0xffff00ff},
        {"the second column", 140, 0xff00ffff},
        {"right of the last column: apple's row colour", 170, 0xff00ff00},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.argb, image.getPixelAt(k.x, 10).getARGB());
    }
    // The fixture's client is put back before the other is freed, so that TearDown does not free a
    // data view whose client is gone.
    jdataview_setclient(dv, &client->ob);
    object_free(colouring);
}

/* Editing a cell scrolled out of view brings its row into view and starts the edit there. */
TEST_F(CellComponents, EditingARowOutOfViewScrollsToItFirst)
{
    // Made at its full size at once, so the addresses collected below stay valid. These rows
    // follow the fixture's four, which puts table row n at more[n - 4].
    std::vector<Row> more(200, Row{"more", 9});
    std::vector<t_rowref> refs;
    for (Row &r : more)
        refs.push_back(&r);
    jdataview_addrows(dv, static_cast<long>(refs.size()), refs.data());
    zovtest::pumpIdle();
    juce::TableListBox *table = c->getTable();
    const int far = 150;
    // The view is 200 high and shows about ten rows of 20, so row 150 has no component yet.
    // cellComponentOf accepts the null this gives.
    EXPECT_EQ(nullptr, zov::toolkit::DataViewComponent::cellComponentOf(table->getCellComponent(id, far)));
    t_celldesc cell{far, id, section, 0};
    jdataview_compnotify(dv, gensym("editcell"), &cell);
    auto *edited = dynamic_cast<TestCell *>(table->getCellComponent(id, far));
    ASSERT_NE(nullptr, edited);
    EXPECT_EQ(1, edited->edits);
    // Table row 150 is more[146], which shows that the edit began in the row asked for and not in
    // one that was visible before scrolling.
    EXPECT_EQ(&more[far - 4], edited->getRowRef());
}

} // namespace componenttest

namespace componenttest {

/* The pointer moved onto a cell component through the server: the data view hears the enter
   from the cell and again from the cell's listener, so the client hears it twice. */
TEST_F(CellComponents, ThePointerEnteringACellComponentIsHeardTwice)
{
    // The pointer is parked away from the window first, so that going to the cell later is a real
    // movement and gives an enter event.
    zovtest::xinput::moveTo(10, 10);
    juce::Component &holder = *holders.back();
    holder.setTopLeftPosition(100, 100);
    holder.addToDesktop(0);
    holder.setVisible(true);
    // The window is mapped asynchronously, and the screen position of the cell is of use only once
    // the window is showing.
    ASSERT_TRUE(zovtest::pumpUntil([&] { return holder.isShowing() && holder.getPeer(); }));
    c->getTable()->updateContent();
    zovtest::pumpIdle();
    auto *cell = dynamic_cast<TestCell *>(c->getTable()->getCellComponent(id, 1));
    ASSERT_NE(nullptr, cell);
    const juce::Point<int> centre = cell->getScreenBounds().getCentre();
    // Drops whatever was heard while the window came up, so that the count of two belongs to the
    // movement below.
    takeHeard();
    zovtest::xinput::moveTo(centre.x, centre.y);
    ASSERT_TRUE(zovtest::pumpUntil([&] { return heard.size() >= 2; }));
    // Waiting for two messages alone would miss a third that comes late, so the queue is emptied
    // before the exact list is compared.
    zovtest::pumpIdle();
    EXPECT_EQ((std::vector<std::string>{"enter banana", "enter banana"}), takeHeard());
    // The pointer leaves while the window still exists, so that its exit events are handled here
    // and not during the teardown or in a later test.
    zovtest::xinput::moveTo(10, 10);
    zovtest::pumpIdle();
    holder.removeFromDesktop();
}

} // namespace componenttest

namespace componenttest {

/* "usecharheight" changes nothing at once; the next font made is a character-height font. */
TEST_F(DataViewComponentTest, CharacterHeightFontsAreMadeFromTheNextFontChangeOn)
{
    DataViewComponent *c = component(newView());
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->getFont());
    EXPECT_FALSE(c->getFont()->isCharacterHeight());
    jdataview_compnotify(dv, gensym("usecharheight"), nullptr);
    EXPECT_FALSE(c->getFont()->isCharacterHeight());
    // Changing the size makes a new font, and this is where the earlier notification takes effect:
    // the 20 is now a character height.
    jdataview_setfontsize(dv, 20);
    ASSERT_TRUE(c->getFont()->isCharacterHeight());
    EXPECT_FLOAT_EQ(20.0f, c->getFont()->getCharacterHeight());
}

} // namespace componenttest

namespace componenttest {

/* Every notification reaches a component whose table is not made yet: those that need the
   table do nothing, the stored values take effect when it is made. */
TEST_F(DataViewComponentTest, NotificationsBeforeTheTableExistDoNoHarm)
{
    // Made directly and not through a view, so nothing has called patchervis and there is no
    // table. As a local it is destroyed before TearDown frees the data view.
    DataViewComponent early(dv);
    t_celldesc cell{1, jcolumn_getid(name), jdataview_getnthsection(dv, 0), 1};
    const char *plain[] = {"update", "insetchanged", "numrowschanged", "rowheightchanged", "fontnamechanged",
                           "fontsizechanged", "canselectchanged", "cellschanged", "rowcolorchanged", "resort",
                           "keyfocuschanged", "borderchanged", "showallcolumns", "usecharheight",
                           "columnheaderheightchanged", "wantfree"};
    // The data pointer is untyped and its meaning depends on the name, so the names are grouped by
    // what goes with them: nothing, a column object or a cell description.
    const char *withColumn[] = {"columnadded", "columnadded_hidden", "columndeleted", "columnnamechanged",
                                "columnwidthchanged", "columnminmaxchanged", "hideablechanged", "visibilitychanged",
                                "sortablechanged", "draggablechanged", "sortcolumn"};
    const char *withCell[] = {"selectcell", "1cellchanged", "rowchanged", "rowenabled", "cellenabled", "editcell"};
    jdataview_setrowheight(dv, 31);
    for (const char *n : plain)
        early.handleNotification(dv, gensym(n), nullptr);
    for (const char *n : withColumn)
        early.handleNotification(dv, gensym(n), name);
    for (const char *n : withCell)
        early.handleNotification(dv, gensym(n), &cell);
    early.handleNotification(dv, gensym("showrow"), &rows[2]);
    EXPECT_EQ(nullptr, early.getTable());
    // Both counters start at 0 and only go up, so a sum of 0 means that neither has moved.
    EXPECT_EQ(0, early.contentUpdates() + early.tableRepaints());
    // This makes the table, even with no view object given. It picks up the row height of 31 set
    // earlier, and since "usecharheight" was among the notifications, the first font is already a
    // character-height font.
    early.patchervis(nullptr);
    ASSERT_NE(nullptr, early.getTable());
    EXPECT_EQ(31, early.getTable()->getRowHeight());
    ASSERT_NE(nullptr, early.getFont());
    EXPECT_TRUE(early.getFont()->isCharacterHeight());
}

} // namespace componenttest

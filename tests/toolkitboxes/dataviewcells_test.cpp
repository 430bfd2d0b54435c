/* The data view's interactive cells over a client of the suite's: each kind reads the client's
   value and writes changes back between the begin and end messages, menus show through the
   suite's menu shower (which picks an item), a client freeing the view from its value message
   ends the change there, the label's drag increments follow the digit pressed, and the colour
   swatch's transactions reach the client as one change and its popup does not reopen within
   half a second of closing. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/jmouse.h"
#include "graphics/jpopupmenu.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/boxes/datatest.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataviewcells/cells.h"
#include "toolkitboxestest.h"
#include "zov/atomtext.h"
#include "zov/stringobject.h"

using zov::toolkit::DataViewComponent;

namespace cellstest {

using zovtest::floatAtom;
using zovtest::longAtom;
using zovtest::symbolAtom;

// A Row's address is its row reference in the data view, so the vector holding the rows must not
// be resized after they have been added.
struct Row {
    std::vector<t_atom> value;
    std::string text;
};

struct Client {
    t_object ob;
};

struct View {
    t_object ob;
    // Only borrowed: the fixture owns the holder and must set it before the data view asks this
    // object to place its component.
    juce::Component *holder;
};

// The messages the client hears, in the order they come. Tests take them out through heard, which
// also empties the list.
std::vector<std::string> g_heard;
std::vector<t_atom> g_menu;
long g_menuCurrent = -1;
std::vector<t_atom> g_units;
// Run at the end of setValue, from inside the cell's own call, so a test can clamp the value or
// free the view in the middle of a change.
std::function<void()> g_onValue;

std::string atomsText(long count, const t_atom *atoms)
{
    std::string out;
    for (long i = 0; i < count; ++i) {
        if (i)
            out += " ";
        // A string object is marked "string:" to tell it from a symbol with the same text. Other
        // atoms print through atom_string, so the float 2.5 reads "2.50" and the long 7 reads "7".
        if (atom_gettype(&atoms[i]) == ATOM_OBJECT && object_classname(atom_getobj(&atoms[i])) == gensym("string"))
            out += std::string("string:") + string_getptr(static_cast<t_string *>(atom_getobj(&atoms[i])));
        else
            out += atom_string(&atoms[i]);
    }
    return out;
}

void getCellValue(Client *, t_symbol *, Row *row, long *count, t_atom *values)
{
    // The count goes both ways: the room in the array on entry, the number of atoms copied on
    // return. A longer value is cut to fit.
    const long n = std::min<long>(*count, static_cast<long>(row->value.size()));
    std::copy(row->value.begin(), row->value.begin() + n, values);
    *count = n;
}

void getCellText(Client *, t_symbol *, Row *row, char *buffer, long size)
{
    // strncpy leaves no terminator when the text fills the buffer, so the last byte is set by
    // hand. This needs a size of at least 1.
    std::strncpy(buffer, row->text.c_str(), static_cast<std::size_t>(size - 1));
    buffer[size - 1] = '\0';
}

void getCellMenu(Client *, t_symbol *, Row *, long *count, t_atom *items, char **, long *current)
{
    const long n = std::min<long>(*count, static_cast<long>(g_menu.size()));
    std::copy(g_menu.begin(), g_menu.begin() + n, items);
    *count = n;
    *current = g_menuCurrent;
}

// The array is allocated here and handed to the caller. It has room for at least one atom, so an
// empty list still comes with a real pointer.
void getCellUnits(Client *, t_symbol *, Row *, long *count, t_atom **units)
{
    *count = static_cast<long>(g_units.size());
    *units = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(sizeof(t_atom) * std::max<std::size_t>(1, g_units.size()))));
    std::copy(g_units.begin(), g_units.end(), *units);
}

void setValue(Client *, t_symbol *, Row *row, long count, t_atom *values)
{
    // Logged before the objects are freed, since the text of a string object is read from the
    // object itself.
    g_heard.push_back("value " + atomsText(count, values));
    /* An object written (a string, a fill's dictionary) is the client's. */
    std::vector<t_atom> kept(values, values + count);
    // Each object in the copy is freed and replaced by the symbol "object", so the row does not
    // keep a pointer to freed memory that getCellValue would later hand out.
    for (t_atom &a : kept)
        if (atom_gettype(&a) == ATOM_OBJECT) {
            object_free(atom_getobj(&a));
            atom_setsym(&a, gensym("object"));
        }
    // Stored before the hook runs, so that a hook can overwrite the value the client keeps, as the
    // clamping test does.
    row->value = kept;
    if (g_onValue)
        g_onValue();
}

// Both texts are newly allocated for the caller. A row without text returns early and leaves the
// two pointers as they were, which means no clue.
void clue(Client *, t_symbol *, Row *row, char **first, char **second, char *, char *)
{
    if (row->text.empty())
        return;
    *first = sysmem_newptr(static_cast<long>(row->text.size() + 1));
    std::strcpy(*first, row->text.c_str());
    *second = sysmem_newptr(1);
    **second = '\0';
}

void beginChange(Client *, t_symbol *, Row *) { g_heard.push_back("begin"); }
void endChange(Client *, t_symbol *, Row *) { g_heard.push_back("end"); }
void selected(Client *, t_symbol *, Row *) { g_heard.push_back("selected"); }
long editable(Client *, t_symbol *, Row *) { return 1; }
// The characters refused in typed text are "x" and ";". A label asks for them only under its
// filtered option.
t_symbol *refused(Client *, t_symbol *, Row *) { return gensym("x;"); }

// The data view sends this when it makes its component for the view; the holder becomes the parent
// but does not own it.
void setContained(View *x, t_object *, juce::Component *c) { x->holder->addAndMakeVisible(c); }

t_class *g_client = nullptr;
t_class *g_view = nullptr;

void registerClasses()
{
    if (g_client)
        return;
    t_class *c = class_new("cellstestclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    class_addmethod(c, zov::asMethod(&getCellValue), "getcellvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellText), "getcelltext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellMenu), "getcellmenu", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getCellUnits), "getcellunitsyms", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&setValue), "setvalue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&beginChange), "beginchange", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&clue), "clue", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&endChange), "endchange", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selected), "selected", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&editable), "getcelleditable", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refused), "getcellfilterval", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_client = c;
    t_class *v = class_new("cellstestview", nullptr, nullptr, sizeof(View), nullptr, 0);
    class_addmethod(v, zov::asMethod(&setContained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), v);
    g_view = v;
}

/* What the suite's menu shower saw and the id it answers. */
struct Shown {
    std::vector<std::string> items;
    std::vector<bool> ticked;
    int answer = 0;
    int shows = 0;
};
Shown g_shown;

// Takes the place of showing a menu: it records the top-level items and their ticks, then returns
// the id the test chose. An answer of 0 means that the menu was cancelled.
int pickFromMenu(juce::PopupMenu &menu, const juce::PopupMenu::Options &)
{
    ++g_shown.shows;
    g_shown.items.clear();
    g_shown.ticked.clear();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        g_shown.items.push_back(item.isSeparator ? "-" : item.text.toStdString());
        g_shown.ticked.push_back(item.isTicked);
    }
    return g_shown.answer;
}

// Nothing here moves this clock, so no time passes for the data view between two steps of a test.
juce::uint32 g_now = 100000;
juce::uint32 testClock() { return g_now; }

// The same point is given as the current and as the pressed position, so a distance measured
// inside the event is zero. Drags are therefore told only by the positions of successive events.
juce::MouseEvent mouseAt(juce::Component &c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

class DataViewCells : public zovtest::ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        registerClasses();
        zov::toolkit::DataViewSeams seams = zov::toolkit::dataViewSeams();
        saved = seams;
        // Only the clock is replaced; the other hooks keep their values, and the saved copy is put
        // back in TearDown.
        seams.now = &testClock;
        zov::toolkit::setDataViewSeams(seams);
        // The tests make cells through newDataViewCell directly, which is the view's own way only
        // as long as the hook points to the same function.
        ASSERT_EQ(&zov::toolkit::newDataViewCell, seams.newCell);
        zov::graphics::setMenuShower(&pickFromMenu);
        g_heard.clear();
        g_menu.clear();
        g_units.clear();
        g_menuCurrent = -1;
        g_shown = {};
        g_onValue = nullptr;
        client = static_cast<Client *>(object_alloc(g_client));
        dv = jdataview_new();
        jdataview_setclient(dv, &client->ob);
        jdataview_setrowheight(dv, 20);
        column = jdataview_addcolumn(dv, gensym("v"), nullptr, 1);
        jcolumn_setwidth(column, 150);
        jcolumn_setvaluemsg(column, gensym("setvalue"), gensym("beginchange"), gensym("endchange"));
        // Sized before any address is taken, because the data view is given pointers into this
        // vector.
        rows.resize(3);
        for (Row &r : rows)
            jdataview_addrow(dv, &r);
        view = static_cast<View *>(object_alloc(g_view));
        holder = std::make_unique<juce::Component>();
        holder->setSize(300, 200);
        view->holder = holder.get();
        // Creates the component for the view and sends "setcontainedcomponent", so the holder must
        // already be set. The component can be looked up only after this.
        jdataview_patchervis(dv, &view->ob, nullptr);
        owner = zov::toolkit::dataViewComponent(dv, &view->ob);
        ASSERT_NE(nullptr, owner);
        owner->setBounds(0, 0, 300, 200);
        section = jdataview_getnthsection(dv, 0);
    }

    void TearDown() override
    {
        // The hooks capture the fixture, so the last one is dropped before anything is taken
        // apart.
        g_onValue = nullptr;
        zov::graphics::setMenuShower(nullptr);
        zov::toolkit::setCellSeams({});
        // Null when a test's hook has freed the data view already. It goes before the holder, the
        // view and the client, to which it was attached.
        if (dv)
            object_free(dv);
        holder.reset();
        object_free(view);
        object_free(client);
        zov::toolkit::setDataViewSeams(saved);
        ToolkitBoxTest::TearDown();
    }

    /* A cell of a kind on a row, placed as the view places it. */
    template <typename Cell> std::unique_ptr<Cell> make(long kind, long options, int row = 0)
    {
        std::unique_ptr<zov::toolkit::DataTableComponent> c(
            zov::toolkit::newDataViewCell(*owner, kind, options, gensym("")));
        // The kind number decides which class is built. If it is not the class asked for, c still
        // owns the cell and deletes it on the early return.
        auto *typed = dynamic_cast<Cell *>(c.get());
        EXPECT_NE(nullptr, typed);
        if (!typed)
            return nullptr;
        // Ownership passes from c to the pointer returned below. Being a child of the owner as
        // well, the cell must be deleted before the view, or be released to it.
        c.release();
        typed->setBounds(0, 0, 150, 20);
        owner->addAndMakeVisible(typed);
        // The cell is told its place and row only after it is in the view; with these it can ask
        // the client for its value.
        typed->setSectionRowAndColumn(section, row, static_cast<int>(jcolumn_getid(column)));
        typed->setRowRef(&rows[static_cast<std::size_t>(row)]);
        return std::unique_ptr<Cell>(typed);
    }

    std::vector<std::string> heard()
    {
        // Swapping empties the log, so each check sees only what came since the one before. Tests
        // also call it just to drop what building a cell produced.
        std::vector<std::string> out;
        out.swap(g_heard);
        return out;
    }

    zov::toolkit::DataViewSeams saved;
    Client *client = nullptr;
    t_object *dv = nullptr;
    t_object *column = nullptr;
    std::vector<Row> rows;
    View *view = nullptr;
    std::unique_ptr<juce::Component> holder;
    DataViewComponent *owner = nullptr;
    void *section = nullptr;
};

using Heard = std::vector<std::string>;

TEST_F(DataViewCells, ACheckBoxTheClientGivesFiveShowsTickedAndAClickWritesZero)
{
    // Anything but zero counts as ticked, so 5 shows as on, and the click then writes a plain 0.
    rows[0].value = {longAtom(5)};
    auto box = make<zov::toolkit::CheckBoxCustomComponent>(1, 0);
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(box->getButton().getToggleState());
    // Reading the client's value into the button must not be taken for a click and written back.
    EXPECT_TRUE(heard().empty());
    box->getButton().triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the client hears
    // it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ((Heard{"begin", "value 0", "end", "selected"}), heard());
    EXPECT_FALSE(box->getButton().getToggleState());
    /* Return clicks it again: back on. */
    EXPECT_TRUE(box->returnKeyPressed());
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ((Heard{"begin", "value 1", "end", "selected"}), heard());
}

TEST_F(DataViewCells, ASliderOfTheUnitRangeHoldsTheClientsValueWithinIt)
{
    rows[0].value = {floatAtom(1.5)};
    auto unit = make<zov::toolkit::SliderCustomComponent>(3, zov::toolkit::SliderCustomComponent::unitRange);
    ASSERT_NE(nullptr, unit);
    EXPECT_EQ(0.0, unit->getSlider().getMinimum());
    EXPECT_EQ(1.0, unit->getSlider().getMaximum());
    // The client's 1.5 lies above the range and is held at 1.0.
    EXPECT_EQ(1.0, unit->getSlider().getValue());
    heard();
    // Set from code, not dragged, so the value comes without begin and end. The synchronous notice
    // makes it arrive before the next line.
    unit->getSlider().setValue(0.25, juce::sendNotificationSync);
    EXPECT_EQ((Heard{"value 0.25"}), heard());
}

TEST_F(DataViewCells, AMenuCellWritesWhatItsOptionsSayForTheItemChosen)
{
    using M = zov::toolkit::MenuCustomComponent;
    // The answer is the id of the item chosen, counted from 1, with 0 for a cancelled menu; shows
    // is how many menus must have appeared.
    struct Case {
        const char *name;
        long options;
        std::vector<t_atom> items;
        int answer;
        Heard expected;
        int shows;
    } cases[] = {
        {"the item's atom", 0, {symbolAtom("low"), symbolAtom("mid"), symbolAtom("high")}, 2, {"begin", "value mid", "end"}, 1},
        {"the index of the first item", M::indexValue, {symbolAtom("low"), symbolAtom("mid")}, 1, {"begin", "value 0", "end"}, 1},
        {"one item shows no menu", 0, {symbolAtom("only")}, 1, {}, 0},
        {"cancelled", 0, {symbolAtom("low"), symbolAtom("mid")}, 0, {}, 1},
        {"disabled", zov::toolkit::DataTableComponent::startsDisabled, {symbolAtom("low"), symbolAtom("mid")}, 1, {}, 0},
        {"a number item", 0, {longAtom(7), floatAtom(2.5)}, 2, {"begin", "value 2.50", "end"}, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_menu = k.items;
        g_shown = {};
        g_shown.answer = k.answer;
        rows[0].value = {longAtom(1)};
        auto cell = make<M>(5, k.options);
        ASSERT_NE(nullptr, cell);
        cell->popupMenu();
        EXPECT_EQ(k.shows, g_shown.shows);
        EXPECT_EQ(k.expected, heard());
        // Whatever the outcome, cancelled and unshown menus included, the view must not go on
        // believing that a menu is up.
        EXPECT_FALSE(owner->isMenuShowing());
    }
}

TEST_F(DataViewCells, AMenuCellTicksTheClientsCurrentItemAndMakesDashesSeparators)
{
    g_menu = {symbolAtom("a"), symbolAtom("-"), symbolAtom("b")};
    // The current item is an index from 0 that counts separators too, so 2 means "b" and not a
    // third choice after it.
    g_menuCurrent = 2;
    auto cell = make<zov::toolkit::MenuCustomComponent>(5, 0);
    ASSERT_NE(nullptr, cell);
    cell->popupMenu();
    EXPECT_EQ((std::vector<std::string>{"a", "-", "b"}), g_shown.items);
    EXPECT_EQ((std::vector<bool>{false, false, true}), g_shown.ticked);
}

std::vector<t_symbol *> threeRecentFonts(t_symbol *)
{
    // Given out of order, so that the sorted menu checked below cannot come from the order of this
    // list.
    return {gensym("Courier"), gensym("Arial"), gensym("Bitstream")};
}

TEST_F(DataViewCells, AFontMenuClearsOrWritesTheRecentFontChosen)
{
    using M = zov::toolkit::MenuCustomComponent;
    zov::toolkit::CellSeams seams;
    seams.recentFonts = &threeRecentFonts;
    zov::toolkit::setCellSeams(seams);
    rows[0].value = {symbolAtom("Arial")};
    auto cell = make<M>(5, M::fontMenu | M::clearItem);
    ASSERT_NE(nullptr, cell);
    g_shown.answer = 2;
    cell->popupMenu();
    // "Clear" writes an empty symbol, hence nothing after the blank.
    EXPECT_EQ((Heard{"begin", "value ", "end"}), heard());
    ASSERT_GE(g_shown.items.size(), 7u);
    EXPECT_EQ("Show Fonts", g_shown.items[0]);
    EXPECT_EQ("Clear", g_shown.items[1]);
    /* Sorted: Arial, Bitstream, Courier from item 3; the third is Courier, the current ticked. */
    EXPECT_EQ("Courier", g_shown.items[6]);
    EXPECT_TRUE(g_shown.ticked[4]);
    // Clearing left an empty symbol in the row, so Arial is put back as the current font before
    // the second menu.
    rows[0].value = {symbolAtom("Arial")};
    // Ids and places in the list differ: the fonts start at id 3 but at index 4. Courier, third in
    // order, therefore has id 5 and index 6.
    g_shown.answer = 5;
    cell->popupMenu();
    EXPECT_EQ((Heard{"begin", "value Courier", "end"}), heard());
    /* The current font, not a favourite and not empty: the last item offers to add it. */
    EXPECT_EQ("Add Arial to Favorites", g_shown.items.back());
}

t_symbol *g_styleContext = nullptr;

// Each call builds a new menu and notes the current style it was given, so the test can see that
// the row's value was passed on.
t_jpopupmenu *twoStyles(t_object *, t_symbol *current)
{
    g_styleContext = current;
    t_jpopupmenu *menu = jpopupmenu_create();
    jpopupmenu_additem(menu, 1, "plain", nullptr, 0, 0, nullptr);
    jpopupmenu_additem(menu, 2, "bold", nullptr, 0, 0, nullptr);
    return menu;
}

t_symbol *styleOf(t_object *, long item) { return item == 2 ? gensym("bold") : nullptr; }

TEST_F(DataViewCells, AStyleMenuWritesTheStyleItsItemNamesAndNothingWithoutAMenu)
{
    using M = zov::toolkit::MenuCustomComponent;
    rows[0].value = {symbolAtom("plain")};
    auto cell = make<M>(5, M::styleMenu);
    ASSERT_NE(nullptr, cell);
    /* No style menu: nothing shows and nothing is written. */
    cell->popupMenu();
    EXPECT_EQ(0, g_shown.shows);
    zov::toolkit::CellSeams seams;
    seams.styleMenu = &twoStyles;
    seams.styleForItem = &styleOf;
    // Set after the cell was made, so the cell must look these functions up each time it opens its
    // menu.
    zov::toolkit::setCellSeams(seams);
    g_shown.answer = 2;
    cell->popupMenu();
    EXPECT_EQ((std::vector<std::string>{"plain", "bold"}), g_shown.items);
    EXPECT_EQ(gensym("plain"), g_styleContext);
    EXPECT_EQ((Heard{"begin", "value bold", "end"}), heard());
    /* An item that names no style: the change is bracketed and writes nothing. */
    g_shown.answer = 1;
    cell->popupMenu();
    EXPECT_EQ((Heard{"begin", "end"}), heard());
}

TEST_F(DataViewCells, AClientFreeingTheViewFromItsValueMessageEndsTheMenuThere)
{
    g_menu = {symbolAtom("a"), symbolAtom("b")};
    g_shown.answer = 1;
    // Released because the view deletes this cell as its child; a unique_ptr would delete it a
    // second time.
    auto *cell = make<zov::toolkit::MenuCustomComponent>(5, 0).release();
    juce::Component::SafePointer<juce::Component> alive(cell);
    // Frees the data view in the middle of the cell's change, and clears the pointer so that
    // TearDown does not free it again.
    g_onValue = [this] {
        object_free(dv);
        dv = nullptr;
    };
    cell->popupMenu();
    EXPECT_EQ((Heard{"begin", "value a"}), heard());
    /* The cell went with the view, which the data view took along: no end change, no crash. */
    EXPECT_EQ(nullptr, alive.getComponent());
    // Deletes the cell only if it outlived its view; normally the pointer is null and this does
    // nothing.
    delete alive.getComponent();
}

TEST_F(DataViewCells, ALabelsDragIncrementFollowsTheDigitPressed)
{
    using L = zov::toolkit::LabelCustomComponent;
    auto cell = make<L>(2, L::fractionDrag);
    ASSERT_NE(nullptr, cell);
    zov::toolkit::BoxyLabel &label = cell->getLabel();
    const juce::Font f = label.getFont();
    const int start = label.getBorderSize().getLeft();
    // In "1.25" the whole part steps by 1. The point and the first decimal step by 0.1, and the
    // n-th decimal by 0.1 / n: 0.05 for the second, 1/30 for the third. Left of the text counts as
    // the whole part. Right of it, or in a number without a point, the step is 0.01.
    struct Case {
        const char *text;
        int character; /* the index pressed; -1 left of the text, 99 right of it */
        double increment;
    } cases[] = {
        {"12", 0, 0.01}, {"1.25", 0, 1.0}, {"1.25", 1, 0.1}, {"1.25", 2, 0.1}, {"1.25", 3, 0.05},
        {"1.253", 4, 1.0 / 30}, {"1.25", -1, 1.0}, {"1.25", 99, 0.01},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.text) + " at " + std::to_string(k.character));
        label.setText(k.text, juce::dontSendNotification);
        const juce::String text(k.text);
        // One pixel left of the text, which is the -1 case. For a digit, x becomes the width of
        // the text before it plus half its own, so rounding cannot push it onto a neighbour.
        int x = start - 1;
        if (k.character == 99)
            x = start + static_cast<int>(f.getStringWidthFloat(text)) + 5;
        else if (k.character >= 0)
            x = start + static_cast<int>(f.getStringWidthFloat(text.substring(0, k.character)) +
                                         f.getStringWidthFloat(text.substring(k.character, k.character + 1)) / 2);
        EXPECT_NEAR(k.increment, label.determineIncrement(x), 1e-9);
    }
}

TEST_F(DataViewCells, DraggingALabelUpThreePixelsOnTheFiveAddsThreeTimesFiveHundredths)
{
    using L = zov::toolkit::LabelCustomComponent;
    rows[0].value = {floatAtom(1.25)};
    rows[0].text = "1.25";
    auto cell = make<L>(2, L::fractionDrag);
    ASSERT_NE(nullptr, cell);
    zov::toolkit::BoxyLabel &label = cell->getLabel();
    EXPECT_EQ("1.25", label.getText());
    const juce::Font f = label.getFont();
    // The middle of the "5": the border, the width of "1.2", then half the digit's width. The
    // second decimal steps by 0.05.
    const float x = static_cast<float>(label.getBorderSize().getLeft()) + f.getStringWidthFloat("1.2") +
                    f.getStringWidthFloat("5") / 2;
    heard();
    label.mouseDown(mouseAt(label, {x, 10}));
    EXPECT_TRUE(label.isDragging());
    // y grows downwards, so going from 10 to 7 is three pixels up and adds 3 * 0.05 to 1.25,
    // giving 1.40.
    label.mouseDrag(mouseAt(label, {x, 7}));
    label.mouseUp(mouseAt(label, {x, 7}));
    const Heard h = heard();
    // One step gives selected, begin, value and end. The value is read from the row instead of its
    // text, which would round it to two decimals.
    ASSERT_EQ(4u, h.size());
    EXPECT_EQ("selected", h[0]);
    EXPECT_EQ("begin", h[1]);
    EXPECT_EQ("end", h[3]);
    ASSERT_EQ(1u, rows[0].value.size());
    EXPECT_NEAR(1.25 + 3 * 0.05, atom_getfloat(&rows[0].value[0]), 1e-9);
    EXPECT_FALSE(label.isDragging());
}

TEST_F(DataViewCells, AnIntegerDragFollowsThePixelsAndWhatTheClientKeeps)
{
    using L = zov::toolkit::LabelCustomComponent;
    rows[0].value = {longAtom(5)};
    rows[0].text = "5";
    /* The integer option wins over the fractional ones. */
    auto cell = make<L>(2, L::integerDrag | L::fractionDrag);
    ASSERT_NE(nullptr, cell);
    zov::toolkit::BoxyLabel &label = cell->getLabel();
    EXPECT_FALSE(label.dragsFractions());
    /* In the display's middle, far from the edges where the hidden pointer is put back. */
    t_rect display{};
    jmonitor_getdisplayrect_forpoint(0, &display, label.getScreenX(), label.getScreenY());
    // The display's centre is given in screen coordinates, so the label's own place on the screen
    // is taken off to get a point inside the event.
    const float x = static_cast<float>(display.x + display.width / 2 - label.getScreenX());
    const float y = static_cast<float>(display.y + display.height / 2 - label.getScreenY());
    label.mouseDown(mouseAt(label, {x, y}));
    // Four pixels up from 5 gives 9.
    label.mouseDrag(mouseAt(label, {x, y - 4}));
    ASSERT_EQ(1u, rows[0].value.size());
    EXPECT_EQ(9, atom_getlong(&rows[0].value[0]));
    /* The client clamps to 10: the next step starts from what it kept. */
    g_onValue = [this] {
        if (atom_getlong(&rows[0].value[0]) > 10)
            rows[0].value = {longAtom(10)};
    };
    // Five pixels above the last event would make 14, which the hook cuts to 10.
    label.mouseDrag(mouseAt(label, {x, y - 9}));
    EXPECT_EQ(10, atom_getlong(&rows[0].value[0]));
    // Two pixels down from the kept 10 gives 8. Counting from the 14 asked for would give 12,
    // which the hook would cut to 10 again.
    label.mouseDrag(mouseAt(label, {x, y - 7}));
    label.mouseUp(mouseAt(label, {x, y - 7}));
    EXPECT_EQ(8, atom_getlong(&rows[0].value[0]));
    const Heard h = heard();
    ASSERT_FALSE(h.empty());
    EXPECT_EQ("end", h.back());
    // The whole drag is one change, however many values it writes.
    EXPECT_EQ(1, std::count(h.begin(), h.end(), "begin"));
}

TEST_F(DataViewCells, ALabelsEditedTextIsWrittenAsItsOptionsSay)
{
    using L = zov::toolkit::LabelCustomComponent;
    // With no option the text is split into atoms, so 3.5 comes back as the float 3.50. With
    // unitFixed only the number is typed and the row's unit is added again: "440" over 220 Hz
    // writes 440 Hz.
    struct Case {
        long options;
        const char *typed;
        std::vector<t_atom> value;
        const char *expected;
    } cases[] = {
        {0, "1 two 3.5", {}, "value 1 two 3.50"},
        {L::asSymbol, "1 two", {}, "value 1 two"},
        {L::asString, "a b", {}, "value string:a b"},
        {L::unitFixed, "440", {floatAtom(220), symbolAtom("Hz")}, "value 440 Hz"},
        {L::unitFixed, "", {floatAtom(220), symbolAtom("Hz")}, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        rows[0].value = k.value;
        auto cell = make<L>(2, k.options);
        ASSERT_NE(nullptr, cell);
        heard();
        cell->getLabel().setText(k.typed, juce::sendNotificationSync);
        // Begin and end come even when the typed text is empty and no value is written between
        // them.
        Heard expected{"begin"};
        if (k.expected[0])
            expected.push_back(k.expected);
        expected.push_back("end");
        EXPECT_EQ(expected, heard());
    }
}

TEST_F(DataViewCells, AFilteredLabelsEditorDropsTheRefusedCharactersFromWhatIsTyped)
{
    using L = zov::toolkit::LabelCustomComponent;
    // The client refuses the same characters in both cases; only the filtered option makes the
    // editor drop them, so "ax;b c;x" becomes "ab c".
    struct Case {
        long options;
        const char *kept;
    } cases[] = {{L::filtered, "ab c"}, {0, "ax;b c;x"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.kept);
        auto cell = make<L>(2, k.options);
        ASSERT_NE(nullptr, cell);
        cell->edit();
        juce::TextEditor *editor = cell->getLabel().getCurrentTextEditor();
        ASSERT_NE(nullptr, editor);
        editor->insertTextAtCaret("ax;b c;x");
        EXPECT_EQ(k.kept, editor->getText());
    }
}

TEST_F(DataViewCells, AValueMenuWithoutACurrentItemTicksOtherWhichOpensTheEditor)
{
    using L = zov::toolkit::LabelCustomComponent;
    // The row's 3 is not among the values offered and no index is given as current, so the tick
    // falls on the extra item at the end.
    g_menu = {longAtom(1), longAtom(2)};
    g_menuCurrent = -1;
    rows[0].text = "3";
    rows[0].value = {longAtom(3)};
    auto cell = make<L>(2, L::valueMenu);
    ASSERT_NE(nullptr, cell);
    // The two values take ids 1 and 2, which leaves 3 for "Other...".
    g_shown.answer = 3;
    cell->doMouseDown();
    EXPECT_EQ((std::vector<std::string>{"1", "2", "Other..."}), g_shown.items);
    EXPECT_EQ((std::vector<bool>{false, false, true}), g_shown.ticked);
    EXPECT_TRUE(cell->isEditing());
}

TEST_F(DataViewCells, AUnitMenuReplacesOnlyTheLastAtom)
{
    using L = zov::toolkit::LabelCustomComponent;
    g_units = {symbolAtom("Hz"), symbolAtom("kHz")};
    rows[0].value = {floatAtom(2), symbolAtom("Hz")};
    auto cell = make<L>(2, L::unitDragged);
    ASSERT_NE(nullptr, cell);
    // Only the number is shown; the unit stays in the value's last atom.
    EXPECT_EQ("2.00", cell->getLabel().getText());
    heard();
    g_shown.answer = 2;
    cell->doMouseDown();
    EXPECT_EQ((std::vector<bool>{true, false}), g_shown.ticked);
    // The 2.00 is carried over unchanged and only the unit is replaced. "selected" comes first
    // because the press selects the cell before the menu opens.
    EXPECT_EQ((Heard{"selected", "begin", "value 2.00 kHz", "end"}), heard());
}

TEST_F(DataViewCells, TheLabelTellsItsCellOfAClickOnlyWhenThePressWasReleasedUnedited)
{
    using L = zov::toolkit::LabelCustomComponent;
    g_menu = {longAtom(1), longAtom(2)};
    auto cell = make<L>(2, L::valueMenu);
    ASSERT_NE(nullptr, cell);
    zov::toolkit::BoxyLabel &label = cell->getLabel();
    label.mouseDown(mouseAt(label, {5, 5}));
    /* Still pressed when the timer fires: no menu. */
    label.timerCallback();
    EXPECT_EQ(0, g_shown.shows);
    // A full press and release this time; the timer is again fired by hand, so the test waits for
    // no real delay.
    label.mouseDown(mouseAt(label, {5, 5}));
    label.mouseUp(mouseAt(label, {5, 5}));
    label.timerCallback();
    EXPECT_EQ(1, g_shown.shows);
}

// Accepts one description only; for another it returns false and leaves the colour untouched.
bool dropsRed(const juce::String &description, t_jrgba &colour)
{
    if (description != "color red")
        return false;
    colour = {1, 0, 0, 1};
    return true;
}

TEST_F(DataViewCells, ADroppedColourIsWrittenAsFourFloats)
{
    zov::toolkit::CellSeams seams;
    seams.droppedColour = &dropsRed;
    zov::toolkit::setCellSeams(seams);
    // Three floats and no alpha: the cell must fill in 1.0 and read the third as blue.
    rows[0].value = {floatAtom(0), floatAtom(0), floatAtom(1)};
    auto cell = make<zov::toolkit::ColorCustomComponent>(4, 0);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(1.0, cell->getColour().alpha);
    EXPECT_EQ(1.0, cell->getColour().blue);
    heard();
    juce::DragAndDropTarget::SourceDetails details(juce::var("color red"), nullptr, {5, 5});
    EXPECT_TRUE(cell->isInterestedInDragSource(details));
    cell->itemDropped(details);
    EXPECT_EQ((Heard{"begin", "value 1.00 0.00 0.00 1.00", "end"}), heard());
    EXPECT_EQ(1.0, cell->getColour().red);
}

TEST_F(DataViewCells, ColourChangesInsideTheWellsTransactionMakeOneChange)
{
    auto cell = make<zov::toolkit::ColorCustomComponent>(4, 0);
    ASSERT_NE(nullptr, cell);
    // The proxy is the object that the well and the popup notify, so the test can play their part
    // by sending "notify" to it.
    t_object *proxy = cell->getProxy();
    ASSERT_NE(nullptr, proxy);
    heard();
    t_fillspec fill{};
    fill.color = {0, 1, 0, 1};
    object_method(proxy, gensym("notify"), gensym("well"), gensym("colorwell_begintransaction"), nullptr, nullptr);
    object_method(proxy, gensym("notify"), gensym("well"), gensym("colorchange"), nullptr, &fill);
    fill.color = {0, 0.5, 0, 1};
    // The same fill is reused with a new colour, so the cell has to read it during each call and
    // not keep the pointer.
    object_method(proxy, gensym("notify"), gensym("well"), gensym("colorchange"), nullptr, &fill);
    object_method(proxy, gensym("notify"), gensym("well"), gensym("colorwell_endtransaction"), nullptr, nullptr);
    EXPECT_EQ((Heard{"begin", "value 0.00 1.00 0.00 1.00", "value 0.00 0.50 0.00 1.00", "end"}), heard());
    /* Outside one: each change is bracketed; an end without a begin says nothing. */
    object_method(proxy, gensym("notify"), gensym("well"), gensym("colorchange"), nullptr, &fill);
    EXPECT_EQ((Heard{"begin", "value 0.00 0.50 0.00 1.00", "end"}), heard());
    // No begin is open here, so the client must not hear an end it cannot match.
    cell->notifyEnd();
    EXPECT_TRUE(heard().empty());
}

std::vector<std::string> g_bubbles;
// Its address serves as the handle of the one bubble, which lets hideBubble tell whether it was
// given the same handle back.
int g_bubble = 0;

void *showBubble(const juce::String &text, juce::Rectangle<int>)
{
    g_bubbles.push_back("show " + text.toStdString());
    return &g_bubble;
}

void hideBubble(void *bubble)
{
    g_bubbles.push_back(bubble == &g_bubble ? "hide" : "hide of another");
}

TEST_F(DataViewCells, AnInfoButtonShowsOnTheDesktopAfterItsDelayAndItsBubbleWhileTheMouseIsOverIt)
{
    // Starts from the hooks SetUp installed, so the fixed clock stays; TearDown puts the saved
    // ones back.
    zov::toolkit::DataViewSeams seams = zov::toolkit::dataViewSeams();
    seams.showBubble = &showBubble;
    seams.hideBubble = &hideBubble;
    zov::toolkit::setDataViewSeams(seams);
    g_bubbles.clear();
    jcolumn_setcellcluemsg(column, gensym("clue"));
    rows[0].text = "what it is";
    // A local object, so it is gone before TearDown frees the view it refers to.
    zov::toolkit::InfoButtonComponent button(*owner, section, 0, static_cast<int>(jcolumn_getid(column)),
                                             juce::Colours::black, juce::Colours::white);
    button.setBounds(10, 10, 10, 10);
    EXPECT_FALSE(button.isOnDesktop());
    // Fired by hand in place of the delay after which the button moves onto the desktop.
    button.timerCallback();
    EXPECT_TRUE(button.isOnDesktop());
    EXPECT_TRUE(button.isVisible());
    button.mouseEnter(mouseAt(button, {5, 5}));
    EXPECT_TRUE(button.hasBubble());
    button.mouseExit(mouseAt(button, {5, 5}));
    EXPECT_FALSE(button.hasBubble());
    /* A cell without a clue shows no bubble. */
    rows[0].text.clear();
    // The client now leaves its clue pointers unset, so entering must not add a second "show" to
    // the list.
    button.mouseEnter(mouseAt(button, {5, 5}));
    EXPECT_FALSE(button.hasBubble());
    EXPECT_EQ((std::vector<std::string>{"show what it is", "hide"}), g_bubbles);
}

} // namespace cellstest

namespace colourpopuptest {

/* Stand-ins for the colour layer's well and popup, reached by class name as the cell reaches
   them: the popup counts its showings. */
struct Popup {
    t_object ob;
};

int g_shows = 0;
int g_popupsFreed = 0;
t_class *g_popupClass = nullptr;
t_class *g_wellClass = nullptr;

void *popupNew(t_symbol *, long, t_atom *) { return object_alloc(g_popupClass); }
// Counts popups as they go, so the tests can tell one freed twice or not at all.
void popupFree(Popup *) { ++g_popupsFreed; }
void popupShow(Popup *, t_object *, t_object *, t_rect *) { ++g_shows; }

void *wellNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    t_jbox *b = zov::toolkitboxes::newWidgetBox(g_wellClass, argc, argv, &d);
    if (b)
        jbox_ready(b);
    return b;
}

void wellFree(t_jbox *b) { jbox_free(b); }

void registerStandIns()
{
    // The classes stay registered for the whole process, so later tests reuse them and only the
    // counters are reset.
    if (g_popupClass)
        return;
    g_popupClass = class_new("colorpopup", zov::asMethod(&popupNew), zov::asMethod(&popupFree), sizeof(Popup), nullptr,
                             ATOM_VARLIST, 0);
    class_addmethod(g_popupClass, zov::asMethod(&popupShow), "show", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_popupClass);
    g_wellClass = zov::toolkitboxes::newWidgetClass("colorwell", zov::asMethod(&wellNew), zov::asMethod(&wellFree),
                                                    sizeof(t_jbox), 0);
    class_register(gensym("box"), g_wellClass);
}

// Moved on by the tests and not set back between them, so only differences in time have a meaning.
juce::uint32 g_clock = 100000;
juce::uint32 clock() { return g_clock; }

class ColourPopup : public zovtest::ToolkitBoxTest {
protected:
    void SetUp() override
    {
        ToolkitBoxTest::SetUp();
        registerStandIns();
        saved = zov::toolkit::dataViewSeams();
        zov::toolkit::DataViewSeams seams = saved;
        seams.now = &clock;
        zov::toolkit::setDataViewSeams(seams);
        g_shows = 0;
        g_popupsFreed = 0;
    }
    void TearDown() override
    {
        zov::toolkit::setDataViewSeams(saved);
        ToolkitBoxTest::TearDown();
    }
    zov::toolkit::DataViewSeams saved;
};

TEST_F(ColourPopup, ASwatchDoesNotReopenItsPopupWithinHalfASecondOfItsClosing)
{
    /* Row 4 of a "jdatatest" holds a colour swatch in column "five". */
    auto *box = reinterpret_cast<t_jdatatest *>(makeBox("jdatatest"));
    ASSERT_NE(nullptr, box);
    t_object *view = newView();
    auto *owner = static_cast<DataViewComponent *>(jdataview_componentforview(box->d_dataview, view));
    ASSERT_NE(nullptr, owner);
    void *section = jdataview_getnthsection(box->d_dataview, 2);
    std::unique_ptr<zov::toolkit::DataTableComponent> made(zov::toolkit::newDataViewCell(*owner, 4, 0, gensym("")));
    auto *cell = dynamic_cast<zov::toolkit::ColorCustomComponent *>(made.get());
    ASSERT_NE(nullptr, cell);
    // The cell is now a child of the view's component while made still owns it, so it must be
    // deleted before the view.
    owner->addAndMakeVisible(cell);
    cell->setSectionRowAndColumn(section, 1, static_cast<int>(jdataview_colname2id(box->d_dataview, gensym("five"))));
    t_object *proxy = cell->getProxy();

    EXPECT_TRUE(cell->returnKeyPressed());
    EXPECT_EQ(1, g_shows);
    EXPECT_TRUE(cell->isPopupActive());
    // While the popup is open, the view holds a screen that catches clicks outside it.
    EXPECT_NE(nullptr, owner->getClickScreen());

    // What the popup sends when it closes; it takes down the screen and starts the half second.
    object_method(proxy, gensym("notify"), gensym("well"), gensym("popuphiding"), nullptr, nullptr);
    EXPECT_FALSE(cell->isPopupActive());
    EXPECT_EQ(nullptr, owner->getClickScreen());
    g_clock += 499;
    cell->popUpColourSelector();
    EXPECT_EQ(1, g_shows) << "reopened by the click that closed it";
    // 499 ms after the closing is refused and 500 is enough, so the limit itself already allows
    // reopening.
    g_clock += 1;
    cell->popUpColourSelector();
    EXPECT_EQ(2, g_shows);
    EXPECT_EQ(1, g_popupsFreed) << "the popup that hid is left behind";

    /* A click outside the popup hides it (the popup goes); once gone, another does nothing. */
    const int freed = g_popupsFreed;
    object_method(proxy, gensym("clickinscreen"));
    EXPECT_EQ(freed + 1, g_popupsFreed);
    EXPECT_EQ(nullptr, owner->getClickScreen());
    // Tells the proxy that the popup is gone. It must forget its pointer, so that the click below
    // does not free anything again.
    object_method(proxy, gensym("notify"), gensym("popup"), gensym("free"), nullptr, nullptr);
    object_method(proxy, gensym("clickinscreen"));
    EXPECT_EQ(freed + 1, g_popupsFreed);
    // Deleted here while its parent is alive, which takes it out of the view; freeing the view
    // first would delete it as a child and made would do so again.
    made.reset();
    object_free(view);
}

TEST_F(ColourPopup, AViewFreedWhileASwatchsPopupIsOpenTakesTheSwatchAndItsScreenOnce)
{
    auto *box = reinterpret_cast<t_jdatatest *>(makeBox("jdatatest"));
    ASSERT_NE(nullptr, box);
    t_object *view = newView();
    auto *owner = static_cast<DataViewComponent *>(jdataview_componentforview(box->d_dataview, view));
    ASSERT_NE(nullptr, owner);
    // Held by a plain pointer because the view, as its parent, is to delete it.
    auto *cell = dynamic_cast<zov::toolkit::ColorCustomComponent *>(zov::toolkit::newDataViewCell(*owner, 4, 0, gensym("")));
    ASSERT_NE(nullptr, cell);
    owner->addAndMakeVisible(cell);
    cell->setSectionRowAndColumn(jdataview_getnthsection(box->d_dataview, 2), 1,
                                 static_cast<int>(jdataview_colname2id(box->d_dataview, gensym("five"))));
    juce::Component::SafePointer<juce::Component> alive(cell);
    EXPECT_TRUE(cell->returnKeyPressed());
    ASSERT_NE(nullptr, owner->getClickScreen());
    /* The view deletes its children, the screen and the swatch among them. */
    object_free(view);
    EXPECT_EQ(nullptr, alive.getComponent());
    // One popup was opened, and both the swatch and its screen went with the view, so exactly one
    // free shows that neither path freed it a second time.
    EXPECT_EQ(1, g_popupsFreed);
}

} // namespace colourpopuptest

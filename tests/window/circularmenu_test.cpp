/* The boxes' object menu and inlet menu: entry ids and the button's zone as tables, menus
   built from a test interface whose enumerations the view answers through methods added for
   the suite, the shown popup read back from the toolkit menu a scripted shower receives, the
   choice's message, the tracking of the entry under the mouse, the limits of entry ids, and
   boxes and views freed while a menu is up. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/interface.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "data/dictionary.h"
#include "data/jsonreader.h"
#include "editing/editingstartup.h"
#include "files/pathnames.h"
#include "graphics/jgraphics.h"
#include "graphics/jpopupmenu.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/menus.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/boxcomponent.h"
#include "view/circularmenu.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "windowtest.h"
#include "zov/dictionary.h"

namespace {

using zov::view::BoxComponent;
using zov::view::PatcherComponent;
using zov::view::PostCircularMenu;
using zovtest::WindowTest;

/* One row of a shown popup. */
struct Row {
    std::string kind; /* "item", "header", "separator", "submenu" */
    std::string text;
    // Zero for a row that carries no choice. The scripted shower also uses 0 to answer "closed
    // without choosing", so a zero id must not be taken for an entry.
    int id = 0;
    bool ticked = false, enabled = true;
    std::vector<Row> children;
};

// Copies the toolkit menu into plain rows, so a test can go on reading them after the menu object
// is gone. Submenus are entered by recursion and end up as children of their row.
std::vector<Row> rowsOf(const juce::PopupMenu &menu)
{
    std::vector<Row> rows;
    // The false keeps the iterator on one level. A recursive walk would hand out submenu entries a
    // second time as rows of the outer menu, and the row indexes the tests use would shift.
    for (juce::PopupMenu::MenuItemIterator it(menu, false); it.next();) {
        const juce::PopupMenu::Item &item = it.getItem();
        Row row;
        row.text = item.text.toStdString();
        row.id = item.itemID;
        row.ticked = item.isTicked;
        row.enabled = item.isEnabled;
        // The special kinds are tested before the fallback, so "item" means a row that is no
        // separator, no header and has no submenu.
        if (item.isSeparator)
            row.kind = "separator";
        else if (item.isSectionHeader)
            row.kind = "header";
        else if (item.subMenu) {
            row.kind = "submenu";
            row.children = rowsOf(*item.subMenu);
        } else
            row.kind = "item";
        rows.push_back(row);
    }
    return rows;
}

// Depth-first search for the first choosable row with this text. Headers, separators and submenu
// titles don't match, even when their text does. The result points into the given rows and is
// valid while that vector stays unchanged. When a text occurs twice, as "y" does under "Letters"
// and inside "Sub", the earlier one wins.
const Row *findRow(const std::vector<Row> &rows, const std::string &text)
{
    for (const Row &r : rows) {
        if (r.kind == "item" && r.text == text)
            return &r;
        // Rows other than submenus have no children, so this call returns null for them at once.
        if (const Row *inside = findRow(r.children, text))
            return inside;
    }
    return nullptr;
}

/* What the scripted shower saw and answers. */
struct Shower {
    // Counts popups since the last reset, so a test can tell a press that opened a menu from a
    // release that opened another.
    int shown = 0;
    std::vector<Row> rows;
    juce::Rectangle<int> area;
    /* The id to answer, from the rows; runs inside the "modal loop". */
    std::function<int(const std::vector<Row> &)> answer = [](const std::vector<Row> &) { return 0; };
};
// Shared by the whole suite because the shower is a plain function pointer and can't capture
// anything; SetUp replaces it before each test.
Shower g_shower;

// Stands in for the modal popup loop. It records the menu first and then runs the test's answer,
// whose return value is the chosen id. The answer works on the copied rows, so it may free the box
// or the view and still return a valid id.
int scriptedShow(juce::PopupMenu &menu, const juce::PopupMenu::Options &options)
{
    ++g_shower.shown;
    g_shower.rows = rowsOf(menu);
    g_shower.area = options.getTargetScreenArea();
    return g_shower.answer(g_shower.rows);
}

/* A message a receiver got: (selector, position, text, box, context). */
struct Choice {
    std::string selector;
    // Stays -1 when a message arrives with fewer than four atoms, which keeps it apart from a real
    // position 0.
    long position = -1;
    std::string text;
    t_object *box = nullptr;
    void *context = nullptr;
    t_object *receiver = nullptr;
};
std::vector<Choice> g_choices;

/* "enumitemtrack" as the view heard it: (command, text or "<none>", position). */
std::vector<std::string> g_tracks;

// Far from the -5 that one test uses as a bad count, so a negative count can be passed on as it is
// instead of being read as this marker.
constexpr long kAsMany = -1000; /* a count of as many as the texts */

/* What the suite's enumeration answers. */
struct ListAnswer {
    std::vector<const char *> texts; /* null: a position without a text */
    long count = kAsMany;
    bool keepArray = false;          /* the no-free flag, the array a static one */
};
ListAnswer g_list;
// Kept for comparing addresses with the context a choice carries; the suite neither reads nor
// frees the blocks through this list.
std::vector<void *> g_contexts; /* every context the enumeration handed out */

// One handler registered under several selectors, on the view class and on the owner's class. That
// is why it stores the selector and the receiver: they tell which command was sent and where it
// arrived.
void recordChoice(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    Choice c;
    c.selector = s->s_name;
    c.receiver = x;
    // The four atoms are position, text, box and context, in that order. A shorter message is
    // still recorded, with the defaults of Choice.
    if (argc >= 4) {
        c.position = static_cast<long>(atom_getlong(argv));
        c.text = atom_getsym(argv + 1)->s_name;
        c.box = static_cast<t_object *>(atom_getobj(argv + 2));
        c.context = atom_getobj(argv + 3);
    }
    g_choices.push_back(c);
}

// The enumeration behind "Letters", "Sub" and "App": it turns g_list into the out parameters a
// menu build reads. The count is reported separately from the array, so a test can make the two
// disagree. The surfaces parameter is left untouched.
void testList(t_object *, t_symbol *, t_object *, long *count, t_symbol ***entries, t_jsurface ***, void **context,
              long *nofree)
{
    // Static, because with the no-free flag set the caller must find an array that outlives this
    // call. It has four slots, so lists for the kept case should have at most four texts.
    static t_symbol *kept[4];
    const size_t n = g_list.texts.size();
    t_symbol **array = kept;
    if (g_list.keepArray) {
        *nofree = 1;
    } else {
        // An empty list still asks for one slot, so the request is not for zero bytes.
        array = reinterpret_cast<t_symbol **>(sysmem_newptrclear(static_cast<t_ptr_uint>(std::max<size_t>(n, 1) * sizeof(t_symbol *))));
    }
    // A null text becomes a null symbol in its slot instead of being skipped, so the entries after
    // it keep their positions.
    for (size_t i = 0; i < n && (!g_list.keepArray || i < 4); ++i)
        array[i] = g_list.texts[i] ? gensym(g_list.texts[i]) : nullptr;
    *entries = array;
    *count = g_list.count != kAsMany ? g_list.count : static_cast<long>(n);
    // A fresh block for each call gives each enumeration its own address, which lets a test check
    // that a choice brings back the context of its own list.
    void *held = sysmem_newptr(8);
    g_contexts.push_back(held);
    *context = held;
}

void testTrack(t_object *, t_symbol *command, t_object *, const char *text, t_ptr_int position, t_ptr_int, t_ptr_int,
               void *)
{
    g_tracks.push_back(std::string(command->s_name) + " " + (text ? text : "<none>") + " " +
                       std::to_string(static_cast<long>(position)));
}

/* The owner the suite's commands are aimed at: it answers "updatecommand" (disabled for
   "circleoff") and records what it is sent. */
struct TestOwner {
    t_object ob;
};

// Answers the enable state through the pointer-sized return value: 0 turns the row off, -1 leaves
// it on. Symbols are unique per name, so comparing pointers compares names.
void *ownerUpdate(TestOwner *, t_symbol *name, t_atom_long *)
{
    return reinterpret_cast<void *>(static_cast<t_ptr_int>(name == gensym("circleoff") ? 0 : -1));
}

// The class is built inside a static initialiser, so it is registered once however many tests ask
// for an owner. Each call returns a new object that the caller must free.
t_object *newOwner()
{
    static t_class *c = [] {
        t_class *k = class_new("circletestowner", nullptr, nullptr, sizeof(TestOwner), nullptr, 0);
        class_addmethod(k, zov::asMethod(&ownerUpdate), "updatecommand", ATOM_NOTCALLABLE, 0);
        // "circleapp" is answered by the owner and not added to the view class, so a recorded
        // "circleapp" shows that the message went to the object bound to "zov".
        class_addmethod(k, zov::asMethod(&recordChoice), "circleapp", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

/* Binds a name to an object for the holder's life. */
struct Bound {
    // Saves what the name was bound to and puts it back at the end. Two holders of the same name
    // would have to end in reverse order; the fixture binds two different names.
    Bound(const char *n, t_object *x) : name(gensym(n)), previous(name->s_thing) { name->s_thing = x; }
    ~Bound() { name->s_thing = previous; }
    // Declared before previous on purpose: members are initialised in declaration order, and
    // previous reads name->s_thing.
    t_symbol *name;
    void *previous;
};

// The tests depend on the order in "modifymenu": index 0 is the header command and index 1 the
// plain one, and "circlechoice" comes before "circlesub", so its context is the first one handed
// out. "circleapp" names no target and reaches the object bound to "zov".
const char *const kInterface = R"({"commands": [
    {"message": "circleheader", "label": "Section", "target": "circletarget", "flags": 512},
    {"message": "circleplain", "label": "Plain", "target": "circletarget"},
    {"message": "circleoff", "label": "Off", "target": "circletarget"},
    {"message": "circlechoice", "label": "Letters", "enummsg": "circletestlist", "target": "circletarget"},
    {"message": "circlesub", "label": "Sub", "enummsg": "circletestlist", "target": "circletarget", "flags": 8},
    {"message": "circleapp", "label": "App", "enummsg": "circletestlist"},
    {"message": "sendtoinlet", "label": "Send", "enummsg": "listinletmessages", "target": "owner"}],
  "menus": [
    {"id": "modifymenu", "commands": ["circleheader", "circleplain", "circleoff", "-", "circlechoice", "circlesub"]},
    {"id": "boxinletmenu", "commands": ["circlechoice", "circleapp", "sendtoinlet"]}]})";

// Fixture for the menu tests. The interface is loaded once per suite, while the shower, the
// records and the bound owner are renewed for each test. A test then calls shownBox, sets g_list
// and the shower's answer, opens a menu and reads g_shower, g_choices or g_tracks.
class CircularMenu : public WindowTest {
protected:
    // Hides the base class's static function of the same name, so it has to call that one itself.
    // The outcome of loading goes into loaded, where each SetUp checks it, so a bad interface
    // fails the tests rather than leaving them to run with no menus.
    static void SetUpTestSuite()
    {
        WindowTest::SetUpTestSuite();
        zov::editing::start();
        zov::menus::installLayer();
        t_dictionary *d = dictionary_fromjson(kInterface);
        loaded = d && jmenu_interface_fromdictionary(d) == 0;
        // The dictionary is released whether or not the interface was accepted; after a failed
        // parse there is none to release.
        if (d)
            object_free(d);
        t_class *views = class_findbyname(gensym("nobox"), gensym("patcherview"));
        // The shipped-interface suite runs this function again in the same process, and the view
        // class keeps its methods between suites. The flag stops them from being added twice.
        static bool added = false;
        if (views && !added) {
            added = true;
            class_addmethod(views, zov::asMethod(&testList), "circletestlist", ATOM_NOTCALLABLE, 0);
            class_addmethod(views, zov::asMethod(&testTrack), "enumitemtrack", ATOM_NOTCALLABLE, 0);
            for (const char *name : {"circleplain", "circleoff", "circlechoice", "circlesub"})
                class_addmethod(views, zov::asMethod(&recordChoice), name, ATOM_VARLIST, 0);
        }
    }
    static void TearDownTestSuite()
    {
        // The menus are shut down before the base class takes down the environment they were
        // loaded in.
        jm_shutdown();
        WindowTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        WindowTest::SetUp();
        // Stops the set-up here when the interface did not load; GoogleTest then skips the test
        // body.
        ASSERT_TRUE(loaded);
        // Installed again for each test, because one test unsets the menu layer's calls and a test
        // must not depend on which one ran before it.
        zov::menus::installLayer();
        zov::graphics::setMenuShower(&scriptedShow);
        g_shower = Shower{};
        g_choices.clear();
        g_tracks.clear();
        g_contexts.clear();
        g_list = ListAnswer{};
        owner = newOwner();
        ownerBinding = std::make_unique<Bound>("circletarget", owner);
        // Commands without a target go to the object bound to this name, so the owner receives
        // them here.
        zovBinding = std::make_unique<Bound>("zov", owner);
        // Captures the log, where the messages about entries left out of a menu are read back.
        zov::app::setDebugOutputCapture(true);
    }

    void TearDown() override
    {
        // Capturing stops first and the rest is then drained, so text from this test can't turn up
        // in the log of the next.
        zov::app::setDebugOutputCapture(false);
        zov::app::takeDebugOutput();
        zov::graphics::setMenuShower(nullptr);
        // The bindings are undone before the owner is freed; otherwise the two symbols would still
        // point at a deleted object.
        zovBinding.reset();
        ownerBinding.reset();
        // A test that freed the view itself must have set this to null, or it would be freed
        // twice.
        if (viewObject)
            object_free(viewObject);
        object_free(owner);
        WindowTest::TearDown();
    }

    /* A box of the suite's test class in a windowless view of the patcher; its component. */
    BoxComponent *shownBox(int inlets = 1)
    {
        // The box covers (40, 40) to (100, 60) on the canvas; the coordinates in the tests below
        // are worked out from these numbers.
        box = makeAt(zovtest::kPlainBox, 40, 40, 60, 20, inlets, 1);
        t_atom a[2];
        atom_setobj(a, patcher);
        atom_setsym(a + 1, gensym(""));
        // Overwrites the previous pointer without freeing it. A test that calls this in a loop has
        // to free the view and null the pointer at the end of each round.
        viewObject = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
        // Unlocked, so that the patcher is in its editing state, where the boxes' menus belong.
        object_attr_setchar(viewObject, gensym("locked"), 0);
        canvas = zov::view::canvasOf(viewObject);
        return canvas ? canvas->boxComponentFromBox(&box->b_ob) : nullptr;
    }

    // Gives 0 for a text that isn't in the menu. Returned from the shower, that counts as closing
    // without a choice, so a missing entry shows up as an empty g_choices.
    static int idOf(const std::vector<Row> &rows, const std::string &text)
    {
        const Row *r = findRow(rows, text);
        return r ? r->id : 0;
    }

    // One flag for this fixture and those derived from it; a derived suite overwrites it with the
    // result of its own loading.
    static inline bool loaded = false;
    t_object *owner = nullptr;
    std::unique_ptr<Bound> ownerBinding, zovBinding;
    // Made in the patcher and not freed by this fixture; it is the last box that shownBox made.
    t_jbox *box = nullptr;
    t_object *viewObject = nullptr;
    PatcherComponent *canvas = nullptr;
};

TEST(CircularMenuIds, EntryIdsCarryTheItemNumberAndThePosition)
{
    struct Case {
        t_atom_long number;
        long position;
        int plain, enumerated;
    };
    // The position takes the low 16 bits, the item number the 14 bits above, and bit 30 marks an
    // enumerated entry. Number 500 at position 2 gives 0x01F40000 | 0x40000000 | 2 = 0x41F40002.
    // The last row has the largest number, 16383, which fills bits 16 to 29 and still leaves the
    // int positive.
    const Case cases[] = {
        {1, 0, 0x00010000, 0x40010000},
        {500, 2, 500 << 16, 0x40000000 | (500 << 16) | 2},
        {4099, 0xFFFF, 4099 << 16, 0x40000000 | (4099 << 16) | 0xFFFF},
        {16383, 7, 16383 << 16, 0x7FFF0007},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(PostCircularMenu::plainEntryId(c.number), c.plain);
        EXPECT_EQ(PostCircularMenu::enumeratedEntryId(c.number, c.position), c.enumerated);
        EXPECT_EQ(PostCircularMenu::itemNumberOfId(c.plain), c.number);
        EXPECT_EQ(PostCircularMenu::itemNumberOfId(c.enumerated), c.number);
        EXPECT_EQ(PostCircularMenu::positionOfId(c.enumerated), c.position);
        EXPECT_EQ((c.enumerated & PostCircularMenu::kEnumeratedBit) != 0, true);
        EXPECT_EQ((c.plain & PostCircularMenu::kEnumeratedBit) != 0, false);
    }
}

TEST(CircularMenuZone, TheButtonIsAStripAlongTheInnerLeftEdge)
{
    // The component's canvas rectangle is the box grown by 7 on every side: a box at (100, 50)
    // of height bh has the rectangle (93, 43, w, bh + 14).
    struct Case {
        double boxHeight, px, py;
        bool over;
    };
    // The first row isolates the height rule. For a height of 7 the rectangle is 21 high, so
    // trimming a tenth at each end leaves 52.1 to 54.9, and y = 53 would pass if the box were not
    // too low. For a height of 20 the trimmed range is 53.4 to 66.6.
    const Case cases[] = {
        {7, 101, 53, false},   // under 8 units high: never
        {8, 101, 53, true},    // at 8 it shows
        {20, 100, 60, true},   // the inner left edge belongs to it
        {20, 99.9, 60, false}, // left of the box
        {20, 105.9, 60, true},
        {20, 106, 60, false},  // 6 units wide, its right edge outside
        {20, 101, 53.3, false}, // top tenth of the rectangle's height (3.4) below the box's top
        {20, 101, 53.45, true},
        {20, 101, 66.5, true},
        {20, 101, 66.6, false}, // the bottom tenth
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.boxHeight) + " " + std::to_string(c.px) + "," + std::to_string(c.py));
        // The width of 74 is a box of 60 with 7 added on both sides.
        EXPECT_EQ(PostCircularMenu::isCanvasPointOverButton(93, 43, 74, c.boxHeight + 14, c.px, c.py), c.over);
    }
}

TEST(CircularMenuLogo, ACircleWithATrianglePointingRight)
{
    juce::Image image(juce::Image::ARGB, 14, 14, true);
    {
        // The inner block ends the Graphics before the pixels are read, so the drawing is finished
        // by then.
        juce::Graphics g(image);
        PostCircularMenu::paintLogoCircle(g, 14, false, false);
    }
    juce::Image hovered(juce::Image::ARGB, 14, 14, true);
    {
        juce::Graphics g(hovered);
        PostCircularMenu::paintLogoCircle(g, 14, true, false);
    }
    // Three probes in a 14 by 14 image: a corner the circle doesn't reach, a point near the top
    // that only the fill covers, and the centre, which lies under the triangle.
    const juce::Colour corner = image.getPixelAt(0, 0), fill = image.getPixelAt(7, 2), mark = image.getPixelAt(7, 7);
    EXPECT_EQ(corner.getAlpha(), 0) << "outside the circle";
    EXPECT_EQ(fill.getAlpha(), 255);
    EXPECT_NE(fill, mark) << "the triangle over the fill";
    EXPECT_EQ(image.getPixelAt(3, 7), fill) << "left of the triangle's base";
    EXPECT_EQ(hovered.getPixelAt(7, 2), fill);
    EXPECT_LT(hovered.getPixelAt(7, 7).getBrightness(), mark.getBrightness()) << "hover darkens the mark";
}

TEST_F(CircularMenu, TheZoneFollowsTheZoomThroughTheBoxComponent)
{
    BoxComponent *b = shownBox();
    ASSERT_NE(b, nullptr);
    // At twice the size, component pixels and canvas units differ, so a zone measured in pixels
    // would give wrong answers for the points below.
    object_attr_setfloat(viewObject, gensym("zoomfactor"), 2.0);
    WindowTest::pump();
    // The box at (40, 40) 60 x 20: canvas (42, 50) is inside the zone, (47, 50) is not.
    auto eventAt = [&](double cx, double cy) {
        int x = 0, y = 0;
        // Converts a canvas point into the component's pixels, which is what a real mouse event
        // would carry; the code under test has to convert it back.
        canvas->canvasToComponentPosition(b, cx, cy, x, y);
        const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> at(static_cast<float>(x), static_cast<float>(y));
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(source, at, {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, b, b, now, at,
                                now, 1, false);
    };
    EXPECT_TRUE(PostCircularMenu::isPointOverButton(b, eventAt(42, 50)));
    EXPECT_FALSE(PostCircularMenu::isPointOverButton(b, eventAt(47, 50)));
    // Inside the strip across, but too high. The box starts at y = 40 and the zone at 40 + 3.4 =
    // 43.4, so 41 falls in the excluded tenth.
    EXPECT_FALSE(PostCircularMenu::isPointOverButton(b, eventAt(42, 41)));
}

TEST_F(CircularMenu, TheObjectMenuListsItsCommandsAndEnumerationsUnderTheClassName)
{
    BoxComponent *b = shownBox();
    ASSERT_NE(b, nullptr);
    g_list.texts = {"a", "-", "!b"};
    PostCircularMenu::show(b, canvas);
    ASSERT_EQ(g_shower.shown, 1);
    const std::vector<Row> &rows = g_shower.rows;
    // Guards the fixed indexes up to 8 used below; the submenu is read from the back instead.
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0].kind, "header");
    EXPECT_EQ(rows[0].text, zovtest::kPlainBox) << "the box's class names the menu";
    EXPECT_EQ(rows[1].kind, "header");
    EXPECT_EQ(rows[1].text, "Section") << "a command flagged 512 is a header";
    EXPECT_EQ(rows[2].text, "Plain");
    EXPECT_TRUE(rows[2].enabled) << "enable state -1";
    EXPECT_EQ(PostCircularMenu::positionOfId(rows[2].id), 0);
    // A plain command has no enumerated bit. That bit is what separates it from the first entry of
    // an enumeration, whose position is also 0.
    EXPECT_FALSE(rows[2].id & PostCircularMenu::kEnumeratedBit);
    EXPECT_EQ(rows[3].text, "Off");
    EXPECT_FALSE(rows[3].enabled) << "enable state 0";
    EXPECT_EQ(rows[4].kind, "separator");
    EXPECT_EQ(rows[5].kind, "header");
    EXPECT_EQ(rows[5].text, "Letters");
    EXPECT_EQ(rows[6].text, "a");
    EXPECT_EQ(PostCircularMenu::positionOfId(rows[6].id), 0);
    EXPECT_EQ(rows[7].kind, "separator");
    EXPECT_EQ(rows[8].text, "b");
    EXPECT_TRUE(rows[8].ticked) << "a leading ! ticks the entry";
    EXPECT_EQ(PostCircularMenu::positionOfId(rows[8].id), 2) << "the separator takes a position";
    const Row &sub = rows.back();
    EXPECT_EQ(sub.kind, "submenu") << "flag 8 puts the entries in a submenu";
    EXPECT_EQ(sub.text, "Sub");
    ASSERT_GE(sub.children.size(), 2u);
    EXPECT_EQ(sub.children[0].kind, "header");
    // The view's selection is the box, and the menu shows 100 pixels above the box's corner.
    t_atom *atoms = nullptr;
    long count = 0;
    object_attr_getvalueof(viewObject, gensym("selectedboxes"), &count, &atoms);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getobj(atoms), &box->b_ob);
    // The attribute call allocated the atoms, and the caller has to release them.
    sysmem_freeptr(atoms);
    int sx = 0, sy = 0;
    // The box's canvas rectangle starts 7 units outside the box, so its corner is at 40 - 7 = 33
    // in both directions.
    canvas->canvasToScreen(33, 33, sx, sy);
    EXPECT_EQ(g_shower.area.getPosition(), juce::Point<int>(sx, sy - 100));
}

TEST_F(CircularMenu, AChoiceSendsItsPositionTextBoxAndContext)
{
    struct Case {
        const char *chosen, *selector;
        long position;
    };
    const Case cases[] = {
        {"b", "circlechoice", 2},   // an enumerated entry: its position and text
        {"Plain", "circleplain", 0}, // a plain command: 0 and its label
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        g_choices.clear();
        g_contexts.clear();
        BoxComponent *b = shownBox();
        ASSERT_NE(b, nullptr);
        g_list.texts = {"a", "-", "!b"};
        // Captures the loop's case by reference, which works because the menu is shown and
        // answered within the same round.
        g_shower.answer = [&](const std::vector<Row> &rows) { return idOf(rows, c.chosen); };
        PostCircularMenu::show(b, canvas);
        ASSERT_EQ(g_choices.size(), 1u);
        EXPECT_EQ(g_choices[0].selector, c.selector);
        EXPECT_EQ(g_choices[0].receiver, viewObject) << "not aimed at zov: the view";
        EXPECT_EQ(g_choices[0].position, c.position);
        EXPECT_EQ(g_choices[0].text, c.chosen);
        EXPECT_EQ(g_choices[0].box, &box->b_ob);
        if (std::string(c.selector) == "circlechoice") {
            ASSERT_FALSE(g_contexts.empty());
            // "Letters" is enumerated before "Sub", so the first recorded context is the one
            // belonging to this choice.
            EXPECT_EQ(g_choices[0].context, g_contexts[0]) << "the enumeration's own context";
        } else {
            EXPECT_EQ(g_choices[0].context, nullptr);
        }
        object_free(viewObject);
        viewObject = nullptr;
    }
}

TEST_F(CircularMenu, AnEntryOfTheSubmenuIsFoundInsideIt)
{
    BoxComponent *b = shownBox();
    ASSERT_NE(b, nullptr);
    g_list.texts = {"x", "y"};
    // "y" is in "Letters" and in "Sub": the second is the submenu's.
    g_shower.answer = [](const std::vector<Row> &rows) {
        // Searching from the top would find the "y" of "Letters", so the search starts in the
        // children of the last row, the submenu. Both entries have the same text and position; the
        // item number in the id tells the commands apart.
        const Row &sub = rows.back();
        const Row *y = findRow(sub.children, "y");
        return y ? y->id : 0;
    };
    PostCircularMenu::show(b, canvas);
    ASSERT_EQ(g_choices.size(), 1u);
    EXPECT_EQ(g_choices[0].selector, "circlesub");
    EXPECT_EQ(g_choices[0].text, "y");
    EXPECT_EQ(g_choices[0].position, 1);
}

TEST_F(CircularMenu, TrackingEndsOnlyWhenTheMouseLeavesTheEntries)
{
    BoxComponent *b = shownBox();
    ASSERT_NE(b, nullptr);
    g_list.texts = {"a", "b"};
    // The answer runs while the menu counts as open, so the listener can be driven as the toolkit
    // would drive it. The "--" lines go into the same list as the notices and fix where in the
    // sequence each notice fell.
    g_shower.answer = [](const std::vector<Row> &rows) {
        JPopupMenuListener &listener = zov::graphics::popupMenuListener();
        listener.mouseOverMenuItem("b", idOf(rows, "b"), true, false, false, nullptr);
        g_tracks.push_back("-- plain");
        listener.mouseOverMenuItem("Plain", idOf(rows, "Plain"), true, false, false, nullptr);
        g_tracks.push_back("-- off");
        // An empty text with id 0 stands for the mouse being over no entry, which ends the
        // tracking.
        listener.mouseOverMenuItem({}, 0, false, false, false, nullptr);
        g_tracks.push_back("-- again");
        listener.mouseOverMenuItem("a", idOf(rows, "a"), true, false, false, nullptr);
        return 0;
    };
    PostCircularMenu::show(b, canvas);
    const std::vector<std::string> expected = {"circlechoice b 1", "-- plain", "-- off", "circlechoice <none> 0",
                                               "-- again", "circlechoice a 0", "circlechoice <none> 0"};
    EXPECT_EQ(g_tracks, expected) << "a plain entry keeps the tracked one; closing ends it";
    EXPECT_TRUE(g_choices.empty()) << "closed without a choice";
    g_tracks.clear();
    // The id is that of an enumerated entry, number 1 at position 0, so the silence does not come
    // from an id of the plain kind.
    zov::graphics::popupMenuListener().mouseOverMenuItem("a", 0x40010000, true, false, false, nullptr);
    EXPECT_TRUE(g_tracks.empty()) << "the callback is gone once the menu has closed";
}

TEST_F(CircularMenu, EnumerationsThatAnswerBadlyAddWhatTheyHold)
{
    struct Case {
        const char *name;
        std::vector<const char *> texts;
        long count;
        bool keep;
        size_t entries;
    };
    // The last column is the number of rows expected under "Letters". A count of 10 over three
    // texts must yield 3, and a negative count none, while the menu itself still shows.
    const Case cases[] = {
        {"count beyond the array", {"a", "b", "c"}, 10, false, 3},
        {"null texts keep their positions", {nullptr, "b", nullptr}, kAsMany, false, 1},
        {"negative count", {"a"}, -5, false, 0},
        {"kept array", {"a", "!b"}, kAsMany, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoxComponent *b = shownBox();
        ASSERT_NE(b, nullptr);
        g_list = ListAnswer{c.texts, c.count, c.keep};
        PostCircularMenu::show(b, canvas);
        size_t letters = 0;
        bool inLetters = false;
        // Counts the items between the "Letters" header and the next header. The entries of "Sub"
        // are children of their own row and don't enter the count.
        for (const Row &r : g_shower.rows) {
            if (r.kind == "header")
                inLetters = r.text == "Letters";
            else if (inLetters && r.kind == "item")
                ++letters;
        }
        EXPECT_EQ(letters, c.entries);
        if (c.texts.size() > 1 && c.texts[1] && !c.keep) {
            // "b" is the second text in both cases that get here, so it must be at position 1 even
            // when the text before it is null.
            EXPECT_EQ(PostCircularMenu::positionOfId(idOf(g_shower.rows, "b")), 1);
        }
        object_free(viewObject);
        viewObject = nullptr;
    }
}

TEST_F(CircularMenu, EntriesPastTheIdBitsAreNotAdded)
{
    BoxComponent *b = shownBox();
    ASSERT_NE(b, nullptr);
    // 100,000 entries: positions from 65,536 on would run into the item number's bits.
    static std::vector<std::string> many;
    // Filled completely before any c_str pointer is taken, since growing the vector could move the
    // strings. It is static so that the pointers left in g_list stay valid after the test body
    // ends.
    if (many.empty())
        for (int i = 0; i < 100000; ++i)
            many.push_back("e" + std::to_string(i));
    g_list.texts.clear();
    for (const std::string &s : many)
        g_list.texts.push_back(s.c_str());
    g_shower.answer = [](const std::vector<Row> &rows) {
        // 65,535 is 0xFFFF, the largest value that fits in the low 16 bits of an id.
        EXPECT_NE(findRow(rows, "e65535"), nullptr);
        EXPECT_EQ(findRow(rows, "e65536"), nullptr);
        return idOf(rows, "e65535");
    };
    PostCircularMenu::show(b, canvas);
    ASSERT_FALSE(g_choices.empty());
    EXPECT_EQ(g_choices[0].position, 65535);
    EXPECT_EQ(g_choices[0].text, "e65535");
    std::string log = zov::app::takeDebugOutput();
    EXPECT_NE(log.find("past position 65535"), std::string::npos) << log;

    // An item number of 16,384 would set the enumerated bit in a plain id; it is not added.
    t_jmenu *definition = jmenu_lookup(gensym("modifymenu"));
    ASSERT_NE(definition, nullptr);
    t_jmenuitem *plain = (*definition->m_items)[1];
    // Makes sure the right item was picked before its number is changed, since the menu definition
    // is shared with the other tests of the suite.
    ASSERT_EQ(plain->i_command->c_name, gensym("circleplain"));
    // 16,384 << 16 is 0x40000000, exactly the enumerated bit, so such a plain id could not be told
    // from an enumerated one with item number 0.
    zov::menus::renumberItem(plain, PostCircularMenu::kItemNumberLimit);
    g_list.texts = {"a"};
    g_choices.clear();
    g_shower.answer = [](const std::vector<Row> &) { return 0; };
    PostCircularMenu::show(b, canvas);
    zov::menus::renumberItem(plain, 300); // a number of its own again, for the cases after
    EXPECT_EQ(findRow(g_shower.rows, "Plain"), nullptr);
    EXPECT_NE(findRow(g_shower.rows, "Off"), nullptr) << "the rest is built";
    log = zov::app::takeDebugOutput();
    EXPECT_NE(log.find("16384"), std::string::npos) << log;
}

TEST_F(CircularMenu, TheInletMenuSendsAtTheInletAndToZov)
{
    BoxComponent *b = shownBox(2);
    ASSERT_NE(b, nullptr);
    g_list.texts = {"p"};
    struct Case {
        long inlet;
        const char *chosen;
    };
    // The inlet's own messages: the test class takes "int" at both inlets, which it hears.
    for (const Case c : {Case{0, "int"}, Case{1, "int"}}) {
        SCOPED_TRACE(c.inlet);
        zovtest::heard().clear();
        g_shower.answer = [&](const std::vector<Row> &rows) {
            EXPECT_NE(findRow(rows, "p"), nullptr) << "the other enumerations";
            // These two must not be offered among the inlet's messages.
            EXPECT_EQ(findRow(rows, "anything"), nullptr);
            EXPECT_EQ(findRow(rows, "assist"), nullptr);
            return idOf(rows, c.chosen);
        };
        b->showInletMenu(static_cast<int>(c.inlet), 0);
        EXPECT_EQ(zovtest::heard().size(), 1u);
    }
    // Reads the popup of the last round. Unlike the object menu, it starts directly with the first
    // command's header and has no row for the class name.
    ASSERT_GE(g_shower.rows.size(), 4u);
    EXPECT_EQ(g_shower.rows[0].kind, "header");
    EXPECT_EQ(g_shower.rows[0].text, "Letters");
    // A command aimed at zov gets its message there, from the inlet menu too.
    g_choices.clear();
    // "p" also stands under "Letters", and a search by text would stop there. The loop looks for
    // the "App" header instead and takes the row below it; the i + 1 bound keeps that access
    // inside the list.
    g_shower.answer = [](const std::vector<Row> &rows) {
        for (size_t i = 0; i + 1 < rows.size(); ++i)
            if (rows[i].kind == "header" && rows[i].text == "App")
                return rows[i + 1].id;
        return 0;
    };
    b->showInletMenu(0, 0);
    ASSERT_EQ(g_choices.size(), 1u);
    EXPECT_EQ(g_choices[0].selector, "circleapp");
    EXPECT_EQ(g_choices[0].receiver, owner);
    EXPECT_EQ(g_choices[0].text, "p");
    // An inlet past the box's: the header alone.
    g_shower.answer = [](const std::vector<Row> &) { return 0; };
    // The box has two inlets, so index 5 has no messages to list, but the popup still has to be
    // built.
    b->showInletMenu(5, 0);
    bool sendHeader = false;
    for (const Row &r : g_shower.rows)
        sendHeader = sendHeader || (r.kind == "header" && r.text == "Send");
    EXPECT_TRUE(sendHeader) << "a header even for an empty enumeration";
    EXPECT_EQ(findRow(g_shower.rows, "int"), nullptr);
}

TEST_F(CircularMenu, TheInletChoiceIsTakenOnlyFromTheOpenMenu)
{
    BoxComponent *b = shownBox();
    ASSERT_NE(b, nullptr);
    zovtest::heard().clear();
    // "sendtoinlet" from elsewhere, with this box and a context of its own: nothing.
    long forged = 0;
    t_atom a[4];
    atom_setlong(a, 0);
    atom_setsym(a + 1, gensym("int"));
    atom_setobj(a + 2, &box->b_ob);
    atom_setobj(a + 3, &forged);
    object_method_typed(viewObject, gensym("sendtoinlet"), 4, a, nullptr);
    EXPECT_TRUE(zovtest::heard().empty());
}

TEST_F(CircularMenu, ABoxOrViewFreedWhileAMenuIsUpIsLeftAlone)
{
    struct Case {
        const char *name;
        bool inletMenu, freeView;
    };
    const Case cases[] = {
        {"inlet menu, box freed", true, false},
        {"inlet menu, view freed", true, true},
        {"object menu, box freed", false, false},
        {"object menu, view freed", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoxComponent *b = shownBox();
        ASSERT_NE(b, nullptr);
        zovtest::heard().clear();
        g_choices.clear();
        g_list.texts = {"a"};
        // The id is looked up first, then the object is deleted, and the valid id is returned. The
        // code that opened the menu therefore resumes with a real choice whose box or view no
        // longer exists.
        g_shower.answer = [&](const std::vector<Row> &rows) {
            const int id = idOf(rows, c.inletMenu ? "int" : "Plain");
            EXPECT_NE(id, 0);
            if (c.freeView) {
                object_free(viewObject);
                // Nulled so that neither the end of the round nor TearDown frees the view again.
                viewObject = nullptr;
            } else {
                jpatcher_deleteobj(patcher, &box->b_ob);
            }
            return id;
        };
        if (c.inletMenu)
            b->showInletMenu(0, 0);
        else
            PostCircularMenu::show(b, canvas);
        // Shows that the menu did open, so the empty records below are not simply the result of no
        // popup.
        EXPECT_EQ(g_shower.shown, 1);
        EXPECT_TRUE(zovtest::heard().empty());
        EXPECT_TRUE(g_choices.empty());
        g_shower.shown = 0;
        if (viewObject) {
            object_free(viewObject);
            viewObject = nullptr;
        }
    }
}

TEST_F(CircularMenu, AnInletOpensItsMenuAtTheContextPressOrAtAPlainClicksRelease)
{
    struct Case {
        const char *name;
        bool context, connectAtPress;
        int shownAtPress, shownAtRelease;
    };
    // The counts add up over the click: 1 and 1 means that the release opened no second menu. When
    // cords start at the press, a plain click belongs to the cord and opens no menu at all.
    const Case cases[] = {
        {"context click", true, true, 1, 1},
        {"plain click, cords start at the drag", false, false, 0, 1},
        {"plain click, cords start at the press", false, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoxComponent *b = shownBox();
        ASSERT_NE(b, nullptr);
        canvas->connectAtMouseDown = c.connectAtPress;
        g_shower = Shower{};
        t_rect io{}, r{};
        jbox_ioplacement(box, viewObject, 0, &io, nullptr, 0);
        jbox_get_rect_for_sym(&box->b_ob, gensym("patching_rect"), &r);
        int x = 0, y = 0;
        // The inlet's rectangle is relative to the box, so the box's position is added. The point
        // aimed at is the middle of the inlet, one unit lower.
        canvas->canvasToComponentPosition(b, r.x + io.x + io.width / 2, r.y + io.y + io.height / 2 + 1, x, y);
        const juce::ModifierKeys mods(c.context ? juce::ModifierKeys::rightButtonModifier
                                                : juce::ModifierKeys::leftButtonModifier);
        const juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::Point<float> at(static_cast<float>(x), static_cast<float>(y));
        const juce::Time now = juce::Time::getCurrentTime();
        auto event = [&](juce::ModifierKeys m) {
            return juce::MouseEvent(source, at, m, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                    juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, b, b, now,
                                    at, now, 1, false);
        };
        b->mouseDown(event(mods));
        EXPECT_EQ(g_shower.shown, c.shownAtPress);
        // The release is sent with the button flags removed, since no button is down any more when
        // the mouse goes up.
        b->mouseUp(event(mods.withoutMouseButtons()));
        EXPECT_EQ(g_shower.shown, c.shownAtRelease);
        if (g_shower.shown) {
            EXPECT_NE(findRow(g_shower.rows, "int"), nullptr) << "the inlet's messages";
        }
        // A press that starts a cord leaves a pending line on the canvas; it is dropped before the
        // view goes away.
        canvas->abandonPendingLine(true);
        object_free(viewObject);
        viewObject = nullptr;
    }
}

TEST_F(CircularMenu, ItemsTheMenusNumberStayFoundByTheirNumbersAlone)
{
    t_dictionary *d = dictionary_fromjson(R"({"menus": [{"id": "circlenumbered", "commands": ["circleplain"]}]})");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(jmenu_interface_fromdictionary(d), 0);
    object_free(d);
    t_jmenu *menu = jmenu_lookup(gensym("circlenumbered"));
    ASSERT_NE(menu, nullptr);
    t_jmenuitem *item = (*menu->m_items)[0];
    // Remembered so that the lookup below can show that the old number no longer leads to the
    // item.
    const t_atom_long given = item->i_id;
    ASSERT_NE(given, 0);
    zov::menus::renumberItem(item, 600);
    EXPECT_EQ(jmenuitem_fromid(given), nullptr) << "the old number left the id table";
    EXPECT_EQ(jmenuitem_fromid(600), item);
    EXPECT_EQ(jcommand_fromid(600), jcommand_lookup(gensym("circleplain")));
    // Frees the item with its menu. From here on the item pointer is compared but not
    // dereferenced.
    jmenu_free(menu);
    // Freed, the item is forgotten under the number it held: nothing reads it through the table.
    EXPECT_EQ(jmenuitem_fromid(600), nullptr);
    for (t_jmenuitem *live : zov::menus::itemsWithIds())
        EXPECT_NE(live, item);
}

TEST_F(CircularMenu, WithoutTheDefinitionsNoMenuShows)
{
    BoxComponent *b = shownBox();
    ASSERT_NE(b, nullptr);
    // Empty calls mean that the view has nothing to build a menu with; both ways of opening one,
    // the inlet's and the canvas's, must then do nothing.
    zov::view::setCircularMenuCalls({});
    b->showInletMenu(0, 0);
    canvas->showCircleMenuFor(b);
    EXPECT_EQ(g_shower.shown, 0) << "the menu layer's calls unset";
    zov::menus::installLayer();
    // An object menu with nothing to add shows nothing.
    t_jmenu *definition = jmenu_lookup(gensym("modifymenu"));
    ASSERT_NE(definition, nullptr);
    // A copy of the item pointers. The list is swapped for one holding just the "Section" header
    // and put back before the checks, so a failed check can't leave the shared menu shortened.
    const std::vector<t_jmenuitem *> items = *definition->m_items;
    std::vector<t_jmenuitem *> headerOnly = {items[0]};
    *definition->m_items = headerOnly;
    canvas->showCircleMenuFor(b);
    *definition->m_items = items;
    EXPECT_EQ(g_shower.shown, 0);
    canvas->showCircleMenuFor(b);
    EXPECT_EQ(g_shower.shown, 1) << "through the canvas";
}

/* The shipped interface file's menus. */
class CircularMenuShipped : public CircularMenu {
protected:
    // Runs the base set-up for the view methods and the layer, then shuts the menus down to drop
    // the test interface before loading the shipped one. The result replaces loaded, and a path
    // that can't be resolved skips the loading.
    static void SetUpTestSuite()
    {
        CircularMenu::SetUpTestSuite();
        jm_shutdown();
        char file[MAX_PATH_CHARS] = "";
        short path = 0;
        loaded = path_frompathname(ZOV_TEST_INTERFACES, &path, file) == 0 &&
                 jmenu_interface_fromfile("zovinterface.json", path) == 0;
    }
};

TEST_F(CircularMenuShipped, TheObjectMenuEditsItsBoxUnderAHeader)
{
    struct Case {
        const char *chosen;
        int boxesAfter; /* of the one box */
    };
    for (const Case c : {Case{"Duplicate", 2}, Case{"Clear", 0}}) {
        SCOPED_TRACE(c.chosen);
        BoxComponent *b = shownBox();
        ASSERT_NE(b, nullptr);
        g_shower.answer = [&](const std::vector<Row> &rows) { return idOf(rows, c.chosen); };
        PostCircularMenu::show(b, canvas);
        std::vector<std::string> shown;
        // A disabled row gets " (off)" appended, so the comparison below also checks that the rows
        // are enabled.
        for (const Row &r : g_shower.rows)
            shown.push_back(r.kind + " " + r.text + (r.enabled ? "" : " (off)"));
        const std::vector<std::string> expected = {"header " + std::string(zovtest::kPlainBox), "header Edit",
                                                   "item Cut", "item Copy", "item Duplicate", "item Clear"};
        EXPECT_EQ(shown, expected);
        int boxes = 0;
        for (t_object *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(o))
            ++boxes;
        EXPECT_EQ(boxes, c.boxesAfter);
        object_free(viewObject);
        viewObject = nullptr;
        // Asks for the first object again after each deletion, because the deleted one can't be
        // used to step on. The next round then starts with an empty patcher, which its box count
        // relies on.
        for (t_object *o = jpatcher_get_firstobject(patcher); o; o = jpatcher_get_firstobject(patcher))
            jpatcher_deleteobj(patcher, o);
    }
}

} // namespace

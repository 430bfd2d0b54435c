/* The results grid: the box made in a patcher with a recording controller and a view that takes
   its component, the columns and heights, selection by pointer and by "selected", the loading
   step and the cell cache, thumbnails cropped and fitted, the drag image, and the messages a
   cell's presses and drags send. Headless: presses are made by hand and given to the cells. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "box/jbox.h"
#include "zov/patcher.h"
#include "browserui/results/photogrid.h"
#include "browserui/results/photogrid2.h"
#include "browseruitest.h"
#include "photogridexercise.h"
#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "graphics/jpopupmenu.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "time/mainqueue.h"

namespace photogridtest {

using zov::browserui::Photo2Component;
using zov::browserui::PhotoGrid2Component;
using zov::browserui::PhotoGrid2ContentComponent;
using Strings = std::vector<std::string>;

/* The controller: answers the results it is given and records what it hears. */
struct Controller {
    // Must stay first, so that a Controller and the t_object the grid holds share one address;
    // c_getdrag also lends it out as the drag object.
    t_object ob;
};
t_class *g_controllerClass = nullptr;
t_class *g_viewClass = nullptr;
t_class *g_listenerClass = nullptr;
// Controller, supplier and listener all write here, so a case sees the order between them. taken()
// empties it, which cases do before the step they mean to check.
Strings g_heard;
// A null entry counts as a result whose record cannot be had. The records belong to the test:
// TearDown frees whatever is in here at the end, so a case that empties it has to put them back.
std::vector<t_dictionary *> g_results;
// c_getdrag logs the request either way; this decides whether it has something to give.
bool g_giveDrag = false;
juce::Component *g_holder = nullptr;

void heard(const std::string &line) { g_heard.push_back(line); }
void c_count(Controller *, long *n) { *n = static_cast<long>(g_results.size()); }
// Logs the request before the range check, which is how the loading case sees that results are
// fetched singly and in order. Outside the range the answer is null.
t_dictionary *c_nth(Controller *, long i)
{
    heard("getnthresult " + std::to_string(i));
    return i >= 0 && i < static_cast<long>(g_results.size()) ? g_results[static_cast<std::size_t>(i)] : nullptr;
}
void c_selected(Controller *, long i) { heard("itemselected " + std::to_string(i)); }
void c_dblclick(Controller *, long i) { heard("itemdblclick " + std::to_string(i)); }
void c_displayinfo(Controller *, long i) { heard("displayinfo " + std::to_string(i)); }
void c_getdrag(Controller *x, long i, t_object **out)
{
    heard("getdrag " + std::to_string(i));
    if (g_giveDrag && out)
        *out = &x->ob;
}
// Kept outside the function because c_getitem hands out its address; the next call overwrites it.
char g_title[64];
void c_getitem(Controller *, long i, long, char **title, char **file, char **info, char *)
{
    std::snprintf(g_title, sizeof g_title, "result %ld", i);
    if (title)
        *title = g_title;
    // A request for the file name leaves an entry that no expected log contains, so a grid that
    // starts asking for it upsets the comparison.
    if (file)
        heard("getitem asked for a file name");
    if (info)
        *info = nullptr;
}
// The grid is given a pointer to this array, so it has to outlast the call.
t_symbol *g_menu[2];
void c_getcontextmenu(Controller *, long, long *count, t_symbol ***items)
{
    g_menu[0] = gensym("Reveal");
    g_menu[1] = gensym("Open");
    *count = 2;
    *items = g_menu;
}
// The choice counts from 0 while the menu's ids count from 1, so picking "Open", id 2, arrives
// here as 1.
void c_contextmenu(Controller *, long i, long choice)
{
    heard("contextmenu " + std::to_string(i) + " " + std::to_string(choice));
}

/* The view: takes the box's component into the test's holder. */
struct View {
    t_object ob;
};
// The box offers its component to the view, and parenting it in the holder takes the place of a
// window. A null component, or a call while there is no holder, is ignored.
void v_setcontained(View *, t_object *, juce::Component *c)
{
    if (g_holder && c)
        g_holder->addAndMakeVisible(c);
}

struct Listener {
    t_object ob;
};
void l_notify(Listener *, t_symbol *, t_symbol *msg, t_object *, void *)
{
    // Other notices from the box are dropped; load() waits for this one.
    if (msg == gensym("results_refreshed"))
        heard("results_refreshed");
}

/* The image supplier: a picture of the size asked for the next "supplyimage" (0 by 0: a
   surface without pixels), and what it is told. */
struct Supplier {
    t_object ob;
};
t_class *g_supplierClass = nullptr;
// The width decides among three answers: above 0 an orange picture, 0 a surface without pixels,
// below 0 no surface at all, with *out left as it came.
int g_supplyW = 0, g_supplyH = 0;
void s_supplyimage(Supplier *, long index, char *, long, t_jsurface **out)
{
    // Logged ahead of the early return, so a refusal still shows as having been asked.
    heard("supplyimage " + std::to_string(index));
    if (!out || g_supplyW < 0)
        return;
    // Sizes are raised to 1 because the image is made even when the width is 0, where it then goes
    // unused.
    juce::Image image(juce::Image::ARGB, std::max(1, g_supplyW), std::max(1, g_supplyH), true);
    image.clear(image.getBounds(), juce::Colours::orange);
    *out = jgraphics_image_surface_create_from_juce_image(g_supplyW == 0 ? juce::Image() : image);
}
// A null name is written as nothing, which leaves two spaces in a row: the message that no cell
// plays reads "playpreview -1  0".
void s_playpreview(Supplier *, t_object *, long index, char *name, long, long play)
{
    heard("playpreview " + std::to_string(index) + " " + (name ? name : "") + " " + std::to_string(play));
}
void s_imagedimensions(Supplier *, long w, long h)
{
    heard("imagedimensions " + std::to_string(w) + " " + std::to_string(h));
}

// The four classes are made together, so the controller's pointer answers for the rest. They
// remain registered for later cases.
void makeClasses()
{
    if (g_controllerClass)
        return;
    g_supplierClass = class_new("photogridtest_supplier", nullptr, nullptr, sizeof(Supplier), nullptr, 0);
    class_addmethod(g_supplierClass, zov::asMethod(&s_supplyimage), "supplyimage", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_supplierClass, zov::asMethod(&s_playpreview), "playpreview", ATOM_NOTCALLABLE, 0);
    class_addmethod(g_supplierClass, zov::asMethod(&s_imagedimensions), "imagedimensions", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_supplierClass);
    g_controllerClass = class_new("photogridtest_controller", nullptr, nullptr, sizeof(Controller), nullptr, 0);
    const std::pair<const char *, method> methods[] = {
        {"results_count", zov::asMethod(&c_count)},
        {"getnthresult", zov::asMethod(&c_nth)},
        {"results_itemselected", zov::asMethod(&c_selected)},
        {"results_itemdblclick", zov::asMethod(&c_dblclick)},
        {"results_displayinfo", zov::asMethod(&c_displayinfo)},
        {"results_getdrag", zov::asMethod(&c_getdrag)},
        {"results_getitem", zov::asMethod(&c_getitem)},
        {"results_getcontextmenu", zov::asMethod(&c_getcontextmenu)},
        {"results_contextmenu", zov::asMethod(&c_contextmenu)},
    };
    for (const auto &[name, fn] : methods)
        class_addmethod(g_controllerClass, fn, name, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_controllerClass);
    g_viewClass = class_new("photogridtest_view", nullptr, nullptr, sizeof(View), nullptr, 0);
    class_addmethod(g_viewClass, zov::asMethod(&v_setcontained), "setcontainedcomponent", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_viewClass);
    g_listenerClass = class_new("photogridtest_listener", nullptr, nullptr, sizeof(Listener), nullptr, 0);
    class_addmethod(g_listenerClass, zov::asMethod(&l_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), g_listenerClass);
}

// Builds a press by hand, with x and y relative to c. c is both the event's component and its
// originator, and the same point is given as position and as mouse-down position, with no drag
// flagged.
juce::MouseEvent eventOn(juce::Component &c, int x, int y, juce::ModifierKeys mods = {}, int clicks = 1)
{
    const juce::Point<float> p{float(x), float(y)};
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                            juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), clicks, false);
}

// Wires one controller, view, listener and patcher per case; make() then adds a box and has it
// create its component. Boxes belong to the patcher, so TearDown starts there, while the
// controller, view and listener they refer to still exist.
class PhotoGrid : public browseruitest::OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        makeClasses();
        g_heard.clear();
        g_results.clear();
        g_giveDrag = false;
        g_holder = &holder;
        holder.setSize(1000, 1000);
        controller = static_cast<t_object *>(object_alloc(g_controllerClass));
        // Binds the object to the name that make() passes as @controllername, so it must come
        // before the first box.
        gensym("photogridtest_controller")->s_thing = controller;
        view = static_cast<t_object *>(object_alloc(g_viewClass));
        listener = static_cast<t_object *>(object_alloc(g_listenerClass));
        patcher = browseruitest::controlPatcher();
    }
    void TearDown() override
    {
        object_free(patcher);
        // The symbol outlives the case and would otherwise go on naming a freed controller.
        gensym("photogridtest_controller")->s_thing = nullptr;
        // Null when the case has freed the controller itself.
        if (controller)
            object_free(controller);
        object_free(view);
        object_free(listener);
        for (t_dictionary *d : g_results)
            object_free(d);
        g_results.clear();
        holder.deleteAllChildren();
        g_holder = nullptr;
        // The cache outlives the grids; left full, it would hand a later case cells and counts
        // from this one.
        zov::browserui::clearPhotoCache();
        OwnerTest::TearDown();
    }

    /* A grid box (with the controller unless told otherwise) and its view's component. */
    t_photogrid *make(const std::string &attributes = "", bool withController = true)
    {
        // The case's own attributes come last in the text, after the 300 by 300 rectangle and the
        // controller's name.
        const std::string text = "@zovclass photogrid @patching_rect 0 0 300 300 " +
                                 std::string(withController ? "@controllername photogridtest_controller " : "") +
                                 attributes;
        // Passed through "%s", so that a percent sign in the attributes is not read as a format.
        t_object *box = newobject_sprintf(patcher, "%s", text.c_str());
        EXPECT_NE(box, nullptr);
        if (!box)
            return nullptr;
        auto *x = reinterpret_cast<t_photogrid *>(jbox_get_object(box));
        // Brings the box's notices to l_notify; without it load() would run on to its guard.
        object_attach_byptr_register(listener, x, gensym("box"));
        // The box gets its component along with a view, so grid() and content() can be used only
        // after this message.
        object_method(x, gensym("newpatcherview"), view);
        EXPECT_NE(zov::browserui::photogridComponent(x), nullptr);
        return x;
    }
    static PhotoGrid2Component &grid(t_photogrid *x) { return *zov::browserui::photogridComponent(x); }
    static PhotoGrid2ContentComponent &content(t_photogrid *x) { return grid(x).getContent(); }
    // Adds cells straight to the content, without a refresh or the controller, and then lays them
    // out. Names run from cell0 at each call, so a second call on the same grid repeats them.
    static void addCells(t_photogrid *x, int n)
    {
        for (int i = 0; i < n; ++i)
            content(x).addItem("cell" + juce::String(i), 0);
        grid(x).resized();
    }
    /* Runs the loading step until the box reports the refresh finished (or a guard passes). */
    static void load()
    {
        // Stops when the newest entry is the finished notice, so something has to be logged after
        // an earlier finish or the loop ends before it begins; the "itemselected -1" of a refresh
        // sees to that. The 100000 passes end a load that would not finish.
        for (int pass = 0; pass < 100000 && (g_heard.empty() || g_heard.back() != "results_refreshed"); ++pass)
            sched_dequeue();
    }
    static Strings taken()
    {
        // Swapping leaves the shared log empty for the next step.
        Strings out;
        out.swap(g_heard);
        return out;
    }
    /* An image file of w by h in one colour, and its result record. */
    t_dictionary *imageResult(const std::string &name, int w, int h, juce::Colour colour)
    {
        // The picture is encoded as PNG and written to the test's folder, because the grid loads
        // it from disk. One flat colour lets a case tell by a single pixel whose thumbnail it
        // holds.
        juce::Image image(juce::Image::RGB, w, h, false);
        image.clear(image.getBounds(), colour);
        juce::MemoryOutputStream bytes;
        juce::PNGImageFormat().writeImageToStream(image, bytes);
        const std::string path = write(name, std::string(static_cast<const char *>(bytes.getData()), bytes.getDataSize()));
        return record(name, folder());
    }
    static t_dictionary *record(const std::string &file, const std::string &folder)
    {
        // The folder sits in a nested "metadata" dictionary and the file name beside it, so the
        // grid has to join the two to find the picture.
        t_dictionary *metadata = dictionary_new();
        dictionary_appendsym(metadata, gensym("path"), gensym(folder.c_str()));
        t_dictionary *d = dictionary_new();
        dictionary_appendsym(d, gensym("filename"), gensym(file.c_str()));
        dictionary_appenddictionary(d, gensym("metadata"), reinterpret_cast<t_object *>(metadata));
        return d;
    }
    static std::vector<long> selected(t_photogrid *x)
    {
        // Zero and null ask the attribute to allocate the atoms, which is why they are freed here
        // after the copy.
        long ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(x, gensym("selected"), &ac, &av);
        std::vector<long> out;
        for (long i = 0; i < ac; ++i)
            out.push_back(atom_getlong(av + i));
        sysmem_freeptr(av);
        return out;
    }
    // Reads the selection from the component, where selected() goes through the box's attribute. A
    // SparseSet gives its members in ascending order, so expected lists are sorted whatever the
    // order of the presses.
    static std::vector<int> selection(PhotoGrid2ContentComponent &c)
    {
        std::vector<int> out;
        for (int i = 0; i < c.getSelectedItems().size(); ++i)
            out.push_back(c.getSelectedItems()[i]);
        return out;
    }

    juce::Component holder;
    t_object *controller = nullptr;
    t_object *view = nullptr;
    t_object *listener = nullptr;
    t_object *patcher = nullptr;
};

TEST_F(PhotoGrid, ColumnsFollowTheWidthAndTheItemSizeAndTheContentIsAsHighAsItsRows)
{
    struct Case {
        int width;
        long itemsize;
        int cells;
        int columns, height;
    } cases[] = {
        {100, 120, 0, 2, 100}, // below 101: always 2
        {300, 120, 0, 2, 100},
        {600, 120, 0, 5, 100},
        {600, 80, 0, 7, 100},
        {600, 0, 0, 7, 100},   // 0 counts as 80
        {300, 120, 5, 2, 450}, // 3 rows of 150
        {600, 80, 8, 7, 171},  // 2 rows of 85.71
        {300, -5, 3, 3, 100},  // below 0 counts as 80 too
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " wide, itemsize " << c.itemsize << ", " << c.cells << " cells");
        t_photogrid *x = make("@itemsize " + std::to_string(c.itemsize));
        ASSERT_NE(x, nullptr);
        grid(x).setSize(c.width, 200);
        addCells(x, c.cells);
        EXPECT_EQ(content(x).getColumns(), c.columns);
        EXPECT_EQ(content(x).getHeight(), c.height);
        EXPECT_EQ(content(x).getWidth(), c.width);
    }
    t_photogrid *x = make("@itemsize 120");
    grid(x).setSize(300, 200);
    addCells(x, 5);
    // Two columns of 150: cell 3 is the second in the second row, and cell 4 opens the third.
    EXPECT_EQ(content(x).getCell(3)->getBounds(), juce::Rectangle<int>(150, 150, 150, 150));
    EXPECT_EQ(content(x).getCell(4)->getBounds(), juce::Rectangle<int>(0, 300, 150, 150));
}

TEST_F(PhotoGrid, PressesSelectAsTheirModifiersSay)
{
    using zov::browserui::photoCommand;
    using zov::browserui::photoRightButton;
    using zov::browserui::photoShift;
    struct Press {
        int index;
        long modifiers;
    };
    // The anchor is the cell a shift press extends from, and it moves to the cell pressed: 2 then
    // shift 5 selects 2 to 5 and leaves it at 5. A plain press on one of several selected cells
    // changes neither. When command takes out the anchor it goes to a cell still selected, 3 after
    // {3, 6} loses 6, or to -1 when none is left.
    struct Case {
        const char *what;
        bool multiple;
        std::vector<Press> presses;
        std::vector<int> selected;
        int anchor;
    } cases[] = {
        {"shift without an anchor", true, {{4, photoShift}}, {4}, 4},
        {"shift after 2", true, {{2, 0}, {5, photoShift}}, {2, 3, 4, 5}, 5},
        {"shift backwards", true, {{2, 0}, {0, photoShift}}, {0, 1, 2}, 0},
        {"command on the selected cell", true, {{3, 0}, {3, photoCommand}}, {}, -1},
        {"command adds", true, {{3, 0}, {6, photoCommand}}, {3, 6}, 6},
        {"command takes out the anchor", true, {{3, 0}, {6, photoCommand}, {6, photoCommand}}, {3}, 3},
        {"command without multiple selection", false, {{3, 0}, {6, photoCommand}}, {6}, 6},
        {"shift without multiple selection", false, {{2, 0}, {5, photoShift}}, {5}, 5},
        {"a right button on a selected cell", true, {{2, 0}, {5, photoCommand}, {5, photoRightButton}}, {2, 5}, 5},
        {"pressing one of several keeps them", true, {{2, 0}, {5, photoCommand}, {2, 0}}, {2, 5}, 5},
        {"a plain press after several", true, {{2, 0}, {5, photoCommand}, {7, 0}}, {7}, 7},
        {"a press beyond the cells", true, {{2, 0}, {99, 0}}, {}, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new box for each case, so no selection or anchor carries over.
        t_photogrid *x = make(std::string("@multiselect ") + (c.multiple ? "1" : "0"));
        ASSERT_NE(x, nullptr);
        grid(x).setSize(300, 300);
        // Ten cells, 0 to 9, so the press on 99 falls outside and clears the selection.
        addCells(x, 10);
        for (const Press &p : c.presses)
            content(x).handleMouse(p.index, 1, p.modifiers, true);
        EXPECT_EQ(selection(content(x)), c.selected);
        EXPECT_EQ(content(x).getAnchor(), c.anchor);
    }
}

TEST_F(PhotoGrid, MouseReportsSelectionAndDoubleClicksToTheControllerOnPressOnly)
{
    t_photogrid *x = make();
    ASSERT_NE(x, nullptr);
    struct Case {
        // A press with one click selects, two or more count as a double click, and a release says
        // nothing. The index is passed on as it comes, even -1.
        long index, clicks, pressed;
        Strings heard;
    } cases[] = {
        {3, 1, 1, {"itemselected 3"}},
        {3, 2, 1, {"itemdblclick 3"}},
        {3, 1, 0, {}},
        {-1, 3, 1, {"itemdblclick -1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.clicks << " " << c.pressed);
        // Throws away what making the box, or the case before, has logged.
        taken();
        object_method(x, gensym("mouse"), c.index, c.clicks, c.pressed);
        EXPECT_EQ(taken(), c.heard);
    }
    /* Without a controller nothing is told, and drops are taken. */
    t_photogrid *alone = make("", false);
    taken();
    object_method(alone, gensym("mouse"), 3L, 1L, 1L);
    EXPECT_EQ(taken(), Strings{});
    EXPECT_EQ(reinterpret_cast<long>(object_method(x, gensym("acceptsdrag"), nullptr, nullptr)), 0);
    EXPECT_EQ(reinterpret_cast<long>(object_method(alone, gensym("acceptsdrag"), nullptr, nullptr)), 1);
}

TEST_F(PhotoGrid, SelectedKeepsOnlyCellsThatExist)
{
    t_photogrid *x = make();
    ASSERT_NE(x, nullptr);
    grid(x).setSize(300, 300);
    addCells(x, 6);
    t_atom av[8];
    atom_setlong(av + 0, 2);
    atom_setlong(av + 1, 5);
    atom_setlong(av + 2, 7);
    // Of 2, 5 and 7 the last is dropped, as six cells end at 5. The anchor becomes the first one
    // kept.
    object_attr_setvalueof(x, gensym("selected"), 3, av);
    EXPECT_EQ(selected(x), (std::vector<long>{2, 5}));
    EXPECT_EQ(content(x).getAnchor(), 2);
    // -1 is below the range, the repeated 4 counts once, and the symbol is left out rather than
    // read as cell 0. 1 << 40 would turn into 0 if cut to 32 bits, so it has to be checked at full
    // width. The float 1.0 counts as cell 1. That leaves 1 and 4, in ascending order.
    atom_setlong(av + 0, -1);
    atom_setlong(av + 1, 4);
    atom_setlong(av + 2, 4);
    atom_setsym(av + 3, gensym("three"));
    atom_setlong(av + 4, 1L << 40);
    atom_setfloat(av + 5, 1.0);
    object_attr_setvalueof(x, gensym("selected"), 6, av);
    EXPECT_EQ(selected(x), (std::vector<long>{1, 4}));
    // The selection lives in the component, which goes with the view, so the attribute has nothing
    // left to report.
    object_method(x, gensym("freepatcherview"), view);
    EXPECT_EQ(selected(x), std::vector<long>{}) << "without a view";
}

TEST_F(PhotoGrid, ARefreshLoadsOneResultAStepGivesEveryResultACellAndReusesCachedCells)
{
    g_results.push_back(imageResult("a.png", 40, 30, juce::Colours::red));
    g_results.push_back(nullptr); // no record: a placeholder keeps the positions aligned
    // A record whose file cannot be opened, as opposed to the null record before it; both have to
    // end as cells without picture.
    g_results.push_back(record("missing.png", "/no/such/folder"));
    g_results.push_back(imageResult("b.png", 30, 40, juce::Colours::blue));
    t_photogrid *x = make("@kind imagefile @itemsize 80");
    ASSERT_NE(x, nullptr);
    // Four columns of 80, so each cell has the size of the image it is painted into below.
    grid(x).setSize(320, 300);
    object_method(x, gensym("refresh"));
    // Starting a refresh drops the selection and reports that before the first result is asked
    // for.
    EXPECT_EQ(taken(), Strings{"itemselected -1"});
    // One turn of the main queue loads one result; the others wait for further turns, so other
    // queued work can run in between.
    sched_dequeue();
    EXPECT_EQ(content(x).getNumCells(), 1) << "one result per step";
    load();
    EXPECT_EQ(taken(), (Strings{"getnthresult 0", "getnthresult 1", "getnthresult 2", "getnthresult 3", "results_refreshed"}));
    ASSERT_EQ(content(x).getNumCells(), 4);
    // The picture is read when a cell is painted, so hasNoPicture() and the thumbnail can be
    // checked only after this loop.
    juce::Image painted(juce::Image::ARGB, 80, 80, true);
    for (int i = 0; i < 4; ++i) {
        juce::Graphics g(painted);
        content(x).getCell(i)->paint(g);
    }
    EXPECT_FALSE(content(x).getCell(0)->hasNoPicture());
    EXPECT_TRUE(content(x).getCell(1)->hasNoPicture());
    EXPECT_TRUE(content(x).getCell(2)->hasNoPicture());
    EXPECT_EQ(content(x).getCell(3)->getSourceWidth(), 30);
    EXPECT_EQ(content(x).getCell(3)->getThumbnail().getPixelAt(10, 10), juce::Colours::blue);
    // The address and the image are kept to compare with after the second refresh. Two juce images
    // are equal when they share pixels, not when they look alike, so a thumbnail drawn again would
    // fail.
    Photo2Component *first = content(x).getCell(0);
    const juce::Image thumbnail = first->getThumbnail();
    object_method(x, gensym("refresh"));
    load();
    EXPECT_EQ(content(x).getCell(0), first) << "the cached cell again";
    EXPECT_TRUE(content(x).getCell(0)->getThumbnail() == thumbnail) << "with its thumbnail";
    EXPECT_EQ(content(x).getCell(3)->getIndex(), 3);

    /* The cache keeps the cells a grid shows; of the others it drops the least recently shown
       first, until the thumbnails fit. */
    ASSERT_EQ(zov::browserui::photoCacheCells(), 2u) << "a.png and b.png; placeholders are not kept";
    // Both thumbnails are squares of the same size, so one figure serves for either cell.
    const std::size_t each = content(x).getCell(0)->thumbnailBytes();
    ASSERT_GT(each, 0u);
    // A limit of 0 drops nothing while the grid shows both cells: being shown outweighs the limit.
    zov::browserui::trimPhotoCache(0);
    EXPECT_EQ(zov::browserui::photoCacheCells(), 2u) << "both shown";
    std::swap(g_results[0], g_results[3]); // b.png is now shown first, a.png last
    object_method(x, gensym("refresh"));
    load();
    // The records are copied aside before the results are emptied. A refresh without results takes
    // the cells off the grid, which makes them free to be dropped, while TearDown still needs the
    // records to free them.
    const std::vector<t_dictionary *> kept = g_results;
    g_results.clear();
    object_method(x, gensym("refresh"));
    load();
    g_results = kept;
    // Room for one thumbnail, and no cell shown any more, so one of the two has to go.
    zov::browserui::trimPhotoCache(each);
    ASSERT_EQ(zov::browserui::photoCacheCells(), 1u);
    EXPECT_EQ(zov::browserui::photoCacheBytes(), each);
    zov::browserui::trimPhotoCache(0);
    EXPECT_EQ(zov::browserui::photoCacheCells(), 0u);
}

TEST_F(PhotoGrid, AControllerFreedWhileLoadingStopsTheLoading)
{
    // No records are needed, since a placeholder cell takes a loading step like the rest.
    for (int i = 0; i < 5; ++i)
        g_results.push_back(nullptr);
    t_photogrid *x = make();
    ASSERT_NE(x, nullptr);
    grid(x).setSize(300, 300);
    object_method(x, gensym("refresh"));
    // Two of the five steps are taken, so the load is under way when the controller goes.
    sched_dequeue();
    sched_dequeue();
    object_free(controller);
    controller = nullptr;
    taken();
    // More turns than the results left would need, so a load still running would show in the count
    // of cells.
    for (int pass = 0; pass < 20; ++pass)
        sched_dequeue();
    EXPECT_EQ(taken(), Strings{});
    EXPECT_LT(content(x).getNumCells(), 5);
}

TEST_F(PhotoGrid, ThumbnailsAreCroppedOrFittedIntoTheirSquare)
{
    /* 200 by 100: red, then green from 50 to 149, then blue. */
    juce::Image wide(juce::Image::ARGB, 200, 100, true);
    wide.clear({0, 0, 50, 100}, juce::Colours::red);
    wide.clear({50, 0, 100, 100}, juce::Colours::lime);
    wide.clear({150, 0, 50, 100}, juce::Colours::blue);
    using zov::browserui::rescaleImagePreservingSquareness;
    const juce::Colour back = juce::Colours::black;
    // Cropping takes a 100 by 100 part of the source. Centred, it covers x 50 to 149, all green;
    // from the left it covers 0 to 99, red up to 49 and green after.
    const juce::Image centred = rescaleImagePreservingSquareness(wide, 100, false, true, back);
    EXPECT_EQ(centred.getPixelAt(2, 50), juce::Colours::lime);
    EXPECT_EQ(centred.getPixelAt(97, 50), juce::Colours::lime);
    const juce::Image left = rescaleImagePreservingSquareness(wide, 100, false, false, back);
    EXPECT_EQ(left.getPixelAt(10, 50), juce::Colours::red);
    EXPECT_EQ(left.getPixelAt(90, 50), juce::Colours::lime);

    // The longer side is brought to 118 and the other scaled with it: 100 by 300 gives 100 * 118 /
    // 300 = 39.3, so 39 by 118. Fitting does not enlarge, and the picture sits in the top left
    // corner with the background colour in the rest.
    struct Fit {
        int w, h;
        int drawnW, drawnH;
    } fits[] = {
        {50, 30, 50, 30},   // smaller: its natural size
        {100, 300, 39, 118}, // taller than the square
        {300, 100, 118, 39}, // wider
        {236, 236, 118, 118},
        {118, 300, 46, 118},
    };
    for (const auto &f : fits) {
        SCOPED_TRACE(testing::Message() << f.w << " by " << f.h);
        juce::Image source(juce::Image::ARGB, f.w, f.h, true);
        source.clear(source.getBounds(), juce::Colours::white);
        const juce::Image out = rescaleImagePreservingSquareness(source, 118, true, true, juce::Colours::red);
        ASSERT_EQ(out.getWidth(), 118);
        // White at the middle and near the far corner shows that the picture reaches its expected
        // size; staying two pixels inside the edge keeps clear of blended pixels.
        EXPECT_EQ(out.getPixelAt(f.drawnW / 2, f.drawnH / 2), juce::Colours::white);
        EXPECT_EQ(out.getPixelAt(f.drawnW - 2, f.drawnH - 2), juce::Colours::white);
        // The probe one pixel beyond the picture has to lie inside the 118, so it is skipped when
        // the picture fills that side.
        if (f.drawnW < 117) {
            EXPECT_EQ(out.getPixelAt(f.drawnW + 1, 1), juce::Colours::red);
        }
        if (f.drawnH < 117) {
            EXPECT_EQ(out.getPixelAt(1, f.drawnH + 1), juce::Colours::red);
        }
    }
    // A null image gives a null image back, not a square of background.
    EXPECT_FALSE(rescaleImagePreservingSquareness(juce::Image(), 118, true, true, back).isValid());
}

TEST_F(PhotoGrid, TheDragImageCoversTheSelectedCellsAndIsCapped)
{
    t_photogrid *x = make("@itemsize 100");
    ASSERT_NE(x, nullptr);
    grid(x).setSize(300, 300);
    addCells(x, 9); // 3 columns of 100
    // A start that no expected offset has, so a call that left it unset would show.
    juce::Point<int> offset{-1, -1};
    content(x).setSelectedItems(juce::SparseSet<int>(), false);
    juce::SparseSet<int> row;
    // Juce ranges leave out their end: 3 to 6 means cells 3, 4 and 5, the whole second row.
    row.addRange({3, 6});
    content(x).setSelectedItems(row, false);
    juce::Image image = content(x).getDragImageForSelectedItems(5, offset);
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 300, 100));
    // The offset is where the dragged cell stands in the image: cell 5 is the third of its row, so
    // 200 across.
    EXPECT_EQ(offset, juce::Point<int>(200, 0));
    juce::SparseSet<int> column;
    // Cells 1 and 7 share the middle column but not neighbouring rows. The image covers the
    // rectangle around both, 300 high with the place of cell 4 included.
    column.addRange({1, 2});
    column.addRange({7, 8});
    content(x).setSelectedItems(column, false);
    image = content(x).getDragImageForSelectedItems(7, offset);
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 100, 300));
    EXPECT_EQ(offset, juce::Point<int>(0, 200));
    juce::SparseSet<int> one;
    one.addRange({4, 5});
    content(x).setSelectedItems(one, false);
    image = content(x).getDragImageForSelectedItems(4, offset);
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 100, 100));
    EXPECT_EQ(offset, juce::Point<int>(0, 0));

    /* 100 rows of cells selected: the composite stops at its cap. */
    addCells(x, 300 - 9);
    // 300 cells in 3 columns are 100 rows of 100 pixels, which would be 10000 high without the
    // cap. The width stays 300.
    juce::SparseSet<int> all;
    all.addRange({0, 300});
    content(x).setSelectedItems(all, false);
    image = content(x).getDragImageForSelectedItems(0, offset);
    EXPECT_LE(image.getHeight(), zov::browserui::maxDragImageSide);
    EXPECT_EQ(image.getWidth(), 300);
}

TEST_F(PhotoGrid, ACellWithoutPictureShowsItsTitleAndIsNotDragged)
{
    // The controller is ready to give a drag, so where no "getdrag" is logged the cell itself did
    // not ask.
    g_giveDrag = true;
    t_photogrid *x = make("@kind imagefile");
    ASSERT_NE(x, nullptr);
    grid(x).setSize(300, 300);
    addCells(x, 2); // no such files
    Photo2Component &cell = *content(x).getCell(1);
    juce::Image painted(juce::Image::ARGB, cell.getWidth(), cell.getHeight(), true);
    {
        // The graphics context ends with this block, before the pixels are read.
        juce::Graphics g(painted);
        cell.paint(g);
    }
    EXPECT_TRUE(cell.hasNoPicture());
    // Brightness above 0.9 counts as lettering. The exact shapes depend on the font, so a single
    // such pixel is enough.
    int white = 0;
    for (int y = 0; y < painted.getHeight(); ++y)
        for (int px = 0; px < painted.getWidth(); ++px)
            white += painted.getPixelAt(px, y).getBrightness() > 0.9f;
    EXPECT_GT(white, 0) << "the title is drawn";
    taken();
    cell.mouseDown(eventOn(cell, 10, 10));
    cell.mouseDrag(eventOn(cell, 30, 30));
    EXPECT_EQ(taken(), Strings{"itemselected 1"}) << "no drag asked for";
    // Cell 0 has not been painted and so has not found out that it has no picture; the same two
    // events therefore lead to a drag request.
    content(x).getCell(0)->mouseDown(eventOn(*content(x).getCell(0), 10, 10));
    content(x).getCell(0)->mouseDrag(eventOn(*content(x).getCell(0), 30, 30));
    EXPECT_EQ(taken(), (Strings{"itemselected 0", "getdrag 0"})) << "a cell with a picture would be dragged";
}

TEST_F(PhotoGrid, ARightPressOpensTheCellsMenuAndLeavesTheSelection)
{
    t_photogrid *x = make();
    ASSERT_NE(x, nullptr);
    grid(x).setSize(300, 300);
    addCells(x, 4);
    // Cell 1 is selected first, so the right press on cell 2 has a selection to leave alone.
    content(x).handleMouse(1, 1, 0, true);
    juce::PopupMenu menu;
    ASSERT_TRUE(content(x).getContextMenu(2, menu));
    juce::PopupMenu::MenuItemIterator items(menu);
    Strings names;
    while (items.next())
        names.push_back(items.getItem().text.toStdString() + " " + std::to_string(items.getItem().itemID));
    // Ids start at 1 because juce returns 0 from a menu that was dismissed.
    EXPECT_EQ(names, (Strings{"Reveal 1", "Open 2"}));
    // Static, so that the lambda can read it without a capture. The value is assigned apart
    // because a static's initialiser runs once.
    static int chosen = 0;
    chosen = 2;
    // Answers in place of a real menu, which would wait for the user.
    zov::graphics::setMenuShower([](juce::PopupMenu &, const juce::PopupMenu::Options &) { return chosen; });
    taken();
    Photo2Component &cell = *content(x).getCell(2);
    cell.mouseDown(eventOn(cell, 5, 5, juce::ModifierKeys::rightButtonModifier));
    zov::graphics::setMenuShower(nullptr);
    EXPECT_EQ(taken(), Strings{"contextmenu 2 1"});
    EXPECT_EQ(selection(content(x)), std::vector<int>{1});
}

TEST_F(PhotoGrid, TheSupplierGivesThumbnailsAndPlaysOnePreviewAtATime)
{
    t_object *supplier = static_cast<t_object *>(object_alloc(g_supplierClass));
    t_photogrid *x = make("@playpreview 1 @itemsize 100");
    ASSERT_NE(x, nullptr);
    object_attr_setobj(x, gensym("imagesupplier"), supplier);
    grid(x).setSize(300, 300);
    taken();
    addCells(x, 3);
    // 300 wide with an item size of 100 gives three columns of exactly 100.
    EXPECT_EQ(taken().back(), "imagedimensions 100 100") << "the cell size after each layout";
    struct Case {
        int w, h;
        bool picture;
    } cases[] = {{200, 100, true}, {0, 0, false}, {-1, -1, false}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Set before the paint, because the cell asks the supplier for its picture while painting.
        g_supplyW = cases[i].w;
        g_supplyH = cases[i].h;
        Photo2Component &cell = *content(x).getCell(i);
        juce::Image painted(juce::Image::ARGB, 100, 100, true);
        juce::Graphics g(painted);
        cell.paint(g);
        EXPECT_EQ(cell.hasNoPicture(), !cases[i].picture);
        EXPECT_EQ(cell.getSourceWidth(), cases[i].picture ? 200 : 0);
    }
    // Two pixels less than the cell's 100.
    EXPECT_EQ(content(x).getCell(0)->getThumbnail().getWidth(), 98);
    EXPECT_EQ(content(x).getCell(0)->getThumbnail().getPixelAt(40, 40), juce::Colours::orange);

    /* The button: 24 by 24, 20 down, centred. */
    taken();
    Photo2Component &first = *content(x).getCell(0), &second = *content(x).getCell(1);
    // (100 - 24) / 2 = 38 from the left, so the button spans 38 to 62 across and 20 to 44 down,
    // and the presses at 50, 30 fall on it.
    EXPECT_EQ(first.playButtonArea(), juce::Rectangle<int>(38, 20, 24, 24));
    first.mouseDown(eventOn(first, 50, 30));
    EXPECT_TRUE(first.isPlaying());
    first.mouseUp(eventOn(first, 50, 30));
    // A second press on the same button pauses: isPlaying() turns false while isPreviewStarted()
    // stays true, since the preview is held and not ended.
    first.mouseDown(eventOn(first, 50, 30));
    EXPECT_FALSE(first.isPlaying());
    EXPECT_TRUE(first.isPreviewStarted());
    // Starting the second preview sends no separate message for the first: the supplier hears just
    // "playpreview 1 cell1 1" and has to replace what it shows.
    second.mouseDown(eventOn(second, 50, 30));
    EXPECT_FALSE(first.isPreviewStarted()) << "another cell's preview ends the first";
    EXPECT_EQ(content(x).getPreviewIndex(), 1);
    const Strings told = taken();
    EXPECT_EQ(told, (Strings{"playpreview 0 cell0 1", "playpreview 0 cell0 0", "playpreview 1 cell1 1"}));
    EXPECT_EQ(selection(content(x)), std::vector<int>{}) << "a press on the button selects nothing";

    /* The grid going while it previews: the supplier hears no grid plays now. */
    jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(patcher), &x->box.b_ob);
    EXPECT_EQ(taken(), Strings{"playpreview -1  0"});
    /* A supplier freed first is forgotten: the grid tells it nothing after. */
    t_photogrid *other = make("@playpreview 1");
    t_object *gone = static_cast<t_object *>(object_alloc(g_supplierClass));
    object_attr_setobj(other, gensym("imagesupplier"), gone);
    object_free(gone);
    EXPECT_EQ(other->imagesupplier, nullptr);
    // Freed last, since the first grid still had to reach it on its way out.
    object_free(supplier);
}

TEST_F(PhotoGrid, HoveringTellsTheControllerAndFadesTheShadeInAndOut)
{
    t_photogrid *x = make();
    ASSERT_NE(x, nullptr);
    grid(x).setSize(300, 300);
    addCells(x, 2);
    Photo2Component &cell = *content(x).getCell(1);
    taken();
    cell.mouseEnter(eventOn(cell, 5, 5));
    EXPECT_EQ(taken(), Strings{"displayinfo 1"});
    // Entering counts as the first step: 0.2 at once, then 0.2 more for each fadeStep() up to 0.4.
    // The steps are called by hand, so no time has to pass.
    EXPECT_FLOAT_EQ(cell.getHoverShade(), 0.2f);
    cell.fadeStep();
    EXPECT_FLOAT_EQ(cell.getHoverShade(), 0.4f);
    cell.fadeStep();
    EXPECT_FLOAT_EQ(cell.getHoverShade(), 0.4f) << "stops at 0.4";
    cell.mouseExit(eventOn(cell, 5, 5));
    // Two steps of 0.2 lead back from 0.4. Floats need not land on exactly 0, hence the tolerance
    // below.
    cell.fadeStep();
    cell.fadeStep();
    EXPECT_NEAR(cell.getHoverShade(), 0.0f, 1e-6);
    cell.fadeStep();
    EXPECT_NEAR(cell.getHoverShade(), 0.0f, 1e-6) << "stops at 0";
}

TEST_F(PhotoGrid, SeedPicturesShowOrGiveThePlaceholder)
{
    namespace fs = std::filesystem;
    const fs::path fixtures = browseruitest::fixturesFolder();
    ASSERT_FALSE(fixtures.empty());
    // Three inputs without a picture join the files: no bytes at all, plain words and a hundred
    // equals signs.
    std::vector<std::string> inputs = {"", "not a picture", std::string(100, '=')};
    for (const fs::path &folder : {fixtures / "images", fixtures / ".." / "fuzz" / "seeds" / "photogrid"})
        for (const auto &entry : fs::directory_iterator(folder)) {
            // Binary, so that no byte is changed on the way in.
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            inputs.push_back(bytes.str());
        }
    // Three inputs are written out above, so more than 8 means that the folders gave at least six;
    // emptied folders would otherwise pass unseen.
    ASSERT_GT(inputs.size(), 8u);
    // Sums over all inputs, because a single seed may rightly show nothing; what must not happen
    // is that none of them does.
    browseruitest::PhotoCounts all;
    for (const std::string &bytes : inputs) {
        const browseruitest::PhotoCounts counts = browseruitest::exercisePhotoBytes(bytes);
        all.images += counts.images;
        all.snippets += counts.snippets;
    }
    EXPECT_GT(all.images, 0) << "no seed showed as an image file";
    EXPECT_GT(all.snippets, 0) << "no seed showed as a snippet's picture";
}

} // namespace photogridtest

/* The drag list's thumbnail grid over recording owners: columns and heights, items found by
   name or not at all, an owner painting its cells, where each mouse event goes, selection and
   what a refresh leaves. Headless: presses are made by hand and given to the cells. */
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "browserui/results/thumbnailgrid.h"
#include "browseruitest.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace thumbnailgridtest {

using zov::browserui::PhotoGridComponent;
using Strings = std::vector<std::string>;

// Calls in the order they came, as text. The owner and the list write to the same record, so a
// case can also check which of the two heard first.
Strings g_told;
// The pictures the owner claims to have, one per item. It is set before regenerateContent, which
// asks for the count and the sources.
std::vector<std::string> g_sources;
bool g_manage = false;

// Nothing but the object header: what the methods answer and record is kept in the globals above,
// so one struct serves both classes.
struct Recorder {
    t_object ob;
};
t_class *g_ownerClass = nullptr;
t_class *g_listClass = nullptr;

long o_count(Recorder *) { return static_cast<long>(g_sources.size()); }
// The index is not checked, so the grid must ask only for items below the count it was given.
t_symbol *o_source(Recorder *, long i) { return gensym(g_sources[static_cast<std::size_t>(i)].c_str()); }
long o_manage(Recorder *) { return g_manage ? 1 : 0; }
// Draws nothing; it records the arguments, so a case sees which index and size the grid passed on.
void o_paint(Recorder *, t_object *, long index, long zero, long w, long h)
{
    g_told.push_back("paintphoto " + std::to_string(index) + " " + std::to_string(zero) + " " + std::to_string(w) + " " +
                     std::to_string(h));
}
void o_down(Recorder *, long index, double *, double *, long *) { g_told.push_back("photomousedown " + std::to_string(index)); }
// Reads the first of the two coordinates, cut to a whole number, to show that the drag's own
// position arrives and not the press's.
void o_drag(Recorder *, long index, double *xy, double *, long *)
{
    g_told.push_back("photomousedrag " + std::to_string(index) + " at " + std::to_string(static_cast<int>(xy[0])));
}
void l_mouse(Recorder *, long index, long pressed)
{
    g_told.push_back("mouse " + std::to_string(index) + " " + std::to_string(pressed));
}
// Leaves the object pointer as the caller set it; the request itself is all that is recorded.
void l_getdrag(Recorder *, long index, t_object **) { g_told.push_back("getdrag " + std::to_string(index)); }

// The point is in the component's own coordinates and stands for both the current and the pressed
// position, with the dragged flag off.
juce::MouseEvent eventOn(juce::Component &c, int x, int y)
{
    const juce::Point<float> p{float(x), float(y)};
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), p,
                            juce::Time::getCurrentTime(), 1, false);
}

// The two classes are made once for the whole program, while the objects and the globals are fresh
// for each case. One object answers as the owner of the pictures and the other as the list that
// holds the grid; what they hear is fetched with taken().
class ThumbnailGrid : public browseruitest::OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        // The class pointers are globals that outlast the fixture, so a later case finds them set
        // and does not register the same classes again.
        if (!g_ownerClass) {
            g_ownerClass = class_new("thumbnailgridtest_owner", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
            // The methods take plain C arguments such as indexes and pointers, so they are marked
            // as not callable with atoms.
            class_addmethod(g_ownerClass, zov::asMethod(&o_count), "getnumitems", ATOM_NOTCALLABLE, 0);
            class_addmethod(g_ownerClass, zov::asMethod(&o_source), "getitem_source", ATOM_NOTCALLABLE, 0);
            class_addmethod(g_ownerClass, zov::asMethod(&o_manage), "photomanagecontent", ATOM_NOTCALLABLE, 0);
            class_addmethod(g_ownerClass, zov::asMethod(&o_paint), "paintphoto", ATOM_NOTCALLABLE, 0);
            class_addmethod(g_ownerClass, zov::asMethod(&o_down), "photomousedown", ATOM_NOTCALLABLE, 0);
            class_addmethod(g_ownerClass, zov::asMethod(&o_drag), "photomousedrag", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), g_ownerClass);
            g_listClass = class_new("thumbnailgridtest_list", nullptr, nullptr, sizeof(Recorder), nullptr, 0);
            class_addmethod(g_listClass, zov::asMethod(&l_mouse), "mouse", ATOM_NOTCALLABLE, 0);
            class_addmethod(g_listClass, zov::asMethod(&l_getdrag), "getdrag", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), g_listClass);
        }
        g_told.clear();
        g_sources.clear();
        g_manage = false;
        owner = static_cast<t_object *>(object_alloc(g_ownerClass));
        list = static_cast<t_object *>(object_alloc(g_listClass));
    }
    void TearDown() override
    {
        object_free(owner);
        object_free(list);
        OwnerTest::TearDown();
    }
    // Swapping empties the record, so the next expectation sees only what came after this one.
    Strings taken()
    {
        Strings out;
        out.swap(g_told);
        return out;
    }
    t_object *owner = nullptr;
    t_object *list = nullptr;
};

TEST_F(ThumbnailGrid, ColumnsOfAtLeastEightyAndAnEmptyGridAHundredHigh)
{
    // 200 holds two columns of 80, widened to 100 each, and three items need two rows: 200 high.
    // 400 holds exactly five of 80, and six items make two rows: 160. At 100 wide, where one
    // column of 80 would fit, two are still expected.
    struct Case {
        int width, items, columns, cell, height;
    } cases[] = {{200, 3, 2, 100, 200}, {400, 6, 5, 80, 160}, {100, 0, 2, 0, 100}, {400, 0, 5, 0, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        // The name need not lead to a picture, since the layout depends on the number of items.
        g_sources.assign(static_cast<std::size_t>(c.items), "nothing.png");
        PhotoGridComponent grid(list, owner, nullptr);
        grid.setSize(c.width, 300);
        grid.regenerateContent();
        EXPECT_EQ(grid.getContent().getColumns(), c.columns);
        EXPECT_EQ(grid.getContent().getHeight(), c.height);
        // An empty grid has no last cell to ask for.
        if (c.items > 0) {
            EXPECT_EQ(grid.getContent().getCell(c.items - 1)->getBounds().getWidth(), c.cell);
        }
    }
}

TEST_F(ThumbnailGrid, SourcesAreFoundByPathOrByNameAndEveryItemGetsACell)
{
    juce::Image red(juce::Image::RGB, 20, 20, false);
    red.clear(red.getBounds(), juce::Colours::red);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(red, png);
    const std::string full = write("red.png", std::string(static_cast<const char *>(png.getData()), png.getDataSize()));
    // Three kinds of source: a full path that exists, a full path into a folder that does not, and
    // a bare name to be searched for. All three must still get a cell.
    g_sources = {full, "/no/such/folder/lost.png", "lost-too.png"};
    PhotoGridComponent grid(list, owner, nullptr);
    grid.setSize(200, 300);
    grid.regenerateContent();
    ASSERT_EQ(grid.getContent().getNumCells(), 3);
    // This is the width of the source picture, 20 as written above, not that of the cell.
    EXPECT_EQ(grid.getContent().getCell(0)->getSurfaceWidth(), 20);
    EXPECT_EQ(grid.getContent().getCell(0)->getTooltip(), "red.png");
    EXPECT_EQ(grid.getContent().getCell(2)->getTooltip(), "lost-too.png") << "looked for by name";
    EXPECT_EQ(grid.getContent().getCell(2)->getSurfaceWidth(), 0) << "not found: no picture";
    juce::Image painted(juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g(painted);
        grid.getContent().getCell(0)->paint(g);
    }
    // The cell is 100 wide (200 over two columns) and its picture 98, two pixels less; it is read
    // after the paint above.
    EXPECT_EQ(grid.getContent().getCell(0)->getImage().getWidth(), 98);
    // The middle is red although the source has only 20 pixels a side, so the picture has been
    // scaled up to the cell.
    EXPECT_EQ(painted.getPixelAt(50, 50), juce::Colours::red);
    // The sources are unchanged, so a second pass must replace the cells and not add to them.
    grid.regenerateContent();
    EXPECT_EQ(grid.getContent().getNumCells(), 3) << "a refresh leaves one cell per item";
}

TEST_F(ThumbnailGrid, AnOwnerManagingItsContentPaintsEveryCellAndDragsStayItsOwn)
{
    g_manage = true;
    g_sources = {"a", "b"};
    PhotoGridComponent grid(list, owner, nullptr);
    grid.setSize(200, 300);
    grid.regenerateContent();
    ASSERT_EQ(grid.getContent().getNumCells(), 2);
    auto &cell = *grid.getContent().getCell(1);
    juce::Image painted(juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g(painted);
        // The clip is made smaller than the cell of 100 by 100 to show which size the owner is
        // told: the 60 by 40 of the clip, which the cell also keeps as its last width.
        g.reduceClipRegion(0, 0, 60, 40);
        cell.paint(g);
    }
    EXPECT_EQ(taken(), Strings{"paintphoto 1 0 60 40"});
    EXPECT_EQ(cell.getLastWidth(), 60.0);
    cell.mouseDown(eventOn(cell, 7, 9));
    // The owner hears the press first and the list second, and the cell is selected as well.
    EXPECT_EQ(taken(), (Strings{"photomousedown 1", "mouse 1 1"}));
    EXPECT_EQ(grid.getContent().getSelected(), 1);
    cell.mouseDrag(eventOn(cell, 30, 9));
    EXPECT_EQ(taken(), Strings{"photomousedrag 1 at 30"}) << "with an owner no drag is asked for";
}

TEST_F(ThumbnailGrid, AListObjectThatAnswersNothingHearsNothingAndNoDragStarts)
{
    t_object *silent = static_cast<t_object *>(object_alloc(g_ownerClass)); // answers neither "mouse" nor "getdrag"
    g_sources = {"x.png"};
    PhotoGridComponent grid(silent, nullptr, nullptr);
    grid.setSize(200, 300);
    // Without an owner there is nobody to ask for items, so one is added by hand and resized() is
    // called to lay it out.
    grid.getContent().addItem("x.png", 0);
    grid.resized();
    auto &cell = *grid.getContent().getCell(0);
    cell.mouseDown(eventOn(cell, 5, 5));
    cell.mouseDrag(eventOn(cell, 30, 30));
    // The silent object is of the owner class and would record "photomousedown" or
    // "photomousedrag", so the empty record also shows that those are not sent to the list.
    EXPECT_EQ(taken(), Strings{});
    EXPECT_EQ(grid.getContent().getSelected(), 0) << "the press still selects";
    EXPECT_TRUE(grid.getContent().getDragDescriptionForPhoto(0).isEmpty());
    object_free(silent);
}

} // namespace thumbnailgridtest

/* "iconpalette" over a small store: the cell layout and its painting, the grid of a row, the
   arrow keys inside a category, clicks and what they tell the owner, drags, the header's
   selection, and the box's messages (categories, counting, open states across refilters and
   palettes, disclosing, "params" and "size"). */
#include "boxlistener.h"
#include "browseruitest.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/iconpalette.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/searchtext.h"
#include "data/jsonreader.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

using namespace zov::browserui;
using Strings = std::vector<std::string>;

// Builds a single, undragged click whose current and mouse-down positions are the same point. The
// rows' handlers are called directly with it, so x and y count from the row's own top left corner,
// not from the component's, although the component is named as the event's source.
juce::MouseEvent clickAt(juce::Component &c, int x, int y, juce::ModifierKeys mods = {})
{
    const juce::Point<float> p{float(x), float(y)};
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                            juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &c, &c, juce::Time(), p, juce::Time(), 1,
                            false);
}

// The store gives Math seven icons (m0 to m6), Timing three and Basic one, metro being in both
// Timing and Basic. Open states outlive a single box, so what is remembered is forgotten at both
// ends of a test; otherwise a category closed in one case would start closed in the next.
class IconPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        iconpaletteForget();
        iconpalette_initclass();
        std::string json = "{";
        // Each entry ends in a comma because "metro" always follows the last one.
        for (int i = 0; i < 7; ++i)
            json += "\"m" + std::to_string(i) + "\": {\"category\": [\"Math\"]}, ";
        json += R"("metro": {"digest": "A clock", "category": ["Timing", "Basic"]},
                   "line": {"category": ["Timing"], "palette_caption": "ramp"},
                   "pipe": {"category": ["Timing"], "palette_action": "pipe 100"}})";
        ASSERT_EQ(objdataLoad(dictionary_fromjson(json.c_str())), 0);
        patcher = browseruitest::controlPatcher();
    }
    void TearDown() override
    {
        // The test made these components itself and has to delete them. They go before the
        // patcher, while the boxes they were made for still exist.
        for (juce::Component *c : components)
            delete c;
        object_free(patcher);
        iconpaletteForget();
        objdata_init();
    }

    /* A palette whose Math row holds three cells of 68 and a strip of 10 pixels. */
    t_object *box(bool filtered = true)
    {
        t_object *made = newobject_sprintf(patcher, "@zovclass iconpalette @patching_rect 0 0 200 300");
        EXPECT_NE(made, nullptr);
        t_object *b = made ? jbox_get_object(made) : nullptr;
        juce::Component *c = newBoxComponent(reinterpret_cast<BrowserBox *>(b));
        components.push_back(c);
        // A first width lets the filter build its rows; only then can the row's indent be measured
        // and the final width be set.
        c->setSize(400, 2000);
        if (filtered)
            filter(b);
        PaletteItem *math = row(b, "Math");
        // The indent is added to the width so that the row itself, not the component, is 3 * 68 +
        // 10 = 214 wide. Without a Math row, as in a box not yet filtered, it counts as 0.
        const int indent = math ? math->getItemPosition(false).getX() : 0;
        c->setSize(indent + 3 * 68 + 10, 2000);
        return b;
    }
    void filter(t_object *b, const char *search = "")
    {
        // The state lives on this stack frame, so it only has to last for the call. An empty
        // search lets all eleven icons through.
        ExplorerFilterState state;
        state.search = search;
        object_method(b, gensym("performfilter"), &explorerFilter, &state, 0L, 0L, nullptr);
    }
    static ContainerItem *header(t_object *b, const char *name)
    {
        // Looks only at the root's direct children, where the category headers are. Returns null
        // without a component or when the filter has left no such category.
        ContainedComponent *c = iconpaletteComponent(b);
        for (int i = 0; c && i < c->getRoot().getNumSubItems(); ++i)
            if (auto *h = dynamic_cast<ContainerItem *>(c->getRoot().getSubItem(i)); h && h->getName() == name)
                return h;
        return nullptr;
    }
    static PaletteItem *row(t_object *b, const char *name)
    {
        // All icons of a category share one tree item, the header's first child, which lays out,
        // paints and hit-tests the grid itself. That is why the tests speak of an index in the row
        // and not of an item for each icon.
        ContainerItem *h = header(b, name);
        return h ? dynamic_cast<PaletteItem *>(h->getSubItem(0)) : nullptr;
    }
    // The message returns its number in the pointer-sized result, so it is cast back and not read
    // through an argument.
    static long count(t_object *b) { return reinterpret_cast<t_ptr_int>(object_method(b, gensym("count"))); }
    static Strings categories(t_object *b)
    {
        long n = 0;
        // The box allocates the array and the caller frees it, but only when there are names. The
        // symbols themselves are not freed.
        t_symbol **names = nullptr;
        object_method(b, gensym("getcategories"), &n, &names);
        Strings out;
        for (long i = 0; i < n; ++i)
            out.push_back(names[i]->s_name);
        if (n)
            sysmem_freeptr(names);
        return out;
    }
    static std::string selectedName(t_object *b) { return object_attr_getsym(b, gensym("selectedname"))->s_name; }

    t_object *patcher = nullptr;
    std::vector<juce::Component *> components;
};

TEST(PaletteIconLayout, CellsPlaceTheIconByWidthAndTheCaptionBelow)
{
    PaletteIcon icon("metro", "metro", nullptr);
    juce::Rectangle<float> iconRect, textRect;
    float iconBorder = 0, textBorder = 0;
    icon.makeRects(10, 20, 68, 54, iconRect, textRect, iconBorder, textBorder, true);
    // The side comes from the cell's width, while the margins and the caption's height come from
    // its height. Here the side is 41.48, the icon starts at y 25.94 and the caption runs from
    // 69.58 to 82.27, past the cell's bottom at 74. So captions hang into the row below.
    const float side = 0.61f * 68;
    EXPECT_FLOAT_EQ(iconRect.getX(), 10 + 34 - side / 2);
    EXPECT_FLOAT_EQ(iconRect.getY(), 20 + 0.11f * 54);
    EXPECT_FLOAT_EQ(iconRect.getWidth(), side);
    EXPECT_FLOAT_EQ(iconRect.getHeight(), side);
    EXPECT_FLOAT_EQ(textRect.getY(), 20 + 0.11f * 54 + side + 0.04f * 54);
    EXPECT_FLOAT_EQ(textRect.getHeight(), 0.235f * 54);
    EXPECT_FLOAT_EQ(textRect.getCentreX(), 10 + 34);
    EXPECT_GT(textRect.getWidth(), 0);
    EXPECT_FLOAT_EQ(iconBorder, 0.09f);
    EXPECT_FLOAT_EQ(textBorder, 0.06f);

    // The last argument of makeRects confines the caption to the cell: true cuts it at 0.95 * 68 =
    // 64.6, false lets it keep its full width, even over the neighbouring cells.
    PaletteIcon wide("a caption far wider than any cell", "x", nullptr);
    wide.makeRects(0, 0, 68, 54, iconRect, textRect, iconBorder, textBorder, true);
    EXPECT_FLOAT_EQ(textRect.getWidth(), 0.95f * 68) << "cut when unselected";
    wide.makeRects(0, 0, 68, 54, iconRect, textRect, iconBorder, textBorder, false);
    EXPECT_GT(textRect.getWidth(), 68) << "whole when selected";
}

TEST(PaletteIconLayout, ASelectedCellPaintsItsHighlightsAndAnUnselectedOneDoesNot)
{
    PaletteIcon icon("metro", "metro", nullptr);
    // A juce::Image is a shared handle to its pixels, so the one returned holds what was drawn
    // into the local one. Both states are painted at the same size and can be compared pixel by
    // pixel.
    const auto paint = [&icon](bool selected) {
        juce::Image image(juce::Image::ARGB, 68, 80, true);
        juce::Graphics g(image);
        icon.drawWithinBounds(g, 0, 0, 68, 80, selected);
        return image;
    };
    const juce::Image selected = paint(true), plain = paint(false);
    // The icon highlight reaches 0.09 × 68 ≈ 6 px beyond the icon (x 13.26, y 8.8): just inside
    // its top edge the gradient is near its top colour; outside the cells stay clear.
    const juce::Colour top = selected.getPixelAt(34, 4);
    EXPECT_EQ(top.getAlpha(), 255);
    EXPECT_NEAR(top.getRed(), 179, 8);
    EXPECT_NEAR(top.getBlue(), 220, 8);
    EXPECT_EQ(plain.getPixelAt(34, 4).getAlpha(), 0);
    EXPECT_EQ(selected.getPixelAt(2, 27).getAlpha(), 0) << "left of both highlights";
    EXPECT_EQ(selected.getPixelAt(34, 1).getAlpha(), 0) << "above the icon highlight";
    // The caption highlight surrounds the caption's line: its edge, left of the text, is filled.
    juce::Rectangle<float> iconRect, textRect;
    float ib = 0, tb = 0;
    icon.makeRects(0, 0, 68, 80, iconRect, textRect, ib, tb, false);
    const int captionY = juce::roundToInt(textRect.getCentreY());
    // Two pixels left of the text is beyond the letters but still within the highlight's border,
    // so the pixel is opaque only in the selected cell.
    const int beside = juce::roundToInt(textRect.getX()) - 2;
    EXPECT_EQ(selected.getPixelAt(beside, captionY).getAlpha(), 255);
    EXPECT_EQ(plain.getPixelAt(beside, captionY).getAlpha(), 0);

    // Glyph shapes depend on the font, so the test asks only for some ink along the caption's
    // middle line, not for particular pixels.
    int inked = 0;
    for (int x = juce::roundToInt(textRect.getX()); x < juce::roundToInt(textRect.getRight()); ++x)
        inked += plain.getPixelAt(x, captionY).getAlpha() > 0;
    EXPECT_GT(inked, 0) << "the caption is written";
    // At a height of 54 the icon starts at 5.94, and a highlight reaching 6.12 further up would
    // cover the top pixels. A clear pixel at y 1 therefore shows that the drag image is painted
    // unselected.
    const juce::Image dragged = icon.getImage(68, 54);
    EXPECT_EQ(dragged.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(dragged.getBounds(), juce::Rectangle<int>(0, 0, 68, 54));
    EXPECT_EQ(dragged.getPixelAt(34, 1).getAlpha(), 0) << "the drag image is the unselected cell";
}

TEST(PaletteIconLayout, ABadgeWithoutItsPictureDrawsNothing)
{
    PaletteIcon icon("metro", "metro", nullptr);
    juce::Image image(juce::Image::ARGB, 68, 54, true);
    {
        // The inner scope ends the Graphics before any pixel is read, so no drawing can still be
        // outstanding.
        juce::Graphics g(image);
        icon.drawBadge(g, {10, 5, 40, 40}, gensym("no such badge.svg"));
    }
    // The ring and the shadow must be missing too, not just the picture, so the whole image is
    // searched. ASSERT stops at the first painted pixel instead of reporting up to 68 * 54 of
    // them.
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 68; ++x)
            ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << " " << y;
}

/* A badge picture, a red square, in a default folder of its own while a case runs. */
class BadgePicture {
public:
    // Each early return leaves placed false, which the tests assert before they rely on the badge.
    // The picture is found by its bare name through the default folder, so the folder has to
    // become the default one before anything is drawn.
    BadgePicture()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zov-iconpalette-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        // The stream is a temporary: it closes at the end of the statement, and the file is
        // complete before anyone looks it up.
        std::ofstream(folder + "/" + kName) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" )"
                                               R"(viewBox="0 0 10 10"><rect width="10" height="10" fill="#ff0000"/></svg>)";
        t_fsref ref{};
        if (!zov::files::fsrefFromRealPath(folder, true, &ref))
            return;
        // Read before the new default is set, since the destructor has to put this one back.
        previous = path_getdefault();
        if (const short id = path_fromfsref(&ref)) {
            path_setdefault(id, 0);
            placed = true;
        }
    }
    // The old default returns before the folder is deleted, so the default never names a folder
    // that is gone. The folder is removed even when it could not be made the default.
    ~BadgePicture()
    {
        if (placed)
            path_setdefault(previous, 0);
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
    static constexpr const char *kName = "iconpalettetestbadge.svg";
    bool placed = false;

private:
    std::string folder;
    short previous = 0;
};

/* The badge in the icon square's top-right corner: a circle 0.35 of the icon wide, white-ringed
   over a shadow below and to the left, the picture stretched inside the ring. For the square
   (10, 5, 40, 40) the circle is 14 across at (36, 5), the picture fills (36.5...49.5, 5.5...18.5). */
TEST(PaletteIconLayout, ABadgePictureSitsInTheIconsTopRightCorner)
{
    BadgePicture picture;
    ASSERT_TRUE(picture.placed);
    PaletteIcon icon("metro", "metro", nullptr);
    juce::Image image(juce::Image::ARGB, 68, 54, true);
    {
        juce::Graphics g(image);
        icon.drawBadge(g, {10, 5, 40, 40}, gensym(BadgePicture::kName));
    }
    // drawBadge fills badgeDrawable, so it can be checked only now. Without the picture the test
    // stops here instead of failing at pixel after pixel.
    ASSERT_NE(icon.badgeDrawable, nullptr) << "the badge picture was not found";
    enum Seen { red, white, shadow, clear };
    // A pixel covers the unit to the right of and below its coordinates: 48 ends at 49, inside the
    // picture's right edge at 49.5, while 50 begins where the circle ends and shows only ring.
    struct Pixel {
        int x, y;
        Seen seen;
        const char *where;
    } pixels[] = {
        {43, 12, red, "the middle"},        {37, 12, red, "the picture's left edge"},
        {48, 12, red, "its right edge"},    {43, 6, red, "its top"},
        {43, 17, red, "its bottom"},        {35, 12, white, "the ring left of it"},
        {50, 12, white, "the ring right of it"}, {43, 19, white, "the ring below it"},
        {39, 20, shadow, "the shadow below left"}, {55, 12, clear, "right of the ring"},
        {43, 25, clear, "below the shadow"},   {30, 12, clear, "left of the shadow"},
        {20, 30, clear, "the icon's middle"},
    };
    for (const Pixel &p : pixels) {
        SCOPED_TRACE(testing::Message() << p.where << " (" << p.x << ", " << p.y << ")");
        const juce::Colour c = image.getPixelAt(p.x, p.y);
        // The bounds are loose because edges are blended with what lies under them. The shadow is
        // told from the ring by being both dark and translucent.
        switch (p.seen) {
        case red:
            EXPECT_EQ(c.getAlpha(), 255);
            EXPECT_GT(c.getRed(), 240);
            EXPECT_LT(c.getGreen(), 16);
            break;
        case white:
            EXPECT_GT(c.getAlpha(), 240);
            EXPECT_GT(c.getGreen(), 200);
            EXPECT_GT(c.getRed(), 200);
            break;
        case shadow:
            EXPECT_GT(c.getAlpha(), 20);
            EXPECT_LT(c.getAlpha(), 100);
            EXPECT_LT(c.getGreen(), 16);
            break;
        case clear:
            EXPECT_EQ(c.getAlpha(), 0);
            break;
        }
    }
}

TEST_F(IconPaletteTest, OnlyTheIconsOfABadgedCategoryWearItsBadge)
{
    BadgePicture picture;
    ASSERT_TRUE(picture.placed);
    // The badge hangs on the category, not on the object: metro, in Timing and Basic, wears it
    // through Timing alone, and m0, only in Math, has none.
    objdata_setcategorybadge(gensym("Timing"), gensym(BadgePicture::kName));
    const auto paint = [](const char *caption) {
        PaletteIcon icon(caption, caption, nullptr);
        juce::Image image(juce::Image::ARGB, 68, 80, true);
        juce::Graphics g(image);
        icon.drawWithinBounds(g, 0, 0, 68, 80, false);
        juce::Rectangle<float> iconRect, textRect;
        float ib = 0, tb = 0;
        icon.makeRects(0, 0, 68, 80, iconRect, textRect, ib, tb, true);
        // The middle of the badge's picture: 0.35 of the icon wide at 0.65 of it from its left.
        const float d = 0.35f * iconRect.getWidth();
        // With the icon at (13.26, 8.8) and 41.48 wide, d is 14.5 and the sampled pixel is (47,
        // 16). It lies outside the icon's central part, so a transparent result for m0 means that
        // no badge was drawn.
        return image.getPixelAt(juce::roundToInt(iconRect.getX() + 0.65f * iconRect.getWidth() + d / 2),
                                juce::roundToInt(iconRect.getY() + d / 2));
    };
    EXPECT_GT(paint("metro").getRed(), 240) << "a Timing object";
    EXPECT_EQ(paint("metro").getAlpha(), 255);
    EXPECT_EQ(paint("m0").getAlpha(), 0) << "a Math object";
}

TEST_F(IconPaletteTest, RecordsBecomeIconsWithTheirCaptionsAndActions)
{
    t_object *b = box();
    // Categories are sorted by name, although the store meets Timing before Basic.
    EXPECT_EQ(categories(b), (Strings{"Basic", "Math", "Timing"}));
    PaletteItem *timing = row(b, "Timing");
    ASSERT_NE(timing, nullptr);
    Strings captions, actions;
    for (PaletteIcon *icon : timing->getCategory().icons) {
        captions.push_back(icon->caption.toStdString());
        actions.push_back(icon->action.toStdString());
    }
    // A palette_caption changes only what is shown: line reads "ramp" but still makes "line". A
    // palette_action replaces both the caption and the action. The order follows the objects'
    // names (line, metro, pipe), neither the captions, which would put ramp last, nor the order of
    // the store.
    EXPECT_EQ(captions, (Strings{"ramp", "metro", "pipe 100"}));
    EXPECT_EQ(actions, (Strings{"line", "metro", "pipe 100"}));

    t_obc_objectinfo *bare = obc_objectinfo_new(gensym("bare"), gensym("object"));
    // Built only for its effect on the record: the constructor writes the default picture into it.
    const PaletteIcon icon(bare);
    EXPECT_EQ(bare->pic, gensym("newobj.svg")) << "a record without a picture gets the default one";
    object_free(bare);
}

TEST_F(IconPaletteTest, RowsLayTheirIconsOutInColumnsOfTheCellWidth)
{
    t_object *b = box();
    PaletteItem *math = row(b, "Math");
    ASSERT_NE(math, nullptr);
    int columns = 0, rows = 0;
    // 214 / 68 gives three whole columns and leaves the 10 pixel strip unused; seven icons then
    // need three rows.
    math->getIconGrid(columns, rows, 0, 68);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 3);
    // The 8 extra pixels leave room for the last row's captions, which hang below their cells. The
    // amount stays 8 when the cell height changes, as the sizes test shows with 30.
    EXPECT_EQ(math->getItemHeight(), 3 * 54 + 8);
    // 214 / 1000 would be no column at all; the count is raised to one, so each of the seven icons
    // gets a row.
    math->getIconGrid(columns, rows, 0, 1000);
    EXPECT_EQ(columns, 1) << "a row narrower than a cell has one column";
    EXPECT_EQ(rows, 7);
    // Outside a tree an item has no width to divide, so both counts come back as 0 instead of
    // keeping the 1 and 7 of the call before.
    PaletteItem loose("Math", new Category, b);
    loose.getIconGrid(columns, rows, 0, 68);
    EXPECT_EQ(columns, 0) << "an item outside a tree has no grid";
    EXPECT_EQ(rows, 0);
}

/* A row draws only the cells that can reach what is repainted; a band across it still shows
   what the whole row shows there, the captions of the row above hanging into it included. */
TEST_F(IconPaletteTest, APartOfARowRepaintsAsTheWholeRowPaintsIt)
{
    t_object *b = box();
    PaletteItem *math = row(b, "Math");
    ASSERT_NE(math, nullptr);
    // Icon 4 sits in the middle of the grid, so its highlights take part in the comparison as
    // well.
    math->setSelectedIndex(4);
    const int width = 3 * 68 + 10, height = math->getItemHeight();
    juce::Image whole(juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g(whole);
        math->paintItem(g, width, height);
    }
    // The bands are chosen where drawing crosses cells. The first row's captions run from about
    // 49.6 to 62.3 and so reach into the bands at 54 and 40; the second row's start near 103.6,
    // inside the band at 100, and the last row's near 157.6, inside the one at 150.
    for (const juce::Rectangle<int> band : {juce::Rectangle<int>(0, 54, width, 20), juce::Rectangle<int>(0, 100, width, 30),
                                            juce::Rectangle<int>(0, 150, width, 20), juce::Rectangle<int>(0, 40, width, 20)}) {
        SCOPED_TRACE(testing::Message() << "band " << band.toString());
        juce::Image part(juce::Image::ARGB, width, height, true);
        {
            juce::Graphics g(part);
            g.reduceClipRegion(band);
            math->paintItem(g, width, height);
        }
        // Differences are counted and checked once, so a broken band gives one message and not
        // thousands.
        int differing = 0, inked = 0;
        for (int y = band.getY(); y < band.getBottom(); ++y)
            for (int x = 0; x < width; ++x) {
                differing += part.getPixelAt(x, y) != whole.getPixelAt(x, y);
                inked += whole.getPixelAt(x, y).getRed() < 200;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 0) << "the band shows some caption or highlight";
    }
}

TEST_F(IconPaletteTest, ArrowKeysMoveWithinTheGridAndGiveBackTheEdges)
{
    // Directions are 1 up, 2 down, 3 left and 4 right. Only up from the first row and down from
    // the last are refused, which lets the tree move on to a header; left and right stop at the
    // row's ends but still count as handled.
    struct Case {
        int from, direction;
        bool handled;
        int to;
    };
    // 7 icons in 3 columns: rows 0 1 2 / 3 4 5 / 6.
    const Case cases[] = {
        {-1, 1, true, 6}, {-1, 2, true, 0}, {-1, 3, true, -1}, {-1, 4, true, -1},
        {6, 4, true, 6},  {4, 2, true, 6},  {2, 2, true, 5},   {6, 2, false, 6},
        {1, 1, false, 1}, {4, 1, true, 1},  {3, 3, true, 3},   {4, 3, true, 3},
        {2, 4, true, 2},  {0, 4, true, 1},
    };
    t_object *b = box();
    PaletteItem *math = row(b, "Math");
    ASSERT_NE(math, nullptr);
    for (const Case &c : cases) {
        math->setSelectedIndex(c.from);
        EXPECT_EQ(math->moveSelection(c.direction), c.handled) << c.from << " " << c.direction;
        EXPECT_EQ(math->selectedIndex(), c.to) << c.from << " " << c.direction;
        // The name is compared only where the key chose another icon; a move that stays put has
        // nothing new to tell the box.
        if (c.to >= 0 && c.to != c.from) {
            EXPECT_EQ(selectedName(b), "m" + std::to_string(c.to));
        }
    }
}

TEST_F(IconPaletteTest, ClicksSelectIconsAndClearEverywhereElse)
{
    t_object *b = box();
    browseruitest::BoxListener listener(b);
    PaletteItem *math = row(b, "Math");
    PaletteItem *timing = row(b, "Timing");
    ASSERT_NE(math, nullptr);
    ASSERT_NE(timing, nullptr);
    juce::Component &c = *iconpaletteComponent(b);
    const int onIcon = 68 + 34, onIconY = 54 + 20; /* icon 4's picture */

    // An icon is selected in another row first, so the click has something to clear there.
    timing->setSelectedIndex(0);
    math->itemClicked(clickAt(c, onIcon, onIconY));
    EXPECT_EQ(math->selectedIndex(), 4);
    EXPECT_EQ(timing->selectedIndex(), -1) << "one icon of the tree is selected";
    EXPECT_EQ(selectedName(b), "m4");

    // One pixel into cell 4, whose icon starts about 13 pixels in and 6 down: a hit needs the icon
    // or the caption, not just the cell.
    math->itemClicked(clickAt(c, 68 + 1, 54 + 1));
    EXPECT_EQ(math->selectedIndex(), -1) << "the cell's corner misses icon and caption";
    EXPECT_EQ(selectedName(b), "");

    math->setSelectedIndex(2);
    // x 208 would work out as column 3. Without a check against the column count, row 0 and column
    // 3 would give index 3, an icon at the other end of the next row.
    math->itemClicked(clickAt(c, 3 * 68 + 4, 20));
    EXPECT_EQ(math->selectedIndex(), -1) << "the strip right of the last column";

    math->itemClicked(clickAt(c, 34, 54 * 2 + 20));
    EXPECT_EQ(math->selectedIndex(), 6);
    // Row 2, column 1 is index 7, one past the last icon.
    math->itemClicked(clickAt(c, 68 + 34, 54 * 2 + 20));
    EXPECT_EQ(math->selectedIndex(), -1) << "beside the short last row's only icon no cell is hit";

    // Forgets what the earlier clicks sent, so the exact list below holds only this click's
    // messages.
    listener.heard.clear();
    timing->itemClicked(clickAt(c, 68 + 34, 20, juce::ModifierKeys::altModifier));
    EXPECT_EQ(timing->selectedIndex(), 1);
    // The selection is made and announced before the alt click is reported, so the owner can
    // already ask for the selected name.
    EXPECT_EQ(listener.heard, (Strings{"attr_modified selectedname", "iconaltclicked metro"}));

    listener.heard.clear();
    // Icon 0 lies under the pointer but icon 1 is selected. A double click acts only when the two
    // agree.
    timing->itemDoubleClicked(clickAt(c, 34, 20));
    EXPECT_EQ(listener.heard, Strings{}) << "a double click on another icon makes nothing";
    timing->itemDoubleClicked(clickAt(c, 68 + 34, 20));
    EXPECT_EQ(listener.heard, Strings{"action makeone"});
}

TEST_F(IconPaletteTest, OnlyASelectedIconIsDragged)
{
    t_object *b = box();
    PaletteItem *math = row(b, "Math");
    ASSERT_NE(math, nullptr);
    juce::Component &c = *iconpaletteComponent(b);
    juce::Point<int> offset;
    // With no icon selected, the invalid image and the empty description are how the row refuses
    // to be dragged.
    EXPECT_FALSE(math->getDragImage(clickAt(c, 34, 20), offset).isValid());
    EXPECT_TRUE(math->getDragSourceDescription().toString().isEmpty());
    math->itemClicked(clickAt(c, 68 + 34, 20));
    // The event lies over icon 0 while icon 1 is selected: what is dragged follows the selection,
    // not the place of the event.
    const juce::Image image = math->getDragImage(clickAt(c, 34, 20), offset);
    EXPECT_EQ(image.getBounds(), juce::Rectangle<int>(0, 0, 68, 54));
    EXPECT_EQ(offset, juce::Point<int>(-10, -8));
    EXPECT_FALSE(math->getDragSourceDescription().toString().isEmpty());
    t_symbol *name = nullptr;
    object_method(b, gensym("getname"), &name);
    EXPECT_EQ(name, gensym("m1")) << "what a drop asks of the box";
    EXPECT_EQ(object_attr_getsym(b, gensym("dragrole")), gensym("object"));
}

TEST_F(IconPaletteTest, SelectingAHeaderClearsTheIconsButKeepsTheName)
{
    t_object *b = box();
    PaletteItem *math = row(b, "Math");
    ASSERT_NE(math, nullptr);
    juce::Component &c = *iconpaletteComponent(b);
    math->itemClicked(clickAt(c, 34, 20));
    ASSERT_EQ(selectedName(b), "m0");
    // The second argument deselects the tree's other items. Unlike a click on empty space, this
    // clears the row's index but leaves the box's selectedname alone.
    header(b, "Timing")->setSelected(true, true);
    EXPECT_EQ(math->selectedIndex(), -1);
    EXPECT_EQ(selectedName(b), "m0");
}

TEST_F(IconPaletteTest, CountsFollowFiltersAndOpenCategories)
{
    t_object *b = box();
    browseruitest::BoxListener listener(b);
    // Basic, Math and Timing add up to 11. An icon counts once for each category that holds it, so
    // metro counts twice, and the headers do not count.
    EXPECT_EQ(count(b), 1 + 7 + 3);
    header(b, "Math")->setOpen(false);
    EXPECT_EQ(count(b), 1 + 3);
    // The listener was attached after box() had run its filter, so closing the category is the
    // only change it can have heard.
    EXPECT_EQ(listener.heard, Strings{"countchanged"});
    filter(b, "nothing at all");
    EXPECT_EQ(categories(b), Strings{});
    EXPECT_EQ(count(b), 0);
}

TEST_F(IconPaletteTest, ClosedCategoriesStayClosedAcrossFiltersAndPalettes)
{
    t_object *b = box();
    header(b, "Math")->setOpen(false);
    // "metro" leaves no icon in Math, so that header disappears and comes back with the next
    // filter. Its closed state has to be kept apart from the header itself.
    filter(b, "metro");
    filter(b);
    EXPECT_FALSE(header(b, "Math")->isOpen());
    EXPECT_TRUE(header(b, "Timing")->isOpen()) << "never closed, so open";
    // A second box in the same patcher starts from the states the first one left.
    t_object *other = box();
    EXPECT_FALSE(header(other, "Math")->isOpen());
    EXPECT_TRUE(header(other, "Basic")->isOpen());
}

TEST_F(IconPaletteTest, TheFirstFilterOfANewViewKeepsTheSavedStates)
{
    t_object *b = box();
    header(b, "Timing")->setOpen(false);
    object_method(b, gensym("freepatcherview"), nullptr);
    // This box is left unfiltered, so the next line is its first filter. That filter has to apply
    // the remembered closed state and must not replace it with the open default.
    t_object *other = box(false);
    filter(other);
    EXPECT_FALSE(header(other, "Timing")->isOpen());
}

TEST_F(IconPaletteTest, DisclosingOpensOneOrAll)
{
    t_object *b = box();
    // A header ends up open when the name is empty or its own, and closed otherwise. An unknown
    // name therefore closes all of them.
    object_method(b, gensym("disclosecategory"), gensym("Timing"));
    EXPECT_FALSE(header(b, "Math")->isOpen());
    EXPECT_FALSE(header(b, "Basic")->isOpen());
    EXPECT_TRUE(header(b, "Timing")->isOpen());
    object_method(b, gensym("disclosecategory"), gensym(""));
    EXPECT_TRUE(header(b, "Math")->isOpen());
    EXPECT_TRUE(header(b, "Basic")->isOpen());
    object_method(b, gensym("disclosecategory"), gensym("Nowhere"));
    EXPECT_FALSE(header(b, "Math")->isOpen());
    EXPECT_FALSE(header(b, "Timing")->isOpen());
}

TEST_F(IconPaletteTest, ParamsSetTheFractionsInOrderAndRefuseWhatIsNotFinite)
{
    t_object *b = box();
    // Fewer values than fractions change only the leading ones; the font size keeps its 0.235.
    t_atom one[1];
    atom_setfloat(one, 0.5);
    object_method_typed(b, gensym("params"), 1, one, nullptr);
    EXPECT_FLOAT_EQ(s_iconpalette_iconsize, 0.5f);
    EXPECT_FLOAT_EQ(s_iconpalette_fontsize, 0.235f);

    t_atom eight[8];
    // A value that is not finite still uses up its place, so 0.2 goes to the third fraction and
    // not to the second. The others are clamped to 0...1: 7.0 becomes 1 and -1.0 becomes 0.
    const double values[8] = {0.3, std::numeric_limits<double>::quiet_NaN(), 0.2, 7.0, -1.0, 0.01, 0.02, 0.9};
    for (int i = 0; i < 8; ++i)
        atom_setfloat(eight + i, values[i]);
    object_method_typed(b, gensym("params"), 8, eight, nullptr);
    EXPECT_FLOAT_EQ(s_iconpalette_iconsize, 0.3f);
    EXPECT_FLOAT_EQ(s_iconpalette_fontsize, 0.235f) << "not a number is ignored";
    EXPECT_FLOAT_EQ(s_iconpalette_horizmargin, 0.2f);
    EXPECT_FLOAT_EQ(s_iconpalette_topmargin, 1.0f);
    EXPECT_FLOAT_EQ(s_iconpalette_label_margin, 0.0f);
    EXPECT_FLOAT_EQ(s_iconpalette_textselectionborder, 0.01f);
    EXPECT_FLOAT_EQ(s_iconpalette_iconselectionborder, 0.02f) << "the eighth value is ignored";
}

TEST_F(IconPaletteTest, SizesReLayTheRowsWithinBounds)
{
    struct Case {
        long x, y, wantX, wantY;
    };
    // Each side is clamped to 1...1024 on its own.
    const Case cases[] = {{100, 40, 100, 40}, {0, -5, 1, 1}, {5000, 2000, 1024, 1024}};
    t_object *b = box();
    for (const Case &c : cases) {
        t_atom size[2];
        atom_setlong(size, c.x);
        atom_setlong(size + 1, c.y);
        object_method_typed(b, gensym("size"), 2, size, nullptr);
        EXPECT_EQ(object_attr_getlong(b, gensym("xsize")), c.wantX);
        EXPECT_EQ(object_attr_getlong(b, gensym("ysize")), c.wantY);
    }
    object_attr_setlong(b, gensym("ysize"), 30);
    EXPECT_EQ(object_attr_getlong(b, gensym("xsize")), 1024) << "the other side is kept";
    // Back to 68, since the last case left 1024 and a single column of seven icons. Three rows of
    // 30 and the fixed 8 make 98.
    object_attr_setlong(b, gensym("xsize"), 68);
    PaletteItem *math = row(b, "Math");
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(math->getItemHeight(), 3 * 30 + 8);
    // getItemHeight is only the row's answer; the position shows that the tree has asked again and
    // moved its items.
    EXPECT_EQ(math->getItemPosition(false).getHeight(), 3 * 30 + 8) << "the tree laid out again";
}

TEST_F(IconPaletteTest, KeysGoFromAHeaderIntoItsIconsAndBackToTheNextHeader)
{
    t_object *b = box();
    ContainedComponent &c = *iconpaletteComponent(b);
    ContainerItem *math = header(b, "Math");
    ASSERT_NE(math, nullptr);
    math->setSelected(true, true);
    EXPECT_TRUE(c.keyPressed(juce::KeyPress(juce::KeyPress::downKey)));
    PaletteItem *icons = row(b, "Math");
    EXPECT_TRUE(icons->isSelected());
    EXPECT_EQ(icons->selectedIndex(), 0);
    EXPECT_EQ(selectedName(b), "m0");
    // From icon 0 the keys go to 3, then to 6; the row refuses the third, and the tree passes it
    // on to the Timing header.
    for (int i = 0; i < 3; ++i)
        c.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_TRUE(header(b, "Timing")->isSelected()) << "down from the last row reaches the next header";
    // Clears the row so that the up key enters it with nothing selected, the case in which a row
    // starts at its last row's first icon.
    icons->setSelectedIndex(-1);
    EXPECT_TRUE(c.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_TRUE(icons->isSelected());
    EXPECT_EQ(icons->selectedIndex(), 6) << "up from a header lands on the first icon of the last row above";
    EXPECT_FALSE(c.keyPressed(juce::KeyPress('a'))) << "other keys are not the palette's";
}

TEST_F(IconPaletteTest, ScrollingToACategoryPutsItsHeaderAtTheTop)
{
    t_object *b = box();
    ContainedComponent &c = *iconpaletteComponent(b);
    // The view must be shorter than the content or nothing could scroll. Math's row alone is 170
    // high, enough below the header for it to reach the top of a view of 120.
    c.setSize(c.getWidth(), 120);
    object_method(b, gensym("scrolltocategory"), gensym("Math"));
    const int top = header(b, "Math")->getItemPosition(false).getY();
    // Basic lies above Math, so the target is not 0; otherwise the next check would hold without
    // any scrolling.
    EXPECT_GT(top, 0);
    EXPECT_EQ(c.getTree().getViewport()->getViewPositionY(), top);
    object_method(b, gensym("scrolltocategory"), gensym("Nowhere"));
    EXPECT_EQ(c.getTree().getViewport()->getViewPositionY(), top) << "no such header: nothing moves";
}

} // namespace

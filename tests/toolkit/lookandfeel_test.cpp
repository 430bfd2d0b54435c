/* The program's look by chosen pixels: each case paints a widget or a painter into an image
   and reads back the colours the look promises at a few places. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "toolkit/lookandfeel.h"
#include "xserver.h"

using zov::toolkit::ZovLookAndFeel;

namespace {

/* The look with the scroll-bar mode chosen by the test rather than by the preference. */
struct LookInMode : ZovLookAndFeel {
    // The member is set from the parameter of the same name; in an initialiser list the name
    // outside the brackets is the member.
    explicit LookInMode(bool overlay) : overlay(overlay) {}
    bool getViewportMouseoverScrollMode() override { return overlay; }
    bool overlay;
};

// The channels are signed ints, and alpha is left out: an expectation written with this type says
// nothing about transparency, so the cases that care about alpha read it from the image
// themselves.
struct Rgb {
    int r, g, b;
};

// Alpha is included although the comparisons ignore it, so that a failure message shows when a
// pixel was left partly transparent.
std::string rgbText(juce::Colour c)
{
    return std::to_string(c.getRed()) + "," + std::to_string(c.getGreen()) + "," + std::to_string(c.getBlue()) +
           " alpha " + std::to_string(c.getAlpha());
}

/* The pixel is the colour within the tolerance on each channel. */
::testing::AssertionResult pixelNear(const juce::Image &image, int x, int y, Rgb want, int tolerance = 2)
{
    // JUCE answers a position outside the image with transparent black, which would match an
    // expected 0,0,0. Probe coordinates must therefore lie inside the painted size.
    const juce::Colour got = image.getPixelAt(x, y);
    if (std::abs(got.getRed() - want.r) <= tolerance && std::abs(got.getGreen() - want.g) <= tolerance &&
        std::abs(got.getBlue() - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << rgbText(got) << ", wanted "
                                         << want.r << "," << want.g << "," << want.b;
}

// The ground decides what a test can see. Over an opaque one, translucent paint gives a blend that
// can be worked out; over transparentBlack, the image keeps the painter's own alpha. The callback
// runs before the function returns, so lambdas may capture locals by reference.
juce::Image paintedOn(juce::Colour ground, int w, int h, const std::function<void(juce::Graphics &)> &paint)
{
    juce::Image image(juce::Image::ARGB, w, h, true);
    juce::Graphics g(image);
    g.fillAll(ground);
    paint(g);
    return image;
}

// The component needs a size beforehand, because the image takes its dimensions from it. It does
// not have to be on screen. The true argument makes JUCE ignore the component's own alpha level.
juce::Image snapshot(juce::Component &c, juce::Colour ground = juce::Colours::white)
{
    return paintedOn(ground, c.getWidth(), c.getHeight(), [&](juce::Graphics &g) { c.paintEntireComponent(g, true); });
}

/* The first and last columns in which some pixel is near the colour (-1 for none). */
std::pair<int, int> columnsNear(const juce::Image &image, Rgb ink, int tolerance)
{
    // Columns are visited from left to right, so the first match fixes the start and each later
    // match moves the end. A single matching column gives the same number twice, and no match
    // leaves both at -1.
    std::pair<int, int> span{-1, -1};
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y) {
            const juce::Colour c = image.getPixelAt(x, y);
            if (std::abs(c.getRed() - ink.r) <= tolerance && std::abs(c.getGreen() - ink.g) <= tolerance &&
                std::abs(c.getBlue() - ink.b) <= tolerance) {
                if (span.first < 0)
                    span.first = x;
                span.second = x;
            }
        }
    return span;
}

int leftmostColumnNear(const juce::Image &image, Rgb ink, int tolerance) { return columnsNear(image, ink, tolerance).first; }

int rightmostColumnNear(const juce::Image &image, Rgb ink, int tolerance)
{
    return columnsNear(image, ink, tolerance).second;
}

// The X server is started once, before the first test of the suite, while the look is built anew
// for each test. Colours or flags that one test sets on the look therefore cannot reach the next.
class LookAndFeelPixels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(zovtest::startOwnXServer()); }
    ZovLookAndFeel look;
};

} // namespace

TEST_F(LookAndFeelPixels, ButtonsAreAGreyGradientLighterWhenToggledAndReversedWhileHeld)
{
    /* Outside an active window both ends are lightened. Off: 202 lightened (219) to that darkened
       (168), then lightened again: 229 to 192; on: 250 to 192, lightened: 251 to 210. */
    struct Case {
        const char *what;
        bool on, down;
        int top, bottom;
    } cases[] = {
        {"off", false, false, 229, 192},
        {"on", true, false, 251, 210},
        {"off and held", false, true, 192, 229},
        {"on and held", true, true, 210, 251},
    };
    for (const Case &c : cases) {
        // Adds the row's description to any failure inside this pass of the loop, as the same
        // assertions run for each row.
        SCOPED_TRACE(c.what);
        // The button is never put into a window, which is why the lightened figures in the table
        // apply.
        juce::TextButton button;
        button.setSize(60, 106); // the gradient runs over 100 pixels
        button.setToggleState(c.on, juce::dontSendNotification);
        const juce::Image image = paintedOn(juce::Colours::black, 60, 106, [&](juce::Graphics &g) {
            // Red is passed as the button's background colour while grey is expected, so the case
            // also shows that the look does not use the colour it is given.
            look.drawButtonBackground(g, button, juce::Colours::red, false, c.down);
        });
        // The gradient changes by about 40 levels over 100 rows, some 0.4 a row, so probing a few
        // rows in from the end costs only a level or so.
        EXPECT_TRUE(pixelNear(image, 30, 3, {c.top, c.top, c.top}, 3));
        EXPECT_TRUE(pixelNear(image, 30, 101, {c.bottom, c.bottom, c.bottom}, 1));
    }
}

TEST_F(LookAndFeelPixels, AButtonConnectedOnASideHasSquareCornersThere)
{
    struct Case {
        const char *what;
        int flags;
        bool topLeftFilled, topRightFilled, lastColumnFilled;
    } cases[] = {
        {"alone", 0, false, false, false},
        {"connected on the left", juce::Button::ConnectedOnLeft, true, false, false},
        {"connected on the right", juce::Button::ConnectedOnRight, false, true, true},
        {"connected on both sides", juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        juce::TextButton button;
        button.setSize(60, 30);
        button.setConnectedEdges(c.flags);
        const juce::Image image = paintedOn(juce::Colours::black, 60, 30, [&](juce::Graphics &g) {
            look.drawButtonBackground(g, button, juce::Colours::red, false, false);
        });
        // The ground is black, so an unpainted corner has brightness 0, while the button's greys
        // run from about 192 to 229 of 255, or 0.75 to 0.9. Half separates the two and puts a
        // mostly uncovered edge pixel on the empty side.
        auto filled = [&](int x, int y) { return image.getPixelAt(x, y).getBrightness() > 0.5f; };
        EXPECT_EQ(c.topLeftFilled, filled(1, 3));
        EXPECT_EQ(c.topRightFilled, filled(58, 3));
        EXPECT_EQ(c.lastColumnFilled, filled(59, 15)); // full width only when connected on the right
        // The row "alone" expects the other three probes to be empty, so without this one a look
        // that painted nothing would pass it.
        EXPECT_TRUE(filled(30, 15));
    }
}

TEST_F(LookAndFeelPixels, ScrollBarsShowATrackOnlyOutsideOverlayMode)
{
    struct Case {
        const char *what;
        bool overlay;
        bool wholeRangeVisible;
        bool mouseDown;
        int width;
        // Over white, 115 at 0.6 gives 0.4 * 255 + 0.6 * 115 = 171, and at 0.67 it gives 161. When
        // there is nothing to scroll no thumb is drawn, so the same pixel shows the track, 249.
        Rgb thumb; // at (6, 50)
        Rgb below; // at (10, 150), below the thumb
    } cases[] = {
        // 115 grey at 0.6 (0.67 held) over white; nothing else.
        {"overlay", true, false, false, 11, {171, 171, 171}, {255, 255, 255}},
        {"overlay, held", true, false, true, 11, {161, 161, 161}, {255, 255, 255}},
        // The track's sheen peaks at 0.7 of its width; the thumb is 195 grey.
        {"normal", false, false, false, 15, {195, 195, 195}, {253, 253, 253}},
        {"normal, nothing to scroll", false, true, false, 15, {249, 249, 249}, {253, 253, 253}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LookInMode mode(c.overlay);
        // Only the width the look reports differs between the modes. The painting below is 15 wide
        // in both, so the same probe positions serve every row.
        EXPECT_EQ(c.width, mode.getDefaultScrollbarWidth());
        EXPECT_EQ(0, mode.getScrollbarButtonSize(*std::make_unique<juce::ScrollBar>(true)));
        juce::ScrollBar bar(true);
        bar.setBounds(0, 0, 15, 200);
        bar.setRangeLimits(0.0, 100.0);
        // The painter is told of a thumb from 0 to 100 in every row, so what hides it in the last
        // row is this range, which then equals the limits.
        bar.setCurrentRange(0.0, c.wholeRangeVisible ? 100.0 : 50.0);
        const juce::Image image = paintedOn(juce::Colours::white, 15, 200, [&](juce::Graphics &g) {
            mode.drawScrollbar(g, bar, 0, 0, 15, 200, true, 0, 100, false, c.mouseDown);
        });
        EXPECT_TRUE(pixelNear(image, 6, 50, c.thumb, 2));
        EXPECT_TRUE(pixelNear(image, 10, 150, c.below, 1));
        if (!c.overlay) { // the inner edge is a darker line
            // The sum is done in ints, so it cannot wrap; the edge has to be at least 5 levels
            // darker than the pixel two columns in.
            EXPECT_LT(image.getPixelAt(0, 150).getRed() + 4, image.getPixelAt(2, 150).getRed());
        }
    }
}

TEST_F(LookAndFeelPixels, TheViewportCornerMeetsBothTracks)
{
    const juce::Image image =
        paintedOn(juce::Colours::black, 40, 40, [&](juce::Graphics &g) { look.drawViewportCorner(g, 10, 10, 20, 20); });
    EXPECT_TRUE(pixelNear(image, 5, 5, {0, 0, 0}, 0)); // outside the corner
    // The corner spans 10 to 30, so 0.7 across is 10 + 14 = 24, and column 23 lies right beside
    // that peak. The next probe is this one with x and y swapped.
    EXPECT_TRUE(pixelNear(image, 23, 12, {253, 253, 253}, 1)); // upper triangle: the sheen at 0.7 across
    EXPECT_TRUE(pixelNear(image, 12, 23, {253, 253, 253}, 1)); // lower one: at 0.7 down
    EXPECT_TRUE(pixelNear(image, 11, 29, {240, 240, 240}, 1)); // the lower one's far end
}

TEST_F(LookAndFeelPixels, AToolbarsMenuHasTheGreyGradientAnyOtherTheRoundedTranslucentOne)
{
    const juce::Image plain = paintedOn(juce::Colours::transparentBlack, 100, 100,
                                        [&](juce::Graphics &g) { look.drawPopupMenuBackground(g, 100, 100); });
    // The ground is transparent, so this is the alpha of the menu's own paint: 0.95 * 255 = 242.
    EXPECT_EQ(242, plain.getPixelAt(50, 50).getAlpha()); // 0.95
    EXPECT_TRUE(pixelNear(plain, 50, 50, {198, 198, 198}, 1));
    EXPECT_LT(plain.getPixelAt(0, 0).getAlpha(), 128); // a rounded corner

    // The flag stays on the look until it is changed. It is on for this one painting and off again
    // afterwards, so the window flags at the end are read in the ordinary state.
    look.setDrawPopupMenuBackgroundIsInToolbar(true);
    const juce::Image toolbar = paintedOn(juce::Colours::transparentBlack, 100, 100,
                                          [&](juce::Graphics &g) { look.drawPopupMenuBackground(g, 100, 100); });
    look.setDrawPopupMenuBackgroundIsInToolbar(false);
    EXPECT_EQ(255, toolbar.getPixelAt(0, 0).getAlpha());
    EXPECT_TRUE(pixelNear(toolbar, 0, 0, {202, 202, 202}, 1));
    // JUCE's darker(0.3) divides each channel by 1.3: 202 / 1.3 = 155.
    EXPECT_TRUE(pixelNear(toolbar, 50, 99, {155, 155, 155}, 1)); // 202 darkened by 0.3

    // Rounded corners and a 0.95 background show what lies behind only if the window itself can be
    // translucent. The test is for equality, so an extra flag fails as well.
    EXPECT_EQ(juce::ComponentPeer::windowIsSemiTransparent | juce::ComponentPeer::windowHasDropShadow,
              look.getMenuWindowFlags());
}

TEST_F(LookAndFeelPixels, MenuItemsAreSizedFromTheirFontTheFactorAndTheMargin)
{
    // The text is empty, so the width is only the space beside it. An item is 14 * 1.5 = 21 high
    // and 2 * 21 = 42 wide; with a given height of 30 it is 2 * 30 = 60. A margin of 5 replaces
    // the height there: 2 * 5 = 10. A separator takes half the given height, 15 for 30, or 10 when
    // none is given.
    struct Case {
        const char *what;
        bool separator;
        int standard, margin;
        int width, height;
    } cases[] = {
        {"separator", true, 0, 0, 50, 10},
        {"separator in a menu of 30 high items", true, 30, 0, 50, 15},
        {"an item: the bold 14 system font by 1.5, its height twice beside it", false, 0, 0, 42, 21},
        {"an item with a margin", false, 0, 5, 10, 21},
        {"an item of a given height", false, 30, 0, 60, 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row has a look of its own, because the margin would otherwise carry over to the
        // next row.
        ZovLookAndFeel l;
        l.itemMargin = c.margin;
        // No valid size is -1, so an output that the call leaves unset fails the comparison.
        int w = -1;
        int h = -1;
        l.getIdealPopupMenuItemSize("", c.separator, c.standard, w, h);
        EXPECT_EQ(c.width, w);
        EXPECT_EQ(c.height, h);
    }
    const juce::Font font = look.getPopupMenuFont();
    EXPECT_TRUE(font.isBold());
    EXPECT_EQ(14.0f, font.getHeight());
}

TEST_F(LookAndFeelPixels, MenuSeparatorsAreADarkLineOverALightOne)
{
    const juce::Image image = paintedOn(juce::Colour(128, 128, 128), 100, 11, [&](juce::Graphics &g) {
        // The first flag makes the item a separator. Text, shortcut, icon and colour are empty or
        // null, so the lines are all there is to find.
        look.drawPopupMenuItem(g, {0, 0, 100, 11}, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });
    // Over the 128 ground, black at 0.2 leaves 0.8 * 128 = 102, and white at 0.4 gives 0.6 * 128 +
    // 0.4 * 255 = 179.
    EXPECT_TRUE(pixelNear(image, 50, 5, {102, 102, 102})); // black at 0.2
    EXPECT_TRUE(pixelNear(image, 50, 6, {179, 179, 179})); // white at 0.4
    EXPECT_TRUE(pixelNear(image, 2, 5, {128, 128, 128}, 0)); // inset from the ends
}

TEST_F(LookAndFeelPixels, AHighlightedItemDarkensDownwardsAndASubmenuGetsAnArrow)
{
    // The three channels differ, so a swapped channel or a grey highlight would show. The text
    // colour is pure red, which keeps the arrow apart from the highlight behind it.
    look.setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(100, 150, 200));
    look.setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(255, 0, 0));
    const juce::Image image = paintedOn(juce::Colours::black, 200, 40, [&](juce::Graphics &g) {
        look.drawPopupMenuItem(g, {0, 0, 200, 40}, false, true, true, false, true, "", "", nullptr, nullptr);
    });
    EXPECT_TRUE(pixelNear(image, 100, 1, {100, 150, 200}, 4));
    EXPECT_TRUE(pixelNear(image, 100, 38, {77, 115, 153}, 4)); // darkened by 0.3
    EXPECT_TRUE(pixelNear(image, 0, 20, {0, 0, 0}, 0));        // inset by a pixel
    // The arrow, in the highlighted text colour, starts at w - 0.6 h.
    EXPECT_TRUE(pixelNear(image, 177, 20, {255, 0, 0}, 40));
    // With w 200 and h 40 the arrow starts at 200 - 24 = 176, so column 177 is just inside it and
    // 174 just before it.
    EXPECT_FALSE(pixelNear(image, 174, 20, {255, 0, 0}, 40));
}

TEST_F(LookAndFeelPixels, TooltipsWrapAt400Wide)
{
    int shortW = 0, shortH = 0, longW = 0, longH = 0;
    look.getTooltipSize("Lock", shortW, shortH);
    juce::String words;
    // Sixty words are far wider than 400 on one line, so the text has to wrap.
    for (int i = 0; i < 60; ++i)
        words << "word ";
    look.getTooltipSize(words, longW, longH);
    EXPECT_GT(shortW, 8);
    EXPECT_LT(shortW, 100);
    // The limit is the 400 of the wrapped text plus 8 around it; the same 8 is the least a short
    // tip has to exceed.
    EXPECT_LE(longW, 408);
    EXPECT_GT(longW, 200);
    // More than twice the height of a one-line tip shows that the text went on to further lines
    // instead of being cut.
    EXPECT_GT(longH, 2 * shortH);
}

TEST_F(LookAndFeelPixels, ATwoLetterTabIsAtLeast60WideAndAOneLetterTabMayBeNarrower)
{
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel(&look);
    // An index of -1 appends, so the tabs can be fetched below as 0, 1 and 2 in the order they are
    // added.
    bar.addTab("i", juce::Colours::grey, -1);
    bar.addTab("ii", juce::Colours::grey, -1);
    bar.addTab(juce::String::repeatedString("tab ", 20), juce::Colours::grey, -1);
    const int one = look.getTabButtonBestWidth(*bar.getTabButton(0), 24);
    // Both short names use the narrow letter i, so it is the number of letters that brings in the
    // minimum of 60, not the width of the text.
    EXPECT_LT(one, 60);
    EXPECT_GT(one, 30);
    EXPECT_EQ(60, look.getTabButtonBestWidth(*bar.getTabButton(1), 24));
    EXPECT_GT(look.getTabButtonBestWidth(*bar.getTabButton(2), 24), 200);
    // A component refers to its look without owning it, so the bar lets go of it before either is
    // destroyed.
    bar.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelPixels, OnlyATabBehindTheFrontOneHasARightEdge)
{
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel(&look);
    bar.addTab("front", juce::Colours::grey, -1);
    bar.addTab("behind", juce::Colours::grey, -1);
    bar.setCurrentTabIndex(0);
    // Giving the bar its size lays out the tabs; until then they have no area to take a snapshot
    // of.
    bar.setBounds(0, 0, 400, 24);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "front" : "behind");
        juce::TabBarButton &tab = *bar.getTabButton(i);
        const juce::Image image = snapshot(tab);
        const int right = image.getWidth() - 1;
        // The match is compared with a bool, so it has to succeed for the tab behind and fail for
        // the front one.
        EXPECT_EQ(i == 1, pixelNear(image, right, 12, {149, 149, 149}, 1));
        // A line that covers half a pixel blends with what is under it, hence the wide tolerance.
        EXPECT_TRUE(pixelNear(image, 3, image.getHeight() - 1, {83, 88, 95}, 45)); // the bottom line, half a pixel
        EXPECT_FALSE(pixelNear(image, 3, image.getHeight() - 1, {255, 255, 255}, 100));
    }
    // The front tab is the lighter of the two.
    EXPECT_GT(snapshot(*bar.getTabButton(0)).getPixelAt(3, 12).getBrightness(),
              snapshot(*bar.getTabButton(1)).getPixelAt(3, 12).getBrightness());
    bar.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelPixels, ASortedColumnShowsATrianglePointingItsWay)
{
    struct Case {
        const char *what;
        bool forwards;
    } cases[] = {{"forwards points up", true}, {"backwards points down", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        juce::TableHeaderComponent header;
        header.setLookAndFeel(&look);
        // The second argument is the column's id and the third its width. Column 1 covers 0 to 99,
        // so x 99 is its closing line, and x 150 lies in the unsorted column 2.
        header.addColumn("", 1, 100);
        header.addColumn("", 2, 100);
        header.setSize(200, 40);
        header.setSortColumnId(1, c.forwards);
        const juce::Image image = snapshot(header);
        // The triangle is 12 wide (0.3 h), its left at 94 - 15; its base at 0.6 h up, 0.4 h down.
        const float nearTheTop = image.getPixelAt(80, 17).getBrightness();
        // Column 80 is one pixel in from the triangle's left end, where there is ink only close to
        // the base. Pointing up, the base is at 0.6 * 40 = 24 and row 22 is lit; pointing down, it
        // is at 0.4 * 40 = 16 and row 17 is lit.
        const float nearTheBottom = image.getPixelAt(80, 22).getBrightness();
        if (c.forwards)
            EXPECT_GT(nearTheBottom, nearTheTop + 0.2f);
        else
            EXPECT_GT(nearTheTop, nearTheBottom + 0.2f);
        // The background is the toolbar colour, each column closed by a light line.
        EXPECT_TRUE(pixelNear(image, 150, 10, {56, 56, 59}, 1));
        EXPECT_TRUE(pixelNear(image, 99, 10, {96, 96, 99}, 2));
        EXPECT_TRUE(pixelNear(image, 150, 39, {96, 96, 99}, 2));
        header.setLookAndFeel(nullptr);
    }
}

TEST_F(LookAndFeelPixels, TheBarBackgroundIsTheInactiveTabsGradientBetweenTwoLines)
{
    const juce::Image image =
        paintedOn(juce::Colours::white, 100, 40, [&](juce::Graphics &g) { look.paintBarBackground(g, 100, 40, false, false); });
    // The lines are centred on rows 1 and h - 1, so each shares two rows with the gradient.
    EXPECT_TRUE(pixelNear(image, 50, 1, {107, 108, 110}, 3));
    EXPECT_TRUE(pixelNear(image, 50, 39, {65, 68, 73}, 3));
    EXPECT_TRUE(pixelNear(image, 50, 20, {56, 57, 61}, 2));

    // A toolbar paints the same, its buttons nothing behind them.
    juce::Toolbar toolbar;
    const juce::Image bar = paintedOn(juce::Colours::white, 100, 40,
                                      [&](juce::Graphics &g) { look.paintToolbarBackground(g, 100, 40, toolbar); });
    // The rows are those of the two lines and the middle of the gradient, and they must match
    // exactly, without a tolerance.
    for (int y : {1, 20, 39})
        EXPECT_EQ(image.getPixelAt(50, y), bar.getPixelAt(50, y));
}

TEST_F(LookAndFeelPixels, RowItemsKeepTheirNameAt42AndAddTheDescriptionAfterIt)
{
    const juce::Font font(14.0f);
    juce::Image icon(juce::Image::ARGB, 16, 16, true);
    icon.clear(icon.getBounds(), juce::Colours::blue);
    struct Case {
        const char *what;
        bool withImage;
        const char *description;
    } cases[] = {{"name only", false, ""}, {"with an icon", true, ""}, {"with a description", false, "what it does"}};
    // Filled by the first row of the table and compared with in the later ones, so "name only" has
    // to stay first.
    int nameOnlyRight = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const juce::Image image = paintedOn(juce::Colours::black, 300, 24, [&](juce::Graphics &g) {
            g.setColour(juce::Colour(0, 80, 0)); // the row's background, set by the caller
            look.paintRowItem(g, 300, 24, false, false, font, c.withImage ? icon : juce::Image(), "Name",
                              c.description);
        });
        EXPECT_TRUE(pixelNear(image, 5, 5, {0, 80, 0}, 0));
        EXPECT_EQ(c.withImage, pixelNear(image, 20, 6, {0, 0, 255}, 0));
        // The ink is 229 within 30, so each channel must be at least 199. Neither the green row
        // nor the blue icon can match, and faint glyph edges are not counted. The 4 pixels allowed
        // after 42 leave room for the space before the letter.
        const int left = leftmostColumnNear(image, {229, 229, 229}, 30);
        EXPECT_GE(left, 42);
        EXPECT_LT(left, 46);
        const int right = rightmostColumnNear(image, {229, 229, 229}, 30);
        if (c.description[0] == '\0') {
            if (nameOnlyRight < 0)
                nameOnlyRight = right;
            EXPECT_EQ(nameOnlyRight, right); // an icon does not move the name
        } else {
            // The description's ink must end well to the right of the name, which shows that it is
            // drawn after the name and not over it.
            EXPECT_GT(right, nameOnlyRight + 40);
        }
    }
}

TEST_F(LookAndFeelPixels, ASelectedSectionHeaderIsDarkerWithWhiteInk)
{
    // The selected background and edge equal the plain ones divided by 1.4: 233 becomes 166 and
    // 153 becomes 109. The triangle goes the other way, from dark grey to white.
    struct Case {
        const char *what;
        bool selected;
        Rgb upper;    // at row 5 of 40: between the top and the middle
        Rgb triangle; // inside the closed triangle
        Rgb edge;
    } cases[] = {
        {"plain", false, {233, 235, 248}, {60, 60, 60}, {153, 153, 153}},
        {"selected", true, {166, 167, 177}, {255, 255, 255}, {109, 109, 109}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const juce::Image image = paintedOn(juce::Colours::black, 200, 40, [&](juce::Graphics &g) {
            // The name and the detail are empty and the bottom line is off, so only the
            // background, the top edge and the closed triangle are painted.
            look.paintSectionHeader(g, 200, 40, c.selected, "", true, false, juce::Font(14.0f), "", false);
        });
        EXPECT_TRUE(pixelNear(image, 100, 5, c.upper, 2));
        EXPECT_TRUE(pixelNear(image, 11, 20, c.triangle, 2));
        EXPECT_TRUE(pixelNear(image, 100, 0, c.edge, 1));
    }
}

TEST_F(LookAndFeelPixels, AHeadersBottomLineAndTriangleFollowTheirFlags)
{
    const juce::Font font(14.0f);
    auto header = [&](bool open, bool bottomLine) {
        return paintedOn(juce::Colours::black, 200, 40, [&](juce::Graphics &g) {
            look.paintSectionHeader(g, 200, 40, false, "", true, open, font, "", bottomLine);
        });
    };
    EXPECT_TRUE(pixelNear(header(false, true), 100, 39, {153, 153, 153}, 1));
    // Without the line, the last row shows the lower end of the background gradient.
    EXPECT_TRUE(pixelNear(header(false, false), 100, 39, {189, 192, 212}, 1));
    // Open points down: wide at the top, closed points right: wide on the left.
    EXPECT_TRUE(pixelNear(header(true, false), 16, 17, {60, 60, 60}, 3));
    EXPECT_FALSE(pixelNear(header(false, false), 16, 17, {60, 60, 60}, 30));
    EXPECT_TRUE(pixelNear(header(false, false), 10, 22, {60, 60, 60}, 30));
    // Both probes are read in both states: the upper right one is ink only when open, the lower
    // left one only when closed. A triangle that ignored the flag would fail.
    EXPECT_FALSE(pixelNear(header(true, false), 10, 22, {60, 60, 60}, 30));
}

TEST_F(LookAndFeelPixels, AHeadersDetailShowsOnlyWhenOpenAndClearOfTheName)
{
    const juce::Font font(14.0f);
    struct Case {
        const char *what;
        const char *name;
        bool open;
        bool detailShown;
    } cases[] = {
        {"open", "A", true, true},
        {"closed", "A", false, false},
        {"a name reaching the detail", "A name long enough to reach the detail", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto header = [&](const char *detail) {
            return paintedOn(juce::Colours::black, 200, 24, [&](juce::Graphics &g) {
                look.paintSectionHeader(g, 200, 24, false, c.name, false, c.open, font, detail, false);
            });
        };
        // The two paintings differ only in the detail text, so any pixel that differs belongs to
        // the detail, wherever it is drawn. This also proves its absence in the rows where it must
        // not show.
        const juce::Image with = header("12 items");
        const juce::Image without = header("");
        bool differs = false;
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 24; ++y)
                differs = differs || with.getPixelAt(x, y) != without.getPixelAt(x, y);
        EXPECT_EQ(c.detailShown, differs);
        if (c.detailShown) { // right-aligned, 5 from the end
            EXPECT_GT(rightmostColumnNear(with, {60, 60, 60}, 60), 185);
        }
        // Ink is anything from 0 to 120 on each channel, which takes in softened glyph edges but
        // not the lighter header behind them. The detail is at the far right, so the leftmost
        // match is the name's.
        const int nameStart = leftmostColumnNear(with, {60, 60, 60}, 60);
        EXPECT_GE(nameStart, 4); // no triangle: the name starts at 4
        EXPECT_LT(nameStart, 8);
    }
}

TEST_F(LookAndFeelPixels, SliderTextBoxesTakeTheSlidersColours)
{
    struct Case {
        const char *what;
        juce::Slider::SliderStyle style;
        // Only its transparency is read, to choose between the two checks below; the exact colour
        // expected of a knob is written there.
        juce::Colour labelBackground;
        // The slider's background is set at alpha 0.5, yet the editor is expected at 1.0 or 0.7,
        // so the editor's alpha depends on the slider's style.
        float editorAlpha;
    } cases[] = {
        {"a knob", juce::Slider::RotaryVerticalDrag, juce::Colours::yellow, 1.0f},
        {"a bar", juce::Slider::LinearBar, juce::Colours::transparentBlack, 0.7f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        juce::Slider slider(c.style, juce::Slider::TextBoxBelow);
        slider.setColour(juce::Slider::textBoxTextColourId, juce::Colours::red);
        slider.setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::green);
        slider.setColour(juce::Slider::textBoxBackgroundColourId, juce::Colours::yellow.withAlpha(0.5f));
        // The look hands over a new label that the caller has to delete, so it goes straight into
        // a unique_ptr.
        std::unique_ptr<juce::Label> label(look.createSliderTextBox(slider));
        EXPECT_EQ("n", label->getName());
        EXPECT_EQ("Arial", label->getFont().getTypefaceName());
        EXPECT_EQ(juce::Colours::red, label->findColour(juce::Label::textColourId));
        EXPECT_EQ(juce::Colours::red, label->findColour(juce::TextEditor::textColourId));
        EXPECT_EQ(juce::Colours::green, label->findColour(juce::TextEditor::outlineColourId));
        if (c.labelBackground.isTransparent())
            EXPECT_TRUE(label->findColour(juce::Label::backgroundColourId).isTransparent());
        else
            EXPECT_EQ(juce::Colours::yellow.withAlpha(0.5f), label->findColour(juce::Label::backgroundColourId));
        EXPECT_NEAR(c.editorAlpha, label->findColour(juce::TextEditor::backgroundColourId).getFloatAlpha(), 0.01f);
    }
}

TEST_F(LookAndFeelPixels, RoundedPathsRoundOnlyTheChosenCorners)
{
    juce::Path path;
    // The first flag is the top-left corner and the last the bottom-right; the middle two are the
    // other diagonal, left square here.
    zov::toolkit::createRoundedPath(path, 0.0f, 0.0f, 40.0f, 20.0f, 6.0f, true, false, false, true);
    // Rounding may cut the corners but must not shrink the outline, whose straight sides still
    // reach the full rectangle.
    EXPECT_EQ(juce::Rectangle<float>(0.0f, 0.0f, 40.0f, 20.0f), path.getBounds());
    // With radius 6 the arc is centred on (6, 6). This point is 5.5 * 1.41 = 7.8 away and so
    // outside, while (3, 3) below is 4.2 away and so inside.
    EXPECT_FALSE(path.contains(0.5f, 0.5f));   // top-left rounded
    EXPECT_TRUE(path.contains(39.5f, 0.5f));   // top-right square
    EXPECT_TRUE(path.contains(0.5f, 19.5f));   // bottom-left square
    EXPECT_FALSE(path.contains(39.5f, 19.5f)); // bottom-right rounded
    EXPECT_TRUE(path.contains(3.0f, 3.0f));    // inside the arc
}

TEST_F(LookAndFeelPixels, SansSerifIsTheToolkitsDefaultFace)
{
    const juce::Typeface::Ptr named = look.getTypefaceForFont(juce::Font("Sans Serif", 12.0f, juce::Font::plain));
    const juce::Typeface::Ptr fallback =
        look.getTypefaceForFont(juce::Font(juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
    // This has to stop the test, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, named);
    // The faces are compared with each other and not with a fixed name, so the result does not
    // depend on which fonts are installed.
    EXPECT_EQ(fallback->getName(), named->getName());
    // The button is the caller's to delete; the temporary unique_ptr frees it at the end of the
    // statement, after its name has been compared.
    EXPECT_EQ("tabs", std::unique_ptr<juce::Button>(look.createTabBarExtrasButton())->getName());
}

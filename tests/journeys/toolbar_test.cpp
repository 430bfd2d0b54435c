/* A patcher window's toolbars as a person meets them. The hello example, which names no toolbar
   set (documents take the editing one), shows the lock button at the left of the bottom
   toolbar: a click on it unlocks the window (the grid shows on the canvas, the button shows the
   open lock), a second click locks it again. The zoom menu's 150% reaches the view, whose zoom
   the menu then shows. Hovering the lock shows its caption above it, and moving on to the console
   button shows that one's. A right-click on the console button offers "Remove Console
   from Toolbar"; chosen, the button goes, and the saved file keeps it out. The pin at the middle
   of the toolbar's top edge unpins it: the toolbar leaves, and the pointer at the window's
   bottom edge slides it back in. The top toolbar shows the patcher's title at its left and then
   the search field, which takes what is typed once it is clicked (its clear button shows). */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"
#include "xsession.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* The toolbar's background, "toolbar_background_active" of the interface file. */
bool toolbarGrey(unsigned c)
{
    const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    return r >= 50 && r <= 62 && g >= 50 && g <= 62 && b >= 52 && b <= 66;
}

/* Whether the shot holds light pixels (a button's glyph) on the toolbar's grey. */
bool showsGlyph(const Shot &shot)
{
    int light = 0, grey = 0;
    for (unsigned c : shot.pixels) {
        if (toolbarGrey(c))
            ++grey;
        else if (((c >> 16) & 0xff) > 150)
            ++light;
    }
    return light > 10 && grey > static_cast<int>(shot.pixels.size()) / 3;
}

/* Whether a pixel stands out of the toolbar's grey as text and fields do (light or blue). */
bool standsOut(unsigned c)
{
    return ((c >> 16) & 0xff) > 150 || ((c >> 8) & 0xff) > 150 || (c & 0xff) > 150;
}

std::string fileText(const fs::path &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ToolbarJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    /* The example, in the user's Documents: the journey saves it. Documents show the editing
       toolbars without naming them. */
    fs::path exampleCopy()
    {
        const fs::path copy = zov.home() / "Documents" / "toolbars.zovpat";
        std::error_code error;
        fs::copy_file(ZOV_EXAMPLES "/hello.zovpat", copy, fs::copy_options::overwrite_existing, error);
        return error ? fs::path() : copy;
    }
    /* The console comes up over the file's window and without a window manager nothing raises
       that window again: the console is closed first. */
    void closeTheConsole()
    {
        const WindowId console = waitForWindow("Zov Console");
        if (const std::optional<Rect> area = console ? settledAreaOf(console) : std::nullopt) {
            ASSERT_TRUE(focusWindowAt(console, area->right() - 20, area->bottom() - 20));
            press("ctrl+w");
            ASSERT_TRUE(waitForNoWindow("Zov Console"));
        }
    }
    /* The example with its toolbars shown and settled, the console out of the way. */
    void openTheExample()
    {
        file_ = exampleCopy();
        ASSERT_FALSE(file_.empty()) << "the example could not be copied";
        ASSERT_TRUE(zov.start({file_.string()}));
        window_.emplace(waitForWindow("toolbars"));
        ASSERT_TRUE(window_->id() && window_->settle()) << "the example did not open";
        ASSERT_NO_FATAL_FAILURE(closeTheConsole());
        ASSERT_TRUE(window_->settle());
    }

    Program zov;
    fs::path file_;
    std::optional<PatcherWindow> window_;
};

TEST_F(ToolbarJourney, TheLockButtonCaptionsTheEditMenuAndThePinAnswer)
{
    ASSERT_NO_FATAL_FAILURE(openTheExample());
    const fs::path &file = file_;
    PatcherWindow &window = *window_;
    const Rect area = window.area();

    // The bottom toolbar: the lock button at its left end, the console button at its right end,
    // 16 pixels short of the edge.
    const Rect toolbar{area.x, area.bottom() - kPatcherToolbarDepth, area.width, kPatcherToolbarDepth};
    const Rect lock{toolbar.x, toolbar.y, 34, kPatcherToolbarDepth};
    const Rect console{toolbar.right() - 16 - 29, toolbar.y, 29, kPatcherToolbarDepth};
    ASSERT_TRUE(eventually([&] { return showsGlyph(shoot(lock)); })) << "no lock button shows at the bottom left";
    ASSERT_TRUE(showsGlyph(shoot(console))) << "no console button shows at the bottom right";

    // The canvas between the toolbars, less the strip above the bottom one where captions show.
    const Rect canvas{window.canvas().x, window.canvas().y, window.canvas().width, window.canvas().height - 40};
    ASSERT_EQ(window.canvas().bottom(), toolbar.y) << "the canvas was not found above the bottom toolbar";
    const Shot lockedCanvas = settledShot(canvas), lockedButton = settledShot(lock);

    // A click unlocks: the grid shows and the button shows the open lock; a second click locks.
    // The pointer leaves the button after each click: a hovered button is drawn lit.
    clickAt(lock.centreX(), lock.centreY());
    xs::moveTo(canvas.centreX(), canvas.centreY());
    EXPECT_TRUE(eventually([&] { return shoot(canvas) != lockedCanvas; })) << "the click on the lock left the canvas locked";
    EXPECT_TRUE(eventually([&] { return settledShot(lock) != lockedButton; })) << "the lock button did not follow the unlock";
    clickAt(lock.centreX(), lock.centreY());
    xs::moveTo(canvas.centreX(), canvas.centreY());
    EXPECT_TRUE(eventually([&] { return settledShot(canvas) == lockedCanvas; }))
        << "the second click did not lock the canvas again";
    EXPECT_TRUE(eventually([&] { return settledShot(lock) == lockedButton; })) << "the lock button did not follow the lock";

    // The zoom menu right of the lock, showing "100%": its sixth step, 150%, chosen with the
    // keys; the item then shows the view's new zoom.
    const Rect zoomItem{lock.right(), toolbar.y, 64, kPatcherToolbarDepth};
    const Rect aroundZoom = onScreen({zoomItem.x - 20, toolbar.y - 320, 220, 420});
    xs::moveTo(canvas.centreX(), canvas.centreY());
    const Shot zoomAt100 = settledShot(zoomItem), beforeZoomMenu = settledShot(aroundZoom);
    ASSERT_TRUE(gestureArrives([&] { clickAt(zoomItem.x + 20, zoomItem.centreY()); },
                               [&] {
                                   const std::optional<Rect> d = difference(beforeZoomMenu, shoot(aroundZoom));
                                   return d && d->height > 100;
                               }))
        << "a click on the zoom menu showed no menu";
    for (int i = 0; i < 6; ++i)
        press("Down");
    press("Return");
    xs::moveTo(canvas.centreX(), canvas.centreY());
    EXPECT_TRUE(eventually([&] { return settledShot(zoomItem) != zoomAt100 && settledShot(aroundZoom) != beforeZoomMenu; }))
        << "the zoom menu's 150% did not reach the view";

    // Hovering: the lock's caption shows above it; moved on to the console button, its own.
    const Rect aboveLock{lock.x, lock.y - 30, 120, 30};
    const Rect aboveConsole{console.x - 90, console.y - 30, 120, 30};
    xs::moveTo(canvas.centreX(), canvas.centreY());
    const Shot noCaptionLock = settledShot(aboveLock), noCaptionConsole = settledShot(aboveConsole);
    xs::moveTo(lock.centreX(), lock.centreY());
    EXPECT_TRUE(eventually([&] { return shoot(aboveLock) != noCaptionLock; })) << "hovering the lock shows no caption";
    xs::moveTo(console.centreX(), console.centreY());
    EXPECT_TRUE(eventually([&] { return shoot(aboveConsole) != noCaptionConsole; }))
        << "hovering the console button shows no caption";
    EXPECT_TRUE(eventually([&] { return shoot(aboveLock) == noCaptionLock; })) << "the lock's caption stayed";

    // The edit menu: a right-click on the console button, its first row "Remove Console from
    // Toolbar"; the button goes, and saved, the file keeps it out.
    // The pointer rests on the button with its caption shown: what the right-click adds is
    // the menu.
    const Rect underMenu = onScreen({console.x - 300, console.y - 200, 600, 400});
    xs::moveTo(console.centreX(), console.centreY());
    ASSERT_TRUE(eventually([&] { return settledShot(aboveConsole) != noCaptionConsole; }));
    const Shot beforeMenu = settledShot(underMenu);
    std::optional<Rect> menu;
    ASSERT_TRUE(gestureArrives([] { xs::click(3); },
                               [&] {
                                   menu = difference(beforeMenu, shoot(underMenu));
                                   return menu && menu->width > 100 && menu->height > 16;
                               }))
        << "the right-click on the console button showed no menu";
    // The row the pointer lights is chosen with Return.
    const int rowX = menu->x + std::min(40, menu->width / 2), rowY = menu->y + std::min(12, menu->height / 2);
    const Shot unlit = settledShot(*menu);
    xs::moveTo(rowX, rowY);
    EXPECT_TRUE(eventually([&] { return shoot(*menu) != unlit; })) << "the menu's row did not light under the pointer";
    press("Return");
    EXPECT_TRUE(eventually([&] { return !showsGlyph(shoot(console)); })) << "Remove from Toolbar left the button";
    ASSERT_TRUE(window.focus());
    ASSERT_TRUE(window.save(file));
    EXPECT_NE(fileText(file).find("\"zovwindow\""), std::string::npos) << "the saved file does not keep the removal";

    // The pin: the middle of the toolbar's top edge, shown while the pointer is over the toolbar.
    xs::moveTo(toolbar.centreX(), toolbar.y + 20);
    clickAt(toolbar.centreX(), toolbar.y + 3);
    EXPECT_TRUE(eventually([&] { return !showsGlyph(shoot(lock)); })) << "the pin click left the toolbar in place";
    std::optional<Rect> now;
    ASSERT_TRUE(eventually([&] { return (now = settledAreaOf(window.id())).has_value(); }));
    const Rect slidIn{now->x, now->bottom() - kPatcherToolbarDepth, 34, kPatcherToolbarDepth};
    xs::moveTo(now->centreX(), now->bottom() - 2);
    EXPECT_TRUE(eventually([&] { return showsGlyph(shoot(slidIn)); }))
        << "the pointer at the bottom edge did not slide the toolbar back in";
}

TEST_F(ToolbarJourney, TheTopToolbarShowsTheTitleAndItsSearchFieldTakesTyping)
{
    ASSERT_NO_FATAL_FAILURE(openTheExample());
    PatcherWindow &window = *window_;
    const Rect area = window.area();
    const Rect top{area.x, window.canvas().y - kPatcherToolbarDepth, area.width, kPatcherToolbarDepth};

    // The title "toolbars" at the left end, in light or (while the view has the keys) blue text.
    const Rect title{top.x, top.y, 100, kPatcherToolbarDepth};
    EXPECT_TRUE(eventually([&] {
        const Shot shot = shoot(title);
        return std::count_if(shot.pixels.begin(), shot.pixels.end(), standsOut) > 20;
    })) << "the top toolbar shows no title";

    // The search field: the light fill across the toolbar's middle row, its clear button at the
    // right end shown only once the field holds text.
    std::optional<Rect> field;
    ASSERT_TRUE(eventually([&] { return (field = searchFieldRun(shoot({top.x, top.centreY(), top.width, 1}))).has_value(); }))
        << "the top toolbar shows no search field";
    const int clearY = top.centreY();
    auto clearShown = [&] {
        const Shot end = shoot({field->right() - 24, clearY, 26, 1});
        return std::count_if(end.pixels.begin(), end.pixels.end(), [](unsigned c) {
                   const unsigned r = (c >> 16) & 0xff;
                   return r >= 0x80 && r <= 0x98 && r == ((c >> 8) & 0xff) && r == (c & 0xff);
               }) >= 4;
    };
    EXPECT_FALSE(clearShown()) << "an empty field shows its clear button";
    ASSERT_TRUE(gestureArrives(
        [&] {
            clickAt(field->x + 30, clearY);
            type("s");
        },
        clearShown))
        << "a click on the search field and a key typed put no text in it";
    type("ine");
    press("Return");
    EXPECT_TRUE(clearShown());
}

} // namespace
} // namespace zovtest::journeys

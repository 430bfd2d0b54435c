/* The Save Snippet strip as a person meets it. In an unlocked patcher a box is clicked and Edit >
   Save Snippet... chosen (the item that a selection enables below Select All): the strip shows
   over the bottom toolbar, right of the Save Snippet button, its suggested name selected in its
   field. Escape ends it cancelled; with every box selected and chosen again once it has gone, a
   name typed replaces the suggestion and Return ends it with another phase text than the
   cancelled one (the save's result) and the "View in Browser" link, the snippet file is in the
   user's Snippets folder, and the link opens the file browser at it. Browse > Snippets then
   previews the saved snippet with the boxes its file holds, and its name typed into the panel's
   search field leaves it alone there. The file database the program is handed holds the rows
   of that file and of one that is missing, as one that indexes the folder would. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdlib.h>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

constexpr int kEditMenu = 1;
// The bar's Browse menu and its Snippets item (objects, audio, video, images, snippets, ...).
constexpr size_t kBrowseMenu = 5, kSnippetsItem = 4;

/* Pixels of the red a metro box is filled with: a snippet's preview in the results, which
   draws the boxes its file holds. */
long boxRedPixels(const Shot &shot, int fromX, int toX)
{
    long n = 0;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = std::max(fromX, shot.area.x); x < std::min(toX, shot.area.right()); ++x) {
            const unsigned p = shot.at(x, y);
            n += ((p >> 16) & 0xff) > 0xb0 && ((p >> 8) & 0xff) < 0x70 && (p & 0xff) < 0x70;
        }
    return n;
}constexpr int kStripWidth = 310;

/* Pixels of a clear hue: a text selection's fill, where the field's own text and fill are grey. */
long huedPixels(const Shot &shot)
{
    return std::count_if(shot.pixels.begin(), shot.pixels.end(), [](unsigned p) {
        const int r = static_cast<int>((p >> 16) & 0xff), g = static_cast<int>((p >> 8) & 0xff),
                  b = static_cast<int>(p & 0xff);
        return std::max({r, g, b}) - std::min({r, g, b}) > 40;
    });
}

/* The pixels of a shot that lie in an area inside it. */
Shot part(const Shot &shot, const Rect &area)
{
    Shot out{area, {}};
    for (int y = area.y; y < area.bottom(); ++y)
        for (int x = area.x; x < area.right(); ++x)
            out.pixels.push_back(shot.at(x, y));
    return out;
}

/* Light pixels, all channels high: the link's grey text, where the finished strip shows only
   its blue fill (and the field it replaces was white all over). */
long lightPixels(const Shot &shot)
{
    return std::count_if(shot.pixels.begin(), shot.pixels.end(), [](unsigned p) {
        return std::min({(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff}) > 0x90;
    });
}

class SnippetStripJourney : public AlertAnsweringJourney {
protected:
    void SetUp() override
    {
        AlertAnsweringJourney::SetUp();
        // The user's snippet folder, with the database row of the snippet the journey saves
        // there and the file browser's page where the program looks for it.
        snippets = zov.home() / "Documents" / "Zov 7" / "Library" / "Snippets";
        fs::create_directories(snippets);
        snippets = fs::canonical(snippets);
        const fs::path things = zov.folder() / "things.db";
        // The folder in the database's path form: the boot volume's name, then the path.
        ASSERT_TRUE(writeFileDatabase(things, "(_id, _filename, _kind, _path, _name, _refs, _status) VALUES (7, "
                                              "'journeysnippet.zovsnip', 'snippetfile', 'Computer:" +
                                                  snippets.string() + "', 'journeysnippet', ':metro:t:', ''), (8, "
                                                  "'drumloop.zovsnip', 'snippetfile', 'Computer:" +
                                                  snippets.string() + "', 'drumloop', ':phasor:', '')"));
        setenv("ZOV_TEST_FILEDATABASE", things.c_str(), 1);
        fs::copy(fs::path(ZOV_JOURNEY_FIXTURES).parent_path() / "docs", zov.folder() / "program" / "docs",
                 fs::copy_options::recursive);
    }
    void TearDown() override
    {
        AlertAnsweringJourney::TearDown();
        unsetenv("ZOV_TEST_FILEDATABASE");
    }
    fs::path snippets;
};

TEST_F(SnippetStripJourney, TheStripSuggestsANameAndEndsCancelledOrWithTheSavesAnswer)
{
    const fs::path file = zov.home() / "Documents" / "strip.zovpat";
    fs::create_directories(file.parent_path());
    fs::copy_file(ZOV_JOURNEY_FIXTURES "/find.zovpat", file, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(zov.start({file.string()}));
    PatcherWindow window(waitForWindow("strip"));
    ASSERT_TRUE(window.id() && window.settle() && window.focus()) << "the patcher did not open";

    // The Edit menu's items with nothing selected, then with the "metro 100" box selected:
    // Save Snippet... is the lowest item the selection enables.
    MenuBar bar;
    ASSERT_TRUE(bar.find(window.id())) << "no menu opens from the window's menu bar";
    const std::vector<Rect> unselected = bar.openAndListItems(kEditMenu);
    bar.dismiss();
    const Rect &canvas = window.canvas();
    const Shot noSelection = settledShot(canvas);
    ASSERT_TRUE(gestureArrives([&] { clickAt(canvas.x + 75, canvas.y + 51); },
                               [&] { return shoot(canvas) != noSelection; }))
        << "a click on the box did not select it";
    const std::vector<Rect> selected = bar.openAndListItems(kEditMenu);
    bar.dismiss();
    std::optional<Rect> saveSnippet;
    for (const Rect &item : selected)
        if (std::none_of(unselected.begin(), unselected.end(), [&](const Rect &r) { return r.y == item.y; }))
            saveSnippet = item;
    ASSERT_TRUE(saveSnippet) << "a selection enabled no item of the Edit menu";

    const Rect area = window.area();
    const Rect toolbar{area.x, area.bottom() - kPatcherToolbarDepth, area.width, kPatcherToolbarDepth};
    const Shot bareToolbar = settledShot(toolbar);
    const auto showStrip = [&]() -> std::optional<Rect> {
        std::optional<Rect> strip;
        if (!bar.choose(kEditMenu, *saveSnippet).empty())
            return std::nullopt;
        eventually([&] {
            strip = difference(bareToolbar, settledShot(toolbar));
            return strip && strip->width >= kStripWidth - 20;
        });
        return strip;
    };

    // The strip right of the lock, the zoom and its own button, its name field selected.
    std::optional<Rect> strip = showStrip();
    ASSERT_TRUE(strip && strip->width >= kStripWidth - 20) << "Edit > Save Snippet... showed no strip";
    // Right of its button, or, in a window too narrow for that, against the window's right edge.
    EXPECT_TRUE(strip->x >= toolbar.x + 34 + 64 || strip->right() == toolbar.right())
        << "the strip is neither beside its button nor against the window's edge";
    EXPECT_LE(strip->right(), toolbar.right());
    const unsigned fill = commonColour(settledShot(*strip));
    const auto stripGone = [&] {
        const Shot now = settledShot(toolbar);
        return std::count(now.pixels.begin(), now.pixels.end(), fill) < 50;
    };
    const int fieldX = strip->x + kStripWidth * 33 / 100;
    const Rect field{fieldX + 2, strip->y + 8, strip->right() - 18 - fieldX - 30, strip->height - 16};
    const Rect phase{strip->x + 18, strip->y, 100, strip->height};
    const Shot editing = settledShot(phase), suggested = settledShot(field);
    EXPECT_GT(huedPixels(suggested), 20) << "the suggested name was not shown selected";

    // Escape: cancelled, its own phase text, then the strip goes.
    const Shot barePhase = part(bareToolbar, phase);
    press("Escape");
    ASSERT_TRUE(eventually([&] { return shoot(phase) != editing; })) << "Escape did not end the strip";
    const Shot cancelled = settledShot(phase);
    EXPECT_NE(cancelled, barePhase) << "the cancelled strip showed no phase text";
    ASSERT_TRUE(eventually(stripGone)) << "the cancelled strip stayed";

    // Again, with every box selected: a name typed replaces the selected suggestion; Return ends
    // with the save's answer, which is no cancel, and the link (offered for more than one box).
    ASSERT_TRUE(window.focus());
    const Shot noneSelected = settledShot(canvas);
    ASSERT_TRUE(gestureArrives([] { press("ctrl+a"); }, [&] { return shoot(canvas) != noneSelected; }))
        << "Ctrl+A selected nothing more";
    strip = showStrip();
    ASSERT_TRUE(strip && strip->width >= kStripWidth - 20) << "the strip did not show again";
    long selectedHue = 0;
    ASSERT_TRUE(eventually([&] { return (selectedHue = huedPixels(shoot(field))) > 20; }));
    type("journeysnippet");
    EXPECT_TRUE(eventually([&] { return huedPixels(shoot(field)) < selectedHue / 4; }))
        << "the typed name did not replace the suggestion";
    // The link's place: right of the phase text, where the field was. The pointer rests there,
    // which keeps the finished strip up until it leaves.
    const Rect link{strip->x + kStripWidth * 33 / 100 + 50, strip->y + 6, 110, strip->height - 12};
    xs::moveTo(link.x + 30, link.centreY());
    press("Return");
    ASSERT_TRUE(eventually([&] { return shoot(phase) != editing; })) << "Return did not end the strip";
    const Shot answered = settledShot(phase);
    EXPECT_NE(answered, barePhase) << "Return showed no phase text";
    EXPECT_NE(answered, cancelled) << "Return ended the strip as cancelled";
    const auto written = [&] {
        std::error_code error;
        for (fs::recursive_directory_iterator it(zov.home(), fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            if (it->path().filename() == "journeysnippet.zovsnip")
                return it->path().parent_path().filename() == "Snippets";
        return false;
    };
    EXPECT_TRUE(eventually(written)) << "Return wrote no journeysnippet.zovsnip in the user's Snippets folder";
    EXPECT_TRUE(fs::is_regular_file(snippets / "journeysnippet.zovsnip"));

    // The link shows; clicked, it opens the file browser at the snippet (its page shows where
    // it was sent in the window's title) and the strip goes.
    const long linkArea = static_cast<long>(link.width) * link.height;
    ASSERT_TRUE(eventually([&] {
        const long light = lightPixels(shoot(link));
        return light > 30 && light < linkArea / 3;
    }))
        << "the saved strip offered no View in Browser link";
    clickAt(link.x + 30, link.centreY());
    EXPECT_TRUE(eventually([] { return !windowsTitled("journeysnippet\\.zovsnip").empty(); }))
        << "View in Browser opened no file browser at journeysnippet.zovsnip";
    EXPECT_TRUE(eventually(stripGone)) << "the strip stayed after its link was clicked";

    // The snippet search: Browse > Snippets shows the snippets of the database, the one saved
    // previewed with the boxes its file holds beside the one whose file is missing; its name typed
    // into the search field leaves that preview alone, first in the results.
    const std::vector<WindowId> browsers = windowsTitled("journeysnippet\\.zovsnip");
    ASSERT_FALSE(browsers.empty());
    // A window manager may leave the keyboard with the patcher, where the link was clicked: a
    // click on the page gives it to the file browser.
    const std::optional<Rect> browserArea = settledAreaOf(browsers.front());
    ASSERT_TRUE(browserArea);
    ASSERT_TRUE(focusWindowAt(browsers.front(), browserArea->centreX(), browserArea->centreY()))
        << "the file browser does not get the keyboard";
    press("ctrl+w");
    ASSERT_TRUE(eventually([&] { return !areaOf(browsers.front()); }))
        << "Ctrl+W left the file browser open";
    ASSERT_TRUE(window.focus());
    const std::vector<Rect> categories = bar.openAndListItems(kBrowseMenu);
    bar.dismiss();
    ASSERT_EQ(categories.size(), 6u) << "the Browse menu does not list its six categories";
    ASSERT_TRUE(window.focus());
    const std::vector<WindowId> before = shownWindows();
    ASSERT_EQ(bar.choose(kBrowseMenu, categories[kSnippetsItem]), "");
    WindowId panel = 0;
    ASSERT_TRUE(eventually([&] { return (panel = panelAmong(before)) != 0; })) << "Browse > Snippets showed no panel";
    const std::optional<Rect> panelArea = settledAreaOf(panel);
    ASSERT_TRUE(panelArea);
    /* The panel is 240 wide in the middle of its popover, its search field at the top right,
       the results below it in cells 120 apart. */
    const int left = panelArea->x + (panelArea->width - 240) / 2, top = panelArea->y + 1;
    const Rect results{left, top + 30, 240, 120};
    const int secondCell = left + 120;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = shoot(results);
        return boxRedPixels(shot, secondCell, results.right()) > 100 && boxRedPixels(shot, left, secondCell) == 0;
    })) << "the saved snippet was not previewed second, after the one whose file is missing";
    clickAt(left + 160, top + 14);
    ASSERT_TRUE(keyboardReaches(panel)) << "the panel's search field does not get the keyboard";
    type("journey");
    EXPECT_TRUE(eventually([&] {
        const Shot shot = shoot(results);
        return boxRedPixels(shot, left, secondCell) > 100 && boxRedPixels(shot, secondCell, results.right()) == 0;
    })) << "\"journey\" typed did not leave the saved snippet alone in the results";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys

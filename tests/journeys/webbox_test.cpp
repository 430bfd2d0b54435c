/* A web page in a patcher as a person uses it: a locked patcher holds a "jweb" box on a local
   page (tests/fixtures/web/page.html: red, a blue "zovmessage:play/1/2.5" link at its top left,
   a green button beside it, a text field below, a tall column) and a markup box whose links send the web box
   "executejavascript report()" (the page sends its field's text back as "zovmessage:typed/..."),
   "patching_rect" to grow it and "read" with the page's address; the web box's outlet prints.
   The link clicked prints "zovmessage play 1 2.5"; the button, which calls zov.outlet, prints
   its values; text typed into the field comes back; the wheel scrolls the link away; the grown box shows the page over its new area; the web host
   killed leaves the box's grey panel, and "read" brings the page back. An onscreen box
   ("rendermode" 1) is its locked view's find master: Ctrl+F and a word typed mark the word in
   the page. A page calling the "zov" object (tests/fixtures/web/bridge.html, its title the
   patcher window's): its button's zov.outlet prints, zov.getDict shows the patcher's "dict",
   a message to the box reaches the zov.bindInlet callback, and a file chosen in the chooser
   that zov.openFileDialog opens comes back as the dialog's text. */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

bool webIsRed(unsigned p) { return ((p >> 16) & 0xff) > 0xe0 && ((p >> 8) & 0xff) < 0x20 && (p & 0xff) < 0x20; }
bool webIsBlue(unsigned p) { return (p & 0xff) > 0xe0 && ((p >> 8) & 0xff) < 0x20 && ((p >> 16) & 0xff) < 0x20; }
bool webIsPanel(unsigned p) { return p == 0xdddddd; }

/* A run of white rows down one column of a shot: a field or a list of the chooser. */
struct WhiteRun {
    int top, bottom;
};

std::vector<WhiteRun> whiteRuns(const Shot &shot, int x)
{
    std::vector<WhiteRun> runs;
    for (int y = shot.area.y; y < shot.area.y + shot.area.height; ++y) {
        if (shot.at(x, y) != 0xffffff)
            continue;
        if (runs.empty() || runs.back().bottom != y - 1)
            runs.push_back({y, y});
        else
            runs.back().bottom = y;
    }
    return runs;
}

/* The web host the program started: its child named zov-webhost; 0 when none runs. */
pid_t webHostOf(pid_t program)
{
    DIR *proc = opendir("/proc");
    pid_t found = 0;
    while (dirent *entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == program && line.substr(open + 1, close - open - 1) == "zov-webhost")
            found = pid;
    }
    if (proc)
        closedir(proc);
    return found;
}

/* A locked patcher with the web box on the page (its entry's further attributes given), the web
   box's outlet printed, a markup box whose links send the web box their messages, and the
   boxes given after these. */
std::string webPatcherWith(const std::string &page, const std::string &links, const std::string &webAttributes,
                           const std::string &moreBoxes = "")
{
    return R"({"patcher": {"fileversion": 1, "rect": [40.0, 80.0, 640.0, 620.0], "locked": 1,
  "default_fontsize": 12.0, "default_fontface": 0, "default_fontname": "Arial",
  "boxes": [
    {"box": {"id": "obj-1", "zovclass": "jweb", "numinlets": 1, "numoutlets": 1, "outlettype": [""],
             "url": ")" + page + R"(", )" + webAttributes + R"(,
             "patching_rect": [20.0, 20.0, 320.0, 240.0]}},
    {"box": {"id": "obj-2", "zovclass": "newobj", "text": "print web", "numinlets": 1, "numoutlets": 0,
             "patching_rect": [20.0, 500.0, 100.0, 22.0]}},
    {"box": {"id": "obj-3", "zovclass": "markup", "numinlets": 1, "numoutlets": 1, "outlettype": [""],
             "fontname": "Arial", "fontsize": 24.0, "text": ")" + links + R"(",
             "patching_rect": [20.0, 320.0, 400.0, 60.0]}})" + moreBoxes + R"(
  ],
  "lines": [
    {"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 0]}},
    {"patchline": {"source": ["obj-3", 0], "destination": ["obj-1", 0]}},
    {"patchline": {"source": ["obj-3", 0], "destination": ["obj-2", 0]}}
  ]}})";
}

std::string webPatcher(const std::string &page, int rendermode = 0)
{
    const std::string links = "<a href=\\\"executejavascript report()\\\">report</a> then "
                              "<a href=\\\"patching_rect 20 20 400 280\\\">grow</a> then "
                              "<a href=\\\"read " + page + "\\\">again</a>";
    return webPatcherWith(page, links, "\"rendermode\": " + std::to_string(rendermode));
}

/* The fixture page laid into the user's Documents folder: its file address. */
std::string laidPage(Program &zov, const fs::path &fixture, const std::string &name)
{
    const fs::path documents = zov.home() / "Documents";
    fs::create_directories(documents);
    fs::copy_file(fixture, documents / name, fs::copy_options::overwrite_existing);
    return "file://" + (documents / name).string();
}

class WebBoxJourney : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xs::startFromEnvironment()) << "no X session"; }
    void TearDown() override
    {
        if (zov.running()) {
            EXPECT_EQ(quitAnsweringAlerts(zov), 0) << "the quit sequence did not end the program cleanly";
        }
    }
    /* Whether the console's rows hold the text. */
    static bool printed(const std::string &text) { return copyConsoleRows().find(text) != std::string::npos; }
    /* Starts the program on the patcher file and waits for the patcher's window (by its title),
       settled and focused, and the console; false when either did not come. */
    bool openPatcher(const fs::path &file, const std::string &title)
    {
        if (!zov.start({file.string()}))
            return false;
        window = PatcherWindow(waitForWindow(title));
        if (!window.id() || !window.settle() || !window.focus() || !waitForWindow("Zov Console"))
            return false;
        canvas = window.canvas();
        box = {canvas.x + 20, canvas.y + 20, 320, 240};
        return true;
    }
    Program zov;
    PatcherWindow window{0};
    Rect canvas, box; /* the window's canvas, the web box on it */
};

TEST_F(WebBoxJourney, ALockedPageAnswersClicksTypingTheWheelAndComesBackAfterItsHostDies)
{
    const std::string page = laidPage(zov, ZOV_JOURNEY_PAGE, "page.html");
    const fs::path file = zov.home() / "Documents" / "webbox.zovpat";
    std::ofstream(file) << webPatcher(page);
    ASSERT_TRUE(openPatcher(file, "webbox")) << "the patcher did not open";
    auto at = [](int x, int y) { return shoot(Rect{x, y, 1, 1}).at(x, y); };

    // The page shows: red, the blue link at its top left.
    ASSERT_TRUE(eventually([&] { return webIsRed(at(box.x + 250, box.y + 200)) && webIsBlue(at(box.x + 20, box.y + 20)); }))
        << "the page is not painted in the box";

    // The link clicked sends its message out of the box.
    xs::moveTo(box.x + 20, box.y + 20);
    ASSERT_TRUE(gestureArrives([&] { clickAt(box.x + 20, box.y + 20); }, [] { return printed("zovmessage play 1 2.5"); }))
        << "the link's message was not printed";

    // The page's button calls the page's "zov" object: its values come out of the box.
    xs::moveTo(box.x + 170, box.y + 20);
    ASSERT_TRUE(gestureArrives([&] { clickAt(box.x + 170, box.y + 20); }, [] { return printed("pressed 7"); }))
        << "the button's zov.outlet did not reach the box:\n" << copyConsoleRows();

    // Text typed into the page's field comes back through a script.
    clickAt(box.x + 40, box.y + 72);
    pause(300);
    type("hi");
    const Rect markup{canvas.x + 20, canvas.y + 320, 400, 60};
    std::vector<int> links;
    ASSERT_TRUE(eventually([&] { return (links = linkCentres(settledShot(markup))).size() == 3; }))
        << "the markup box's three links are not drawn: " << links.size() << " blue runs";
    const int linkY = linkRow(settledShot(markup));
    xs::moveTo(links[0], linkY);
    ASSERT_TRUE(gestureArrives([&] { clickAt(links[0], linkY); }, [] { return printed("zovmessage typed hi"); }))
        << "the typed text did not come back from the page:\n" << copyConsoleRows();

    // The wheel scrolls the link away. A notch moves the page a few pixels (the toolkit's notch,
    // times 10 and cut to whole engine pixels, is 1; the host makes that a tenth of the engine's
    // line): fifteen notches take the 40-pixel link past the top, though what comes under its
    // place then (the page's red, or the text field below the link) depends on how far.
    xs::moveTo(box.x + 200, box.y + 150);
    ASSERT_TRUE(gestureArrives([] { for (int i = 0; i < 15; ++i) xs::click(5); }, [&] { return !webIsBlue(at(box.x + 20, box.y + 20)); }))
        << "the wheel did not scroll the page";

    // Grown, the box shows the page over its new area.
    ASSERT_FALSE(webIsRed(at(box.x + 380, box.y + 260)));
    ASSERT_TRUE(gestureArrives([&] { clickAt(links[1], linkY); },
                               [&] { return webIsRed(at(box.x + 380, box.y + 260)); }))
        << "the grown box does not show the page over its new area";

    // The web host killed: the grey panel; "read" brings the page back with a new host.
    const pid_t host = webHostOf(zov.processId());
    ASSERT_GT(host, 0) << "no web host runs beside the program";
    ASSERT_EQ(::kill(host, SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return webIsPanel(at(box.x + 200, box.y + 200)); })) << "no panel after the host died";
    ASSERT_TRUE(gestureArrives([&] { clickAt(links[2], linkY); },
                               [&] { return webIsBlue(at(box.x + 20, box.y + 20)); }))
        << "read did not bring the page back";
    EXPECT_NE(webHostOf(zov.processId()), host);
}

TEST_F(WebBoxJourney, APagesBridgeReachesTheOutletADictionaryABoundMessageAndTheChooser)
{
    const std::string page = laidPage(zov, fs::path(ZOV_JOURNEY_PAGE).parent_path() / "bridge.html", "bridge.html");
    // The folder holding the file to choose, and nothing else.
    const fs::path picked = zov.home() / "Picked";
    fs::create_directories(picked);
    std::ofstream(picked / "chosen.txt") << "chosen\n";
    const fs::path file = zov.home() / "Documents" / "bridge.zovpat";
    std::ofstream(file) << webPatcherWith(page, "<a href=\\\"tint 90\\\">tint</a>", "\"patcher_title\": 1", R"(,
    {"box": {"id": "obj-4", "zovclass": "newobj", "text": "dict jwebdict", "numinlets": 2, "numoutlets": 4,
             "outlettype": ["dictionary", "", "", ""], "patching_rect": [200.0, 500.0, 120.0, 22.0],
             "data": {"size": 3, "name": "cyan"}}})");
    // The page's title is the window's: the page shows there what reached it.
    ASSERT_TRUE(openPatcher(file, "bridge page")) << "the patcher did not open";
    auto at = [](int x, int y) { return shoot(Rect{x, y, 1, 1}).at(x, y); };
    auto shows = [&](const std::string &text) { return titleOf(window.id()) == text; };
    ASSERT_TRUE(eventually([&] { return webIsRed(at(box.x + 300, box.y + 200)); })) << "the page is not painted";
    const int buttonY = box.y + 20;

    xs::moveTo(box.x + 30, buttonY);
    ASSERT_TRUE(gestureArrives([&] { clickAt(box.x + 30, buttonY); }, [] { return printed("web: bridged 1 2.5"); }))
        << "zov.outlet's values did not come out of the box:\n" << copyConsoleRows();

    xs::moveTo(box.x + 110, buttonY);
    const std::string dict = R"(dict {"name":"cyan","size":3})";
    ASSERT_TRUE(gestureArrives([&] { clickAt(box.x + 110, buttonY); }, [&] { return shows(dict); }))
        << "the patcher's dictionary did not reach the page: " << titleOf(window.id());

    // Bound, the selector's messages to the box reach the page's callback without the selector.
    xs::moveTo(box.x + 190, buttonY);
    clickAt(box.x + 190, buttonY);
    const Rect markup{canvas.x + 20, canvas.y + 320, 400, 60};
    std::vector<int> links;
    ASSERT_TRUE(eventually([&] { return (links = linkCentres(settledShot(markup))).size() == 1; }))
        << "the markup box's link is not drawn";
    const int linkY = linkRow(settledShot(markup));
    xs::moveTo(links[0], linkY);
    ASSERT_TRUE(gestureArrives([&] { clickAt(links[0], linkY); }, [&] { return shows("tint 90"); }))
        << "the message to the box did not reach the bound callback: " << titleOf(window.id());

    // The chooser: the folder typed into its path box lists the one file, whose row, double
    // clicked, chooses it.
    const std::vector<WindowId> before = shownWindows();
    WindowId chooser = 0;
    xs::moveTo(box.x + 270, buttonY);
    ASSERT_TRUE(gestureArrives([&] { clickAt(box.x + 270, buttonY); }, [&] {
        const std::vector<WindowId> added = newWindows(before);
        chooser = added.empty() ? 0 : added.front();
        return chooser != 0;
    })) << "zov.openFileDialog opened no chooser";
    // The chooser's path box and list, white down its middle, once it is drawn where it stays.
    std::optional<Rect> panel;
    std::vector<WhiteRun> fields;
    ASSERT_TRUE(eventually([&] {
        panel = settledAreaOf(chooser);
        fields = panel ? whiteRuns(settledShot(*panel), panel->centreX()) : std::vector<WhiteRun>{};
        return fields.size() >= 2 && areaOf(chooser) == panel;
    })) << "the chooser's path box and list are not drawn";
    clickAt(panel->centreX(), (fields[0].top + fields[0].bottom) / 2);
    ASSERT_TRUE(keyboardReaches(chooser)) << "the chooser does not have the keyboard";
    press("ctrl+a");
    type(picked.string());
    const Rect list{panel->x + 30, fields[1].top, panel->width - 60, fields[1].bottom - fields[1].top};
    const Shot listed = settledShot(list);
    press("Return");
    ASSERT_TRUE(changesFrom(listed)) << "the typed folder was not listed";
    settledShot(list);
    const std::string dialogText =
        "dialog [ { \"kind\" : \"file\",\"path\" : \"" + (picked / "chosen.txt").string() + "\"} ]";
    ASSERT_TRUE(gestureArrives([&] { doubleClickAt(panel->x + 100, fields[1].top + 8); }, [&] { return shows(dialogText); }))
        << "the chosen file did not come back to the page: " << titleOf(window.id());
    EXPECT_TRUE(eventually([&] { return !areaOf(chooser); })) << "the chooser stayed open";
}

TEST_F(WebBoxJourney, TheFindBarOfAnOnscreenBoxFindsTextInItsPage)
{
    const fs::path file = zov.home() / "Documents" / "webfind.zovpat";
    std::ofstream(file) << webPatcher(laidPage(zov, ZOV_JOURNEY_PAGE, "page.html"), 1);
    ASSERT_TRUE(openPatcher(file, "webfind")) << "the patcher did not open";
    ASSERT_TRUE(eventually([&] { return webIsBlue(shoot(Rect{box.x + 20, box.y + 20, 1, 1}).at(box.x + 20, box.y + 20)); }))
        << "the page is not painted in the box";
    // The bar slides in above the canvas and moves it down: the box's columns are watched
    // from below where the bar ends to the canvas's bottom.
    const Rect columns{box.x, canvas.y + 40, box.width, canvas.bottom() - canvas.y - 40};
    const Shot unfound = settledShot(columns);
    const std::set<unsigned> before(unfound.pixels.begin(), unfound.pixels.end());
    ASSERT_TRUE(window.focus());
    const Rect top{canvas.x, canvas.y - 40, canvas.width, 80};
    const Shot closed = settledShot(top);
    ASSERT_TRUE(gestureArrives([] { press("ctrl+f"); }, [&] { return shoot(top) != closed; }))
        << "Ctrl+F showed no find bar over the locked page";
    settledShot(top);
    type("needle");
    // The match is marked in a colour the page did not have.
    const bool found = eventually([&] {
        const Shot now = settledShot(columns);
        return std::count_if(now.pixels.begin(), now.pixels.end(), [&](unsigned p) { return !before.count(p); }) > 20;
    });
    EXPECT_TRUE(found) << "the find bar found nothing in the page";
}

} // namespace
} // namespace zovtest::journeys

/* The file browser's audio and images panels over the user's own files, listed by a file
   database handed over through ZOV_TEST_FILEDATABASE. Browse > Audio lists a sound file of the
   user's with a play circle; a click on the circle previews it (through `externals/
   journeyaudio`, the stand-in for the audio extension, which plays every file for three
   seconds): the pause bars show and the ring, emptied, fills clockwise as the file plays until
   the triangle comes back. Browse > Images shows a picture of the user's as a thumbnail in the
   panel's grid; over three pictures, hovering a cell shows its title, and a click, a Shift-click
   and a Ctrl-click each select the one cell clicked, as the panel keeps one selected; the list
   view and back keep the selection; two cells pressed and dragged at once, unselected, dropped
   on the canvas make two boxes, saved with their pictures' names. Browse > Video shows a movie's
   poster (through `externals/lessonmovie`, the stand-in for the video extension), whose play
   button plays, pauses and resumes its preview. */
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/patcherwindow.h"
#include "journeys/person.h"
#include "journeys/playcircleview.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;

// The application's bar: File, Edit, Arrange, Options, Window, Browse, Help; Browse lists
// Objects, Audio, Video, Images, Snippets and Lantic.
constexpr size_t kBrowseMenu = 5, kAudioItem = 1, kVideoItem = 2, kImagesItem = 3;

/* The picture's one colour, and those of two more pictures beside it. */
constexpr unsigned kPicture = 0xE07020, kSecondPicture = 0x20A040, kThirdPicture = 0x9020A0;
/* The stand-in movie's picture in each of its three seconds (externals/lessonmovie). */
constexpr unsigned kMovieSeconds[3] = {0x3050D0, 0xD0C020, 0x30B0B0};

/* The frame of a selected row of the list ("patcher_box_selection"). */
constexpr unsigned kSelectionFrame = 0x5C8CE3;

void putLE(std::string &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

void putBE(std::string &out, uint32_t value)
{
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

/* Three seconds of 16-bit mono silence at 44.1 kHz. */
void writeWav(const fs::path &file)
{
    const uint32_t frames = 3 * 44100, data = frames * 2;
    std::string wav = "RIFF";
    putLE(wav, 36 + data, 4);
    wav += "WAVEfmt ";
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);
    putLE(wav, 1, 2);
    putLE(wav, 44100, 4);
    putLE(wav, 44100 * 2, 4);
    putLE(wav, 2, 2);
    putLE(wav, 16, 2);
    wav += "data";
    putLE(wav, data, 4);
    wav.append(data, '\0');
    std::ofstream(file, std::ios::binary) << wav;
}

void pngChunk(std::string &png, const char *type, const std::string &body)
{
    putBE(png, static_cast<uint32_t>(body.size()));
    const std::string typed = type + body;
    png += typed;
    putBE(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(typed.data()), static_cast<uInt>(typed.size()))));
}

/* A picture of one colour, side by side pixels. */
void writePng(const fs::path &file, int side, unsigned colour)
{
    std::string rows;
    for (int y = 0; y < side; ++y) {
        rows.push_back('\0');
        for (int x = 0; x < side; ++x)
            for (int shift : {16, 8, 0})
                rows.push_back(static_cast<char>(colour >> shift & 0xff));
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(rows.data()),
             static_cast<uLong>(rows.size()));
    packed.resize(size);
    std::string header;
    putBE(header, static_cast<uint32_t>(side));
    putBE(header, static_cast<uint32_t>(side));
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    pngChunk(png, "IHDR", header);
    pngChunk(png, "IDAT", packed);
    pngChunk(png, "IEND", "");
    std::ofstream(file, std::ios::binary) << png;
}

class MediaBrowserJourney : public ProgramJourney {
protected:
    void SetUp() override
    {
        ProgramJourney::SetUp();
        fs::create_directories(documents);
    }
    void TearDown() override
    {
        ProgramJourney::TearDown();
        unsetenv("ZOV_TEST_FILEDATABASE");
    }
    /* The rows handed to the program as its file database. */
    void listFiles(const std::string &values)
    {
        const fs::path things = zov.folder() / "things.db";
        ASSERT_TRUE(writeFileDatabase(things, "(_filename, _kind, _path, _name, _meta, _status) VALUES " + values));
        setenv("ZOV_TEST_FILEDATABASE", things.c_str(), 1);
    }
    /* An unlocked patcher in the user's documents holding the boxes given, its window's
       patcher started, settled and focused; with closingTheConsole the console goes first. */
    std::optional<PatcherWindow> openPatcher(const std::string &name, const std::string &boxes,
                                             bool closingTheConsole = false)
    {
        const fs::path file = documents / (name + ".zovpat");
        std::ofstream(file) << R"({"patcher": {"fileversion": 1, "rect": [60.0, 80.0, 640.0, 520.0], "locked": 0, "boxes": [)"
                            << boxes << R"(], "lines": []}})";
        if (!zov.start({file.string()}))
            return std::nullopt;
        PatcherWindow window(waitForWindow(name));
        if (closingTheConsole && !closeConsole())
            return std::nullopt;
        if (!window.id() || !window.settle() || !window.focus())
            return std::nullopt;
        return window;
    }
    /* The panel a Browse item shows, settled (its window in *shown when asked); nullopt when
       none showed. */
    std::optional<Rect> browse(PatcherWindow &window, size_t item, WindowId *shown = nullptr)
    {
        MenuBar bar;
        if (!bar.find(window.id()))
            return std::nullopt;
        const std::vector<Rect> items = bar.openAndListItems(kBrowseMenu);
        bar.dismiss();
        if (items.size() != 6 || !window.focus())
            return std::nullopt;
        const std::vector<WindowId> before = shownWindows();
        if (bar.choose(kBrowseMenu, items[item]) != "")
            return std::nullopt;
        WindowId panel = 0;
        if (!eventually([&] { return (panel = panelAmong(before)) != 0; }))
            return std::nullopt;
        if (shown)
            *shown = panel;
        return settledAreaOf(panel);
    }

    const fs::path documents = zov.home() / "Documents";
};

/* The smallest rectangle holding the shot's pixels of a colour, and how many there are. */
std::pair<Rect, int> extentOf(const Shot &shot, unsigned colour)
{
    int left = shot.area.right(), top = shot.area.bottom(), right = shot.area.x, bottom = shot.area.y, count = 0;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y)
        for (int x = shot.area.x; x < shot.area.right(); ++x)
            if (nearColour(shot.at(x, y), colour)) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
                ++count;
            }
    return {count ? Rect{left, top, right - left, bottom - top} : Rect{}, count};
}

/* The middle of the first play circle in the panel: a lit ring with 17 pixels between the
   middles of its sides (a row's circle is 20 by 20, its ring 3 thick), whose middle is that
   of the lit square around it. */
std::optional<std::pair<int, int>> playCircleIn(const Rect &panel)
{
    const Shot shot = shoot(panel);
    auto lit = [&](int x, int y) { return panel.contains(x, y) && nearColour(shot.at(x, y), kPlayCircleLit); };
    for (int y = panel.y; y < panel.bottom(); ++y)
        for (int x = panel.x; x < panel.right(); ++x)
            if (lit(x, y) && lit(x + 17, y) && lit(x + 9, y - 9) && lit(x + 9, y + 8)) {
                const Rect ring = extentOf(shoot(Rect{x - 2, y - 12, 22, 24}), kPlayCircleLit).first;
                if (ring.width < 18 || ring.width > 21 || ring.height < 18 || ring.height > 21)
                    continue;
                return std::make_pair(ring.x + ring.width / 2, ring.y + ring.height / 2);
            }
    return std::nullopt;
}

TEST_F(MediaBrowserJourney, BrowseAudioPreviewsTheUsersSoundFileAndItsRingFills)
{
    const fs::path bundle = documents / "journeyaudio.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_AUDIO, bundle / "journeyaudio.so", fs::copy_options::overwrite_existing);
    writeWav(documents / "tick.wav");
    listFiles("('tick.wav', 'audiofile', '" + documents.string() +
              R"(', 'tick', '{"duration": 3000, "format": "WAVE", "channels": 1}', ''))");
    std::optional<PatcherWindow> window = openPatcher(
        "audio", R"({"box": {"id": "obj-1", "zovclass": "journeyaudio", "numinlets": 1, "numoutlets": 0, "patching_rect": [40.0, 30.0, 20.0, 20.0]}})");
    ASSERT_TRUE(window) << "the patcher did not open";
    const std::optional<Rect> panel = browse(*window, kAudioItem);
    ASSERT_TRUE(panel) << "Browse > Audio showed no panel";

    std::optional<std::pair<int, int>> circle;
    ASSERT_TRUE(eventually([&] { return (circle = playCircleIn(*panel)).has_value(); }))
        << "the sound file's row shows no play circle";
    const ShownPlayCircle shown{circle->first, circle->second, 8};
    EXPECT_TRUE(shown.middle()) << "no play triangle in the idle circle";

    clickAt(shown.cx, shown.cy);
    ASSERT_TRUE(eventually([&] { return !shown.middle(); })) << "the click did not start the preview (no pause bars)";
    ASSERT_TRUE(eventually([&] { return !shown.bottom() && !shown.left(); }))
        << "the ring did not empty as the file began to play";
    // The ring fills clockwise from the top as the file plays: right, then bottom, then left.
    EXPECT_EQ(fillsClockwise(shown), "");
    ASSERT_TRUE(eventually([&] { return shown.middle(); })) << "the circle did not stop at the file's end (no triangle)";
    EXPECT_TRUE(shown.right() && shown.bottom() && shown.left()) << "a finished circle's ring is not whole";
    EXPECT_TRUE(zov.running());
}

TEST_F(MediaBrowserJourney, BrowseImagesShowsTheUsersPictureInTheGrid)
{
    writePng(documents / "sunset.png", 64, kPicture);
    listFiles("('sunset.png', 'imagefile', '" + documents.string() + "', 'sunset', '', '')");
    std::optional<PatcherWindow> window = openPatcher("images", "");
    ASSERT_TRUE(window) << "the patcher did not open";
    const std::optional<Rect> panel = browse(*window, kImagesItem);
    ASSERT_TRUE(panel) << "Browse > Images showed no panel";
    // The thumbnail: a square block of the picture's colour, as big as a grid cell lets it be.
    std::pair<Rect, int> shown;
    ASSERT_TRUE(eventually([&] {
        shown = extentOf(shoot(*panel), kPicture);
        return shown.second > 0;
    })) << "the grid shows nothing of the picture";
    shown = extentOf(settledShot(*panel), kPicture);
    const Rect &thumbnail = shown.first;
    EXPECT_GE(thumbnail.width, 40);
    EXPECT_LE(std::abs(thumbnail.width - thumbnail.height), 2) << "the thumbnail is not square";
    EXPECT_GE(shown.second, thumbnail.width * thumbnail.height * 9 / 10) << "the thumbnail is not one block";
    EXPECT_TRUE(zov.running());
}

/* Clicks at the point with a modifier key ("Shift_L", "Control_L") held. */
void clickHolding(const std::string &key, int x, int y)
{
    xsession::key(key, true);
    clickAt(x, y);
    xsession::key(key, false);
}

TEST_F(MediaBrowserJourney, ImageCellsShowTheirTitleSelectOneAtATimeAndDroppedOnTheCanvasMakeBoxes)
{
    const std::vector<std::pair<std::string, unsigned>> pictures = {
        {"dawn", kPicture}, {"field", kSecondPicture}, {"plum", kThirdPicture}};
    std::string rows;
    for (const auto &[name, colour] : pictures) {
        writePng(documents / (name + ".png"), 64, colour);
        rows += (rows.empty() ? "('" : ", ('") + name + ".png', 'imagefile', '" + documents.string() + "', '" + name +
                "', '', '')";
    }
    listFiles(rows);
    std::optional<PatcherWindow> window = openPatcher("images", "", true);
    ASSERT_TRUE(window) << "the patcher did not open";
    WindowId panelWindow = 0;
    const std::optional<Rect> panel = browse(*window, kImagesItem, &panelWindow);
    ASSERT_TRUE(panel) << "Browse > Images showed no panel";

    // The cells in the grid's order (rows top down, each left to right), found by their colours.
    struct Cell {
        Rect area;
        unsigned colour;
    };
    std::vector<Cell> cells;
    auto findCells = [&](const Shot &shot) {
        cells.clear();
        for (const auto &picture : pictures)
            if (const auto [area, count] = extentOf(shot, picture.second); count > 0)
                cells.push_back({area, picture.second});
        return cells.size() == pictures.size();
    };
    ASSERT_TRUE(eventually([&] { return findCells(shoot(*panel)); })) << "the grid does not show the three pictures";
    ASSERT_TRUE(findCells(settledShot(*panel)));
    const auto inGridOrder = [](const Cell &a, const Cell &b) {
        return a.area.bottom() <= b.area.y || (a.area.y < b.area.bottom() && a.area.x < b.area.x);
    };
    std::sort(cells.begin(), cells.end(), inGridOrder);
    int below = 0;
    for (const Cell &cell : cells) {
        ASSERT_GE(cell.area.width, 40) << "a thumbnail is too small to be a grid cell's";
        below = std::max(below, cell.area.bottom());
    }
    auto middleOf = [](const Rect &r) { return std::make_pair(r.x + r.width / 2, r.y + r.height / 2); };

    // A selected cell is framed over its picture's edge; the frame is read with the pointer
    // away from every cell, once no cell is shaded as hovered (each middle its own colour).
    const int awayX = cells[0].area.x, awayY = std::min(below + 12, panel->bottom() - 2);
    auto selection = [&] {
        std::string marks;
        eventually([&] {
            const Shot shot = shoot(*panel);
            marks.clear();
            for (const Cell &cell : cells) {
                const auto [x, y] = middleOf(cell.area);
                if (!nearColour(shot.at(x, y), cell.colour))
                    return false;
                marks += nearColour(shot.at(cell.area.x, y), cell.colour) ? '-' : 'S';
            }
            return true;
        });
        return marks;
    };
    ASSERT_EQ(selection(), "---") << "a cell is selected before any click";

    // Hovering the middle cell shades it and writes its title over it in white.
    const Rect &hovered = cells[1].area;
    xsession::moveTo(middleOf(hovered).first, middleOf(hovered).second);
    EXPECT_TRUE(eventually([&] { return extentOf(shoot(hovered), 0xFFFFFF).second >= 8; }))
        << "the hovered cell shows no title";
    xsession::moveTo(awayX, awayY);
    EXPECT_TRUE(eventually([&] { return extentOf(shoot(hovered), 0xFFFFFF).second == 0; }))
        << "the title stays after the pointer left";

    // The images panel selects one cell at a time: Shift and Ctrl do not add to it, and a Ctrl
    // click (the context click) on the selected cell keeps it.
    const struct {
        const char *how, *key;
        size_t cell;
        const char *selected;
    } steps[] = {
        {"a click on the first", "", 0, "S--"},
        {"Shift and a click on the third", "Shift_L", 2, "--S"},
        {"Ctrl and a click on the second", "Control_L", 1, "-S-"},
        {"Ctrl and a click on the second again", "Control_L", 1, "-S-"},
        {"a click on the first", "", 0, "S--"},
    };
    for (const auto &step : steps) {
        const auto [x, y] = middleOf(cells[step.cell].area);
        if (*step.key)
            clickHolding(step.key, x, y);
        else
            clickAt(x, y);
        xsession::moveTo(awayX, awayY);
        std::string marks;
        EXPECT_TRUE(eventually([&] { return (marks = selection()) == step.selected; }))
            << "after " << step.how << " the cells selected read " << marks << ", not " << step.selected;
    }

    // The panel switched to its list by "View by Name" (the right half of the switch above the
    // results) shows the selected cell's row selected, framed in the selection colour; switched
    // back by "View by Image", the grid shows that cell selected. The grid's first cell marks
    // where the results begin: the switch is the 24 pixels from 52 above them, the list's rows
    // are 22 high and stand right of the 120 pixels of its filter tabs.
    {
        const auto [x, y] = middleOf(cells[1].area);
        clickAt(x, y);
        xsession::moveTo(awayX, awayY);
        std::string marks;
        ASSERT_TRUE(eventually([&] { return (marks = selection()) == "-S-"; })) << "a click on the second cell left " << marks;
        const int left = cells[0].area.x, top = cells[0].area.y;
        const Rect rows{left + 122, top, panel->right() - left - 124, 3 * 22};
        int selectedRow = -1;
        clickAt(left + 180, top - 40);
        ASSERT_TRUE(eventually([&] {
            const Shot shot = shoot(*panel);
            for (const auto &picture : pictures)
                if (extentOf(shot, picture.second).second > 0)
                    return false;
            const auto [frame, count] = extentOf(shoot(rows), kSelectionFrame);
            selectedRow = count > 0 ? (frame.y - top) / 22 : -1;
            return count > 0;
        })) << "View by Name did not show the list with a row selected";
        EXPECT_EQ(selectedRow, 1) << "the list selects another row than the cell selected in the grid";
        // The cells come back where they were (a frame drawn over a picture's edge would make
        // the picture look smaller: they are not looked for again).
        clickAt(left + 60, top - 40);
        ASSERT_TRUE(eventually([&] {
            const Shot shot = shoot(*panel);
            return std::all_of(cells.begin(), cells.end(), [&](const Cell &cell) {
                const auto [x, y] = middleOf(cell.area);
                return nearColour(shot.at(x, y), cell.colour);
            });
        })) << "View by Image did not show the grid again";
        EXPECT_TRUE(eventually([&] { return (marks = selection()) == "-S-"; }))
            << "back in the grid the cells selected read " << marks << ", not -S-";
    }

    // A cell pressed and dragged at once, unselected, dropped on the canvas right of the panel
    // makes its picture's box there: first the third (the first is selected), then the first
    // in the panel opened again (a click on the canvas closes it, if the drop did not).
    const Rect canvas = window->canvas();
    const int dropX = std::max(panel->right(), canvas.x) + 40;
    ASSERT_LT(dropX + 40, canvas.right()) << "the panel leaves no canvas to drop on";
    const Rect strip{dropX - 20, canvas.y, canvas.right() - dropX + 20, canvas.height};
    for (size_t k : {size_t{2}, size_t{0}}) {
        if (k == 0) {
            clickAt(canvas.right() - 20, canvas.bottom() - 20);
            ASSERT_TRUE(eventually([&] {
                const std::vector<WindowId> shown = shownWindows();
                return std::find(shown.begin(), shown.end(), panelWindow) == shown.end();
            })) << "a click on the canvas left the panel open";
            const std::optional<Rect> again = browse(*window, kImagesItem);
            ASSERT_TRUE(again) << "Browse > Images showed no panel after the drop";
            ASSERT_TRUE(eventually([&] { return findCells(shoot(*again)); })) << "the grid shown again lacks a picture";
            ASSERT_TRUE(findCells(settledShot(*again)));
            std::sort(cells.begin(), cells.end(), inGridOrder);
        }
        ASSERT_EQ(selection()[k], '-') << "cell " << k << " is selected before its drag";
        const auto [x, y] = middleOf(cells[k].area);
        const int dropY = canvas.y + 60 + static_cast<int>(k) * 40;
        const Shot before = settledShot(strip);
        pressAndMove(x, y, dropX, dropY);
        restAt(dropX, dropY);
        releaseButton();
        EXPECT_TRUE(changesFrom(before)) << "cell " << k << " dropped over the canvas showed nothing there";
    }
    // The panel may still stand over the canvas's left part: the keyboard is given below the drops.
    ASSERT_TRUE(focusWindowAt(window->id(), dropX, canvas.bottom() - 12));
    const fs::path file = documents / "images.zovpat";
    ASSERT_TRUE(window->save(file));
    EXPECT_EQ(boxesIn(file).size(), 2u) << "the two cells dropped on the canvas did not make two boxes";
    std::ostringstream saved;
    saved << std::ifstream(file).rdbuf();
    for (const char *picture : {"dawn.png", "plum.png"})
        EXPECT_NE(saved.str().find(picture), std::string::npos) << "no box saved shows " << picture;
    EXPECT_TRUE(zov.running());
}

/* The second of the stand-in movie a hovered cell's pixel shows (the cell shaded dark), -1 for
   none of them. */
int movieSecondAt(unsigned pixel)
{
    for (int i = 0; i < 3; ++i) {
        const unsigned c = kMovieSeconds[i];
        bool near = true;
        for (int shift : {16, 8, 0}) {
            const int shown = static_cast<int>(pixel >> shift & 0xff), own = static_cast<int>(c >> shift & 0xff);
            // Under a shade of 0.2 to 0.4 of (40, 40, 40).
            near = near && shown >= own * 6 / 10 + 16 - 12 && shown <= own * 8 / 10 + 8 + 12;
        }
        if (near)
            return i;
    }
    return -1;
}

TEST_F(MediaBrowserJourney, AMovieCellsPlayButtonPlaysItsPreviewPausesAndResumes)
{
    const fs::path bundle = documents / "lessonmovie.zvo" / "Contents" / "Linux";
    fs::create_directories(bundle);
    fs::copy_file(ZOV_JOURNEY_LESSONMOVIE, bundle / "lessonmovie.so", fs::copy_options::overwrite_existing);
    std::ofstream(documents / "clip.mov") << "a movie the stand-in reads as three seconds";
    listFiles("('clip.mov', 'moviefile', '" + documents.string() + "', 'clip', '', '')");
    std::optional<PatcherWindow> window = openPatcher(
        "movies", R"({"box": {"id": "obj-1", "zovclass": "lessonmovie", "numinlets": 1, "numoutlets": 0, "patching_rect": [40.0, 30.0, 20.0, 20.0]}})",
        true);
    ASSERT_TRUE(window) << "the patcher did not open";
    const std::optional<Rect> panel = browse(*window, kVideoItem);
    ASSERT_TRUE(panel) << "Browse > Video showed no panel";

    // The movie's cell shows its poster, the picture at a fifth of it (its first second).
    Rect cell;
    ASSERT_TRUE(eventually([&] {
        const auto [area, count] = extentOf(shoot(*panel), kMovieSeconds[0]);
        cell = area;
        return count > 0 && area.width >= 100;
    })) << "the movie's cell shows no poster";
    cell = extentOf(settledShot(*panel), kMovieSeconds[0]).first;
    // Hovered, the cell shows its play button near its top: a ring of 24 round, whose middle
    // the triangle fills and the pause bars leave dark between them. A corner of the cell shows
    // the picture.
    auto lit = [](unsigned p) { return (p >> 16 & 0xff) >= 140 && (p >> 8 & 0xff) >= 140 && (p & 0xff) >= 140; };
    const Rect top{cell.x, cell.y + 12, cell.width, 40};
    xsession::moveTo(cell.x + cell.width / 2, cell.y + 32);
    int cx = 0, cy = 0;
    ASSERT_TRUE(eventually([&] {
        const Shot shot = shoot(top);
        int left = top.right(), right = top.x, upper = top.bottom(), lower = top.y, count = 0;
        for (int y = top.y; y < top.bottom(); ++y)
            for (int x = top.x; x < top.right(); ++x)
                if (lit(shot.at(x, y))) {
                    left = std::min(left, x), right = std::max(right, x);
                    upper = std::min(upper, y), lower = std::max(lower, y);
                    ++count;
                }
        cx = (left + right + 1) / 2, cy = (upper + lower + 1) / 2;
        return count > 100 && right - left >= 22 && right - left <= 30;
    })) << "the hovered cell shows no play button";
    auto symbol = [&] {
        const Shot shot = shoot(Rect{cx - 12, cy - 12, 24, 24});
        const bool middle = lit(shot.at(cx, cy)), bar = lit(shot.at(cx - 3, cy));
        return middle ? std::string("triangle") : bar ? std::string("bars") : std::string("none");
    };
    auto second = [&] { return movieSecondAt(shoot(Rect{cell.x + 8, cell.y + 8, 1, 1}).pixels[0]); };
    EXPECT_TRUE(eventually([&] { return symbol() == "triangle"; })) << "the hovered cell shows no play triangle";
    clickAt(cx, cy);
    EXPECT_TRUE(eventually([&] { return symbol() == "bars"; })) << "the play button did not become the pause bars";
    EXPECT_TRUE(eventually([&] { return second() == 1; })) << "the preview did not play on into the movie's next second";

    clickAt(cx, cy);
    ASSERT_TRUE(eventually([&] { return symbol() == "triangle"; })) << "a second click did not pause the preview";
    const int paused = second();
    EXPECT_GE(paused, 1) << "the paused cell does not show the movie where it was";
    // Paused, the picture stays where the movie stopped (it would show the next second within one).
    for (int look = 0; look < 3; ++look) {
        pause(500);
        EXPECT_EQ(second(), paused) << "the paused preview moves on";
    }
    clickAt(cx, cy);
    EXPECT_TRUE(eventually([&] { return symbol() == "bars"; })) << "a third click did not resume the preview";
    EXPECT_TRUE(eventually([&] { return second() != paused; })) << "the resumed preview stays where it was paused";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys

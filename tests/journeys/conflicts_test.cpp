/* A frozen device whose file differs from the disk copy beside it, as a person meets it: the
   device opened from the command line shows its conflicts window instead of unfreezing over
   the disk copy; a click on the action cell of the conflict shows the cell's menu, whose third
   item, "Use (Newer) Disk Version", is chosen; closing the window unfreezes the device with
   that choice. The disk copy keeps its text, and the console tells of the unfreezing without
   writing the device's copy over it (the device's own choice would have).

   The device file is written here from the container layouts alone: blocks of a tag and a
   little-endian length ("ampf" the kind, "ptch" the patcher block), the patcher block a
   collective of big-endian chunks holding the device's patcher and its copy of "notes.txt". */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "journeys/person.h"
#include "journeys/program.h"
#include "journeys/programjourney.h"
#include "journeys/screen.h"
#include "waiting.h"

namespace zovtest::journeys {
namespace {

namespace fs = std::filesystem;
namespace xs = xsession;

/* ---- the frozen device's bytes ---- */

void conflictBigEndian(std::string &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xff);
}

std::string conflictChunk(const char *code, const std::string &data)
{
    std::string out(code, 4);
    conflictBigEndian(out, static_cast<uint32_t>(8 + data.size()));
    return out + data;
}

std::string conflictValue(const char *code, uint32_t v)
{
    std::string data;
    conflictBigEndian(data, v);
    return conflictChunk(code, data);
}

/* A string subchunk: its text, the NUL and padding to four bytes. */
std::string conflictString(const char *code, const std::string &text)
{
    std::string raw = text + '\0';
    raw.append((4 - raw.size() % 4) % 4, '\0');
    return conflictChunk(code, raw);
}

struct ConflictEntry {
    std::string name, data;
    const char *type;
    uint32_t flags, date; /* date: seconds since 1904 */
};

std::string conflictCollective(const std::vector<ConflictEntry> &entries)
{
    std::string body, records;
    uint32_t offset = 16;
    for (const ConflictEntry &e : entries) {
        const uint32_t type = static_cast<uint32_t>(static_cast<unsigned char>(e.type[0])) << 24 |
                              static_cast<uint32_t>(static_cast<unsigned char>(e.type[1])) << 16 |
                              static_cast<uint32_t>(static_cast<unsigned char>(e.type[2])) << 8 |
                              static_cast<uint32_t>(static_cast<unsigned char>(e.type[3]));
        records += conflictChunk("dire", conflictValue("type", type) + conflictString("fnam", e.name) +
                                             conflictValue("sz32", static_cast<uint32_t>(e.data.size())) +
                                             conflictValue("of32", offset) + conflictValue("vers", 0) +
                                             conflictValue("flag", e.flags) + conflictValue("mdat", e.date));
        body += e.data;
        offset += static_cast<uint32_t>(e.data.size());
    }
    std::string header = "zv@c";
    conflictBigEndian(header, 16);
    conflictBigEndian(header, 0);
    conflictBigEndian(header, offset); /* the directory's offset, 64 bits */
    return header + body + conflictChunk("dlst", records);
}

std::string conflictBlock(const char *tag, const std::string &data)
{
    std::string out(tag, 4);
    const auto n = static_cast<uint32_t>(data.size());
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((n >> shift) & 0xff);
    return out + data;
}

constexpr const char *kDevicePatcher =
    R"({"patcher": {"fileversion": 1, "appversion": {"major": 0, "minor": 1, "revision": 0, "architecture": "x64",)"
    R"( "modernui": 1}, "rect": [40.0, 80.0, 400.0, 300.0], "boxes": [], "lines": []}})";
constexpr const char *kDeviceNotes = "the device's notes, frozen long ago\n";
constexpr const char *kDiskNotes = "the disk's notes, edited since\n";

void writeFrozenDevice(const fs::path &file)
{
    constexpr uint32_t kMain = 16, kLongAgo = 3000000000u; /* 1999 */
    const std::string collective = conflictCollective(
        {{"Drum.zovpat", kDevicePatcher, "JSON", kMain, kLongAgo}, {"notes.txt", kDeviceNotes, "TEXT", 0, kLongAgo}});
    std::ofstream(file, std::ios::binary) << conflictBlock("ampf", "aaaa") << conflictBlock("ptch", collective);
}

std::string conflictFileText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

/* ---- the window ---- */

bool conflictDark(unsigned rgb) { return ((rgb >> 16) & 0xff) < 0x90 && ((rgb >> 8) & 0xff) < 0x90 && (rgb & 0xff) < 0x90; }
bool conflictLight(unsigned rgb) { return ((rgb >> 16) & 0xff) > 0xc0 && ((rgb >> 8) & 0xff) > 0xc0 && (rgb & 0xff) > 0xc0; }

/* The bands of rows holding pixels of the kind in a column stretch, top down: in the list
   (dark) the header first, then each row's text; in a menu (light) each item's text. */
std::vector<std::pair<int, int>> conflictTextBands(const Shot &shot, int left, int right, bool (*ink)(unsigned) = &conflictDark)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = shot.area.y; y < shot.area.bottom(); ++y) {
        bool dark = false;
        for (int x = left; x < right && !dark; ++x)
            dark = ink(shot.at(x, y));
        if (dark && (bands.empty() || bands.back().second != y - 1))
            bands.push_back({y, y});
        else if (dark)
            bands.back().second = y;
    }
    return bands;
}

using ConflictsJourney = ProgramJourney;

TEST_F(ConflictsJourney, AFrozenDevicesConflictIsResolvedInItsWindowByKeepingTheNewerDiskCopy)
{
    const fs::path folder = zov.home() / "Documents" / "Drums";
    fs::create_directories(folder);
    writeFrozenDevice(folder / "Drum.azvd");
    std::ofstream(folder / "notes.txt") << kDiskNotes;
    ASSERT_TRUE(zov.start({(folder / "Drum.azvd").string()}));

    const WindowId window = waitForWindow("Drum.azvd Conflicts");
    ASSERT_NE(window, 0u) << "opening a device with a conflict showed no conflicts window";
    const std::optional<Rect> area = settledAreaOf(window);
    ASSERT_TRUE(area);
    /* The list fills the canvas below the menu bar: "Name" 200 wide, "Device Version" 160,
       then "Action" 140. The conflict's row is the second band of text under "Name". */
    const int bar = menuBarHeight(*area);
    const Rect list{area->x, area->y + bar, area->width, area->height - bar};
    std::vector<std::pair<int, int>> bands;
    ASSERT_TRUE(eventually([&] { return (bands = conflictTextBands(shoot(list), list.x + 4, list.x + 190)).size() >= 2; }))
        << "the window lists no conflict";
    const int rowY = (bands[1].first + bands[1].second) / 2;
    const int actionX = list.x + 200 + 160 + 70;

    /* A click on the action cell shows its menu of three items. */
    const std::vector<WindowId> before = shownWindows();
    std::vector<WindowId> menus;
    ASSERT_TRUE(focusWindowAt(window, list.x + 100, rowY));
    gestureArrives([&] { clickAt(actionX, rowY); }, [&] { return !(menus = newWindows(before)).empty(); });
    ASSERT_FALSE(menus.empty()) << "a click on the action cell showed no menu";
    const std::optional<Rect> menu = settledAreaOf(menus.front());
    ASSERT_TRUE(menu);
    /* Its items' text bands, top down: "No Action", the device's version, the disk's. */
    std::vector<std::pair<int, int>> items;
    ASSERT_TRUE(eventually([&] {
        return (items = conflictTextBands(shoot(*menu), menu->x + 8, menu->right() - 8, &conflictLight)).size() == 3;
    })) << "the action menu shows " << items.size() << " items, not three";
    const int diskItemY = (items[2].first + items[2].second) / 2;
    xs::moveTo(menu->centreX(), diskItemY);
    gestureArrives([&] { clickAt(menu->centreX(), diskItemY); }, [&] { return !areaOf(menus.front()); });

    /* Closing the window unfreezes the device with the choice made. */
    gestureArrives([&] { pressIn(window, "ctrl+w"); }, [&] { return !areaOf(window); });
    ASSERT_TRUE(waitForNoWindow("Drum.azvd Conflicts"));
    const WindowId console = waitForWindow("Zov Console");
    ASSERT_NE(console, 0u);
    std::string rows;
    EXPECT_TRUE(eventually([&] { return (rows = copyConsoleRows()).find("unfreeze complete") != std::string::npos; }))
        << "the device was not unfrozen once its conflicts window closed:\n" << rows;
    EXPECT_EQ(rows.find("notes.txt"), std::string::npos) << "the device's copy was written out:\n" << rows;
    EXPECT_EQ(conflictFileText(folder / "notes.txt"), kDiskNotes) << "the newer disk copy was replaced";
    EXPECT_TRUE(zov.running());
}

} // namespace
} // namespace zovtest::journeys

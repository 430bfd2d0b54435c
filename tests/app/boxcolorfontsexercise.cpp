/*
 * Puts the same bytes into the box colour file and the recent font file, then checks that what the
 * program writes back reads as the same values. Colours pass through boxcolor_init,
 * boxcolor_saveprefs and a second boxcolor_init, with the table reset in between. Fonts pass
 * through one panel's dictionary, dictionary_write and a second panel. Both states are copied into
 * plain values first, so they can still be compared once the originals are gone.
 */
#include "boxcolorfontsexercise.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/fontpanel.h"
#include "box/boxcolors.h"
#include "files/dictionaryfiles.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/consolesink.h"
#include "object/objects.h"

namespace zovtest {

namespace {

std::filesystem::path preferencesFolder()
{
    short prefs = 0;
    char folder[MAX_PATH_CHARS] = "";
    // A failure gives an empty path, which the caller must refuse: joined to a file name it would
    // mean the current directory.
    if (preferences_path(nullptr, 1, &prefs) != 0 || path_toabsolutesystempath(prefs, "", folder) != 0)
        return {};
    return folder;
}

std::array<unsigned, 16> fileColours()
{
    std::array<unsigned, 16> colours{};
    for (long i = 0; i < 16; ++i) {
        t_rgb16 c{};
        box_getcolor(nullptr, i, &c);
        // Keeps the high byte of each 16-bit channel: red 0x1234, green 0x5678 and blue 0x9ABC
        // give 0x12569A.
        colours[i] = unsigned(c.red >> 8) << 16 | unsigned(c.green >> 8) << 8 | unsigned(c.blue >> 8);
    }
    return colours;
}

std::vector<std::string> fontNames(t_dictionary *fonts)
{
    std::vector<std::string> names;
    long count = 0;
    t_symbol **keys = nullptr;
    if (fonts && dictionary_getkeys_ordered(fonts, &count, &keys) == ZOV_ERR_NONE) {
        for (long i = 0; i < count; ++i)
            names.push_back(keys[i]->s_name);
        dictionary_freekeys(fonts, count, keys);
    }
    return names;
}

} // namespace

void boxColorAndFontBytes(const std::string &bytes)
{
    const std::filesystem::path folder = preferencesFolder();
    ASSERT_FALSE(folder.empty());
    // The unnamed stream closes at the end of the statement, so the bytes are in the file before a
    // reader opens it.
    std::ofstream(folder / "zovboxcolors.txt", std::ios::binary) << bytes;
    std::ofstream(folder / "recentfonts.zovfonts", std::ios::binary) << bytes;

    zov::box::resetBoxColors();
    boxcolor_init();
    const std::array<unsigned, 16> first = fileColours();
    ASSERT_EQ(boxcolor_saveprefs(), 0);
    zov::box::resetBoxColors();
    // Drops what reading the raw bytes may have posted, so the check below sees only lines from
    // the second read.
    zov::ConsoleSink::instance().take();
    boxcolor_init();
    EXPECT_TRUE(zov::ConsoleSink::instance().take().lines.empty()) << "a file this program wrote skips no line";
    EXPECT_EQ(fileColours(), first);

    t_object *read = fontpanel_new(0, nullptr, nullptr);
    ASSERT_NE(read, nullptr);
    const std::vector<std::string> names = fontNames(zov::app::fontpanelRecent(read));
    short prefs = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &prefs), 0);
    ASSERT_EQ(dictionary_write(zov::app::fontpanelRecent(read), "recentfonts.zovfonts", prefs), ZOV_ERR_NONE);
    fontpanel_free(read);
    t_object *again = fontpanel_new(0, nullptr, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(fontNames(zov::app::fontpanelRecent(again)), names);
    fontpanel_free(again);
    zov::box::resetBoxColors();
    std::error_code ec;
    std::filesystem::remove(folder / "zovboxcolors.txt", ec);
    std::filesystem::remove(folder / "recentfonts.zovfonts", ec);
}

} // namespace zovtest

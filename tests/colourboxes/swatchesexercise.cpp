#include "swatchesexercise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "patcher/patchertest.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"
#include "toolkit/colourboxes/swatches.h"

namespace zovtest {

void startColourLayers()
{
    startPatcherLayers();
    colorpanel_initclass();
}

void swatchBytes(const std::string &bytes)
{
    zov::toolkitboxes::resetSwatches();
    short path = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &path), 0);
    char folder[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path, "", folder), 0);
    {
        std::ofstream out(std::string(folder) + "/swatches.zovswatches", std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const t_zov_err read = swatches_read("swatches.zovswatches", path);
    EXPECT_TRUE(read == 0 || read == -1);
    for (int i = 0; i < zov::toolkitboxes::kSwatchCount; ++i) {
        const t_jrgba c = zov::toolkitboxes::swatchColour(i);
        for (double channel : {c.red, c.green, c.blue, c.alpha}) {
            EXPECT_TRUE(std::isfinite(channel)) << i;
            EXPECT_GE(channel, 0.0) << i;
            EXPECT_LE(channel, 1.0) << i;
        }
    }
    zov::toolkitboxes::ColourSelectorWithSwatches selector;
    juce::Image image(juce::Image::RGB, selector.getWidth(), selector.getHeight(), true);
    juce::Graphics g(image);
    selector.paintEntireComponent(g, true);
}

} // namespace zovtest

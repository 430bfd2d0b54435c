/*
 * Runs arbitrary bytes through the two colour file readers and then through the code that draws
 * the result. Each helper writes the bytes to a file in the preferences folder, reads them with
 * the toolkit, checks that each resulting channel is finite and within 0..1, and paints into an
 * off-screen image. swatchBytes uses the selector with its swatches; paletteBytes builds a patcher
 * with a colour well and opens its popup. startColourLayers has to run before either, since they
 * use the classes it sets up.
 */
#include "swatchesexercise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "patcher/patchertest.h"
#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "toolkit/boxes/colorpalette.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourpopupparts.h"
#include "toolkit/colourboxes/colourwell.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"
#include "toolkit/colourboxes/swatches.h"

namespace zovtest {

void startColourLayers()
{
    // The patcher layers come first, then the colour classes are added on top of them.
    startPatcherLayers();
    colorpanel_initclass();
    colorwell_initclass();
}

void swatchBytes(const std::string &bytes)
{
    // Without the reset, colours from the bytes of an earlier call could remain and be checked as
    // if they came from these.
    zov::toolkitboxes::resetSwatches();
    short path = 0;
    ASSERT_EQ(preferences_path(nullptr, 1, &path), 0);
    char folder[MAX_PATH_CHARS] = "";
    ASSERT_EQ(path_toabsolutesystempath(path, "", folder), 0);
    {
        // The inner block closes the stream, and so flushes it, before the file is read; binary
        // mode keeps the bytes unchanged.
        std::ofstream out(std::string(folder) + "/swatches.zovswatches", std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const t_zov_err read = swatches_read("swatches.zovswatches", path);
    // Damaged bytes may be refused or partly read, and both are fine; what counts is the state of
    // the swatches afterwards.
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

namespace {

/* The preferences folder's id and its place on disk. */
short preferencesFolder(std::string &place)
{
    short path = 0;
    EXPECT_EQ(preferences_path(nullptr, 1, &path), 0);
    char folder[MAX_PATH_CHARS] = "";
    EXPECT_EQ(path_toabsolutesystempath(path, "", folder), 0);
    place = folder;
    return path;
}

} // namespace

t_jrgba paletteBytes(const std::string &bytes)
{
    std::string folder;
    const short path = preferencesFolder(folder);
    {
        std::ofstream out(folder + "/fuzzed.zovpat", std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Drops the palettes of earlier calls, so the search below runs over this file's palette and
    // the fallback only.
    zov::toolkitboxes::forgetColourPalettes();
    t_colorpalette *read = zov::toolkitboxes::readColourPalette("fuzzed.zovpat", path);
    colorpalette_makefallback();

    t_object *patcher = &newPatcher()->ob;
    t_object *well = newobject_sprintf(patcher, "@zovclass colorwell @patching_rect 10 10 20 20");
    EXPECT_NE(well, nullptr);
    t_atom args[3];
    atom_setobj(args, well);
    atom_setlong(args + 1, 4);
    atom_setlong(args + 2, 3);
    auto *popup = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("colorpopup"), 3, args));
    EXPECT_NE(popup, nullptr);
    // Returned as it is when the well or popup could not be made; -1 is no valid channel, so the
    // caller's comparison fails.
    t_jrgba first{-1, -1, -1, -1};
    if (popup && well) {
        t_rect r{100, 100, 20, 20};
        object_method(popup, gensym("show"), well, nullptr, &r);
        // Looks up the index of the palette just read, as the popup is switched by index. If the
        // read gave null, the loop does not run and the popup keeps its first palette.
        for (long i = 0; read && zov::toolkitboxes::colourPaletteAt(i); ++i)
            if (zov::toolkitboxes::colourPaletteAt(i) == read)
                zov::toolkitboxes::choosePopupPalette(popup, i);
        // Room for 30 cells in 6 columns of 35 and 5 rows of 20 pixels; cell 7 lands at x 35, y
        // 20.
        juce::Image image(juce::Image::RGB, 210, 100, true);
        juce::Graphics g(image);
        for (long i = 0; i < 30; ++i) {
            t_object *cell = zov::toolkitboxes::popupCell(popup, i);
            EXPECT_NE(cell, nullptr) << i;
            // Filled with -1 so that a failed attribute read trips the lower bound check below.
            double c[4] = {-1, -1, -1, -1};
            object_attr_getdouble_array(cell, gensym("bgcolor"), 4, c);
            for (double channel : c) {
                EXPECT_TRUE(std::isfinite(channel)) << i;
                EXPECT_GE(channel, 0.0) << i;
                EXPECT_LE(channel, 1.0) << i;
            }
            if (i == 0)
                first = {c[0], c[1], c[2], c[3]};
            g.setColour(juce::Colour::fromFloatRGBA(float(c[0]), float(c[1]), float(c[2]), float(c[3])));
            g.fillRect(35 * (i % 6), 20 * (i / 6), 34, 19);
        }
        // The popup was made for the well, so it goes before the patcher that the well was created
        // in.
        object_free(popup);
    }
    object_free(patcher);
    return first;
}

} // namespace zovtest

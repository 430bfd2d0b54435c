/* The selector with the program's swatches; its "load" and "save" buttons read and write
   swatch files through the file dialogs. */
#include "toolkit/colourboxes/colourselectorwithswatches.h"

#include <cmath>

#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "toolkit/colourboxes/swatches.h"

namespace zov::toolkitboxes {

namespace {

// Converts between the program's colours, doubles from 0 to 1, and JUCE's 8-bit ones, and gives
// the JUCE selector its swatches. The selector keeps no swatch copy here: reads and edits by index
// go straight to the shared store. Loading reads a chosen file into that store and then redraws;
// saving writes the store out.
constexpr uint32_t kJsonType = 0x4A534F4E; // 'JSON'

juce::uint8 channelByte(double v)
{
    // A NaN would fail both comparisons below and reach lround, whose result for it is
    // unspecified, so it becomes 0 here; so do the infinities.
    if (!std::isfinite(v))
        return 0;
    v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    // Rounds to the nearest step: 0.5 gives 127.5 and so 128, and the 128 / 255.0 that toJrgba
    // makes of it comes back as 128.
    return static_cast<juce::uint8>(std::lround(v * 255.0));
}

} // namespace

juce::Colour toColour(const t_jrgba &c)
{
    return juce::Colour(channelByte(c.red), channelByte(c.green), channelByte(c.blue), channelByte(c.alpha));
}

t_jrgba toJrgba(juce::Colour c)
{
    return {c.getRed() / 255.0, c.getGreen() / 255.0, c.getBlue() / 255.0, c.getAlpha() / 255.0};
}

ColourSelectorWithSwatches::ColourSelectorWithSwatches(int flags, int edgeGap, int fieldGap)
    : JColourSelector(flags, edgeGap, fieldGap)
{
    setOpaque(true);
    setWantsKeyboardFocus(true);
    setBroughtToFrontOnMouseClick(true);
    setMouseClickGrabsKeyboardFocus(true);
    setName("Colour");
    setSize(300, 420);
}

int ColourSelectorWithSwatches::getNumSwatches() const { return swatchCount(); }

juce::Colour ColourSelectorWithSwatches::getSwatchColour(int index) const { return toColour(swatchColour(index)); }

void ColourSelectorWithSwatches::setSwatchColour(int index, juce::Colour colour)
{
    storeSwatch(index, toJrgba(colour));
}

void ColourSelectorWithSwatches::loadSwatches()
{
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    uint32_t type = 0;
    uint32_t types[1] = {kJsonType};
    // A nonzero result ends the load before the swatches are touched.
    if (open_dialog(name, &path, &type, types, 1) != 0)
        return;
    swatches_read(name, path);
    markSwatchesDirty();
    update();
    repaint();
}

void ColourSelectorWithSwatches::saveSwatches()
{
    char name[MAX_FILENAME_CHARS] = "untitled.zovswatches";
    short path = 0;
    uint32_t type = 0;
    uint32_t types[1] = {kJsonType};
    if (saveasdialog_extended(name, &path, &type, types, 1) != 0)
        return;
    swatches_write(name, path);
}

} // namespace zov::toolkitboxes

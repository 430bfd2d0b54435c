#include "toolkit/lookandfeel.h"

#include <cmath>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "toolkit/fontservice.h"

namespace zov::toolkit {

juce::Typeface::Ptr ZovLookAndFeel::getTypefaceForFont(const juce::Font &font) { return typefaceForFont(font); }

bool ZovLookAndFeel::getViewportMouseoverScrollMode()
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    t_symbol *mode = gensym("scrollbarmode");
    if (!app || !live_object_contains(app) || !object_attr_get(app, mode))
        return true;
    return object_attr_getlong(app, mode) == 0;
}

void ZovLookAndFeel::getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardMenuItemHeight,
                                               int &idealWidth, int &idealHeight)
{
    if (isSeparator) {
        LookAndFeel_V4::getIdealPopupMenuItemSize(text, true, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }
    // A factor read from nowhere but code; kept sane so a menu always has room for its text.
    const double factor = std::isfinite(itemHeightFactor) && itemHeightFactor >= 1.0 && itemHeightFactor <= 10.0
                              ? itemHeightFactor
                              : 1.5;
    juce::Font font = getPopupMenuFont();
    if (standardMenuItemHeight > 0 && font.getHeight() > static_cast<float>(standardMenuItemHeight / factor))
        font.setHeight(static_cast<float>(standardMenuItemHeight / factor));
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt(font.getHeight() * factor);
    const int textWidth = font.getStringWidth(text);
    idealWidth = itemMargin != 0 ? textWidth + 2 * itemMargin : textWidth + 2 * idealHeight;
}

int ZovLookAndFeel::getMenuBarItemWidth(juce::MenuBarComponent &bar, int itemIndex, const juce::String &itemText)
{
    return getMenuBarFont(bar, itemIndex, itemText).getStringWidth(itemText) + bar.getHeight() * 2 / 3;
}

} // namespace zov::toolkit

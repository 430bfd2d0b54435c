/* ColourSelectorWithSwatches: the colour selector bound to the process-wide swatches. */
#ifndef ZOV_TOOLKIT_BOXES_COLOURSELECTORWITHSWATCHES_H
#define ZOV_TOOLKIT_BOXES_COLOURSELECTORWITHSWATCHES_H

#include "patcher/patchertypes.h"
#include "toolkit/colour/colourselector.h"

namespace zov::toolkitboxes {

// Serves the base selector's swatch calls and its load and save hooks from the one swatch store,
// so that selectors share their swatches; the two free functions convert colours at that border,
// clamping on the way to JUCE.
class ColourSelectorWithSwatches : public zov::toolkit::JColourSelector {
public:
    ColourSelectorWithSwatches(int flags = 31, int edgeGap = 4, int fieldGap = 7);
    int getNumSwatches() const override;
    juce::Colour getSwatchColour(int index) const override;
    void setSwatchColour(int index, juce::Colour colour) override;

protected:
    void loadSwatches() override;
    void saveSwatches() override;
};

juce::Colour toColour(const t_jrgba &c);
t_jrgba toJrgba(juce::Colour c);

} // namespace zov::toolkitboxes

#endif

/* The backdrop of a canvas: one "locked_bgcolor" fill when the view is locked; unlocked, the
   editing colour, a shaded margin outside the patcher's opening area, the grid (one cached
   tile of about 512 pixels holding whole cells, painted as a tiled fill over the visible part
   only) and the area's outline. Mouse and key events go to the canvas. */
#ifndef ZOV_VIEW_PATCHERCONTENT_H
#define ZOV_VIEW_PATCHERCONTENT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zov::view {

class PatcherComponent;

class PatcherContentComponent : public juce::Component {
public:
    /* Tiles are not made above this many pixels a side, nor for steps under 1/16 pixel. */
    static constexpr int kMaxTile = 16384;

    explicit PatcherContentComponent(PatcherComponent *owner);
    ~PatcherContentComponent() override;

    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;
    void makeGridBrushImageCurrent();
    /* The canvas keeps the focus here and hears every key (canvaskeys.cpp). */
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyStateChanged(bool isKeyDown) override;

    /* Whether what it paints changes, beyond moving with it, when the view moves between the two
       places: the grid's tiles shift by their residue each time the view passes a whole tile,
       and the drop highlight frames the view. */
    bool paintsByViewPosition(juce::Point<int> from, juce::Point<int> to) const;

    const juce::Image *getGridImage() const { return gridImage.get(); }
    double gridStepX = 0, gridStepY = 0;
    double gridResidueX = 0, gridResidueY = 0;
    /* Tiles made so far (tests read it). */
    long gridTilesMade = 0;

private:
    PatcherComponent *const owner;
    std::unique_ptr<juce::Image> gridImage;
    juce::Colour gridColour = juce::Colours::white;
    bool gridLines = false;
};

} // namespace zov::view

#endif

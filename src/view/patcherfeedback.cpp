/* What the canvas shows for the view without an editing gesture behind it: the screen that
   disables it, the drag highlight and an offset that may leave the content. */
#include "view/patchercomponent.h"

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "view/patchercontent.h"
#include "view/patcherviewport.h"

namespace zov::view {

namespace {

/* A veil over the whole canvas: takes every click and wheel turn and does nothing with them,
   so nothing below reacts while the view is disabled. */
class PatcherComponentDisableScreen : public juce::Component, private juce::ComponentListener {
public:
    explicit PatcherComponentDisableScreen(PatcherComponent *owner) : owner(owner)
    {
        setInterceptsMouseClicks(true, true);
        setAlwaysOnTop(true);
        setBounds(0, 0, owner->getWidth(), owner->getHeight());
        owner->addComponentListener(this);
    }
    ~PatcherComponentDisableScreen() override { owner->removeComponentListener(this); }

    void paint(juce::Graphics &g) override { g.fillAll(juce::Colour::fromRGB(245, 245, 245).withAlpha(0.7f)); }
    // The default hands the wheel to the parent, which would scroll the disabled canvas.
    void mouseWheelMove(const juce::MouseEvent &, const juce::MouseWheelDetails &) override {}
    void mouseMagnify(const juce::MouseEvent &, float) override {}

private:
    void componentMovedOrResized(juce::Component &c, bool, bool wasResized) override
    {
        if (wasResized)
            setBounds(0, 0, c.getWidth(), c.getHeight());
    }

    PatcherComponent *const owner;
};

} // namespace

void PatcherComponent::setPatcherDisabled(bool disabled)
{
    disableScreen.reset();
    if (!disabled)
        return;
    disableScreen = std::make_unique<PatcherComponentDisableScreen>(this);
    addAndMakeVisible(disableScreen.get());
}

void PatcherComponent::setDragAndDropActive(int active)
{
    if (dragAndDropActive == (active != 0))
        return;
    dragAndDropActive = active != 0;
    content->repaint();
}

void PatcherComponent::updateOffset(double x, double y)
{
    viewport->setConstrainViewPosition(false);
    const double z = getZoomFactor();
    double span[4] = {-x, -y, getWidth() / z, getHeight() / z};
    if (view)
        object_attr_setdouble_array(view, gensym("minimumviewspan"), 4, span);
    doUpdateBounds();
    int px = 0, py = 0;
    canvasToComponentPosition(content, -x, -y, px, py);
    viewport->setViewPosition(px, py);
}

} // namespace zov::view

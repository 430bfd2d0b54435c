/* The Fonts window's text colour well: a circle of the targets' text colour whose click claims
   the system colour panel, as a font panel's colour button does. While it holds the panel, each
   colour the person picks there is the well's choice; the colour panel's own rule (an
   unclaimed panel colours the front patcher's selection) stays out of the way. */
#include <memory>

#include "app/fontpanelwindow.h"
#include "object/objects.h"
#include "toolkit/colourboxes/colourinternal.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"

namespace zov::toolkitboxes {

namespace {

class FontColourWell : public zov::app::FontPanelColourWell {
public:
    FontColourWell() : proxy_(colorproxy_new(&FontColourWell::heard, this)) {}
    ~FontColourWell() override
    {
        /* Freeing the proxy lets go of the panel when it holds it, which the proxy tells this
           half-gone well. */
        going_ = true;
        if (proxy_)
            object_free(reinterpret_cast<t_object *>(proxy_));
    }

    void showColour(const t_jrgba &colour) override
    {
        colour_ = colour;
        if (holding_)
            colorproxy_setcolor(proxy_, &colour_);
        repaint();
    }

    void mouseDown(const juce::MouseEvent &) override
    {
        if (!proxy_)
            return;
        colorproxy_enable(proxy_, &colour_, 1);
        holding_ = colourPanelTarget() == reinterpret_cast<t_object *>(proxy_);
        repaint();
    }

    void paint(juce::Graphics &g) override
    {
        const juce::Rectangle<float> area = getLocalBounds().toFloat().reduced(3.0f);
        if (holding_) {
            g.setColour(juce::Colours::grey.darker(0.4f));
            g.drawEllipse(area.expanded(1.5f), 1.5f);
        }
        /* A translucent colour shows over white, as the text would over a plain box. */
        g.setColour(juce::Colours::white.overlaidWith(toColour(colour_)));
        g.fillEllipse(area);
        g.setColour(juce::Colours::grey);
        g.drawEllipse(area, 1.0f);
    }

private:
    static void heard(void *argument, long phase, t_jrgba *colour)
    {
        auto *well = static_cast<FontColourWell *>(argument);
        if (well->going_)
            return;
        if (phase == 4) {
            well->holding_ = false;
            well->repaint();
            return;
        }
        if ((phase != 1 && phase != 2) || !colour)
            return;
        well->colour_ = *colour;
        well->repaint();
        if (well->picked)
            well->picked(*colour);
    }

    t_colorproxy *proxy_;
    t_jrgba colour_{0, 0, 0, 1};
    bool holding_ = false, going_ = false;
};

} // namespace

std::unique_ptr<zov::app::FontPanelColourWell> makeFontColourWell() { return std::make_unique<FontColourWell>(); }

void installFontColourWell() { zov::app::setFontPanelColourWellMaker(&makeFontColourWell); }

} // namespace zov::toolkitboxes

/*
 * Wraps a hypertext view for one patcher view, placed directly or inside a scrolling viewport,
 * lets the view's size drive the text layout, and passes link clicks on to the owning box.
 */
#include "docs/markup/markupcomponent.h"

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "toolkit/trackingtooltipwindow.h"

namespace zov::docs {

MarkupComponent::MarkupComponent(t_object *owner, bool withViewport) : owner(owner)
{
    if (withViewport)
        viewport = std::make_unique<juce::Viewport>();
    hypertext = std::make_unique<HypertextComponent>(viewport.get());
    hypertext->addLinkListener(this);
    if (viewport) {
        // False keeps ownership here: the viewport must not delete a component that `hypertext`
        // also owns.
        viewport->setViewedComponent(hypertext.get(), false);
        viewport->setScrollBarsShown(true, false);
        addAndMakeVisible(viewport.get());
    } else {
        addAndMakeVisible(hypertext.get());
    }
}

MarkupComponent::~MarkupComponent()
{
    // The box is told first, while the component is still whole; then the viewport lets go of the
    // text view.
    if (onDelete)
        onDelete(this);
    if (viewport)
        viewport->setViewedComponent(nullptr, false);
}

void MarkupComponent::setBackgroundColour(juce::Colour c)
{
    background = c;
    repaint();
}

void MarkupComponent::setBorderSize(int size)
{
    borderSize = size;
    hypertext->setBorder(size, size);
}

void MarkupComponent::paint(juce::Graphics &g) { g.fillAll(background); }

void MarkupComponent::resized()
{
    if (viewport) {
        viewport->setBounds(getLocalBounds());
        // The width follows the view and the height is kept; the text is then laid out again
        // because its wrapping depends on the width.
        hypertext->setBounds(0, 0, getWidth(), hypertext->getHeight());
        hypertext->relayout();
    } else {
        hypertext->setBounds(getLocalBounds());
    }
}

void MarkupComponent::parentHierarchyChanged()
{
    // The program's tooltip window shows the links' tips when it exists; a second window would
    // show each tip twice.
    if (!tooltips && getPeer() && !zov::toolkit::TrackingTooltipWindow::instance())
        tooltips.emplace();
}

void MarkupComponent::linkClicked(HypertextComponent *, juce::String &target)
{
    if (owner)
        object_method(owner, gensym("action"), const_cast<char *>(target.toRawUTF8()));
}

} // namespace zov::docs

/* `MarkupComponent`: what a markup box hands each patcher view: its background and a
   hypertext view, in a scrolling viewport unless the box says "noviewport". A click on a link
   becomes the box's "action". */
#ifndef ZOV_DOCS_MARKUP_MARKUPCOMPONENT_H
#define ZOV_DOCS_MARKUP_MARKUPCOMPONENT_H

#include <functional>
#include <memory>
#include <optional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "docs/markup/hypertextcomponent.h"
#include "kernel/types.h"

namespace zov::docs {

class MarkupComponent : public juce::Component, public HypertextComponent::Listener {
public:
    MarkupComponent(t_object *owner, bool withViewport);
    ~MarkupComponent() override;

    HypertextComponent &getHypertext() { return *hypertext; }
    juce::Viewport *getViewport() { return viewport.get(); }
    void setBackgroundColour(juce::Colour c);
    void setBorderSize(int size);
    /* Called as the component goes (the view deletes it), so that its box forgets it. */
    std::function<void(MarkupComponent *)> onDelete;
    /* The box that clicks are sent to; null once the box is gone. */
    void setOwner(t_object *box) { owner = box; }

    void paint(juce::Graphics &g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void linkClicked(HypertextComponent *source, juce::String &target) override;

private:
    t_object *owner;
    std::unique_ptr<HypertextComponent> hypertext;
    int borderSize = 2;
    std::unique_ptr<juce::Viewport> viewport;
    juce::Colour background = juce::Colours::transparentBlack;
    /* A shared tooltip window for the links' tips, while any markup is in a window and the
       program has made none of its own. Made once the component is on the screen (a component
       drawn into an image needs none, nor a display). */
    std::optional<juce::SharedResourcePointer<juce::TooltipWindow>> tooltips;
};

} // namespace zov::docs

#endif

/* The preview a results row shows beside its text (a play circle, a poster...): the row names it
   after its file (the component id) and asks it to look as it does before any use each time the
   row is given a result, so a component reused for another file shows nothing of the last one.
   Main thread. */
#ifndef ZOV_TOOLKIT_PREVIEWCOMPONENT_H
#define ZOV_TOOLKIT_PREVIEWCOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkit {

class PreviewComponent : public juce::Component {
public:
    /* Back to the initial look; repaints only what changes. */
    virtual void initializePreview() = 0;
};

} // namespace zov::toolkit

#endif

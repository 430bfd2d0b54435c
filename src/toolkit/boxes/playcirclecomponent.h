/* The file browser's preview play circle, as far as the play-circle box needs it until the
   browser's own lands: a ring that fills with the progress around a play or pause mark. */
#ifndef ZOV_TOOLKIT_BOXES_PLAYCIRCLECOMPONENT_H
#define ZOV_TOOLKIT_BOXES_PLAYCIRCLECOMPONENT_H

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::toolkitboxes {

class PlayCircleComponent : public juce::Component {
public:
    PlayCircleComponent();
    /* 0 idle (a play mark), 1 playing (a pause mark); repaints when it changes. */
    void setState(int state);
    int getState() const { return state; }
    /* 0 to 1 of the ring; repaints when it changes. */
    void setProgress(double progress);
    double getProgress() const { return progress; }
    void paint(juce::Graphics &g) override;

private:
    int state = 0;
    double progress = 0.0;
};

} // namespace zov::toolkitboxes

#endif

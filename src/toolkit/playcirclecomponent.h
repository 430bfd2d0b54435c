/* A round play/pause button with a progress ring: the audio results' preview and the
   "playcircle" box's face. A press flips it and tells its owner "resume" (the component id as a
   symbol, this component) or "pause"; the owner drives the state and the ring, the button never
   moves the progress itself. Main thread. */
#ifndef ZOV_TOOLKIT_PLAYCIRCLECOMPONENT_H
#define ZOV_TOOLKIT_PLAYCIRCLECOMPONENT_H

#include "kernel/types.h"
#include "toolkit/previewcomponent.h"

namespace zov::toolkit {

class PlayCircleComponent : public PreviewComponent {
public:
    /* The owner hears the clicks; null tells nobody. */
    explicit PlayCircleComponent(t_object *owner = nullptr);

    /* 0 shows the play symbol, anything else the pause symbol; repaints when it changes. */
    void setState(int state);
    int getState() const { return state; }
    /* Playback position 0...1 as the ring shows it; repaints when it changes. */
    void setProgress(double progress);
    double getProgress() const { return progress; }
    /* Stopped: state 0, progress 0, repainted. */
    void reset();
    void initializePreview() override;
    bool isPressed() const { return pressed; }

    /* Where the symbol sits in a button of w by h (never below 0 wide or high). */
    static juce::Rectangle<float> symbolArea(float w, float h);
    static void getPlayButtonPath(juce::Rectangle<float> r, juce::Path &path);
    static void getPauseButtonPath(juce::Rectangle<float> r, juce::Path &path);

    void mouseDown(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    void paint(juce::Graphics &g) override;

    /* The ring's grey and, until the interface colours are installed, what "toolbar_enabled_off"
       stands for. */
    static const juce::Colour ringColour;
    static const juce::Colour symbolFallback;

private:
    t_object *owner;
    bool pressed = false;
    int state = 0;
    double progress = 0.0;
};

} // namespace zov::toolkit

#endif

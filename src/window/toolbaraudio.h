/* The toolbar controls that join a patcher window to sound and time: the output gain slider
   with its two level meters ("toolbarmeterslider", over the audio engine's "mixer_global",
   "mixer_gaincontrol" and "mixer_audiometer" objects), the audio on/off button
   ("toolbaraudiopower", over the top patcher's mixer owner) and the transport
   ("toolbartransport": a ring cut into the bar's beats, the current beat lit, with a play or
   pause glyph; it starts and pauses the patcher's time map). Components run on the main
   thread; the transport's tick is a scheduler clock task that may run on the timer thread and
   only sets a queue element, whose task repaints on the main thread. */
#ifndef ZOV_WINDOW_TOOLBARAUDIO_H
#define ZOV_WINDOW_TOOLBARAUDIO_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "kernel/types.h"
#include "window/toolbarcontrols.h"

namespace zov::window {

/* The power of the gain law: position 100 is unity gain, 127 about +10 dB. */
inline constexpr double kGainMidiPower = 4.816783015053441;
/* Slider position 0..127 of a gain; a gain that is negative or not finite reads as 0. */
int toolbarGainToPosition(double gain);
double toolbarPositionToGain(int position);
/* Meter level 0..127 of a peak in dB; a peak that is not finite reads as -200 dB. */
int toolbarPeakToLevel(double db);

/* The mixer owner the view's top patcher keeps ("##mixerpatcherowner##"); none without one. */
t_object *toolbarMixerOwner(t_object *view);
/* Whether the view's audio is local: its top patcher isolates audio, or the owner is exclusive. */
bool toolbarAudioIsLocal(t_object *view, t_object *owner);

class ToolbarMeterSliderComponent : public ToolbarControlComponent, public juce::Timer {
public:
    static constexpr int kMeterPollMs = 33;
    ToolbarMeterSliderComponent(PatcherToolbarItemComponent &item, t_object *object);
    ~ToolbarMeterSliderComponent() override;
    void enablementChanged() override;
    void updateGainSliderPosition();
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void timerCallback() override;
    void paint(juce::Graphics &g) override;
    int getLevel(int channel) const { return levels_[channel & 1]; }
    bool isLocal() const;

private:
    void drawMeter(juce::Graphics &g, int channel, juce::Colour c1, juce::Colour c2, juce::Rectangle<int> r);
    int levels_[2] = {0, 0};
};

class ToolbarAudioPowerComponent : public ToolbarControlComponent {
public:
    ToolbarAudioPowerComponent(PatcherToolbarItemComponent &item, t_object *object);
    ~ToolbarAudioPowerComponent() override;
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    bool hasIcon() const { return icon_ != nullptr; }
    /* The colour the icon was last drawn in, and whether with the glow. */
    juce::Colour lastColour() const { return lastColour_; }
    bool lastGlowed() const { return lastGlow_; }

private:
    juce::Colour audioColour_, localAudioColour_;
    std::unique_ptr<juce::Drawable> icon_;
    juce::Colour lastColour_;
    bool lastGlow_ = false;
};

class ToolbarTransportComponent : public ToolbarControlComponent {
public:
    ToolbarTransportComponent(PatcherToolbarItemComponent &item, t_object *object);
    void mouseDown(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

private:
    juce::Colour green_;
};

/* Runs the transport object's tick: asks for a repaint and, while its time map runs, schedules
   the next tick at the next beat boundary. Answers the delay scheduled in milliseconds, or -1
   when none was (stopped, or a beat length that is not positive). */
long toolbarTransportTick(t_object *transport);

/* Registers "toolbarmeterslider", "toolbaraudiopower" and "toolbartransport". */
void registerToolbarAudioClasses();

} // namespace zov::window

#endif

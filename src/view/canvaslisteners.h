/* The canvas's listeners: the canvas shows no hover feedback itself; it tells an ordered list
   of listeners what the mouse is over, when a connection begins and ends and every phase of a
   box move or size, always from the last listener to the first. Every canvas makes five, in
   this order: help bubbles at inlets and outlets, snapping with its readouts (snapping.h),
   signal probes on cords, the cord hover highlight and the highlighted inlets, outlets and
   boxes. Each reads the canvas's hover state (mouseNearComponent, mouseNearHitCode,
   mouseNearIndex) and deletes itself when told the canvas is going. Message thread only. */
#ifndef ZOV_VIEW_CANVASLISTENERS_H
#define ZOV_VIEW_CANVASLISTENERS_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

#include "kernel/types.h"
#include "toolkit/bubble.h"

namespace zov::view {

class BoxComponent;
class PatchlineComponent;
class PatcherComponent;

class PatcherComponentListener {
public:
    virtual ~PatcherComponentListener() = default;
    virtual void freeingPatcherComponent(PatcherComponent *) {}
    virtual void mouseEnterOutletArea(PatcherComponent *) {}
    virtual void mouseExitOutletArea(PatcherComponent *) {}
    virtual void mouseEnterInletArea(PatcherComponent *) {}
    virtual void mouseExitInletArea(PatcherComponent *) {}
    virtual void mouseConnectBegin(PatcherComponent *) {}
    virtual void mouseConnectEnd(PatcherComponent *) {}
    virtual void mouseEnterBox(PatcherComponent *) {}
    virtual void mouseExitBox(PatcherComponent *) {}
    virtual void mouseMoveOverBox(PatcherComponent *) {}
    virtual void mouseDownOverBox(PatcherComponent *) {}
    virtual void mouseDragOnBox(PatcherComponent *) {}
    virtual void mouseUpOverBox(PatcherComponent *) {}
    virtual void mouseEnterLine(PatcherComponent *) {}
    virtual void mouseMoveOverLine(PatcherComponent *) {}
    virtual void mouseDownOverLine(PatcherComponent *) {}
    virtual void mouseUpOverLine(PatcherComponent *) {}
    virtual void mouseExitLine(PatcherComponent *) {}
    virtual void mouseEnterLineLocked(PatcherComponent *) {}
    virtual void mouseExitLineLocked(PatcherComponent *) {}
    virtual void moveBoxBegin(PatcherComponent *, bool /*interactive*/) {}
    virtual void movedBox(PatcherComponent *) {}
    virtual void moveBoxEnd(PatcherComponent *) {}
    virtual void sizeBoxBegin(PatcherComponent *, bool /*interactive*/) {}
    virtual void sizedBox(PatcherComponent *) {}
    virtual void sizeBoxEnd(PatcherComponent *) {}
    virtual void freeingLine(PatcherComponent *, juce::Component * /*cordComponent*/) {}
};

/* A cord's corner points as x, y pairs (its "midpoints" attribute), however many it has. */
std::vector<double> cordMidpoints(t_object *cord);

/* The five standard listeners of a canvas, in their order. */
std::vector<PatcherComponentListener *> makeStandardListeners(PatcherComponent *pc);

/* Highlights the inlet or outlet under the mouse and marks the hovered box. Command held
   while entering gives no highlight. */
class BoxIOComponentListener : public PatcherComponentListener {
public:
    void freeingPatcherComponent(PatcherComponent *) override { delete this; }
    void mouseEnterOutletArea(PatcherComponent *pc) override;
    void mouseExitOutletArea(PatcherComponent *pc) override;
    void mouseEnterInletArea(PatcherComponent *pc) override;
    void mouseExitInletArea(PatcherComponent *pc) override;
    void mouseEnterBox(PatcherComponent *pc) override;
    void mouseExitBox(PatcherComponent *pc) override;

    // A box freed while hovered is forgotten by itself.
    juce::Component::SafePointer<BoxComponent> hoveredBox;
};

/* The hovered cord's highlight and the segment cursor; the highlight outlives the mouse's exit
   by 150 ms, so it does not flicker along a thin cord, and ends at once on a box or port. */
class PatchlinePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    static constexpr int kExitDelayMs = 150;
    explicit PatchlinePatcherComponentListener(PatcherComponent *owner) : owner(owner) {}
    ~PatchlinePatcherComponentListener() override { stopTimer(); }
    void freeingPatcherComponent(PatcherComponent *) override { delete this; }
    void mouseEnterOutletArea(PatcherComponent *) override { handleMouseExitLine(); }
    void mouseEnterInletArea(PatcherComponent *) override { handleMouseExitLine(); }
    void mouseEnterBox(PatcherComponent *) override { handleMouseExitLine(); }
    void mouseEnterLine(PatcherComponent *pc) override;
    void mouseDownOverLine(PatcherComponent *) override {}
    void mouseUpOverLine(PatcherComponent *) override {}
    void mouseExitLine(PatcherComponent *pc) override;
    void freeingLine(PatcherComponent *pc, juce::Component *c) override;
    void timerCallback() override { handleMouseExitLine(); }
    void handleMouseExitLine();

    PatcherComponent *const owner;
    juce::Component::SafePointer<PatchlineComponent> hoveredCord;
};

/* The level meter under a probe's value: 12 segments of 3 dB each, the last three orange, the
   three before them yellow, and a red one past them while the signal clips (1.0 or more). */
class SignalBubbleMessageComponent : public toolkit::MyBubbleMessageComponent {
public:
    void paintExtraContent(juce::Graphics &g) override;
    /* The number of lit segments for a level (0 when none). */
    static int litSegments(double level, int segments);

    double level = 0.0;
    int segments = 12;
};

/* Probes the cord under the mouse: with the "probeenable" preference a signal cord's value in
   a bubble with a level meter, refreshed every 100 ms (its text every 300 ms); without it the
   cord draws the probe itself ("showprobe"). */
class SignalProbePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    static constexpr int kPeriodMs = 100;
    explicit SignalProbePatcherComponentListener(PatcherComponent *owner) : owner(owner) {}
    ~SignalProbePatcherComponentListener() override;
    void freeingPatcherComponent(PatcherComponent *) override { delete this; }
    void mouseEnterLine(PatcherComponent *pc) override;
    void mouseExitLine(PatcherComponent *pc) override;
    void mouseEnterLineLocked(PatcherComponent *pc) override { mouseEnterLine(pc); }
    void mouseExitLineLocked(PatcherComponent *pc) override { mouseExitLine(pc); }
    void freeingLine(PatcherComponent *pc, juce::Component *c) override;
    void timerCallback() override;
    /* The probe's value as text ("%.4f" for a number, else the atoms' text; text may be null)
       and its level (the second atom when it is a float, else 0). */
    void getProbeValue(juce::String *text, double &level);

    juce::Component::SafePointer<SignalBubbleMessageComponent> probeBubble;
    juce::Component::SafePointer<PatchlineComponent> probedCord;
    bool probeActive = false;
    PatcherComponent *const owner;
    int everyOtherTime = 0;
};

/* A hidden child of the canvas whose bubble shows the help of the inlet or outlet under the
   mouse. */
class AssistanceComponent : public juce::Component {
public:
    explicit AssistanceComponent(PatcherComponent *owner);
    ~AssistanceComponent() override;
    void show();

    PatcherComponent *const owner;
    juce::Component::SafePointer<toolkit::MyBubbleMessageComponent> bubble;
};

/* Help at inlets and outlets: after 750 ms, or 200 ms for the next port of the same box soon
   after (within 1 s for outlets, 2 s for inlets), and a hint in the clue window at once. */
class AssistancePatcherComponentListener : public PatcherComponentListener, public juce::Timer {
public:
    static constexpr int kFirstDelayMs = 750, kNextDelayMs = 200;
    /* The millisecond clock the delays read (systime_ms unless a suite gives its own). */
    static void setClock(uint32_t (*clock)());

    ~AssistancePatcherComponentListener() override;
    void freeingPatcherComponent(PatcherComponent *) override { delete this; }
    void mouseEnterOutletArea(PatcherComponent *pc) override { enterPort(pc, true); }
    void mouseExitOutletArea(PatcherComponent *) override { exitPort(); }
    void mouseEnterInletArea(PatcherComponent *pc) override { enterPort(pc, false); }
    void mouseExitInletArea(PatcherComponent *) override { exitPort(); }
    void mouseConnectBegin(PatcherComponent *) override;
    void mouseConnectEnd(PatcherComponent *) override;
    void timerCallback() override;
    void makeAssistanceComponent(PatcherComponent *pc);

    std::unique_ptr<AssistanceComponent> assistance;
    bool connecting = false;
    juce::Component::SafePointer<PatcherComponent> pendingCanvas;
    juce::Component::SafePointer<BoxComponent> lastBox;
    uint32_t lastTime = 0;

private:
    void enterPort(PatcherComponent *pc, bool outlet);
    void exitPort();
};

} // namespace zov::view

#endif

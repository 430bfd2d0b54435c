/* What the three component widgets (fader, button, rotary) share: each listens to every MIDI
   message the window distributes, picks out its own component's, lights a label for each value
   range reached, and reports a pass once every range is reached, or a skip when told to. The
   subclasses give the form, the ranges, which messages are theirs and how a value is shown.

   States: idle (dimmed) -> queued (blue, its turn) -> done (green, passed or skipped); slot_Init
   returns to idle from any state. */
#ifndef RUVO_RUVO_4417_COMPONENT_H
#define RUVO_RUVO_4417_COMPONENT_H

#include "componentrange.h"
#include "midimessage.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <vector>

class Ruvo_4417_Component : public QWidget {
    Q_OBJECT

public:
    const std::vector<ComponentRange> &getRanges() const { return ranges; }
    int getComponentNum() const { return componentNum; }

signals:
    void signal_ComponentResult(int componentNum, int result);
    void signal_Click();
    void signal_Beep();

public slots:
    void slot_ReceiveMIDI(MidiMessage midiMessage);
    void slot_Init();
    void slot_QueueComponent(int componentNum);
    void slot_Skip(int componentNum);

protected:
    Ruvo_4417_Component(QWidget *parent, int componentNum);
    /* Finds the form's overlay frame and its range labels; call once the form is built, then
       slot_Init. */
    void attachForm(int labelCount);

    /* The ranges slot_Init starts from. */
    virtual std::vector<ComponentRange> initialRanges() const = 0;
    /* Whether the message is this component's: its kind, number and channel. */
    virtual bool accepts(const juce::MidiMessage &message) const = 0;
    /* Shows the value on the form's control, where it has one. */
    virtual void showValue(int value) { (void)value; }

    int componentNum;
    bool passed = false;
    std::vector<ComponentRange> ranges;
    std::vector<QLabel *> rangeLabels;
    int queuedComponent = -1;

private:
    void showIdle();
    void showQueued();
    void showDone();

    QFrame *overlay = nullptr;
};

/* 13 ranges of ten values each, 0-9 up to 120-129: the travel of a fader or a rotary control. */
std::vector<ComponentRange> travelRanges();

#endif

/*
 * Runs the test of one component, whatever its kind. The queue's number reaches each widget, and a
 * MIDI message counts only for the widget whose number is queued. Its value marks the ranges that
 * contain it and lights their labels, and the message that fills the last open range sends the
 * pass. That signal makes the window queue the next component. ranges and rangeLabels run in
 * parallel, so index i means the same range in both.
 */
#include "ruvo_4417_component.h"

#include <QDebug>

namespace {
const char *const idleLook = "QFrame{border:none; background: rgba(20,20,20,200);}";
const char *const queuedLook = "QFrame{border:none; background: blue;}";
const char *const doneLook = "QFrame{border:none; background: rgba(0,255,0,200);}";
const char *const openLabel = "background: black;";
const char *const reachedLabel = "background: white;";
constexpr int resultPassed = 1;
constexpr int resultSkipped = 2;
} // namespace

// Value 64 falls in range 6 (60 to 69). The last range reaches past the MIDI maximum, so 120 to
// 127 fill it. The gaps between 9 and 10 and so on do not matter, as the values are whole numbers.
std::vector<ComponentRange> travelRanges()
{
    std::vector<ComponentRange> made;
    for (int i = 0; i < 13; ++i)
        made.push_back({10.0f * i, 10.0f * i + 9.0f, 0.0f});
    return made;
}

// Leaves the form and ranges to the subclass constructor: initialRanges is pure virtual and cannot
// be called from here.
Ruvo_4417_Component::Ruvo_4417_Component(QWidget *parent, int componentNum)
    : QWidget(parent), componentNum(componentNum)
{
}

// Looks the parts up by name, so the form must contain "frame" and label_0 up to label_(labelCount
// - 1). It appends to rangeLabels, so a second call would list the labels twice.
void Ruvo_4417_Component::attachForm(int labelCount)
{
    overlay = findChild<QFrame *>("frame");
    for (int i = 0; i < labelCount; ++i)
        rangeLabels.push_back(findChild<QLabel *>(QString("label_%1").arg(i)));
}

void Ruvo_4417_Component::showIdle()
{
    overlay->setStyleSheet(idleLook);
    overlay->raise();
}

// Puts the frame behind the controls, so its blue shows as a background; the idle and done looks
// lay it over them as a tint.
void Ruvo_4417_Component::showQueued()
{
    overlay->lower();
    overlay->setStyleSheet(queuedLook);
}

void Ruvo_4417_Component::showDone()
{
    overlay->setStyleSheet(doneLook);
    overlay->raise();
}

void Ruvo_4417_Component::slot_Init()
{
    passed = false;
    // Replacing the whole vector also clears the hit marks. queuedComponent keeps its old number
    // until the window queues component 0 right afterwards.
    ranges = initialRanges();
    for (QLabel *label : rangeLabels)
        label->setStyleSheet(openLabel);
    showIdle();
}

void Ruvo_4417_Component::slot_QueueComponent(int queued)
{
    // Stored even when another component is queued, because slot_ReceiveMIDI needs it to tell
    // whether this one is next.
    queuedComponent = queued;
    if (queued == componentNum)
        showQueued();
}

void Ruvo_4417_Component::slot_Skip(int skipped)
{
    if (skipped != componentNum)
        return;
    showDone();
    emit signal_ComponentResult(componentNum, resultSkipped);
}

void Ruvo_4417_Component::slot_ReceiveMIDI(MidiMessage midiMessage)
{
    // The size check protects the read of byte 2 below.
    if (passed || midiMessage.getRawDataSize() < 3 || !accepts(midiMessage))
        return;
    if (queuedComponent != componentNum) {
        // Warns of a control used one step too early: with 5 queued, moving 6 beeps, while moving
        // 7 is ignored silently.
        if (queuedComponent + 1 == componentNum) {
            qDebug() << "next comp" << componentNum << queuedComponent;
            emit signal_Beep();
        }
        return;
    }
    // Byte 2 holds the velocity of a note or the value of a controller, 0 to 127.
    const int value = midiMessage.getRawData()[2];
    const float v = static_cast<float>(value);
    for (size_t i = 0; i < ranges.size(); ++i) {
        ComponentRange &range = ranges[i];
        // A range counts once, so it clicks once. A jump from 5 to 25 marks ranges 0 and 2 of a
        // fader and leaves 10 to 19 open until a value there arrives.
        if (range.hit == 0.0f && v >= range.low && range.high >= v) {
            range.hit = 1.0f;
            emit signal_Click();
            rangeLabels[i]->setStyleSheet(reachedLabel);
        }
    }
    showValue(value);
    for (const ComponentRange &range : ranges)
        if (range.hit == 0.0f)
            return;
    // Set before the emit, so that later messages for this component are ignored and it passes
    // only once per run.
    passed = true;
    emit signal_ComponentResult(componentNum, resultPassed);
    showDone();
}

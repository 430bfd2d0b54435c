/*
 * Supplies the fader's form, ranges and controller number to the shared component logic, and
 * mirrors each value it accepts on the slider.
 */
#include "ruvo_4417_fader.h"

#include "ui_ruvo_4417_fader.h"

Ruvo_4417_Fader::Ruvo_4417_Fader(QWidget *parent, int componentNum)
    : Ruvo_4417_Component(parent, componentNum), ui(new Ui::Ruvo_4417_Fader)
{
    ui->setupUi(this);
    // Thirteen labels, one for each range travelRanges makes; slot_ReceiveMIDI indexes both with
    // the same number.
    attachForm(13);
    slot_Init();
}

Ruvo_4417_Fader::~Ruvo_4417_Fader() = default;

std::vector<ComponentRange> Ruvo_4417_Fader::initialRanges() const
{
    return travelRanges();
}

// Faders 0 to 8 take controllers 1 to 9 on any channel, just below the rotaries' 10 to 13.
bool Ruvo_4417_Fader::accepts(const juce::MidiMessage &message) const
{
    return message.isController() && message.getControllerNumber() == componentNum + 1;
}

void Ruvo_4417_Fader::showValue(int value)
{
    ui->verticalSlider->setValue(value);
}

/*
 * Supplies the rotary's form, ranges and controller number to the shared component logic, and
 * mirrors each value it accepts on the dial.
 */
#include "ruvo_4417_rotary.h"

#include "ui_ruvo_4417_rotary.h"

Ruvo_4417_Rotary::Ruvo_4417_Rotary(QWidget *parent, int componentNum)
    : Ruvo_4417_Component(parent, componentNum), ui(new Ui::Ruvo_4417_Rotary)
{
    ui->setupUi(this);
    // The count must equal the 13 ranges from travelRanges, because each range lights the label at
    // its own index.
    attachForm(13);
    slot_Init();
}

Ruvo_4417_Rotary::~Ruvo_4417_Rotary() = default;

std::vector<ComponentRange> Ruvo_4417_Rotary::initialRanges() const
{
    return travelRanges();
}

// Rotaries 40 to 43 take controllers 10 to 13 on any channel, so no message suits both a rotary
// and a fader.
bool Ruvo_4417_Rotary::accepts(const juce::MidiMessage &message) const
{
    return message.isController() && message.getControllerNumber() == componentNum - 30;
}

void Ruvo_4417_Rotary::showValue(int value)
{
    ui->dial->setValue(value);
}

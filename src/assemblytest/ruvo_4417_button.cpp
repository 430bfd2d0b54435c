/*
 * Supplies the button's form, its two ranges and its message filter to the shared component logic,
 * which does the rest of the test.
 */
#include "ruvo_4417_button.h"

#include "ui_ruvo_4417_button.h"

namespace {
// The variant's extra button sends any note on this channel.
constexpr int variantButton = 18;
// Counted from 1, as JUCE's getChannel returns 1 to 16.
constexpr int variantChannel = 2;
} // namespace

Ruvo_4417_Button::Ruvo_4417_Button(QWidget *parent, int componentNum)
    : Ruvo_4417_Component(parent, componentNum), ui(new Ui::Ruvo_4417_Button)
{
    ui->setupUi(this);
    // The label count must match the number of ranges in initialRanges: label_0 lights for the
    // release and label_1 for the full press.
    attachForm(2);
    slot_Init();
}

// Defined here, where the form's class is complete; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
Ruvo_4417_Button::~Ruvo_4417_Button() = default;

std::vector<ComponentRange> Ruvo_4417_Button::initialRanges() const
{
    // Single-value ranges: a velocity of 100 or a release velocity of 64 reaches neither. The two
    // may be reached in either order.
    return {{0.0f, 0.0f, 0.0f}, {127.0f, 127.0f, 0.0f}};
}

bool Ruvo_4417_Button::accepts(const juce::MidiMessage &message) const
{
    if (!message.isNoteOnOrOff())
        return false;
    if (componentNum == variantButton)
        return message.getChannel() == variantChannel;
    // Button 18 has no note number of its own, so the numbers after it shift by one: 9 to 17 give
    // notes 1 to 9, and 19 to 39 give notes 10 to 30.
    const int note = componentNum < variantButton ? componentNum - 8 : componentNum - 9;
    return message.getNoteNumber() == note;
}

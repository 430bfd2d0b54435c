/* The check box and slider cells. */
#include "toolkit/dataviewcells/cells.h"

namespace zov::toolkit {

CheckBoxCustomComponent::CheckBoxCustomComponent(DataViewComponent &o, long opts, t_symbol *s)
    : DataTableComponent(o, opts, s)
{
    button.setButtonText({});
    button.setWantsKeyboardFocus(false);
    // JUCE flips the button itself, already on the mouse press, and buttonStateChanged then
    // compares the new state with value.
    button.setClickingTogglesState(true);
    button.setTriggeredOnMouseDown(true);
    button.setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    button.addListener(this);
    addAndMakeVisible(button);
}

void CheckBoxCustomComponent::resized() { button.setBounds(getLocalBounds().reduced(2)); }

void CheckBoxCustomComponent::setState()
{
    // value is updated before the button, so a state callback caused by this call finds both equal
    // and writes nothing back to the owner.
    value = owner.getSectionCellIntegerValue(section, row, columnId);
    button.setToggleState(value != 0, juce::dontSendNotification);
}

bool CheckBoxCustomComponent::returnKeyPressed()
{
    button.triggerClick();
    return true;
}

// Only marks the click; buttonStateChanged clears the mark and passes the click on after any new
// value has been written.
void CheckBoxCustomComponent::buttonClicked(juce::Button *) { clicked = true; }

// Compares truth rather than numbers: a cell holding 5 with a ticked box counts as unchanged and
// keeps its 5.
void CheckBoxCustomComponent::buttonStateChanged(juce::Button *)
{
    const juce::int32 state = button.getToggleState() ? 1 : 0;
    if ((state != 0) == (value != 0) && !clicked)
        return;
    juce::Component::SafePointer<CheckBoxCustomComponent> self(this);
    juce::Component::SafePointer<DataViewComponent> view(&owner);
    void *s = section;
    const int r = row, c = columnId;
    if ((state != 0) != (value != 0)) {
        // value changes before the view is told, so a nested state callback sees no difference and
        // does not write again. The view is tested after each call because the client may delete
        // it.
        value = state;
        view->notifyBeginChange(s, r, c);
        if (view)
            view->setSectionCellIntegerValue(s, r, c, state);
        if (view)
            view->notifyEndChange(s, r, c);
    }
    if (self && view && clicked) {
        clicked = false;
        notifyClicked();
    }
}

SliderCustomComponent::SliderCustomComponent(DataViewComponent &o, long opts, t_symbol *s)
    : DataTableComponent(o, opts, s), slider(juce::Slider::LinearHorizontal,
                                            (opts & noTextBox) ? juce::Slider::NoTextBox : juce::Slider::TextBoxLeft)
{
    slider.setWantsKeyboardFocus(false);
    if (options & unitRange)
        slider.setRange(0.0, 1.0);
    slider.addListener(this);
    addAndMakeVisible(slider);
}

void SliderCustomComponent::resized() { slider.setBounds(getLocalBounds().reduced(2)); }

void SliderCustomComponent::setState()
{
    // The notification is asynchronous, so sliderValueChanged runs after this method has returned
    // and not inside it.
    slider.setValue(owner.getSectionCellDoubleValue(section, row, columnId), juce::sendNotificationAsync);
}

void SliderCustomComponent::sliderValueChanged(juce::Slider *)
{
    owner.setSectionCellDoubleValue(section, row, columnId, slider.getValue());
}

} // namespace zov::toolkit

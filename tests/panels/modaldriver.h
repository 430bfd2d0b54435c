/* What the panels' dialog suites share: a step run from the message loop once the dialog it
   waits for is the modal component, as a user's keys would arrive while its loop runs. */
#ifndef ZOV_TESTS_PANELS_MODALDRIVER_H
#define ZOV_TESTS_PANELS_MODALDRIVER_H

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zovtest {

/* Runs the step once the modal component (or a dialog window's content) is of the kind. */
template <typename Kind>
class ModalDriver : private juce::Timer {
public:
    explicit ModalDriver(std::function<void(Kind &)> step) : step_(std::move(step)) { startTimer(20); }
    ~ModalDriver() override { stopTimer(); }
    bool ran() const { return ran_; }

private:
    void timerCallback() override
    {
        juce::Component *modal = juce::Component::getCurrentlyModalComponent();
        Kind *found = dynamic_cast<Kind *>(modal);
        if (!found)
            if (auto *window = dynamic_cast<juce::DialogWindow *>(modal))
                found = dynamic_cast<Kind *>(window->getContentComponent());
        if (!found || ran_)
            return;
        ran_ = true;
        stopTimer();
        step_(*found);
    }

    std::function<void(Kind &)> step_;
    bool ran_ = false;
};

} // namespace zovtest

#endif

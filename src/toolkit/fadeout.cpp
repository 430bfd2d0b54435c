/*
 * Hides a component at once, after handing its fade to the animator while it is still showing.
 */
#include "toolkit/fadeout.h"

namespace zov::toolkit {

void fadeOutWhereShown(juce::ComponentAnimator &animator, juce::Component &c, int milliseconds)
{
    if (milliseconds > 0 && c.isShowing() &&
        juce::Desktop::getInstance().getDisplays().getDisplayForRect(c.getScreenBounds()) != nullptr)
        animator.fadeOut(&c, milliseconds);
    c.setVisible(false);
}

} // namespace zov::toolkit

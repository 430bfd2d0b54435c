/*
 * Finds the component whose tip should show and switches the toolkit's tooltip window between its
 * delayed behaviour and tracking. The search takes the frontmost eligible desktop window under the
 * mouse and descends through its children, with the hit-test switch held on meanwhile. The first
 * window constructed is shared through a static pointer until it is destroyed.
 */
#include "toolkit/trackingtooltipwindow.h"

#include "toolkit/lookandfeel.h"
#include "toolkit/toolkitlife.h"

namespace zov::toolkit {

namespace {

/* Guard: the message thread alone. */
TrackingTooltipWindow::HitTestModeSwitch g_tipHitTestSwitch = nullptr;
// Set by the first window constructed and cleared by that window's destructor alone; a second
// window alive at that time does not take its place.
TrackingTooltipWindow *g_tipWindow = nullptr;

// Searches children from the last, which JUCE draws in front, down to the first, and tries the
// component itself only when no child answers. A hidden component, or one whose bounds miss the
// point, rules out its whole subtree.
juce::Component *deepestWithTip(juce::Component *c, juce::Point<int> local)
{
    if (!c->isVisible() || !c->getLocalBounds().contains(local))
        return nullptr;
    for (int i = c->getNumChildComponents(); --i >= 0;) {
        juce::Component *child = c->getChildComponent(i);
        if (juce::Component *found = deepestWithTip(child, child->getLocalPoint(c, local)))
            return found;
    }
    // Null here sends the search on to the next sibling behind, and after the last one to the
    // parent.
    return c->hitTest(local.x, local.y) && TrackingTooltipWindow::HasTooltip(c) ? c : nullptr;
}

} // namespace

TrackingTooltipWindow::TrackingTooltipWindow(juce::Component *parent, int delayMilliseconds)
    : juce::TooltipWindow(parent, delayMilliseconds)
{
    if (ZovLookAndFeel *look = zov::toolkit::lookAndFeel())
        setLookAndFeel(look);
    if (!g_tipWindow)
        g_tipWindow = this;
}

TrackingTooltipWindow::~TrackingTooltipWindow()
{
    if (g_tipWindow == this)
        g_tipWindow = nullptr;
    // JUCE expects a component to let go of its look and feel before its destruction ends.
    setLookAndFeel(nullptr);
}

TrackingTooltipWindow *TrackingTooltipWindow::instance() { return g_tipWindow; }
void TrackingTooltipWindow::setHitTestModeSwitch(HitTestModeSwitch s) { g_tipHitTestSwitch = s; }

void TrackingTooltipWindow::startTracking()
{
    if (isVisible())
        hideTip();
    tracking = true;
}

void TrackingTooltipWindow::stopTracking()
{
    if (isVisible())
        hideTip();
    tracking = false;
}

void TrackingTooltipWindow::trackMouse(juce::Component *c)
{
    auto *client = dynamic_cast<juce::TooltipClient *>(c);
    if (!client)
        return;
    const juce::String tip = client->getTooltip();
    if (tip.isEmpty())
        return;
    displayTip(juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt(), tip);
    repaint();
}

bool TrackingTooltipWindow::HasTooltip(juce::Component *c)
{
    auto *client = dynamic_cast<juce::TooltipClient *>(c);
    return client && client->getTooltip().isNotEmpty();
}

juce::Component *TrackingTooltipWindow::findComponentWithTipAt(juce::Point<int> screenPosition)
{
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component *top = desktop.getComponent(i);
        if (!top || !top->isVisible() || !top->getScreenBounds().contains(screenPosition))
            continue;
        // The tip itself (shown at the mouse) and other windows the mouse goes through.
        if (const juce::ComponentPeer *peer = top->getPeer();
            peer && (peer->getStyleFlags() & juce::ComponentPeer::windowIgnoresMouseClicks))
            continue;
        // The search ends at this window even if it yields null, so a tip in a window covered by
        // it does not show through.
        return deepestWithTip(top, top->getLocalPoint(nullptr, screenPosition));
    }
    return nullptr;
}

juce::Component *TrackingTooltipWindow::getTooltipComponent()
{
    const juce::MouseInputSource mouse = juce::Desktop::getInstance().getMainMouseSource();
    if (mouse.isTouch())
        return nullptr;
    // Touch input has already returned, so the switch goes on only when the search runs. A return
    // added between the two calls would leave it on.
    if (g_tipHitTestSwitch)
        g_tipHitTestSwitch(true);
    juce::Component *found = findComponentWithTipAt(mouse.getScreenPosition().roundToInt());
    if (g_tipHitTestSwitch)
        g_tipHitTestSwitch(false);
    return found;
}

} // namespace zov::toolkit

/* The system colour panel on this platform: a floating utility window with a colour selector
   (swatches and alpha). The user's changes go to the receiver as they happen, dragging
   included; a colour set by the program is shown quietly, so it never comes back as a
   change. */
#include "toolkit/colourboxes/systemcolourpanel.h"

#include "kernel/symbols.h"
#include "object/objects.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"

namespace {

class ColourPanelWindow;
ColourPanelWindow *g_window = nullptr; // main thread only
t_object *g_receiver = nullptr;

/* Deleted with the toolkit's other windows when it shuts down, never after it. */
class ColourPanelWindow : public juce::DocumentWindow, public juce::DeletedAtShutdown, private juce::ChangeListener {
public:
    ColourPanelWindow()
        : juce::DocumentWindow("Colors", juce::Colour::greyLevel(0.9f), juce::DocumentWindow::closeButton, true)
    {
        selector.setEmbedded(true);
        setUsingNativeTitleBar(true);
        setAlwaysOnTop(true);
        setContentNonOwned(&selector, true);
        selector.addChangeListener(this);
        centreWithSize(getWidth(), getHeight());
    }
    ~ColourPanelWindow() override
    {
        selector.removeChangeListener(this);
        g_window = nullptr;
    }

    void closeButtonPressed() override
    {
        setVisible(false);
        if (t_object *r = receiver)
            object_method(r, gensym("panelclosing"));
    }

    zov::toolkitboxes::ColourSelectorWithSwatches selector{1 | 2 | 4 | 8 | 16, 4, 7};
    t_object *receiver = nullptr;

private:
    void changeListenerCallback(juce::ChangeBroadcaster *) override
    {
        t_jrgba c = zov::toolkitboxes::toJrgba(selector.getCurrentColour());
        if (receiver)
            object_method(receiver, gensym("colorchanged"), &c);
    }
};

} // namespace

namespace zov::toolkitboxes {

juce::Component *systemColourPanelSelector() { return g_window ? &g_window->selector : nullptr; }

void closeSystemColourPanel()
{
    if (g_window && g_window->isVisible())
        g_window->closeButtonPressed();
}

} // namespace zov::toolkitboxes

extern "C" {

void cocoa_utils_colorpanel_init(t_object *receiver)
{
    g_receiver = receiver;
    if (g_window)
        g_window->receiver = receiver;
}

void cocoa_utils_colorpanel_show(t_jrgba *colour, long showalpha)
{
    if (!g_window) {
        // Alpha is always offered; showalpha 0 keeps the colour opaque instead.
        g_window = new ColourPanelWindow();
    }
    g_window->receiver = g_receiver;
    if (colour) {
        juce::Colour c = zov::toolkitboxes::toColour(*colour);
        g_window->selector.setCurrentColour(showalpha ? c : c.withAlpha(static_cast<juce::uint8>(255)), true);
    }
    g_window->setVisible(true);
    g_window->toFront(true);
}

void cocoa_utils_colorpanel_setcolor(t_jrgba *colour)
{
    if (!g_window || !colour)
        return;
    g_window->selector.setCurrentColour(zov::toolkitboxes::toColour(*colour), true);
}

} // extern "C"

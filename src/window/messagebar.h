/* The yellow bar that shows a patcher's first error record under the window's top toolbar:
   the class of the object in error, the text, an optional link, an optional "Don't show again"
   box and a round close button. Clicks go to listeners (the frame). Main thread only. */
#ifndef ZOV_WINDOW_MESSAGEBAR_H
#define ZOV_WINDOW_MESSAGEBAR_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "data/dictionary.h"
#include "kernel/types.h"

namespace zov::window {

class MessageBarComponent;

class MessageBarComponentListener {
public:
    virtual void messageBarClicked(MessageBarComponent *bar) = 0;
    virtual void messageBarClearButtonClicked(MessageBarComponent *bar) = 0;
    virtual void messageBarLinkButtonClicked(MessageBarComponent *bar, juce::Button *button) = 0;
    virtual ~MessageBarComponentListener() = default;
};

/* The small check box with a label the bar (and a toolbar item, a data-view cell) uses. */
class CheckBoxToggleButton : public juce::ToggleButton {
public:
    explicit CheckBoxToggleButton(const juce::String &text) : juce::ToggleButton(text) {}
    void setFont(const juce::Font &font) { font_ = font; }
    const juce::Font &getFont() const { return font_; }
    void paintButton(juce::Graphics &g, bool highlighted, bool down) override;

private:
    juce::Font font_{14.0f};
};

/* Opens only http and https addresses, through the program's launcher; any other link does
   nothing by itself (the bar's listener still hears the click). */
class ZovHyperlinkButton : public juce::HyperlinkButton {
public:
    ZovHyperlinkButton(const juce::String &text, const juce::URL &url) : juce::HyperlinkButton(text, url) {}
    void clicked() override;
    /* Whether clicked() hands the address to the launcher. */
    static bool opensInBrowser(const juce::URL &url);
};

/* How a link is opened (the application's launcher: an argument vector, no shell). */
using AddressOpener = int (*)(const char *address);
void setAddressOpener(AddressOpener opener);
/* The simple-preferences dictionary the "Don't show again" keys live in. */
using SimplePrefs = t_dictionary *(*)();
void setSimplePrefs(SimplePrefs prefs);
t_dictionary *simplePrefs();

class MessageBarComponent : public juce::Component, public juce::TooltipClient, public juce::Button::Listener {
public:
    static constexpr int kHeight = 26;
    MessageBarComponent();
    ~MessageBarComponent() override;

    void addListener(MessageBarComponentListener *l);
    void removeListener(MessageBarComponentListener *l);
    /* True when the bar has nothing to show (empty message, or a key ticked "Don't show again"). */
    bool setMessage(const juce::String &prefix, const juce::String &message, const juce::String &linkText,
                    const juce::String &hyperlink, t_symbol *dontShowKey, const juce::String &checkBoxLabel = {});
    void setDontShowAgain(t_symbol *key, const juce::String &label);
    void addHyperLink(const juce::String &text, const juce::String &url);
    void removeHyperLink();
    int prefixWidth() const;
    int hyperLinkWidth() const;

    const juce::String &getPrefix() const { return prefix_; }
    const juce::String &getMessage() const { return message_; }
    ZovHyperlinkButton *getLinkButton() const { return link_.get(); }
    CheckBoxToggleButton *getCheckBox() const { return checkBox_.get(); }
    t_symbol *getDontShowKey() const { return key_; }
    const juce::Font &getFont() const { return font_; }

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void resized() override;
    juce::String getTooltip() override { return {}; }
    void buttonClicked(juce::Button *b) override;

private:
    int closeTop() const { return getHeight() / 2 - 6; }
    bool inCloseSquare(juce::Point<int> p) const { return p.x >= getWidth() - getHeight(); }

    juce::Array<MessageBarComponentListener *> listeners_;
    juce::String prefix_, message_;
    juce::Font font_;
    bool pressed_ = false, inside_ = false;
    std::unique_ptr<juce::URL> url_;
    std::unique_ptr<ZovHyperlinkButton> link_;
    std::unique_ptr<CheckBoxToggleButton> checkBox_;
    t_symbol *key_ = nullptr;
};

} // namespace zov::window

#endif

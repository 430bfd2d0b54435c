/*
 * Lays out and paints a one-line message with its link, tick box and close button, and turns
 * clicks into listener calls. setMessage is the entry: it looks the key up in the preferences,
 * then either clears the bar's buttons and reports that there is nothing to show, or builds them
 * and lays them out. Ticking the box writes the same key back, so the choice takes effect at the
 * next setMessage. The close button is no component but is drawn and tracked here, through a
 * pressed and an inside flag shared by the mouse handlers, paint and resized.
 */
#include "window/messagebar.h"

#include <algorithm>
#include <cmath>

#include "data/dictionary.h"
#include "kernel/symbols.h"
#include "zov/translationlookup.h"
#include "toolkit/dataview/sectionedtable.h"

namespace zov::window {

namespace {

// Both hooks are null until set from outside; until then links open nothing, keys read as not
// ticked and ticks are not stored.
AddressOpener g_opener = nullptr;
SimplePrefs g_simplePrefs = nullptr;

/* The bar's buttons leave the keyboard where it was (the canvas): a focused button deleted with
   the next message would leave the window's keys to nothing. */
void keepKeyboardOff(juce::Button &b)
{
    b.setWantsKeyboardFocus(false);
    b.setMouseClickGrabsKeyboardFocus(false);
}

const juce::Colour kBarTop(255, 242, 182), kBarBottom(250, 231, 147), kBarLine(182, 186, 192);

} // namespace

void setAddressOpener(AddressOpener opener) { g_opener = opener; }
void setSimplePrefs(SimplePrefs prefs) { g_simplePrefs = prefs; }
t_dictionary *simplePrefs() { return g_simplePrefs ? g_simplePrefs() : nullptr; }

void CheckBoxToggleButton::paintButton(juce::Graphics &g, bool, bool)
{
    juce::Colour colour = findColour(juce::ToggleButton::textColourId);
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.5f);
    g.setColour(colour);
    // With a font of height 14 in a bar 26 high the box is 11 wide at y 7, spanning x 4 to 15. The
    // cross keeps 3 pixels inside it, x 7 to 12 and y 10 to 15, and the label starts at 21.
    const int s = static_cast<int>(font_.getHeight() - 3.0f);
    const int y = (getHeight() - s) / 2;
    g.drawRect(4, y, s, s, 1);
    if (getToggleState()) {
        g.drawLine(7.0f, float(y + 3), float(s + 1), float(y + s - 3), 2.0f);
        g.drawLine(7.0f, float(y + s - 3), float(s + 1), float(y + 3), 2.0f);
    }
    g.setFont(font_);
    const int x = static_cast<int>(font_.getHeight()) + 7;
    g.drawText(getButtonText(), x, 0, getWidth() - 8 - s, getHeight(), juce::Justification::centredLeft, true);
}

bool ZovHyperlinkButton::opensInBrowser(const juce::URL &url)
{
    const juce::String address = url.toString(false);
    const juce::String scheme = address.upToFirstOccurrenceOf(":", false, false).toLowerCase();
    // The colon is tested apart because the text before a missing colon is the whole string: a
    // bare "http" would pass as a scheme. Case does not matter, so "HTTPS:" counts as https.
    return address.containsChar(':') && (scheme == "http" || scheme == "https");
}

void ZovHyperlinkButton::clicked()
{
    // The base class's clicked() is not called, since it would launch the address itself and
    // bypass the scheme test. The opener gets a pointer it must not keep after the call.
    const juce::URL url = getURL();
    if (opensInBrowser(url) && g_opener)
        g_opener(url.toString(false).toRawUTF8());
}

MessageBarComponent::MessageBarComponent() : font_(zov::toolkit::systemFontName(), 14.0f, juce::Font::plain)
{
    setBounds(0, 0, 0, kHeight);
}

MessageBarComponent::~MessageBarComponent()
{
    removeHyperLink();
    checkBox_.reset();
}

void MessageBarComponent::addListener(MessageBarComponentListener *l) { listeners_.addIfNotAlreadyThere(l); }
void MessageBarComponent::removeListener(MessageBarComponentListener *l) { listeners_.removeAllInstancesOf(l); }

bool MessageBarComponent::setMessage(const juce::String &prefix, const juce::String &message,
                                     const juce::String &linkText, const juce::String &hyperlink, t_symbol *key,
                                     const juce::String &label)
{
    prefix_ = prefix;
    message_ = message;
    bool suppressed = false;
    if (key && key != zov::sym("")) {
        // A key missing from the dictionary reads as 0, so a message is shown until its box has
        // been ticked.
        t_atom_long value = 0;
        if (t_dictionary *prefs = simplePrefs())
            dictionary_getdeflong(prefs, key, &value, 0);
        suppressed = value != 0;
    }
    // The new prefix and message are already stored at this point, so the getters return them even
    // when the bar reports nothing to show.
    if (message_.isEmpty() || suppressed) {
        removeHyperLink();
        key_ = nullptr;
        checkBox_.reset();
        repaint();
        return true;
    }
    setDontShowAgain(key, label);
    if (linkText.isEmpty() && hyperlink.isEmpty())
        removeHyperLink();
    else
        addHyperLink(linkText, hyperlink);
    // New text moves the box and widens or narrows the link while the bar's own size stays the
    // same, so the toolkit would not call this by itself.
    resized();
    repaint();
    return false;
}

void MessageBarComponent::setDontShowAgain(t_symbol *key, const juce::String &label)
{
    key_ = key && key != zov::sym("") ? key : nullptr;
    if (!key_) {
        checkBox_.reset();
        return;
    }
    if (checkBox_)
        return;
    checkBox_ = std::make_unique<CheckBoxToggleButton>(
        label.isNotEmpty() ? label : juce::String::fromUTF8(str_tr("Don't show again")));
    checkBox_->setFont(font_);
    checkBox_->setColour(juce::ToggleButton::textColourId, juce::Colours::grey);
    checkBox_->addListener(this);
    keepKeyboardOff(*checkBox_);
    addAndMakeVisible(*checkBox_);
    resized();
}

void MessageBarComponent::addHyperLink(const juce::String &text, const juce::String &url)
{
    removeHyperLink();
    url_ = std::make_unique<juce::URL>(url);
    link_ = std::make_unique<ZovHyperlinkButton>(text, *url_);
    link_->setFont(font_.withStyle(juce::Font::underlined), false, juce::Justification::centred);
    link_->addListener(this);
    keepKeyboardOff(*link_);
    addAndMakeVisible(*link_);
    resized();
}

void MessageBarComponent::removeHyperLink()
{
    if (link_)
        link_->removeListener(this);
    link_.reset();
    url_.reset();
}

int MessageBarComponent::prefixWidth() const
{
    return font_.getStringWidth(prefix_) + font_.getStringWidth(":");
}

int MessageBarComponent::hyperLinkWidth() const
{
    int w = font_.getStringWidth(message_);
    if (prefix_.isNotEmpty())
        w += prefixWidth();
    // Starting at x 16, the link ends at least 20 pixels before the right edge, just left of the
    // close circle: in a bar 400 wide it stops at 380 and the circle begins at 381. Below a width
    // of 36 the result is negative, which resized() turns into 0.
    return std::min(w, getWidth() - 36);
}

void MessageBarComponent::paint(juce::Graphics &g)
{
    const float h = float(getHeight());
    g.setGradientFill(juce::ColourGradient(kBarTop, 0.0f, 0.0f, kBarBottom, 0.0f, h, false));
    g.fillAll();
    g.setColour(juce::Colours::black);
    int messageX = 16;
    if (prefix_.isNotEmpty()) {
        const juce::Font underlined = font_.withStyle(juce::Font::underlined);
        g.setFont(underlined);
        g.drawText(prefix_, 10, 0, getWidth() - getHeight(), getHeight(), juce::Justification::centredLeft, true);
        g.setFont(font_);
        g.drawText(":", 10 + underlined.getStringWidth(prefix_), 0, 100, getHeight(),
                   juce::Justification::centredLeft, false);
        messageX = prefixWidth() + 16;
    }
    g.setFont(font_);
    // With a prefix the text area ends 22 pixels before the right edge, 3 short of the circle;
    // longer text gets an ellipsis.
    g.drawText(message_, messageX, 0, getWidth() - 38 - prefixWidth(), getHeight(), juce::Justification::centredLeft,
               true);
    const int shift = pressed_ && inside_ ? 1 : 0;
    const int t = closeTop() + shift;
    // At height 26 closeTop() is 7, so the circle of 12 lies 7 pixels from the top and from the
    // right edge. While held down it moves one pixel right and down.
    const int l = getWidth() - (closeTop() + 12) + shift;
    g.setColour(juce::Colours::grey);
    g.fillEllipse(float(l), float(t), 12.0f, 12.0f);
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.drawLine(float(l + 3), float(t + 3), float(l + 9), float(t + 9), 1.5f);
    g.drawLine(float(l + 3), float(t + 9), float(l + 9), float(t + 3), 1.5f);
    g.setColour(kBarLine);
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

void MessageBarComponent::resized()
{
    if (checkBox_) {
        // The same height plus 7 is where paintButton starts the label, so the two must change
        // together.
        const int w = static_cast<int>(font_.getHeight()) + 7 + font_.getStringWidth(checkBox_->getButtonText());
        const int closeRight = closeTop() + 12 + (pressed_ && inside_ ? 1 : 0);
        checkBox_->setBounds(getWidth() - closeRight - 12 - w, 0, w, getHeight());
        // The box gives way to the message. With a prefix of 50, a message of 200 and a box of 130
        // the bar must be wider than 428; a hidden box is kept and returns when the bar widens.
        checkBox_->setVisible(getWidth() > prefixWidth() + font_.getStringWidth(message_) + 12 + w + 36);
    }
    // The link lies over the prefix and message, its text centred there: it stays inside the bar.
    if (link_)
        link_->setBounds(16, 0, std::max(0, hyperLinkWidth()), getHeight());
}

void MessageBarComponent::mouseDown(const juce::MouseEvent &e)
{
    // The whole right end, as wide as the bar is high, counts as the close button, not just the
    // circle. Nothing is closed until the button is released.
    if (inCloseSquare(e.getPosition())) {
        pressed_ = inside_ = true;
        repaint();
        return;
    }
    // Walking backwards and testing the index again lets a listener remove itself or others during
    // its call.
    for (int i = listeners_.size(); --i >= 0;)
        if (i < listeners_.size())
            listeners_[i]->messageBarClicked(this);
}

void MessageBarComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (!pressed_)
        return;
    const juce::Point<int> p = e.getPosition();
    // inCloseSquare() looks only at the left limit, but a drag can leave the bar, so the other
    // three sides are tested here.
    const bool now = inCloseSquare(p) && p.y >= 0 && p.y < getHeight() && p.x < getWidth();
    if (now != inside_) {
        inside_ = now;
        repaint();
    }
}

void MessageBarComponent::mouseUp(const juce::MouseEvent &)
{
    if (!pressed_)
        return;
    const bool clear = inside_;
    // The flags are cleared before the listeners are called, because a listener may delete the
    // bar. For the same reason the loop tests the safe pointer before it touches the list again.
    pressed_ = inside_ = false;
    repaint();
    if (clear) {
        juce::Component::SafePointer<MessageBarComponent> alive(this);
        for (int i = listeners_.size(); --i >= 0 && alive;)
            if (i < listeners_.size())
                listeners_[i]->messageBarClearButtonClicked(this);
    }
}

void MessageBarComponent::buttonClicked(juce::Button *b)
{
    if (b == checkBox_.get()) {
        if (key_)
            if (t_dictionary *prefs = simplePrefs())
                dictionary_appendlong(prefs, key_, checkBox_->getToggleState() ? 1 : 0);
        return;
    }
    if (link_ && b == link_.get()) {
        juce::Component::SafePointer<MessageBarComponent> alive(this);
        for (int i = listeners_.size(); --i >= 0 && alive;)
            if (i < listeners_.size())
                listeners_[i]->messageBarLinkButtonClicked(this, b);
    }
}

} // namespace zov::window

/* JColourSelector: layout, painting and the colour kept in step across its parts. The colour
   is the truth; h, s and v follow it, except while the user drags in the field or the strip,
   where they lead (a grey has no hue of its own, and the drag must keep the one shown). */
#include "toolkit/colour/colourselector.h"

#include "toolkit/colour/colourparts.h"

namespace zov::toolkit {

namespace {

// Holds the mode in memory until setDisplayModeStore supplies another place for it.
int fallbackMode = 2;
DisplayModeStore g_modeStore{[] { return fallbackMode; }, [](int m) { fallbackMode = m; }};
juce::String &systemFontName()
{
    static juce::String name("Lato Regular");
    return name;
}


// Keys for translation, in the channel order that update and sliderValueChanged rely on.
const char *const kSliderNames[4] = {"red", "green", "blue", "alpha"};

} // namespace

void setDisplayModeStore(const DisplayModeStore &store)
{
    // A store lacking either function is ignored and the former one stays. A selector reads the
    // mode once, in its constructor, so the store has to be set before that to affect it.
    if (store.get && store.set)
        g_modeStore = store;
}

// Text buttons copy their font when built, so a later change reaches only new ones; the labels and
// swatch numbers ask again at each paint.
void JColourSelector::setSystemFontName(const juce::String &name) { systemFontName() = name; }

juce::Font JColourSelector::systemFont(float size, int styleFlags)
{
    return juce::Font(systemFontName(), size, styleFlags);
}

JColourSelector::JColourSelector(int flags_, int edgeGap_, int fieldGap)
    : colour(juce::Colours::white), flags(flags_), edgeGap(edgeGap_)
{
    if (flags & showSliders) {
        for (int i = 0; i < 4; ++i) {
            sliders[i] = new JColourComponentSlider(*this, TRANS(kSliderNames[i]));
            addAndMakeVisible(sliders[i]);
            sliders[i]->addListener(this);
        }
        // The alpha slider exists even when hidden, so code that finds sliders[0] may use all
        // four.
        sliders[3]->setVisible((flags & showAlphaChannel) != 0);
    }
    if (flags & showColourspace) {
        // The parts keep references to h, s and v, so the values set further down reach them
        // without being passed again.
        colourSpace = new JColourSpaceView(*this, h, s, v, fieldGap);
        hueSelector = new JHueSelectorComp(*this, h, s, v, fieldGap);
        addAndMakeVisible(colourSpace);
        addAndMakeVisible(hueSelector);
    }
    displayMode = g_modeStore.get();
    if (flags & showButtons) {
        const juce::String labels[6] = {"0-255", "0-1", "hex", TRANS("store"), TRANS("load"), TRANS("save")};
        for (int i = 0; i < 6; ++i) {
            // The id is the array index plus one, and for the first three also the display mode.
            // Those and "store" toggle; "load" and "save" are plain clicks.
            buttons[i] = new ColourTextButton(i + 1, labels[i]);
            buttons[i]->setClickingTogglesState(i < 4);
            addAndMakeVisible(buttons[i]);
            buttons[i]->addListener(this);
        }
        // The synchronous notification runs buttonClicked, which passes the mode to setDisplayMode
        // and so refreshes the slider texts. The listeners must therefore be attached already.
        if (displayMode >= 1 && displayMode <= 3)
            buttons[displayMode - 1]->setToggleState(true, juce::sendNotificationSync);
    }
    if (flags & showColourAtTop) {
        display = new ColourDisplayComp(*this);
        addAndMakeVisible(display);
    }
    h = colour.getHue();
    s = colour.getSaturation();
    v = colour.getBrightness();
    update();
}

JColourSelector::~JColourSelector()
{
    // Delivers a change still waiting in the queue, which would otherwise be lost with the
    // selector.
    dispatchPendingMessages();
    // Emptied first, so that the list keeps no pointer to a deleted child.
    swatchComponents.clear();
    deleteAllChildren();
}

juce::Colour JColourSelector::getCurrentColour() const
{
    return (flags & showAlphaChannel) ? colour : colour.withAlpha(static_cast<juce::uint8>(255));
}

void JColourSelector::setCurrentColour(juce::Colour c, bool quietly)
{
    // Done before the comparison, so without an alpha channel a colour that differs only in alpha
    // counts as unchanged.
    if (!(flags & showAlphaChannel))
        c = c.withAlpha(static_cast<juce::uint8>(255));
    // Ends the round trip from update through the sliders and back. It also keeps h, s and v as
    // they are, so the echo of a drag in a grey does not reset the hue.
    if (c == colour)
        return;
    colour = c;
    h = colour.getHue();
    s = colour.getSaturation();
    v = colour.getBrightness();
    // Holds for one update only, which clears it again.
    quiet = quietly;
    update();
}

void JColourSelector::rebuildFromHSV()
{
    // h, s and v are not read back from the rounded 8-bit colour, so dragging down to black and up
    // again keeps hue and saturation.
    colour = juce::Colour(h, s, v, colour.getFloatAlpha());
    if (!(flags & showAlphaChannel))
        colour = colour.withAlpha(static_cast<juce::uint8>(255));
}

void JColourSelector::setHue(float newHue)
{
    // Clamped before comparing, so moving on past the end of the strip (1.2, then 1.3) sends
    // nothing more once h is 1.
    newHue = clampUnit(newHue);
    if (newHue == h)
        return;
    h = newHue;
    rebuildFromHSV();
    update();
}

void JColourSelector::setSV(float newS, float newV)
{
    newS = clampUnit(newS);
    newV = clampUnit(newV);
    if (newS == s && newV == v)
        return;
    s = newS;
    v = newV;
    rebuildFromHSV();
    update();
}

void JColourSelector::setDisplayMode(int mode)
{
    // Out of range modes go to the nearest valid one: 0 becomes 1 and 7 becomes 3. The clamped
    // mode is what gets stored.
    displayMode = mode < 1 ? 1 : (mode > 3 ? 3 : mode);
    g_modeStore.set(displayMode);
    for (auto *slider : sliders)
        if (slider)
            slider->updateText();
}

void JColourSelector::update()
{
    if (sliders[0]) {
        // Asynchronous, so that sliderValueChanged runs after all four sliders are set. A
        // synchronous call after the first would build a colour from the new red and the old green
        // and blue.
        sliders[0]->setValue(colour.getRed(), juce::sendNotificationAsync);
        sliders[1]->setValue(colour.getGreen(), juce::sendNotificationAsync);
        sliders[2]->setValue(colour.getBlue(), juce::sendNotificationAsync);
        sliders[3]->setValue(colour.getAlpha(), juce::sendNotificationAsync);
    }
    // The field and the strip are created together, so one check covers both.
    if (colourSpace) {
        colourSpace->updateIfNeeded();
        colourSpace->updateMarker();
        hueSelector->updateMarker();
    }
    if (flags & showColourAtTop)
        repaint(0, edgeGap, getWidth(), topBand - edgeGap);
    if (quiet) {
        quiet = false;
        return;
    }
    sendChangeMessage();
}

// Bands are reserved from the bottom up and the colour field takes the height left over. With H =
// 300, e = 4, all parts, alpha and 16 swatches: top 38, swatches 52, sliders 90, buttons 24, which
// leaves 300 - 38 - 166 - 4 = 92 for the field.
void JColourSelector::resized()
{
    const int W = getWidth(), H = getHeight(), e = edgeGap;
    const int n = getNumSwatches();
    const int k = (flags & showAlphaChannel) ? 4 : 3;
    // Eight swatches to a row, rounded up: 9 swatches take two rows.
    const int swatchBand = n > 0 ? 22 * ((n + 7) / 8) + 2 * e : 0;
    const int sliderBand = (flags & showSliders) ? juce::jmin(22 * k + e, juce::roundToInt(0.3 * H)) : 0;
    const int buttonBand = (flags & showButtons) ? e + 20 : 0;
    // Kept as a member because update repaints this band when the colour changes.
    topBand = (flags & showColourAtTop) ? juce::jmin(2 * e + 30, juce::roundToInt(0.2 * H)) : e;

    int y = topBand;
    if (colourSpace) {
        const int hueWidth = juce::jmin(juce::roundToInt(0.15 * W), 50);
        colourSpace->setBounds(e, topBand, W - e - 4 - hueWidth, H - topBand - swatchBand - sliderBand - buttonBand - e);
        const int hx = colourSpace->getRight() + 4;
        hueSelector->setBounds(hx, topBand, W - hx - e, colourSpace->getHeight());
        y = H - (swatchBand + sliderBand + buttonBand) - e;
    }
    if (sliders[0]) {
        const int step = juce::jmax(4, sliderBand / k);
        for (auto *slider : sliders) {
            slider->setBounds(juce::roundToInt(0.2 * W), y, juce::roundToInt(0.72 * W), step - 2);
            y += step;
        }
    }
    if (buttons[0]) {
        y += e;
        const int xs[6] = {2 * e, 2 * e + 50, 2 * e + 90, W - 150 - 2 * e, W - 100 - 2 * e, W - 50 - 2 * e};
        const int ws[6] = {47, 37, 37, 47, 47, 47};
        for (int i = 0; i < 6; ++i)
            buttons[i]->setBounds(xs[i], y, ws[i], 20);
        y += buttonBand;
    }
    if (display)
        display->setBounds(2 * e, 2 * e, W - 4 * e, topBand - 4 * e);
    if (n <= 0)
        return;
    y += e;
    // A swatch's index is fixed when it is built, so a different count rebuilds the whole set;
    // otherwise the components are only moved.
    if (swatchComponents.size() != n) {
        for (int i = swatchComponents.size(); --i >= 0;)
            delete swatchComponents.removeAndReturn(i);
        for (int i = 0; i < n; ++i) {
            auto *sc = new SwatchComponent(*this, i);
            swatchComponents.add(sc);
            addAndMakeVisible(sc);
        }
    }
    // Eight columns between margins of 8: W = 300 gives a pitch of 35 and swatches 31 wide.
    const int c = (W - 16) / 8;
    int x = 8;
    for (int i = 0; i < n; ++i) {
        swatchComponents[i]->setBounds(x + 2, y + 2, c - 4, 18);
        x += c;
        if ((i + 1) % 8 == 0) {
            x = 8;
            y += 22;
        }
    }
}

void JColourSelector::paint(juce::Graphics &g)
{
    g.fillAll(juce::Colour::greyLevel(0.9f));
    if (flags & showSliders) {
        g.setColour(juce::Colours::black);
        g.setFont(systemFont(11.0f, juce::Font::plain));
        for (auto *slider : sliders)
            if (slider->isVisible())
                g.drawText(slider->getName() + ":", 0, slider->getY(), slider->getX() - 8, slider->getHeight(),
                           juce::Justification::centredRight, true);
    }
    // An embedded selector has no frame and, in mouseDrag, cannot be moved.
    if (!embedded) {
        g.setColour(juce::Colours::black);
        g.drawRect(getLocalBounds(), 1);
    }
}

void JColourSelector::sliderValueChanged(juce::Slider *)
{
    if (!sliders[0])
        return;
    auto byte = [](JColourComponentSlider *sl) {
        return static_cast<juce::uint8>(static_cast<int>(sl->getValue()) % 256);
    };
    // Whichever slider moved, the colour is rebuilt from all four. This also sets h, s and v anew,
    // unless the colour is unchanged.
    setCurrentColour(juce::Colour(byte(sliders[0]), byte(sliders[1]), byte(sliders[2]), byte(sliders[3])), false);
}

void JColourSelector::swatchPressed(int index)
{
    // Store mode lasts for one press: it is switched off, with its button, before the colour is
    // written. Outside it, a press makes the swatch's colour current.
    if (storeMode) {
        storeMode = false;
        if (buttons[storeButton - 1])
            buttons[storeButton - 1]->setToggleState(false, juce::sendNotificationSync);
        setSwatchColour(index, getCurrentColour());
        if (index >= 0 && index < swatchComponents.size())
            swatchComponents[index]->repaint();
        repaint();
        return;
    }
    setCurrentColour(getSwatchColour(index), false);
}

void JColourSelector::buttonClicked(juce::Button *b)
{
    auto *button = dynamic_cast<ColourTextButton *>(b);
    if (!button)
        return;
    const int id = button->getId();
    const bool on = button->getToggleState();
    if (id >= mode255 && id <= modeHex) {
        // The mode buttons work as a radio group. Clicking the lit one has already toggled it off,
        // so it is lit again, silently.
        if (!on) {
            button->setToggleState(true, juce::dontSendNotification);
            return;
        }
        // Silent as well: a notified button would arrive here switched off and light itself again.
        for (int other = mode255; other <= modeHex; ++other)
            if (other != id)
                buttons[other - 1]->setToggleState(false, juce::dontSendNotification);
        setDisplayMode(id);
    } else if (id == storeButton) {
        storeMode = on;
        if (!on)
            repaint();
    } else if (id == loadButton) {
        loadSwatches();
    } else if (id == saveButton) {
        saveSwatches();
    }
}

void JColourSelector::mouseDown(const juce::MouseEvent &)
{
    // mouseDrag adds the whole offset to this start position, so rounding or skipped events do not
    // add up.
    dragOrigin = getPosition();
}

void JColourSelector::mouseDrag(const juce::MouseEvent &e)
{
    if (embedded)
        return;
    setTopLeftPosition(dragOrigin + e.getOffsetFromDragStart());
}

bool JColourSelector::keyPressed(const juce::KeyPress &key)
{
    if (key.getKeyCode() == juce::KeyPress::returnKey) {
        inputAttemptWhenModal();
        return true;
    }
    return false;
}

void JColourSelector::focusLost(FocusChangeType)
{
    auto *focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus moving to a child, such as a slider's text field, or to no component at all keeps the
    // selector open.
    if (isCurrentlyModal() && focused && focused != this && !isParentOf(focused))
        inputAttemptWhenModal();
}

void JColourSelector::inputAttemptWhenModal() { leaveModalState(); }

void JColourSelector::leaveModalState()
{
    // The click that ends the modal state must not also reach what lies under it.
    setIgnoreModalExitEvent(true);
    // Return can also arrive when the selector is not modal; then there is no state to end.
    if (isCurrentlyModal())
        exitModalState(0);
}

} // namespace zov::toolkit

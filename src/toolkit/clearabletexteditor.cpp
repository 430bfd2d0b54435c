/*
 * Wraps a text editor in a rounded field with an optional magnifying glass on the left and a clear
 * button on the right. The editor is a transparent child covering only the middle; the frame,
 * focus ring, glass and button are painted by the wrapper, which also handles the button's clicks.
 * It listens to the editor so that the button can appear or vanish as the text changes. The
 * unfocused variant takes the keyboard only after a click in it.
 */
#include "toolkit/clearabletexteditor.h"

#include <algorithm>
#include <cmath>

#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/interfacecolours.h"

namespace zov::toolkit {

namespace {

constexpr int GLASS_WIDTH = 18;
constexpr int CLEAR_WIDTH = 18;

// Serves both the text selection and the focus ring, so the two match.
juce::Colour highlightColour() { return interfaceColour("standardappletexthilite", juce::Colour(0xff8fb4e6)); }

} // namespace

UnfocusedTextEditor::UnfocusedTextEditor() { setWantsKeyboardFocus(false); }

void UnfocusedTextEditor::mouseDown(const juce::MouseEvent &e)
{
    if (!hasKeyboardFocus(true)) {
        // Must come before the grab, because JUCE gives the focus only to a component that wants
        // it. The click is then passed on, so it also places the caret.
        setWantsKeyboardFocus(true);
        grabKeyboardFocus();
    }
    juce::TextEditor::mouseDown(e);
}

void UnfocusedTextEditor::focusLost(FocusChangeType cause)
{
    // Back to refusing the focus, so that only another click brings it in again.
    setWantsKeyboardFocus(false);
    juce::TextEditor::focusLost(cause);
}

ClearableTextEditor::ClearableTextEditor(bool unfocused)
    : editor(unfocused ? std::make_unique<UnfocusedTextEditor>() : std::make_unique<juce::TextEditor>())
{
    // The wrapper's paint draws background and outline; an opaque editor would cover them with a
    // square.
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::highlightColourId, highlightColour());
    editor->setPopupMenuEnabled(false);
    editor->setIndents(5, 3);
    editor->setFont(juce::Font(systemFontName(), 14.0f, juce::Font::plain));
    editor->addListener(this);
    addAndMakeVisible(editor.get());
}

ClearableTextEditor::~ClearableTextEditor() { editor->removeListener(this); }

void ClearableTextEditor::setMargins(int left, int top) { editor->setIndents(left, top); }

void ClearableTextEditor::setBackgroundColour(juce::Colour colour)
{
    background = colour;
    repaint();
}

void ClearableTextEditor::setMagnifyingGlassColour(juce::Colour colour)
{
    glassColour = colour;
    repaint();
}

// resized() reserves the strip for the button, so the text area follows only at the next layout.
// The same holds for the magnifying glass.
void ClearableTextEditor::setHasClearButton(bool has)
{
    hasClear = has;
    updateClearShown();
    repaint();
}

void ClearableTextEditor::setHasMagnifyingGlass(bool has) { hasGlass = has; }

// Remembers the last state and tells whether it changed, which lets the text listener skip
// needless repaints.
bool ClearableTextEditor::updateClearShown()
{
    const bool shown = isClearButtonShown();
    const bool changed = shown != clearShown;
    clearShown = shown;
    return changed;
}

// Must match the circle that paint draws. At 200 by 24 it spans x 182 to 194 and y 6 to 18.
juce::Rectangle<int> ClearableTextEditor::clearButtonArea() const
{
    const int c = getHeight() / 2;
    return {getWidth() - 18, c - 6, 12, 12};
}

void ClearableTextEditor::resized()
{
    juce::Rectangle<int> r(0, 0, getWidth(), getHeight());
    // Takes no more than is there: at a width of 20 the glass gets 18, the button the last 2 and
    // the editor 0.
    if (hasGlass)
        r.removeFromLeft(std::min(r.getWidth(), GLASS_WIDTH));
    if (hasClear)
        r.removeFromRight(std::min(r.getWidth(), CLEAR_WIDTH));
    editor->setBounds(r);
}

void ClearableTextEditor::paint(juce::Graphics &g)
{
    const float w = float(getWidth()), h = float(getHeight());
    // Rounds 40 percent of the shorter side: at 200 by 24 that is 9.6, so 10, which makes full
    // half circles on the 20 pixel high frame. The inset of 2 leaves room for the focus ring's
    // stroke.
    const float corner = float(std::min(std::lround(0.4f * h), std::lround(0.4f * w)));
    const juce::Rectangle<float> frame(2.0f, 2.0f, w - 4.0f, h - 4.0f);
    g.setColour(background);
    g.fillRoundedRectangle(frame, corner);
    if (editor->hasKeyboardFocus(true)) {
        g.setColour(highlightColour());
        g.drawRoundedRectangle(frame, corner, 2.5f);
    }
    const float c = float(getHeight() / 2);
    if (hasGlass) {
        g.setColour(glassColour);
        g.drawEllipse(7.0f, c - 5.0f, 8.0f, 8.0f, 2.0f);
        g.drawLine(14.0f, c + 2.0f, 18.0f, c + 6.0f, 2.0f);
    }
    if (isClearButtonShown()) {
        juce::Colour fill = interfaceColour("patcher_io_connected_outside", juce::Colour(0xff8c8c8c));
        if (clearPressed)
            fill = fill.darker(0.4f);
        g.setColour(fill);
        g.fillEllipse(w - 18.0f, c - 6.0f, 12.0f, 12.0f);
        g.setColour(juce::Colours::white);
        g.drawLine(w - 15.0f, c - 3.0f, w - 9.0f, c + 3.0f, 1.0f);
        g.drawLine(w - 15.0f, c + 3.0f, w - 9.0f, c - 3.0f, 1.0f);
    }
}

void ClearableTextEditor::mouseDown(const juce::MouseEvent &e)
{
    const bool on = clearButtonArea().contains(e.getPosition());
    if (on != clearPressed) {
        clearPressed = on;
        repaint();
    }
}

void ClearableTextEditor::mouseUp(const juce::MouseEvent &e)
{
    // Clears only if both press and release fall on the button, so dragging off it cancels.
    const bool clear = clearPressed && clearButtonArea().contains(e.getPosition());
    clearPressed = false;
    // Passing true makes the editor report the change, so its listeners hear of the emptied text.
    if (clear)
        editor->setText({}, true);
    repaint();
}

// The ring depends on the child's focus, and a focus change there does not repaint this component
// by itself.
void ClearableTextEditor::focusOfChildComponentChanged(FocusChangeType) { repaint(); }

void ClearableTextEditor::textEditorTextChanged(juce::TextEditor &)
{
    if (hasClear && updateClearShown())
        repaint();
}

} // namespace zov::toolkit

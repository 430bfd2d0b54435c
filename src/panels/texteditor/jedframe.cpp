/*
 * Builds and lays out the content of a text window and keeps its status line current. The frame
 * creates the editor, find bar and status line as a set and tears them down as a set, so they can
 * be rebuilt while the frame stays. The status line listens to the code editor's mouse and change
 * events, remembers the pointer's and the caret's line, and asks for a repaint when one of them or
 * the status hover changes. The error status isn't stored: the document is asked for it at each
 * paint and each hit test.
 */
#include "panels/texteditor/jedframe.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "kernel/symbols.h"
#include "object/objects.h"
#include "object/translationstring.h"
#include "panels/texteditor/annotations.h"

namespace zov::texteditor {

namespace {

juce::Font statusFont() { return juce::Font("Arial", 12.5f, juce::Font::bold); }

} // namespace

// Reads the caret at once, so that the first paint already has a line to show.
JedLineComponent::JedLineComponent(t_object *d, JedTextEditor &e) : document(d), editor(e) { getCaretPosition(); }

juce::String JedLineComponent::getErrorStatus() const
{
    // Stays null, and so yields an empty string, when there is no document or the document leaves
    // it unset.
    const char *status = nullptr;
    if (document)
        object_method(document, gensym("geterrorstatus"), &status);
    return status ? juce::String::fromUTF8(status) : juce::String();
}

bool JedLineComponent::getCaretPosition()
{
    const int line = editor.getCodeEditor().getCaretPos().getLineNumber();
    const bool changed = line != caretLine;
    caretLine = line;
    return changed;
}

int JedLineComponent::errorStatusWidth(const juce::String &status) const
{
    // The 15 pixels are the margin that paint leaves at the right. A status needing more than half
    // the line takes all of it: at a width of 400, text of 100 pixels gives 115, but text of 190
    // gives 205, which is over 200, and so 400.
    const int width = statusFont().getStringWidth(status) + 15;
    return width > getWidth() / 2 ? getWidth() : width;
}

bool JedLineComponent::mouseOverErrorStatus(const juce::MouseEvent &e) const
{
    const juce::String status = getErrorStatus();
    return status.containsIgnoreCase("line") && e.x > getWidth() - errorStatusWidth(status);
}

void JedLineComponent::selectErrorStatusLine()
{
    const std::string status = getErrorStatus().toStdString();
    const size_t at = status.find("line");
    if (at == std::string::npos || at + 4 >= status.size())
        return;
    // The character after "line" is skipped whatever it is; the number is read with range checks.
    const char *digits = status.c_str() + at + 5;
    char *end = nullptr;
    const long n = std::strtol(digits, &end, 10);
    if (end == digits || n < INT_MIN || n > INT_MAX)
        return;
    if (document)
        object_method(document, gensym("selectline"), reinterpret_cast<void *>(static_cast<t_atom_long>(n)));
}

void JedLineComponent::mouseMove(const juce::MouseEvent &e)
{
    if (e.eventComponent == this) {
        const bool over = mouseOverErrorStatus(e);
        if (over != statusHover) {
            statusHover = over;
            repaint();
        }
        setMouseCursor(over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        return;
    }
    // Other events come from the code editor or a component nested in it, so the position is
    // converted to the editor's own coordinates before it is turned into a line.
    JedCodeEditorComponent &code = editor.getCodeEditor();
    const juce::Point<int> p = e.getEventRelativeTo(&code).getPosition();
    const int line = code.getPositionAt(p.x, p.y).getLineNumber();
    if (line != hoverLine) {
        hoverLine = line;
        repaint();
    }
}

void JedLineComponent::mouseExit(const juce::MouseEvent &)
{
    if (statusHover) {
        statusHover = false;
        repaint();
    }
    if (hoverLine != -1) {
        hoverLine = -1;
        repaint();
    }
}

void JedLineComponent::mouseUp(const juce::MouseEvent &e)
{
    if (e.eventComponent == this) {
        if (mouseOverErrorStatus(e))
            selectErrorStatusLine();
        return;
    }
    // A click in the editor may have moved the caret; a move within the same line needs no
    // repaint.
    if (getCaretPosition())
        repaint();
}

void JedLineComponent::changeListenerCallback(juce::ChangeBroadcaster *)
{
    if (getCaretPosition())
        repaint();
}

juce::String JedLineComponent::leftText() const
{
    juce::String text;
    // Lines count from 0 inside and from 1 on screen, so a hoverLine of 11 is shown as 12; -1
    // means that no line is known.
    if (hoverLine != -1)
        text << String_tr("Cursor Line") << ": " << (hoverLine + 1) << "   ";
    if (caretLine != -1)
        text << String_tr("Insertion Point Line") << ": " << (caretLine + 1);
    return text;
}

void JedLineComponent::paint(juce::Graphics &g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(juce::Colour(210, 210, 210));
    g.setColour(juce::Colour(83, 83, 83));
    g.drawLine(0, 0, static_cast<float>(w), 0);
    juce::Font font = statusFont();
    g.setFont(font);
    const juce::String left = leftText();
    if (left.isNotEmpty())
        g.drawText(left, 10, 0, font.getStringWidth(left) + 5, h, juce::Justification::centredLeft, false);
    const juce::String status = getErrorStatus();
    if (status.isEmpty())
        return;
    const int s = errorStatusWidth(status);
    if (statusHover)
        g.setFont(font.withStyle(font.getStyleFlags() | juce::Font::underlined));
    g.drawText(status, w - s, 0, s - 15, h, juce::Justification::centredRight, false);
}

JedFrameComponent::JedFrameComponent(t_object *d) : document(d)
{
    makeEditorComponents();
    resized();
}

JedFrameComponent::~JedFrameComponent() { deleteEditorComponents(); }

// Lays nothing out, so resized has to run afterwards, as it does in the constructor. The find bar
// is added without being made visible and takes no room until it is shown.
void JedFrameComponent::makeEditorComponents()
{
    textEditor = std::make_unique<JedTextEditor>(document);
    findBar = std::make_unique<zov::toolkit::FindComponent>(false);
    findBar->setFindMaster(document);
    statusLine = std::make_unique<JedLineComponent>(document, *textEditor);
    addAndMakeVisible(textEditor->getAnnotationComponent());
    addChildComponent(*findBar);
    addAndMakeVisible(*statusLine);
    JedCodeEditorComponent &code = textEditor->getCodeEditor();
    // The true also delivers mouse events from components nested in the code editor, which
    // mouseMove allows for.
    code.addMouseListener(statusLine.get(), true);
    code.addChangeListener(statusLine.get());
}

// The status line is unhooked while the code editor still exists, because the editor would
// otherwise keep a pointer to it. Every change listener is dropped here, not just the status line.
// With the pointers already null a second call does nothing, so the destructor may follow an
// earlier teardown.
void JedFrameComponent::deleteEditorComponents()
{
    if (textEditor) {
        JedCodeEditorComponent &code = textEditor->getCodeEditor();
        code.removeAllChangeListeners();
        if (statusLine)
            code.removeMouseListener(statusLine.get());
    }
    textEditor.reset();
    removeAllChildren();
    findBar.reset();
    statusLine.reset();
}

void JedFrameComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    int top = 0;
    if (findBar && findBar->isVisible()) {
        findBar->setBounds(0, 0, w, 26);
        top = 26;
    } else if (findBar) {
        findBar->setBounds(0, 0, w, 0);
    }
    // At a height of 400 the editor gets 380 pixels, or 354 below a visible find bar. The clamp
    // keeps the height from going negative in a frame shorter than the bars.
    if (textEditor)
        textEditor->getAnnotationComponent().setBounds(0, top, w, std::max(0, h - top - 20));
    if (statusLine)
        statusLine->setBounds(0, h - 20, w, 20);
}

} // namespace zov::texteditor

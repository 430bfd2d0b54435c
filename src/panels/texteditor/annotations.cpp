/*
 * Draws the line numbers beside a code editor and the markers and message bands of its
 * annotations. The annotation component owns the editor, the gutter and the annotations; each
 * annotation listens to the editor itself and moves its marker and band when the first visible
 * line or the font changes. A resize lays out gutter and editor before the annotations, because
 * the bands start at the gutter's width. Error dictionaries enter through the last function, which
 * fills in defaults for missing entries.
 */
#include "panels/texteditor/annotations.h"

#include <cmath>
#include <limits>

#include "kernel/symbols.h"

namespace zov::texteditor {

namespace {

// Divides by ten until one digit is left, so 1234 gives 4. Zero and negative numbers give 1, as
// the loop does not run.
int digitCount(long n)
{
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

} // namespace

JedLineNumberComponent::JedLineNumberComponent(juce::CodeEditorComponent &e) : editor(e) { editor.addListener(this); }

JedLineNumberComponent::~JedLineNumberComponent() { editor.removeListener(this); }

int JedLineNumberComponent::determineWidth()
{
    // The first line is a zero-based index, and paint goes no further than that index plus the
    // lines on screen plus 1, so the 2 leaves one to spare. With index 9990 and 40 lines this is
    // 10032, hence 5 digits; paint aligns by the stored count.
    const long last = static_cast<long>(editor.getFirstLineOnScreen()) + editor.getNumLinesOnScreen() + 2;
    digits = std::max(4, digitCount(last));
    return static_cast<int>(std::lround(digits * editor.getCharWidth() + 8));
}

void JedLineNumberComponent::paint(juce::Graphics &g)
{
    g.fillAll(juce::Colour(230, 230, 230));
    const float w = static_cast<float>(getWidth());
    g.drawLine(w, 0, w, static_cast<float>(getHeight()));
    g.setColour(juce::Colour(130, 130, 130));
    const juce::Font font = editor.getFont();
    g.setFont(font);
    const int f = editor.getFirstLineOnScreen();
    // Numbers are one-based, so drawing starts at f + 1. The extra line covers one cut off at the
    // bottom, and the outer max still draws a 1 for an empty document.
    const int last = std::max(1, std::min(f + editor.getNumLinesOnScreen() + 1, editor.getDocument().getNumLines()));
    const float cw = editor.getCharWidth();
    int y = static_cast<int>(font.getAscent());
    for (int k = f + 1; k <= last; ++k, y += editor.getLineHeight()) {
        const juce::String number(k);
        // Right-aligns the number: with 4 digits and characters 7 wide, 42 starts at (4 - 2) * 7 +
        // 4 = 18.
        const int x = static_cast<int>(std::lround((digits - number.length()) * cw + 4));
        g.drawSingleLineText(number, x, y);
    }
}

void JedCodeAnnotationButtonComponent::paint(juce::Graphics &g)
{
    g.setColour(juce::Colour(255, 35, 35));
    g.fillEllipse(1, 1, static_cast<float>(getWidth() - 2), static_cast<float>(getHeight() - 2));
    const juce::Font font = annotation.owner.getCodeEditor().getFont();
    g.setFont(font);
    g.setColour(juce::Colour(224, 255, 255));
    const int x = static_cast<int>(std::lround(getWidth() / 2.0 - font.getStringWidthFloat("!") / 2.0));
    g.drawSingleLineText("!", x, static_cast<int>(font.getAscent()) + 1);
}

// Only the band shows the message, so only the band is repainted; the marker looks the same in
// both states.
void JedCodeAnnotationButtonComponent::mouseUp(const juce::MouseEvent &)
{
    messageShown = !messageShown;
    annotation.band.repaint();
}

void JedCodeAnnotationLineComponent::paint(juce::Graphics &g)
{
    if (!annotation.marker.showsMessage())
        return;
    JedCodeEditorComponent &editor = annotation.owner.getCodeEditor();
    const juce::Font font = editor.getFont();
    const int w = getWidth(), h = getHeight();
    g.setFont(font);
    g.setColour(juce::Colour(30, 30, 30));
    const int index = annotation.line - 1;
    const juce::String lineText = editor.getDocument().getLine(index);
    const int length = convertTabs(lineText, editor.getTabSize()).length();
    // The message may use the room from two characters after the code to the right edge: 10
    // characters of width 7 give 7 * 12 + 4 = 88.
    const int x0 = static_cast<int>(std::lround(editor.getCharWidth() * (length + 2))) + 4;
    const juce::String &text = annotation.hasDescription ? annotation.description : annotation.message;
    g.drawFittedText(text, x0, 0, w - x0, h, juce::Justification::centredRight, 1, 0.85f);
    // The colours are partly transparent and go over the message, which stays readable through
    // them.
    juce::ColourGradient gradient(juce::Colour::fromRGBA(255, 255, 255, 204), 0, 0,
                                  juce::Colour::fromRGBA(46, 46, 46, 25), 0, static_cast<float>(h), false);
    gradient.addColour(0.48, juce::Colour::fromRGBA(193, 193, 193, 38));
    gradient.addColour(0.52, juce::Colour::fromRGBA(46, 46, 46, 25));
    g.setGradientFill(gradient);
    g.fillRect(0, 0, w, h);
    g.setColour(juce::Colour(229, 229, 229));
    g.drawLine(0, 0, static_cast<float>(w), 0);
    g.setColour(juce::Colour(209, 209, 209));
    g.drawLine(0, static_cast<float>(h), static_cast<float>(w), static_cast<float>(h));
}

JedCodeAnnotation::JedCodeAnnotation(JedCodeAnnotationComponent &o, AnnotationType t, const juce::String &m,
                                     int l, int c)
    : owner(o), type(t), message(m), line(l), column(c)
{
    owner.getCodeEditor().addListener(this);
    marker.setAlwaysOnTop(true);
    band.setAlwaysOnTop(true);
}

JedCodeAnnotation::~JedCodeAnnotation() { owner.getCodeEditor().removeListener(this); }

// From here on the band shows this text in place of the message.
void JedCodeAnnotation::setDescription(const juce::String &text)
{
    description = text;
    hasDescription = true;
    updateComponents();
}

void JedCodeAnnotation::updateComponents()
{
    JedCodeEditorComponent &editor = owner.getCodeEditor();
    const long first = static_cast<long>(editor.getFirstLineOnScreen()) + 1;
    const long last = std::min(first + editor.getNumLinesOnScreen(), static_cast<long>(editor.getDocument().getNumLines()));
    const bool shown = line >= 1 && first <= line && line <= last;
    marker.setVisible(shown);
    band.setVisible(shown);
    if (!shown)
        return;
    const int lh = editor.getLineHeight();
    const int y = static_cast<int>(line - first) * lh;
    marker.setBounds(4, y, lh, lh);
    band.setBounds(owner.getGutter().getWidth(), y, editor.getWidth(), lh);
    marker.repaint();
    band.repaint();
}

JedCodeAnnotationComponent::JedCodeAnnotationComponent(juce::CodeDocument &document, juce::CodeTokeniser *tokeniser)
    : editor(document, tokeniser), gutter(editor)
{
    addAndMakeVisible(editor);
    addAndMakeVisible(gutter);
    editor.addListener(this);
}

JedCodeAnnotationComponent::~JedCodeAnnotationComponent()
{
    // Each annotation's destructor removes its listener from the editor, so they have to go while
    // the editor still exists.
    clearAnnotations();
    editor.removeListener(this);
}

void JedCodeAnnotationComponent::resized()
{
    const int gw = gutter.determineWidth();
    gutter.setBounds(0, 0, gw, getHeight());
    editor.setBounds(gw, 0, std::max(0, getWidth() - gw), getHeight());
    updateAnnotations();
}

// The gutter's width depends on the character width, so a new font needs the whole layout again.
void JedCodeAnnotationComponent::codeEditorFontChanged()
{
    resized();
    repaint();
}

// The component keeps ownership; the returned pointer is valid until clearAnnotations or the
// component's destruction. Marker and band are added hidden, and updateComponents decides whether
// they show.
JedCodeAnnotation *JedCodeAnnotationComponent::addAnnotation(AnnotationType type, const juce::String &message,
                                                             int line, int column)
{
    annotations.push_back(std::make_unique<JedCodeAnnotation>(*this, type, message, line, column));
    JedCodeAnnotation *a = annotations.back().get();
    addChildComponent(a->marker);
    addChildComponent(a->band);
    a->updateComponents();
    return a;
}

void JedCodeAnnotationComponent::clearAnnotations() { annotations.clear(); }

void JedCodeAnnotationComponent::updateAnnotations()
{
    for (auto &a : annotations)
        a->updateComponents();
}

namespace {

/* A line or column from a dictionary entry of any number kind; outside the int range (NaN,
   1e300) the fallback, so that a line out of range never shows. */
int dictionaryInt(t_dictionary *d, const char *key, int fallback, int outside)
{
    t_symbol *k = gensym(key);
    if (!dictionary_hasentry(d, k))
        return fallback;
    double value = 0;
    if (dictionary_getfloat(d, k, &value) != ZOV_ERR_NONE) {
        t_atom_long n = 0;
        if (dictionary_getlong(d, k, &n) != ZOV_ERR_NONE)
            return fallback;
        value = static_cast<double>(n);
    }
    // Written as a negated range test because every comparison with NaN is false; converting such
    // a value to int would be undefined.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        return outside;
    return static_cast<int>(value);
}

// Takes a string entry first, then a symbol; an entry that is neither, or is missing, gives empty
// text.
juce::String dictionaryText(t_dictionary *d, const char *key)
{
    const char *text = nullptr;
    if (dictionary_getstring(d, gensym(key), &text) == ZOV_ERR_NONE && text)
        return juce::String::fromUTF8(text);
    t_symbol *s = nullptr;
    if (dictionary_getsym(d, gensym(key), &s) == ZOV_ERR_NONE && s)
        return juce::String::fromUTF8(s->s_name);
    return {};
}

} // namespace

JedCodeAnnotation *annotation_component_add_annotation_to_editor(JedCodeAnnotationComponent *c, t_dictionary *d)
{
    if (!c || !d)
        return nullptr;
    t_symbol *type = nullptr;
    // Symbols are unique, so comparing pointers is enough. A missing or unknown type makes an
    // error.
    const bool warning = dictionary_getsym(d, gensym("type"), &type) == ZOV_ERR_NONE && type == gensym("warning");
    // A missing line falls back to 1, but a line outside the int range becomes 0, which
    // updateComponents hides.
    const int line = dictionaryInt(d, "line", 1, 0);
    const int column = dictionaryInt(d, "col", -1, -1);
    JedCodeAnnotation *a = c->addAnnotation(warning ? AnnotationType::warning : AnnotationType::error,
                                            dictionaryText(d, "msg"), line, column);
    const juce::String description = dictionaryText(d, "description");
    if (description.isNotEmpty())
        a->setDescription(description);
    return a;
}

} // namespace zov::texteditor

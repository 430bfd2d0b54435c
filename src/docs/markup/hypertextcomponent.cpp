/*
 * Displays flowing text with clickable links, wrapped to the width of a viewport or of the
 * component itself. Appended text is cut into tokens that remember their first character, and
 * links are ranges of tokens. The layout is built from the tokens, together with a table from its
 * glyphs back to their characters. A mouse position goes the other way, from point to glyph,
 * character, token and link, and a press and release on the same link tells the listeners.
 * Characters are numbered by code point, and the table fits only the layout it was made with.
 */
#include "docs/markup/hypertextcomponent.h"

#include <algorithm>
#include <string>

namespace zov::docs {

namespace {

/* Characters that attach to the word before them: no blank is put in front. */
bool isPunctuation(juce::juce_wchar c) { return c != 0 && juce::String(":;\"'.,)!?/><&=").containsChar(c); }

bool isBlank(juce::juce_wchar c) { return juce::CharacterFunctions::isWhitespace(c); }

bool isLineBreak(juce::juce_wchar c) { return c == '\r' || c == '\n'; }

/* 0 line break, 1 blank, 2 word: a token is a run of one class (each line break alone). */
int characterClass(juce::juce_wchar c) { return isLineBreak(c) ? 0 : isBlank(c) ? 1 : 2; }

std::u32string codePoints(const juce::String &text)
{
    std::u32string out;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        out += static_cast<char32_t>(*p);
    return out;
}

} // namespace

// With a null viewport the component wraps to its own width and leaves its height alone.
HypertextComponent::HypertextComponent(juce::Viewport *viewport) : viewport(viewport)
{
    setName("hypertext");
}

HypertextComponent::~HypertextComponent() = default;

void HypertextComponent::addLinkListener(Listener *listener)
{
    if (listener)
        listeners.add(listener); /* the list adds nothing already there */
}

void HypertextComponent::removeLinkListener(Listener *listener) { listeners.remove(listener); }

void HypertextComponent::setJustification(const juce::Justification &j)
{
    if (j == justification)
        return;
    justification = j;
    relayout();
}

void HypertextComponent::setBorder(int x, int y)
{
    borderX = x;
    borderY = y;
    relayout();
}

// Decides the joint between the last character shown and a new piece. After "word", "next" asks
// for a blank first, " next" keeps its own, and "  ," becomes ","; at the start or after a blank,
// leading spaces are dropped so that they do not pile up.
juce::String HypertextComponent::verifyText(const juce::String &text, bool *blankFirst) const
{
    *blankFirst = false;
    int start = 0;
    while (start < text.length() && text[start] == ' ')
        ++start;
    juce::String trimmed = text.substring(start);
    if (lastCharacter == 0 || isBlank(lastCharacter))
        return trimmed;
    if (trimmed.isNotEmpty() && isPunctuation(trimmed[0]))
        return trimmed;
    *blankFirst = text.isEmpty() || (!isBlank(text[0]) && !isPunctuation(text[0]));
    return text;
}

// With characterCount at 10, "ab  c" and a line break give tokens starting at 10, 12, 14 and 15
// and leave the count at 16; tokenAt relies on these starts rising.
void HypertextComponent::appendTokens(const juce::String &text, const juce::Font &font, const juce::Colour &colour)
{
    /* Characters by walking the text: indexing a UTF-8 string walks it from the start. */
    const std::u32string characters = codePoints(text);
    std::size_t i = 0;
    const std::size_t n = characters.size();
    while (i < n) {
        const int kind = characterClass(characters[i]);
        std::size_t end = i + 1;
        if (kind != 0)
            while (end < n && characterClass(characters[end]) == kind)
                ++end;
        juce::String piece;
        piece.preallocateBytes(end - i);
        for (std::size_t k = i; k < end; ++k)
            piece += static_cast<juce::juce_wchar>(characters[k]);
        tokens.push_back({piece, font, colour, characterCount});
        characterCount += static_cast<int>(end - i);
        i = end;
    }
}

void HypertextComponent::appendText(const juce::String &text, const juce::Font &font, const juce::Colour &colour)
{
    bool blankFirst = false;
    juce::String result = verifyText(text, &blankFirst);
    if (blankFirst)
        appendTokens(" ", font, colour);
    appendTokens(result, font, colour);
    if (result.isNotEmpty())
        lastCharacter = result.getLastCharacter();
    relayout();
}

void HypertextComponent::appendLink(const juce::String &text, const juce::String &target, const juce::String &tooltip,
                                    const juce::Font &font, const juce::Colour &colour)
{
    // Taken before the blank is added, so the link's range covers that blank as well.
    const int first = static_cast<int>(tokens.size());
    juce::String trimmed = text;
    // Trailing spaces are dropped so that they do not belong to the link; the next piece brings
    // its own blank if it needs one.
    while (trimmed.endsWithChar(' '))
        trimmed = trimmed.dropLastCharacters(1);
    bool blankFirst = false;
    juce::String result = verifyText(trimmed, &blankFirst);
    if (blankFirst)
        appendTokens(" ", font, colour);
    appendTokens(result, font, colour);
    if (result.isNotEmpty())
        lastCharacter = result.getLastCharacter();
    // Held by pointer, so a Link keeps its address when the vector grows and pressedLink stays
    // valid.
    auto link = std::make_unique<Link>();
    link->target = target;
    link->tooltip = tooltip;
    link->firstToken = first;
    link->lastToken = static_cast<int>(tokens.size()) - 1;
    // No relayout here, unlike in appendText: the caller, or the next append of text, brings the
    // link into the layout.
    links.push_back(std::move(link));
}

void HypertextComponent::clear()
{
    tokens.clear();
    links.clear();
    // Must not outlive the links just freed, since mouseUp compares against it.
    pressedLink = nullptr;
    lastCharacter = 0;
    characterCount = 0;
    layout = juce::TextLayout();
    glyphCharacters.clear();
}

void HypertextComponent::layOut(float width)
{
    // Borders can be wider than the component, so the width is kept at 1 or more.
    wrapWidth = std::max(1.0f, width);
    juce::AttributedString text;
    text.setJustification(justification);
    text.setWordWrap(juce::AttributedString::byWord);
    /* One append a run of tokens of the same look: each append merges the string's ranges. */
    std::u32string all;
    for (std::size_t first = 0; first < tokens.size();) {
        std::size_t last = first + 1;
        while (last < tokens.size() && tokens[last].font == tokens[first].font && tokens[last].colour == tokens[first].colour)
            ++last;
        juce::StringArray pieces;
        // One character for one, so the numbering still agrees with the tokens.
        for (std::size_t t = first; t < last; ++t)
            pieces.add(tokens[t].text.replaceCharacter('\r', '\n'));
        const juce::String shown = pieces.joinIntoString({});
        text.append(shown, tokens[first].font, tokens[first].colour);
        all += codePoints(shown);
        first = last;
    }
    layout.createLayout(text, wrapWidth);
    /* The layout's runs count characters, but hold glyphs only for words and for blanks that
       start a line: give each glyph its character. */
    glyphCharacters.assign(static_cast<std::size_t>(layout.getNumLines()), {});
    for (int li = 0; li < layout.getNumLines(); ++li) {
        const juce::TextLayout::Line &line = layout.getLine(li);
        // Kept across the runs of a line, as blanks after its first word are taken to have no
        // glyph wherever a run begins.
        bool wordSeen = false;
        for (const juce::TextLayout::Run *run : line.runs) {
            std::vector<int> words, withLeading;
            // Becomes the number of blanks that have a glyph: the run's glyphs less its non-blank
            // characters. For "  ab" with 4 glyphs it is 2 and the map is 0, 1, 2, 3; for "ab cd"
            // with 4 it is 0 and the map is 0, 1, 3, 4.
            int leadingBudget = run->glyphs.size();
            const int length = static_cast<int>(all.size());
            for (int c = run->stringRange.getStart(); c < run->stringRange.getEnd() && c < length; ++c)
                if (!isBlank(static_cast<juce::juce_wchar>(all[static_cast<std::size_t>(c)])))
                    --leadingBudget;
            for (int c = run->stringRange.getStart(); c < run->stringRange.getEnd() && c < length; ++c) {
                if (!isBlank(static_cast<juce::juce_wchar>(all[static_cast<std::size_t>(c)]))) {
                    wordSeen = true;
                    withLeading.push_back(c);
                } else if (!wordSeen && leadingBudget > 0) {
                    --leadingBudget;
                    withLeading.push_back(c);
                }
            }
            // When the counts disagree, glyphs are numbered straight on from the run's start, so
            // that each glyph has an entry for characterAt to read.
            if (static_cast<int>(withLeading.size()) != run->glyphs.size()) {
                withLeading.clear();
                for (int g = 0; g < run->glyphs.size(); ++g)
                    withLeading.push_back(run->stringRange.getStart() + g);
            }
            glyphCharacters[static_cast<std::size_t>(li)].push_back(std::move(withLeading));
        }
    }
}

void HypertextComponent::endUpdate()
{
    // Nested updates count down; the outermost end does the relayout, and only if one was asked
    // for meanwhile.
    if (updating > 0 && --updating == 0 && relayoutWanted)
        relayout();
}

void HypertextComponent::relayout()
{
    if (updating > 0) {
        relayoutWanted = true;
        return;
    }
    relayoutWanted = false;
    const int width = viewport ? viewport->getWidth() : getWidth();
    layOut(static_cast<float>(width - 2 * borderX));
    if (viewport) {
        int componentWidth = width;
        // Too tall for the view: wrapped again with room for the scroll bar. With a width of 300,
        // a border of 5 and a bar of 8, the wrap width goes from 290 to 282 and the component's
        // from 300 to 292.
        if (layout.getHeight() + 2.0f * borderY > static_cast<float>(viewport->getHeight())) {
            const int thickness = viewport->getScrollBarThickness();
            layOut(static_cast<float>(width - 2 * borderX - thickness));
            componentWidth = width - thickness;
        }
        setSize(componentWidth, static_cast<int>(std::ceil(layout.getHeight())) + 2 * borderY);
    }
    repaint();
}

int HypertextComponent::characterAt(juce::Point<float> point) const
{
    const juce::Point<float> p = point - juce::Point<float>(static_cast<float>(borderX), static_cast<float>(borderY));
    /* Lines go down the text: the first whose bottom lies below the point. */
    int low = 0, high = layout.getNumLines();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (layout.getLine(middle).getLineBoundsY().getEnd() <= p.y)
            low = middle + 1;
        else
            high = middle;
    }
    if (low >= layout.getNumLines())
        return -1;
    const int li = low;
    const juce::TextLayout::Line &line = layout.getLine(li);
    if (!line.getLineBoundsY().contains(p.y))
        return -1;
    int previous = -1;
    float previousEnd = 0;
    for (int ri = 0; ri < line.runs.size(); ++ri) {
        const juce::TextLayout::Run *run = line.runs.getUnchecked(ri);
        const std::vector<int> &characters = glyphCharacters[static_cast<std::size_t>(li)][static_cast<std::size_t>(ri)];
        for (int g = 0; g < run->glyphs.size(); ++g) {
            const juce::TextLayout::Glyph &glyph = run->glyphs.getReference(g);
            const float x0 = line.lineOrigin.x + glyph.anchor.x, x1 = x0 + glyph.width;
            const int c = characters[static_cast<std::size_t>(g)];
            if (p.x >= x0 && p.x < x1)
                return c;
            /* Between two words: the blank after the first. */
            if (previous >= 0 && p.x >= previousEnd && p.x < x0)
                return previous + 1;
            previous = c;
            previousEnd = x1;
        }
    }
    return -1;
}

int HypertextComponent::tokenAt(juce::Point<float> point) const
{
    const int c = characterAt(point);
    if (c < 0 || tokens.empty())
        return -1;
    // The first token starting after c, less one, holds c: with starts 0, 5 and 6, character 5
    // gives token 1.
    auto after = std::upper_bound(tokens.begin(), tokens.end(), c,
                                  [](int character, const Token &t) { return character < t.firstCharacter; });
    if (after == tokens.begin())
        return -1;
    return static_cast<int>(after - tokens.begin()) - 1;
}

HypertextComponent::Link *HypertextComponent::linkAtToken(int token) const
{
    if (token < 0)
        return nullptr;
    // Both ends are inclusive; a link with no tokens has its last before its first and matches
    // nothing.
    for (const auto &link : links)
        if (link->firstToken <= token && token <= link->lastToken)
            return link.get();
    return nullptr;
}

bool HypertextComponent::isMouseOverLink(const juce::MouseEvent &event, Link *&link) const
{
    Link *found = linkAtToken(tokenAt(event.position));
    if (!found)
        return false;
    link = found;
    return true;
}

void HypertextComponent::mouseMove(const juce::MouseEvent &event)
{
    Link *link = nullptr;
    const bool over = isMouseOverLink(event, link);
    if (over || pressedLink) {
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
        setTooltip(over ? link->tooltip : juce::String());
    } else {
        setMouseCursor(juce::MouseCursor::NormalCursor);
        setTooltip({});
    }
}

void HypertextComponent::mouseDown(const juce::MouseEvent &event)
{
    Link *link = nullptr;
    if (isMouseOverLink(event, link)) {
        // Remembered so that mouseUp can tell a click from a press on one link let go over
        // another.
        pressedLink = link;
        setMouseCursor(juce::MouseCursor::PointingHandCursor);
    }
    setTooltip({});
}

void HypertextComponent::mouseUp(const juce::MouseEvent &event)
{
    Link *link = nullptr;
    if (isMouseOverLink(event, link) && link == pressedLink) {
        /* A listener may clear the text or delete this component: the target is a copy and
           the walk stops once the component is gone. */
        juce::String target = link->target;
        juce::Component::BailOutChecker checker(this);
        listeners.callChecked(checker, [this, &target](Listener &l) { l.linkClicked(this, target); });
        if (checker.shouldBailOut())
            return;
    }
    pressedLink = nullptr;
}

void HypertextComponent::paint(juce::Graphics &g)
{
    g.setColour(textColour);
    // The same border offset that characterAt takes off, so clicks fall on what is drawn.
    layout.draw(g, juce::Rectangle<float>(static_cast<float>(borderX), static_cast<float>(borderY), layout.getWidth(),
                                          layout.getHeight()));
}

void HypertextComponent::resized()
{
    // relayout calls setSize, which may come back here; the flag stops that inner call from laying
    // out again.
    if (relayingOut)
        return;
    relayingOut = true;
    relayout();
    relayingOut = false;
}

} // namespace zov::docs

/* `HypertextComponent`: rich text with clickable links, appended run by run (each run with its
   own font and colour) and laid out into wrapped lines. The component keeps its own tokens
   (words, blank runs and line breaks, each with its font and colour), lays them out with the
   toolkit's AttributedString and TextLayout, and maps a point to glyph, character and token;
   a link is a range of tokens. It knows nothing of the markup language that feeds it. */
#ifndef ZOV_DOCS_MARKUP_HYPERTEXTCOMPONENT_H
#define ZOV_DOCS_MARKUP_HYPERTEXTCOMPONENT_H

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::docs {

class HypertextComponent : public juce::Component, public juce::SettableTooltipClient {
public:
    struct Link {
        virtual ~Link() = default;
        juce::String target;  /* handed to the listeners on a click */
        juce::String tooltip; /* shown while the mouse is over the link; may be empty */
        int firstToken = 0;   /* the token count before the link's text (a separating blank belongs to it) */
        int lastToken = 0;    /* the token count after it, minus one */
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void linkClicked(HypertextComponent *source, juce::String &target) = 0;
        virtual void mouseOverLink(HypertextComponent *, juce::String &) {}
    };

    /* A token of the text: a word, a run of blanks or a line break ("\r"). */
    struct Token {
        juce::String text;
        juce::Font font;
        juce::Colour colour;
        int firstCharacter = 0; /* in the laid-out text */
    };

    explicit HypertextComponent(juce::Viewport *viewport);
    ~HypertextComponent() override;

    void addLinkListener(Listener *listener);
    void removeLinkListener(Listener *listener);
    void setJustification(const juce::Justification &justification);
    const juce::Justification &getJustification() const { return justification; }
    void setBorder(int x, int y);
    void setTextColour(juce::Colour colour) { textColour = colour; }

    /* The spacing rule applied, then appended, then laid out again. */
    void appendText(const juce::String &text, const juce::Font &font, const juce::Colour &colour);
    /* Trailing blanks removed, the spacing rule applied, appended as a link; not laid out
       until the next plain text, margin, justification or size change. */
    void appendLink(const juce::String &text, const juce::String &target, const juce::String &tooltip,
                    const juce::Font &font, const juce::Colour &colour);
    /* Empties the text and the links; neither lays out nor repaints. */
    void clear();
    void relayout();
    /* Between the two, appends and changes only mark the text for laying out, which the
       last endUpdate does once: a parse of many runs lays out once, not once a run. */
    void beginUpdate() { ++updating; }
    void endUpdate();

    /* What appending `text` after what is there appends (the spacing rule); sets
       *blankFirst when a one-blank run goes in front. */
    juce::String verifyText(const juce::String &text, bool *blankFirst) const;

    /* The token under the point (component coordinates), or -1. */
    int tokenAt(juce::Point<float> point) const;
    bool isMouseOverLink(const juce::MouseEvent &event, Link *&link) const;
    Link *linkAtToken(int token) const;

    const std::vector<Token> &getTokens() const { return tokens; }
    const std::vector<std::unique_ptr<Link>> &getLinks() const { return links; }
    const juce::TextLayout &getLayout() const { return layout; }
    juce::juce_wchar getLastCharacter() const { return lastCharacter; }
    int getBorderX() const { return borderX; }
    int getBorderY() const { return borderY; }
    /* The width the text was last wrapped to. */
    float getWrapWidth() const { return wrapWidth; }

    void mouseMove(const juce::MouseEvent &event) override;
    void mouseEnter(const juce::MouseEvent &) override {}
    void mouseExit(const juce::MouseEvent &) override {}
    void mouseDown(const juce::MouseEvent &event) override;
    void mouseDrag(const juce::MouseEvent &) override {}
    void mouseUp(const juce::MouseEvent &event) override;
    void paint(juce::Graphics &g) override;
    void resized() override;

private:
    void appendTokens(const juce::String &text, const juce::Font &font, const juce::Colour &colour);
    void layOut(float width);
    int characterAt(juce::Point<float> point) const;

    std::vector<std::unique_ptr<Link>> links;
    std::vector<Token> tokens;
    juce::TextLayout layout;
    juce::ListenerList<Listener> listeners;
    juce::Colour textColour = juce::Colours::black;
    juce::Justification justification{juce::Justification::centredLeft};
    Link *pressedLink = nullptr;
    juce::Viewport *viewport;
    int borderX = 0, borderY = 0;
    juce::juce_wchar lastCharacter = 0;
    int characterCount = 0;
    float wrapWidth = 0;
    /* Each laid-out glyph's character: glyphCharacters[line][run][glyph]. */
    std::vector<std::vector<std::vector<int>>> glyphCharacters;
    bool relayingOut = false;
    int updating = 0;
    bool relayoutWanted = false; /* relayout resizes the component, which would lay out again */
};

} // namespace zov::docs

#endif

/* JUCE's own widgets draw through the font service once the toolkit has started: a label and
   a text editor in "Arial" (Liberation Sans here) show a character only DejaVu Sans has, drawn
   from the fallback face. Rendered into images under the process's own Xvfb. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "fonts/fontstest.h"
#include "toolkit/lookandfeel.h"
#include "toolkit/toolkitlife.h"
#include "toolkit/typeface.h"
#include "xserver.h"

using namespace zovtest;

namespace {

class FontText : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(startOwnXServer());
        zov::toolkit::start();
    }
    static juce::String text()
    {
        juce::String t("A");
        t << juce::String::charToString(dejaVuOnlyCharacter());
        return t;
    }
    static juce::Font arial() { return juce::Font("Arial", 30.0f, juce::Font::plain); }
    /* The component drawn on white into an image of its size. */
    static juce::Image render(juce::Component &c)
    {
        juce::Image image(juce::Image::RGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colours::white);
        c.paintEntireComponent(g, false);
        return image;
    }
    /* Dark pixels between the columns (both inclusive). */
    static int inkBetween(const juce::Image &image, int from, int to)
    {
        int ink = 0;
        for (int x = std::max(0, from); x <= std::min(image.getWidth() - 1, to); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                ink += image.getPixelAt(x, y).getBrightness() < 0.5f;
        return ink;
    }
    /* The glyphs' left edges and the line's end, in pixels from the text's start. */
    static juce::Array<float> glyphEdges()
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        arial().getGlyphPositions(text(), glyphs, offsets);
        return offsets;
    }
};

} // namespace

TEST_F(FontText, TheProgramsLookAndFeelIsTheDefault)
{
    EXPECT_NE(dynamic_cast<zov::toolkit::ZovLookAndFeel *>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), zov::toolkit::lookAndFeel());
    EXPECT_NE(dynamic_cast<zov::toolkit::Typeface *>(arial().getTypefacePtr().get()), nullptr);
}

TEST_F(FontText, ALabelDrawsBothGlyphs)
{
    ASSERT_NE(dejaVuOnlyCharacter(), 0);
    juce::Label label;
    label.setFont(arial());
    label.setText(text(), juce::dontSendNotification);
    label.setColour(juce::Label::textColourId, juce::Colours::black);
    label.setColour(juce::Label::backgroundColourId, juce::Colours::white);
    label.setBounds(0, 0, 200, 50);
    const juce::Image image = render(label);
    const juce::Array<float> edges = glyphEdges();
    ASSERT_EQ(edges.size(), 3);
    const int left = label.getBorderSize().getLeft();
    EXPECT_GT(inkBetween(image, left + (int)edges[0] + 1, left + (int)edges[1] - 1), 0);
    EXPECT_GT(inkBetween(image, left + (int)edges[1] + 1, left + (int)edges[2] - 1), 0);
    EXPECT_EQ(inkBetween(image, left + (int)edges[2] + 2, image.getWidth() - 1), 0);
}

TEST_F(FontText, ATextEditorDrawsBothGlyphs)
{
    ASSERT_NE(dejaVuOnlyCharacter(), 0);
    juce::TextEditor editor;
    /* The colour and the font apply to text set afterwards. */
    editor.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    editor.setFont(arial());
    editor.setBounds(0, 0, 200, 50);
    editor.setText(text(), false);
    const juce::Image image = render(editor);
    for (int i = 0; i < 2; ++i) {
        const juce::Rectangle<int> glyph = editor.getTextBounds({i, i + 1}).getBounds();
        ASSERT_FALSE(glyph.isEmpty()) << i;
        EXPECT_GT(inkBetween(image, glyph.getX() + 1, glyph.getRight() - 2), 0) << i;
    }
}

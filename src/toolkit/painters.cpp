/* The painters the program's own bars, lists and section headers call on the look and feel
   they find, so that they look alike wherever they are. */
#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/lookandfeel.h"

namespace zov::toolkit {

// Paints a vertical gradient between the two inactive-tab colours, then one line near the top and
// one near the bottom. The gradient fills the whole clip region, so the lines must come after it.
void ZovLookAndFeel::paintBarBackground(juce::Graphics &g, int width, int height, bool, bool)
{
    const auto [top, bottom] = tabColours(false);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, h, false));
    g.fillAll();
    g.setColour(juce::Colour(149, 149, 149));
    g.drawLine(0.0f, 1.0f, w, 1.0f, 1.0f);
    g.setColour(juce::Colour(83, 88, 95));
    g.drawLine(0.0f, h - 1.0f, w, h - 1.0f, 1.0f);
}

void ZovLookAndFeel::paintRowItem(juce::Graphics &g, int width, int height, bool, bool, const juce::Font &font,
                                  const juce::Image &image, const juce::String &name, const juce::String &description)
{
    // Uses the colour the caller left on the context, so it has to run before the next setColour
    // replaces it.
    g.fillRect(0, 0, width, height);
    g.setColour(juce::Colour(229, 229, 229));
    if (image.isValid())
        g.drawImageAt(image, 18, 4);
    // The name is measured in the same bold font it is drawn in, so the description starts where
    // the name ends: a name 60 wide in a row of 300 puts it at 102 with 198 left.
    const juce::Font bold = font.boldened();
    g.setFont(bold);
    g.drawText(name, 42, 0, width - 42, height, juce::Justification::centredLeft, true);
    if (description.isEmpty())
        return;
    const int n = bold.getStringWidth(name);
    g.setFont(font);
    g.drawText(" - " + description, 42 + n, 0, width - 42 - n, height, juce::Justification::centredLeft, true);
}

void ZovLookAndFeel::fillHeaderBackground(juce::Graphics &g, int width, int height, bool selected, bool bottomLine)
{
    juce::Colour top(236, 237, 250);
    juce::Colour middle(225, 228, 243);
    juce::Colour belowMiddle(219, 221, 239);
    juce::Colour bottom(189, 192, 212);
    juce::Colour edge(153, 153, 153);
    // darker(0.4f) divides each channel by 1.4, so the edge grey goes from 153 to 109.
    if (selected)
        for (juce::Colour *c : {&top, &middle, &belowMiddle, &bottom, &edge})
            *c = c->darker(0.4f);
    // The glossy split at half height: two stops a hundredth apart.
    juce::ColourGradient gloss(top, 0.0f, 0.0f, bottom, 0.0f, static_cast<float>(height - 1), false);
    // At height 21 the gradient spans 20 pixels, which puts the step between 10 and 10.2.
    gloss.addColour(0.5, middle);
    gloss.addColour(0.51, belowMiddle);
    g.setGradientFill(gloss);
    g.fillAll();
    g.setColour(edge);
    g.fillRect(0, 0, width, 1);
    // Shares the edge colour, so it darkens with the rest when selected.
    if (bottomLine)
        g.fillRect(0, height - 1, width, 1);
}

// Draws back to front: background, triangle, name, then the detail, which appears only while the
// section is open, whether or not it has a triangle.
void ZovLookAndFeel::paintSectionHeader(juce::Graphics &g, int width, int height, bool selected,
                                        const juce::String &name, bool hasTriangle, bool isOpen,
                                        const juce::Font &font, const juce::String &detail, bool bottomLine)
{
    fillHeaderBackground(g, width, height, selected, bottomLine);
    const juce::Colour ink = selected ? juce::Colours::white : juce::Colour(60, 60, 60);
    if (hasTriangle)
        drawDisclosureTriangle(g, ink, width, height, isOpen, false);
    // The triangle reaches x = 18 at most, so 23 keeps the name clear of it.
    const int x = hasTriangle ? 23 : 4;
    g.setColour(ink);
    g.setFont(font);
    g.drawText(name, x, 0, width - x, height, juce::Justification::centredLeft, true);
    if (!isOpen || detail.isEmpty())
        return;
    // The detail is left out rather than drawn over the name.
    const int x2 = width - 5 - font.getStringWidth(detail);
    // In a width of 200 a detail 50 wide starts at 145, so beside a triangle the name must be
    // narrower than 122.
    if (font.getStringWidth(name) + x < x2)
        g.drawText(detail, x2, 0, width - x2, height, juce::Justification::centredLeft, true);
}

void ZovLookAndFeel::drawDisclosureTriangle(juce::Graphics &g, juce::Colour colour, int, int height, bool isOpen,
                                            bool)
{
    // Only the vertical centre follows the height; the triangle's size is fixed. At height 20 the
    // open one points down from y = 6 to 14, and the closed one points right.
    const float c = static_cast<float>(height) / 2.0f;
    juce::Path triangle;
    if (isOpen)
        triangle.addTriangle(9.0f, c - 4.0f, 13.5f, c + 4.0f, 18.0f, c - 4.0f);
    else
        triangle.addTriangle(10.0f, c - 4.5f, 17.0f, c, 10.0f, c + 4.5f);
    g.setColour(colour);
    g.fillPath(triangle);
}

} // namespace zov::toolkit

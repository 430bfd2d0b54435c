/* The parts of the colour selector. Each reads the owner's h, s and v by reference, so a part
   never holds a colour of its own that could fall out of step. */
#include "toolkit/colour/colourparts.h"

#include <cmath>
#include <cstdlib>

#include "toolkit/colour/colourselector.h"
#include "toolkit/lookandfeel.h"

namespace zov::toolkit {

namespace {

// A NaN passes through unchanged, as both comparisons are false; callers must filter it out.
double clampRange(double x, double lo, double hi) { return x < lo ? lo : (x > hi ? hi : x); }

} // namespace

/* ---- number fields ---- */

juce::String colourFieldText(int mode, double value)
{
    // The slider value runs from 0 to 255 in each mode; only its text differs. 128 reads "128",
    // "0.50" or "80", and 10 in hex is "A", without a leading zero.
    const int n = static_cast<int>(value);
    switch (mode) {
    case 1:
        return juce::String(n);
    case 2:
        return juce::String(value / 255.0, 2);
    case 3:
        return juce::String::toHexString(n).toUpperCase();
    default:
        return {};
    }
}

// The inverse of colourFieldText. Text that does not parse gives 0 and numbers out of range are
// clamped: "300" in mode 1 gives 255, "1e" in mode 3 gives 30.
double colourFieldValue(int mode, const juce::String &text)
{
    const std::string t = text.trim().toStdString();
    switch (mode) {
    case 1:
        return clampRange(static_cast<double>(std::strtoll(t.c_str(), nullptr, 10)), 0, 255);
    case 2: {
        const double d = std::strtod(t.c_str(), nullptr);
        // strtod accepts "nan", which the clamp would let through. "0.5" gives 127.5 here, and the
        // slider's step of 1 then rounds it to 128.
        return std::isnan(d) ? 0.0 : clampRange(d, 0, 1) * 255.0;
    }
    case 3:
        return clampRange(static_cast<double>(std::strtoll(t.c_str(), nullptr, 16)), 0, 255);
    default:
        return 0;
    }
}

JColourComponentSlider::JColourComponentSlider(JColourSelector &o, const juce::String &name)
    : juce::Slider(name), owner(o)
{
    setRange(0.0, 255.0, 1.0);
}

double JColourComponentSlider::getValueFromText(const juce::String &text)
{
    // The mode is asked of the owner at each conversion, so after a mode change the slider only
    // needs updateText.
    return colourFieldValue(owner.getDisplayMode(), text);
}

juce::String JColourComponentSlider::getTextFromValue(double value)
{
    return colourFieldText(owner.getDisplayMode(), value);
}

/* ---- checkerboards ---- */

void fillCheckerboard(juce::Graphics &g, juce::Rectangle<int> area, int cell, juce::Colour colour)
{
    // Both cell colours are blended once, before the loops. An opaque colour hides the pattern;
    // the more transparent it is, the more the cells show.
    const juce::Colour grey = juce::Colour::greyLevel(221.0f / 255.0f).overlaidWith(colour);
    const juce::Colour white = juce::Colours::white.overlaidWith(colour);
    // The cell size must be above zero, or the loops would not advance. The top left cell is grey,
    // and cells at the right and bottom are cut to the area: a width of 25 with cells of 10 ends
    // in a column of 5.
    for (int y = area.getY(), row = 0; y < area.getBottom(); y += cell, ++row)
        for (int x = area.getX(), col = 0; x < area.getRight(); x += cell, ++col) {
            g.setColour(((row + col) & 1) ? white : grey);
            g.fillRect(juce::Rectangle<int>(x, y, cell, cell).getIntersection(area));
        }
}

/* ---- saturation and brightness field ---- */

JColourSpaceView::JColourSpaceView(JColourSelector &o, const float &hue, const float &sat, const float &val, int e)
    : owner(o), h(hue), s(sat), v(val), edge(e)
{
    addAndMakeVisible(marker);
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
}

// Saturation grows to the right and brightness upwards, measured inside the edge: at width 216 and
// edge 8, x = 108 gives 100 / 200 = 0.5. A drag beyond the field gives values outside 0 to 1,
// which setSV clamps.
void JColourSpaceView::mouseDrag(const juce::MouseEvent &e)
{
    const float sat = (e.x - edge) / static_cast<float>(getWidth() - 2 * edge);
    const float val = 1.0f - (e.y - edge) / static_cast<float>(getHeight() - 2 * edge);
    owner.setSV(sat, val);
}

void JColourSpaceView::paint(juce::Graphics &g)
{
    lastHue = h;
    const float w = static_cast<float>(getWidth() - 2 * edge), ht = static_cast<float>(getHeight() - 2 * edge);
    const juce::Rectangle<int> inside = getLocalBounds().reduced(edge).getIntersection(g.getClipBounds());
    // Blocks start at even coordinates whatever the clip area is, so a partial repaint draws the
    // same 2 by 2 blocks as a full one. The first block may begin one pixel before the inside,
    // hence the clamp and the intersection.
    for (int y = inside.getY() & ~1; y < inside.getBottom(); y += 2)
        for (int x = inside.getX() & ~1; x < inside.getRight(); x += 2) {
            const float sat = clampUnit((x - edge) / w), val = clampUnit(1.0f - (y - edge) / ht);
            g.setColour(juce::Colour(h, sat, val, 1.0f));
            g.fillRect(juce::Rectangle<int>(x, y, 2, 2).getIntersection(inside));
        }
}

void JColourSpaceView::updateIfNeeded()
{
    // The field's pixels depend on the hue alone; saturation and brightness only move the marker.
    // The initial -1 matches no clamped hue, so the first call repaints.
    if (lastHue != h) {
        lastHue = h;
        repaint();
    }
}

void JColourSpaceView::updateMarker()
{
    // The marker is twice the edge in size, so its centre lands on the point mouseDrag would read
    // back: at width 216, edge 8 and s = 0.5 the left side is 100 and the centre 108.
    marker.setBounds(juce::roundToInt((getWidth() - 2 * edge) * s), juce::roundToInt((1.0f - v) * (getHeight() - 2 * edge)),
                     2 * edge, 2 * edge);
}

void JColourSpaceView::resized() { updateMarker(); }

void JColourSpaceMarker::paint(juce::Graphics &g)
{
    // A dark ring around a light one keeps the marker visible on both bright and dark parts of the
    // field.
    g.setColour(juce::Colour::greyLevel(0.1f));
    g.drawEllipse(getLocalBounds().toFloat().reduced(1.0f), 1.0f);
    g.setColour(juce::Colour::greyLevel(0.9f));
    g.drawEllipse(getLocalBounds().toFloat().reduced(2.0f), 1.0f);
}

/* ---- hue strip ---- */

JHueSelectorComp::JHueSelectorComp(JColourSelector &o, const float &hue, const float &sat, const float &val, int e)
    : owner(o), h(hue), s(sat), v(val), edge(e)
{
    addAndMakeVisible(marker);
}

void JHueSelectorComp::mouseDrag(const juce::MouseEvent &e)
{
    // The top of the strip is hue 0 and the bottom 1; setHue clamps a drag past either end.
    owner.setHue((e.y - edge) / static_cast<float>(getHeight() - 2 * edge));
}

void JHueSelectorComp::paint(juce::Graphics &g)
{
    const float ht = static_cast<float>(getHeight() - 2 * edge);
    // Only the height is reduced here. The rows are inset sideways when filled, while the marker
    // spans the full width and so reaches over both sides.
    const juce::Rectangle<int> inside = getLocalBounds().reduced(0, edge).getIntersection(g.getClipBounds());
    for (int y = inside.getY(); y < inside.getBottom(); ++y) {
        g.setColour(juce::Colour((y - edge) / ht, 1.0f, 1.0f, 1.0f));
        g.fillRect(edge, y, getWidth() - 2 * edge, 1);
    }
}

void JHueSelectorComp::updateMarker()
{
    marker.setBounds(0, juce::roundToInt((getHeight() - 2 * edge) * h), getWidth(), 2 * edge);
}

void JHueSelectorComp::resized() { updateMarker(); }

void JHueSelectorMarker::paint(juce::Graphics &g)
{
    const float w = static_cast<float>(getWidth()), ht = static_cast<float>(getHeight());
    juce::Path p;
    // Two triangles point inwards from the sides and leave the middle 40 percent of the width
    // open, so the chosen hue shows between their tips.
    p.addTriangle(1.0f, 1.0f, 0.3f * w, 0.5f * ht, 1.0f, ht - 1.0f);
    p.addTriangle(w - 1.0f, 1.0f, 0.7f * w, 0.5f * ht, w - 1.0f, ht - 1.0f);
    g.setColour(juce::Colours::white.withAlpha(0.75f));
    g.fillPath(p);
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.strokePath(p, juce::PathStrokeType(1.2f));
}

/* ---- swatches ---- */

SwatchComponent::SwatchComponent(JColourSelector &o, int i) : owner(o), index(i) {}

void SwatchComponent::mouseEnter(const juce::MouseEvent &)
{
    hover = true;
    repaint();
}

void SwatchComponent::mouseExit(const juce::MouseEvent &)
{
    hover = false;
    repaint();
}

// Acts on the press, not the release; the owner decides whether the swatch is stored to or loaded
// from.
void SwatchComponent::mouseDown(const juce::MouseEvent &) { owner.swatchPressed(index); }

void SwatchComponent::paint(juce::Graphics &g)
{
    const juce::Colour c = owner.getSwatchColour(index);
    juce::Rectangle<int> area = getLocalBounds();
    // The frame tells that a press will overwrite this swatch; the two pixel inset keeps a gap
    // between frame and colour.
    if (owner.isInStoreMode() && hover) {
        g.setColour(juce::Colours::black);
        g.drawRect(area, 1);
        area = area.reduced(2);
    }
    fillCheckerboard(g, area, 6, c);
    if (hover) {
        g.setColour(c.contrasting());
        g.setFont(JColourSelector::systemFont(10.0f, juce::Font::bold));
        // Shown counting from 1, while the index counts from 0.
        g.drawSingleLineText(juce::String(index + 1), 3, 9);
    }
}

/* ---- display ---- */

void ColourDisplayComp::paint(juce::Graphics &g) { fillCheckerboard(g, getLocalBounds(), 10, owner.getCurrentColour()); }

void ColourDisplayComp::mouseDrag(const juce::MouseEvent &e)
{
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // mouseDrag arrives again and again during one gesture, so a running drag must not be started
    // anew. Without a container among the parents nothing can be dragged.
    if (!container || container->isDragAndDropActive())
        return;
    const juce::Colour c = owner.getCurrentColour();
    juce::Image image(juce::Image::ARGB, 16, 16, true);
    {
        // The inner block ends the drawing context before the image's alpha is changed.
        juce::Graphics g(image);
        g.fillAll(c);
        g.setColour(juce::Colours::black);
        g.drawRect(0, 0, 16, 16, 1);
    }
    image.multiplyAllAlphas(0.9f);
    // The colour travels as its four channels, 0 to 1, until drags carry typed descriptions.
    const juce::String description = "color " + juce::String(c.getFloatRed()) + " " + juce::String(c.getFloatGreen())
                                     + " " + juce::String(c.getFloatBlue()) + " " + juce::String(c.getFloatAlpha());
    // Keeps the image where the display was grabbed: a press at (10, 5) puts its corner 10 pixels
    // left of and 5 above the pointer.
    const juce::Point<int> offset(-e.getMouseDownX(), -e.getMouseDownY());
    container->startDragging(description, this, juce::ScaledImage(image), true, &offset);
}

/* ---- text buttons ---- */

namespace {

/* The program's look with the buttons' own font. */
class ColourButtonLookAndFeel : public ZovLookAndFeel {
public:
    juce::Font getTextButtonFont(juce::TextButton &b, int height) override
    {
        // The look is handed a plain TextButton, so the cast finds the ones that carry a font;
        // others get the program's usual font.
        if (auto *button = dynamic_cast<ColourTextButton *>(&b))
            return button->getFont();
        return ZovLookAndFeel::getTextButtonFont(b, height);
    }
};

ColourButtonLookAndFeel &buttonLook()
{
    // setLookAndFeel does not take ownership, so the look must outlive the buttons; one static
    // instance serves them all.
    static ColourButtonLookAndFeel look;
    return look;
}

} // namespace

ColourTextButton::ColourTextButton(int i, const juce::String &text)
    : juce::TextButton(text), id(i), font(JColourSelector::systemFont(11.0f, juce::Font::bold))
{
    setLookAndFeel(&buttonLook());
}

} // namespace zov::toolkit

/*
 * Gives JUCE's widgets the program's look: buttons, scroll bars, popup menus, tooltips, tabs and
 * table headers. JUCE calls the overrides, first asking for sizes and later handing the resulting
 * areas to the drawing methods, so the margins and fonts of such a pair have to change together.
 * Colours are fixed here, read from the look's own colour table with findColour, or taken from the
 * interface colours with a fallback. The scroll bar methods read the application object's mode
 * afresh on each call, so a changed preference shows at the next layout or paint.
 */
#include "toolkit/lookandfeel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/liveobjects.h"
#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/fontservice.h"
#include "toolkit/interfacecolours.h"

namespace zov::toolkit {

namespace {

juce::Font lookSystemFont(float height, int style) { return juce::Font(systemFontName(), height, style); }

/* The grey track of a scroll bar and of the corner between two: light, with a sheen at 0.7. */
juce::ColourGradient lookTrackGradient(float toX, float toY)
{
    juce::ColourGradient gradient(juce::Colour(242, 242, 242), 0.0f, 0.0f, juce::Colour(239, 239, 239), toX, toY,
                                  false);
    gradient.addColour(0.7, juce::Colour(253, 253, 253));
    return gradient;
}

} // namespace

ZovLookAndFeel::ZovLookAndFeel()
{
    setColour(juce::PopupMenu::headerTextColourId, juce::Colours::grey);
    // drawPopupMenuBackground reads this back through findColour, so the menu's slight
    // transparency is set here.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(198, 198, 198).withAlpha(0.95f));
}

// The pair is the top and the bottom of the gradient that fillTabButtonShape paints.
std::pair<juce::Colour, juce::Colour> ZovLookAndFeel::tabColours(bool front)
{
    // Dark tabs, the front one lighter, while the interface file names none.
    return front ? interfaceColours("patcher_active_tab", juce::Colour(88, 91, 97), juce::Colour(66, 69, 74))
                 : interfaceColours("patcher_inactive_tab", juce::Colour(66, 67, 71), juce::Colour(46, 47, 51));
}

juce::Typeface::Ptr ZovLookAndFeel::getTypefaceForFont(const juce::Font &font)
{
    // The literal name is exchanged for JUCE's own placeholder for the default sans-serif face;
    // height and style flags are carried over, other font settings are not.
    if (font.getTypefaceName() == "Sans Serif")
        return typefaceForFont(
            juce::Font(juce::Font::getDefaultSansSerifFontName(), font.getHeight(), font.getStyleFlags()));
    return typefaceForFont(font);
}

// Adds one closed outline, running clockwise from the top left. A corner whose flag is false is
// square, which lets joined buttons meet without a gap.
void createRoundedPath(juce::Path &path, float x, float y, float width, float height, float radius, bool topLeft,
                       bool topRight, bool bottomLeft, bool bottomRight)
{
    // The radius is held between 0 and half the shorter side, so opposite arcs cannot overlap:
    // radius 3 on a 100 by 4 box becomes 2.
    const float r = std::max(0.0f, std::min({radius, width / 2.0f, height / 2.0f}));
    const float d = 2.0f * r;
    const float right = x + width;
    const float bottom = y + height;
    constexpr float quarter = juce::MathConstants<float>::halfPi;
    if (topLeft) {
        path.startNewSubPath(x, y + r);
        // JUCE measures arc angles clockwise from twelve o'clock, so this one runs from nine
        // o'clock to twelve, and each later corner goes on a quarter turn further.
        path.addArc(x, y, d, d, -quarter, 0.0f);
    } else {
        path.startNewSubPath(x, y);
    }
    if (topRight) {
        path.lineTo(right - r, y);
        path.addArc(right - d, y, d, d, 0.0f, quarter);
    } else {
        path.lineTo(right, y);
    }
    // The bottom right comes before the bottom left to keep the outline clockwise; the other order
    // would make it cross itself.
    if (bottomRight) {
        path.lineTo(right, bottom - r);
        path.addArc(right - d, bottom - d, d, d, quarter, 2.0f * quarter);
    } else {
        path.lineTo(right, bottom);
    }
    if (bottomLeft) {
        path.lineTo(x + r, bottom);
        path.addArc(x, bottom - d, d, d, 2.0f * quarter, 3.0f * quarter);
    } else {
        path.lineTo(x, bottom);
    }
    path.closeSubPath();
}

void ZovLookAndFeel::drawButtonBackground(juce::Graphics &g, juce::Button &button, const juce::Colour &,
                                          bool /*isMouseOver*/, bool isButtonDown)
{
    const auto *window = button.findParentComponentOfClass<juce::TopLevelWindow>();
    // A button outside any top-level window counts as inactive and gets the paler colours.
    const bool active = window != nullptr && window->isActiveWindow();
    const float w = static_cast<float>(button.getWidth());
    const float h = static_cast<float>(button.getHeight());
    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    juce::Path path;
    // The half-unit offset centres the one-unit outline on whole pixels. A button joined on its
    // right is one unit wider, which puts its right edge outside the component: at width 80 it
    // lies at 80.5 and is clipped, so the neighbour's left edge is the single seam between them.
    createRoundedPath(path, 0.5f, 2.5f, right ? w : w - 1.0f, h - 5.0f, 3.0f, !left, !right, !left, !right);

    juce::Colour top = button.getToggleState() ? juce::Colour(250, 250, 250) : juce::Colour(202, 202, 202).brighter(0.5f);
    juce::Colour bottom = top.darker(0.3f);
    // Turning the gradient round makes the button look pressed in.
    if (isButtonDown)
        std::swap(top, bottom);
    // Done after the swap and to both ends alike, so a pressed button in an inactive window still
    // shows its reversed gradient.
    if (!active) {
        top = top.brighter(0.4f);
        bottom = bottom.brighter(0.4f);
    }
    g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, bottom, 0.0f, h - 6.0f, false));
    g.fillPath(path);
    g.setColour(juce::Colour(0x4C000000));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

juce::Font ZovLookAndFeel::getTextButtonFont(juce::TextButton &button, int buttonHeight)
{
    return LookAndFeel_V2::getTextButtonFont(button, buttonHeight);
}

void ZovLookAndFeel::drawButtonText(juce::Graphics &g, juce::TextButton &button, bool isMouseOver, bool isButtonDown)
{
    LookAndFeel_V2::drawButtonText(g, button, isMouseOver, isButtonDown);
}

// Nothing to draw, as getScrollbarButtonSize gives the arrow buttons no room and leaves the full
// length to the thumb.
void ZovLookAndFeel::drawScrollbarButton(juce::Graphics &, juce::ScrollBar &, int, int, int, bool, bool, bool) {}

int ZovLookAndFeel::getScrollbarButtonSize(juce::ScrollBar &) { return 0; }

// True means overlay bars. Both the bar's width and its drawing ask here, so they agree on the
// mode.
bool ZovLookAndFeel::getViewportMouseoverScrollMode()
{
    auto *app = static_cast<t_object *>(gensym("zov")->s_thing);
    t_symbol *mode = gensym("scrollbarmode");
    // The order matters: the pointer bound to the symbol is looked up among the live objects
    // before its attribute is asked for. Without an application object or the attribute, bars are
    // overlay.
    if (!app || !live_object_contains(app) || !object_attr_get(app, mode))
        return true;
    return object_attr_getlong(app, mode) == 0;
}

// These go with the insets and thicknesses in drawScrollbar: 2 + 7 + 2 makes 11, and 4 + 8 leaves
// 3 of the 15 on the far side.
int ZovLookAndFeel::getDefaultScrollbarWidth() { return getViewportMouseoverScrollMode() ? 11 : 15; }

void ZovLookAndFeel::drawScrollbar(juce::Graphics &g, juce::ScrollBar &bar, int x, int y, int width, int height,
                                   bool isVertical, int thumbStart, int thumbSize, bool /*isMouseOver*/,
                                   bool isMouseDown)
{
    /* The toolkit keeps no expanded state on its bars: an overlay bar is always the thin one. */
    const bool overlay = getViewportMouseoverScrollMode();
    const float inset = overlay ? 2.0f : 4.0f;
    const float thickness = overlay ? 7.0f : 8.0f;
    juce::Path thumb;
    // The thumb is drawn 4 units short at either end: a start of 20 and a size of 40 give a shape
    // from 24 to 56. With no thumb size the path stays empty and filling it paints nothing.
    if (thumbSize > 0) {
        if (isVertical)
            thumb.addRoundedRectangle(static_cast<float>(x) + inset, static_cast<float>(thumbStart) + 4.0f, thickness,
                                      static_cast<float>(thumbSize) - 8.0f, 4.0f);
        else
            thumb.addRoundedRectangle(static_cast<float>(thumbStart) + 4.0f, static_cast<float>(y) + inset,
                                      static_cast<float>(thumbSize) - 8.0f, thickness, 4.0f);
    }
    // An overlay bar paints no track, so the content beneath shows around the thumb; the light
    // outline keeps the thumb visible on dark content.
    if (overlay) {
        g.setColour(juce::Colour(115, 115, 115).withAlpha(isMouseDown ? 0.67f : 0.6f));
        g.fillPath(thumb);
        g.setColour(juce::Colours::white.withAlpha(0.92f));
        g.strokePath(thumb, juce::PathStrokeType(0.4f));
        return;
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The gradient runs across the bar, not along it, so it looks the same at every scroll
    // position.
    g.setGradientFill(isVertical ? lookTrackGradient(w, 0.0f) : lookTrackGradient(0.0f, h));
    g.fillRect(0, 0, width, height);
    g.setColour(juce::Colour(228, 228, 228));
    // A line on the edge facing the content: the left one of a vertical bar, the top one of a
    // horizontal bar.
    g.drawLine(0.0f, 0.0f, isVertical ? 0.0f : w, isVertical ? h : 0.0f, 1.0f);
    // When everything fits, the track stays but the thumb is left out: a range of 100 with 100
    // visible shows none, with 40 visible it shows one.
    if (bar.getRangeLimit().getLength() > bar.getCurrentRangeSize()) {
        g.setColour(juce::Colour(195, 195, 195));
        g.fillPath(thumb);
    }
}

// The corner is split along its diagonal so that each half carries on the track it touches: the
// upper triangle that of the vertical bar above, the lower one that of the horizontal bar to its
// left. On the diagonal both gradients have run the same fraction, so no seam shows.
void ZovLookAndFeel::drawViewportCorner(juce::Graphics &g, int x, int y, int width, int height)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // Undoes the moved origin on return, so the caller's later drawing is not shifted.
    juce::Graphics::ScopedSaveState keep(g);
    g.setOrigin(x, y);
    juce::Path upper;
    upper.addTriangle(0.0f, 0.0f, w, 0.0f, w, h);
    g.setGradientFill(lookTrackGradient(w, 0.0f));
    g.fillPath(upper);
    juce::Path lower;
    lower.addTriangle(0.0f, 0.0f, 0.0f, h, w, h);
    g.setGradientFill(lookTrackGradient(0.0f, h));
    g.fillPath(lower);
}

int ZovLookAndFeel::getMenuWindowFlags()
{
    // The semi-transparent flag is needed for the rounded corners and the translucent fill of
    // drawPopupMenuBackground; an opaque window would show square corners.
    return juce::ComponentPeer::windowIsSemiTransparent | juce::ComponentPeer::windowHasDropShadow;
}

void ZovLookAndFeel::drawPopupMenuBackground(juce::Graphics &g, int width, int height)
{
    if (popupMenuIsInToolbar) {
        const juce::Colour top(202, 202, 202);
        g.setGradientFill(juce::ColourGradient(top, 0.0f, 0.0f, top.darker(0.3f), 0.0f,
                                               static_cast<float>(g.getClipBounds().getHeight() - 1), false));
        g.fillAll();
        return;
    }
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 3.0f);
}

juce::Font ZovLookAndFeel::getPopupMenuFont() { return lookSystemFont(14.0f, juce::Font::bold); }

void ZovLookAndFeel::getIdealPopupMenuItemSize(const juce::String &text, bool isSeparator, int standardMenuItemHeight,
                                               int &idealWidth, int &idealHeight)
{
    if (isSeparator) {
        // A separator needs little width, as other items set the menu's; its height is half a
        // standard item, or 10 when no standard height is given.
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }
    // A factor read from nowhere but code; kept sane so a menu always has room for its text.
    const double factor = std::isfinite(itemHeightFactor) && itemHeightFactor >= 1.0 && itemHeightFactor <= 10.0
                              ? itemHeightFactor
                              : 1.5;
    juce::Font font = getPopupMenuFont();
    // Keeps the text at two thirds of a given item height at most: a standard height of 18 limits
    // the font to 12.
    if (standardMenuItemHeight > 0 && font.getHeight() > static_cast<float>(standardMenuItemHeight / 1.5))
        font.setHeight(static_cast<float>(standardMenuItemHeight / 1.5));
    // Without a standard height the font decides: 14 times the factor 1.5 gives 21.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt(font.getHeight() * factor);
    const int textWidth = font.getStringWidth(text);
    // Leaves a margin on both sides, itemMargin or else the item's own height: text 80 wide in an
    // item 21 high asks for 122. drawPopupMenuItem starts the text after the same margin.
    idealWidth = itemMargin != 0 ? textWidth + 2 * itemMargin : textWidth + 2 * idealHeight;
}

void ZovLookAndFeel::drawPopupMenuItem(juce::Graphics &g, const juce::Rectangle<int> &area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String &text, const juce::String &shortcutText,
                                       const juce::Drawable *image, const juce::Colour *textColour)
{
    juce::Graphics::ScopedSaveState keep(g);
    // From here on the item's top left corner is (0, 0); the saved state puts the origin back.
    g.setOrigin(area.getPosition());
    const int w = area.getWidth();
    const int h = area.getHeight();
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    if (isSeparator) {
        // A dark line with a light one just below it gives an engraved look.
        g.setColour(juce::Colour(0x33000000));
        g.drawLine(5.5f, fh / 2.0f, fw - 5.5f, fh / 2.0f);
        g.setColour(juce::Colour(0x66FFFFFF));
        g.drawLine(5.5f, fh / 2.0f + 1.0f, fw - 5.5f, fh / 2.0f + 1.0f);
        return;
    }
    juce::Colour ink;
    if (isHighlighted) {
        const juce::Colour c = findColour(juce::PopupMenu::highlightedBackgroundColourId);
        g.setGradientFill(juce::ColourGradient(c, 0.0f, 0.0f, c.darker(0.3f), 0.0f, fh - 2.0f, false));
        g.fillRect(1, 1, w - 2, h - 2);
        // A highlighted item uses the highlight's text colour even when the caller passed a colour
        // of its own, so the text stays readable on the highlight.
        ink = findColour(juce::PopupMenu::highlightedTextColourId);
    } else {
        ink = textColour ? *textColour : findColour(juce::PopupMenu::textColourId);
    }
    // The tick, the text, the shortcut and the submenu arrow are painted in this colour, so an
    // inactive item fades as a whole; the image gets the same 0.3 as its opacity.
    g.setColour(isActive ? ink : ink.withMultipliedAlpha(0.3f));

    juce::Font font = getPopupMenuFont();
    if (font.getHeight() > fh / 1.3f)
        font.setHeight(fh / 1.3f);
    g.setFont(font);
    // Has to match the margin used in getIdealPopupMenuItemSize, or the text no longer fits the
    // width asked for.
    const int left = itemMargin != 0 ? itemMargin : h;
    const float ascent = font.getAscent();
    // The image and the tick share the left margin, so an item with an image shows no tick.
    if (image) {
        // Large images are shrunk to the margin, while small ones keep their size and are centred.
        image->drawWithin(g, juce::Rectangle<float>(2.0f, 2.0f, static_cast<float>(left - 4), fh - 4.0f),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          isActive ? 1.0f : 0.3f);
    } else if (isTicked) {
        const juce::Path tick = getTickShape(1.0f);
        // The box is as tall as the font's ascent and centred in the item, so the tick scales with
        // the text.
        const juce::Rectangle<float> box(2.0f, fh / 2.0f - ascent / 2.0f, static_cast<float>(left - 4), ascent);
        g.fillPath(tick, tick.getTransformToScaleToFit(box, true));
    }
    // Text that is too long is squeezed to 0.7 of its width before it is cut.
    g.drawFittedText(text, left, 0, w - 4 - left, h, juce::Justification::centredLeft, 1, 0.7f);
    if (shortcutText.isNotEmpty()) {
        juce::Font small = font;
        small.setHeight(font.getHeight() * 0.75f);
        small.setHorizontalScale(0.95f);
        g.setFont(small);
        g.drawText(shortcutText, left, 0, w - 8 - left, h, juce::Justification::centredRight, true);
    }
    if (hasSubMenu) {
        // The arrow begins 0.6 of the item's height in from the right edge. Its size follows the
        // ascent, so it shrinks with the text in a low item.
        const float x = fw - 0.6f * fh;
        juce::Path arrow;
        arrow.addTriangle(x, fh / 2.0f - 0.3f * ascent, x, fh / 2.0f + 0.3f * ascent, x + 0.36f * ascent, fh / 2.0f);
        g.fillPath(arrow);
    }
}

// Returns a new label that the slider takes over and deletes.
juce::Label *ZovLookAndFeel::createSliderTextBox(juce::Slider &slider)
{
    auto *label = new juce::Label("n", {});
    label->setJustificationType(juce::Justification::centred);
    label->setFont(juce::Font("Arial", 14.0f, juce::Font::plain));
    label->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    // In the bar styles the label lies over the bar itself, so its background must be clear for
    // the bar to be seen.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar ||
                     slider.getSliderStyle() == juce::Slider::LinearBarVertical;
    const juce::Colour text = slider.findColour(juce::Slider::textBoxTextColourId);
    const juce::Colour outline = slider.findColour(juce::Slider::textBoxOutlineColourId);
    const juce::Colour background = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    label->setColour(juce::Label::textColourId, text);
    // Each colour is set under the label's id and the text editor's, because the label opens an
    // editor while the value is being typed.
    label->setColour(juce::TextEditor::textColourId, text);
    label->setColour(juce::Label::outlineColourId, outline);
    label->setColour(juce::TextEditor::outlineColourId, outline);
    label->setColour(juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : background);
    // Over a bar the editor is partly see-through, enough to read the typing with the bar still
    // showing.
    label->setColour(juce::TextEditor::backgroundColourId, background.withAlpha(bar ? 0.7f : 1.0f));
    return label;
}

// Used for both measuring and drawing, so a tip breaks into the same lines in each; the colour has
// no effect on the layout. Lines are at most 400 wide and are balanced in length.
juce::TextLayout zovLookAndFeelLayoutTooltipText(const juce::String &text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification(juce::Justification::left);
    s.append(text, juce::Font(systemFontName(), 13.0f, juce::Font::plain), colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths(s, 400.0f);
    return layout;
}

void ZovLookAndFeel::getTooltipSize(const juce::String &text, int &width, int &height)
{
    const juce::TextLayout layout = zovLookAndFeelLayoutTooltipText(text);
    // Adds 4 units on either side and 2 above and below, then drops the fraction: a layout 120.6
    // wide gives 128.
    width = static_cast<int>(layout.getWidth() + 8.0f);
    height = static_cast<int>(layout.getHeight() + 4.0f);
}

juce::Rectangle<int> ZovLookAndFeel::getTooltipBounds(const juce::String &text, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    int w = 0;
    int h = 0;
    getTooltipSize(text, w, h);
    // The tip goes to the side of the pointer with more room. In a parent from 0 to 1920, a
    // pointer at 1500 puts a tip 100 wide at 1388, ending 12 short of the pointer; a pointer at
    // 300 puts it at 324. The last step moves it inside the parent if it still sticks out.
    return juce::Rectangle<int>(screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin(parentArea);
}

void ZovLookAndFeel::drawTooltip(juce::Graphics &g, const juce::String &text, int width, int height)
{
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    const juce::TextLayout layout =
        zovLookAndFeelLayoutTooltipText(text, findColour(juce::TooltipWindow::textColourId));
    // Centring the layout turns the extra size from getTooltipSize into even margins.
    layout.draw(g, juce::Rectangle<float>(static_cast<float>(width), static_cast<float>(height))
                       .withSizeKeepingCentre(layout.getWidth(), layout.getHeight()));
}

void ZovLookAndFeel::drawResizableWindowBorder(juce::Graphics &g, int width, int height,
                                               const juce::BorderSize<int> &border, juce::ResizableWindow &)
{
    // The top border's thickness serves for all four sides. The outline is moved in by half of it
    // because a stroke is centred on its path: a border of 4 is drawn at 2 and covers 0 to 4.
    const float b = static_cast<float>(border.getTop());
    g.setColour(juce::Colours::darkgrey);
    g.drawRoundedRectangle(b / 2.0f, b / 2.0f, static_cast<float>(width) - b, static_cast<float>(height) - b, 15.0f,
                           b);
}

void ZovLookAndFeel::createTabButtonShape(juce::TabBarButton &button, juce::Path &path, bool, bool)
{
    const juce::Rectangle<int> area = button.getActiveArea();
    // The shape starts at (0, 0); drawTabButton moves it to the active area.
    path.addRectangle(0.0f, 0.0f, static_cast<float>(area.getWidth()), static_cast<float>(area.getHeight()));
}

void ZovLookAndFeel::fillTabButtonShape(juce::TabBarButton &button, juce::Graphics &g, const juce::Path &path, bool,
                                        bool)
{
    // The gradient and the edge lines are taken from the path's bounds, so the path must already
    // be in its final place.
    const juce::Rectangle<float> b = path.getBounds();
    const auto [top, bottom] = tabColours(button.isFrontTab());
    g.setGradientFill(juce::ColourGradient(top, 0.0f, b.getY(), bottom, 0.0f, b.getBottom(), false));
    g.fillPath(path);
    const juce::Colour edge(149, 149, 149);
    g.setColour(edge);
    g.drawLine(b.getX(), b.getY() + 1.0f, b.getRight(), b.getY() + 1.0f, 1.0f);
    // Back tabs get a divider on the right, 3 units short at the top and bottom; the front tab
    // stands out without one.
    if (!button.isFrontTab())
        g.fillRect(juce::Rectangle<float>(b.getRight() - 1.0f, b.getY() + 3.0f, 1.0f, b.getHeight() - 6.0f));
    g.setColour(juce::Colour(83, 88, 95));
    g.drawLine(b.getX(), b.getBottom() - 1.0f, b.getRight(), b.getBottom() - 1.0f, 1.0f);
}

void ZovLookAndFeel::drawTabButtonText(juce::TabBarButton &button, juce::Graphics &g, bool, bool)
{
    const juce::Rectangle<float> area = button.getTextArea().toFloat();
    float length = area.getWidth();
    float depth = area.getHeight();
    // On a vertical bar the text runs along the tab's height, so the box it is fitted into has its
    // sides exchanged.
    if (button.getTabbedButtonBar().isVertical())
        std::swap(length, depth);
    juce::Font font = lookSystemFont(12.6f, juce::Font::bold);
    // The underline marks the tab that has the keyboard focus.
    font.setUnderline(button.hasKeyboardFocus(false));
    juce::AffineTransform t;
    switch (button.getTabbedButtonBar().getOrientation()) {
    case juce::TabbedButtonBar::TabsAtLeft:
        // The text is laid out from (0, 0) and then turned. On the left it reads upwards from the
        // bottom left corner, and on the right downwards from the top right one.
        t = t.rotated(-juce::MathConstants<float>::halfPi).translated(area.getX(), area.getBottom());
        break;
    case juce::TabbedButtonBar::TabsAtRight:
        t = t.rotated(juce::MathConstants<float>::halfPi).translated(area.getRight(), area.getY());
        break;
    default:
        t = t.translated(area.getX(), area.getY());
        break;
    }
    juce::Graphics::ScopedSaveState keep(g);
    g.setColour(button.isFrontTab() ? juce::Colours::white : juce::Colour(212, 213, 216));
    g.setFont(font);
    g.addTransform(t);
    // One line is allowed for every 12 units of depth and never fewer than one: a depth of 30
    // gives two lines.
    g.drawFittedText(button.getButtonText().trim(), 0, 0, static_cast<int>(length), static_cast<int>(depth),
                     juce::Justification::centred, std::max(1, static_cast<int>(depth) / 12), 0.7f);
}

int ZovLookAndFeel::getTabButtonOverlap(int) { return 0; }

int ZovLookAndFeel::getTabButtonSpaceAroundImage() { return 0; }

int ZovLookAndFeel::getTabButtonBestWidth(juce::TabBarButton &button, int tabDepth)
{
    const juce::String text = button.getButtonText().trim();
    const int width = juce::Font("Lucida Grande", 13.6f, juce::Font::bold).getStringWidth(text) +
                      2 * getTabButtonOverlap(tabDepth) + 30;
    // Names of two or more characters get at least 60, so text 20 wide, which comes to 50, is
    // raised to 60. A one-character tab may stay narrower.
    return text.length() > 1 ? std::max(60, width) : width;
}

void ZovLookAndFeel::drawTabButton(juce::TabBarButton &button, juce::Graphics &g, bool isMouseOver, bool isMouseDown)
{
    juce::Path shape;
    createTabButtonShape(button, shape, isMouseOver, isMouseDown);
    const juce::Rectangle<int> area = button.getActiveArea();
    // Must come before the fill, which works from the path's bounds. The text needs no shift, as
    // its area is already in the button's coordinates.
    shape.applyTransform(
        juce::AffineTransform::translation(static_cast<float>(area.getX()), static_cast<float>(area.getY())));
    fillTabButtonShape(button, g, shape, isMouseOver, isMouseDown);
    drawTabButtonText(button, g, isMouseOver, isMouseDown);
}

void ZovLookAndFeel::drawTabAreaBehindFrontButton(juce::TabbedButtonBar &, juce::Graphics &, int, int) {}

namespace {

/* The button of the tabs that do not fit, in the toolkit's look: a tabbed component that lists
   them itself is asked instead of the toolkit's menu (whose click the bar would run next). */
class TabExtrasButton : public juce::DrawableButton {
public:
    explicit TabExtrasButton(const juce::DrawableButton &look) : juce::DrawableButton("tabs", juce::DrawableButton::ImageFitted)
    {
        // DrawableButton makes its own copies of the images, so the button they came from may be
        // deleted afterwards.
        setImages(look.getNormalImage(), look.getOverImage(), look.getDownImage());
    }
    void clicked(const juce::ModifierKeys &modifiers) override
    {
        if (auto *owner = findParentComponentOfClass<TabExtrasMenu>()) {
            // JUCE runs onClick after clicked returns, so without this the toolkit's own menu
            // would open as well.
            onClick = nullptr;
            owner->showExtraItemsMenu(*this);
            return;
        }
        juce::DrawableButton::clicked(modifiers);
    }
};

} // namespace

juce::Button *ZovLookAndFeel::createTabBarExtrasButton()
{
    // The stock button is made just for its images and is deleted on return when the replacement
    // is handed out.
    std::unique_ptr<juce::Button> look(LookAndFeel_V2::createTabBarExtrasButton());
    if (auto *drawn = dynamic_cast<juce::DrawableButton *>(look.get()))
        return new TabExtrasButton(*drawn);
    // A button of another type has no images to copy, so it is passed on itself, with the same
    // name and with ownership going to the caller.
    look->setName("tabs");
    return look.release();
}

void ZovLookAndFeel::drawTableHeaderBackground(juce::Graphics &g, juce::TableHeaderComponent &header)
{
    const int w = header.getWidth();
    const int h = header.getHeight();
    g.fillAll(interfaceColour("toolbar_background_active", juce::Colour(56, 56, 59)));
    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.fillRect(0, h - 1, w, 1);
    // Counts visible columns, and the positions are asked for by that same visible index.
    for (int i = 0; i < header.getNumColumns(true); ++i) {
        const juce::Rectangle<int> column = header.getColumnPosition(i);
        // Stops one unit above the bottom line; where translucent white lay over itself a brighter
        // dot would show.
        g.fillRect(column.getRight() - 1, 0, 1, h - 1);
    }
}

void ZovLookAndFeel::drawTableHeaderColumn(juce::Graphics &g, juce::TableHeaderComponent &, const juce::String &name,
                                           int, int width, int height, bool, bool isMouseDown, int columnFlags)
{
    // Translucent, so the header's background still shows through the pressed column.
    if (isMouseDown)
        g.fillAll(juce::Colour(0x8899AADD));
    const float h = static_cast<float>(height);
    const int r = width - 6;
    int textRight = r;
    const bool forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const bool backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards) {
        // The sort arrow scales with the header. For a column 100 wide and 24 high its side is 7.2
        // and its left edge 85; sorted forwards, the point is at 9.6 and the base at 14.4, so it
        // points up.
        const float s = 0.3f * h;
        const float left = static_cast<float>(r) - 1.25f * s;
        const float point = forwards ? 0.4f * h : 0.6f * h;
        const float base = forwards ? 0.6f * h : 0.4f * h;
        juce::Path triangle;
        triangle.addTriangle(left, base, left + s / 2.0f, point, left + s, base);
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.fillPath(triangle);
        // The name now ends where the arrow begins, so the two do not overlap.
        textRight = static_cast<int>(left);
    }
    g.setColour(juce::Colour(225, 225, 225));
    g.setFont(lookSystemFont(14.0f, juce::Font::bold));
    g.drawFittedText(name, 8, 0, textRight - 8, height, juce::Justification::centredLeft, 1, 0.7f);
}

void ZovLookAndFeel::paintToolbarBackground(juce::Graphics &g, int width, int height, juce::Toolbar &)
{
    paintBarBackground(g, width, height, false, false);
}

void ZovLookAndFeel::paintToolbarButtonBackground(juce::Graphics &, int, int, bool, bool, juce::ToolbarItemComponent &)
{
}

int ZovLookAndFeel::getMenuBarItemWidth(juce::MenuBarComponent &bar, int itemIndex, const juce::String &itemText)
{
    // The room around the name grows with the bar: a height of 24 adds 16.
    return getMenuBarFont(bar, itemIndex, itemText).getStringWidth(itemText) + bar.getHeight() * 2 / 3;
}

} // namespace zov::toolkit

/*
 * Places, draws, fades and finally deletes callout bubbles. A placement measures the content,
 * picks a side from the room on the display and ends in updatePathAndBounds, which builds the
 * outline in screen coordinates and then shifts it into the component's own. The message bubble
 * lays its text out first, because the measuring reads that layout, then places itself and fades
 * in. Two timers drive its later life, one stepping the opacity and one ending the display time. A
 * message bubble frees itself with delete, so it must live on the heap, and no member may be
 * touched after deleteNow or a deleteMe that did not fade.
 */
#include "toolkit/bubble.h"

#include <algorithm>
#include <cmath>

#include "toolkit/dataview/sectionedtable.h"

namespace zov::toolkit {

namespace {

constexpr float bubbleArrowBase = 6.0f;
// The widest a line of text may get before it wraps; the bubble itself becomes wider by the
// margins and the indicator.
constexpr int bubbleTextWidth = 250;
// getContentSize adds this strip and paintContent trims it off again, so both must use the same
// value or the text loses its room.
constexpr int bubbleIndicatorWidth = 11;

/* A quarter circle's control-point factor, as JUCE's own rounded rectangles use. */
constexpr float bubbleKappa = 0.5522848f;

// Draws a quarter circle as one cubic curve by moving each end 0.5523 of the way towards the
// square corner. From (90, 0) round (100, 0) to (100, 10) the control points come out at about
// (95.5, 0) and (100, 4.5).
void bubbleCornerTo(juce::Path &p, float fromX, float fromY, float cornerX, float cornerY, float toX, float toY)
{
    p.cubicTo(fromX + (cornerX - fromX) * bubbleKappa, fromY + (cornerY - fromY) * bubbleKappa,
              toX + (cornerX - toX) * bubbleKappa, toY + (cornerY - toY) * bubbleKappa, toX, toY);
}

/* The body's rounded rectangle with an arrow whose base (6 wide) sits at the middle of the
   chosen edge and whose tip is the given point. JUCE 7's addBubble picks side and arrow place
   itself; this outline takes both from the placement. */
void addSpeechBubble(juce::Path &p, juce::Rectangle<float> body, float radius, juce::Point<float> tipPoint, int side)
{
    const float x = body.getX(), y = body.getY(), r = body.getRight(), b = body.getBottom();
    // Limits the radius to half the shorter side so that two corners never overlap, and to 0 from
    // below. A 40 by 12 body with radius 10 gets min(10, 20, 6) = 6.
    const float cs = std::max(0.0f, std::min({radius, body.getWidth() * 0.5f, body.getHeight() * 0.5f}));
    const float half = bubbleArrowBase * 0.5f;
    const float cx = body.getCentreX(), cy = body.getCentreY();

    // The outline runs clockwise on the screen from the end of the top left corner. Each arrow
    // must list its base points in that direction, or the outline would cross itself: left to
    // right on the top edge, right to left on the bottom one.
    p.startNewSubPath(x + cs, y);
    if (side == MyBubbleComponent::sideTop) {
        p.lineTo(cx - half, y);
        p.lineTo(tipPoint);
        p.lineTo(cx + half, y);
    }
    p.lineTo(r - cs, y);
    bubbleCornerTo(p, r - cs, y, r, y, r, y + cs);
    if (side == MyBubbleComponent::sideRight) {
        p.lineTo(r, cy - half);
        p.lineTo(tipPoint);
        p.lineTo(r, cy + half);
    }
    p.lineTo(r, b - cs);
    bubbleCornerTo(p, r, b - cs, r, b, r - cs, b);
    if (side == MyBubbleComponent::sideBottom) {
        p.lineTo(cx + half, b);
        p.lineTo(tipPoint);
        p.lineTo(cx - half, b);
    }
    p.lineTo(x + cs, b);
    bubbleCornerTo(p, x + cs, b, x, b, x, b - cs);
    if (side == MyBubbleComponent::sideLeft) {
        p.lineTo(x, cy + half);
        p.lineTo(tipPoint);
        p.lineTo(x, cy - half);
    }
    p.lineTo(x, y + cs);
    bubbleCornerTo(p, x, y + cs, x, y, x + cs, y);
    p.closeSubPath();
}

// Rounds position and size separately, so the far edge can fall up to a pixel short: x 10.4 and
// width 10.4 end at 20.8 but give 10 and 10, ending at 20. The widening in updatePathAndBounds
// makes up for that at the default line width.
juce::Rectangle<int> roundedBoundsOf(const juce::Path &p)
{
    const juce::Rectangle<float> f = p.getBounds();
    return {juce::roundToInt(f.getX()), juce::roundToInt(f.getY()), juce::roundToInt(f.getWidth()),
            juce::roundToInt(f.getHeight())};
}

} // namespace

MyBubbleComponent::MyBubbleComponent()
{
    setAlwaysOnTop(true);
    // Neither the bubble nor its children take clicks, so the mouse still reaches whatever lies
    // below it.
    setInterceptsMouseClicks(false, false);
    outlineColour = getLookAndFeel().findColour(juce::TooltipWindow::textColourId).withAlpha(0.4f);
}

// The margins are totals for both sides together, not per side. The extra height lengthens the
// body below the content area and is not part of the height handed to paintContent.
void MyBubbleComponent::setMargins(int horizontal, int vertical, int extra)
{
    horizontalMargin = horizontal;
    verticalMargin = vertical;
    extraBodyHeight = extra;
}

void MyBubbleComponent::setMinimumWidth(int width) { minimumWidth = width; }
void MyBubbleComponent::setRound(double radius) { cornerRadius = static_cast<float>(radius); }

// Switches paint from the built-in grey gradient to a plain one from top to bottom colour; no
// setter switches it back.
void MyBubbleComponent::setColours(juce::Colour top, juce::Colour bottom, juce::Colour outline)
{
    topColour = top;
    bottomColour = bottom;
    outlineColour = outline;
    useCustomColours = true;
}

// Applies to placements beside a point only, because placing beside a rectangle turns the circle
// off again. The line width also sets how far the bounds reach beyond the outline, with or without
// a circle.
void MyBubbleComponent::setUseCircle(bool use, double radius, double lineWidth, CircleConnectionPlace place, bool blue)
{
    useCircle = use;
    circleRadius = static_cast<float>(radius);
    circleLineWidth = static_cast<float>(lineWidth);
    circlePlace = place;
    circleColour = (blue ? juce::Colours::blue : juce::Colours::red).withAlpha(0.3f);
}

void MyBubbleComponent::setShowBubble(bool show) { showBubble = show; }
void MyBubbleComponent::setShowArrow(bool show) { showArrow = show; }
// Read only by the placement beside a point: 1 rules out choosing the left for its room, -1 rules
// out the right, and other values leave the choice to the room available.
void MyBubbleComponent::setBias(int b) { bias = b; }

juce::Rectangle<int> MyBubbleComponent::displayAreaFor(juce::Point<int> point)
{
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display *d = displays.getDisplayForPoint(point);
    if (!d)
        d = displays.getPrimaryDisplay();
    return d ? d->userArea : juce::Rectangle<int>();
}

// A distance turns negative where the target reaches past the work area. On a work area of 1920 by
// 1080 at the origin, a target at (100, 500) sized 50 by 20 gives left 100, right 1770, above 500
// and below 560.
void MyBubbleComponent::getAvailableSpace(int &left, int &right, int &above, int &below,
                                          const juce::Rectangle<int> &target) const
{
    const juce::Rectangle<int> d = displayAreaFor(target.getCentre());
    left = target.getX() - d.getX();
    right = d.getRight() - target.getRight();
    above = target.getY() - d.getY();
    below = d.getBottom() - target.getBottom();
}

// The minimum applies after the margins: content 100 wide with margin 16 gives 116, and a minimum
// of 150 raises that to 150. The height has no such floor, and the extra body height is left for
// the callers to add.
void MyBubbleComponent::sizeWithMargins(int &width, int &height)
{
    width = 0;
    height = 0;
    getContentSize(width, height);
    width += horizontalMargin;
    height += verticalMargin;
    if (minimumWidth > 0 && width < minimumWidth)
        width = minimumWidth;
}

void MyBubbleComponent::setPosition(const juce::Rectangle<int> &target)
{
    useCircle = false;
    int w = 0, h = 0;
    sizeWithMargins(w, h);
    // The full body height serves for centring and for clearing the target, while the rectangle
    // passed on keeps the plain content height, as updatePathAndBounds adds the extra itself.
    const int placedHeight = h + extraBodyHeight;
    int left = 0, right = 0, above = 0, below = 0;
    getAvailableSpace(left, right, above, below, target);

    int tipX = 0, tipY = 0, x = 0, y = 0, side = sideTop;
    // Left must beat all three others to win, and right must beat above and below; the rest goes
    // above or below. With distances 100, 1770, 500 and 560, right wins: for the target at (100,
    // 500) sized 50 by 20 and the default gap of 10, the tip lands at (160, 510) and the body
    // starts at x 166, leaving 6 for the arrow. The body lies right of the target, so its left
    // edge carries the arrow.
    if (left > right && left > above && left > below) {
        tipX = target.getX() - arrowGap;
        tipY = target.getY() + target.getHeight() / 2;
        x = tipX - 6 - w;
        y = tipY - placedHeight / 2;
        side = sideRight;
    } else if (right > above && right > below) {
        tipX = target.getRight() + arrowGap;
        tipY = target.getY() + target.getHeight() / 2;
        x = tipX + 6;
        y = tipY - placedHeight / 2;
        side = sideLeft;
    } else {
        tipX = target.getX() + target.getWidth() / 2;
        x = tipX - w / 2;
        if (above > below) {
            tipY = target.getY() - arrowGap;
            y = tipY - 6 - placedHeight;
            side = sideBottom;
        } else {
            tipY = target.getBottom() + arrowGap;
            y = tipY + 6;
            side = sideTop;
        }
    }
    updatePathAndBounds(tipX, tipY, {x, y, w, h}, side);
}

void MyBubbleComponent::setPosition(int x, int y, const juce::Rectangle<int> &avoid)
{
    int w = 0, h = 0;
    sizeWithMargins(w, h);
    if (centreMode) {
        setPositionUsingCenterMode(x, y, avoid, w, h);
        return;
    }
    const juce::Rectangle<int> d = displayAreaFor({x, y});

    // Starts from a place above the rectangle and moves below it only when above was not chosen
    // and the height fits under the point. If neither side fits, the place above stands.
    int contentY = avoid.getY() - 8 - h, tipY = y - 5;
    const int middleY = avoid.getY() + avoid.getHeight() / 2;
    // Above is wanted when the point lies in the upper half of the rectangle. With a rectangle at
    // y 100, 20 high, a point at y 105 and a content height of 30, the middle 110 exceeds 105 and
    // the top comes to 62, so a work area starting at 0 has room.
    const bool aboveFits = middleY > y && avoid.getY() - 8 - h > d.getY();
    if (!aboveFits && y + h + 8 <= d.getBottom()) {
        contentY = avoid.getBottom() + 8;
        tipY = y + 5;
    }

    // The same scheme sideways, with left as the fallback. For a rectangle from x 100 to 140 and a
    // point at x 130, the middle 120 is not beyond the point, so the content goes to x 145 and the
    // tip to 135 if the right side has room. Even a bias of 1 ends on the left when the right
    // lacks room.
    int contentX = x - 15 - w, tipX = x - 5, side = sideRight;
    const int middleX = avoid.getX() + avoid.getWidth() / 2;
    const bool leftChosen = middleX > x && d.getX() + w + 15 < x && bias != 1;
    if (!leftChosen && w + x + 15 <= d.getRight() && bias != -1) {
        contentX = x + 15;
        tipX = x + 5;
        side = sideLeft;
    }
    updatePathAndBounds(tipX, tipY, {contentX, contentY, w, h}, side);
}

// Prefers the place below the rectangle and goes above only when the content would pass the bottom
// of the work area. Above, the tip sits on the rectangle's top edge; below, it is the given point.
void MyBubbleComponent::setPositionUsingCenterMode(int x, int y, const juce::Rectangle<int> &r, int width, int height)
{
    const juce::Rectangle<int> d = displayAreaFor({x, y});
    const int contentX = static_cast<int>(r.getX() + r.getWidth() / 2 - 0.5 * width);
    if (r.getBottom() + height + 8 > d.getBottom())
        updatePathAndBounds(x, r.getY(), {contentX, r.getY() - 8 - height, width, height}, sideBottom);
    else
        updatePathAndBounds(x, y, {contentX, r.getBottom() + 8, width, height}, sideTop);
}

// Every placement ends here. The content rectangle and the tip arrive in screen coordinates; the
// paths and contentArea are kept in local ones afterwards, while tip stays as given for
// getTipPosition.
void MyBubbleComponent::updatePathAndBounds(int tipX, int tipY, const juce::Rectangle<int> &content, int side)
{
    contentArea = content;
    arrowSide = side;
    tip = {tipX, tipY};
    bodyPath.clear();
    circlePath.clear();
    const bool circled = useCircle && circleRadius != 0.0f;
    if (circled)
        circlePath.addEllipse(static_cast<float>(tipX) - circleRadius, static_cast<float>(tipY) - circleRadius,
                              circleRadius * 2.0f, circleRadius * 2.0f);

    // The body is the content plus the extra strip below it. Negative sizes become 0 so that the
    // path code gets a valid rectangle.
    const juce::Rectangle<float> body(static_cast<float>(content.getX()), static_cast<float>(content.getY()),
                                      static_cast<float>(std::max(0, content.getWidth())),
                                      static_cast<float>(std::max(0, content.getHeight() + extraBodyHeight)));
    if (showArrow)
        addSpeechBubble(bodyPath, body, cornerRadius, juce::Point<int>(tipX, tipY).toFloat(), side);
    else
        bodyPath.addRoundedRectangle(body, cornerRadius);

    juce::Rectangle<int> bounds = roundedBoundsOf(bodyPath);
    // A path with nothing in it has no bounds of use, so the body's rectangle sets the place
    // instead.
    if (bodyPath.isEmpty())
        bounds = body.toNearestInt();
    if (circled)
        bounds = bounds.getUnion(roundedBoundsOf(circlePath));
    // Leaves room round the outline, which is stroked half outside the path and would otherwise be
    // cut at the component's edge.
    const int widen = juce::roundToInt(circleLineWidth);
    bounds = bounds.expanded(widen);
    bounds.setSize(std::max(0, bounds.getWidth()), std::max(0, bounds.getHeight()));

    // Moves both paths and the content area by the same offset, so they stay aligned. An arrowless
    // body at (166, 480) with the default line width of 3 gets bounds starting at (163, 477),
    // which puts its content at (3, 3).
    const auto shift = juce::AffineTransform::translation(static_cast<float>(-bounds.getX()),
                                                          static_cast<float>(-bounds.getY()));
    bodyPath.applyTransform(shift);
    circlePath.applyTransform(shift);
    contentArea.translate(-bounds.getX(), -bounds.getY());
    setBounds(bounds);
    repaint();
}

void MyBubbleComponent::paint(juce::Graphics &g)
{
    if (!showBubble)
        return;
    const juce::Rectangle<float> pb = bodyPath.getBounds();
    juce::ColourGradient fill;
    if (useCustomColours) {
        fill = juce::ColourGradient(topColour, 0.0f, pb.getY(), bottomColour, 0.0f, pb.getBottom(), false);
    } else {
        // A flat outline would make the stop positions below divide by zero.
        const float height = pb.getHeight() > 0.0f ? pb.getHeight() : 1.0f;
        // Turns a y into a fraction of the whole outline, arrow included, so the stops follow the
        // content and not the arrow. With the outline from 3 to 49 and 40 pixels of content from
        // 9, the stop at 45 percent lies at y 27 and becomes 24 / 46, about 0.52.
        auto at = [&](double y) { return juce::jlimit(0.0, 1.0, (y - pb.getY()) / height); };
        const double top = contentArea.getY(), ch = contentArea.getHeight();
        fill = juce::ColourGradient(juce::Colour(151, 151, 151), 0.0f, pb.getY(), juce::Colour(18, 18, 18), 0.0f,
                                    pb.getBottom(), false);
        fill.clearColours();
        fill.addColour(at(top), juce::Colour(151, 151, 151));
        fill.addColour(at(top + 0.45 * ch), juce::Colour(92, 92, 92));
        fill.addColour(at(top + 0.55 * ch), juce::Colour(56, 56, 56));
        fill.addColour(at(top + ch), juce::Colour(18, 18, 18));
    }
    g.setGradientFill(fill);
    g.fillPath(bodyPath);
    g.setColour(outlineColour);
    g.strokePath(bodyPath, juce::PathStrokeType(1.33f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The origin stays moved after the restore: the message bubble's extra content is drawn
    // relative to the content area.
    g.setOrigin(contentArea.getPosition());
    // The clip holds for paintContent alone; restoring it lets a subclass draw in the extra strip
    // below the content area.
    g.saveState();
    g.reduceClipRegion(0, 0, contentArea.getWidth(), contentArea.getHeight());
    paintContent(g, contentArea.getWidth(), contentArea.getHeight());
    g.restoreState();
}

ActivityIndicator::ActivityIndicator(MyBubbleMessageComponent &o, juce::Colour litC, juce::Colour unlitC, bool outline)
    : owner(o), litColour(litC), unlitColour(unlitC), outlined(outline)
{
}

// Pulsing again while the dot is lit restarts the 175 ms, so quick updates keep it lit. The dot
// has no component of its own, hence the owner's repaint.
void ActivityIndicator::pulse()
{
    lit = 1;
    owner.repaint();
    startTimer(175);
}

void ActivityIndicator::timerCallback()
{
    // A JUCE timer repeats until stopped; stopping it makes each pulse end once.
    stopTimer();
    lit = 0;
    owner.repaint();
}

void ActivityIndicator::paint(juce::Graphics &g, int contentHeight) const
{
    // The half height is a whole number: a content height of 20 or 21 puts the dot from y 6.5 to
    // 15.5.
    const juce::Rectangle<float> dot(4.0f, static_cast<float>(contentHeight / 2) - 3.5f, 9.0f, 9.0f);
    if (outlined) {
        g.setColour(litColour);
        g.fillEllipse(dot);
        g.setColour(unlitColour);
        g.drawEllipse(dot, 2.5f);
        return;
    }
    g.setColour(lit ? litColour : unlitColour);
    g.fillEllipse(dot);
}

MyBubbleMessageComponent::MyBubbleMessageComponent()
    : font(systemFontName(), 13.0f, juce::Font::bold)
{
}

// Leaves the target's listener list first, since the target would otherwise keep calling a bubble
// that no longer exists.
MyBubbleMessageComponent::~MyBubbleMessageComponent()
{
    stopFollowing();
    stopTimer(fadeTimer);
    stopTimer(durationTimer);
}

juce::uint32 MyBubbleMessageComponent::now() { return juce::Time::getMillisecondCounter(); }
bool MyBubbleMessageComponent::inForeground() { return juce::Process::isForegroundProcess(); }

void MyBubbleMessageComponent::setText(const juce::String &newText)
{
    // A cut text holds 4096 characters and an ellipsis, 4097 in all, and getText returns it in
    // that form.
    text = newText.length() > maximumTextLength ? newText.substring(0, maximumTextLength) + juce::String::fromUTF8("\xe2\x80\xa6")
                                                : newText;
    juce::AttributedString s;
    s.setJustification(juce::Justification(33));
    // The colour is only a filler: paintContent gives every run the current text colour, so a
    // colour change needs no new layout.
    s.append(text, font, juce::Colours::transparentBlack);
    layout.createLayoutWithBalancedLineLengths(s, static_cast<float>(bubbleTextWidth));
    // Raises the bubble without taking the keyboard focus from the window in use.
    toFront(false);
    repaint();
    if (indicator)
        indicator->pulse();
}

void MyBubbleMessageComponent::setFadeTimes(int in, int out)
{
    fadeInTime = in;
    fadeOutTime = out;
}

void MyBubbleMessageComponent::setMessageDuration(int ms) { messageDuration = ms; }

// An existing indicator stays as it is, colours included; to change them, switch it off and on
// again. The added width counts from the next placement.
void MyBubbleMessageComponent::setUseActivityIndicator(bool use, juce::Colour lit, juce::Colour unlit, bool outlined)
{
    if (!use)
        indicator.reset();
    else if (!indicator)
        indicator = std::make_unique<ActivityIndicator>(*this, lit, unlit, outlined);
}

// Rounds up, so that a fraction of a pixel does not cut the last glyph or line.
void MyBubbleMessageComponent::getContentSize(int &width, int &height)
{
    width = static_cast<int>(std::ceil(layout.getWidth()));
    height = static_cast<int>(std::ceil(layout.getHeight()));
    if (indicator)
        width += bubbleIndicatorWidth;
}

void MyBubbleMessageComponent::paintContent(juce::Graphics &g, int width, int height)
{
    juce::Rectangle<float> area(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
    if (indicator) {
        indicator->paint(g, height);
        area = area.withTrimmedLeft(static_cast<float>(bubbleIndicatorWidth));
    }
    for (int i = 0; i < layout.getNumLines(); ++i)
        for (juce::TextLayout::Run *run : layout.getLine(i).runs)
            run->colour = textColour;
    // Centres the block of lines both ways in what the indicator leaves free, which matters when
    // the minimum width made the area wider than the text.
    const juce::Rectangle<float> placed =
        juce::Justification(36).appliedToRectangle(juce::Rectangle<float>(layout.getWidth(), layout.getHeight()), area);
    layout.draw(g, placed);
}

void MyBubbleMessageComponent::paint(juce::Graphics &g)
{
    // During a fade the stored image is drawn with one opacity for the whole bubble, so fill,
    // outline and text fade together without being drawn anew. Without a valid image the bubble is
    // painted in full.
    if (opacity < 1.0 && snapshot.isValid()) {
        g.setOpacity(static_cast<float>(juce::jlimit(0.0, 1.0, opacity)));
        g.drawImage(snapshot, getLocalBounds().toFloat());
        return;
    }
    MyBubbleComponent::paint(g);
    paintExtraContent(g);
}

void MyBubbleMessageComponent::takeSnapshot()
{
    // Must be emptied first: the snapshot runs paint, which would draw the old image if one were
    // still there. With an empty size it stays invalid and paint falls back to normal drawing.
    snapshot = juce::Image();
    if (getWidth() > 0 && getHeight() > 0)
        snapshot = createComponentSnapshot(getLocalBounds(), true, getDisplayScaleFactor());
}

// Also rescues a bubble that is fading out, as both branches clear deleteAfterFade. A bubble
// already fully shown is left alone, so repeated calls do not flicker.
void MyBubbleMessageComponent::fadeIn()
{
    if (isVisible() && opacity == 1.0 && targetOpacity == 1.0)
        return;
    snapshot = juce::Image();
    if (fadeInTime <= 0) {
        opacity = targetOpacity = 1.0;
        deleteAfterFade = false;
        stopTimer(fadeTimer);
        setVisible(true);
        repaint();
        return;
    }
    takeSnapshot();
    // Set before the component becomes visible, or the first frame would show it at full strength.
    opacity = 0.0;
    targetOpacity = 1.0;
    fadeEndTime = now() + static_cast<juce::uint32>(fadeInTime);
    deleteAfterFade = false;
    startTimer(fadeTimer, fadeStepInterval);
    setVisible(true);
}

void MyBubbleMessageComponent::deleteNow() { delete this; }

// May free the bubble before returning, which happens without a fade-out time or when it is not
// visible; callers must not use it afterwards.
void MyBubbleMessageComponent::deleteMe()
{
    if (fadeOutTime <= 0 || !isVisible()) {
        deleteNow();
        return;
    }
    // A fade-out is already running; starting over would push its end back with each call.
    if (targetOpacity == 0.0)
        return;
    if (!snapshot.isValid())
        takeSnapshot();
    targetOpacity = 0.0;
    fadeEndTime = now() + static_cast<juce::uint32>(fadeOutTime);
    deleteAfterFade = true;
    startTimer(fadeTimer, fadeStepInterval);
}

void MyBubbleMessageComponent::timerCallback(int timerId)
{
    if (timerId == durationTimer) {
        // Stopped first because deleteMe may free the object, or start a fade during which this
        // timer would fire again.
        stopTimer(durationTimer);
        deleteMe();
        return;
    }
    if (timerId != fadeTimer)
        return;
    const juce::uint32 t = now();
    if (fadeEndTime <= t) {
        // Assigns the exact target value, which the comparisons with 1.0 in fadeIn and paint rely
        // on.
        opacity = targetOpacity;
        stopTimer(fadeTimer);
        if (deleteAfterFade) {
            deleteNow();
            // The object is gone here, so the repaint at the end must not be reached.
            return;
        }
    } else {
        // The last interval's integer quotient is 0: the divisor never goes below one step.
        const juce::uint32 steps = std::max<juce::uint32>(1, (fadeEndTime - t) / static_cast<juce::uint32>(fadeStepInterval));
        // Covers an equal share of what is left, judged by the clock, so late ticks take bigger
        // steps. For a fade-in of 100 ms ticking every 33 ms, 67 ms remain at the first tick: 67 /
        // 33 = 2 steps, and the opacity goes from 0 to 0.5. At the next, 34 ms give 1 step and the
        // opacity reaches 1.
        opacity = juce::jlimit(0.0, 1.0, opacity + (targetOpacity - opacity) / static_cast<double>(steps));
    }
    repaint();
}

// The text must be set before the place, because the placement measures the layout. Any target
// followed before is dropped, so its movements no longer shift the bubble.
void MyBubbleMessageComponent::showAt(int x, int y, const juce::Rectangle<int> &avoid, const juce::String &newText)
{
    stopFollowing();
    setText(newText);
    setPosition(x, y, avoid);
    fadeIn();
    if (indicator)
        indicator->pulse();
}

void MyBubbleMessageComponent::showAt(const juce::Rectangle<int> &where, const juce::String &newText)
{
    stopFollowing();
    setText(newText);
    setPosition(where);
    fadeIn();
    if (indicator)
        indicator->pulse();
}

// With a null target only the text changes. If the process is not in front or the target is
// covered, the bubble goes on following the target without being faded in, and no duration timer
// starts.
void MyBubbleMessageComponent::showAt(juce::Component *newTarget, const juce::String &newText)
{
    stopFollowing();
    setText(newText);
    if (!newTarget)
        return;
    setPosition(newTarget->getScreenBounds());
    target = newTarget;
    target->addComponentListener(this);
    if (!inForeground() || targetIsCovered())
        return;
    fadeIn();
    if (indicator)
        indicator->pulse();
    if (messageDuration > 0 && !mouseOver)
        startTimer(durationTimer, messageDuration);
}

bool MyBubbleMessageComponent::targetIsCovered()
{
    bool selfIntercepts = false, childrenIntercept = false;
    getInterceptsMouseClicks(selfIntercepts, childrenIntercept);
    // Otherwise the search at a corner could find this bubble itself. The loop leaves by break and
    // not by return, so that the settings are put back below.
    setInterceptsMouseClicks(false, false);
    // The last pixels inside the target: its right and bottom edges lie outside it.
    const juce::Rectangle<int> r = target->getScreenBounds();
    const juce::Point<int> corners[] = {{r.getX(), r.getY()},
                                        {r.getRight() - 1, r.getY()},
                                        {r.getX(), r.getBottom() - 1},
                                        {r.getRight() - 1, r.getBottom() - 1}};
    bool covered = false;
    for (const juce::Point<int> &p : corners) {
        juce::Component *c = juce::Desktop::getInstance().findComponentAt(p);
        // Comparing windows and not components lets children or siblings in the target's own
        // window count as uncovered. A corner where no component is found counts as covered.
        if (!c || c->getPeer() != target->getPeer()) {
            covered = true;
            break;
        }
    }
    setInterceptsMouseClicks(selfIntercepts, childrenIntercept);
    return covered;
}

void MyBubbleMessageComponent::updatePosition()
{
    if (target)
        setPosition(target->getScreenBounds());
}

// Clearing the pointer makes repeated calls harmless, as when a target's end calls this and the
// destructor calls it again.
void MyBubbleMessageComponent::stopFollowing()
{
    if (target)
        target->removeComponentListener(this);
    target = nullptr;
}

void MyBubbleMessageComponent::mouseEnter(const juce::MouseEvent &)
{
    mouseOver = true;
    if (messageDuration > 0)
        stopTimer(durationTimer);
}

// Starts the full duration afresh and not the remainder, so a reader who leaves the bubble has the
// whole time again.
void MyBubbleMessageComponent::mouseExit(const juce::MouseEvent &)
{
    mouseOver = false;
    if (messageDuration > 0)
        startTimer(durationTimer, messageDuration);
}

void MyBubbleMessageComponent::componentMovedOrResized(juce::Component &, bool, bool) { updatePosition(); }

// Goes at once without a fade, since the component it points at is being destroyed.
void MyBubbleMessageComponent::componentBeingDeleted(juce::Component &)
{
    stopFollowing();
    deleteNow();
}

void MyBubbleMessageComponent::componentVisibilityChanged(juce::Component &c)
{
    if (!c.isVisible()) {
        stopFollowing();
        deleteNow();
    }
}

// Unlike isVisible, isShowing also takes the parents into account, so this catches a target
// removed from its window or moved into a hidden parent.
void MyBubbleMessageComponent::componentParentHierarchyChanged(juce::Component &c)
{
    if (!c.isShowing()) {
        stopFollowing();
        deleteNow();
    }
}

} // namespace zov::toolkit

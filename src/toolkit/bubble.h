/* Callout bubbles: a rounded body with an optional arrow pointing at something on the screen.

   MyBubbleComponent is the geometry and the painting: it places itself on the side of its
   target where the display has most room and leaves a content area to its subclass.
   MyBubbleMessageComponent shows a text in such a bubble, fades in and out, follows the
   component it points at and deletes itself when its time is up or its target goes away (hold
   it through a juce::Component::SafePointer). ActivityIndicator is the small dot that lights
   up for a moment whenever a message bubble is shown or given a new text.

   Bubbles are desktop windows, so every rectangle the placement takes is in screen
   coordinates. Main thread only. */
#ifndef ZOV_TOOLKIT_BUBBLE_H
#define ZOV_TOOLKIT_BUBBLE_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zov::toolkit {

class MyBubbleComponent : public juce::Component {
public:
    /* Where a user joins the circle to what it circles; kept for them, not read here. */
    enum CircleConnectionPlace { circleConnectionNone = 0, circleConnectionLeft, circleConnectionRight };

    /* The edge of the body that carries the arrow. */
    enum Side { sideTop = 0, sideLeft = 1, sideBottom = 2, sideRight = 3 };

    MyBubbleComponent();
    ~MyBubbleComponent() override = default;

    /* Each setter stores; the value takes effect at the next placement or paint. */
    void setMargins(int horizontal, int vertical, int extraBodyHeight);
    void setMinimumWidth(int width);
    void setRound(double radius);
    void setColours(juce::Colour top, juce::Colour bottom, juce::Colour outline);
    void setUseCircle(bool use, double radius, double lineWidth, CircleConnectionPlace place, bool blue);
    void setShowBubble(bool show);
    void setShowArrow(bool show);
    void setBias(int bias);

    /* Beside a rectangle, on the side with most room (ties go to the later choice). */
    void setPosition(const juce::Rectangle<int> &target);
    /* Beside a point, off a rectangle; in centre mode centred above or below the rectangle. */
    void setPosition(int x, int y, const juce::Rectangle<int> &avoid);
    void setPositionUsingCenterMode(int x, int y, const juce::Rectangle<int> &r, int width, int height);
    /* The distances from the target to the edges of the display work area holding its centre. */
    void getAvailableSpace(int &left, int &right, int &above, int &below, const juce::Rectangle<int> &target) const;
    /* Builds the outline and sets the bounds: side is the body edge carrying the arrow. */
    void updatePathAndBounds(int tipX, int tipY, const juce::Rectangle<int> &content, int side);

    void paint(juce::Graphics &g) override;

    /* The content's size without margins, and its painting in a (0, 0, width, height) clip. */
    virtual void getContentSize(int &width, int &height) = 0;
    virtual void paintContent(juce::Graphics &g, int width, int height) = 0;

    const juce::Path &getBodyPath() const { return bodyPath; }
    const juce::Path &getCirclePath() const { return circlePath; }
    juce::Rectangle<int> getContentArea() const { return contentArea; }
    int getArrowSide() const { return arrowSide; }
    /* The arrow tip in screen coordinates, as the last placement put it. */
    juce::Point<int> getTipPosition() const { return tip; }

    /* The data view's information bubble centres itself above or below its cell instead. */
    bool centreMode = false;

private:
    /* Content size plus margins, widened to the minimum width. */
    void sizeWithMargins(int &width, int &height);
    /* The work area of the display that holds the point (the main display's when none does). */
    static juce::Rectangle<int> displayAreaFor(juce::Point<int> point);

    juce::Path bodyPath;
    juce::Rectangle<int> contentArea;
    float cornerRadius = 3.0f;
    int horizontalMargin = 16;
    int verticalMargin = 16;
    int arrowGap = 10;
    bool useCircle = false;
    float circleRadius = 0.0f;
    float circleLineWidth = 3.0f;
    CircleConnectionPlace circlePlace = circleConnectionNone;
    int extraBodyHeight = 0;
    int minimumWidth = 0;
    juce::Path circlePath;
    juce::Colour circleColour = juce::Colours::red.withAlpha(0.3f);
    bool showBubble = true;
    int bias = 0;
    bool showArrow = false;
    juce::Colour topColour, bottomColour, outlineColour;
    bool useCustomColours = false;
    int arrowSide = sideTop;
    juce::Point<int> tip;

protected:
    void setArrowGap(int gap) { arrowGap = gap; }
};

class MyBubbleMessageComponent;

class ActivityIndicator : public juce::Timer {
public:
    ActivityIndicator(MyBubbleMessageComponent &owner, juce::Colour lit, juce::Colour unlit, bool outlined);
    /* Lights the dot for 175 ms. */
    void pulse();
    bool isLit() const { return lit != 0; }
    /* The dot at the left of a content area of that height. */
    void paint(juce::Graphics &g, int contentHeight) const;
    void timerCallback() override;

private:
    MyBubbleMessageComponent &owner;
    juce::Colour litColour, unlitColour;
    int lit = 0;
    bool outlined;
};

class MyBubbleMessageComponent : public MyBubbleComponent, public juce::MultiTimer, public juce::ComponentListener {
public:
    /* The timers: a fade step, and the end of the message's duration. */
    enum { fadeTimer = 0, durationTimer = 1 };
    /* Texts longer than this are cut: the bubble is 250 pixels wide and no taller than a
       display can show, and a layout of megabytes would stall the message thread. */
    static constexpr int maximumTextLength = 4096;

    MyBubbleMessageComponent();
    ~MyBubbleMessageComponent() override;

    /* Shown until deleteMe: beside a point off a rectangle, or beside a rectangle. */
    void showAt(int x, int y, const juce::Rectangle<int> &avoid, const juce::String &text);
    void showAt(const juce::Rectangle<int> &target, const juce::String &text);
    /* Points at the component and follows it; deletes itself when the target goes. */
    void showAt(juce::Component *target, const juce::String &text);

    /* A new text; the bubble keeps its place and size until it is placed again. */
    void setText(const juce::String &text);
    void setFadeTimes(int fadeInMs, int fadeOutMs);
    void setMessageDuration(int ms);
    void setTextColour(juce::Colour c) { textColour = c; }
    void setUseActivityIndicator(bool use, juce::Colour lit, juce::Colour unlit, bool outlined);

    void fadeIn();
    /* Fades out and deletes itself, or deletes itself at once without a fade-out. */
    void deleteMe();
    void updatePosition();

    void getContentSize(int &width, int &height) override;
    void paintContent(juce::Graphics &g, int width, int height) override;
    virtual void paintExtraContent(juce::Graphics &) {}

    void timerCallback(int timerId) override;
    void paint(juce::Graphics &g) override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;

    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;
    void componentBeingDeleted(juce::Component &c) override;
    void componentVisibilityChanged(juce::Component &c) override;
    void componentParentHierarchyChanged(juce::Component &c) override;

    double getOpacity() const { return opacity; }
    double getTargetOpacity() const { return targetOpacity; }
    bool isMouseOverBubble() const { return mouseOver; }
    juce::Component *getTarget() const { return target; }
    ActivityIndicator *getActivityIndicator() const { return indicator.get(); }
    const juce::String &getText() const { return text; }
    int getFadeStepInterval() const { return fadeStepInterval; }

protected:
    /* The millisecond clock of the fades (the toolkit's counter; tests give their own). */
    virtual juce::uint32 now();
    /* Whether this process has the focus: a bubble shows only in front. */
    virtual bool inForeground();

private:
    void stopFollowing();
    /* Whether another window covers a corner of the target. */
    bool targetIsCovered();
    void takeSnapshot();
    void deleteNow();

    juce::Colour textColour = juce::Colours::white;
    juce::Font font;
    juce::TextLayout layout;
    juce::String text;
    int fadeInTime = 0, fadeOutTime = 0, messageDuration = 0;
    bool mouseOver = false;
    juce::Component *target = nullptr;
    double opacity = 1.0;
    double targetOpacity = 0.0;
    int fadeStepInterval = 33;
    juce::uint32 fadeEndTime = 0;
    bool deleteAfterFade = false;
    juce::Image snapshot;
    std::unique_ptr<ActivityIndicator> indicator;
};

} // namespace zov::toolkit

#endif

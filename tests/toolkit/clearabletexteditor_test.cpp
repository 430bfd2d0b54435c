/* The clearable field: the clear button shown only while there is text, its hit area (press and
   release both on it), the inner editor's width with glass and button, and the unfocused
   editor taking the keyboard only when clicked. Mouse events are made by hand and given to the
   field; focus needs the process's own Xvfb and a window on it. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/clearabletexteditor.h"
#include "xserver.h"

using namespace zovtest;
using zov::toolkit::ClearableTextEditor;

namespace clearabletest {

struct ChangeCounter : juce::TextEditor::Listener {
    int changes = 0;
    void textEditorTextChanged(juce::TextEditor &) override { ++changes; }
};

juce::MouseEvent eventAt(juce::Component &c, int x, int y)
{
    const juce::Point<float> p{float(x), float(y)};
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &c, &c,
                            juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

class ClearableField : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(startOwnXServer()); }
};

TEST_F(ClearableField, ShowsTheClearButtonOnlyWhileThereIsText)
{
    ClearableTextEditor field(false);
    field.setBounds(0, 0, 200, 24);
    EXPECT_FALSE(field.isClearButtonShown());
    field.getEditor()->setText("a", true);
    EXPECT_FALSE(field.isClearButtonShown()) << "no clear button asked for";
    field.setHasClearButton(true);
    EXPECT_TRUE(field.isClearButtonShown());
    field.getEditor()->setText("", true);
    EXPECT_FALSE(field.isClearButtonShown());
    field.getEditor()->insertTextAtCaret("x");
    EXPECT_TRUE(field.isClearButtonShown()) << "typing the first character shows it";
    field.setHasClearButton(false);
    EXPECT_FALSE(field.isClearButtonShown());
}

TEST_F(ClearableField, ClearsOnlyForAPressAndReleaseInsideTheHitArea)
{
    // A field 200 by 24: c = 12, the hit area is x 182..193, y 6..17.
    struct Case {
        int pressX, pressY, releaseX, releaseY;
        bool clears;
    } cases[] = {
        {182, 6, 182, 6, true},      // top-left corner is inside
        {193, 17, 193, 17, true},    // the last pixel inside
        {187, 12, 190, 9, true},     // moved within the area
        {194, 12, 194, 12, false},   // w - 6 is outside
        {181, 12, 181, 12, false},   // left of the area
        {187, 5, 187, 5, false},     // above it
        {187, 18, 187, 18, false},   // below it (c + 6)
        {187, 12, 100, 12, false},   // pressed on it, released off it
        {100, 12, 187, 12, false},   // pressed off it, released on it
    };
    for (const Case &k : cases) {
        ClearableTextEditor field(false);
        field.setBounds(0, 0, 200, 24);
        field.setHasClearButton(true);
        field.getEditor()->setText("query", false);
        ChangeCounter counter;
        field.getEditor()->addListener(&counter);
        field.mouseDown(eventAt(field, k.pressX, k.pressY));
        field.mouseUp(eventAt(field, k.releaseX, k.releaseY));
        pumpIdle();
        field.getEditor()->removeListener(&counter);
        SCOPED_TRACE(testing::Message() << "press " << k.pressX << "," << k.pressY << " release " << k.releaseX
                                        << "," << k.releaseY);
        EXPECT_EQ(field.getEditor()->isEmpty(), k.clears);
        EXPECT_EQ(counter.changes, k.clears ? 1 : 0) << "the owner hears a clear through the inner editor";
        EXPECT_EQ(field.isClearButtonShown(), !k.clears);
    }
}

TEST_F(ClearableField, InnerEditorLeavesRoomForGlassAndButton)
{
    struct Case {
        int width;
        bool glass, clear;
        juce::Rectangle<int> inner;
    } cases[] = {
        {200, false, false, {0, 0, 200, 24}},
        {200, true, false, {18, 0, 182, 24}},
        {200, false, true, {0, 0, 182, 24}},
        {200, true, true, {18, 0, 164, 24}},
        {30, true, true, {18, 0, 0, 24}},   // 18 at the left, the remaining 12 at the right
        {10, true, true, {10, 0, 0, 24}},   // the glass takes all there is
    };
    for (const Case &k : cases) {
        ClearableTextEditor field(false);
        field.setHasMagnifyingGlass(k.glass);
        field.setHasClearButton(k.clear);
        field.setBounds(0, 0, k.width, 24);
        EXPECT_EQ(field.getEditor()->getBounds(), k.inner) << "width " << k.width << " glass " << k.glass
                                                           << " clear " << k.clear;
    }
}

TEST_F(ClearableField, PaintsTheButtonOnlyWithText)
{
    auto pixelAtButton = [](bool withText) {
        ClearableTextEditor field(false);
        field.setBounds(0, 0, 200, 24);
        field.setHasClearButton(true);
        field.setBackgroundColour(juce::Colours::white);
        if (withText)
            field.getEditor()->setText("abc", false);
        juce::Image image(juce::Image::ARGB, 200, 24, true);
        juce::Graphics g(image);
        field.paintEntireComponent(g, false);
        // Beside the cross, inside the filled circle.
        return image.getPixelAt(184, 12);
    };
    EXPECT_EQ(pixelAtButton(false), juce::Colours::white);
    EXPECT_NE(pixelAtButton(true), juce::Colours::white);
}

TEST_F(ClearableField, UnfocusedEditorTakesTheKeyboardOnlyWhenClicked)
{
    juce::Component content;
    content.setSize(300, 100);
    juce::TextEditor other;
    other.setBounds(0, 50, 200, 24);
    content.addAndMakeVisible(other);
    ClearableTextEditor field(true);
    field.setBounds(0, 0, 200, 24);
    content.addAndMakeVisible(field);
    juce::TextEditor *inner = field.getEditor();
    EXPECT_FALSE(inner->getWantsKeyboardFocus());

    content.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    content.setVisible(true);
    content.toFront(true);
    ASSERT_TRUE(pumpUntil([&] { return content.isShowing(); }));
    pumpIdle();
    EXPECT_FALSE(inner->hasKeyboardFocus(false)) << "an opening window does not give it the keys";

    inner->mouseDown(eventAt(*inner, 5, 5));
    inner->mouseUp(eventAt(*inner, 5, 5));
    EXPECT_TRUE(inner->getWantsKeyboardFocus());
    EXPECT_TRUE(inner->hasKeyboardFocus(false));

    other.grabKeyboardFocus();
    pumpIdle();
    EXPECT_FALSE(inner->hasKeyboardFocus(false));
    EXPECT_FALSE(inner->getWantsKeyboardFocus()) << "gives up wanting the focus once it moves away";
    content.removeFromDesktop();
}

} // namespace clearabletest

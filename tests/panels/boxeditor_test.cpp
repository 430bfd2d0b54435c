/* The box editor: where it opens beside a box at the screen's edges, Return by the flag, the
   window following its box, and the refusals that show nothing. The window runs modally on the
   test display; the steps run from the message loop. */
#include <gtest/gtest.h>

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "files/filedialogs.h"
#include "panels/boxeditorwindow.h"
#include "modaldriver.h"

namespace {

using zov::panels::boxEditorBounds;
using zov::panels::ModalEditorWindow;

TEST(BoxEditorPlacement, OpensBesideTheBoxAndInsideTheWorkArea)
{
    const juce::Rectangle<int> area(0, 30, 1600, 1170); // a bar of 30 at the top
    struct Case {
        juce::Point<int> box;
        juce::Point<int> at;
    } cases[] = {
        {{100, 100}, {125, 125}},              // 25 right and below the box's corner
        {{1500, 100}, {1600 - 418, 125}},     // pulled back from the right edge
        {{100, 1100}, {125, 1200 - 260}},     // from the bottom edge
        {{1590, 1190}, {1182, 940}},          // the bottom right corner: fully on the screen
        {{1600 - 418 - 25, 100}, {1182, 125}}, // just fits: left alone
    };
    for (const Case &k : cases) {
        const juce::Rectangle<int> r = boxEditorBounds(k.box, area);
        EXPECT_EQ(r.getPosition(), k.at) << k.box.toString();
        EXPECT_EQ(r.getWidth(), 418);
        EXPECT_EQ(r.getHeight(), 260);
        EXPECT_TRUE(area.contains(r)) << k.box.toString();
    }
}

class BoxEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        zov::files::setDialogSuppress(0);
        host.setBounds(200, 200, 300, 200);
        box.setBounds(40, 30, 60, 20);
        host.addAndMakeVisible(box);
        host.addToDesktop(0);
        host.setVisible(true);
    }
    void TearDown() override { host.removeFromDesktop(); }

    /* Runs the editor for the box with the step; the modal result and the text it ended with. */
    int run(long flags, std::function<void(ModalEditorWindow &)> step, juce::String &text)
    {
        ModalEditorWindow window(box, "first line", "Message", flags);
        window.setVisible(true);
        zovtest::ModalDriver<ModalEditorWindow> driver(std::move(step));
        const int result = window.runModalLoop();
        EXPECT_TRUE(driver.ran());
        window.getEditorText(text);
        return result;
    }

    juce::Component host, box;
};

TEST_F(BoxEditor, ReturnStartsANewLineUnlessTheFlagConfirms)
{
    // With the flag, Return alone must end the window; without it, Return types a line break
    // and only "OK" ends it. A window Return did not end is cancelled by the hang guard.
    struct Case {
        long flags;
        const char *text;
    } cases[] = {{0, "first line\n"}, {1, "first line"}};
    struct HangGuard : juce::Timer {
        juce::Component::SafePointer<ModalEditorWindow> window;
        void timerCallback() override
        {
            stopTimer();
            if (window)
                window->exitModalState(0);
        }
    };
    for (const Case &k : cases) {
        juce::String text;
        HangGuard guard;
        const int result = run(
            k.flags,
            [&](ModalEditorWindow &w) {
                juce::TextEditor &e = w.content().editor();
                e.moveCaretToEnd();
                e.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                if (k.flags == 0)
                    w.content().okButton().triggerClick();
                guard.window = &w;
                guard.startTimer(20000);
            },
            text);
        EXPECT_EQ(result, 1) << k.flags;
        EXPECT_EQ(text, k.text) << k.flags;
    }
}

TEST_F(BoxEditor, EscapeCancelsAndTheWindowFollowsItsBox)
{
    juce::Point<int> before, after;
    juce::String text;
    const int result = run(
        0,
        [&](ModalEditorWindow &w) {
            before = w.getPosition();
            host.setTopLeftPosition(host.getX() + 40, host.getY() + 10);
            after = w.getPosition();
            w.content().editor().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        },
        text);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(before, box.getScreenPosition() - juce::Point<int>(40, 10) + juce::Point<int>(25, 25));
    EXPECT_EQ(after, box.getScreenPosition() + juce::Point<int>(25, 25)) << "it moves with the box";
}

TEST_F(BoxEditor, RefusesWithoutABoxOrWhileSuppressed)
{
    char *text = nullptr;
    EXPECT_EQ(jdialog_boxeditorwindow(nullptr, nullptr, "t", "x", 0, &text), -1);
    zov::files::setDialogSuppress(1);
    EXPECT_EQ(jdialog_boxeditorwindow(nullptr, nullptr, "t", "x", 0, &text), -1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}

} // namespace

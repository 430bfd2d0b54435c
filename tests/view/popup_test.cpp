/* The popup an object shows beside its box: shown through a holder, fading after its time, a
   new text in the same popup while it lasts, gone with its box, nothing without a canvas. */
#include <gtest/gtest.h>

#include <string>

#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "view/boxcomponent.h"
#include "view/patcherview.h"
#include "view/popup.h"
#include "viewtest.h"
#include "waiting.h"

namespace {

using zov::toolkit::MyBubbleMessageComponent;
using zov::view::PopupComponent;
using zov::view::shownPopup;
using zovtest::ViewTest;

// Puts a locked 300 by 200 canvas on the desktop with one box in it, and a fresh popup holder for
// each test.
class Popups : public ViewTest {
protected:
    static void SetUpTestSuite()
    {
        ownServerUnlessStarted();
        ViewTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        ViewTest::SetUp();
        box = makeAt(zovtest::kPlainBox, 20, 30, 40, 20);
        view = newView();
        patcherview_set_locked(view, 1);
        c = canvas(view);
        c->setBounds(100, 100, 300, 200);
        c->addToDesktop(0);
        c->setVisible(true);
        c->toFront(true);
        /* A bubble shows only while the process is in front. */
        ASSERT_TRUE(zovtest::eventually([&] {
            // Becoming visible and coming to the front arrive as messages, so each try runs the
            // dispatch loop for a moment before it looks again.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
            return c->isShowing() && juce::Process::isForegroundProcess();
        }));
        holder = popup_new();
        ASSERT_NE(holder, nullptr);
    }
    void TearDown() override
    {
        // The holder, and any popup it still has, goes before the canvas leaves the desktop. It
        // may be null here, since a test can free its holder itself.
        popup_free(holder);
        c->removeFromDesktop();
        ViewTest::TearDown();
    }
    t_jbox *box = nullptr;
    t_object *view = nullptr;
    zov::view::PatcherComponent *c = nullptr;
    t_object *holder = nullptr;
};

TEST_F(Popups, ShowsBesideItsBoxUntilItsTimeIsUpThenTheHolderIsEmpty)
{
    popup_show(holder, &box->b_ob, view, "first");
    // A SafePointer turns null when its component is deleted, so the test can watch the popup go
    // without touching freed memory.
    juce::Component::SafePointer<PopupComponent> shown(shownPopup(holder));
    ASSERT_NE(shown.getComponent(), nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(shown->isOnDesktop());
    EXPECT_EQ(shown->getText(), "first");
    EXPECT_EQ(shown->getBox(), c->boxComponentFromBox(&box->b_ob));
    EXPECT_EQ(shown->getTimerInterval(MyBubbleMessageComponent::durationTimer), 1500);
    /* The arrow's tip is the arrow gap (1) off the box on the screen. */
    const juce::Rectangle<int> boxOnScreen = shown->getBox()->getScreenBounds();
    // The tip must lie in the box grown by 2 pixels but not in the box itself, so a gap of 1
    // passes and a gap of 3 fails.
    EXPECT_TRUE(boxOnScreen.expanded(2).contains(shown->getTipPosition()));
    EXPECT_FALSE(boxOnScreen.contains(shown->getTipPosition()));

    popup_show(holder, &box->b_ob, view, "second");
    // The same component must still be there: a second show changes the text and makes no new
    // popup.
    EXPECT_EQ(shownPopup(holder), shown.getComponent());
    EXPECT_EQ(shown->getText(), "second");

    // Calling the timer by hand saves the wait of 1500 ms. The fade only starts here; the popup is
    // deleted later, while the loop below runs messages.
    shown->timerCallback(MyBubbleMessageComponent::durationTimer);
    EXPECT_EQ(shown->getTargetOpacity(), 0.0);
    ASSERT_TRUE(zovtest::eventually([&] {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        return shown.getComponent() == nullptr;
    }));
    EXPECT_EQ(shownPopup(holder), nullptr);
    popup_show(holder, &box->b_ob, view, "third");
    ASSERT_NE(shownPopup(holder), nullptr);
    EXPECT_EQ(shownPopup(holder)->getText(), "third");
}

TEST_F(Popups, GoesWithItsBox)
{
    popup_show(holder, &box->b_ob, view, "boxed");
    juce::Component::SafePointer<PopupComponent> shown(shownPopup(holder));
    ASSERT_NE(shown.getComponent(), nullptr);
    // The address is kept past the deletion so that the late show can be made with a box that no
    // longer exists.
    t_object *gone = &box->b_ob;
    jpatcher_deleteobj(patcher, gone);
    EXPECT_EQ(shown.getComponent(), nullptr);
    /* A show queued before the box went finds no box component and shows nothing. */
    popup_show(holder, gone, view, "late");
    EXPECT_EQ(shownPopup(holder), nullptr);
}

TEST_F(Popups, BadTextsAndMissingPartsShowSafely)
{
    popup_show(holder, &box->b_ob, nullptr, "no view");
    EXPECT_EQ(shownPopup(holder), nullptr);
    popup_show(holder, nullptr, view, "no box");
    EXPECT_EQ(shownPopup(holder), nullptr);
    popup_show(nullptr, &box->b_ob, view, "no holder");
    // The view is a real object but of another class, so the holder argument has to be told apart
    // by more than being null.
    popup_show(view, &box->b_ob, view, "not a holder");
    EXPECT_EQ(shownPopup(view), nullptr);
    popup_free(nullptr);

    popup_show(holder, &box->b_ob, view, "bad \xff\xfe bytes");
    ASSERT_NE(shownPopup(holder), nullptr);
    // Neither 0xff nor 0xfe can occur in UTF-8. Each becomes its own U+FFFD, the bytes ef bf bd,
    // and the text around them stays.
    EXPECT_EQ(shownPopup(holder)->getText(), juce::String::fromUTF8("bad \xef\xbf\xbd\xef\xbf\xbd bytes"));

    const std::string huge(100 * 1024, 'x');
    popup_show(holder, &box->b_ob, view, huge.c_str());
    // The text of 102400 characters must come back cut; one character above the maximum is still
    // accepted.
    EXPECT_LE(shownPopup(holder)->getText().length(), MyBubbleMessageComponent::maximumTextLength + 1);

    /* Freeing the holder takes its popup along. */
    juce::Component::SafePointer<PopupComponent> shown(shownPopup(holder));
    popup_free(holder);
    // Cleared so that TearDown does not free the holder a second time.
    holder = nullptr;
    EXPECT_EQ(shown.getComponent(), nullptr);
}

} // namespace

/* Tooltip delays per client, clicks that keep a tip, clients that move their tip and menu items
   whose tips stand beside them, on the process's own Xvfb. The tooltip window's clock is the
   test's: each timer tick reads it once, and the test moves it on between ticks. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

#include "xinput.h"
#include "xserver.h"

using namespace zovtest;

namespace {

struct Client : juce::Component, juce::SettableTooltipClient {
    Client()
    {
        setTooltip("the tip");
        setBounds(100, 100, 200, 150);
        addToDesktop(0);
        setVisible(true);
    }
    int getDelayBeforeTipAppears() override
    {
        const int delay = ownDelay;
        if (deleteOnDelay)
            deleteOnDelay->reset();
        return delay;
    }
    void setTooltipBounds(juce::Rectangle<int> &bounds) override
    {
        if (deleteOnBounds) {
            deleteOnBounds->reset();
            return;
        }
        offered = bounds;
        if (moveTo)
            bounds = *moveTo;
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
    int ownDelay = 0;
    std::unique_ptr<Client> *deleteOnDelay = nullptr, *deleteOnBounds = nullptr;
    std::optional<juce::Rectangle<int>> offered, moveTo;
};

/* A tooltip window whose clock the test sets; ticks counts the timer's reads of it. */
struct ClockedTips : juce::TooltipWindow {
    ClockedTips() : juce::TooltipWindow(nullptr, 700) {}
    juce::uint32 getMillisecondCounter() override
    {
        ++ticks;
        return now;
    }
    bool hideWhenMouseIsClicked() override { return hidesOnClick; }
    juce::uint32 now = 1000000;
    int ticks = 0;
    bool hidesOnClick = true;
};

class TooltipHooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(startOwnXServer()); }
    void SetUp() override
    {
        client = std::make_unique<Client>();
        ASSERT_TRUE(pumpUntil([&] { return client->isShowing() && client->getPeer() != nullptr; }));
        /* A click gives the process the focus (tips show only in front); the pointer then moves
           off the click's spot, where the toolkit shows no tip. */
        xinput::moveTo(150, 150);
        xinput::button(1, true);
        xinput::button(1, false);
        ASSERT_TRUE(pumpUntil([] { return juce::Process::isForegroundProcess(); }));
        xinput::moveTo(152, 151);
        pumpIdle();
        tips = std::make_unique<ClockedTips>();
    }
    void TearDown() override
    {
        tips.reset();
        client.reset();
        pumpIdle();
    }
    /* Sets the clock and waits for the next tick to read it. */
    void tickAt(juce::uint32 elapsed)
    {
        tips->now = start + elapsed;
        const int before = tips->ticks;
        ASSERT_TRUE(pumpUntil([&] { return tips->ticks > before; }));
    }
    /* Ticks from 0 ms on in steps of 50 ms; the elapsed time of the tick the tip appeared at. */
    int elapsedWhenTipAppears(int limit)
    {
        for (int elapsed = 0; elapsed <= limit; elapsed += 50) {
            tickAt(static_cast<juce::uint32>(elapsed));
            if (tips->isVisible())
                return elapsed;
        }
        return -1;
    }
    const juce::uint32 start = 1000000;
    std::unique_ptr<Client> client;
    std::unique_ptr<ClockedTips> tips;
};

} // namespace

TEST_F(TooltipHooks, AClientsOwnDelayTakesThePlaceOfTheWindows)
{
    struct Case {
        int ownDelay;
        int appearsAt; /* the first tick past the delay */
    } cases[] = {{100, 150}, {0, 750}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ownDelay);
        TearDown();
        SetUp();
        client->ownDelay = c.ownDelay;
        EXPECT_EQ(tips->getMillisecondsBeforeTipAppears(client.get()), c.ownDelay != 0 ? c.ownDelay : 700);
        EXPECT_EQ(elapsedWhenTipAppears(1000), c.appearsAt);
    }
    EXPECT_EQ(tips->getMillisecondsBeforeTipAppears(nullptr), 700);
    juce::Component plain;
    EXPECT_EQ(tips->getMillisecondsBeforeTipAppears(&plain), 700);
}

TEST_F(TooltipHooks, AClickHidesTheTipOnlyWhenTheWindowSaysSo)
{
    for (bool hides : {true, false}) {
        SCOPED_TRACE(hides ? "hides on click" : "keeps its tip");
        TearDown();
        SetUp();
        tips->hidesOnClick = hides;
        client->ownDelay = 100;
        ASSERT_EQ(elapsedWhenTipAppears(300), 150);
        xinput::button(1, true);
        pumpIdle();
        tickAt(200);
        tickAt(250);
        EXPECT_EQ(tips->isVisible(), !hides) << "while the button is held";
        xinput::button(1, false);
        pumpIdle();
        tickAt(300);
        EXPECT_EQ(tips->isVisible(), !hides) << "after the click";
    }
}

TEST_F(TooltipHooks, TheClientUnderTheMouseMayMoveItsTip)
{
    client->ownDelay = 100;
    client->moveTo = juce::Rectangle<int>(400, 420, 90, 30);
    ASSERT_EQ(elapsedWhenTipAppears(300), 150);
    ASSERT_TRUE(client->offered.has_value());
    /* The look and feel's rectangle below and right of the mouse, before the client moved it. */
    EXPECT_GT(client->offered->getX(), 152);
    EXPECT_GT(client->offered->getY(), 151);
    EXPECT_EQ(tips->getScreenBounds(), juce::Rectangle<int>(400, 420, 90, 30));
}

TEST_F(TooltipHooks, TheWindowShowsTheTipOfTheComponentItFollows)
{
    struct Following : ClockedTips {
        juce::Component *getTooltipComponent() override { return followed; }
        juce::Component *followed = nullptr;
    };
    tips.reset();
    Client other;
    other.setTooltip("the other tip");
    other.setTopLeftPosition(400, 400);
    other.ownDelay = 100;
    auto following = std::make_unique<Following>();
    following->followed = &other;
    tips = std::move(following);
    ASSERT_EQ(elapsedWhenTipAppears(300), 150);
    EXPECT_GT(tips->getWidth(), 0);
    EXPECT_EQ(client->offered, std::nullopt) << "the component under the mouse was not asked";
    tips.reset();
}

TEST_F(TooltipHooks, AClientDeletingItselfFromAHookIsSurvived)
{
    for (bool inBounds : {false, true}) {
        SCOPED_TRACE(inBounds ? "placing its tip" : "asked for its delay");
        TearDown();
        SetUp();
        client->ownDelay = 100;
        (inBounds ? client->deleteOnBounds : client->deleteOnDelay) = &client;
        for (juce::uint32 elapsed = 0; elapsed <= 300 && client != nullptr; elapsed += 50)
            tickAt(elapsed);
        EXPECT_EQ(client, nullptr);
        tickAt(350);
        EXPECT_FALSE(tips->isVisible()) << "no tip for a client that is gone";
    }
}

TEST(MenuItemTips, StandBesideTheItemAndOnItsLeftAtTheScreensRightEdge)
{
    ASSERT_TRUE(startOwnXServer());
    const juce::Rectangle<int> screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    struct Case {
        const char *what;
        int targetX;
        bool onTheLeft;
    } cases[] = {{"in the middle", screen.getCentreX(), false}, {"at the right edge", screen.getRight() - 2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        juce::PopupMenu menu;
        menu.addItem(1, "an item with a long enough name");
        menu.addItem(2, "another");
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea({c.targetX, 300, 1, 1}));
        juce::Component *item = nullptr;
        ASSERT_TRUE(pumpUntil([&] {
            if (auto *modal = juce::Component::getCurrentlyModalComponent())
                for (auto *child : modal->getChildren())
                    if (dynamic_cast<juce::TooltipClient *>(child) != nullptr && child->isShowing())
                        item = child;
            return item != nullptr;
        }));
        if (c.onTheLeft) {
            /* The menu sits inside the screen: its item is brought to 2 pixels from the edge. */
            juce::Component *window = item->getParentComponent();
            window->setTopLeftPosition(window->getX() + screen.getRight() - 2 - item->getScreenBounds().getRight(),
                                       window->getY());
        }
        juce::Rectangle<int> bounds(0, 0, 120, 24);
        dynamic_cast<juce::TooltipClient *>(item)->setTooltipBounds(bounds);
        const juce::Rectangle<int> itemOnScreen = item->getScreenBounds();
        ASSERT_EQ(itemOnScreen.getRight() + 4 >= screen.getRight(), c.onTheLeft) << itemOnScreen.toString();
        EXPECT_EQ(bounds.getX(), c.onTheLeft ? itemOnScreen.getX() - 4 - 120 : itemOnScreen.getRight() + 4);
        EXPECT_EQ(bounds.getY(), itemOnScreen.getY() + itemOnScreen.getHeight() / 2 - 12);
        EXPECT_EQ(bounds.getWidth(), 120);
        EXPECT_EQ(bounds.getHeight(), 24);
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
    }
}

/* The walk through the components: pass and skip, 17 to 19 (or to 18 in the KESTRA variant),
   38 to 40, the end with its log and box, a skip after the end, and restarting. */
#include "assemblytesting.h"

#include <QSignalSpy>

namespace ruvotest {
namespace {

/* The components queued now. */
std::vector<int> queued(const WindowUnderTest &t)
{
    // All 44 components are scanned, so comparing the result with a single number also shows that
    // no second one is queued.
    std::vector<int> found;
    for (int n = 0; n < 44; ++n)
        if (lookOf(t.component(n)) == Look::queued)
            found.push_back(n);
    return found;
}

// Presses skip until the component after last is queued, starting from a fresh window with 0
// queued. The queue passes over 18 and 39 by itself, so they get no press: a last of 42 means 41
// presses and leaves 43 queued. In the variant 18 needs a press of its own, so there this holds
// only up to 17.
void skipThrough(WindowUnderTest &t, int last)
{
    for (int n = 0; n <= last; ++n)
        if (n != 18 && n != 39)
            t.window->slot_SkipCurrentSensorPressed();
}

TEST(ComponentQueue, PassingRingsTheBellAndSkippingDoesNot)
{
    WindowUnderTest t;
    t.plugIn();
    QSignalSpy ding(t.window.get(), &MainWindow::signal_Ding);
    t.send(passingMessages(0));
    EXPECT_EQ(ding.count(), 1);
    EXPECT_EQ(lookOf(t.component(0)), Look::done);
    EXPECT_EQ(queued(t), std::vector<int>{1});

    // The bell count has to stay at 1 from the pass before, while the skipped component looks done
    // just like a passed one.
    QTest::mouseClick(t.form<QToolButton>("skipSensorButton"), Qt::LeftButton);
    EXPECT_EQ(ding.count(), 1);
    EXPECT_EQ(lookOf(t.component(1)), Look::done);
    EXPECT_EQ(queued(t), std::vector<int>{2});
}

TEST(ComponentQueue, WithoutTheVariantSeventeenGoesToNineteen)
{
    WindowUnderTest t;
    EXPECT_FALSE(t.component(18)->isVisibleTo(t.window.get()));
    // The spy has to be in place before 17 passes, because 18 reports during that step.
    QSignalSpy results(t.component(18), &Ruvo_4417_Component::signal_ComponentResult);
    skipThrough(t, 16);
    EXPECT_EQ(queued(t), std::vector<int>{17});
    t.plugIn();
    t.send(passingMessages(17));
    EXPECT_EQ(queued(t), std::vector<int>{19});
    ASSERT_EQ(results.count(), 1);
    // The pair is the component number and the result, where 2 is a skip and 1 a pass. Component
    // 18 is thus reported as skipped although it was never queued, and its two ranges stay unlit.
    EXPECT_EQ(results[0], (QList<QVariant>{18, 2}));
    EXPECT_EQ(litLabels(t.component(18)), "00");
}

TEST(ComponentQueue, TheVariantTestsEighteenOnChannelTwo)
{
    WindowUnderTest t(true, "ruvo-assembly-test-KESTRA");
    EXPECT_TRUE(t.component(18)->isVisibleTo(t.window.get()));
    EXPECT_EQ(t.component(18)->pos(), QPoint(30, 210));
    // Eighteen presses, for 0 to 17, stop at 18 because the variant does not pass over it.
    skipThrough(t, 17);
    EXPECT_EQ(queued(t), std::vector<int>{18});
    t.plugIn();
    // A full press and release on channel 1 leaves 18 queued, since the channel decides for this
    // component.
    t.send({noteOn(5, 127, 1), noteOn(5, 0, 1)});
    EXPECT_EQ(queued(t), std::vector<int>{18});
    t.send(passingMessages(18));
    EXPECT_EQ(queued(t), std::vector<int>{19});
}

TEST(ComponentQueue, TheVariantWordIsCaseSensitive)
{
    // The same word in lower case does not select the variant, so 18 stays hidden.
    WindowUnderTest t(true, "ruvo-assembly-test-kestra");
    EXPECT_FALSE(t.component(18)->isVisibleTo(t.window.get()));
}

TEST(ComponentQueue, ThirtyEightGoesToFortyAndThePowerButtonIsNeverQueued)
{
    WindowUnderTest t;
    EXPECT_FALSE(t.component(39)->isVisibleTo(t.window.get()));
    skipThrough(t, 37);
    EXPECT_EQ(queued(t), std::vector<int>{38});
    t.plugIn();
    t.send(passingMessages(38));
    EXPECT_EQ(queued(t), std::vector<int>{40});
    // Component 39 is passed over without being marked, so it looks idle and not done.
    EXPECT_EQ(lookOf(t.component(39)), Look::idle);
}

TEST(ComponentQueue, TheEndWritesTheLogShowsTheBoxAndRestarts)
{
    WindowUnderTest t;
    t.setSerial("A1");
    skipThrough(t, 42);
    EXPECT_EQ(queued(t), std::vector<int>{43});
    t.plugIn();
    QSignalSpy ding(t.window.get(), &MainWindow::signal_Ding);
    // The closer has to exist before the last component passes, so that it is ready when the box
    // opens and can keep its text.
    BoxCloser closer;
    t.send(passingMessages(43));
    EXPECT_EQ(ding.count(), 1);
    EXPECT_TRUE(QFile::exists(t.logPath("A1"))); // at once, before the box
    EXPECT_TRUE(closer.texts.empty());
    // The box opens later, from the event loop, so events have to run before its text can be seen.
    ASSERT_TRUE(eventuallyWithEvents([&] { return !closer.texts.empty(); }));
    EXPECT_EQ(closer.texts[0], "Test Complete.");
    // The restart follows the box: 0 is queued again and the others lose their done look, but the
    // serial number is kept.
    EXPECT_EQ(queued(t), std::vector<int>{0});
    for (int n = 1; n < 44; ++n)
        EXPECT_EQ(lookOf(t.component(n)), Look::idle) << n;
    EXPECT_EQ(t.form<QLineEdit>("serialNumber")->text(), "A1");
}

TEST(ComponentQueue, SkippingAfterTheEndRepeatsTheEnd)
{
    WindowUnderTest t;
    t.setSerial("B2");
    skipThrough(t, 42);
    // This skips 43, the last component, and so reaches the end of the test for the first time.
    t.window->slot_SkipCurrentSensorPressed();
    ASSERT_TRUE(QFile::exists(t.logPath("B2")));
    EXPECT_EQ(lookOf(t.component(43)), Look::done);
    // With the first log removed, a file found after the next press can only have been written by
    // that press.
    QFile::remove(t.logPath("B2"));
    t.window->slot_SkipCurrentSensorPressed();
    EXPECT_TRUE(QFile::exists(t.logPath("B2")));
    EXPECT_EQ(lookOf(t.component(43)), Look::done);
    BoxCloser closer;
    // Both ends still owe their box at this point, so two texts are expected, one for each.
    ASSERT_TRUE(eventuallyWithEvents([&] { return closer.texts.size() == 2; }));
}

TEST(ComponentQueue, StartTestInTheMiddleStartsAgainWithoutALog)
{
    WindowUnderTest t;
    t.setSerial("C3");
    // Six presses, for 0 to 5, leave 6 queued, well short of the end.
    skipThrough(t, 5);
    QTest::mouseClick(t.form<QToolButton>("startTest"), Qt::LeftButton);
    EXPECT_EQ(queued(t), std::vector<int>{0});
    for (int n = 1; n < 44; ++n)
        EXPECT_EQ(lookOf(t.component(n)), Look::idle) << n;
    EXPECT_FALSE(QFile::exists(t.logPath("C3")));
    // Restarting with 0 already queued leaves the queue as it was.
    t.window->slot_RestartTest();
    EXPECT_EQ(queued(t), std::vector<int>{0});
}

TEST(ComponentQueue, WidgetsSitWhereTheTableSays)
{
    WindowUnderTest t;
    // The entries are mostly the ends of rows and columns, which pin the spacing between them. For
    // example, 0 at x 120 and 7 at x 750 fit a step of 90, as 7 * 90 = 630.
    const std::vector<std::pair<int, QPoint>> places = {
        {0, {120, 200}}, {7, {750, 200}}, {8, {1005, 200}}, {9, {120, 150}},  {17, {1005, 150}},
        {19, {30, 270}}, {21, {30, 390}}, {22, {876, 150}}, {23, {840, 200}}, {33, {840, 440}},
        {24, {915, 200}}, {34, {915, 440}}, {35, {876, 15}}, {36, {876, 85}}, {37, {840, 50}},
        {38, {915, 50}}, {40, {130, 10}}, {43, {670, 10}}};
    for (const auto &[n, place] : places)
        EXPECT_EQ(t.component(n)->pos(), place) << n;
    EXPECT_EQ(t.component(0)->parent(), t.window.get());
}

} // namespace
} // namespace ruvotest

/* The once-a-second poll for the controller's port: exact names, the first poll a second after
   start, unplugging and plugging back in, an input that does not open, and the identity
   request once per connection. */
#include "assemblytesting.h"

#include <QTimer>

namespace ruvotest {
namespace {

// The whole message as it must leave the port, the F0 and F7 around the body included, since the
// sent bytes are compared as a whole. The 7F in third place is the MIDI standard's address for all
// devices.
const std::vector<int> identityRequest = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};

struct PortCase {
    const char *name;
    bool isController;
};

// The cases differ from the controller's name by letter case, a suffix, a leading space or a
// missing last letter, so a comparison that trims, ignores case or matches a prefix would fail at
// least one of them.
class DevicePollNames : public ::testing::TestWithParam<PortCase> {};

// Calls the poll's slot directly, so the result does not wait for the timer.
TEST_P(DevicePollNames, OnlyTheExactNameIsTheController)
{
    WindowUnderTest t;
    // Another port is listed first, so the match has to look past the first entry.
    t.ports->inputNames = {"Midi Through Port-0", GetParam().name};
    t.window->slot_PollDevices();
    EXPECT_EQ(t.deviceLabel(), GetParam().isController ? "Device: CONNECTED" : "Device: NOT CONNECTED");
    // The label alone would not show which port was opened. The identifiers tell that only the
    // controller's input was, or none when the name does not match.
    if (GetParam().isController)
        EXPECT_EQ(t.ports->openedIdentifiers, std::vector<std::string>{"in:Ruvo_Control"});
    else
        EXPECT_TRUE(t.ports->openedIdentifiers.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, DevicePollNames,
                         ::testing::Values(PortCase{"Ruvo_Control", true}, PortCase{"ruvo_control", false},
                                           PortCase{"RUVO_CONTROL", false}, PortCase{"Ruvo_Control 2", false},
                                           PortCase{" Ruvo_Control", false}, PortCase{"Ruvo_Contro", false}));

TEST(DevicePoll, FirstPollComesOneSecondAfterStart)
{
    WindowUnderTest t;
    // Found by its object name, which therefore has to stay "pollTimer". The assertion stops the
    // test before a null pointer is used.
    const auto *poll = t.window->findChild<QTimer *>("pollTimer");
    ASSERT_NE(poll, nullptr);
    EXPECT_TRUE(poll->isActive());
    EXPECT_EQ(poll->interval(), 1000);
    // Listed only once the window exists, so a connection can come only from a later poll.
    t.ports->inputNames = {"Ruvo_Control"};
    // Runs whatever is already due. A poll made or queued by the start would be counted in
    // inputListings.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.ports->inputListings, 0);
    EXPECT_EQ(t.deviceLabel(), "Device: NOT CONNECTED");
    // Waits on the real timer here; the slot is not called by hand in this test.
    ASSERT_TRUE(eventuallyWithEvents([&] { return t.deviceLabel() == "Device: CONNECTED"; }));
    EXPECT_TRUE(t.ports->input->started);
}

// The queue does not depend on a connection: component 0 is marked as next and components 1 to 43
// stay idle though nothing was plugged in.
TEST(DevicePoll, QueueStartsAtFaderZeroWithoutAController)
{
    WindowUnderTest t;
    EXPECT_EQ(lookOf(t.component(0)), Look::queued);
    for (int n = 1; n < 44; ++n)
        EXPECT_EQ(lookOf(t.component(n)), Look::idle) << n;
}

TEST(DevicePoll, UnplugAndPlugBackInOpensANewInput)
{
    WindowUnderTest t;
    t.plugIn();
    ASSERT_NE(t.ports->input, nullptr);
    t.window->slot_PollDevices(); // still there: nothing changes
    EXPECT_EQ(t.ports->openedIdentifiers.size(), 1u);

    // An empty list is how a pulled plug looks to the poll.
    t.ports->inputNames.clear();
    t.window->slot_PollDevices();
    EXPECT_EQ(t.deviceLabel(), "Device: NOT CONNECTED");
    EXPECT_EQ(t.ports->closed, 1);
    EXPECT_EQ(t.ports->input, nullptr);
    // A second poll without the controller must not close again, so the count stays at 1.
    t.window->slot_PollDevices();
    EXPECT_EQ(t.ports->closed, 1);

    t.plugIn();
    EXPECT_EQ(t.deviceLabel(), "Device: CONNECTED");
    EXPECT_EQ(t.ports->openedIdentifiers.size(), 2u);
    // Shows that the second input is wired to the widgets and not merely opened: value 3 lights
    // the first of the 13 labels.
    t.send({controller(1, 3)});
    EXPECT_EQ(litLabels(t.component(0)), "1000000000000");
}

// The label follows the list of ports, not the success of opening. After a failed open the input
// is tried again only when the name has left the list and come back, which the second half of the
// test walks through.
TEST(DevicePoll, AnInputThatDoesNotOpenStillShowsConnected)
{
    WindowUnderTest t;
    t.ports->inputOpens = false;
    t.plugIn();
    EXPECT_EQ(t.deviceLabel(), "Device: CONNECTED");
    t.window->slot_PollDevices();
    EXPECT_EQ(t.ports->openedIdentifiers.size(), 1u); // no second try while listed
    t.ports->inputNames.clear();
    t.window->slot_PollDevices();
    EXPECT_EQ(t.deviceLabel(), "Device: NOT CONNECTED");
    t.ports->inputOpens = true;
    t.plugIn();
    EXPECT_NE(t.ports->input, nullptr);
}

// The request belongs to the change from absent to present. The extra poll while connected sends
// nothing, and leaving and returning brings the count to two.
TEST(DevicePoll, IdentityRequestGoesOutOncePerConnection)
{
    WindowUnderTest t;
    t.plugIn();
    t.window->slot_PollDevices();
    ASSERT_EQ(t.ports->sent.size(), 1u);
    // Each entry of sent pairs the output's identifier with the bytes.
    EXPECT_EQ(t.ports->sent[0].first, "out:Ruvo_Control");
    EXPECT_EQ(t.ports->sent[0].second, identityRequest);

    t.ports->inputNames.clear();
    t.window->slot_PollDevices();
    t.plugIn();
    EXPECT_EQ(t.ports->sent.size(), 2u);
}

TEST(DevicePoll, NoOutputPortSendsNoRequestAndTheInputStillWorks)
{
    WindowUnderTest t;
    // One character more than the controller's name, so the output has to match exactly too.
    t.ports->outputNames = {"Ruvo_Control2"};
    t.plugIn(false);
    EXPECT_TRUE(t.ports->sent.empty());
    t.send({controller(1, 127)});
    EXPECT_EQ(litLabels(t.component(0)), "0000000000001");
}

// These values pin the form itself. A deliberate change of the form has to be made here as well,
// and the object names are part of what is looked up.
TEST(MainWindowForm, HasItsTitleSizeAndTexts)
{
    WindowUnderTest t;
    EXPECT_EQ(t.window->windowTitle(), "4417 Ruvo Assembly Test");
    EXPECT_EQ(t.window->size(), QSize(1086, 602));
    EXPECT_TRUE(t.form<QCheckBox>("audioOnOff")->isChecked());
    EXPECT_EQ(t.form<QToolButton>("skipSensorButton")->text(), "Skip Sensor >>");
    EXPECT_EQ(t.form<QFrame>("frame_2")->styleSheet(), "QFrame{background:none; border: 1px solid black;}\nQLabel{border: none;}");
    EXPECT_EQ(t.form<QFrame>("frame_4")->geometry(), QRect(10, 0, 1066, 477));
    EXPECT_EQ(t.form<QCheckBox>("audioOnOff")->font().pointSize(), 11);
}

TEST(MainWindowTeardown, ClosesTheInputBeforeAnyWidgetGoesWhileMidiFlows)
{
    // Declared outside the block because both lambdas write to it while the window is being
    // destroyed.
    std::vector<std::string> order;
    {
        WindowUnderTest t;
        t.plugIn();
        t.ports->onClose = [&] { order.push_back("input closed"); };
        QObject::connect(t.component(0), &QObject::destroyed, [&] { order.push_back("widget destroyed"); });
        t.ports->input->play({controller(1, 64), noteOn(1, 127), controller(10, 5)}, true);
        // Waits until messages are really arriving, so that the teardown runs against a busy
        // input.
        ASSERT_TRUE(zovtest::eventually([&] { return t.ports->input->delivered.load() > 100; }));
        // Destroys the window alone. The ports in t are still there to report the close.
        t.window.reset();
    }
    // Exactly two entries also shows that the input was closed once, not twice.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "input closed");
    EXPECT_EQ(order[1], "widget destroyed");
}

} // namespace
} // namespace ruvotest

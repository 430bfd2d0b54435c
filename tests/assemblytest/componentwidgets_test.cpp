/* The three component widgets on their own: which messages are theirs, which ranges a value
   reaches, passing, skipping, the early-move beep and resetting. */
#include "assemblytesting.h"

#include <QDial>
#include <QSignalSpy>
#include <QSlider>

namespace ruvotest {
namespace {

// One table row. In lit each character stands for one range, lowest first, with 1 for a range that
// was reached. passes is true when the messages light them all.
struct Evaluation {
    const char *what;
    std::vector<juce::MidiMessage> messages;
    std::string lit;
    bool passes;
};

/* Fader 3 (controller 4) queued, fed the messages. */
class FaderEvaluation : public ::testing::TestWithParam<Evaluation> {};

TEST_P(FaderEvaluation, LightsTheRangesItsValuesReach)
{
    Ruvo_4417_Fader fader(nullptr, 3);
    // Messages count towards the ranges only while the component is queued, so this has to come
    // before them.
    fader.slot_QueueComponent(3);
    QSignalSpy clicks(&fader, &Ruvo_4417_Component::signal_Click);
    QSignalSpy results(&fader, &Ruvo_4417_Component::signal_ComponentResult);
    for (const auto &message : GetParam().messages)
        fader.slot_ReceiveMIDI(message);
    EXPECT_EQ(litLabels(&fader), GetParam().lit);
    // A range clicks when it is first lit and not again. The sweep sends 128 values but gives 13
    // clicks.
    EXPECT_EQ(clicks.count(), static_cast<int>(std::count(GetParam().lit.begin(), GetParam().lit.end(), '1')));
    EXPECT_EQ(results.count(), GetParam().passes ? 1 : 0);
    if (GetParam().passes) {
        // The arguments are the component number and 1 for a pass; a skip reports 2.
        EXPECT_EQ(results[0], (QList<QVariant>{3, 1}));
    }
    EXPECT_EQ(lookOf(&fader), GetParam().passes ? Look::done : Look::queued);
}

// Builds every controller value from 0 to 127 in rising order, which reaches all thirteen ranges.
std::vector<juce::MidiMessage> sweep(int number)
{
    std::vector<juce::MidiMessage> messages;
    for (int v = 0; v < 128; ++v)
        messages.push_back(controller(number, v));
    return messages;
}

// The ranges are ten values wide, so value v lights range v / 10: 9 lights range 0, 10 lights
// range 1, 64 lights range 6, 119 lights range 11 and 127 lights range 12. The first two rows
// light some ranges but not all, so the fader stays queued.
INSTANTIATE_TEST_SUITE_P(
    Table, FaderEvaluation,
    ::testing::Values(Evaluation{"ends only", {controller(4, 0), controller(4, 127)}, "1000000000001", false},
                      Evaluation{"range edges", {controller(4, 9), controller(4, 10), controller(4, 119)}, "1100000000010", false},
                      Evaluation{"any channel", {controller(4, 64, 16)}, "0000001000000", false},
                      Evaluation{"other controller", {controller(3, 64), controller(5, 64)}, "0000000000000", false},
                      Evaluation{"notes are not a fader's", {noteOn(4, 64), noteOff(4, 64)}, "0000000000000", false},
                      Evaluation{"a slow sweep", sweep(4), "1111111111111", true}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores in these names. Spaces and
        // apostrophes are replaced here, so a description with any other mark needs a replacement
        // too.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        std::replace(name.begin(), name.end(), '\'', '_');
        return name;
    });

TEST(ComponentWidgets, FaderShowsTheValueOnItsSlider)
{
    Ruvo_4417_Fader fader(nullptr, 0);
    fader.slot_QueueComponent(0);
    // A fader listens to its component number plus one, so fader 0 takes controller 1.
    fader.slot_ReceiveMIDI(controller(1, 77));
    EXPECT_EQ(fader.findChild<QSlider *>("verticalSlider")->value(), 77);
    EXPECT_EQ(fader.size(), QSize(60, 270));
}

TEST(ComponentWidgets, RotaryTakesControllerNumberMinusThirty)
{
    Ruvo_4417_Rotary rotary(nullptr, 41);
    rotary.slot_QueueComponent(41);
    // Rotary 41 listens to controller 41 - 30 = 11, so number 10 must light nothing.
    rotary.slot_ReceiveMIDI(controller(10, 50));
    EXPECT_EQ(litLabels(&rotary), "0000000000000");
    rotary.slot_ReceiveMIDI(controller(11, 50));
    EXPECT_EQ(litLabels(&rotary), "0000010000000");
    EXPECT_EQ(rotary.findChild<QDial *>("dial")->value(), 50);
}

// In lit the first character is the release and the second the full press, so a press alone gives
// 01.
struct ButtonCase {
    int componentNum;
    std::vector<juce::MidiMessage> messages;
    std::string lit;
};

class ButtonEvaluation : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonEvaluation, LightsFullPressAndRelease)
{
    const ButtonCase &c = GetParam();
    Ruvo_4417_Button button(nullptr, c.componentNum);
    button.slot_QueueComponent(c.componentNum);
    QSignalSpy results(&button, &Ruvo_4417_Component::signal_ComponentResult);
    for (const auto &message : c.messages)
        button.slot_ReceiveMIDI(message);
    EXPECT_EQ(litLabels(&button), c.lit);
    // One range alone reports nothing. The result comes when both are lit.
    EXPECT_EQ(results.count(), c.lit == "11" ? 1 : 0);
}

// Buttons 9 to 17 take the note 8 below their number, and 19 and 38 the note 9 below, so 38 takes
// note 29 and ignores 28. They accept any channel, while 18 accepts any note but only on channel
// 2. A press needs velocity 127, so 126 does not count. A release needs velocity 0, sent as a note
// off or a note on, so a note off with 64 does not count.
INSTANTIATE_TEST_SUITE_P(
    Table, ButtonEvaluation,
    ::testing::Values(ButtonCase{9, {noteOn(1, 127), noteOff(1, 0)}, "11"},
                      ButtonCase{9, {noteOn(1, 127, 7), noteOn(1, 0, 7)}, "11"},
                      ButtonCase{9, {noteOn(1, 126), noteOff(1, 64)}, "00"},
                      ButtonCase{17, {noteOn(9, 127)}, "01"},
                      ButtonCase{19, {noteOn(10, 127), noteOff(10, 0)}, "11"},
                      ButtonCase{38, {noteOn(29, 127), noteOn(28, 0)}, "01"},
                      ButtonCase{18, {noteOn(100, 127, 2), noteOff(3, 0, 2)}, "11"},
                      ButtonCase{18, {noteOn(9, 127, 1), noteOn(9, 0, 3)}, "00"},
                      ButtonCase{9, {controller(1, 127), controller(1, 0)}, "00"}));

TEST(ComponentWidgets, MovingTheNextComponentBeepsAndChangesNothing)
{
    Ruvo_4417_Fader next(nullptr, 5);
    Ruvo_4417_Fader other(nullptr, 6);
    QSignalSpy nextBeeps(&next, &Ruvo_4417_Component::signal_Beep);
    QSignalSpy otherBeeps(&other, &Ruvo_4417_Component::signal_Beep);
    // Both faders are told that 4 is queued. Fader 5 comes directly after it and beeps when moved,
    // while fader 6 is two places on and stays silent.
    for (auto *widget : {&next, &other})
        widget->slot_QueueComponent(4);
    next.slot_ReceiveMIDI(controller(6, 64));
    other.slot_ReceiveMIDI(controller(7, 64));
    EXPECT_EQ(nextBeeps.count(), 1);
    EXPECT_EQ(otherBeeps.count(), 0);
    EXPECT_EQ(litLabels(&next), "0000000000000");
    EXPECT_EQ(lookOf(&next), Look::idle);
}

TEST(ComponentWidgets, APassedWidgetIgnoresMidiUntilInit)
{
    Ruvo_4417_Button button(nullptr, 9);
    button.slot_QueueComponent(9);
    for (const auto &message : passingMessages(9))
        button.slot_ReceiveMIDI(message);
    // These spies are made after the first pass, so they count only what happens once the button
    // has passed.
    QSignalSpy clicks(&button, &Ruvo_4417_Component::signal_Click);
    QSignalSpy results(&button, &Ruvo_4417_Component::signal_ComponentResult);
    // Queueing a passed button again changes its look, but its ranges stay lit, so the same
    // messages bring neither clicks nor a second result.
    button.slot_QueueComponent(9);
    EXPECT_EQ(lookOf(&button), Look::queued);
    for (const auto &message : passingMessages(9))
        button.slot_ReceiveMIDI(message);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(results.count(), 0);

    // Init clears the lit ranges and the look, and after it the same press clicks again.
    button.slot_Init();
    EXPECT_EQ(lookOf(&button), Look::idle);
    EXPECT_EQ(litLabels(&button), "00");
    button.slot_QueueComponent(9);
    button.slot_ReceiveMIDI(noteOn(1, 127));
    EXPECT_EQ(clicks.count(), 1);
}

TEST(ComponentWidgets, SkipShowsDoneKeepsTheRangesAndCanStillPass)
{
    Ruvo_4417_Fader fader(nullptr, 2);
    QSignalSpy results(&fader, &Ruvo_4417_Component::signal_ComponentResult);
    // The skip carries a component number. Number 1 is not this fader, so nothing is reported.
    fader.slot_Skip(1);
    EXPECT_EQ(results.count(), 0);
    fader.slot_QueueComponent(2);
    // Value 0 lights the first range before the skip, which the later pass depends on.
    fader.slot_ReceiveMIDI(controller(3, 0));
    fader.slot_Skip(2);
    ASSERT_EQ(results.count(), 1);
    EXPECT_EQ(results[0], (QList<QVariant>{2, 2}));
    EXPECT_EQ(lookOf(&fader), Look::done);
    fader.slot_QueueComponent(3); // the queue moves on: still green
    EXPECT_EQ(lookOf(&fader), Look::done);
    EXPECT_EQ(fader.getRanges()[0].hit, 1.0f);

    fader.slot_QueueComponent(2);
    // The values 10, 20 up to 120 light ranges 1 to 12. Range 0 is still lit from before the skip,
    // so these twelve messages complete the thirteen and the fader passes.
    for (int v = 10; v < 128; v += 10)
        fader.slot_ReceiveMIDI(controller(3, v));
    ASSERT_EQ(results.count(), 2);
    EXPECT_EQ(results[1], (QList<QVariant>{2, 1}));
}

TEST(ComponentWidgets, FormsHaveTheirSizesAndLabels)
{
    Ruvo_4417_Button button(nullptr, 10);
    Ruvo_4417_Rotary rotary(nullptr, 40);
    EXPECT_EQ(button.size(), QSize(60, 30));
    EXPECT_EQ(rotary.size(), QSize(131, 81));
    EXPECT_EQ(button.getRanges().size(), 2u);
    EXPECT_EQ(rotary.getRanges().size(), 13u);
    EXPECT_EQ(rotary.getRanges()[12].low, 120.0f);
    // The last range keeps the width of the others and so runs past 127, the highest value a
    // controller can send.
    EXPECT_EQ(rotary.getRanges()[12].high, 129.0f);
    EXPECT_EQ(rotary.findChild<QLabel *>("label_12")->geometry(), QRect(120, 0, 10, 10));
}

} // namespace
} // namespace ruvotest

/*
 * Checks the keyboard and mouse queries, the cursor move, the tick counter and the retired entry
 * points that only report themselves. The InputState tests replace the module's input source with
 * lambdas that read the variables below, so a test assigns a variable and then calls the query it
 * is about. The toolkit's own source is asked directly in one test. The Obsolete tests compare the
 * lines left on the console with the ones expected.
 */
#include <set>
#include <thread>
#include <vector>

#include "time/inputstate.h"
#include "time/obsolete.h"
#include "timetest.h"

namespace {

using zovtest::TimeTest;

// SetUp does not reset these four variables, so a value stays from one test to the next; a test
// assigns the ones its checks depend on.
long g_modifiers = 0;
long g_key = 0;
int g_movedX = 0, g_movedY = 0;

class InputState : public TimeTest {
protected:
    void SetUp() override
    {
        TimeTest::SetUp();
        zov::time::InputSource fake{};
        fake.modifiers = [] { return g_modifiers; };
        fake.keyDown = [](long code) { return code == g_key; };
        fake.leftMouseDown = [] { return true; };
        fake.appInFront = [] { return true; };
        fake.moveMouse = [](int x, int y) {
            g_movedX = x;
            g_movedY = y;
        };
        // The source that was active comes back here and is kept, so that TearDown can install it
        // again.
        previous = zov::time::setInputSource(fake);
    }
    void TearDown() override
    {
        zov::time::setInputSource(previous);
        TimeTest::TearDown();
    }
    zov::time::InputSource previous{};
};

TEST_F(InputState, QueriesAnswerFromTheHeldModifiers)
{
    struct Case {
        long held;
        short cmd, option, shift, ctrl;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {MODIFIER_COMMAND, 1, 0, 0, 0},
        {MODIFIER_OPTION | MODIFIER_SHIFT, 0, 1, 1, 0},
        {MODIFIER_CONTROL, 0, 0, 0, 1},
    };
    for (const Case &k : cases) {
        g_modifiers = k.held;
        EXPECT_EQ(CmdKeyDown(), k.cmd) << k.held;
        EXPECT_EQ(OptionKeyDown(), k.option) << k.held;
        EXPECT_EQ(ShiftKeyDown(), k.shift) << k.held;
        EXPECT_EQ(CtrlKeyDown(), k.ctrl) << k.held;
    }
    g_modifiers = MODIFIER_SHIFT | MODIFIER_OPTION;
    // 2560 is 2048 + 512: two bits for the two modifiers held.
    EXPECT_EQ(CurrentOptionKeysDown(), 2560);
    EXPECT_EQ(AnyKeyDown(), 0);
    EXPECT_EQ(IsLeftMouseButtonDown(), 1);
}

TEST_F(InputState, CancelKeyNeedsTheCommandKeyAndThePeriod)
{
    struct Case {
        long held;
        long key;
        short down;
    };
    // Only the first case meets both conditions; each of the others breaks exactly one of them.
    for (const Case &k : {Case{MODIFIER_COMMAND, '.', 1}, Case{0, '.', 0}, Case{MODIFIER_COMMAND, ',', 0},
                          Case{MODIFIER_OPTION, '.', 0}}) {
        g_modifiers = k.held;
        g_key = k.key;
        EXPECT_EQ(CmdPeriodDown(), k.down) << k.held << " " << k.key;
        EXPECT_EQ(IsKeyDown(k.key), 1);
    }
}

TEST_F(InputState, MoveCursorSplitsTheSignedHalves)
{
    // The upper half carries x and the lower half y. -5 becomes 0xFFFB and 300 is 0x012C, so the
    // argument holds 0xFFFB012C. Going through uint16_t keeps the sign bits of -5 out of the rest
    // of the word.
    movecursor(static_cast<long>((static_cast<uint32_t>(static_cast<uint16_t>(-5)) << 16) | 300));
    EXPECT_EQ(g_movedX, -5);
    EXPECT_EQ(g_movedY, 300);
}

TEST(UniqueTickCount, StrictlyIncreasesAcrossThreads)
{
    uint32_t first = UniqueTickCount();
    // Exactly first + 1 can be expected only because no other thread takes a number yet.
    EXPECT_EQ(UniqueTickCount(), first + 1);
    // Sized before the threads start, so the references they capture stay valid; each thread
    // writes to its own vector and needs no lock.
    std::vector<std::vector<uint32_t>> seen(4);
    std::vector<std::thread> threads;
    for (auto &mine : seen)
        threads.emplace_back([&mine] {
            for (int i = 0; i < 1000; ++i)
                mine.push_back(UniqueTickCount());
        });
    for (std::thread &t : threads)
        t.join();
    std::set<uint32_t> all;
    for (const auto &mine : seen) {
        for (size_t i = 1; i < mine.size(); ++i)
            EXPECT_LT(mine[i - 1], mine[i]);
        all.insert(mine.begin(), mine.end());
    }
    // 4 threads times 1000 numbers; a number given out twice would make the set smaller.
    EXPECT_EQ(all.size(), 4000u);
}

TEST(ToolkitInputState, WithoutWindowsNothingIsHeld)
{
    zov::time::InputSource toolkit = zov::time::toolkitInputSource();
    EXPECT_EQ(toolkit.modifiers() & MODIFIER_CONTROL, 0);
    EXPECT_FALSE(toolkit.keyDown('.'));
}

class Obsolete : public TimeTest {};

TEST_F(Obsolete, CursorNumbersOneToTenReportAndOthersPostNothing)
{
    // 0 and 11 lie just outside the accepted range of 1 to 10.
    wind_setcursor(0);
    wind_setcursor(11);
    EXPECT_TRUE(zovtest::consoleLines().empty());
    wind_setcursor(2);
    wind_setcursor(10);
    EXPECT_EQ(zovtest::consoleLines(), (std::vector<zovtest::Line>{{3, "waitcursor: not supported"},
                                                                   {3, "diaggrowcursor: not supported"}}));
}

TEST_F(Obsolete, StubsReportAndAnswerTheirFixedFailure)
{
    struct Case {
        // Lambdas without captures convert to this plain pointer, so functions with different
        // signatures fit one table; a returned pointer is cast to an integer, which makes null
        // compare as 0.
        t_atom_long (*call)();
        t_atom_long answer;
        zovtest::Line line;
    };
    const Case cases[] = {
        {[] { return qtimage_open(nullptr); }, -1, {3, "qtimage_open: unsupported in this version"}},
        {[] { return qti_extra_flags_get(nullptr); }, 0, {3, "qti_extra_flags_get: unsupported in this version"}},
        {[] { return handle2tempfile(nullptr); }, -1, {3, "handle2tempfile: unsupported in this version"}},
        {[] { return static_cast<t_atom_long>(reinterpret_cast<intptr_t>(ed_new(nullptr))); }, 0,
         {1, "ed_new: no longer supported"}},
        {[] {
             plug_setloopfun(nullptr);
             return t_atom_long{0};
         },
         0, {3, "plug_setloopfun: no longer supported in zov 5."}},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(k.call(), k.answer) << k.line.text;
        // Exactly one line is expected on each pass although the loop clears nothing, so this
        // relies on consoleLines() removing the lines it returns.
        EXPECT_EQ(zovtest::consoleLines(), std::vector<zovtest::Line>{k.line});
    }
    EXPECT_EQ(zovupdatechecker_new(), nullptr);
    zfu_idle();
    EXPECT_TRUE(zovtest::consoleLines().empty());
}

} // namespace

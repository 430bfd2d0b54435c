/*
 * Follows posted text from the posting calls into the console sink, and on to the places it may
 * also reach: the system log, the error listeners, a patcher's own report and the echo on stderr.
 * The sink, the error count and the installed hooks are shared by the process, so the fixture
 * resets them around each test. Taking lines or log text empties its source, and many tests rely
 * on this to look at one call at a time.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/consolesink.h"

namespace {

using zov::ConsoleLine;

// Sets a quiet start: no echo, no mirroring, an empty sink and a zero error count, with system log
// output captured as text.
class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        sink().setEcho(false);
        sink().clear();
        zov::app::setDebugOutputCapture(true);
        // Discards text captured earlier, so that systemLog returns only what this test causes.
        zov::app::takeDebugOutput();
        zov::app::setMirrorToConsole(false);
        errorcount_set(0);
    }

    // Removes the hooks and services that tests install. The error dispatcher is not among them;
    // the test that sets it clears it itself.
    void TearDown() override
    {
        zov::app::setMirrorToConsole(false);
        zov::app::setDebugOutputCapture(false);
        zov::app::setPatcherServices({});
        sink().setNameLookup(nullptr);
        sink().detach();
        sink().clear();
        sink().setEcho(true);
    }

    static zov::ConsoleSink &sink() { return zov::ConsoleSink::instance(); }
    // Takes the lines rather than copying them, so a second call returns only what was posted in
    // between.
    static std::vector<ConsoleLine> lines() { return sink().take().lines; }
    static std::string systemLog() { return zov::app::takeDebugOutput(); }
};

// Only the addresses of these objects matter, as the speakers of posted lines.
t_object someObject;
t_object otherObject;

// The repeating alphabet makes position visible, so the comparison shows that the beginning is
// kept and the end cut.
TEST_F(Console, LongTextReachesConsoleAsItsFirst2047Characters)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += static_cast<char>('a' + i % 26);
    object_post(nullptr, "%s", text.c_str());
    auto posted = lines();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, text.substr(0, 2047));
}

// Text that arrives as an argument, or through poststring, must not be read as a format again:
// "%d" and "%s" come out as they went in.
TEST_F(Console, PercentSignInArgumentIsPostedUnchanged)
{
    post("%s", "100% sure %d");
    poststring("50%s off");
    auto posted = lines();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].text, "100% sure %d");
    EXPECT_EQ(posted[1].text, "50%s off");
}

// One row per posting function, with what is expected of the line and of its side effects.
struct PostingCase {
    const char *name;
    void (*call)();
    t_object *object;
    // 0 is a plain post, 1 an error, 2 a warning and 3 a bug.
    long kind;
    // Only post and error, the two without an object that are not warnings or bugs, are copied to
    // the system log.
    bool mirrored;
    bool countsAsError;
};

const PostingCase postingCases[] = {
    {"object_post", [] { object_post(&someObject, "n=%d", 1); }, &someObject, 0, false, false},
    {"object_error", [] { object_error(&someObject, "n=%d", 1); }, &someObject, 1, false, true},
    {"object_warn", [] { object_warn(&someObject, "n=%d", 1); }, &someObject, 2, false, false},
    {"object_bug", [] { object_bug(&someObject, "n=%d", 1); }, &someObject, 3, false, false},
    {"post", [] { post("n=%d", 1); }, nullptr, 0, true, false},
    {"error", [] { error("n=%d", 1); }, nullptr, 1, true, true},
    {"warn", [] { warn("n=%d", 1); }, nullptr, 2, false, false},
    {"bug", [] { bug("n=%d", 1); }, nullptr, 3, false, false},
};

TEST_F(Console, EachPostingFunctionHandsOneLineOfItsKind)
{
    // Switched on for the whole table, so an empty log means that the function does not mirror,
    // not that mirroring is off.
    zov::app::setMirrorToConsole(true);
    for (const PostingCase &c : postingCases) {
        SCOPED_TRACE(c.name);
        errorcount_set(0);
        c.call();
        auto posted = lines();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].text, "n=1");
        EXPECT_EQ(posted[0].kind, c.kind);
        EXPECT_EQ(posted[0].flags, 7);
        EXPECT_EQ(posted[0].object, c.object);
        // The copy in the system log gains a line feed that the console line does not have.
        EXPECT_EQ(systemLog(), c.mirrored ? "n=1\n" : "");
        EXPECT_EQ(errorcount_get(), c.countsAsError ? 1 : 0);
    }
}

TEST_F(Console, MirrorSwitchedOffKeepsPostsOutOfSystemLog)
{
    post("quiet");
    error("quiet");
    EXPECT_EQ(lines().size(), 2u);
    EXPECT_EQ(systemLog(), "");
}

// The text is cut to 2047 characters before the line feed is added, so the log gets 2048
// characters and still ends its line.
TEST_F(Console, MirrorOfFullLengthLineKeepsItsLineFeed)
{
    zov::app::setMirrorToConsole(true);
    std::string text(3000, 'x');
    post("%s", text.c_str());
    EXPECT_EQ(systemLog(), std::string(2047, 'x') + "\n");
}

// cpost bypasses the sink, adds no line feed, and writes even though mirroring is off here.
TEST_F(Console, CpostWritesOnlyToSystemLog)
{
    cpost("n=%d", 5);
    EXPECT_EQ(systemLog(), "n=5");
    EXPECT_TRUE(lines().empty());
}

TEST_F(Console, XsetpostPostsOneEmptyLine)
{
    xsetpost();
    auto posted = lines();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "");
    EXPECT_EQ(posted[0].kind, 0);
}

// LLONG_MIN is the case to watch: its magnitude does not fit the type, so printing it by negating
// first would overflow.
TEST_F(Console, PostlongPostsTheValueInDecimal)
{
    const std::pair<t_atom_long, const char *> cases[] = {
        {0, "0"}, {-7, "-7"}, {LLONG_MAX, "9223372036854775807"}, {LLONG_MIN, "-9223372036854775808"}};
    for (const auto &[value, text] : cases) {
        postlong(value);
        auto posted = lines();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].text, text);
    }
}

TEST_F(Console, PostDisplayrecentPostsDeprecationBugLine)
{
    post_displayrecent();
    auto posted = lines();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, 3);
    EXPECT_EQ(posted[0].text, "post_displayrecent: deprecated and no longer supported");
}

// The count continues from the value set, so 41 and one error make 42.
TEST_F(Console, ErrorcountSetMovesTheCount)
{
    errorcount_set(41);
    error("one more");
    EXPECT_EQ(errorcount_get(), 42);
    errorcount_set(0);
    EXPECT_EQ(errorcount_get(), 0);
}

// The text is copied into a string so that it can be compared after the dispatching call has
// returned.
struct DispatchedError {
    t_object *object;
    std::string text;
};
std::vector<DispatchedError> dispatched;

void recordDispatch(t_object *x, const char *text)
{
    dispatched.push_back({x, text});
}

// Errors with and without an object are passed on already formatted; posts and warnings are not.
TEST_F(Console, ErrorsAloneGoToTheErrorListeners)
{
    dispatched.clear();
    zov::app::setErrorDispatcher(recordDispatch);

    object_error(&someObject, "bad %s", "input");
    error("%s", "plain");
    post("not an error");
    warn("not an error");

    ASSERT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(dispatched[0].object, &someObject);
    EXPECT_EQ(dispatched[0].text, "bad input");
    EXPECT_EQ(dispatched[1].object, nullptr);
    EXPECT_EQ(dispatched[1].text, "plain");
    // Later tests also post errors, and would otherwise go on filling this list.
    zov::app::setErrorDispatcher(nullptr);
}

// No patcher services are installed here, so no patcher can be found and the call acts as
// object_error would, including the error count.
TEST_F(Console, ObtrusiveErrorWithoutPatcherIsPlainErrorLine)
{
    object_error_obtrusive(&someObject, "cannot %s", "open");
    auto posted = lines();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].kind, 1);
    EXPECT_EQ(posted[0].object, &someObject);
    EXPECT_EQ(posted[0].text, "cannot open");
    EXPECT_EQ(errorcount_get(), 1);
}

t_object patcherObject;
t_object boxObject;

struct PatcherReport {
    t_object *patcher;
    t_object *object;
    std::string text;
};
std::vector<PatcherReport> reports;

// Knows a patcher for one box only, so any other object has to be resolved through its stored box
// or not at all.
t_object *patcherOnlyOfBox(t_object *box)
{
    return box == &boxObject ? &patcherObject : nullptr;
}

// Stands for an object that is not a box itself but remembers the box it belongs to.
t_object *boxStoredInSomeObject(t_object *x)
{
    return x == &someObject ? &boxObject : nullptr;
}

void recordReport(t_object *patcher, t_object *x, const char *text, t_object *, long, const char *, const char *,
                  t_symbol *)
{
    reports.push_back({patcher, x, text});
}

// The patcher is looked up from the object itself or from the box it stored. When neither leads to
// one, the error becomes an ordinary console line.
TEST_F(Console, ObtrusiveErrorIsReportedInThePatcherOfTheBox)
{
    struct Case {
        const char *name;
        t_object *speaker;
    };
    const Case cases[] = {{"the object is the box", &boxObject},
                          {"the object keeps its box under #B", &someObject}};
    zov::app::PatcherServices services;
    services.patcherOfBox = patcherOnlyOfBox;
    services.storedBox = boxStoredInSomeObject;
    services.reportInPatcher = recordReport;
    zov::app::setPatcherServices(services);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        object_error_obtrusive(c.speaker, "%s", "100% wrong");
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].patcher, &patcherObject);
        // The report names the object that spoke, even when the patcher was found through its box.
        EXPECT_EQ(reports[0].object, c.speaker);
        EXPECT_EQ(reports[0].text, "100% wrong");
    }
    reports.clear();
    object_error_obtrusive(&otherObject, "no box");
    EXPECT_TRUE(reports.empty());
    // Lines were not taken during the loop, so a single line here also shows that the two errors
    // reported in a patcher posted nothing to the console.
    EXPECT_EQ(lines().size(), 1u);
}

// Lines of different threads may mix, but each thread's own lines must keep their order and none
// may be lost.
TEST_F(Console, LinesFromSeveralThreadsAllArriveInOrderPerThread)
{
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 500;
    // Each thread speaks as its own object, which later tells whose line it was.
    std::vector<t_object> speakers(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &speakers] {
            for (int i = 0; i < linesPerThread; ++i)
                object_error(&speakers[t], "%d", i);
        });
    }
    for (auto &thread : threads)
        thread.join();

    auto posted = lines();
    ASSERT_EQ(posted.size(), static_cast<size_t>(threadCount * linesPerThread));
    std::vector<int> next(threadCount, 0);
    for (const ConsoleLine &line : posted) {
        // The distance from the first speaker is the thread's index; the two checks after it guard
        // the use of that index in next.
        auto t = line.object - speakers.data();
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threadCount);
        // Each thread posted 0, 1, 2 and so on, so a lost, repeated or swapped line breaks the
        // count for its thread.
        EXPECT_EQ(line.text, std::to_string(next[t]));
        ++next[t];
    }
    // 8 * 500 = 4000 errors, which holds only if steps made at the same moment are not lost.
    EXPECT_EQ(errorcount_get(), threadCount * linesPerThread);
}

// Gives the sink's tests a suite name of their own while keeping the fixture's setup and cleanup.
class ConsoleSink : public Console {};

// One line feed at the very end is removed and no more: "abc\n\n" keeps its first one, and one
// inside the text stays.
TEST_F(ConsoleSink, FinalLineFeedAloneIsDropped)
{
    const std::pair<const char *, const char *> cases[] = {
        {"abc\n", "abc"}, {"abc\n\n", "abc\n"}, {"\n", ""}, {"abc", "abc"}, {"a\nb", "a\nb"}, {"", ""}};
    for (const auto &[text, kept] : cases) {
        object_poststring(nullptr, 0, 7, text);
        auto posted = lines();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].text, kept);
    }
}

TEST_F(ConsoleSink, NullTextIsAnEmptyLine)
{
    object_poststring(nullptr, 0, 7, nullptr);
    auto posted = lines();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, "");
}

TEST_F(ConsoleSink, HoldsTenThousandLinesThenDropsAndMarksOverflow)
{
    for (int i = 0; i < 10005; ++i)
        post("%d", i);
    zov::ConsoleSink::Batch batch = sink().take();
    ASSERT_EQ(batch.lines.size(), 10000u);
    EXPECT_EQ(batch.lines.front().text, "0");
    EXPECT_EQ(batch.lines.back().text, "9999");
    EXPECT_TRUE(batch.overflowed);

    post("after");
    batch = sink().take();
    ASSERT_EQ(batch.lines.size(), 1u);
    EXPECT_EQ(batch.lines[0].text, "after");
    EXPECT_FALSE(batch.overflowed);
}

// Built by hand rather than interned; the lookup test only compares its address.
t_symbol metroName{const_cast<char *>("metro"), nullptr};

t_symbol *nameOnlyOfSomeObject(t_object *x)
{
    return x == &someObject ? &metroName : nullptr;
}

// The name is looked up when a line is posted, not when it is taken: the first line stays nameless
// although a lookup is installed before the lines are read.
TEST_F(ConsoleSink, NameComesFromTheInstalledLookup)
{
    sink().setNameLookup(nullptr);
    object_post(&someObject, "before the lookup");
    sink().setNameLookup(nameOnlyOfSomeObject);
    object_post(&someObject, "named");
    object_post(&otherObject, "unnamed");
    object_post(nullptr, "no object");
    auto posted = lines();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].name, nullptr);
    EXPECT_EQ(posted[1].name, &metroName);
    EXPECT_EQ(posted[2].name, nullptr);
    EXPECT_EQ(posted[3].name, nullptr);
}

// The echo is built as mark, name, text and one line feed. A plain post has no mark, and an object
// the lookup does not know gets no name.
TEST_F(ConsoleSink, EchoShowsNameAndMarksKind)
{
    sink().setNameLookup(nameOnlyOfSomeObject);
    sink().setEcho(true);
    struct Case {
        long kind;
        t_object *object;
        const char *echoed;
    };
    const Case cases[] = {{0, &someObject, "metro: tick\n"},
                          {0, nullptr, "tick\n"},
                          {1, &someObject, "[error] metro: tick\n"},
                          {2, nullptr, "[warning] tick\n"},
                          {3, &otherObject, "[bug] tick\n"}};
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        // The text's own line feed is dropped and the echo adds one, so the output ends with one
        // and not two.
        object_poststring(c.object, c.kind, 7, "tick\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.echoed);
    }
}

// The echo does not depend on room in the sink: "late" is shown on stderr but is missing from the
// batch.
TEST_F(ConsoleSink, EchoKeepsShowingLinesDroppedWhenFull)
{
    for (size_t i = 0; i < zov::ConsoleSink::capacity; ++i)
        post("filler");
    // Switched on only after filling, so the filler lines are not echoed.
    sink().setEcho(true);
    testing::internal::CaptureStderr();
    post("late");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "late\n");
    zov::ConsoleSink::Batch batch = sink().take();
    EXPECT_EQ(batch.lines.back().text, "filler");
    EXPECT_TRUE(batch.overflowed);
}

int wakeCount = 0;

// The context pointer given to attach must come back unchanged.
void countWake(void *context)
{
    EXPECT_EQ(context, &wakeCount);
    ++wakeCount;
}

// An attached console takes the place of the echo, even with echo switched on. It is woken for
// each line, also when earlier lines have not been taken yet.
TEST_F(ConsoleSink, AttachedConsoleIsWokenAndNothingIsEchoed)
{
    wakeCount = 0;
    sink().setEcho(true);
    sink().attach(countWake, &wakeCount);
    testing::internal::CaptureStderr();
    post("first");
    post("second");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(wakeCount, 2);
    EXPECT_EQ(lines().size(), 2u);
}

} // namespace

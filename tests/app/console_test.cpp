/*
 * Follows console posts from the posting call to the finished rows. Posts wait in a ring until a
 * drain assembles them into rows, which the fixture captures, or which ConsoleOutput reads back
 * from a pipe in place of standard output. Tests usually get the console instance first, because
 * posts made before it exists are kept in a separate early list and replayed later. They must
 * drain before calling rows(), which also empties the capture.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/consolerows.h"
#include "consolecapture.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "randomtext.h"

namespace {

using consoletest::Row;
using consoletest::rows;

/* Posts with the given flags and texts, then drains. */
struct Sequence {
    // flags[i] belongs to texts[i], so both lists need the same length.
    std::vector<long> flags;
    std::vector<const char *> texts;
    std::vector<Row> expected;
};

class Console : public consoletest::ConsoleFixture {};

TEST_F(Console, AssemblesLinesFromTheirFlags)
{
    // A line holds at most 2049 bytes. The 3000-byte text is cut to 2049. The accented one has
    // 2048 + 2 = 2050 bytes, and a cut at 2049 would split the é, so the whole character goes and
    // 2048 remain.
    const std::string full(2049, 'x');
    const std::string over(3000, 'y');
    const std::string accented = std::string(2048, 'z') + "\xC3\xA9"; /* é would straddle the end */
    // The flags act as bits: 1 starts a line, 2 adds the text, 4 ends the line. So 2, 2, 6 gives
    // "a b c", while 2, 2, 4 leaves out "c" because its text bit is missing. 7 then 6 joins the
    // second text to a row already shown, which arrives as an appended row. In 2, 5 the new start
    // closes "left open", and the empty line it begins makes no row.
    const Sequence cases[] = {
        {{7}, {"plain"}, {{"plain"}}},
        {{7}, {"one line feed\n"}, {{"one line feed"}}},
        {{7}, {"two line feeds\n\n"}, {{"two line feeds\n"}}},
        {{2, 2, 6}, {"a", "b", "c"}, {{"a b c"}}},
        {{2, 2, 4}, {"a", "b", "c"}, {{"a b"}}},
        {{7, 6}, {"first", "second"}, {{"first"}, {"first second", true}}},
        {{7, 7}, {"one", "two"}, {{"one"}, {"two"}}},
        {{2, 5}, {"left open", "ignored"}, {{"left open"}}},
        {{7}, {full.c_str()}, {{full}}},
        {{7}, {over.c_str()}, {{std::string(2049, 'y')}}},
        {{7}, {accented.c_str()}, {{std::string(2048, 'z')}}},
        {{2, 6}, {full.c_str(), "more"}, {{full}}},
    };
    for (const Sequence &s : cases) {
        // Each case ends with a reset, so the console is fetched anew for the next one.
        jzovwindow_getinstance();
        for (std::size_t i = 0; i < s.flags.size(); ++i)
            object_poststring(nullptr, 0, s.flags[i], s.texts[i]);
        zov::app::console_drainall();
        /* Whatever a case leaves pending is closed by the next whole line. */
        object_poststring(nullptr, 0, 1, "");
        zov::app::console_drainall();
        EXPECT_EQ(rows(), s.expected) << s.texts[0];
        zov::app::console_reset();
    }
}

TEST_F(Console, PostsOfAnyBytesLengthsAndFlagsMakeRowsNoLongerThanThePendingLine)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 rng(20261214);
    // 0 to 15 covers every mix of the three line bits, plus one higher bit.
    std::uniform_int_distribution<long> anyFlags(0, 15);
    jzovwindow_getinstance();
    for (int i = 0; i < 3000; ++i) {
        std::string text = zovtest::randomText(rng, 6000);
        object_poststring(nullptr, i % 4, anyFlags(rng), text.c_str());
        // Drains at 0, 500 and so on up to 2500 let a pending line carry over from one pass to the
        // next.
        if (i % 500 == 0)
            zov::app::console_drainall();
    }
    object_poststring(nullptr, 0, 1, "");
    zov::app::console_drainall();
    long added = 0;
    for (const Row &row : rows()) {
        // An appended row holds the earlier text plus the new one and may pass the limit, so only
        // added rows are measured.
        if (row.appended)
            continue;
        ++added;
        EXPECT_LE(row.text.size(), 2049u);
    }
    EXPECT_GT(added, 0);
}

TEST_F(Console, KeepsKindsAndNamesOnEachRow)
{
    jzovwindow_getinstance();
    t_object *named = consoletest::newNamed("voice");
    t_object *unnamed = consoletest::newNamed("");
    t_object *patcher = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    ASSERT_NE(patcher, nullptr);
    object_post(named, "a post");
    object_error(unnamed, "an error");
    object_warn(patcher, "a warning");
    object_bug(nullptr, "a bug");
    zov::app::console_drainall();
    // The kinds run 0 for a post, 1 error, 2 warning, 3 bug. The object's "postname" supplies the
    // name; when that is empty the class name is used, and a post without an object has no name. A
    // jpatcher shows as "patcher".
    std::vector<Row> expected = {
        {"a post", false, 0, "voice"},
        {"an error", false, 1, "consoletest_named"},
        {"a warning", false, 2, "patcher"},
        {"a bug", false, 3, ""},
    };
    EXPECT_EQ(rows(), expected);
    object_free(named);
    object_free(unnamed);
    object_free(patcher);
}

TEST_F(Console, TenThousandAndOnePostsShowTheFirstTenThousandThenTheTruncationError)
{
    jzovwindow_getinstance();
    for (int i = 0; i < 10001; ++i)
        post("line %d", i);
    zov::app::console_drainall();
    post("after");
    zov::app::console_drainall();
    std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 10002u);
    EXPECT_EQ(got[0].text, "line 0");
    EXPECT_EQ(got[9999].text, "line 9999");
    EXPECT_EQ(got[10000], (Row{"Too many lines (more than 10000) were posted to the Zov Window at once; output truncated.",
                               false, 1, ""}));
    EXPECT_EQ(got[10001].text, "after");
}

TEST_F(Console, AFullRingDropsUntilTheDrainEmptiesIt)
{
    jzovwindow_getinstance();
    // One post more than the ring holds, which puts it into the dropping state.
    for (int i = 0; i < 10001; ++i)
        post("line %d", i);
    /* One pass takes 10,000 entries; lines posted before the ring was emptied are dropped. */
    t_jzovwindow *c = jzovwindow_getinstance();
    // Leaves a single entry. There is plenty of room now, yet "dropped" is still refused; only the
    // next dequeue, which empties the ring, lets "kept" in.
    for (int i = 0; i < 9999; ++i)
        ASSERT_EQ(jzovwindow_dequeue(c, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    post("dropped");
    ASSERT_EQ(jzovwindow_dequeue(c, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    post("kept");
    zov::app::console_drainall();
    std::vector<Row> got = rows();
    // Entries taken out by hand never become rows, so just the truncation error and "kept" remain.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 1);
    EXPECT_EQ(got[1].text, "kept");
}

TEST_F(Console, PostsBeforeTheConsoleExistsComeFirstInOrder)
{
    post("early one");
    object_warn(nullptr, "early two");
    EXPECT_TRUE(rows().empty());
    jzovwindow_getinstance();
    post("later");
    zov::app::console_drainall();
    std::vector<Row> expected = {{"early one"}, {"early two", false, 2}, {"later"}};
    EXPECT_EQ(rows(), expected);
}

TEST_F(Console, APreConsoleListOverTenThousandReportsTheTruncationOnReplay)
{
    for (int i = 0; i < 10005; ++i)
        post("early %d", i);
    jzovwindow_getinstance();
    zov::app::console_drainall();
    std::vector<Row> got = rows();
    // The replay keeps the first 10,000 early lines and adds one error row for the five that are
    // lost, "early 10000" to "early 10004".
    ASSERT_EQ(got.size(), 10001u);
    EXPECT_EQ(got[9999].text, "early 9999");
    EXPECT_EQ(got[10000].kind, 1);
    EXPECT_NE(got[10000].text.find("more than 10000"), std::string::npos);
}

TEST_F(Console, AFreedObjectIsPurgedFromTheRingThePendingLineAndTheEarlyList)
{
    // Three objects are freed while their text sits in three different places: the early list, the
    // ring and the unfinished line. Each text must survive, without a pointer to its object.
    t_object *early = consoletest::newNamed("early");
    object_obex_enforce(early);
    object_post(early, "before the console");
    object_free(early);

    jzovwindow_getinstance();
    zov::app::console_drainall();
    t_object *queued = consoletest::newNamed("queued");
    object_obex_enforce(queued);
    object_post(queued, "in the ring");
    // The mark is already there before any drain, while the entry still waits in the ring.
    EXPECT_EQ(object_obex_needsconsolepurge_get(queued), 1);
    object_free(queued);

    t_object *pending = consoletest::newNamed("pending");
    object_obex_enforce(pending);
    // Flags 3 start a line with text but do not end it, so the drain leaves it pending. The flags
    // 4 post closes it after the object is gone.
    object_poststring(pending, 0, 3, "begun");
    zov::app::console_drainall();
    object_free(pending);
    object_poststring(nullptr, 0, 4, "");
    zov::app::console_drainall();

    std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 3u);
    /* Ring entries keep the name taken while their object lived; an early line is named when
       it is replayed, and its object is gone by then. */
    EXPECT_EQ(got[0], (Row{"before the console", false, 0, ""}));
    EXPECT_EQ(got[1], (Row{"in the ring", false, 0, "queued"}));
    EXPECT_EQ(got[2], (Row{"begun", false, 0, "pending"}));
    // Row's comparison leaves hadObject out, so it is checked separately.
    for (const Row &row : got)
        EXPECT_FALSE(row.hadObject) << row.text;
}

TEST_F(Console, ALiveObjectStaysOnItsRow)
{
    jzovwindow_getinstance();
    t_object *x = consoletest::newNamed("alive");
    object_post(x, "still here");
    zov::app::console_drainall();
    std::vector<Row> got = rows();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].hadObject);
    // Freed only after the drain; an earlier free would take the object off the row, as in the
    // test above.
    object_free(x);
}

TEST_F(Console, MirrorsEachLineToTheSystemLogOnce)
{
    jzovwindow_getinstance();
    zov::app::setDebugOutputCapture(true);
    zov::app::setMirrorToConsole(true);
    post("posted");
    error("failed");
    warn("warned");
    zov::app::setMirrorToConsole(false);
    post("not mirrored");
    // Nothing has been drained, so the lines reach the log while posting and not when rows are
    // made.
    std::string log = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    EXPECT_EQ(log, "posted\nfailed\nwarned\n");
}

TEST(ConsoleAddress, HasNoTextPosition)
{
    // Nonzero starting values prove that both are written.
    long x = 5;
    long y = 6;
    post_getpos(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

/* Rows as standard output shows them, read from a pipe. */
class ConsoleOutput : public consoletest::ConsoleFixture {
protected:
    void SetUp() override
    {
        // The base SetUp installs the capturing output, so it has to run before the next line
        // takes that output away again and sends the rows to standard output.
        ConsoleFixture::SetUp();
        zov::app::setConsoleRowOutput({});
        signal(SIGPIPE, SIG_IGN); /* as the program does */
        ASSERT_EQ(pipe(pipe_), 0);
        // The write end stays open, so a blocking read of the empty pipe would wait forever. Now
        // it returns -1, which ends the loop in written().
        fcntl(pipe_[0], F_SETFL, O_NONBLOCK);
        zov::app::setStandardOutputForTests(pipe_[1]);
        jzovwindow_getinstance();
    }
    void TearDown() override
    {
        // The console is reset and standard output restored before the pipe it wrote to is closed.
        ConsoleFixture::TearDown();
        zov::app::setStandardOutputForTests(STDOUT_FILENO);
        close(pipe_[0]);
        if (pipe_[1] >= 0)
            close(pipe_[1]);
    }
    std::string written()
    {
        std::string out;
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }
    int pipe_[2] = {-1, -1};
};

TEST_F(ConsoleOutput, WritesOneLinePerRowWithKindAndName)
{
    t_object *named = consoletest::newNamed("synth");
    object_post(named, "ready");
    // Flags 6 join the text to the row before, but a line already written cannot change, so the
    // addition gets a line of its own with the name repeated.
    object_poststring(named, 0, 6, "and more");
    object_error(named, "bad note %d", 200);
    warn("low battery");
    bug("should not happen");
    zov::app::console_drainall();
    EXPECT_EQ(written(), "synth: ready\n"
                         "synth: and more\n"
                         "[error] synth: bad note 200\n"
                         "[warning] low battery\n"
                         "[bug] should not happen\n");
    object_free(named);
}

TEST_F(ConsoleOutput, AClosedReaderStopsStandardOutputOnly)
{
    close(pipe_[0]);
    // The pipe is left without a reader, so writing to it fails. The new descriptor gives TearDown
    // something valid to close.
    pipe_[0] = open("/dev/null", O_RDONLY);
    post("nobody reads this");
    zov::app::console_drainall();
    EXPECT_TRUE(zov::app::standardOutputStopped());
    post("still accepted");
    zov::app::console_drainall();
    EXPECT_TRUE(zov::app::standardOutputStopped());
}

} // namespace

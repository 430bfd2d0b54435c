/*
 * Takes a seq object through recording, playing, editing and its file messages, and checks the
 * stored events, the console posts and the files written. Recording goes through scheduled
 * messages and polls at chosen times, because an event's delta depends on when its bytes arrive.
 * Stored events are turned into lines of text, so that a failure shows the whole sequence. SeqPlay
 * adds output heard at times counted from the start of playing. File messages are deferred, so
 * their results are looked at after the deferred work has run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "files/fileoperations.h"
#include "files/searchpath.h"
#include "files/uistandins.h"
#include "panels/texteditor/jed.h"
#include "panels/texteditor/texteditorstartup.h"
#include "kernel/appservices.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "time/deferred.h"
#include "midi/miditest.h"
#include "midi/midiseq.h"
#include "testatoms.h"
#include "testconsole.h"
#include "time/clocks.h"
#include "time/scheduler.h"

namespace {

namespace fs = std::filesystem;
using zov::midi::SeqEvent;
using zovtest::longAtom;

/* An event as the tests compare it: "delta: b0 b1 b2 b3". */
std::string eventText(const SeqEvent &e)
{
    // A ten-digit delta with four three-digit bytes takes 27 characters and the ending null, so
    // nothing is cut.
    char text[48];
    std::snprintf(text, sizeof text, "%u: %u %u %u %u", e.delta, e.bytes[0], e.bytes[1], e.bytes[2], e.bytes[3]);
    return text;
}

std::string fixture(const std::string &name) { return std::string(ZOV_MIDI_FIXTURES) + "/" + name; }

// A file that cannot be opened gives an empty vector, which then fails the comparison with the
// expected bytes.
std::vector<unsigned char> fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Seq : public zovtest::MidiTest {
protected:
    void SetUp() override
    {
        MidiTest::SetUp();
        // The process number and the test's name give each test a folder of its own, even when
        // tests run side by side.
        dir = fs::temp_directory_path() / ("zov_seq_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a broken-off run with the same name may have left, since tests check which
        // files exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // Some tests install dialog functions; they are taken out again so that later tests do not
        // call them.
        zov::files::setDialogPanels({});
        fs::remove_all(dir);
        MidiTest::TearDown();
    }

    t_midiseq *seq(const std::string &box = "seq")
    {
        auto *x = reinterpret_cast<t_midiseq *>(make(box));
        EXPECT_NE(x, nullptr);
        return x;
    }

    // The walk is left to seqEach, so tests need not know how events are spread over blocks.
    static std::vector<std::string> events(const t_midiseq *x)
    {
        std::vector<std::string> list;
        zov::midi::seqEach(x, [&](const SeqEvent &e) { list.push_back(eventText(e)); });
        return list;
    }

    /* Messages reach seq in its scheduler (bytes from MIDI input): each is scheduled at
       base + its time and the scheduler polled past the last. */
    static void forward(t_object *x, t_symbol *s, short argc, t_atom *argv) { typedmess(x, s, argc, argv); }

    // Works in two passes: every message is scheduled first, then the scheduler is polled at each
    // time. The times count from base, which the caller has to set just before.
    void inScheduler(t_midiseq *x, const std::vector<std::pair<double, std::string>> &messages)
    {
        double last = 0;
        for (const auto &[time, text] : messages) {
            std::vector<t_atom> atoms = zovtest::atomsFromText(text);
            t_symbol *selector = gensym("list");
            t_atom *argv = atoms.data();
            long argc = static_cast<long>(atoms.size());
            // A leading symbol is the selector and leaves the arguments; a lone number goes as int
            // or float, and several numbers as a list. So "record" arrives without arguments and
            // "144" as an int.
            if (atoms[0].a_type == ATOM_SYMBOL) {
                selector = atoms[0].a_w.w_sym;
                ++argv;
                --argc;
            } else if (argc == 1) {
                selector = gensym(atoms[0].a_type == ATOM_LONG ? "int" : "float");
            }
            schedulef(x, zov::asMethod(&forward), base + time, selector, static_cast<short>(argc), argv);
        }
        /* Late clocks run at the poll's time: poll at each time in turn. */
        for (const auto &[time, text] : messages) {
            // Messages of equal time run in one poll, so just a later time needs another. Time 0
            // equals the starting value of last and would be missed without its own test.
            if (time > last || time == 0)
                pollAt(base + time);
            last = std::max(last, time);
        }
    }

    /* Records bytes, each at its time from now. */
    void record(t_midiseq *x, const std::vector<std::pair<double, t_atom_long>> &bytes)
    {
        // One ms ahead of now, so that "record" at time 0 is not already late. A byte given for
        // time 10 then arrives 10 ms after recording starts.
        base = systimer_gettime() + 1;
        std::vector<std::pair<double, std::string>> script = {{0, "record"}};
        for (const auto &[time, b] : bytes)
            script.emplace_back(time, std::to_string(b));
        inScheduler(x, script);
    }

    /* A message with a file name, run to the end of the deferred work. */
    void fileMessage(t_midiseq *x, const char *message, const std::string &name)
    {
        // The name goes as one symbol, so that spaces or special characters in a path are not
        // parsed.
        t_atom a;
        atom_setsym(&a, gensym(name.c_str()));
        sendAtoms(&x->ob, 0, gensym(message), 1, &a);
        pumpToIdle();
    }

    std::string path(const std::string &name) const { return (dir / name).string(); }

    fs::path dir;
    // The scheduler time that stands for 0 in a script; record sets it anew on each call.
    double base = 0;
};

// An event takes the time of its last byte, and its delta counts from the event before. In the
// first row the second note starts at 25 but ends at 30, so its delta is 30 - 10 = 20.
TEST_F(Seq, RecordsEventsWithTheirDeltas)
{
    struct Case {
        const char *what;
        std::vector<std::pair<double, t_atom_long>> bytes;
        std::vector<std::string> expected;
        std::vector<std::string> posts;
    };
    // A delta holds 65535 at most, so a gap of 70,000 ms becomes a filler event of 65535 with
    // status 254 and a rest of 4465. An event holds four bytes: the seven-byte system-exclusive
    // message fills one and puts 4, 5 and 247 in the next. A status byte in its midst closes the
    // message with 247, at that byte's time.
    const std::vector<Case> cases = {
        {"running status", {{10, 144}, {10, 60}, {10, 100}, {25, 60}, {30, 0}}, {"10: 144 60 100 0", "20: 144 60 0 0"}, {}},
        {"a gap of 70,000 ms", {{0, 144}, {0, 60}, {70000, 100}}, {"65535: 254 0 0 0", "4465: 144 60 100 0"}, {}},
        {"two-byte messages", {{5, 0xC2}, {5, 7}, {6, 8}}, {"5: 194 7 0 0", "1: 194 8 0 0"}, {}},
        {"active sensing and data before status", {{1, 0xFE}, {1, 60}, {2, 0x80}, {2, 60}, {2, 0xFE}, {3, 64}},
         {"3: 128 60 64 0"}, {}},
        {"sysex four bytes an event", {{1, 0xF0}, {1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}, {4, 0xF7}},
         {"1: 240 1 2 3", "3: 4 5 247 0"}, {}},
        {"unterminated sysex", {{1, 0xF0}, {1, 1}, {2, 0x90}, {3, 60}, {3, 100}},
         {"2: 240 1 247 0", "1: 144 60 100 0"}, {"unterminated sysex"}},
        {"truncated message", {{1, 0x90}, {1, 60}, {2, 0x91}, {2, 61}, {2, 62}}, {"2: 145 61 62 0"},
         {"truncated midi message"}},
        {"real-time bytes are one-byte messages", {{1, 0xF8}, {2, 0xFA}}, {"1: 248 0 0 0", "1: 250 0 0 0"}, {}},
        {"song position", {{1, 0xF2}, {1, 1}, {1, 2}}, {"1: 242 1 2 0"}, {}},
    };
    for (const Case &c : cases) {
        // A new object for each row, so no running status or open message carries over.
        t_midiseq *x = seq();
        record(x, c.bytes);
        EXPECT_EQ(events(x), c.expected) << c.what;
        std::vector<std::string> posts;
        for (const zovtest::Line &l : zovtest::consoleLines())
            posts.push_back(l.text);
        EXPECT_EQ(posts, c.posts) << c.what;
        release(&x->ob);
    }
}

TEST_F(Seq, StopClosesAnOpenSysex)
{
    t_midiseq *x = seq();
    record(x, {{1, 0xF0}, {1, 1}});
    send(&x->ob, 0, "stop");
    ASSERT_EQ(events(x).size(), 1u);
    // Just the text from the colon on is compared, which leaves the delta of the closing event out
    // of the check.
    EXPECT_EQ(events(x)[0].substr(events(x)[0].find(':')), ": 240 1 247 0");
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"incomplete sysex"}));
    /* Not recording any more. */
    send(&x->ob, 0, "144");
    EXPECT_EQ(events(x).size(), 1u);
    /* "append" continues after the last event, timed from now. */
    base = systimer_gettime() + 1;
    inScheduler(x, {{0, "append"}, {20, "144"}, {20, "60"}, {20, "1"}});
    EXPECT_EQ(events(x).back(), "20: 144 60 1 0");
}

/* Plays from the poll thread's point of view: polls at each time and answers what came out. */
class SeqPlay : public Seq {
protected:
    /* Polls every step ms up to until ms from the start of playing (set by startPlaying). */
    std::vector<std::string> playUntil(double until, double step = 1)
    {
        // Lines read "time outlet type value". The time is that of the poll, so an event due
        // between two polls shows up under the later one, and the step has to suit the expected
        // times.
        std::vector<std::string> heardAt;
        for (double t = step; t <= until; t += step) {
            pollAt(started + t);
            for (const std::string &line : heard())
                heardAt.push_back(std::to_string(static_cast<long>(t)) + " " + line);
        }
        return heardAt;
    }

    void startPlaying(t_midiseq *x, const char *message)
    {
        // Taken before the message is sent, so that it marks the start of playing.
        started = clock_gettime();
        // Throws away earlier output, which would otherwise be listed under the first poll.
        heard();
        send(&x->ob, 0, message);
    }

    double started = 0;
};

// The argument of "start" is a speed, with 1024 as normal: 512 doubles the times from 100 and 300
// to 200 and 600, and 2048 halves them to 50 and 150. The bang from the right outlet comes after
// the last bytes.
TEST_F(SeqPlay, PlaysAtTempoAndBangsAtTheEnd)
{
    struct Case {
        const char *start;
        std::vector<std::string> expected;
    };
    // With -1 the object waits for ticks, and as none is sent the row expects silence.
    const std::vector<Case> cases = {
        {"start", {"100 0 int 144", "100 0 int 60", "100 0 int 100", "300 0 int 192", "300 0 int 5", "300 1 bang"}},
        {"bang", {"100 0 int 144", "100 0 int 60", "100 0 int 100", "300 0 int 192", "300 0 int 5", "300 1 bang"}},
        {"start 512", {"200 0 int 144", "200 0 int 60", "200 0 int 100", "600 0 int 192", "600 0 int 5", "600 1 bang"}},
        {"start 2048", {"50 0 int 144", "50 0 int 60", "50 0 int 100", "150 0 int 192", "150 0 int 5", "150 1 bang"}},
        {"start -1", {}},
    };
    for (const Case &c : cases) {
        t_midiseq *x = seq();
        record(x, {{100, 144}, {100, 60}, {100, 100}, {300, 192}, {300, 5}});
        watchAll(&x->ob);
        startPlaying(x, c.start);
        // Every expected time is a multiple of 50, and 700 lies past the last of them, 600.
        EXPECT_EQ(playUntil(700, 50), c.expected) << c.start;
        release(&x->ob);
    }
}

TEST_F(SeqPlay, SyncModeWaitsForTheSecondTick)
{
    t_midiseq *x = seq();
    record(x, {{0, 144}, {0, 60}, {0, 100}, {500, 144}, {500, 62}, {500, 100}});
    watchAll(&x->ob);
    // The argument -1 turns on sync mode, in which time passing alone plays nothing.
    startPlaying(x, "start -1");
    EXPECT_TRUE(playUntil(100, 10).empty());
    send(&x->ob, 0, "tick"); /* the first tick only records its time */
    EXPECT_TRUE(playUntil(120, 10).empty());
    pollAt(started + 141);
    send(&x->ob, 0, "tick"); /* 21 ms later: speed 1015, the first event is due now */
    std::vector<std::string> out = playUntil(200, 10);
    // Must be fatal, as the next line reads the first element.
    ASSERT_GE(out.size(), 3u);
    // Cuts off the poll time, so the order of the output is checked and not its exact moment.
    EXPECT_EQ(out[0].substr(out[0].find(' ') + 1), "0 int 144");
    /* Without further ticks the second note waits beyond the 40 ms window. */
    for (const std::string &line : out)
        EXPECT_EQ(line.find("int 62"), std::string::npos) << line;
}

// The first event is changed to begin with a data byte. It must stay silent, but the event after
// it still has to be scheduled, at 10 ms.
TEST_F(SeqPlay, DataByteEventsOutputNothingAndFiringMovesOn)
{
    t_midiseq *x = seq();
    record(x, {{0, 144}, {0, 60}, {0, 100}, {10, 62}, {10, 100}});
    watchAll(&x->ob);
    /* A data byte first, as after running status recorded by hand. */
    x->first.events[0].bytes[0] = 60;
    startPlaying(x, "start");
    EXPECT_EQ(playUntil(20, 5), (std::vector<std::string>{"10 0 int 144", "10 0 int 62", "10 0 int 100", "10 1 bang"}));
}

TEST_F(Seq, DelayHookAndPrint)
{
    t_midiseq *x = seq();
    send(&x->ob, 0, "print");
    send(&x->ob, 0, "delay 5");
    // Without a recording neither message has an event to work on; each just posts its text.
    EXPECT_EQ(zovtest::consoleTexts(), (std::vector<std::string>{"no sequence", "empty"}));
    // The last note comes 70,000 ms after the system-exclusive message, so a filler stands before
    // it. That gives print each kind of line to show.
    record(x, {{10, 144}, {10, 60}, {10, 100}, {30, 0xC0}, {30, 3}, {40, 0xF0}, {40, 1}, {40, 2}, {40, 3}, {40, 4},
               {40, 0xF7}, {70040, 0x90}, {70040, 1}, {70040, 2}});
    // The message sets the delta of the first event, which cannot exceed 65535.
    send(&x->ob, 0, "delay 70000");
    send(&x->ob, 0, "print");
    // Deltas stand in brackets. An arrow marks a line that does not begin a message: the rest of a
    // system-exclusive one, or a filler, which shows no bytes.
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"delay limited to 65535", "midiseq:", "(65535) 144 60 100", "(20) 192 3",
                                        "(10) 240 1 2 3", "(0)-> 4 247", "(65535)-> ", "(4465) 144 1 2"}));
    send(&x->ob, 0, "delay -4");
    // A negative delay is held at 0.
    EXPECT_EQ(events(x)[0], "0: 144 60 100 0");
    send(&x->ob, 0, "hook 2.5");
    // The factor applies to each delta: 20 * 2.5 = 50.
    EXPECT_EQ(events(x)[1], "50: 192 3 0 0");
    // 65535 * 2.5 is 163837 after the fraction is cut, and 163837 - 2 * 65536 = 32765.
    EXPECT_EQ(events(x)[4], "32765: 254 0 0 0"); /* 65535 * 2.5 keeps its low 16 bits */
    t_atom nan = zovtest::floatAtom(std::nan(""));
    sendAtoms(&x->ob, 0, gensym("hook"), 1, &nan);
    // A factor that is not a number must give deltas of 0, whatever they were before.
    for (const std::string &e : events(x))
        EXPECT_EQ(e.substr(0, 2), "0:") << e;
    /* Seventeen events: "..." after the first block. */
    record(x, {});
    // Three bytes make one event, so this adds one event more than the first block's sixteen.
    for (int i = 0; i < 17; ++i)
        for (const char *b : {"144", "1", "2"})
            send(&x->ob, 0, b);
    zovtest::consoleTexts();
    send(&x->ob, 0, "print");
    std::vector<std::string> lines = zovtest::consoleTexts();
    // One heading, sixteen events and the closing dots make 18.
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines.back(), "...");
}

TEST_F(Seq, WritesTickDeltasAndNames)
{
    t_midiseq *x = seq();
    record(x, {{1000, 144}, {1000, 60}, {1000, 100}});
    fileMessage(x, "write", path("one"));
    std::vector<unsigned char> bytes = fileBytes(path("one.mid"));
    // At 96 ticks to 500 ms, 1000 ms are 192 ticks, written as 0x81 0x40 (128 + 64). The track
    // length 9 is five bytes for the note with its delta and four for the end-of-track event.
    const std::vector<unsigned char> expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
                                                 0, 0, 0, 9, 0x81, 0x40, 0x90, 60, 100, 0, 0xFF, 0x2F, 0};
    EXPECT_EQ(bytes, expected);
    // The suffix chooses the form, and upper case counts for text. The line read below holds
    // milliseconds, not ticks.
    fileMessage(x, "write", path("song.TXT"));
    std::ifstream text(path("song.TXT"));
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "1000 144 60 100;");
    // A name without a suffix gets .mid added.
    fileMessage(x, "write", path("song"));
    EXPECT_TRUE(fs::exists(path("song.mid")));
    fileMessage(x, "write", path("keep.mid"));
    EXPECT_TRUE(fs::exists(path("keep.mid")));
    EXPECT_FALSE(fs::exists(path("keep.mid.mid")));
    // Unlike the text suffix, .MID in upper case is not taken as the suffix, so another is added.
    fileMessage(x, "write", path("case.MID"));
    EXPECT_TRUE(fs::exists(path("case.MID.mid")));
}

// Each file is read over a sequence that already holds one event, which tells a refused file from
// one that was read. A file refused at its header raises an alert and leaves that event in place.
// One that goes bad further on replaces it with the events read so far and posts a line.
TEST_F(Seq, ReadsTheFixtures)
{
    struct Case {
        const char *file;
        std::vector<std::string> expected;
        std::vector<std::string> posts; /* after "reading: <file>" when read */
    };
    const std::vector<std::string> previous = {"7: 144 1 2 0"};
    // Events with status 254 keep the time of things that are not stored, such as tempo changes
    // and the end of the track. At a tempo of 500000 microseconds a quarter note lasts 500 ms,
    // hence the delta 500.
    const std::vector<Case> cases = {
        {"runningstatus.mid",
         {"0: 144 60 100 0", "250: 144 62 80 0", "250: 144 60 0 0", "0: 254 0 0 0", "250: 240 65 16 66", "0: 18 247 0 0",
          "93: 144 60 64 0", "0: 254 0 0 0", "1000: 176 7 100 0", "104: 176 10 64 0", "1000: 193 5 0 0", "0: 193 6 0 0",
          "0: 254 0 0 0"},
         {"reading: runningstatus.mid"}},
        {"sysexpackets.mid",
         {"0: 144 60 100 0", "125: 240 67 16 76", "62: 0 247 0 0", "500: 240 1 2 0", "0: 247 0 0 0", "0: 128 60 0 0",
          "0: 254 0 0 0"},
         {"reading: sysexpackets.mid"}},
        {"format1.mid", previous, {"alert: format1.mid: sorry, I take single-track files only"}},
        {"division0.mid", previous, {"alert: division0.mid: bad midi file"}},
        {"smpte0.mid", previous, {"alert: smpte0.mid: bad midi file"}},
        {"tempo500000.mid", {"0: 254 0 0 0", "500: 144 60 100 0", "0: 254 0 0 0"}, {"reading: tempo500000.mid"}},
        {"smpte25.mid", {"0: 254 0 0 0", "1500: 144 60 100 0", "0: 254 0 0 0"}, {"reading: smpte25.mid"}},
        {"smpte29.mid", {"1000: 144 60 100 0", "0: 254 0 0 0"}, {"reading: smpte29.mid"}},
        {"vlq5.mid", {"0: 144 60 100 0"}, {"reading: vlq5.mid", "vlq5.mid: bad midi file"}},
        {"databytefirst.mid", {}, {"reading: databytefirst.mid", "databytefirst.mid: bad midi file"}},
        {"chunks.mid", {"1000: 144 60 100 0", "0: 254 0 0 0"}, {"reading: chunks.mid"}},
        {"longtrack.mid", {"0: 144 60 100 0", "1000: 128 60 0 0"}, {"reading: longtrack.mid"}},
        {"shorttempo.mid", {"0: 254 0 0 0", "0: 254 0 0 0", "1000: 144 60 100 0", "0: 254 0 0 0", "250: 144 62 100 0", "0: 254 0 0 0"},
         {"reading: shorttempo.mid"}},
        {"metarunning.mid", {"0: 144 60 100 0", "0: 254 0 0 0", "500: 144 60 0 0", "0: 240 1 247 0"},
         {"reading: metarunning.mid"}},
        {"song.TXT", {"0: 144 60 100 0", "65535: 254 0 0 0", "4465: 144 60 0 0", "100: 192 5 0 0", "0: 240 1 2 3", "0: 4 247 0 0"},
         {"reading song.TXT"}},
    };
    for (const Case &c : cases) {
        t_midiseq *x = seq();
        record(x, {{7, 144}, {7, 1}, {7, 2}});
        send(&x->ob, 0, "stop");
        // Both logs are emptied after the recording, so the posts compared below come from reading
        // the file.
        zovtest::consoleTexts();
        zov::app::takeAlerts();
        fileMessage(x, "read", fixture(c.file));
        EXPECT_EQ(events(x), c.expected) << c.file;
        std::vector<std::string> posts = zovtest::consoleTexts();
        // Alerts go after the posts with a prefix, so that one list shows which way each message
        // came.
        for (const std::string &t : zov::app::takeAlerts())
            posts.push_back("alert: " + t);
        EXPECT_EQ(posts, c.posts) << c.file;
        release(&x->ob);
    }
}

TEST_F(Seq, CreationReadsItsFileAndRemembersTheName)
{
    t_midiseq *x = seq("seq " + fixture("tempo500000.mid"));
    EXPECT_EQ(events(x).size(), 3u);
    // The whole path is remembered as given, not just the file's name.
    EXPECT_EQ(x->fileName, gensym(fixture("tempo500000.mid").c_str()));
    /* A missing file reads nothing and opens no dialog. */
    static int dialogs = 0;
    // The counter above is static because the dialog function captures nothing.
    zov::files::DialogPanels panels;
    panels.openFile = [](char *, short *, uint32_t *, const uint32_t *, long, short, const char *, const char *) -> long {
        ++dialogs;
        // A nonzero answer means the user cancelled.
        return 1;
    };
    zov::files::setDialogPanels(panels);
    // As an argument of the box, a missing file is passed over in silence; the message "read"
    // treats the same name differently below.
    t_midiseq *y = seq("seq " + path("missing.mid"));
    EXPECT_TRUE(events(y).empty());
    EXPECT_EQ(dialogs, 0);
    /* "read" of a missing name or a folder asks the user; cancelled, nothing changes. */
    fileMessage(x, "read", path("missing.mid"));
    fileMessage(x, "read", dir.string());
    // One dialog for the missing file and one for the folder.
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(events(x).size(), 3u);
}

/* Writing and reading give the same events: exactly in text; in MIDI files the absolute times
   within one tick, events of 0xF1-0xFF left out. */
TEST_F(Seq, RoundTripsKeepTheEvents)
{
    // Fixed seeds, which the failure texts name, so a failing sequence can be made again.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        t_midiseq *x = seq();
        std::vector<std::pair<double, t_atom_long>> script;
        double t = 0;
        for (int i = 0; i < 300; ++i) {
            // A quarter of the messages share the time before. Of the others a third come after up
            // to 90 seconds, which can need filler events, and the rest within 700 ms.
            t += rng() % 4 == 0 ? 0 : rng() % 3 == 0 ? rng() % 90000 : rng() % 700;
            std::vector<t_atom_long> bytes;
            // The last case takes two of the five values. Its status can also be 0xC0-0xDF, which
            // needs one data byte, so the second byte then makes another event by running status.
            // Seven system-exclusive bytes fill two events.
            switch (rng() % 5) {
            case 0: bytes = {0xF0, long(rng() % 128), long(rng() % 128), long(rng() % 128), long(rng() % 128), long(rng() % 128), 0xF7}; break;
            case 1: bytes = {0xC0 + long(rng() % 32), long(rng() % 128)}; break;
            case 2: bytes = {0xF8}; break;
            default: bytes = {0x80 + long(rng() % 96), long(rng() % 128), long(rng() % 128)}; break;
            }
            for (t_atom_long b : bytes)
                script.emplace_back(t, b);
        }
        record(x, script);
        // Ends the recording, so the events compared later cannot change any more.
        send(&x->ob, 0, "stop");
        std::vector<std::string> original = events(x);
        fileMessage(x, "write", path("round.txt"));
        t_midiseq *fromText = seq();
        fileMessage(fromText, "read", path("round.txt"));
        // Text keeps milliseconds and fillers as they are, so even the deltas have to match.
        EXPECT_EQ(events(fromText), original) << seed;

        fileMessage(x, "write", path("round.mid"));
        t_midiseq *fromMidi = seq();
        fileMessage(fromMidi, "read", path("round.mid"));
        /* Absolute times of the events a MIDI file holds. */
        auto timed = [](const t_midiseq *s, bool keepSystem) {
            std::vector<std::pair<long, std::string>> list;
            long time = 0;
            zov::midi::seqEach(s, [&](const SeqEvent &e) {
                // The time is added before anything is skipped, since left-out events still move
                // the ones after them.
                time += e.delta;
                // An event that starts with 0xF7 is the end of a system-exclusive message whose
                // earlier bytes filled the event before, so it has to stay in the list.
                if (e.bytes[0] == 0xFE || (!keepSystem && e.bytes[0] >= 0xF1 && e.bytes[0] != 0xF7))
                    return;
                // Skips the colon and the space after it, leaving the bytes without the delta.
                list.emplace_back(time, eventText(e).substr(eventText(e).find(':') + 2));
            });
            return list;
        };
        auto a = timed(x, false), b = timed(fromMidi, false);
        ASSERT_EQ(a.size(), b.size()) << seed;
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].second, b[i].second) << seed << " " << i;
            // Because absolute times are compared, rounding to ticks may not add up over the
            // sequence.
            EXPECT_LE(std::abs(a[i].first - b[i].first), 6) << seed << " " << i; /* one tick is 5.21 ms */
        }
        zovtest::consoleTexts();
    }
}

/* What juce::MidiFile reads from the same file: the channel events and the whole sysex, at
   the same times within 1 ms. */
TEST_F(Seq, AgreesWithJuceMidiFile)
{
    t_midiseq *x = seq();
    fileMessage(x, "read", fixture("runningstatus.mid"));
    std::vector<std::pair<double, std::vector<int>>> ours;
    long time = 0;
    zov::midi::seqEach(x, [&](const SeqEvent &e) {
        // Fillers carry time too, so each delta is added before the event is judged.
        time += e.delta;
        if (e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0)
            ours.push_back({double(time), {e.bytes[0], e.bytes[1], e.bytes[2]}});
    });
    juce::File file(fixture("runningstatus.mid"));
    juce::FileInputStream in(file);
    ASSERT_TRUE(in.openedOk());
    juce::MidiFile midi;
    ASSERT_TRUE(midi.readFrom(in));
    // Turns ticks into seconds by the file's own tempo events; the times are multiplied by 1000
    // below to match seq's milliseconds.
    midi.convertTimestampTicksToSeconds();
    std::vector<std::pair<double, std::vector<int>>> theirs;
    const juce::MidiMessageSequence *track = midi.getTrack(0);
    for (const juce::MidiMessageSequence::MidiEventHolder *h : *track) {
        const juce::MidiMessage &m = h->message;
        // The size is tested first, because the first byte can be read just when there is one.
        if (m.getRawDataSize() == 0 || m.getRawData()[0] >= 0xF0 || m.getRawData()[0] < 0x80) /* meta, sysex packets */
            continue;
        std::vector<int> bytes(m.getRawData(), m.getRawData() + m.getRawDataSize());
        // Two-byte messages get a third byte of 0, as seq stores them.
        bytes.resize(3, 0);
        theirs.push_back({m.getTimeStamp() * 1000.0, bytes});
    }
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].second, theirs[i].second) << i;
        // The stored deltas are whole milliseconds, so an exact match cannot be asked for.
        EXPECT_NEAR(ours[i].first, theirs[i].first, 1.0) << i;
    }
    /* The single-packet sysex. */
    bool found = false;
    for (const juce::MidiMessageSequence::MidiEventHolder *h : *track)
        if (h->message.isSysEx() && h->message.getSysExDataSize() == 4) {
            // The deltas of the fixture up to this message are 0, 250, 250, 0 and 250, which makes
            // 750.
            EXPECT_NEAR(h->message.getTimeStamp() * 1000.0, 750.0, 1.0);
            // JUCE leaves 0xF0 and 0xF7 out of this data, so four bytes remain.
            EXPECT_EQ(std::vector<int>(h->message.getSysExData(), h->message.getSysExData() + 4), (std::vector<int>{0x41, 0x10, 0x42, 0x12}));
            found = true;
        }
    EXPECT_TRUE(found);
}

/* The files seq wrote once read back to the events they were written from, and writing them
   again gives the same bytes. */
TEST_F(Seq, FilesWrittenBySeqReadBack)
{
    const std::vector<std::string> expected = {"0: 144 60 100 0", "500: 240 1 2 3", "0: 4 247 0 0", "250: 192 9 0 0",
                                               "1000: 128 60 0 0"};
    t_midiseq *x = seq();
    fileMessage(x, "read", fixture("written.txt"));
    EXPECT_EQ(events(x), expected);
    t_midiseq *y = seq();
    fileMessage(y, "read", fixture("written.mid"));
    std::vector<std::string> withEnd = expected;
    withEnd.push_back("0: 254 0 0 0"); /* the end-of-track event keeps its time as a filler */
    EXPECT_EQ(events(y), withEnd);
    // The filler at the end must not turn into an event of its own here, or the bytes would differ
    // from the file just read.
    fileMessage(y, "write", path("again.mid"));
    EXPECT_EQ(fileBytes(path("again.mid")), fileBytes(fixture("written.mid")));
}

TEST_F(Seq, DialogsChooseWhatToReadWriteAndDump)
{
    // These are static so that the dialog functions, which capture nothing, can reach them; the
    // test changes them between messages.
    static std::string chosen;
    static uint32_t chosenType = 0;
    zov::files::DialogPanels panels;
    panels.openFile = [](char *name, short *path, uint32_t *type, const uint32_t *, long, short, const char *,
                         const char *) -> long {
        // Stands in for a user's choice: the full path goes into the name, cut to the size of the
        // caller's buffer, and the answer 0 means that a file was chosen.
        std::snprintf(name, MAX_PATH_CHARS, "%s", chosen.c_str());
        *path = 0;
        *type = chosenType;
        return 0;
    };
    // The same choice for saving, where the type decides which form is written.
    panels.saveFile = [](char *name, short *path, uint32_t *type, const uint32_t *, long, short, const char *,
                         const char *, long) -> long {
        std::snprintf(name, MAX_PATH_CHARS, "%s", chosen.c_str());
        *path = 0;
        *type = chosenType;
        return 0;
    };
    zov::files::setDialogPanels(panels);
    t_midiseq *x = seq();
    record(x, {{0, 144}, {0, 60}, {0, 100}});
    send(&x->ob, 0, "stop");
    chosen = path("chosen.txt");
    chosenType = 0x54455854; /* 'TEXT' */
    // Without a name the message asks where to save, and the type set above makes it the text
    // form.
    send(&x->ob, 0, "write");
    pumpToIdle();
    std::ifstream text(chosen);
    std::string line;
    std::getline(text, line);
    EXPECT_EQ(line, "0 144 60 100;");

    // From here on the open dialog answers with this fixture, for "dump" and also for the "read"
    // at the end.
    chosen = fixture("tempo500000.mid");
    chosenType = 0x4D696469; /* 'Midi' */
    // The dump is shown in a text editor, so the layer must be there before the message is sent.
    zov::texteditor::installLayer();
    zovtest::consoleTexts();
    send(&x->ob, 0, "dump");
    pumpToIdle();
    // The bytes go to the editor, and nothing may be posted to the console.
    EXPECT_TRUE(zovtest::consoleTexts().empty());
    std::string dumped = zov::texteditor::editorText(zov::texteditor::newestEditor());
    // The file's bytes appear as decimal numbers, eight to a line; the first line is the MThd mark
    // and its length 6.
    EXPECT_EQ(dumped.substr(0, 33), "77 84 104 100 0 0 0 6 \n0 0 0 1 0 ");
    // Line breaks follow each full group of eight: 37 bytes give four, and the last five bytes end
    // without one.
    EXPECT_EQ(std::count(dumped.begin(), dumped.end(), '\n'), 37 / 8);
    // The editor goes before its layer is taken out, so neither is left for the next test.
    object_free(zov::texteditor::newestEditor());
    zov::files::setTextEditorLayer({});

    send(&x->ob, 0, "read");
    pumpToIdle();
    // The dump did not change the sequence's one note; this read replaces it with the tempo
    // filler, the note and the end of the track.
    EXPECT_EQ(events(x).size(), 3u);
    EXPECT_EQ(events(x)[1], "500: 144 60 100 0");
}

} // namespace

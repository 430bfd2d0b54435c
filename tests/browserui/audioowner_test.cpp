/* The audio owner: the duration scale, labels and range filter, metadata and details, the
   hidden preview patcher's wiring, playback with switching and ends, and lengths from lying
   headers and engine rates. */
#include "browseruitest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "box/jbox.h"
#include "browserui/categories/durationmap.h"
#include "data/jsonblobs.h"
#include "toolkit/playcirclecomponent.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchertypes.h"
#include "time/mainqueue.h"

namespace {

using namespace browseruitest;
using PreviewCircle = zov::toolkit::PlayCircleComponent;
using Strings = std::vector<std::string>;

// Drives the browser_audio owner from outside and checks its answers: which sounds a duration
// range lists, what the details say, and how play, pause and end messages reach the player.
// Listing tests place rows with JSON metadata, playback tests write small WAV files and bind an
// engine rate. Results are read from dictionaries, from the log of messages sent to the audio
// objects, and from the state and progress of the preview circles. takeAudioLog and takePanelLog
// hand over what has gathered since the last call, so tests empty the log before the step they
// mean to check.
Row sound(const char *filename, const char *meta)
{
    Row r{filename, "audiofile", "/sounds", filename};
    if (meta) {
        r.meta = meta;
        r.metaNull = false;
    }
    return r;
}

std::string durationMeta(double ms)
{
    return "{\"duration\": " + std::to_string(ms) + ", \"format\": \"WAVE\", \"channels\": 2}";
}

/* A 16-bit mono WAV file whose header claims the data size given. */
std::string wav(const std::string &path, uint32_t frames, uint32_t claimedBytes)
{
    std::ofstream out(path, std::ios::binary);
    // Writes the integers in the byte order of the machine; WAV wants the low byte first, so the
    // helper relies on a little-endian host.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size covers the 36 header bytes after it plus the data. It is computed in 32 bits
    // and wraps for huge claims: 36 + 0xFFFFFFF0 gives 20.
    u32(36 + claimedBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    // Bytes per second: 44100 frames of one 2-byte sample, which matches the frame size of 2 and
    // the 16 bits that follow.
    u32(88200);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(claimedBytes);
    // The real data depends on frames alone, so a file may claim almost 4 GB and still hold 20
    // bytes for 10 frames.
    const std::vector<char> silence(static_cast<size_t>(frames) * 2, 0);
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
    return path;
}

TEST(DurationScale, EntriesLabelsAndTheSliderEnds)
{
    // Up to index 35 the scale counts samples at 44.1 kHz, turned into milliseconds here: index 15
    // is 600 / 44.1, about 13.6 ms. From index 36 on it goes in plain milliseconds.
    const struct {
        long index;
        double ms;
    } entries[] = {{0, 0},        {5, 60 / 44.1},  {6, 60 / 44.1},   {15, 600 / 44.1},  {35, 8000 / 44.1},
                   {36, 200},     {52, 600},       {53, 650},        {70, 1500},        {71, 1600},
                   {85, 3000},    {86, 3250},      {97, 6000},       {98, 6500},        {105, 10000},
                   {106, 11000},  {115, 20000},    {116, 25000},     {119, 40000},      {120, 50000},
                   {124, 90000},  {125, 300000},   {126, 600000},    {127, 1200000}};
    for (const auto &e : entries)
        EXPECT_DOUBLE_EQ(zov::browserui::durationAt(e.index), e.ms) << e.index;
    // Equal neighbours are allowed, as indexes 5 and 6 are both 60 samples; the scale may just
    // never go down.
    for (long i = 1; i < 128; ++i)
        EXPECT_GE(zov::browserui::durationAt(i), zov::browserui::durationAt(i - 1)) << i;
    const Strings labels = {"600 samples", "275 ms", "1.1 seconds", "3.5 seconds", "16 seconds"};
    // Visits indexes 15, 39, 63, 87 and 111, the five places that the slider's labels show.
    for (long k = 15, n = 0; k <= 111; k += 24, ++n)
        EXPECT_EQ(zov::browserui::durationLabel(k), labels[static_cast<size_t>(n)]);
    // The slider runs against the scale: position 75 stands for index 127 - 75 = 52, which is 600
    // ms, and position 25 for index 102, which is 8500 ms.
    EXPECT_DOUBLE_EQ(zov::browserui::durationForSlider(75), 600);
    EXPECT_DOUBLE_EQ(zov::browserui::durationForSlider(25), 8500);
}

// Gives each test an engine at 44100 Hz and owns the preview circles that circle() makes. They are
// deleted in TearDown before the base fixture is taken down, so a test must not delete them
// itself.
class AudioOwner : public OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        bindEngine(44100);
    }
    void TearDown() override
    {
        unbindEngine();
        for (PreviewCircle *c : circles)
            delete c;
        OwnerTest::TearDown();
    }
    PreviewCircle *circle(t_object *x, const char *file)
    {
        void *made = nullptr;
        zovtest::ownerMethod<zov::browser::PreviewFn>(x, "createpreviewcomponent")(x, panel(), &made);
        // The owner hands the component over as a void pointer, so it is first cast back to
        // juce::Component and only then narrowed; a different kind of component gives null and a
        // failed expectation instead of a bad pointer.
        auto *c = dynamic_cast<PreviewCircle *>(static_cast<juce::Component *>(made));
        EXPECT_NE(c, nullptr);
        if (c) {
            // The component id carries the path of the file to play; resume() reads it back and
            // sends it along with the circle.
            c->setComponentID(juce::String::fromUTF8(file));
            circles.push_back(c);
        }
        return c;
    }
    void resume(t_object *x, PreviewCircle *c)
    {
        object_method(x, gensym("resume"), gensym(c->getComponentID().toRawUTF8()), c);
    }
    /* The position the position box reports, as the audio objects would through the scheduler. */
    void position(double ms)
    {
        t_atom a;
        atom_setfloat(&a, ms);
        // Setting the box only starts the update. The passes over the scheduler queue let it
        // arrive, including work that one pass leaves for the next, so progress can be read as
        // soon as this returns.
        userSets(lastControl("flonum"), {a});
        for (int pass = 0; pass < 3; ++pass)
            sched_dequeue();
    }
    /* The player reaches the end of its file: a bang from its fourth outlet. */
    void end()
    {
        outlet_bang(outlet_nth(lastAudioObject("sfplay~"), 3));
        for (int pass = 0; pass < 3; ++pass)
            sched_dequeue();
    }
    std::vector<PreviewCircle *> circles;
};

TEST_F(AudioOwner, TheInitialRangeListsSoundsFrom600UpTo8500Milliseconds)
{
    // The range takes in its lower end and leaves out its upper one: 600 and 8499.5 are listed,
    // 599 and 8500 are not. The last three rows have no metadata, broken JSON, and JSON that is a
    // list instead of a dictionary.
    placeThings({sound("short.wav", durationMeta(599).c_str()), sound("low.wav", durationMeta(600).c_str()),
                 sound("high.wav", durationMeta(8499.5).c_str()), sound("long.wav", durationMeta(8500).c_str()),
                 sound("bare.wav", nullptr), sound("broken.wav", "{not json"), sound("list.wav", "[1, 2]")});
    t_object *x = fresh("browser_audio");
    t_dictionary *extra = extraOf(x, 0);
    double min = -1, max = -1;
    dictionary_getfloat(extra, gensym("minduration"), &min);
    dictionary_getfloat(extra, gensym("maxduration"), &max);
    EXPECT_DOUBLE_EQ(min, 600);
    EXPECT_DOUBLE_EQ(max, 8500);
    EXPECT_EQ(listed(x, "", extra), (Strings{"high.wav", "low.wav"}));
    object_free(extra);
    /* The "All" tab: every sound with metadata. */
    t_dictionary *all = dictionary_sprintf("@minduration 0 @maxduration 0");
    // Zero for both limits means no limit, so 599 and 8500 ms now appear. The three sounds without
    // usable metadata stay out even here.
    EXPECT_EQ(listed(x, "", all), (Strings{"high.wav", "long.wav", "low.wav", "short.wav"}));
    object_free(all);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All", "Impulses", "Hits", "Samples", "Loops", "Recordings"}));
}

TEST_F(AudioOwner, RowsGetTheirOwnCopyOfTheMetadata)
{
    placeThings({sound("a.wav", durationMeta(1000).c_str())});
    t_object *x = fresh("browser_audio");
    zovtest::runBaseQueries(x, db);
    const char *fields[] = {"a.wav", "a"};
    // The first pass overwrites the duration with 5 and frees its dictionary. If the owner handed
    // out its own entry instead of a copy, the second pass would read 5 or a freed object instead
    // of 1000.
    for (int pass = 0; pass < 2; ++pass) {
        char *display = nullptr;
        char skip = 0;
        t_dictionary *metadata = nullptr;
        t_symbol *kind = nullptr;
        zovtest::ownerMethod<zov::browser::FilterFn>(x, "filter")(x, 0, 2, const_cast<char **>(fields), nullptr,
                                                                  &display, &skip, &metadata, &kind);
        ASSERT_NE(metadata, nullptr);
        double duration = 0;
        EXPECT_EQ(dictionary_getfloat(metadata, gensym("duration"), &duration), 0);
        EXPECT_DOUBLE_EQ(duration, 1000);
        dictionary_appendfloat(metadata, gensym("duration"), 5);
        object_free(metadata); /* the row goes, the owner's entry stays */
    }
}

TEST_F(AudioOwner, DetailsNameTheFormatLengthAndChannels)
{
    t_object *x = fresh("browser_audio");
    // Milliseconds become seconds with one decimal, so 100 gives 0.1 and 60000 gives 60.0. One and
    // two channels have names, other counts are written as numbers, and missing entries fall back
    // to "Unknown" or zero. Markup characters from the file turn into numeric references, "<" into
    // &#0060;, so they show as text.
    const struct {
        const char *meta;
        std::string tail;
    } cases[] = {
        {R"({"format": "AIFF", "duration": 2500, "channels": 1})", "Format: AIFF<br/>Length: 2.5 seconds<br/>Mono"},
        {R"({"format": "WAVE", "duration": 100, "channels": 2})", "Format: WAVE<br/>Length: 0.1 seconds<br/>Stereo"},
        {R"({"format": "<b>", "duration": 60000, "channels": 6})",
         "Format: &#0060;b&#0062;<br/>Length: 60.0 seconds<br/>6 Channels"},
        {R"({})", "Format: Unknown<br/>Length: 0.0 seconds<br/>0 Channels"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.meta);
        t_dictionary *metadata = dictionary_new();
        // The length passed includes the closing zero byte, hence the 1 added to strlen.
        ASSERT_EQ(dictionary_deserializeblob(metadata, static_cast<long>(std::strlen(c.meta)) + 1, c.meta), 0);
        t_dictionary *row = rowDictionary("kick & \"snare\".wav", metadata);
        EXPECT_EQ(details(x, row), "Name: kick &#0038; &#0034;snare&#0034;.wav<br/><br/>" + c.tail);
        object_free(row);
    }
}

TEST_F(AudioOwner, PlayingSwitchingAndEndingFollowThePlayer)
{
    t_object *x = fresh("browser_audio");
    // The first file lasts 44100 / 44100 = 1 second and the second 22050 / 44100 = half a second;
    // the progress values below rest on these lengths.
    const std::string a = wav(write("a.wav", ""), 44100, 88200);
    const std::string b = wav(write("b.wav", ""), 22050, 44100);
    PreviewCircle *first = circle(x, a.c_str());
    PreviewCircle *second = circle(x, b.c_str());
    // Drops whatever was logged while the owner and circles were set up, so the next check sees
    // only what resume sends.
    takeAudioLog();
    resume(x, first);
    EXPECT_EQ(takeAudioLog(), (Strings{"dac~ int 1", "sfplay~ open " + a, "sfplay~ int 1"}));
    position(500);
    EXPECT_DOUBLE_EQ(first->getProgress(), 0.5) << "500 of 1000 ms";
    object_method(x, gensym("pause"));
    EXPECT_EQ(takeAudioLog(), Strings{"sfplay~ pause"});
    resume(x, first);
    EXPECT_EQ(takeAudioLog(), Strings{"sfplay~ resume"}) << "paused at 500: resumed";
    /* Another file while the first plays: the first circle goes idle once, and the old file's
       end does not end the new one. */
    first->setState(1);
    resume(x, second);
    EXPECT_EQ(takeAudioLog(), (Strings{"dac~ int 1", "sfplay~ open " + b, "sfplay~ int 1"}));
    EXPECT_EQ(first->getState(), 0);
    EXPECT_DOUBLE_EQ(first->getProgress(), 0.0);
    second->setState(1);
    // Opening b while a was playing makes the player report an end for a. The owner has to swallow
    // exactly that one: this bang leaves the circle playing, and the next one really ends b.
    end();
    EXPECT_EQ(second->getState(), 1) << "the switch's own end";
    position(250);
    EXPECT_DOUBLE_EQ(second->getProgress(), 0.5) << "250 of 500 ms";
    end();
    EXPECT_EQ(second->getState(), 0) << "the end of the new file";
    takeAudioLog();
    // Before, the same file after a pause only got "resume". An end clears that position, so the
    // whole start sequence is expected again.
    resume(x, second);
    EXPECT_EQ(takeAudioLog(), (Strings{"dac~ int 1", "sfplay~ open " + b, "sfplay~ int 1"}))
        << "after the end the file opens again";
}

TEST_F(AudioOwner, LengthsTakeTheEngineRateAndSurviveLyingHeaders)
{
    t_object *x = fresh("browser_audio");
    // The first file has 48000 frames and a header rate of 44100, yet counts as 1000 ms because
    // the engine runs at 48000. Without a usable engine rate, 44100 frames still make 1000 ms. The
    // last two have no sensible length: one claims far more data than it holds, the other has
    // none.
    const struct {
        const char *name;
        uint32_t frames, claimed;
        double rate; // 0 and NaN count as none; -1 unbinds the engine
        double half; // the position of half the length, or -1 for "no sensible length"
    } cases[] = {
        {"plain.wav", 48000, 96000, 48000, 500},
        {"zero.wav", 44100, 88200, 0, 500},
        {"nan.wav", 44100, 88200, NAN, 500},
        {"none.wav", 44100, 88200, -1, 500},
        {"huge.wav", 10, 0xFFFFFFF0u, 44100, -1},
        {"empty.wav", 0, 0, 44100, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // NaN is not less than zero, so that case does reach bindEngine with NaN as its rate; only
        // -1 takes the engine away.
        if (c.rate < 0)
            unbindEngine();
        else
            bindEngine(c.rate);
        PreviewCircle *circ = circle(x, wav(write(c.name, ""), c.frames, c.claimed).c_str());
        resume(x, circ);
        position(c.half < 0 ? 1000 : c.half);
        const double progress = circ->getProgress();
        EXPECT_TRUE(std::isfinite(progress));
        if (c.half >= 0) {
            EXPECT_NEAR(progress, 0.5, 1e-9);
        } else {
            // Without a sensible length there is no right fraction to expect, just a finite one
            // that is not negative; a division by a zero length would fail here.
            EXPECT_GE(progress, 0.0);
        }
        // Ends playback before the next file starts. Otherwise the next resume would be a switch,
        // with an extra end to swallow.
        end();
    }
}

TEST_F(AudioOwner, ACircleWithoutAFileNamePlaysNothingAndShowsPlayAgain)
{
    t_object *x = fresh("browser_audio");
    PreviewCircle *c = circle(x, "");
    c->setState(1); /* as a press leaves it */
    takeAudioLog();
    // With an empty name not even the audio output may be switched on, and the circle must go back
    // from 1 to 0 or it would go on showing a playing state.
    resume(x, c);
    EXPECT_EQ(takeAudioLog(), Strings{});
    EXPECT_EQ(c->getState(), 0);
}

TEST_F(AudioOwner, TheSliderSetsTheRangeForThisAndLaterOwners)
{
    t_object *x = fresh("browser_audio");
    t_object *patcher = controlPatcher();
    t_rect area{0, 0, 200, 127};
    using LayoutFn = long (*)(t_object *, t_object *, t_object *, t_object *, t_rect *);
    zovtest::ownerMethod<LayoutFn>(x, "filtertab_layout")(x, panel(), patcher, nullptr, &area);
    const auto sliders = boxesOf(patcher, "rslider");
    ASSERT_EQ(sliders.size(), 1u);
    const auto value = controlValueOf(sliders[0]);
    ASSERT_EQ(value.size(), 2u);
    // The low handle holds the long end of the range because the slider is reversed: 25 stands for
    // 8500 ms and 75 for 600 ms, the initial range.
    EXPECT_EQ(atom_getlong(&value[0]), 25);
    EXPECT_EQ(atom_getlong(&value[1]), 75);
    std::vector<std::pair<double, std::string>> placed;
    for (t_object *box : boxesOf(patcher, "comment")) {
        double rect[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(box, gensym("patching_rect"), 4, rect);
        placed.emplace_back(rect[1], boxText(box));
    }
    // Pairs sort by their first part, the top edge of each comment, so the labels come out from
    // top to bottom whatever order the boxes were made in.
    std::sort(placed.begin(), placed.end());
    Strings labels;
    for (const auto &p : placed)
        labels.push_back(p.second);
    EXPECT_EQ(labels, (Strings{"comment:600 samples", "comment:275 ms", "comment:1.1 seconds", "comment:3.5 seconds",
                               "comment:16 seconds"}));
    t_atom moved[2];
    // Handles at 36 and 91 mean scale indexes 91 and 36, so the minimum becomes durationAt(36),
    // which is 200 ms.
    atom_setlong(moved, 36);
    atom_setlong(moved + 1, 91);
    userSets(sliders[0], {moved[0], moved[1]});
    EXPECT_EQ(takePanelLog(), Strings{"initquery"});
    // The second owner is made after the move and never sees the slider, so it can only get the
    // new range from state that owners share.
    for (t_object *owner : {x, fresh("browser_audio")}) {
        t_dictionary *extra = extraOf(owner, 0);
        double min = 0, max = 0;
        dictionary_getfloat(extra, gensym("minduration"), &min);
        dictionary_getfloat(extra, gensym("maxduration"), &max);
        EXPECT_DOUBLE_EQ(min, zov::browserui::durationAt(127 - 91));
        EXPECT_NEAR(max, zov::browserui::durationAt(127 - 36), 1e-6);
        object_free(extra);
    }
    // Puts the slider back to its initial places. The range outlives the owner, and a later test
    // in the same process that expects 600 to 8500 ms would otherwise start from the moved one.
    atom_setlong(moved, 25);
    atom_setlong(moved + 1, 75);
    userSets(sliders[0], {moved[0], moved[1]});
    zovtest::ownerMethod<zov::browser::FinalizeFn>(x, "close")(x);
    // Closing the owner must take its slider out of the patcher while the patcher itself lives on;
    // the test frees that one.
    EXPECT_TRUE(boxesOf(patcher, "rslider").empty());
    object_free(patcher);
}

} // namespace

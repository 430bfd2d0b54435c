/* The play circle: what a press tells its owner, the ring and symbol painted into an image at
   chosen pixels, the symbol's area, and how often going back to the first look repaints.
   Presses are made by hand and given to the button; events need the process's own Xvfb. */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "data/datastartup.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "toolkit/interfacecolours.h"
#include "toolkit/playcirclecomponent.h"
#include "xserver.h"

using zov::toolkit::PlayCircleComponent;

namespace playcircletest {

// Checks a play button from three sides: the messages its owner object hears, pixels of an
// off-screen image, and counted repaints. The owner is an object of a class registered once per
// process, whose resume and pause methods append to one shared list, so the press test empties
// that list before each run. The fixture installs a colour lookup before a test and removes it
// afterwards, which gives the symbol and the coloured part of the ring one known colour.
std::vector<std::string> g_heard;
t_class *g_ownerClass = nullptr;

void ownerResume(t_object *, t_symbol *file, PlayCircleComponent *from)
{
    // A null symbol is written as (null), so it can't pass for the empty symbol, which gives two
    // bare quotes. A missing sender adds a suffix that no expected text has, so it fails the
    // comparison.
    g_heard.push_back(std::string("resume '") + (file ? file->s_name : "(null)") + "'" +
                      (from ? "" : " without the button"));
}
void ownerPause(t_object *) { g_heard.push_back("pause"); }
void *ownerNew(t_symbol *, long, t_atom *) { return object_alloc(g_ownerClass); }

const juce::Colour kSymbol{0, 200, 0};

bool lookup(const char *name, juce::Colour &out)
{
    // One name is answered; for others the result is false and out keeps the value it came in
    // with.
    if (std::string(name) != "toolbar_enabled_off")
        return false;
    out = kSymbol;
    return true;
}

juce::MouseEvent eventAt(juce::Component &c)
{
    const juce::Point<float> p{5.0f, 5.0f};
    // The empty modifiers hold no mouse button, so the event itself doesn't tell a press from a
    // release: the test decides that by the handler it calls.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, {},
                            juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &c, &c,
                            juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), 1, false);
}

/* Counts the repaints the button asks for while it is visible. */
struct RepaintCounter : juce::CachedComponentImage {
    int count = 0;
    void paint(juce::Graphics &) override {}
    // The comma counts first and then returns true, which lets JUCE carry the repaint on past the
    // cached image.
    bool invalidateAll() override { return ++count, true; }
    bool invalidate(const juce::Rectangle<int> &) override { return ++count, true; }
    void releaseResources() override {}
};

class PlayCircle : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        zov::data::addDataStartup();
        zov::start_object_system();
        // The class outlives the suite, so a repeated run in the same process must not create and
        // register it again.
        if (g_ownerClass)
            return;
        // ATOM_VARLIST goes with ownerNew's symbol, count and atoms signature. The size is a bare
        // t_object because the owner keeps no state; what it hears goes to g_heard.
        g_ownerClass = class_new("playcircletest_owner", zov::asMethod(&ownerNew), nullptr, sizeof(t_object), nullptr,
                                 ATOM_VARLIST, 0);
        class_addmethod(g_ownerClass, zov::asMethod(&ownerResume), "resume", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_ownerClass, zov::asMethod(&ownerPause), "pause", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_ownerClass);
    }
    void SetUp() override
    {
        g_heard.clear();
        zov::toolkit::setInterfaceColourLookup(&lookup);
    }
    void TearDown() override { zov::toolkit::setInterfaceColourLookup(nullptr); }

    static juce::Image painted(PlayCircleComponent &c)
    {
        // The image starts fully transparent, so an alpha of 0 later means that paint left that
        // pixel alone.
        juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g(image);
        c.paint(g);
        return image;
    }
};

TEST_F(PlayCircle, APressFlipsTheSymbolAndTellsTheOwnerResumeThenPause)
{
    ASSERT_TRUE(zovtest::startOwnXServer());
    t_object *owner = static_cast<t_object *>(object_new(gensym("nobox"), gensym("playcircletest_owner")));
    ASSERT_NE(owner, nullptr);
    struct Case {
        const char *id;
        std::vector<std::string> heard;
    } cases[] = {
        {"/sounds/kick.wav", {"resume '/sounds/kick.wav'", "pause"}},
        {nullptr, {"resume ''", "pause"}}, // no component id: the empty symbol
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id ? c.id : "no id");
        g_heard.clear();
        PlayCircleComponent button(owner);
        button.setSize(22, 22);
        if (c.id)
            button.setComponentID(c.id);
        // The first press turns state 0 into 1 and sends resume, the second turns it back and
        // sends pause. The release in between must send nothing, as the expected list has just
        // these two entries.
        button.mouseDown(eventAt(button));
        EXPECT_EQ(button.getState(), 1) << "the pause symbol shows";
        EXPECT_TRUE(button.isPressed());
        button.mouseUp(eventAt(button));
        EXPECT_FALSE(button.isPressed());
        button.mouseDown(eventAt(button));
        EXPECT_EQ(button.getState(), 0) << "the play symbol shows";
        EXPECT_EQ(g_heard, c.heard);
        EXPECT_EQ(button.getProgress(), 0.0) << "the button never moves the progress itself";
    }
    /* A button set playing by its owner pauses on the first press. */
    g_heard.clear();
    PlayCircleComponent playing(owner);
    // With 7 instead of 1, a button that took only 1 for playing would send resume here and fail.
    playing.setState(7);
    playing.mouseDown(eventAt(playing));
    EXPECT_EQ(g_heard, std::vector<std::string>{"pause"});
    object_free(owner);
}

TEST_F(PlayCircle, TheSymbolAreaOfATwentyTwoPixelButton)
{
    // The area is centred: 7.66 + 6.68 + 7.66 = 22 across and 7 + 8 + 7 = 22 down.
    const auto r = PlayCircleComponent::symbolArea(22, 22);
    EXPECT_NEAR(r.getX(), 7.66, 1e-5);
    EXPECT_NEAR(r.getY(), 7.0, 1e-5);
    EXPECT_NEAR(r.getWidth(), 6.68, 1e-5);
    EXPECT_NEAR(r.getHeight(), 8.0, 1e-5);
    // A button too small for a symbol gives an area of zero size, not a negative one.
    const auto tiny = PlayCircleComponent::symbolArea(2, 2);
    EXPECT_EQ(tiny.getWidth(), 0.0f);
    EXPECT_EQ(tiny.getHeight(), 0.0f);
    juce::Path pause;
    PlayCircleComponent::getPauseButtonPath(r, pause);
    PlayCircleComponent::getPauseButtonPath(r, pause);
    EXPECT_NEAR(pause.getBounds().getX(), 7.66, 1e-4) << "the path is cleared first";
    EXPECT_NEAR(pause.getBounds().getWidth(), 6.68, 1e-4);
    // The point is the middle of the area: 7.66 + 3.34 = 11 across, and 11 down, between 7 and 15.
    EXPECT_FALSE(pause.contains(7.66f + 0.5f * 6.68f, 11.0f)) << "a gap between the bars";
}

TEST_F(PlayCircle, TheRingShowsTheProgressClockwiseFromTheTopOverGrey)
{
    /* A 60 by 60 button: the ring's middle is 28.5 from (30, 30), 3 pixels wide. */
    struct Point {
        int x, y;
    };
    // Measured at pixel centres, top lies about 1 degree clockwise from the top, afterAnEighth
    // about 44, right 91, bottom 179 and left 271. At 0.25 the arc ends at 90 degrees, right
    // beside the pixel called right, so that case lists it in neither set.
    const Point top{30, 1}, afterAnEighth{49, 9}, right{58, 30}, bottom{30, 58}, left{1, 29};
    struct Case {
        double progress;
        // Progress 0.0 expects the same points coloured as 1.0: with no progress the ring is drawn
        // whole, not grey.
        std::vector<Point> coloured, grey;
    } cases[] = {
        {0.25, {top, afterAnEighth}, {bottom, left}},
        {0.0, {top, afterAnEighth, right, bottom, left}, {}},
        {1.0, {top, afterAnEighth, right, bottom, left}, {}},
        {0.75, {top, afterAnEighth, right, bottom}, {left}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.progress);
        PlayCircleComponent button;
        button.setSize(60, 60);
        button.setProgress(c.progress);
        const juce::Image image = painted(button);
        for (const Point &p : c.coloured)
            EXPECT_EQ(image.getPixelAt(p.x, p.y), kSymbol) << p.x << "," << p.y;
        for (const Point &p : c.grey)
            EXPECT_EQ(image.getPixelAt(p.x, p.y), PlayCircleComponent::ringColour) << p.x << "," << p.y;
    }
}

TEST_F(PlayCircle, TheSymbolIsPlayWhenStoppedAndPauseBarsOtherwise)
{
    PlayCircleComponent button;
    button.setSize(60, 60);
    const juce::Image play = painted(button);
    EXPECT_EQ(play.getPixelAt(30, 30), kSymbol) << "inside the triangle";
    EXPECT_EQ(play.getPixelAt(45, 30).getAlpha(), 0) << "right of its tip";
    button.setState(1);
    const juce::Image pause = painted(button);
    EXPECT_EQ(pause.getPixelAt(22, 20), kSymbol) << "the left bar";
    EXPECT_EQ(pause.getPixelAt(38, 40), kSymbol) << "the right bar";
    // The same pixel was filled by the triangle above, so it tells the two symbols apart.
    EXPECT_EQ(pause.getPixelAt(30, 30).getAlpha(), 0) << "between the bars";
}

TEST_F(PlayCircle, GoingBackToTheFirstLookRepaintsOncePerChangedValue)
{
    struct Case {
        int state;
        double progress;
        // One repaint for each value that differs from its start: state 1 with progress 0.4 gives
        // 2, state 1 with 0.0 gives 1, and an untouched button gives 0.
        int repaints;
    } cases[] = {
        {1, 0.4, 2}, {1, 0.0, 1}, {0, 0.4, 1}, {0, 0.0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.progress);
        PlayCircleComponent button;
        button.setSize(22, 22);
        // JUCE drops repaints of an invisible component before they reach the cached image, so the
        // count would stay 0.
        button.setVisible(true);
        button.setState(c.state);
        button.setProgress(c.progress);
        // The button takes ownership of the counter and deletes it, so the raw pointer is good
        // only while the button lives and keeps this image.
        auto *counter = new RepaintCounter;
        button.setCachedComponentImage(counter);
        counter->count = 0; /* installing it repaints */
        button.initializePreview();
        EXPECT_EQ(counter->count, c.repaints);
        EXPECT_EQ(button.getState(), 0);
        EXPECT_EQ(button.getProgress(), 0.0);
        button.reset();
        // State and progress are already back at 0 here, yet exactly one more repaint is expected.
        EXPECT_EQ(counter->count, c.repaints + 1) << "a reset repaints whatever it changes";
    }
}

} // namespace playcircletest

/*
 * Checks desktop windows through the owner objects they call back: fades, opacity, painting, hit
 * tests and null arguments. A window reaches its owner through the "paint" and "hittest" methods
 * registered on the owner's class, and the owner keeps what it saw for the test to read. Fades
 * read a clock that the tests step by hand, and the tests call the timer callback themselves, so
 * no real time has to pass. The window goes before its owner, except where a test frees the owner
 * first to see how the window copes.
 */
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

#include "graphics/jdesktopui.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

// The time in milliseconds that the fades see. It is unsigned and 32 bits wide, so it wraps like a
// real tick counter.
uint32_t g_now = 0;
uint32_t steppedClock() { return g_now; }

/* An owner that paints white, answers "hittest" with its own answer (when it has one) and
   records what it hears. */
struct Owner {
    // The object header comes first, because the same pointer serves as an object and as an Owner.
    t_object ob;
    long hit;
    long paints;
    bool sawContext;
};
t_class *g_painter = nullptr; /* paint and hittest */
t_class *g_silent = nullptr;  /* no methods */

void ownerPaint(Owner *x, t_jdesktopui *w)
{
    ++x->paints;
    // The window has a drawing context while it is painting; outside a paint the same call returns
    // null.
    t_jgraphics *g = jdesktopui_get_jgraphics(w);
    x->sawContext = g != nullptr;
    jgraphics_set_source_rgba(g, 1, 1, 1, 1);
    jgraphics_paint(g);
}

long ownerHit(Owner *x, t_jdesktopui *, long, long) { return x->hit; }

void *painterNew(t_symbol *, long, t_atom *) { return object_alloc(g_painter); }
// Silent owners use the same struct, so the two classes differ in their methods and not in their
// data.
void *silentNew(t_symbol *, long, t_atom *) { return object_alloc(g_silent); }

class DesktopWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The classes stay registered for the whole run, so a repeated set-up must not build them
        // again.
        if (g_painter)
            return;
        g_painter = class_new("graphicstest_desktopowner", zov::asMethod(&painterNew), nullptr, sizeof(Owner), nullptr,
                              ATOM_VARLIST, 0);
        class_addmethod(g_painter, zov::asMethod(&ownerPaint), "paint", ATOM_NOTCALLABLE, 0);
        class_addmethod(g_painter, zov::asMethod(&ownerHit), "hittest", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), g_painter);
        g_silent = class_new("graphicstest_silentowner", zov::asMethod(&silentNew), nullptr, sizeof(Owner), nullptr,
                             ATOM_VARLIST, 0);
        class_register(gensym("nobox"), g_silent);
    }
    void SetUp() override
    {
        zov::graphics::setFadeClock(&steppedClock);
        // Every test starts from the same time, whatever the previous one did to the clock.
        g_now = 1000;
    }
    void TearDown() override { zov::graphics::setFadeClock(nullptr); }

    Owner *owner(const char *cls = "graphicstest_desktopowner")
    {
        return static_cast<Owner *>(object_new_typed(gensym("nobox"), gensym(cls), 0, nullptr));
    }
    /* A window not on the desktop: its fades and painting need no display. */
    static std::unique_ptr<DesktopUIComponent> window(Owner *o)
    {
        auto w = std::make_unique<DesktopUIComponent>(&o->ob, 0);
        w->setSize(20, 20);
        // Starting hidden makes the first show a real change of state, which is what starts a fade
        // in.
        w->setVisible(false);
        return w;
    }
    /* The alpha of the window's middle pixel as it paints itself. */
    static int paintedAlpha(DesktopUIComponent &w)
    {
        juce::Image image(juce::Image::ARGB, 20, 20, true);
        juce::Graphics g(image);
        // Passing true makes the toolkit ignore the component's own alpha level, so any
        // transparency measured comes from the window's painting. The image starts out clear, so
        // an alpha of 0 means that nothing was painted.
        w.paintEntireComponent(g, true);
        return image.getPixelAt(10, 10).getAlpha();
    }
};

TEST_F(DesktopWindows, FadesFollowTheClock)
{
    /* s show, h hide, t a tick after the clock moved on, 0 both fade times set to 0 */
    struct Step {
        char action;
        uint32_t advance;
        bool visible;
        double opacity;
        bool running;
    };
    // A reversed fade goes on from where it stands and takes a matching share of its time. After
    // 150 of 200 ms of fading out the opacity is 0.25; the 300 ms fade in then needs 0.75 * 300 =
    // 225 ms, so at 224 it is 1 - 1 / 300 and one tick later it is done.
    const struct {
        const char *what;
        int fadeIn, fadeOut;
        std::vector<Step> steps;
    } cases[] = {
        {"immediate", 0, 0, {{'s', 0, true, 1, false}, {'h', 0, false, 1, false}}},
        {"negative times count as 0", -50, -1, {{'s', 0, true, 1, false}, {'h', 0, false, 1, false}}},
        {"a fade out of 200 ms",
         0,
         200,
         {{'s', 0, true, 1, false}, {'h', 0, true, 1, true}, {'t', 100, true, 0.5, true}, {'t', 100, false, 0, false}}},
        {"a fade in of 300 ms from a fade out at 0.25",
         300,
         200,
         {{'s', 0, true, 0, true},
          {'t', 300, true, 1, false},
          {'h', 0, true, 1, true},
          {'t', 150, true, 0.25, true},
          {'s', 0, true, 0.25, true},
          {'t', 224, true, 1 - 1 / 300.0, true},
          {'t', 1, true, 1, false}}},
        {"a fade whose time became 0 ends at the next tick",
         300,
         300,
         {{'s', 0, true, 0, true}, {'t', 100, true, 1 / 3.0, true}, {'0', 0, true, 1 / 3.0, true}, {'t', 0, true, 1, false}}},
        {"showing a shown window changes nothing", 300, 0, {{'s', 0, true, 0, true}, {'t', 400, true, 1, false}, {'s', 0, true, 1, false}}},
    };
    for (const auto &k : cases) {
        Owner *o = owner();
        auto w = window(o);
        jdesktopui_setfadetimes(w.get(), k.fadeIn, k.fadeOut);
        int n = 0;
        for (const Step &s : k.steps) {
            // The clock moves before the action, so a step's advance is time that passed since the
            // previous step.
            g_now += s.advance;
            if (s.action == 's')
                jdesktopui_setvisible(w.get(), 1);
            else if (s.action == 'h')
                jdesktopui_setvisible(w.get(), 0);
            else if (s.action == '0')
                jdesktopui_setfadetimes(w.get(), 0, 0);
            else
                w->timerCallback();
            EXPECT_EQ(w->isVisible(), s.visible) << k.what << ", step " << n;
            // Opacity is compared for visible windows; the figure given in a hidden step has no
            // effect.
            if (s.visible) {
                EXPECT_NEAR(w->opacity, s.opacity, 1e-4) << k.what << ", step " << n;
            }
            EXPECT_EQ(w->isTimerRunning(), s.running) << k.what << ", step " << n;
            ++n;
        }
        // The window holds on to its owner, so it goes first.
        w.reset();
        object_free(o);
    }
}

TEST_F(DesktopWindows, TheCountersWrapEndsNoFadeEarly)
{
    Owner *o = owner();
    auto w = window(o);
    // With no fade in, the window is at full opacity at once and the fade out below starts from 1.
    jdesktopui_setfadetimes(w.get(), 0, 1000);
    jdesktopui_setvisible(w.get(), 1);
    // 256 ms before the counter wraps. After 0x200 = 512 ms it reads 0x100, a smaller number than
    // at the start, but the unsigned difference is still 512 and the opacity 1 - 0.512 = 0.488.
    g_now = 0xffffff00u;
    jdesktopui_setvisible(w.get(), 0);
    g_now += 0x200; // past the wrap
    w->timerCallback();
    EXPECT_NEAR(w->opacity, (1000 - 0x200) / 1000.0, 1e-4);
    EXPECT_TRUE(w->isVisible());
    w.reset();
    object_free(o);
}

TEST_F(DesktopWindows, PaintingIsAtTheWindowsOpacity)
{
    Owner *o = owner();
    auto w = window(o);
    jdesktopui_setvisible(w.get(), 1);
    EXPECT_EQ(paintedAlpha(*w), 255);
    EXPECT_TRUE(o->sawContext);
    EXPECT_EQ(jdesktopui_get_jgraphics(w.get()), nullptr) << "outside a paint";
    // Opacity is set directly to test painting apart from the fades. White at 0.5 is 127.5 of 255,
    // and the tolerance of 2 allows for rounding while blending.
    w->opacity = 0.5f;
    EXPECT_NEAR(paintedAlpha(*w), 128, 2);
    // Each measurement paints the window once, so the owner heard exactly two paints.
    EXPECT_EQ(o->paints, 2);

    Owner *silent = owner("graphicstest_silentowner");
    auto transparent = window(silent);
    jdesktopui_setvisible(transparent.get(), 1);
    EXPECT_EQ(paintedAlpha(*transparent), 0) << "an owner without paint leaves the window transparent";
    transparent.reset();
    object_free(silent);
    w.reset();
    object_free(o);
}

TEST_F(DesktopWindows, HitTestsAskTheOwnerWhileItLives)
{
    Owner *o = owner();
    auto w = window(o);
    jdesktopui_setvisible(w.get(), 1);
    o->hit = 0;
    EXPECT_FALSE(w->hitTest(5, 5));
    o->hit = 1;
    EXPECT_TRUE(w->hitTest(5, 5));

    Owner *silent = owner("graphicstest_silentowner");
    auto plain = window(silent);
    // Without a "hittest" method to ask, the answer is the component's default, and (5, 5) lies
    // within the 20 by 20 window.
    EXPECT_TRUE(plain->hitTest(5, 5)) << "the toolkit's rectangle";
    plain.reset();
    object_free(silent);

    // The owner goes first here, while its window is still in use. The window must notice this,
    // fall back to the default hit test, hide, and paint nothing.
    object_free(o);
    EXPECT_TRUE(w->hitTest(5, 5)) << "a freed owner is not called";
    EXPECT_FALSE(w->isVisible()) << "and its window hides";
    EXPECT_EQ(paintedAlpha(*w), 0);
}

TEST_F(DesktopWindows, NullWindowsAreSafe)
{
    t_rect r{1, 2, 3, 4};
    jdesktopui_getrect(nullptr, &r);
    // The rectangle starts out with nonzero values, so a sum of 0 shows that a null window clears
    // it instead of leaving it alone.
    EXPECT_EQ(r.x + r.y + r.width + r.height, 0);
    jdesktopui_getrect(nullptr, nullptr);
    jdesktopui_setvisible(nullptr, 1);
    jdesktopui_setrect(nullptr, r);
    jdesktopui_setposition(nullptr, 1, 2);
    jdesktopui_setfadetimes(nullptr, 1, 2);
    jdesktopui_redraw(nullptr);
    jdesktopui_redrawrect(nullptr, r);
    jdesktopui_setalwaysontop(nullptr, 1);
    jdesktopui_destroy(nullptr);
    EXPECT_EQ(jdesktopui_get_jgraphics(nullptr), nullptr);

    Owner *o = owner();
    auto w = window(o);
    // Unusable numbers must still give a valid size: 5.5 rounds up to 6, the huge width must not
    // overflow to a negative one, and the height of -20 becomes 0.
    jdesktopui_setrect(w.get(), t_rect{std::nan(""), 5.5, 1e300, -20});
    EXPECT_EQ(w->getY(), 6);
    EXPECT_GE(w->getWidth(), 0);
    EXPECT_EQ(w->getHeight(), 0);
    w.reset();
    object_free(o);
}

} // namespace

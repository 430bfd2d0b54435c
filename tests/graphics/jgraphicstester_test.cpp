/* The drawing test box: its default size, the fill pattern built by message sequences, the
   sample selection, the samples painted into an image that stands for the view, autoscale and
   the rotation about a point. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "boxtest.h"
#include "graphics/jgraphicstester.h"
#include "graphics/viewcontext.h"
#include "graphicstest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "testconsole.h"
#include "zov/boxaccessors.h"

namespace {

using zovtest::Canvas;

// The context lookup installed in SetUp captures nothing and reads these two variables, so paint()
// switches the drawing target just by assigning them.
t_object *g_testerView = nullptr;
t_jgraphics *g_testerContext = nullptr;

class GraphicsTester : public zovtest::BoxTest {
protected:
    // The class is registered before tester() can make a box of it. The lookup answers with the
    // context only for the view being painted; another view, or a null one, gets null.
    void SetUp() override
    {
        BoxTest::SetUp();
        jgraphics_tester_initclass();
        zov::graphics::setViewContextSeams(
            {[](t_object *view) { return view && view == g_testerView ? g_testerContext : nullptr; }});
        view_ = view(1, 0);
        // Reading the console texts also empties the list, as the checks on samples 8 and 9 rely
        // on, so whatever setup printed can't turn up in a test's own expectation.
        zovtest::consoleTexts();
    }
    // The canvases are locals of the test bodies and are gone by now, so g_testerContext may point
    // at a dead context. The lookup is removed first and both pointers are then cleared.
    void TearDown() override
    {
        zov::graphics::setViewContextSeams({nullptr});
        g_testerView = nullptr;
        g_testerContext = nullptr;
        BoxTest::TearDown();
        object_free(view_);
    }
    // rect is pasted unquoted as the JSON value of patching_rect, so it has to be valid JSON
    // itself. When it is empty the key is left out and the box takes its default size.
    t_jgraphics_tester *tester(const std::string &rect = "")
    {
        const std::string json = R"({"zovclass": "jgraphics_tester")" +
                                 (rect.empty() ? std::string() : R"(, "patching_rect": )" + rect) + "}";
        return reinterpret_cast<t_jgraphics_tester *>(make(json));
    }
    /* Paints the box into a fresh canvas of its size. */
    void paint(t_jgraphics_tester *x, Canvas &c)
    {
        // Both variables must be set before the message goes out, because the lookup runs while
        // the box paints. They keep their values afterwards, so the canvas has to outlive anything
        // that still asks for this view's context.
        g_testerView = view_;
        g_testerContext = c.g;
        object_method(x, gensym("paint"), view_);
    }
    // The atoms are taken by value because the call wants a writable array. A message without
    // arguments goes out with a count of 0, and the result is dropped through the null last
    // argument.
    static void send(t_jgraphics_tester *x, const char *message, std::vector<t_atom> atoms = {})
    {
        object_method_typed(x, gensym(message), static_cast<long>(atoms.size()), atoms.data(), nullptr);
    }

    t_object *view_ = nullptr;
};

// The atom's type matters as much as its value: setpattern with three flt() atoms makes a solid
// fill, while the same numbers from lng() make none.
t_atom flt(double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}
t_atom lng(t_atom_long v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}
t_atom sym(const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

TEST_F(GraphicsTester, TypedIntoABoxItIs128Square)
{
    t_jgraphics_tester *x = tester();
    ASSERT_NE(x, nullptr);
    t_rect r{};
    jbox_get_patching_rect(&x->box.b_ob, &r);
    EXPECT_EQ(r.width, 128);
    EXPECT_EQ(r.height, 128);
    EXPECT_EQ(x->cursor, -1);
    EXPECT_EQ(x->text, gensym("testing the textlayout stuff"));
}

TEST_F(GraphicsTester, MessageSequencesBuildTheFill)
{
    struct Step {
        const char *message;
        std::vector<t_atom> atoms;
    };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        int type; // the pattern's type, -1 for none
        // The colour expected at pixel (10, 64) after painting; transparent black where no pattern
        // is left.
        juce::Colour at10;
    };
    const juce::Colour none = zovtest::bytes(0, 0, 0, 0), red = zovtest::bytes(255, 0, 0, 255);
    // In the gradient case red runs to blue from x = 0 to x = 128. The centre of pixel 10 lies at
    // 10.5 / 128 = 0.082 of the way, which gives red near 234 and blue near 21, within the
    // tolerance of 6 around the 235 and 20 listed.
    const std::vector<Case> cases = {
        {"floats make a solid fill", {{"setpattern", {flt(1), flt(0), flt(0)}}}, 0, red},
        {"integers make none", {{"setpattern", {lng(1), lng(0), lng(0)}}}, -1, none},
        {"a word outside the two makes none", {{"setpattern", {sym("image"), flt(1)}}}, -1, none},
        {"one stop after a solid fill removes it",
         {{"setpattern", {flt(1), flt(0), flt(0)}}, {"addcolorstop", {flt(0), flt(1), flt(0), flt(0)}}},
         -1,
         none},
        {"the second stop makes the gradient of the stored geometry",
         {{"setpattern", {sym("linear"), flt(0), flt(0), flt(128), flt(0)}},
          {"addcolorstop", {flt(0), flt(1), flt(0), flt(0)}},
          {"addcolorstop", {flt(1), flt(0), flt(0), flt(1)}}},
         2,
         zovtest::bytes(235, 0, 20, 255)},
        {"clearing the stops drops the gradient",
         {{"setpattern", {sym("linear"), flt(0), flt(0), flt(128), flt(0)}},
          {"addcolorstop", {flt(0), flt(1), flt(0), flt(0)}},
          {"addcolorstop", {flt(1), flt(0), flt(0), flt(1)}},
          {"clearcolorstops", {}}},
         -1,
         none},
    };
    for (const Case &c : cases) {
        // Each case gets a new box, so stops and patterns left by one sequence can't reach the
        // next.
        t_jgraphics_tester *x = tester();
        ASSERT_NE(x, nullptr);
        for (const Step &s : c.steps)
            send(x, s.message, s.atoms);
        // A null pattern has no type to ask for, so -1 stands in for it.
        EXPECT_EQ(x->pattern ? jgraphics_pattern_get_type(x->pattern) : -1, c.type) << c.what;
        Canvas canvas(128, 128);
        paint(x, canvas);
        const juce::Colour got = canvas.at(10, 64);
        EXPECT_NEAR(got.getRed(), c.at10.getRed(), 6) << c.what;
        EXPECT_NEAR(got.getBlue(), c.at10.getBlue(), 6) << c.what;
        EXPECT_EQ(got.getAlpha(), c.at10.getAlpha()) << c.what;
    }
    t_jgraphics_tester *radial = tester();
    send(radial, "setpattern", {sym("radial"), flt(10), flt(10)});
    // Only two numbers were sent, and they land in the first two of the six stored values; the
    // other four read 1, 0, 0, 1.
    EXPECT_EQ(std::vector<double>(radial->gradient, radial->gradient + 6), (std::vector<double>{10, 10, 1, 0, 0, 1}));
    EXPECT_TRUE(radial->radial);
}

TEST_F(GraphicsTester, SamplesAreChosenByIndexOrName)
{
    t_jgraphics_tester *x = tester();
    send(x, "int", {lng(17)});
    EXPECT_EQ(x->paintmethod, jgraphics_tester_sample(17));
    // Valid indexes run from 0 to 29, so 30 and -1 are the nearest values outside. Both leave the
    // earlier choice of 17 standing.
    send(x, "int", {lng(30)});
    send(x, "int", {lng(-1)});
    EXPECT_EQ(x->paintmethod, jgraphics_tester_sample(17)) << "out of range: kept";
    send(x, "paintmeth", {sym("rectangle")});
    EXPECT_EQ(x->paintmethod, jgraphics_tester_sample(0));
    // An unknown name is treated differently from a bad index: it clears the choice to null
    // instead of keeping sample 0.
    send(x, "paintmeth", {sym("circle")});
    EXPECT_EQ(x->paintmethod, nullptr);
    send(x, "setmouse", {lng(-2)});
    EXPECT_EQ(x->cursor, -2);
}

TEST_F(GraphicsTester, EverySampleDrawsWhatItSays)
{
    struct Probe {
        int x, y;
        juce::Colour colour;
    };
    struct Case {
        long sample;
        std::vector<Probe> probes;
    };
    const juce::Colour white = zovtest::bytes(255, 255, 255, 255), clear = zovtest::bytes(0, 0, 0, 0);
    const juce::Colour green = zovtest::bytes(51, 204, 0, 255);
    const std::vector<Case> cases = {
        {0, {{64, 30, zovtest::bytes(0, 0, 0, 255)}, {100, 100, clear}}},
        {17, {{2, 2, white}}},                                         // the clock's white ground
        {20, {{10, 10, green}, {60, 60, clear}, {120, 120, green}}},   // even-odd: the overlap is a hole
        {23, {{5, 5, zovtest::bytes(26, 26, 255, 255)}, {120, 120, zovtest::bytes(26, 26, 255, 255)}}},
        {18, {{2, 2, zovtest::bytes(255, 0, 0, 255)}}},
    };
    for (const Case &c : cases) {
        t_jgraphics_tester *x = tester();
        send(x, "int", {lng(c.sample)});
        Canvas canvas(128, 128);
        paint(x, canvas);
        for (const Probe &p : c.probes) {
            const juce::Colour got = canvas.at(p.x, p.y);
            // Colour channels may be off by 2 for rounding, but alpha must match exactly, which
            // keeps a painted pixel apart from a clear one.
            EXPECT_NEAR(got.getRed(), p.colour.getRed(), 2) << c.sample << " at " << p.x << "," << p.y;
            EXPECT_NEAR(got.getGreen(), p.colour.getGreen(), 2) << c.sample << " at " << p.x << "," << p.y;
            EXPECT_NEAR(got.getBlue(), p.colour.getBlue(), 2) << c.sample << " at " << p.x << "," << p.y;
            EXPECT_EQ(got.getAlpha(), p.colour.getAlpha()) << c.sample << " at " << p.x << "," << p.y;
        }
    }
    for (long i = 0; i < 30; ++i) {
        t_jgraphics_tester *x = tester();
        send(x, "int", {lng(i)});
        Canvas canvas(128, 128);
        paint(x, canvas);
        // The second paint shows that a sample can be drawn again. It also doubles the console
        // output, hence two equal messages for samples 8 and 9.
        paint(x, canvas);
        if (i == 8 || i == 9) {
            EXPECT_TRUE(canvas.blank()) << i;
            // Reading empties the list, so sample 9 sees only its own two messages. Text printed
            // by any sample from 0 to 7 would make the check at 8 fail.
            EXPECT_EQ(zovtest::consoleTexts(),
                      (std::vector<std::string>{"can't find prototypes1.png", "can't find prototypes1.png"}));
        } else {
            EXPECT_FALSE(canvas.blank()) << "sample " << i << " draws";
        }
    }
}

TEST_F(GraphicsTester, AutoscaleAndTheUserMatrixMapTheUnitSquare)
{
    t_jgraphics_tester *plain = tester();
    send(plain, "int", {lng(10)});
    Canvas a(128, 128);
    paint(plain, a);
    t_jgraphics_tester *scaled = tester();
    send(scaled, "int", {lng(10)});
    send(scaled, "autoscale", {lng(1)});
    Canvas b(128, 128);
    paint(scaled, b);
    // Counts pixels whose alpha differs by more than 64 of 255. Up to 9 of the 16384 may do so,
    // which leaves room for edge pixels smoothed differently.
    int differ = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            differ += std::abs(a.alpha(x, y) - b.alpha(x, y)) > 64;
    EXPECT_LT(differ, 10) << "the same path through the matrix alone";
    // Two blank images would also agree, so the scaled one must show some ink.
    EXPECT_FALSE(b.blank());

    t_jgraphics_tester *turned = tester();
    send(turned, "int", {lng(20)});
    // The arguments are the angle in degrees and the centre. Relative to (64, 64) the point (10,
    // 10) is (-54, -54); with y pointing down a quarter turn takes it to (54, -54), which is pixel
    // (118, 10).
    send(turned, "rotate", {flt(90), flt(64), flt(64)});
    Canvas c(128, 128);
    paint(turned, c);
    EXPECT_EQ(c.alpha(118, 10), 255) << "a quarter turn about (64, 64) brings the first square here";
    EXPECT_EQ(c.alpha(10, 10), 0) << "and the corner it covered there turns away";
    // Dropping the rotation must empty (118, 10) again, since neither square covers that corner
    // unturned.
    send(turned, "identity");
    Canvas d(128, 128);
    paint(turned, d);
    EXPECT_EQ(d.alpha(118, 10), 0);
}

} // namespace

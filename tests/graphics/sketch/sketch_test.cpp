/* The sketch object: creation limits, what rebuilds and what does not, the three set-ups read
   back from OpenGL, single pixels with and without supersampling, world and screen, the image
   handed to other objects, and strokes dropped by a rebuild. */
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

// The macro has to stand before the include: gl.h and the extension header it pulls in declare
// prototypes for the newer functions only if it is already defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graphics/jgraphics.h"
#include "graphics/sketch/glcontext.h"
#include "kernel/consolesink.h"
#include "sketchtest.h"
#include "testconsole.h"

namespace {

using zovtest::Bgra;
using zovtest::pixel;
using zovtest::Sketch;

using SketchTest = zovtest::OpenGLTest;

/* A mark the next rebuild would clear to white. */
void mark(const Sketch &s) { s.send("setpixel", {1, 1, 0, 0, 0, 1}); }
// A cleared sketch answers 1, 1, 1, 1 here, so only a surviving mark compares equal. Exact
// comparison works because 0 and 1 survive both the byte storage and the averaging of four equal
// samples.
bool marked(const Sketch &s) { return s.ask("getpixel", {1, 1}) == std::vector<double>{0, 0, 0, 1}; }

TEST_F(SketchTest, CreationClampsTheSizeAndSupersamplingDoublesTheBuffer)
{
    // Arguments against the size expected. Each side is clamped to 8 to 2048 on its own, and a
    // missing one stays 32: {100} gives 100 by 32, {4, 5000} gives 8 by 2048.
    const struct {
        std::initializer_list<double> args;
        t_atom_long width, height;
    } cases[] = {{{}, 32, 32}, {{4, 5000}, 8, 2048}, {{100}, 100, 32}, {{-7, 9}, 8, 9}};
    for (const auto &c : cases) {
        Sketch s(c.args);
        ASSERT_NE(s.x, nullptr);
        t_atom_long size[2] = {0, 0};
        EXPECT_EQ(object_attr_getlong_array(s.x, gensym("size"), 2, size), 2);
        EXPECT_EQ(size[0], c.width);
        EXPECT_EQ(size[1], c.height);
        auto *native = static_cast<t_sketch_native_image *>(object_method(s.x, gensym("getnative")));
        ASSERT_NE(native, nullptr);
        // With supersampling on by default the buffer has two samples per pixel each way, so the 8
        // by 2048 case needs 16 by 4096.
        EXPECT_EQ(native->width, 2 * c.width);
        EXPECT_EQ(native->height, 2 * c.height);
        EXPECT_EQ(s.ask("getpixel", {3, 4}), (std::vector<double>{1, 1, 1, 1})) << "cleared to opaque white";
    }
}

TEST_F(SketchTest, SizeTakesAnyValueAndOversizeBuffersReportTwice)
{
    Sketch s;
    // One value sets both sides here, unlike creation, where {100} leaves the height at 32.
    s.set("size", {100});
    EXPECT_EQ(s.x->width, 100);
    EXPECT_EQ(s.x->height, 100);
    s.set("size", {-5, 3});
    ASSERT_NE(s.x->native, nullptr);
    // The lower limit acts on the doubled side: -5 becomes -10 and then 1. Clamping before
    // doubling would have given 2. The valid height 3 simply doubles to 6.
    EXPECT_EQ(s.x->native->width, 1) << "a side below 1 is 1";
    EXPECT_EQ(s.x->native->height, 6);
    // Emptied here so that the two lines counted below can come only from the one failing rebuild.
    zov::ConsoleSink::instance().clear();
    s.set("size", {t_atom_long(1) << 40});
    EXPECT_EQ(s.x->native, nullptr);
    EXPECT_EQ(s.x->context, nullptr);
    const auto lines = zovtest::consoleTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "sketch: could not create offscreen");
    EXPECT_EQ(lines[1], "sketch: could not create context");
    // Without a buffer, reading gives opaque black, the same answer as for a place outside the
    // picture.
    EXPECT_EQ(s.ask("getpixel", {0, 0}), (std::vector<double>{0, 0, 0, 1}));
    // Nothing is expected from this write; it must simply return while the buffer pointer is null.
    s.send("setpixel", {0, 0, 1, 1, 1, 1});
    s.set("size", {10, 12});
    ASSERT_NE(s.x->native, nullptr) << "a later change tries again";
    EXPECT_EQ(s.x->native->width, 20);
}

TEST_F(SketchTest, WhatRebuildsAndWhatDoesNot)
{
    Sketch s;
    mark(s);
    // The veto switches supersampling off, so the rebuilt buffer is 32 wide instead of 64.
    object_method(s.x, gensym("nofsaa"), 1L);
    EXPECT_FALSE(marked(s)) << "nofsaa changed: rebuilt";
    EXPECT_EQ(s.x->native->width, 32);
    mark(s);
    object_method(s.x, gensym("nofsaa"), 1L);
    EXPECT_TRUE(marked(s)) << "the same value again rebuilds nothing";
    s.set("fsaa", {1});
    EXPECT_TRUE(marked(s)) << "fsaa under the veto is only stored";
    // The attribute reports the value in effect, which is 0 under the veto, while the field keeps
    // the 1 that was asked for.
    EXPECT_EQ(s.get("fsaa"), 0);
    EXPECT_EQ(s.x->fsaa, 1);
    // A set-up clears the picture; an open stroke shows it did not rebuild.
    s.sendSymbol("beginstroke", "line");
    s.send("default3d");
    EXPECT_NE(s.x->stroke, nullptr) << "a set-up message does not rebuild";
    EXPECT_EQ(s.get("defaultmode"), 1);
    // Changing the depth buffer does rebuild. The stroke left open above is the witness: it
    // survived the set-up message and is gone after this.
    s.set("depthbuffer", {0});
    EXPECT_EQ(s.x->stroke, nullptr);
    EXPECT_EQ(s.x->defaultmode, 1) << "the rebuild applied the stored mode";
    s.set("defaultmode", {7});
    EXPECT_EQ(s.get("defaultmode"), 0) << "an unknown mode sets up two dimensions, which stores 0";
    // A new mark is needed because the mode change above has cleared the picture.
    mark(s);
    s.send("restorecontext");
    EXPECT_TRUE(marked(s));
}

struct SetupReading {
    GLboolean depthTest, lighting, blend, texture;
    GLfloat pointSize, lineWidth;
    // OpenGL returns matrices column by column: index 5 is the y scale, index 11 is what z adds to
    // w, and index 15 is the constant part of w.
    GLdouble projection[16];
    GLfloat clear[4];
};

SetupReading readSetup(const Sketch &s)
{
    // The gl calls below act on whichever context is current on this thread, so the sketch's own
    // must be made current first.
    s.send("setcontext");
    SetupReading r{};
    r.depthTest = glIsEnabled(GL_DEPTH_TEST);
    r.lighting = glIsEnabled(GL_LIGHTING);
    r.blend = glIsEnabled(GL_BLEND);
    r.texture = glIsEnabled(GL_TEXTURE_2D);
    glGetFloatv(GL_POINT_SIZE, &r.pointSize);
    glGetFloatv(GL_LINE_WIDTH, &r.lineWidth);
    glGetDoublev(GL_PROJECTION_MATRIX, r.projection);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, r.clear);
    // Checked after the last query, so it covers an error left behind by the set-up as well as one
    // raised by the reading itself.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return r;
}

TEST_F(SketchTest, TheThreeSetUpsReadBackFromOpenGL)
{
    // Point and line size follow the supersampling: 2 buffer pixels when doubled, 1 when not, so a
    // line covers one pixel of the sketch either way.
    const struct {
        const char *message;
        bool supersampled;
        GLboolean depthTest, lighting;
        GLfloat size;
        bool perspective;
    } cases[] = {{"default2d", true, GL_FALSE, GL_FALSE, 2, false},
                 {"default3d", true, GL_TRUE, GL_TRUE, 2, true},
                 {"ortho3d", false, GL_TRUE, GL_TRUE, 1, false},
                 {"default2d", false, GL_FALSE, GL_FALSE, 1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.message) + (c.supersampled ? " supersampled" : ""));
        Sketch s({40, 20});
        // The veto comes before the message because it rebuilds, and a rebuild applies the stored
        // mode. In this order the state read back is the message's own work.
        if (!c.supersampled)
            object_method(s.x, gensym("nofsaa"), 1L);
        s.send(c.message);
        const SetupReading r = readSetup(s);
        EXPECT_EQ(r.depthTest, c.depthTest);
        EXPECT_EQ(r.lighting, c.lighting);
        EXPECT_EQ(r.blend, GL_TRUE);
        EXPECT_EQ(r.texture, GL_FALSE);
        EXPECT_EQ(r.pointSize, c.size);
        EXPECT_EQ(r.lineWidth, c.size);
        if (c.perspective) {
            EXPECT_EQ(r.projection[11], -1.0) << "a perspective divide";
            // The y scale of a perspective matrix is the cotangent of half the view angle. Half of
            // 53 degrees is 26.5, which gives about 2.006.
            EXPECT_NEAR(r.projection[5], 1.0 / std::tan(26.5 * M_PI / 180), 1e-5);
        } else {
            EXPECT_EQ(r.projection[15], 1.0);
            // An orthographic x scale is 2 / (right - left), here 2 / 4. A perspective matrix
            // would have 0 at index 15 instead of the 1 checked above.
            EXPECT_NEAR(r.projection[0], 1.0 / 2.0, 1e-12) << "left -2, right 2: the aspect of 40 by 20";
        }
        // White and opaque: four components of 1 each add up to 4.
        EXPECT_EQ(r.clear[0] + r.clear[1] + r.clear[2] + r.clear[3], 4.0f);
    }
}

TEST_F(SketchTest, PixelsAverageTheSupersampledBlockAndIgnoreOutsidePlaces)
{
    Sketch s;
    t_sketch_native_image *native = s.x->native;
    // Asking for the memory brings it up to date and marks it as written, so the direct writes
    // below are not lost when the sketch next synchronises.
    object_method(s.x, gensym("getnativedata"));
    // Pixel (5, 3) covers buffer columns 10 and 11 and rows 6 and 7. Its upper two samples become
    // red (bytes run blue, green, red, alpha) and its lower two black, so red averages (255 + 255
    // + 0 + 0) / 4, or half.
    zovtest::setPixel(native, 10, 6, {0, 0, 255, 255});
    zovtest::setPixel(native, 11, 6, {0, 0, 255, 255});
    zovtest::setPixel(native, 10, 7, {0, 0, 0, 255});
    zovtest::setPixel(native, 11, 7, {0, 0, 0, 255});
    const std::vector<double> got = s.ask("getpixel", {5, 3});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0], 0.5, 1e-6);
    EXPECT_NEAR(got[1], 0, 1e-6);
    EXPECT_NEAR(got[3], 1, 1e-6);
    EXPECT_EQ(s.ask("getpixel", {-1, 0}), (std::vector<double>{0, 0, 0, 1}));
    // Neither value fits an integer, and converting such a double is undefined in C++, so the
    // range has to be tested while the numbers are still floating point.
    EXPECT_EQ(s.ask("getpixel", {1e300, std::nan("")}), (std::vector<double>{0, 0, 0, 1}));
    s.send("setpixel", {-1, 0, 0, 0, 0, 1});
    // Just beyond the signed 64-bit limit of about 9.22e18, on both sides.
    s.send("setpixel", {9.3e18, -9.3e18, 0, 0, 0, 1});
    s.send("setpixel", {2, 3, 0, 1, 0, 1});
    // One setpixel fills the whole block: (2, 3) becomes columns 4 and 5, rows 6 and 7.
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx)
            EXPECT_EQ(pixel(native, 4 + dx, 6 + dy), (Bgra{0, 255, 0, 255}));
    // The corner is still white, so the outside writes were ignored and not moved to the nearest
    // edge.
    EXPECT_EQ(pixel(native, 0, 0), (Bgra{255, 255, 255, 255}));
}

/* One pixel of the framebuffer (OpenGL's window coordinates) cleared to an opaque colour. */
void clearOnePixel(int x, int y, float r, float g, float b)
{
    // glClear ignores the viewport but obeys the scissor box, which limits the clear to one pixel.
    // The test must be switched off again or every later clear would stay confined to it. The
    // clear colour is left changed.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, 1, 1);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(SketchTest, TheImageHandedOutShowsWhatOpenGLDrew)
{
    Sketch s({8, 8});
    // Makes the sketch's context current, so the plain gl calls that follow draw into its
    // framebuffer.
    s.send("setcontext");
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    auto *image = static_cast<juce::Image *>(object_method(s.x, gensym("getoffscreen")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 16);
    EXPECT_EQ(image->getPixelAt(15, 15), juce::Colours::red);
    // Sixteen buffer pixels of four bytes each.
    EXPECT_EQ(reinterpret_cast<t_atom_long>(object_method(s.x, gensym("getnativerowbytes"))), 64);
    // A CPU write reaches the framebuffer before OpenGL draws again.
    s.send("setpixel", {0, 0, 0, 0, 1, 1});
    s.send("setcontext");
    // Window rows count from the bottom and image rows from the top, so window (15, 0) is image
    // (15, 15) in a buffer 16 high.
    clearOnePixel(15, 0, 0, 1, 0);
    image = static_cast<juce::Image *>(object_method(s.x, gensym("getoffscreen")));
    // Sketch pixel (0, 0) covers image pixels 0 and 1 each way. Had the write stayed in memory
    // only, reading the framebuffer back would have replaced this blue with the earlier red.
    EXPECT_EQ(image->getPixelAt(1, 1), juce::Colours::blue);
    EXPECT_EQ(image->getPixelAt(15, 15), juce::Colour(0xff00ff00));
}

TEST_F(SketchTest, TheTwoDimensionalContextDrawsIntoTheDoubledBuffer)
{
    Sketch s({8, 8});
    sketch_build_jgraphics(s.x);
    ASSERT_NE(s.x->jgraphics, nullptr);
    t_jgraphics *g = s.x->jgraphics;
    sketch_build_jgraphics(s.x);
    EXPECT_EQ(s.x->jgraphics, g) << "made once";
    jgraphics_set_source_rgba(g, 0, 0, 1, 1);
    // Coordinates are buffer pixels, not sketch pixels: x from 8 to 16 over all 16 rows is the
    // right half.
    jgraphics_rectangle(g, 8, 0, 8, 16);
    jgraphics_fill(g);
    const Bgra inside = pixel(s.x->native, 12, 15);
    EXPECT_EQ(inside[0], 255) << "the right half of the 16 x 16 buffer";
    EXPECT_LT(inside[1] + inside[2], 8);
    EXPECT_EQ(pixel(s.x->native, 6, 15), (Bgra{255, 255, 255, 255}));
    // The pointer g is dead after this, since the rebuild drops the context along with the buffer
    // it drew into.
    s.set("quality", {1});
    EXPECT_EQ(s.x->jgraphics, nullptr) << "a rebuild drops it";
    EXPECT_EQ(s.x->surface, nullptr);
}

TEST_F(SketchTest, MemoryHandedOutCountsAsWrittenUntilTheNextSynchronisation)
{
    Sketch s({8, 8});
    auto *data = static_cast<unsigned char *>(object_method(s.x, gensym("getnativedata")));
    // The message hands out the buffer itself and not a copy, which is why later writes through
    // the pointer have to be accounted for.
    ASSERT_EQ(data, s.x->native->data);
    const auto stride = reinterpret_cast<t_atom_long>(object_method(s.x, gensym("getnativerowbytes")));
    const unsigned char green[4] = {0, 255, 0, 255};
    // Row 2, column 3. The offset uses the reported row length, not one worked out from the width.
    std::memcpy(data + 2 * stride + 3 * 4, green, 4); // as loadable code writes through it
    // This is the synchronisation: it sends the caller's bytes to the framebuffer before OpenGL
    // draws, so the later read back holds both.
    s.send("setcontext");
    clearOnePixel(0, 0, 0, 0, 0);
    auto *image = static_cast<juce::Image *>(object_method(s.x, gensym("getoffscreen")));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getPixelAt(3, 2), juce::Colour(0xff00ff00)) << "the caller's write reached the framebuffer";
    EXPECT_EQ(image->getPixelAt(0, 15), juce::Colours::black) << "and OpenGL's drawing is there too";
}

TEST_F(SketchTest, WorldAndScreenConvertBothWaysWithSupersampling)
{
    Sketch s;
    const std::vector<double> origin = s.ask("worldtoscreen", {0, 0, 0});
    ASSERT_EQ(origin.size(), 3u);
    // Answers are in sketch pixels, not buffer pixels: the middle of a 32-pixel side is 16
    // although the buffer is 64 wide.
    EXPECT_EQ(origin[0], 16);
    EXPECT_EQ(origin[1], 16);
    // Depth runs linearly from -1 to 100 in front of the eye, so a point 2 away lies at (2 + 1) /
    // (100 + 1), about 0.03.
    EXPECT_NEAR(origin[2], 3.0 / 101.0, 1e-6) << "eye at 2, depth range -1 to 100";
    const std::vector<double> corner = s.ask("worldtoscreen", {1, 1, 0});
    EXPECT_EQ(corner[0], 32);
    EXPECT_EQ(corner[1], 0) << "screen y counts from the top";
    const std::vector<double> back = s.ask("screentoworld", {16, 16});
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(back[0], 0, 1e-5);
    EXPECT_NEAR(back[1], 0, 1e-5);
    EXPECT_NEAR(back[2], 0, 1e-4) << "an absent z takes the origin's depth";
    EXPECT_EQ(s.ask("depthatpixel", {3, 3}), std::vector<double>{1.0}) << "the cleared depth";
    // Only the count is checked: a place far outside must still give one number and must not be
    // used as an index.
    EXPECT_EQ(s.ask("depthatpixel", {1e300, -1e300}).size(), 1u);
}

TEST_F(SketchTest, OpenGLErrorsAreReportedWithTheirLabel)
{
    Sketch s;
    s.send("setcontext");
    // No error is pending, so this call must print nothing; the count of two lines below depends
    // on it.
    sketch_gl_report_error(s.x, "quiet");
    glEnable(0x1234);
    sketch_gl_report_error(s.x, "mylabel");
    // The matrix stack holds a single entry, and popping the last one is an underflow. The report
    // before this has already consumed the enumeration error, so it is not printed again.
    glPopMatrix();
    sketch_gl_report_error(s.x, nullptr);
    const auto lines = zovtest::consoleTexts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "sketch - mylabel:: GL Error: Invalid enumeration");
    EXPECT_EQ(lines[1], "sketch: : GL Error: Stack underflow");
}

TEST_F(SketchTest, AStrokeLeftOpenIsDroppedUndrawnByARebuildOrTheFree)
{
    {
        // The inner block sets when the sketch is freed: at its closing brace, with the second
        // stroke still open.
        Sketch s({16, 16});
        s.sendSymbol("beginstroke", "basic2d");
        s.sendSymbol("strokeparam", "scale", {1.0});
        s.send("strokepoint", {-1, 0});
        s.send("strokepoint", {1, 0});
        ASSERT_NE(s.x->stroke, nullptr);
        s.set("quality", {1});
        EXPECT_EQ(s.x->stroke, nullptr);
        // No stroke is open any more, so this must do nothing. The white centre checked next shows
        // that the dropped points were never drawn.
        s.send("endstroke");
        EXPECT_EQ(s.ask("getpixel", {8, 8}), (std::vector<double>{1, 1, 1, 1}));
        s.sendSymbol("beginstroke", "line");
        for (int i = 0; i < 1000; ++i)
            s.send("strokepoint", {i * 0.001, 0.5, 0});
    } // freed with the stroke open
    // There is no value to check after the free; reaching this line is the result.
    SUCCEED();
}

TEST_F(SketchTest, EndingAStrokeDrawsIt)
{
    Sketch s({16, 16});
    s.sendSymbol("beginstroke", "basic2d");
    s.sendSymbol("strokeparam", "scale", {0.5});
    s.sendSymbol("strokeparam", "color", {1, 0, 0, 1});
    s.send("strokepoint", {-1, 0});
    s.send("strokepoint", {1, 0});
    s.send("endstroke");
    // On a 16-pixel side, row 8 has its centre at world y 1 - 8.5 / 8, about -0.06, inside a
    // ribbon drawn along y = 0. Row 1 lies at about 0.81, beyond its reach.
    EXPECT_EQ(s.ask("getpixel", {8, 8}), (std::vector<double>{1, 0, 0, 1})) << "the ribbon's middle";
    EXPECT_EQ(s.ask("getpixel", {8, 1}), (std::vector<double>{1, 1, 1, 1})) << "above its half width";
}

/* Two sketches on two threads at once, and one sketch driven by one thread, then another. */
TEST_F(SketchTest, SketchesAreDrivenFromAnyThreadOneAtATime)
{
    // Runs on a worker thread or on the test's own. It makes no checks itself but copies the
    // answer into a vector that belongs to this one call, to be compared once the thread has been
    // joined.
    auto drive = [](t_sketch *x, double red, std::vector<double> *seen) {
        // Each round mixes a write to memory, a stroke drawn by OpenGL and a request for the
        // image, so both directions of the synchronisation are used again and again.
        for (int round = 0; round < 20; ++round) {
            std::vector<t_atom> a = zovtest::atoms({2, 2, red, 0, 1 - red, 1});
            object_method_typed(x, gensym("setpixel"), 6, a.data(), nullptr);
            std::vector<t_atom> b(1);
            atom_setsym(&b[0], gensym("basic2d"));
            object_method_typed(x, gensym("beginstroke"), 1, b.data(), nullptr);
            std::vector<t_atom> p = zovtest::atoms({-0.5, 0.5});
            object_method_typed(x, gensym("strokepoint"), 2, p.data(), nullptr);
            p = zovtest::atoms({0.5, 0.5});
            object_method_typed(x, gensym("strokepoint"), 2, p.data(), nullptr);
            object_method_typed(x, gensym("endstroke"), 0, nullptr, nullptr);
            object_method(x, gensym("getoffscreen"));
        }
        t_atom rv;
        std::vector<t_atom> q = zovtest::atoms({2, 2});
        object_method_typed(x, gensym("getpixel"), 2, q.data(), &rv);
        long ac = 0;
        t_atom *av = nullptr;
        // The answer is an array object that the caller must free, so the numbers are copied out
        // before object_free.
        auto *array = static_cast<t_atomarray *>(atom_getobj(&rv));
        atomarray_getatoms(array, &ac, &av);
        for (long i = 0; i < ac; ++i)
            seen->push_back(atom_getfloat(av + i));
        object_free(array);
    };
    Sketch one({16, 16}), two({16, 16});
    std::vector<double> a, b, c;
    // Red 1 and red 0 give the sketches opposite colours, so drawing that landed in the wrong one
    // would show in the comparison.
    std::thread first(drive, one.x, 1.0, &a), second(drive, two.x, 0.0, &b);
    first.join();
    second.join();
    EXPECT_EQ(a, (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(b, (std::vector<double>{0, 0, 1, 1}));
    // An OpenGL context can be current on only one thread at a time, so this works only if the
    // finished worker no longer holds it.
    drive(one.x, 0.0, &c);
    EXPECT_EQ(c, (std::vector<double>{0, 0, 1, 1})) << "the same sketch, now from this thread";
}

} // namespace

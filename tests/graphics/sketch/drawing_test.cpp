/* The sketch's drawing commands: the argument readers and primitive names, the pen, the
   shapes' vertices read back through OpenGL's feedback mode, text and the pen after it, and
   copying pixels between supersampled sketches. */
#include <gtest/gtest.h>

#include "graphics/sketch/sketchdrawing.h"

#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "kernel/symbols.h"
#include "sketchtest.h"

namespace {

using zovtest::Sketch;
using DrawingTest = zovtest::OpenGLTest;

using Point = std::array<float, 2>;

/* What one command drew, as OpenGL's feedback mode reports it: the primitives' window
   coordinates, with one unit one pixel and the origin at the bottom-left corner. */
struct Drawn {
    // A polygon holds all its corners, a line its two ends and a point a single entry, in the
    // order they were drawn. Depth is dropped.
    std::vector<std::vector<Point>> polygons, lines, points;
};

/* A 64 x 64 sketch without supersampling whose projection maps units to pixels. */
struct FeedbackSketch : Sketch {
    FeedbackSketch() : Sketch({64, 64})
    {
        set("fsaa", {0});
        // The raw OpenGL calls below act on whichever context is current on this thread, so the
        // sketch's own must be made current first.
        send("setcontext");
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 64 units over a 64-pixel viewport make one unit one pixel. The wide depth range keeps
        // the shapes from being clipped in front or behind, which would add or remove vertices.
        glOrtho(0, 64, 0, 64, -1000, 1000);
        // The modelview matrix is left selected and at identity, so that only a shape's own moves
        // and turns affect its vertices.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    /* Sends the command with feedback on and parses what came back. */
    Drawn capture(const char *message, std::initializer_list<double> args = {}) const
    {
        // A line takes 7 floats, a token and two vertices of three, so the largest outline here,
        // 4,096 segments, needs 28,672 of the 1,048,576.
        std::vector<GLfloat> buffer(1 << 20);
        send("setcontext");
        // OpenGL wants the buffer named before feedback mode is entered. GL_3D reports x, y and z
        // for each vertex, which is why the parser moves in steps of 3.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        send(message, args);
        // Feedback mode belongs to one context, so the sketch's is made current again in case the
        // command left another one behind.
        send("setcontext");
        // Leaving feedback mode returns how many floats were written, or a negative number if they
        // did not fit; the loop below then does not run and the result is empty.
        const GLint n = glRenderMode(GL_RENDER);
        EXPECT_GE(n, 0) << "the feedback buffer overflowed";
        Drawn d;
        // Reads one vertex and moves the index past it, so the calls must be made in the order of
        // the data.
        auto vertex = [&](GLint &i) {
            Point p{buffer[i], buffer[i + 1]};
            i += 3;
            return p;
        };
        for (GLint i = 0; i < n;) {
            const auto token = static_cast<GLint>(buffer[i++]);
            if (token == GL_POLYGON_TOKEN) {
                // A polygon's token is followed by its corner count, then by the corners.
                const auto count = static_cast<GLint>(buffer[i++]);
                std::vector<Point> polygon;
                for (GLint k = 0; k < count; ++k)
                    polygon.push_back(vertex(i));
                d.polygons.push_back(polygon);
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                // OpenGL marks a segment that restarts the stipple pattern with the reset token;
                // both tokens carry the same two vertices, start first.
                Point a = vertex(i);
                d.lines.push_back({a, vertex(i)});
            } else if (token == GL_POINT_TOKEN) {
                d.points.push_back({vertex(i)});
            } else if (token == GL_PASS_THROUGH_TOKEN) {
                // A pass-through token carries a single value, not a vertex.
                ++i;
            } else {
                i += 3; // bitmap and pixel tokens carry one vertex
            }
        }
        return d;
    }
};

// Window coordinates come back as floats that have gone through the matrices, so they are compared
// within a thousandth of a pixel.
bool near(const Point &p, float x, float y) { return std::fabs(p[0] - x) < 1e-3f && std::fabs(p[1] - y) < 1e-3f; }

TEST(SketchReaders, PointsTakeWhatIsThereAndZeroForTheRest)
{
    std::vector<t_atom> a = zovtest::atoms({1, 2.5, 3});
    atom_setsym(&a[2], gensym("4.5"));
    // The nines show which entries were written: an entry merely skipped would stay 9 instead of
    // becoming 0.
    float r[4] = {9, 9, 9, 9};
    // The arguments after the target are the first atom to read and the count of atoms: from 0
    // three are there and the fourth coordinate becomes 0.
    point_4d_atom_read(r, 0, 3, a.data());
    EXPECT_TRUE(r[0] == 1 && r[1] == 2.5f && r[2] == 4.5f && r[3] == 0) << "a symbol is read as its number";
    point_3d_atom_read(r, 2, 3, a.data());
    EXPECT_TRUE(r[0] == 4.5f && r[1] == 0 && r[2] == 0);
    // The start lies past the count, so the null atom pointer must not be followed.
    point_2d_atom_read(r, 5, 3, nullptr);
    EXPECT_TRUE(r[0] == 0 && r[1] == 0);
}

TEST(SketchReaders, PrimitiveNamesDifferWhereTheListsDo)
{
    // Two lookups share these words: begin is what glprim_from_sym answers, shape what
    // shapePrimFromSymbol answers. They part at triangle_strip and triangle_fan, which become quad
    // strips for shapes, and at unknown or empty words, which fall back to lines in one and to
    // quad strips in the other.
    struct Case {
        const char *word;
        GLenum begin, shape;
    };
    for (const Case &c : {Case{"points", GL_POINTS, GL_POINTS}, Case{"lines", GL_LINES, GL_LINES},
                          Case{"line_loop", GL_LINE_LOOP, GL_LINE_LOOP}, Case{"line_strip", GL_LINE_STRIP, GL_LINE_STRIP},
                          Case{"triangles", GL_TRIANGLES, GL_TRIANGLES},
                          Case{"tri_strip", GL_TRIANGLE_STRIP, GL_TRIANGLE_STRIP},
                          Case{"tri_grid", GL_TRIANGLE_STRIP, GL_TRIANGLE_STRIP},
                          Case{"triangle_strip", GL_TRIANGLE_STRIP, GL_QUAD_STRIP},
                          Case{"tri_fan", GL_TRIANGLE_FAN, GL_TRIANGLE_FAN},
                          Case{"triangle_fan", GL_TRIANGLE_FAN, GL_QUAD_STRIP}, Case{"quads", GL_QUADS, GL_QUADS},
                          Case{"quad_strip", GL_QUAD_STRIP, GL_QUAD_STRIP}, Case{"quad_grid", GL_QUAD_STRIP, GL_QUAD_STRIP},
                          Case{"polygon", GL_POLYGON, GL_POLYGON}, Case{"hexagon", GL_LINES, GL_QUAD_STRIP},
                          Case{"", GL_LINES, GL_QUAD_STRIP}}) {
        EXPECT_EQ(glprim_from_sym(gensym(c.word)), c.begin) << c.word;
        EXPECT_EQ(zov::sketch::shapePrimFromSymbol(gensym(c.word)), c.shape) << c.word;
    }
    // Starts at a value other than the expected one, so that a call that wrote nothing would be
    // noticed.
    GLenum prim = GL_POINTS;
    glprim_atom_read(&prim, 3, 0, nullptr);
    EXPECT_EQ(prim, static_cast<GLenum>(GL_LINES)) << "no atoms: the empty symbol";
}

TEST_F(DrawingTest, SettingsTakeTheirDefaultsAndLimits)
{
    Sketch s;
    struct Slices {
        std::initializer_list<double> args;
        std::array<t_atom_long, 4> slices;
    };
    // A single value fills all four places. With two or three, the places left over take the first
    // value, so 8 16 gives 8 16 8 8. A fifth value is ignored, and no values give zeros.
    for (const Slices &c : {Slices{{8}, {8, 8, 8, 8}}, Slices{{8, 16}, {8, 16, 8, 8}}, Slices{{8, 16, 32}, {8, 16, 32, 8}},
                            Slices{{1, 2, 3, 4, 5}, {1, 2, 3, 4}}, Slices{{}, {0, 0, 0, 0}}}) {
        s.send("shapeslice", c.args);
        EXPECT_EQ((std::array<t_atom_long, 4>{s.x->shapeslice[0], s.x->shapeslice[1], s.x->shapeslice[2],
                                              s.x->shapeslice[3]}),
                  c.slices);
    }
    // Sizes below 1 are raised to 1.
    s.send("fontsize", {0.5});
    EXPECT_EQ(s.x->fontsize, 1.0f);
    s.sendSymbol("font", "Lato");
    EXPECT_EQ(s.x->font, gensym("Lato"));
    // Without a name the font goes back to its default.
    s.send("font");
    EXPECT_EQ(s.x->font, gensym("Geneva"));
    s.sendSymbol("textalign", "right");
    EXPECT_EQ(s.x->textalign[0], gensym("right"));
    EXPECT_EQ(s.x->textalign[1], gensym("bottom")) << "the absent half is kept";
    // Goes through the shapes' list of names, where triangle_strip means a quad strip.
    s.sendSymbol("shapeprim", "triangle_strip");
    EXPECT_EQ(s.x->shapeprim, GL_QUAD_STRIP);
}

TEST_F(DrawingTest, ThePenMovesAsEachCommandSays)
{
    FeedbackSketch s;
    // moveto sets all three coordinates and takes the absent ones as 0; move adds to them, so
    // without numbers it changes nothing.
    s.send("moveto", {1});
    EXPECT_TRUE(s.x->pen[0] == 1 && s.x->pen[1] == 0 && s.x->pen[2] == 0);
    s.send("move");
    EXPECT_TRUE(s.x->pen[0] == 1 && s.x->pen[1] == 0);
    s.send("moveto", {2, 0, 0});
    // line is relative to the pen: from 2 by 1 to 3. The lineto after it takes its 1 as a position
    // and draws back from 3 to 1.
    Drawn d = s.capture("line", {1, 0, 0});
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_TRUE(near(d.lines[0][0], 2, 0) && near(d.lines[0][1], 3, 0));
    EXPECT_EQ(s.x->pen[0], 3);
    d = s.capture("lineto", {1, 0, 0});
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_TRUE(near(d.lines[0][0], 3, 0) && near(d.lines[0][1], 1, 0));
    d = s.capture("linesegment", {10, 20, 0});
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_TRUE(near(d.lines[0][0], 10, 20) && near(d.lines[0][1], 0, 0)) << "the second point defaults to 0";
    d = s.capture("point", {5, 6});
    ASSERT_EQ(d.points.size(), 1u);
    EXPECT_TRUE(near(d.points[0][0], 5, 6) && s.x->pen[1] == 6);
    s.send("moveto", {30, 30});
    s.capture("circle", {4});
    EXPECT_TRUE(s.x->pen[0] == 30 && s.x->pen[1] == 30) << "shapes do not move the pen";
}

TEST_F(DrawingTest, QuadrilateralsAndTrianglesCarryTheirNormals)
{
    FeedbackSketch s;
    Drawn d = s.capture("quad", {10, 10, 0, 20, 10, 0, 20, 20, 0, 10, 20, 0});
    // How many polygons a quad is reported as is left open, since OpenGL may split it into
    // triangles.
    ASSERT_FALSE(d.polygons.empty());
    GLfloat n[4];
    // glGetFloatv answers for the current context, so the sketch's must be current before its
    // normal is read.
    s.send("setcontext");
    glGetFloatv(GL_CURRENT_NORMAL, n);
    EXPECT_TRUE(n[0] == 0 && n[1] == 0 && n[2] == 1);
    // The pen ends at the last corner given, 10 20.
    EXPECT_EQ(s.x->pen[0], 10);
    EXPECT_EQ(s.x->pen[1], 20);
    // The edges (0, 10) and (10, 0) have the cross product 0 x 0 - 10 x 10 = -100 along z, which
    // normalises to -1.
    s.capture("tri", {0, 0, 0, 0, 10, 0, 10, 0, 0}); // clockwise: the normal points away
    s.send("setcontext");
    glGetFloatv(GL_CURRENT_NORMAL, n);
    EXPECT_TRUE(n[0] == 0 && n[1] == 0 && n[2] == -1);
    d = s.capture("framequad", {10, 10, 0, 20, 10, 0, 20, 20, 0, 10, 20, 0});
    EXPECT_EQ(d.lines.size(), 4u) << "a closed outline";
    EXPECT_TRUE(d.polygons.empty());
}

TEST_F(DrawingTest, CirclesEmitTheirCentreAndEveryStep)
{
    FeedbackSketch s;
    s.send("moveto", {32, 32});
    s.send("shapeslice", {4});
    // Four slices are steps of 90 degrees at radius 2 about 32 32. The first point is repeated at
    // the end because the circle is closed by a fifth vertex.
    const Point rim[5] = {{34, 32}, {32, 34}, {30, 32}, {32, 30}, {34, 32}};
    Drawn d = s.capture("circle", {2});
    ASSERT_EQ(d.polygons.size(), 4u) << "a fan of four triangles";
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(d.polygons[i].size(), 3u);
        EXPECT_TRUE(near(d.polygons[i][0], 32, 32));
        EXPECT_TRUE(near(d.polygons[i][1], rim[i][0], rim[i][1])) << i;
        EXPECT_TRUE(near(d.polygons[i][2], rim[i + 1][0], rim[i + 1][1])) << i;
    }
    // The radii are 2 and 1, and the arc runs from 0 to 180 degrees. The slices divide the arc,
    // not the full turn, so each is 45 degrees and the second segment starts at y = 32 + sin 45 =
    // 32.71.
    d = s.capture("frameellipse", {2, 1, 0, 180});
    ASSERT_EQ(d.lines.size(), 4u);
    EXPECT_TRUE(near(d.lines[0][0], 34, 32));
    EXPECT_TRUE(near(d.lines[3][1], 30, 32)) << "half an ellipse ends at 180 degrees";
    EXPECT_NEAR(d.lines[1][0][1], 32 + std::sin(M_PI / 4), 1e-4) << "radius y 1";

    s.send("shapeslice", {0});
    d = s.capture("framecircle", {2});
    EXPECT_TRUE(d.lines.empty()) << "one vertex: no segment, and no division by 0";
    s.send("shapeslice", {100000});
    d = s.capture("framecircle", {2});
    EXPECT_EQ(d.lines.size(), 4096u) << "slices beyond 4,096 are taken as 4,096";
}

TEST_F(DrawingTest, CubesHaveHalfTheirSlicesAFaceSide)
{
    FeedbackSketch s;
    s.send("moveto", {32, 32});
    // Measures how many polygons one quad is reported as, so that the count below holds whether or
    // not quads are split.
    const size_t perQuad = s.capture("quad", {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}).polygons.size();
    ASSERT_GE(perQuad, 1u);
    // The quad moved the pen to its last corner, so it is put back before the cube is drawn about
    // it.
    s.send("moveto", {32, 32});
    // A side gets slices / 2 quads in whole numbers: 1 gives none, and 40 gives 20, so six faces
    // have 6 x 20 x 20 = 2,400.
    s.send("shapeslice", {1});
    EXPECT_TRUE(s.capture("cube", {10}).polygons.empty()) << "1 / 2 is 0";
    s.send("shapeslice", {40});
    const Drawn d = s.capture("cube", {10});
    EXPECT_EQ(d.polygons.size(), 6 * 20 * 20 * perQuad);
    float lo = 1e9f, hi = -1e9f;
    for (const auto &p : d.polygons)
        for (const Point &v : p) {
            lo = std::min(lo, v[0]);
            hi = std::max(hi, v[0]);
        }
    // The size is half a side: 32 - 10 = 22 and 32 + 10 = 42.
    EXPECT_FLOAT_EQ(lo, 22);
    EXPECT_FLOAT_EQ(hi, 42) << "from -sx to sx about the pen";
}

TEST_F(DrawingTest, ShapesStayWithinTheirSizes)
{
    struct Case {
        const char *shape;
        std::initializer_list<double> args;
        float halfWidth, halfHeight;
    };
    // The expected extents are those of the outline seen along z. The torus reaches 8 + 2 = 10.
    // The cylinder is seen end on, so its larger radius, 7, counts in both directions and its
    // length does not show.
    const Case cases[] = {
        {"roundedplane", {5, 1, 2}, 1, 2}, // the radius is clamped to the half width
        {"plane", {3, 2, 5, 4}, 5, 4},
        {"sphere", {6}, 6, 6},
        {"torus", {8, 2}, 10, 10},
        {"cylinder", {3, 7, 5}, 7, 7},
    };
    for (const Case &c : cases) {
        // A new sketch for each shape keeps settings and pen from carrying over.
        FeedbackSketch s;
        s.send("moveto", {32, 32});
        // Twelve steps of 30 degrees put vertices exactly at 0 and 90 degrees, so round shapes
        // reach their full width and height. A count not divisible by 4 would fall short of the
        // top.
        s.send("shapeslice", {12, 12});
        const Drawn d = s.capture(c.shape, c.args);
        ASSERT_FALSE(d.polygons.empty()) << c.shape;
        float right = -1e9f, top = -1e9f;
        for (const auto &p : d.polygons)
            for (const Point &v : p) {
                // This check is needed because std::max(right, NaN) returns right: a NaN vertex
                // would otherwise go unnoticed.
                ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1])) << c.shape;
                right = std::max(right, v[0] - 32);
                top = std::max(top, v[1] - 32);
            }
        EXPECT_NEAR(right, c.halfWidth, 1e-3) << c.shape;
        EXPECT_NEAR(top, c.halfHeight, 1e-3) << c.shape;
    }
}

TEST_F(DrawingTest, ShapesTurnByTheirOrientation)
{
    FeedbackSketch s;
    s.send("moveto", {32, 32});
    s.send("shapeslice", {4});
    s.send("shapeorient", {0, 0, 90});
    // A quarter arc from 0 to 90 degrees, turned by another 90 about z: its start moves from (34,
    // 32) to (32, 34) and its end from (32, 34) to (30, 32).
    const Drawn d = s.capture("framecircle", {2, 0, 90});
    ASSERT_EQ(d.lines.size(), 4u);
    EXPECT_TRUE(near(d.lines[0][0], 32, 34)) << "0 degrees now points up";
    EXPECT_TRUE(near(d.lines[3][1], 30, 32));
}

TEST_F(DrawingTest, TextAdvancesThePenOnlyWhenLeftAligned)
{
    Sketch s({80, 40});
    s.set("fsaa", {0});
    s.send("glcolor", {0, 0, 0});
    s.send("fontsize", {14});
    s.send("moveto", {-1.5, 0});
    const float start = s.x->pen[0];
    s.sendSymbol("text", "Hello");
    EXPECT_GT(s.x->pen[0], start + 0.3f) << "left-aligned text moves the pen to its end";
    // gettextinfo answers with an atomarray, which the lambda copies into plain numbers and then
    // frees.
    const std::vector<double> info = [&] {
        std::vector<t_atom> a(1);
        atom_setsym(&a[0], gensym("Hello"));
        t_atom rv;
        atom_setlong(&rv, 0);
        object_method_typed(s.x, gensym("gettextinfo"), 1, a.data(), &rv);
        std::vector<double> out;
        long ac = 0;
        t_atom *av = nullptr;
        auto *array = static_cast<t_atomarray *>(atom_getobj(&rv));
        if (array && atomarray_getatoms(array, &ac, &av) == 0)
            for (long i = 0; i < ac; ++i)
                out.push_back(static_cast<double>(atom_getlong(av + i)));
        object_free(array);
        return out;
    }();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_GT(info[0], 20);
    bool inked = false;
    // The text is black on a light ground, so the first pixel whose red is below 0.5 proves that
    // it was drawn, and both loops stop there.
    for (int x = 0; x < 40 && !inked; ++x)
        for (int y = 8; y < 22 && !inked; ++y)
            inked = s.ask("getpixel", {static_cast<double>(x), static_cast<double>(y)})[0] < 0.5;
    EXPECT_TRUE(inked) << "the text is in the pixels";
    for (const char *align : {"right", "center"}) {
        s.sendSymbol("textalign", align);
        // The pen goes back to the same place for each alignment, so any advance would show
        // against the value read just after.
        s.send("moveto", {0, 0});
        const float before = s.x->pen[0];
        s.sendSymbol("text", "Hello");
        EXPECT_NEAR(s.x->pen[0], before, 0.06f) << align << " text leaves the pen";
    }
}

TEST_F(DrawingTest, CopyingBetweenSupersampledSketchesDoublesTheNumbers)
{
    Sketch from({32, 32}), to({32, 32});
    ASSERT_TRUE(zov::sketch::supersampledSketch(from.x) && zov::sketch::supersampledSketch(to.x));
    // The pixels are filled directly in memory, so the sketch is told before the access and, with
    // memoryWritten, after it; the copy below has to see the new pattern.
    zov::sketch::beforeCpuAccess(from.x->context);
    zovtest::fillPattern(from.x->native);
    zov::sketch::memoryWritten(from.x->context);
    {
        std::vector<t_atom> a(1);
        // With blending on, the pattern's alpha would mix it with the white target and the exact
        // comparisons would fail.
        atom_setsym(&a[0], gensym("blend"));
        object_method_typed(to.x, gensym("gldisable"), 1, a.data(), nullptr);
    }
    // The first atom only keeps a place for the source sketch, set on the next line. Then come the
    // target corner 1 2, the source corner 3 4 and the size 5 6.
    std::vector<t_atom> a = zovtest::atoms({0, 1, 2, 3, 4, 5, 6});
    atom_setobj(&a[0], &from.x->ob);
    object_method_typed(to.x, gensym("copypixels"), 7, a.data(), nullptr);
    zov::sketch::beforeCpuAccess(to.x->context);
    EXPECT_EQ(zovtest::pixel(to.x->native, 2, 4), zovtest::patternAt(6, 8)) << "1 2 3 4 became 2 4 6 8";
    // The doubled block is 10 x 12 pixels from (2, 4), so its last pixel is (11, 15), taken from
    // (6 + 9, 8 + 11) = (15, 19). The two checks after it look at the first column and the first
    // row beyond the block.
    EXPECT_EQ(zovtest::pixel(to.x->native, 11, 15), zovtest::patternAt(15, 19)) << "5 6 became 10 12";
    EXPECT_EQ(zovtest::pixel(to.x->native, 12, 4), (zovtest::Bgra{255, 255, 255, 255})) << "outside: untouched";
    EXPECT_EQ(zovtest::pixel(to.x->native, 2, 16), (zovtest::Bgra{255, 255, 255, 255}));

    // The first argument is a symbol where a sketch is expected; the call has to return without
    // using it as an object.
    std::vector<t_atom> bad = zovtest::atoms({0, 0});
    atom_setsym(&bad[0], gensym("sketch"));
    object_method_typed(to.x, gensym("copypixels"), 2, bad.data(), nullptr); // not an object: nothing
}

TEST_F(DrawingTest, TwoThreadsDrawIntoTwoSketchesAtOnce)
{
    /* Each thread clears its sketch to its colour, then draws shapes, text and a primitive of
       its own in black; the pictures must not mix. */
    auto drive = [](t_sketch *x, double red, std::vector<double> *corner, std::vector<double> *centre) {
        // The threads only send messages and collect numbers; the pictures are checked on the main
        // thread after both have ended.
        auto send = [x](const char *message, std::initializer_list<double> args) {
            std::vector<t_atom> a = zovtest::atoms(args);
            object_method_typed(x, gensym(message), static_cast<long>(a.size()), a.data(), nullptr);
        };
        auto word = [x](const char *message, const char *w) {
            t_atom a;
            atom_setsym(&a, gensym(w));
            object_method_typed(x, gensym(message), 1, &a, nullptr);
        };
        // Repeating the drawing makes it likelier that the two threads overlap.
        for (int round = 0; round < 10; ++round) {
            // A red of 1 clears to red and a red of 0 to blue, so a pixel from the other sketch
            // would be recognised.
            send("glclearcolor", {red, 0, 1 - red, 1});
            send("glclear", {});
            send("glcolor", {0, 0, 0});
            send("shapeslice", {12, 6});
            send("moveto", {0, 0});
            send("sphere", {0.3});
            send("torus", {0.2, 0.05});
            // The primitive stays open over several messages, during which the other thread may be
            // drawing into its own sketch.
            word("glbegin", "lines");
            send("glvertex", {-0.1, 0});
            send("glvertex", {0.1, 0});
            send("glend", {});
            send("moveto", {0.5, 0.5});
            word("text", "ab");
        }
        // The corner lies clear of every shape and shows the clear colour; the centre lies under
        // the black sphere.
        const struct {
            double x, y;
            std::vector<double> *out;
        } probes[] = {{0, 31, corner}, {16, 16, centre}};
        for (const auto &probe : probes) {
            std::vector<double> *out = probe.out;
            std::vector<t_atom> q = zovtest::atoms({probe.x, probe.y});
            t_atom rv;
            atom_setlong(&rv, 0);
            object_method_typed(x, gensym("getpixel"), 2, q.data(), &rv);
            long ac = 0;
            t_atom *av = nullptr;
            auto *array = static_cast<t_atomarray *>(atom_getobj(&rv));
            if (array && atomarray_getatoms(array, &ac, &av) == 0)
                for (long i = 0; i < ac; ++i)
                    out->push_back(atom_getfloat(av + i));
            object_free(array);
        }
    };
    Sketch one({32, 32}), two({32, 32});
    // Each thread fills vectors of its own, so no lock is needed.
    std::vector<double> cornerOne, centreOne, cornerTwo, centreTwo;
    std::thread first(drive, one.x, 1.0, &cornerOne, &centreOne), second(drive, two.x, 0.0, &cornerTwo, &centreTwo);
    // Both joins come before the vectors are read and before the sketches, which the threads use
    // through bare pointers, go out of scope.
    first.join();
    second.join();
    EXPECT_EQ(cornerOne, (std::vector<double>{1, 0, 0, 1}));
    EXPECT_EQ(cornerTwo, (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(centreOne, (std::vector<double>{0, 0, 0, 1})) << "the sphere";
    EXPECT_EQ(centreTwo, (std::vector<double>{0, 0, 0, 1}));
}

} // namespace

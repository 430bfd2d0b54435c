/* The script drawing object: the table's dispatch and its errors, the number rule, relative
   coordinates, the weakly held context of a bound object, the answers, and the same figures
   drawn by messages and by cairo. */
#include <cmath>
#include <functional>
#include <limits>

#include "graphics/graphicsinternal.h"
#include "scripttest.h"
#include "zov/registration.h"

namespace {

using zovtest::Arg;
using zovtest::Script;
using zovtest::ScriptTest;

TEST_F(ScriptTest, CreationArgumentsGiveTheSurfaceSize)
{
    struct Case {
        std::initializer_list<Arg> args;
        int width, height;
    };
    // Each size is cut to a whole number and raised to at least 1, so {0, -5} gives 1 by 1 and
    // 12.7 gives 12. A single number serves for both sides, and no arguments at all give 64 by 64.
    for (const Case &c : {Case{{0, -5}, 1, 1}, Case{{30}, 30, 30}, Case{{}, 64, 64}, Case{{12.7, 3}, 12, 3}}) {
        Script s(c.args);
        ASSERT_NE(s.x, nullptr);
        ASSERT_NE(s.x->jgraphics, nullptr);
        EXPECT_EQ(s.image().getWidth(), c.width);
        EXPECT_EQ(s.image().getHeight(), c.height);
        EXPECT_EQ(object_attr_getlong(s.x, gensym("autosketch")), 1);
        EXPECT_EQ(object_attr_getlong(s.x, gensym("autopaint")), 0);
    }
    // The object is still made when its surface is refused, so it remains a valid target for
    // messages; drawing then reports the absent context.
    Script huge({20000, 10});
    EXPECT_EQ(huge.x->surface, nullptr) << "beyond the surface limit nothing is made";
    huge.send("stroke");
    // Reading the console texts also empties them. A single line here therefore shows that no
    // creation above, the refused one included, posted anything.
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"mgraphics: no jgraphics context"});
}

TEST_F(ScriptTest, TooFewNumbersDrawNothingAndSayWhich)
{
    Script s({20, 20});
    // With autofill on, an accepted rectangle leaves ink without a fill message, so an empty
    // surface after the short call means the shape was refused and is not merely waiting as a
    // path.
    object_attr_setlong(s.x, gensym("autofill"), 1);
    s.send("rectangle", {0, 0, 10});
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"mgraphics: not enough arguments for rectangle"});
    EXPECT_TRUE(s.ink(0).isEmpty());
    s.send("rectangle", {0, 0, 10, 10, 99}); // extra atoms are ignored
    EXPECT_EQ(s.ink(), juce::Rectangle<int>(0, 0, 10, 10));
}

TEST_F(ScriptTest, NumberRuleReadsOddValuesAsZero)
{
    struct Case {
        Arg atom;
        double expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Being finite is not enough: 1e308 fits in a double yet reads as 0, while 8e307 passes. The
    // small end has a limit too, with 2^-1022, the smallest normal double, read as 0 and 2^-1020
    // kept. Text is parsed when it holds a number.
    for (const Case &c : {Case{1.5, 1.5}, Case{7, 7}, Case{"3.5", 3.5}, Case{"abc", 0}, Case{nan, 0}, Case{inf, 0},
                          Case{-inf, 0}, Case{1e308, 0}, Case{-1e308, 0}, Case{8e307, 8e307},
                          Case{std::ldexp(1.0, -1022), 0}, Case{std::ldexp(1.0, -1020), std::ldexp(1.0, -1020)},
                          Case{static_cast<void *>(nullptr), 0}})
        EXPECT_EQ(mgraphics_double_from_atom(&c.atom.atom), c.expected);
    // Called only to empty the console; whatever the odd atoms posted is not judged by this test.
    zovtest::consoleTexts();
}

TEST_F(ScriptTest, RelativeCoordinatesConvertEachKindOfNumber)
{
    struct Case {
        const char *what;
        int width, height;
        std::function<void(const Script &)> draw;
        double x, y; // the current point in pixels
    };
    // The origin is the centre, y points up, and half the height is the unit on both axes. At 200
    // by 100 the unit is 50 pixels, so (-2, 1) lands at 100 - 2 * 50 = 0 and 50 - 1 * 50 = 0.
    // Distances, as in rel_line_to, are scaled and have y flipped but are not moved to the centre:
    // {1, 1} at 100 by 100 is +50, -50.
    const Case cases[] = {
        {"move_to the centre", 200, 100, [](const Script &s) { s.send("move_to", {0, 0}); }, 100, 50},
        {"line_to the top-left corner", 200, 100,
         [](const Script &s) {
             s.send("move_to", {0, 0});
             s.send("line_to", {-2, 1});
         },
         0, 0},
        {"rel_line_to up and right", 100, 100,
         [](const Script &s) {
             s.send("move_to", {0, 0});
             s.send("rel_line_to", {1, 1});
         },
         100, 0},
        {"translate keeps y's sign", 100, 100,
         [](const Script &s) {
             s.send("translate", {1, 1});
             s.send("move_to", {-1, 1}); // the top-left corner, moved by the translation
         },
         50, 50},
        {"curve_to converts every pair", 100, 100,
         [](const Script &s) {
             s.send("move_to", {0, 0});
             s.send("curve_to", {0, 0, 0, 0, 1, -1});
         },
         100, 100},
    };
    for (const Case &c : cases) {
        Script s({c.width, c.height});
        object_attr_setlong(s.x, gensym("relative_coords"), 1);
        c.draw(s);
        double x = -1, y = -1;
        jgraphics_get_current_point(s.x->jgraphics, &x, &y);
        // The current point comes back in user space. Without this step the translate case would
        // read (0, 0), since its move of (50, 50) lives only in the matrix.
        jgraphics_user_to_device(s.x->jgraphics, &x, &y);
        EXPECT_NEAR(x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(y, c.y, 1e-9) << c.what;
    }
    Script s({200, 100});
    object_attr_setlong(s.x, gensym("relative_coords"), 1);
    // In pixels this is (125, 62.5). Those values and the way back are exact in binary, so the
    // answer can be compared without a tolerance.
    s.send("move_to", {0.5, -0.25});
    EXPECT_EQ(s.send("get_current_point").numbers(), (std::vector<double>{0.5, -0.25})) << "answered back";
}

TEST_F(ScriptTest, RelativeShapesLandWhereThePixelsSay)
{
    Script rect({200, 100});
    object_attr_setlong(rect.x, gensym("relative_coords"), 1);
    object_attr_setlong(rect.x, gensym("autofill"), 1);
    // The corner is converted as a point, to 100 - 50 = 50 and 50 - 50 = 0, but width and height
    // are only scaled by 50. Flipping the height like a y coordinate would turn the rectangle
    // upwards, off the surface.
    rect.send("rectangle", {-1, 1, 1, 1});
    EXPECT_EQ(rect.ink(), juce::Rectangle<int>(50, 0, 50, 50));

    Script arc({100, 100});
    object_attr_setlong(arc.x, gensym("relative_coords"), 1);
    arc.send("arc", {0, 0, 0.5, 0, 2 * 3.14159265358979});
    arc.send("fill");
    EXPECT_EQ(arc.ink(), juce::Rectangle<int>(25, 25, 50, 50)) << "centre (50, 50), radius 25";

    Script matrix({100, 100});
    object_attr_setlong(matrix.x, gensym("relative_coords"), 1);
    // Only the last two numbers, the translation, are scaled: 1 becomes 50 pixels with its sign
    // kept on both axes. The four others pass unchanged, and get_matrix undoes the scaling so that
    // the script reads back what it sent.
    matrix.send("transform", {1, 0, 0, 1, 1, 1});
    t_jmatrix m{};
    jgraphics_get_matrix(matrix.x->jgraphics, &m);
    EXPECT_EQ(m.x0, 50);
    EXPECT_EQ(m.y0, 50);
    EXPECT_EQ(matrix.send("get_matrix").numbers(), (std::vector<double>{1, 0, 0, 1, 1, 1}));
}

TEST_F(ScriptTest, AutofillFillsOnlyTheShapesMarkedForIt)
{
    Script s({40, 40});
    object_attr_setlong(s.x, gensym("autofill"), 1);
    s.send("move_to", {5, 5});
    s.send("arc", {20, 20, 10, 0, 6.3});
    EXPECT_TRUE(s.ink(0).isEmpty()) << "move_to and arc never fill";
    // The circle is still pending because nothing filled it; without this message the ellipse's
    // automatic fill would take it along.
    s.send("new_path");
    s.send("ellipse", {0, 0, 20, 20});
    EXPECT_FALSE(s.ink().isEmpty());
    // The point is the centre of the ellipse, so it could only be outside if the path had been
    // used up by the automatic fill.
    zovtest::Answer inside = s.send("in_fill", {10, 10});
    EXPECT_EQ(atom_getlong(&inside.atom), 0) << "the filled path is gone";
    object_attr_setlong(s.x, gensym("autofill"), 0);
    // The ellipse's ink has to go first, or the emptiness check below could not tell whether the
    // rectangle was filled.
    s.send("clear_surface");
    s.send("rectangle", {0, 0, 10, 10});
    EXPECT_TRUE(s.ink(0).isEmpty()) << "autofill off: the path is only made";
}

/* A figure drawn by messages to an offscreen object and by cairo. */
void compareWithCairo(const char *what, const std::function<void(const Script &)> &ours,
                      const std::function<void(cairo_t *)> &theirs)
{
    // A new object for each figure, so that no line style, transform or leftover path passes from
    // one comparison to the next. The figures must stay within 120 by 120.
    Script s({120, 120});
    ours(s);
    zovtest::expectSameMask(what, s.image(), theirs);
}

TEST_F(ScriptTest, MessagesDrawWhatCairoDraws)
{
    compareWithCairo(
        "a dashed, thick, square-capped polyline",
        [](const Script &s) {
            s.send("set_line_width", {6});
            s.send("set_line_cap", {"square"});
            // The message carries just the on and off lengths, 12 and 6; the pattern starts at the
            // beginning of the line, which is why cairo gets an offset of 0 below.
            s.send("set_dash", {12, 6});
            s.send("move_to", {10, 10});
            s.send("line_to", {110, 20});
            s.send("rel_line_to", {-40, 80});
            s.send("stroke");
        },
        [](cairo_t *cr) {
            cairo_set_line_width(cr, 6);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
            const double dashes[2] = {12, 6};
            cairo_set_dash(cr, dashes, 2, 0);
            cairo_move_to(cr, 10, 10);
            cairo_line_to(cr, 110, 20);
            cairo_rel_line_to(cr, -40, 80);
            cairo_stroke(cr);
        });
    compareWithCairo(
        "a curve closed and filled under a rotation and a scale",
        [](const Script &s) {
            // The order matters, as each new transform applies to the coordinates before the
            // earlier ones do. The start point (-30, 0) is first scaled to (-45, 0), then rotated
            // by 0.4 radians, then moved by (60, 60).
            s.send("translate", {60, 60});
            s.send("rotate", {0.4});
            s.send("scale", {1.5, 0.8});
            s.send("move_to", {-30, 0});
            s.send("curve_to", {-30, -40, 30, -40, 30, 0});
            // All three pairs are measured from the current point (30, 0), not from one another:
            // the controls are (30, 20) and (-30, 20), and the end is (-30, 0), where the figure
            // began.
            s.send("rel_curve_to", {0, 20, -60, 20, -60, 0});
            s.send("close_path");
            s.send("fill");
        },
        [](cairo_t *cr) {
            cairo_translate(cr, 60, 60);
            cairo_rotate(cr, 0.4);
            cairo_scale(cr, 1.5, 0.8);
            cairo_move_to(cr, -30, 0);
            cairo_curve_to(cr, -30, -40, 30, -40, 30, 0);
            cairo_rel_curve_to(cr, 0, 20, -60, 20, -60, 0);
            cairo_close_path(cr);
            cairo_fill(cr);
        });
    compareWithCairo(
        "a negative arc and a stroked arc, round joins",
        [](const Script &s) {
            s.send("set_line_join", {"round"});
            s.send("set_line_width", {8});
            // Going down from 1.0 to -2.0 sweeps 3 radians. The positive direction would run from
            // 1.0 up to about 4.28 and cover the rest of the circle instead.
            s.send("arc_negative", {60, 60, 40, 1.0, -2.0});
            // The path has to survive the stroke, because the next message fills the same arc; a
            // plain stroke would leave nothing to fill.
            s.send("stroke_preserve");
            s.send("fill_with_alpha", {1.0});
        },
        [](cairo_t *cr) {
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_width(cr, 8);
            cairo_arc_negative(cr, 60, 60, 40, 1.0, -2.0);
            cairo_stroke_preserve(cr);
            cairo_fill(cr);
        });
}

TEST_F(ScriptTest, LineStylesAnswerTheirWords)
{
    Script s;
    struct Case {
        const char *set, *word, *get, *answer;
    };
    // The order of the cases counts. Each unknown word follows a different style, square or round,
    // so the answers butt and miter show that such a word sets the default and does not leave the
    // old style standing.
    for (const Case &c : {Case{"set_line_cap", "round", "get_line_cap", "round"},
                          Case{"set_line_cap", "square", "get_line_cap", "square"},
                          Case{"set_line_cap", "wobbly", "get_line_cap", "butt"},
                          Case{"set_line_join", "bevel", "get_line_join", "bevel"},
                          Case{"set_line_join", "round", "get_line_join", "round"},
                          Case{"set_line_join", "wobbly", "get_line_join", "miter"}}) {
        s.send(c.set, {c.word});
        zovtest::Answer a = s.send(c.get);
        EXPECT_EQ(atom_getsym(&a.atom), gensym(c.answer)) << c.set << " " << c.word;
    }
    std::vector<t_atom> none;
    // Queries hand their answer back through the result atom, so a caller that passes none gets
    // -1.
    EXPECT_EQ(object_method_typed(s.x, gensym("get_line_cap"), 0, none.data(), nullptr), -1)
        << "no result atom";
}

TEST_F(ScriptTest, DashesOfZeroLengthMeanNone)
{
    Script dashed({100, 10});
    dashed.send("set_dash", {4, 0});
    dashed.send("set_line_width", {4});
    dashed.send("move_to", {0, 5});
    dashed.send("line_to", {100, 5});
    dashed.send("stroke");
    Script plain({100, 10});
    // A real dash pattern comes first so that {0, 0} has something to remove. Were it ignored, the
    // gap from 4 to 8 would leave x = 7 bare.
    plain.send("set_dash", {4, 4});
    plain.send("set_dash", {0, 0});
    plain.send("set_line_width", {4});
    plain.send("move_to", {0, 5});
    plain.send("line_to", {100, 5});
    plain.send("stroke");
    // Steps of 7 against the 8 pixel period of {4, 4} reach every phase of the pattern, so a
    // surviving gap could not fall between the samples.
    for (int x = 0; x < 100; x += 7) {
        EXPECT_GT(plain.alpha(x, 5), 200) << "undashed at " << x;
        EXPECT_GT(dashed.alpha(x, 5), 200) << "4 on, 0 off is solid at " << x;
    }
}

/* A box and image stand-in: a class with a "paint" method that fills the paint's context,
   and "get_image_surface" answering its surface. */
struct PaintedBox {
    // The header stays first, so that a pointer to the box also serves as a pointer to its
    // t_object.
    t_object ob;
    t_object *paintedView;
    // The class has no free function, so a test that puts a surface here must destroy it itself.
    t_jsurface *surface;
};
void *paintedBoxSurface(PaintedBox *x) { return x->surface; }
// The paint method receives only the view, so the test leaves the context here before it sends
// parentpaint. Nothing clears it afterwards: the box may be asked to paint only while that canvas
// lives.
t_jgraphics *g_paintContext = nullptr;
void paintedBoxPaint(PaintedBox *x, t_object *view)
{
    x->paintedView = view;
    jgraphics_set_source_rgba(g_paintContext, 0, 0, 1, 1);
    jgraphics_rectangle(g_paintContext, 0, 0, 4, 4);
    jgraphics_fill(g_paintContext);
}
t_class *paintedBoxClass()
{
    // A static local makes the class once, on first use; later tests share it and do not register
    // the name again.
    static t_class *c = [] {
        t_class *made = class_new("scripttest_paintedbox", nullptr, nullptr, sizeof(PaintedBox), nullptr, 0, 0);
        // Both methods take or return raw pointers and no atoms, hence the type that keeps them
        // out of reach of typed messages.
        class_addmethod(made, zov::asMethod(&paintedBoxPaint), "paint", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&paintedBoxSurface), "get_image_surface", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

TEST_F(ScriptTest, BoundObjectDrawsOnlyWhileThePaintsContextLives)
{
    auto *box = static_cast<PaintedBox *>(object_alloc(paintedBoxClass()));
    auto *view = static_cast<PaintedBox *>(object_alloc(paintedBoxClass()));
    // An object as the creation argument binds the script object to that owner: it gets no surface
    // of its own and cannot draw until a context is set through the attribute.
    Script s({static_cast<void *>(box)});
    EXPECT_EQ(s.x->surface, nullptr);
    s.send("stroke");
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"mgraphics: no jgraphics context"});
    {
        // The inner scope decides the context's lifetime. When the canvas goes at the closing
        // brace, the script object must notice by itself, as nobody resets its attribute.
        zovtest::Canvas canvas(20, 20);
        g_paintContext = canvas.g;
        object_attr_setobj(s.x, gensym("jgraphics"), reinterpret_cast<t_object *>(canvas.g));
        object_attr_setobj(s.x, gensym("view"), &view->ob);
        EXPECT_EQ(object_attr_getobj(s.x, gensym("jgraphics")), reinterpret_cast<t_object *>(canvas.g));
        s.send("set_source_rgba", {1, 0, 0, 1});
        s.send("rectangle", {10, 10, 5, 5});
        s.send("fill");
        // The request travels from the script object to its owner's paint method, with the view
        // set above as the argument. The box fills only the corner up to (4, 4), so the red square
        // at (10, 10) stays readable.
        s.send("parentpaint");
        EXPECT_EQ(box->paintedView, &view->ob) << "the box painted itself for the view";
        EXPECT_EQ(canvas.at(12, 12), zovtest::bytes(255, 0, 0, 255));
        EXPECT_EQ(canvas.at(1, 1), zovtest::bytes(0, 0, 255, 255));
        EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{});
    }
    EXPECT_EQ(object_attr_getobj(s.x, gensym("jgraphics")), nullptr) << "the paint's context is gone";
    s.send("rectangle", {10, 10, 5, 5});
    s.send("stroke");
    // One line for each of the two messages: building a path needs a context just as stroking
    // does.
    EXPECT_EQ(zovtest::consoleTexts(),
              (std::vector<std::string>{"mgraphics: no jgraphics context", "mgraphics: no jgraphics context"}));
    {
        zovtest::Canvas later(20, 20); // may sit where the old context was: still not the object's
        EXPECT_EQ(object_attr_getobj(s.x, gensym("jgraphics")), nullptr);
    }
    object_free(view);
    EXPECT_EQ(object_attr_getobj(s.x, gensym("view")), nullptr) << "a freed view reads null";
    // The owner goes before the script object, which lives to the end of the test, so the
    // destruction of s must also manage without a box.
    object_free(box);
    s.send("redraw"); // the owner is gone: nothing is asked of it
}

TEST_F(ScriptTest, ParentPaintOnAnOffscreenObjectDoesNothing)
{
    Script s({10, 10});
    // An object made from a size has no owner box that could paint itself, so the request must
    // leave its own surface untouched.
    s.send("parentpaint");
    s.send("attr_setfill", {"bgfill"});
    EXPECT_TRUE(s.ink(0).isEmpty());
}

TEST_F(ScriptTest, AnswersWithoutAContextAndWithoutArguments)
{
    auto *box = static_cast<PaintedBox *>(object_alloc(paintedBoxClass()));
    {
        // The braces end the script object before its box is freed.
        Script bound({static_cast<void *>(box)});
        struct Case {
            const char *name;
            t_zov_err result;
        };
        // The arguments suffice for each message, so the missing context alone decides the result.
        // The codes follow no common rule: get_line_width gives -1 but get_matrix gives 0, so a 0
        // does not prove that an answer was written.
        for (const Case &c : {Case{"font_extents", -1}, Case{"text_measure", -1}, Case{"get_line_width", -1},
                              Case{"user_to_device", -1}, Case{"device_to_user", -1}, Case{"get_matrix", 0},
                              Case{"copy_path", 0}, Case{"pop_group", 0}, Case{"fill_extents", 0}})
            EXPECT_EQ(bound.send(c.name, {"a", 1, 2}).result, c.result) << c.name;
        EXPECT_EQ(object_method(bound.x, gensym("get_surface_private")), nullptr);
    }
    object_free(box);
    Script s({10, 10});
    EXPECT_EQ(s.send("in_fill", {1}).result, -1);
    EXPECT_EQ(zovtest::consoleTexts(), std::vector<std::string>{"mgraphics: in_fill needs x and y args"});
    EXPECT_EQ(s.send("text_measure").result, -1);
    EXPECT_EQ(object_method(s.x, gensym("get_surface_private")), s.x->surface);
}

TEST_F(ScriptTest, QueriesAnswerInTheirCoordinates)
{
    Script s({200, 100});
    s.send("rectangle", {20, 10, 40, 30});
    zovtest::Answer inside = s.send("in_fill", {30, 20});
    zovtest::Answer outside = s.send("in_fill", {100, 20});
    EXPECT_EQ(atom_getlong(&inside.atom), 1);
    EXPECT_EQ(atom_getlong(&outside.atom), 0);
    // The answer holds two corners, not a corner and a size: 20 + 40 = 60 and 10 + 30 = 40. The
    // in_fill queries before it left the path in place.
    EXPECT_EQ(s.send("fill_extents").numbers(), (std::vector<double>{20, 10, 60, 40}));
    object_attr_setlong(s.x, gensym("relative_coords"), 1);
    const std::vector<double> relative = s.send("fill_extents").numbers();
    // With a unit of 50 pixels, x gives (20 - 100) / 50 = -1.6 and (60 - 100) / 50 = -0.8, and y
    // gives (50 - 10) / 50 = 0.8 and (50 - 40) / 50 = 0.2. As y points up, the first y is now the
    // larger one.
    const double expected[4] = {-1.6, 0.8, -0.8, 0.2};
    ASSERT_EQ(relative.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(relative[i], expected[i], 1e-12) << i;
    // The point becomes (25, 15) in pixels, inside the rectangle; taken as plain pixels it would
    // lie outside.
    zovtest::Answer relativeInside = s.send("in_fill", {-1.5, 0.7});
    EXPECT_EQ(atom_getlong(&relativeInside.atom), 1) << "the point goes through the conversion";
    // Back to pixels before the translation, which would otherwise be read as 5 and 7 units of 50
    // pixels.
    object_attr_setlong(s.x, gensym("relative_coords"), 0);
    s.send("translate", {5, 7});
    EXPECT_EQ(s.send("user_to_device", {1, 2}).numbers(), (std::vector<double>{6, 9}));
    EXPECT_EQ(s.send("device_to_user", {6, 9}).numbers(), (std::vector<double>{1, 2}));
    s.send("set_line_width", {3.5});
    zovtest::Answer width = s.send("get_line_width");
    EXPECT_EQ(atom_getfloat(&width.atom), 3.5);
}

TEST_F(ScriptTest, TextMessagesMeasureAndDraw)
{
    Script s({120, 40});
    s.send("select_font_face", {"Sans", "bold"});
    s.send("set_font_size", {16});
    const std::vector<double> size = s.send("text_measure", {"Hello"}).numbers();
    ASSERT_EQ(size.size(), 2u);
    const std::vector<double> wider = s.send("text_measure", {"Hello Hello"}).numbers();
    ASSERT_EQ(wider.size(), 2u);
    EXPECT_GT(size[0], 10);
    EXPECT_GT(wider[0], size[0] * 1.5);
    EXPECT_EQ(s.send("font_extents").numbers().size(), 3u);
    s.send("move_to", {2, 30});
    s.send("show_text", {"Hello"});
    const juce::Rectangle<int> ink = s.ink(60);
    EXPECT_FALSE(ink.isEmpty());
    // The text starts at x = 2 and may reach its measured width; the last 2 pixels allow for
    // rounding and soft edges. This ties text_measure to what show_text really draws.
    EXPECT_LE(ink.getRight(), 2 + static_cast<int>(size[0]) + 2);

    long count = 0;
    t_symbol **names = nullptr;
    ASSERT_EQ(jfont_getfontlist(&count, &names), 0);
    const std::vector<double> none = s.send("getfontlist").numbers(); // symbols read as 0
    // Only the number of names is compared, and the message answers with at most 512 of them.
    EXPECT_EQ(static_cast<long>(none.size()), std::min<long>(count, 512));
    // The array of names was allocated for the caller, who has to release it.
    sysmem_freeptr(names);
}

TEST_F(ScriptTest, PathsTravelThroughTheirHolders)
{
    Script s({40, 40});
    s.send("rectangle", {5, 5, 10, 10});
    zovtest::Answer copied = s.send("copy_path");
    ASSERT_EQ(atom_gettype(&copied.atom), ATOM_OBJECT);
    auto *path = static_cast<t_object *>(atom_getobj(&copied.atom));
    EXPECT_EQ(object_classname(path), gensym("mgraphics_path"));
    // Drops the original path, so the ink found below can only come from the copy. The copy is an
    // object of its own, which the test has to free.
    s.send("new_path");
    s.send("append_path", {static_cast<void *>(path)});
    s.send("fill");
    EXPECT_EQ(s.ink(), juce::Rectangle<int>(5, 5, 10, 10));
    object_free(path);
    s.send("clear_surface");
    s.send("append_path", {static_cast<void *>(path)}); // freed: ignored
    s.send("append_path", {"path"});
    s.send("fill");
    EXPECT_TRUE(s.ink(0).isEmpty());
}

TEST_F(ScriptTest, PatternsMadeHereBecomeTheSource)
{
    Script s({40, 40});
    zovtest::Answer solid = s.send("pattern_create_rgba", {0, 1, 0});
    ASSERT_EQ(atom_gettype(&solid.atom), ATOM_OBJECT);
    auto *pattern = static_cast<t_object *>(atom_getobj(&solid.atom));
    s.send("set_source", {static_cast<void *>(pattern)});
    s.send("rectangle", {0, 0, 10, 10});
    s.send("fill");
    EXPECT_EQ(s.image().getPixelAt(5, 5), zovtest::bytes(0, 255, 0, 255)) << "alpha defaults to 1";
    object_free(pattern);
    s.send("set_source", {static_cast<void *>(pattern)}); // freed before use: ignored
    s.send("set_source", {"green"});
    s.send("rectangle", {20, 20, 10, 10});
    s.send("fill");
    EXPECT_EQ(s.image().getPixelAt(25, 25), zovtest::bytes(0, 255, 0, 255));
    // Without any atoms no pattern object is made, so a script must check the answer's type before
    // using it.
    zovtest::Answer nothing = s.send("pattern_create_linear");
    EXPECT_NE(atom_gettype(&nothing.atom), ATOM_OBJECT) << "no atoms: nothing";

    // Drawing from here on is collected in a group, and pop_group hands it back as a pattern
    // object that the receiver frees.
    s.send("push_group");
    s.send("set_source_rgb", {1, 0, 0});
    s.send("paint");
    zovtest::Answer group = s.send("pop_group");
    ASSERT_EQ(atom_gettype(&group.atom), ATOM_OBJECT);
    EXPECT_EQ(object_classname(atom_getobj(&group.atom)), gensym("mgraphics_pattern"));
    object_free(atom_getobj(&group.atom));
}

TEST_F(ScriptTest, ImagesAreFoundByNameOrObject)
{
    auto *image = static_cast<PaintedBox *>(object_alloc(paintedBoxClass()));
    image->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 20, 20);
    // Red fills the upper left quarter and blue the rest, so the colour of a pixel tells which
    // part of the image was drawn and at what scale.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            jgraphics_image_surface_set_pixel(image->surface, x, y,
                                              t_jrgba{x < 10 && y < 10 ? 1.0 : 0.0, 0, x < 10 && y < 10 ? 0.0 : 1.0, 1});
    object_register(gensym("vorlen"), gensym("scripttest_picture"), image);

    struct Case {
        const char *what;
        std::initializer_list<Arg> args;
    };
    const Case cases[] = {{"by name", {"scripttest_picture", 0, 0, 10, 10}},
                          {"after vor_matrix", {"vor_matrix", "scripttest_picture", 0, 0, 10, 10}},
                          {"as an object", {static_cast<void *>(image), 0, 0, 10, 10}}};
    for (const Case &c : cases) {
        Script s({30, 30});
        // Four numbers choose a part of the image, drawn at its own size. Had the whole image been
        // squeezed into 10 by 10, the red quarter would end before pixel (5, 5).
        s.send("image_surface_draw", c.args);
        EXPECT_EQ(s.ink(), juce::Rectangle<int>(0, 0, 10, 10)) << c.what;
        EXPECT_EQ(s.image().getPixelAt(5, 5), zovtest::bytes(255, 0, 0, 255)) << c.what << ": the red corner";
    }
    Script scaled({30, 30});
    // Four more numbers give the destination, here twice the size of the source part. Pixel (24,
    // 24) is the last one drawn and must still be red, with no blue drawn in from beyond the
    // chosen part.
    scaled.send("image_surface_draw", {"scripttest_picture", 0, 0, 10, 10, 5, 5, 20, 20});
    EXPECT_EQ(scaled.ink(), juce::Rectangle<int>(5, 5, 20, 20));
    EXPECT_EQ(scaled.image().getPixelAt(24, 24), zovtest::bytes(255, 0, 0, 255));
    Script whole({30, 30});
    whole.send("image_surface_draw_fast", {"scripttest_picture"});
    EXPECT_EQ(whole.ink(), juce::Rectangle<int>(0, 0, 20, 20));
    EXPECT_EQ(whole.image().getPixelAt(15, 15), zovtest::bytes(0, 0, 255, 255));

    Script unnamed({30, 30});
    unnamed.send("image_surface_draw", {"scripttest_no_such_picture.png"}); // a temporary image object
    Script missing({30, 30});
    missing.send("image_surface_draw", {"vor_matrix"});
    missing.send("image_surface_draw", {7});
    missing.send("set_source_surface", {3.0});
    EXPECT_TRUE(missing.ink(0).isEmpty());
    zovtest::consoleTexts();

    // The name goes first, so that no lookup can reach the image while it is taken apart; then the
    // surface, and the object last.
    object_unregister(image);
    jgraphics_surface_destroy(image->surface);
    image->surface = nullptr;
    object_free(image);
}

} // namespace

/* The drawing port: rectangle and colour conversions (16-bit wrap included), the pen's lines
   and the painted and framed shapes against cairo, recording polygons and regions, and the
   port's state. */
#include <cmath>
#include <limits>

#include "scripttest.h"
#include "zov/qd.h"

namespace {

using zovtest::ScriptTest;

/* A stroke a few pixels wide: its two edges are where the renderers differ. */
constexpr double kThinStroke = 0.04;

/* A port over a canvas; the port is freed with the holder, the canvas after it. */
struct Port {
    explicit Port(int width = 120, int height = 120) : canvas(width, height), x(qd_new(canvas.g)) {}
    ~Port() { freeobject(&x->ob); }
    // Declared before x because members are built in this order and qd_new needs the canvas's
    // context.
    zovtest::Canvas canvas;
    t_qd *x;
};

bool sameRect(const Rect &a, const Rect &b)
{
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST_F(ScriptTest, RectanglesConvertWithTruncationAndWrap)
{
    Rect r{};
    // The arguments come as left, top, right, bottom, unlike the order of the fields.
    qd_SetRect(&r, 1, 2, 3, 4);
    EXPECT_TRUE(sameRect(r, Rect{2, 1, 4, 3})) << "stored top, left, bottom, right";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        t_rect in;
        // The second result is for the variant that puts the corner at (0, 0) and keeps only the
        // size.
        Rect out, zero;
    };
    // The far edges are added up before truncation: in the first case the bottom is -1.9 + 2.5 =
    // 0.6, cut to 0, and the right is 1.9 + 2.5 = 4.4, cut to 4. Whole numbers beyond 16 bits
    // wrap, so 65537 becomes 1 and 32768 becomes -32768, while NaN and 1e308 give 0.
    const Case cases[] = {
        {{1.9, -1.9, 2.5, 2.5}, {-1, 1, 0, 4}, {0, 0, 2, 2}},
        {{0, 0, 65537.0, -3.7}, {0, 0, -3, 1}, {0, 0, -3, 1}},
        {{nan, 5, 1e308, nan}, {5, 0, 0, 0}, {0, 0, 0, 0}},
        {{-32769, 32768, 0, 0}, {-32768, 32767, -32768, 32767}, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        t_rect in = c.in;
        Rect out{}, zero{};
        qd_TRectToRect(&in, &out);
        qd_TRectToRectZero(&in, &zero);
        EXPECT_TRUE(sameRect(out, c.out)) << in.x << " " << in.y << ": " << out.top << " " << out.left << " "
                                          << out.bottom << " " << out.right;
        EXPECT_TRUE(sameRect(zero, c.zero)) << zero.bottom << " " << zero.right;
    }

    Rect wide{0, 32767, 10, 20};
    // The left edge goes from 32767 to 32768 and wraps to -32768; the others just move inwards, 1
    // across and 2 down.
    qd_InsetRect(&wide, 1, 2);
    EXPECT_TRUE(sameRect(wide, Rect{2, -32768, 8, 19})) << "16-bit arithmetic";
    qd_OffsetRect(&wide, 3, -4);
    EXPECT_TRUE(sameRect(wide, Rect{-2, -32765, 4, 22}));
    t_rect back{};
    qd_RectToTRect(&wide, &back);
    EXPECT_EQ(back.x, -32765);
    // The width, 32787, is more than 16 bits can hold, so the subtraction must not wrap as the
    // edges do.
    EXPECT_EQ(back.width, 22 + 32765);
    EXPECT_EQ(back.height, 6);

    t_rect box{10, 20, 30, 40};
    EXPECT_EQ(qd_TPtInTRect(&box, 40, 60), 1) << "right and bottom edges are inside";
    EXPECT_EQ(qd_TPtInTRect(&box, 40.001, 30), 0);
    t_rect same = box, other = box, withNan = box;
    other.height = 41;
    withNan.x = nan;
    EXPECT_EQ(qd_EqualTRect(&box, &same), 1);
    EXPECT_EQ(qd_EqualTRect(&box, &other), 0);
    // NaN equals nothing, so a rectangle that holds one is not even equal to itself.
    EXPECT_EQ(qd_EqualTRect(&withNan, &withNan), 0);
    qd_InsetTRect(&box, 2, 3);
    qd_OffsetTRect(&box, 1, 1);
    EXPECT_TRUE(box.x == 13 && box.y == 24 && box.width == 26 && box.height == 34);
}

TEST_F(ScriptTest, ColoursConvertToAndFromSixteenBits)
{
    struct Case {
        double value;
        uint16_t bits;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values are scaled by 65535, rounded with halves going up, and wrapped, not clamped. So 1.5
    // gives 98302.5, then 98303, then 32767, and -0.1 gives -6553.5, then -6553, then 58983.
    for (const Case &c : {Case{1.0, 65535}, Case{0.0, 0}, Case{0.50000763, 32768}, Case{1.5, 32767},
                          Case{-0.1, 58983}, Case{nan, 0}, Case{1e308, 0}}) {
        t_jrgba in{c.value, 0, 0, 1};
        // Starts at 1 so that the zeros expected below must have been written.
        RGBColor out{1, 1, 1};
        qd_JRGBAToRGBColor(&in, &out);
        EXPECT_EQ(out.red, c.bits) << c.value;
        EXPECT_EQ(out.green, 0);
    }
    Port port;
    RGBColor colour{65535, 0, 32768};
    qd_RGBForeColor(port.x, &colour);
    t_jrgba fore{};
    qd_GetForeJColor(port.x, &fore);
    EXPECT_EQ(fore.red, 1);
    EXPECT_EQ(fore.green, 0);
    EXPECT_NEAR(fore.blue, 0.50000763, 1e-8);
    EXPECT_EQ(fore.alpha, 1);
    RGBColor read{};
    qd_GetForeColor(port.x, &read);
    EXPECT_TRUE(read.red == 65535 && read.green == 0 && read.blue == 32768);
    t_rect corner{0, 0, 4, 4};
    qd_PaintTRect(port.x, &corner);
    EXPECT_EQ(port.canvas.at(1, 1), zovtest::bytes(255, 0, 128, 255)) << "the fore colour is the source";

    t_jsurface *s = port.canvas.surface;
    // 13107 is 51 * 257, a value that an eight-bit channel holds without loss, so the colour read
    // back can be compared exactly.
    RGBColor pixel{0, 65535, 13107};
    qd_SetCPixel(s, 10, 10, &pixel);
    RGBColor got{};
    // The position is truncated: 10.9 still means column 10, where rounding would read the
    // untouched pixel beside it.
    qd_GetCPixel(s, &got, 10.9, 10.2);
    EXPECT_TRUE(got.red == 0 && got.green == 65535 && got.blue == 13107) << got.red << " " << got.blue;
}

TEST_F(ScriptTest, EraseAndTheOtherColoursLeaveTheForeColourAsSource)
{
    Port port(20, 20);
    t_jrgba red{1, 0, 0, 1}, green{0, 1, 0, 1}, op{0.1, 0.2, 0.3, 0.4};
    qd_SetForeJColor(port.x, &red);
    qd_SetBackJColor(port.x, &green);
    qd_SetOpJColor(port.x, &op);
    Rect left{0, 0, 10, 10}, right{0, 10, 10, 20};
    // Erasing has to switch the source to the back colour for a moment; the paint that follows
    // shows the fore colour was put back.
    qd_EraseRect(port.x, &left);
    qd_PaintRect(port.x, &right);
    EXPECT_EQ(port.canvas.at(5, 5), zovtest::bytes(0, 255, 0, 255)) << "erased in the back colour";
    EXPECT_EQ(port.canvas.at(15, 5), zovtest::bytes(255, 0, 0, 255)) << "then the fore colour again";
    RGBColor opBits{};
    qd_GetPortOpColor(port.x, &opBits);
    EXPECT_EQ(opBits.blue, 19661);

    zovtest::Canvas other(4, 4);
    // Starting the port again on another context resets its colours: the op colour turns black but
    // keeps its alpha of 0.4, and the fore colour becomes opaque black.
    qd_initialize(port.x, other.g);
    t_jrgba after{};
    qd_GetOpJColor(port.x, &after);
    EXPECT_TRUE(after.red == 0 && after.green == 0 && after.blue == 0 && after.alpha == 0.4)
        << "the op colour's alpha survives";
    EXPECT_EQ(port.x->context, other.g);
    qd_GetForeJColor(port.x, &after);
    EXPECT_TRUE(after.red == 0 && after.alpha == 1);

    qd_PenSize(port.x, 3, 5);
    qd_MoveTo(port.x, 7, 8);
    t_qd *copy = qd_new(port.canvas.g);
    // The pen's place and size come across, while the copy goes on drawing into the context it was
    // made with.
    qd_copystate(copy, port.x);
    EXPECT_EQ(copy->context, port.canvas.g) << "the context is not copied";
    double px = 0, py = 0;
    qd_GetPenLoc(copy, &px, &py);
    EXPECT_TRUE(px == 7 && py == 8 && copy->penwidth == 3 && copy->penheight == 5);
    qd_PenNormal(copy);
    EXPECT_TRUE(copy->penwidth == 1 && copy->penheight == 1);
    freeobject(&copy->ob);
}

TEST_F(ScriptTest, PenLinesSitInsideThePenAndChooseTheirCaps)
{
    Port straight(20, 20);
    qd_PenSize(straight.x, 2, 2);
    // The pen hangs below and to the right of its location, so the stroke runs half a pen further
    // in, along y = 1. Square caps add 1 pixel at each end, giving 0 to 12. The stored location
    // stays at (10, 0), without the shift.
    qd_LineTo(straight.x, 10, 0);
    EXPECT_EQ(straight.canvas.ink(127), juce::Rectangle<int>(0, 0, 12, 2)) << "(1, 1) to (11, 1), square caps";
    double px = 0, py = 0;
    qd_GetPenLoc(straight.x, &px, &py);
    EXPECT_TRUE(px == 10 && py == 0);

    Port slanted;
    qd_PenSize(slanted.x, 8, 8);
    qd_MoveTo(slanted.x, 10, 10);
    // A relative move: from (10, 10) to (100, 70). Half the pen of 8 shifts both ends by 4, hence
    // (14, 14) and (104, 74) for cairo.
    qd_Line(slanted.x, 90, 60);
    zovtest::expectSameMask("a slanted line with round caps", slanted.canvas.image(), [](cairo_t *cr) {
        cairo_set_line_width(cr, 8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, 14, 14);
        cairo_line_to(cr, 104, 74);
        cairo_stroke(cr);
    }, kThinStroke);
}

TEST_F(ScriptTest, ShapesDrawWhatCairoDraws)
{
    Rect oval{0, 0, 60, 110}; // top, left, bottom, right
    Port framed;
    qd_PenSize(framed.x, 4, 4);
    // Half the pen is taken off each radius, 55 - 2 = 53 and 30 - 2 = 28, which keeps the whole
    // stroke inside the rectangle.
    qd_FrameOval(framed.x, &oval);
    zovtest::expectSameMask("a framed oval inside its rectangle", framed.canvas.image(), [](cairo_t *cr) {
        cairo_save(cr);
        cairo_translate(cr, 55, 30);
        cairo_scale(cr, 53, 28);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The scale must be gone before the stroke, or the line width would be stretched with it;
        // the path itself outlives the restore.
        cairo_restore(cr);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }, kThinStroke);

    Rect square{10, 10, 110, 110};
    Port pie;
    // Angles are degrees clockwise from twelve o'clock, while cairo counts radians from three
    // o'clock, so 0 becomes -M_PI / 2.
    qd_PaintArc(pie.x, &square, 0, 90);
    zovtest::expectSameMask("a pie from twelve to three o'clock", pie.canvas.image(), [](cairo_t *cr) {
        cairo_move_to(cr, 60, 60);
        cairo_arc(cr, 60, 60, 50, -M_PI / 2, 0);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    EXPECT_GT(pie.canvas.alpha(80, 40), 127) << "upper right";
    EXPECT_EQ(pie.canvas.alpha(40, 40), 0) << "upper left";

    Port arc;
    qd_PenSize(arc.x, 6, 6);
    // The second angle is a sweep, not an end: 180 degrees from three o'clock reach nine. The
    // radius is 50 less half the pen, 47.
    qd_FrameArc(arc.x, &square, 90, 180);
    zovtest::expectSameMask("an arc outline from three to nine o'clock", arc.canvas.image(), [](cairo_t *cr) {
        cairo_arc(cr, 60, 60, 47, 0, M_PI);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
    }, kThinStroke);

    Port rounded;
    qd_PenSize(rounded.x, 6, 6);
    qd_FrameRoundRect(rounded.x, &square, 30, 30);
    qd_FrameRect(rounded.x, &oval);
    EXPECT_GT(rounded.canvas.alpha(60, 14), 127) << "the rounded frame's top edge, inside the rectangle";
    EXPECT_EQ(rounded.canvas.alpha(60, 9), 0);
    EXPECT_GT(rounded.canvas.alpha(108, 30), 127) << "the plain frame's right edge, inside";
    EXPECT_EQ(rounded.canvas.alpha(111, 30), 0);
}

TEST_F(ScriptTest, PolygonsAndRegionsRecordOneAtATime)
{
    Port port;
    qd_OpenPoly(port.x);
    // Opening again while a polygon is being recorded has no effect, and neither does opening a
    // region, so the recording below yields a single triangle.
    qd_OpenPoly(port.x);
    qd_OpenRgn(port.x);
    EXPECT_EQ(qd_CloseRgn(port.x), nullptr) << "a polygon is open: no region";
    qd_MoveTo(port.x, 10, 10);
    qd_LineTo(port.x, 110, 10);
    qd_LineTo(port.x, 10, 110);
    EXPECT_TRUE(port.canvas.blank()) << "recording draws nothing";
    t_jpath *triangle = qd_ClosePoly(port.x);
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(qd_ClosePoly(port.x), nullptr) << "closed once";
    // Painting leaves the recorded path to the caller, who releases it with qd_KillPoly
    // afterwards.
    qd_PaintPoly(port.x, triangle);
    zovtest::expectSameMask("the recorded triangle filled", port.canvas.image(), [](cairo_t *cr) {
        cairo_move_to(cr, 10, 10);
        cairo_line_to(cr, 110, 10);
        cairo_line_to(cr, 10, 110);
        cairo_close_path(cr);
        cairo_fill(cr);
    });
    qd_KillPoly(port.x, triangle);

    Port region;
    qd_OpenRgn(region.x);
    qd_LineSegment(region.x, 20, 60, 100, 60);
    qd_Move(region.x, 0, 0);
    t_jpath *line = qd_CloseRgn(region.x);
    ASSERT_NE(line, nullptr);
    // The width is set on the context, not on the pen. A width of 10 around y = 60 covers 55 to
    // 65, so row 56 is inked and row 50 is bare.
    jgraphics_set_line_width(region.canvas.g, 10);
    qd_FrameRgn(region.x, line);
    EXPECT_GT(region.canvas.alpha(60, 56), 127) << "stroked with the context's own width";
    EXPECT_EQ(region.canvas.alpha(60, 50), 0);
    qd_DisposeRgn(region.x, line);
}

} // namespace

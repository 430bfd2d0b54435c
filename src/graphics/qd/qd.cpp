/* The drawing port: classic pen-and-rectangle calls turned into calls on a drawing context.
   The port keeps the pen, the colours and the recording mode; colours set as the fore colour
   become the context's source at once, and the context's state is never saved or restored
   here. Nothing is checked: the caller hands a live port, context and paths. */

#include "zov/qd.h"

#include <cmath>

#include "graphics/graphicsinternal.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/jbox.h"

namespace {

// Set once by qd_initclass, which qd_new calls when needed, so no separate start-up call is
// required.
t_class *g_qdClass = nullptr;

constexpr t_jrgba kOpaqueBlack = {0, 0, 0, 1};

/* A double as a 16-bit field: the low 16 bits of the integer it truncates to, NaN (and the
   infinities) as 0. fmod keeps the wrap defined beyond the range of a 64-bit integer. */
uint16_t low16(double v)
{
    if (!std::isfinite(v))
        return 0;
    // fmod keeps the sign of its first operand, so negative values are lifted into 0 to 65535. For
    // example, -1.5 truncates to -1 and becomes 65535, while 70000.9 becomes 4464.
    double wrapped = std::fmod(std::trunc(v), 65536.0);
    if (wrapped < 0)
        wrapped += 65536.0;
    return static_cast<uint16_t>(static_cast<uint32_t>(wrapped));
}

// Coordinates beyond the 16-bit range wrap and are not clamped: 40000 becomes -25536.
int16_t signed16(double v) { return static_cast<int16_t>(low16(v)); }
int16_t signed16(long v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v))); }

// Adding 0.5 before the truncation rounds to the nearest step: 1.0 gives 65535 and 0.5 gives
// 32768. Channels are expected within 0 to 1, as larger or negative values wrap.
uint16_t channel16(double v) { return low16(v * 65535 + 0.5); }

t_rect doubleRect(const Rect *r)
{
    // The subtractions are done in int, so even a rectangle from -32768 to 32767 gets its true
    // width of 65535. A rectangle whose right lies left of its left gets a negative width.
    return {static_cast<double>(r->left), static_cast<double>(r->top), static_cast<double>(r->right - r->left),
            static_cast<double>(r->bottom - r->top)};
}

// Mode 1 is a polygon and mode 2 a region. In both, moves and lines extend the context's path
// where they would otherwise only move the pen or stroke at once.
bool recording(const t_qd *x) { return x->recording == 1 || x->recording == 2; }

// Keeps the port's fore colour and the context's source in step. qd_EraseRect depends on this,
// since it restores the source from forecolor.
void setFore(t_qd *x, const t_jrgba &c)
{
    x->forecolor = c;
    jgraphics_set_source_rgba(x->context, c.red, c.green, c.blue, c.alpha);
}

// Sets only the port's own fields and makes no call on the context. The slot pointers are cleared
// without being freed, and shortslot and the alpha of opcolor are left alone, which is why qd_new
// sets those itself.
void resetPort(t_qd *x, t_jgraphics *g)
{
    x->penx = x->peny = 0;
    x->context = g;
    x->forecolor = kOpaqueBlack;
    x->backcolor = kOpaqueBlack;
    x->penwidth = x->penheight = 1;
    x->recording = 0;
    x->pathslot[0] = x->pathslot[1] = nullptr;
    x->polyslot = nullptr;
    x->opcolor.red = x->opcolor.green = x->opcolor.blue = 0;
}

/* Closes the recording of one mode and answers a copy of it. */
t_jpath *closeRecording(t_qd *x, uint16_t mode)
{
    // Closing in the wrong mode answers null and lets the recording go on. Otherwise the path is
    // closed before it is copied, so the copy includes the closing edge. The caller owns the copy
    // and frees it with qd_KillPoly or qd_DisposeRgn.
    if (x->recording != mode)
        return nullptr;
    jgraphics_close_path(x->context);
    t_jpath *copy = jgraphics_copy_path(x->context);
    x->recording = 0;
    return copy;
}

void openRecording(t_qd *x, uint16_t mode)
{
    // A second open during a recording is ignored, so the points gathered so far are not thrown
    // away by jgraphics_new_path.
    if (x->recording != 0)
        return;
    x->recording = mode;
    jgraphics_new_path(x->context);
}

// Drops the context's current path first, so only p is drawn. That includes a path being recorded,
// so painting or framing a polygon or region between open and close loses the recorded points.
void replacePath(t_qd *x, t_jpath *p)
{
    jgraphics_new_path(x->context);
    jgraphics_append_path(x->context, p);
}

void ovalArc(t_qd *x, Rect *r, double start, double arc, double inset)
{
    const t_rect d = doubleRect(r);
    const double rx = d.width * 0.5, ry = d.height * 0.5;
    // Turns degrees into radians and shifts them by three quarters of a turn, since the port
    // counts its angles from the top of the oval. A start of 90 with an arc of 90 gives from 6.283
    // and to 7.854. The inset shortens both radii, leaving room for a stroke inside the rectangle.
    const double from = start * 0.017453292519943295 + 4.71238898038469;
    const double to = from + arc * 0.017453292519943295;
    jgraphics_ovalarc(x->context, d.x + rx, d.y + ry, rx - inset, ry - inset, from, to);
}

void roundRectPath(t_qd *x, Rect *r, long ovalwidth, long ovalheight)
{
    const t_rect d = doubleRect(r);
    const double pw = x->penwidth;
    // Moves the outline in by half the pen on each side, so a stroke of pen width ends at the
    // rectangle's edge. With a width of 100 and a pen of 4, the path starts 2 further in and is 96
    // wide.
    jgraphics_rectangle_rounded(x->context, d.x + pw / 2, d.y + pw / 2, d.width - pw, d.height - pw,
                                static_cast<double>(ovalwidth), static_cast<double>(ovalheight));
}

} // namespace

extern "C" {

void qd_initclass(void)
{
    // A repeated call does nothing, so the class is registered only once.
    if (g_qdClass)
        return;
    t_class *c = class_new("qd", zov::asMethod(&qd_new), nullptr, sizeof(t_qd), nullptr, ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_qdClass = c;
}

// Answers null if the object can't be allocated. The port borrows g: it stores the pointer, and
// nothing here frees it.
t_qd *qd_new(t_jgraphics *g)
{
    if (!g_qdClass)
        qd_initclass();
    auto *x = static_cast<t_qd *>(object_alloc(g_qdClass));
    if (!x)
        return nullptr;
    resetPort(x, g);
    x->shortslot[0] = x->shortslot[1] = x->shortslot[2] = 0;
    x->opcolor.alpha = 0;
    return x;
}

// Points an existing port at another context and resets pen, colours and recording. Values in
// shortslot and the alpha of opcolor survive.
void qd_initialize(t_qd *x, t_jgraphics *g) { resetPort(x, g); }

// Leaves out context and polyslot: dst goes on drawing into its own context, and no call is made
// on that context. The path slots are copied as pointers, so both ports then refer to the same
// paths.
void qd_copystate(t_qd *dst, t_qd *src)
{
    dst->penx = src->penx;
    dst->peny = src->peny;
    dst->forecolor = src->forecolor;
    dst->backcolor = src->backcolor;
    dst->penwidth = src->penwidth;
    dst->penheight = src->penheight;
    dst->recording = src->recording;
    dst->pathslot[0] = src->pathslot[0];
    dst->pathslot[1] = src->pathslot[1];
    for (int i = 0; i < 3; ++i)
        dst->shortslot[i] = src->shortslot[i];
    dst->opcolor = src->opcolor;
}

void qd_PenNormal(t_qd *x) { x->penwidth = x->penheight = 1; }
void qd_PenSize(t_qd *x, double width, double height)
{
    x->penwidth = width;
    x->penheight = height;
}
void qd_GetPenLoc(t_qd *x, double *px, double *py)
{
    *px = x->penx;
    *py = x->peny;
}

void qd_SetForeJColor(t_qd *x, t_jrgba *c) { setFore(x, *c); }
// Only stored here; the back colour reaches the context when qd_EraseRect paints with it.
void qd_SetBackJColor(t_qd *x, t_jrgba *c) { x->backcolor = *c; }
void qd_SetOpJColor(t_qd *x, t_jrgba *c) { x->opcolor = *c; }
void qd_GetForeJColor(t_qd *x, t_jrgba *c) { *c = x->forecolor; }
void qd_GetBackJColor(t_qd *x, t_jrgba *c) { *c = x->backcolor; }
void qd_GetOpJColor(t_qd *x, t_jrgba *c) { *c = x->opcolor; }

void qd_RGBColorToJRGBA(RGBColor *in, t_jrgba *out)
{
    const double scale = 1.0 / 65535;
    *out = {in->red * scale, in->green * scale, in->blue * scale, 1};
}

// Alpha is dropped. The rounding in channel16 brings a colour that came from an RGBColor back to
// its exact 16-bit values.
void qd_JRGBAToRGBColor(t_jrgba *in, RGBColor *out)
{
    *out = {channel16(in->red), channel16(in->green), channel16(in->blue)};
}

void qd_RGBForeColor(t_qd *x, RGBColor *c)
{
    t_jrgba j;
    qd_RGBColorToJRGBA(c, &j);
    setFore(x, j);
}
void qd_RGBBackColor(t_qd *x, RGBColor *c) { qd_RGBColorToJRGBA(c, &x->backcolor); }
void qd_OpColor(t_qd *x, RGBColor *c) { qd_RGBColorToJRGBA(c, &x->opcolor); }
void qd_GetForeColor(t_qd *x, RGBColor *c) { qd_JRGBAToRGBColor(&x->forecolor, c); }
void qd_GetBackColor(t_qd *x, RGBColor *c) { qd_JRGBAToRGBColor(&x->backcolor, c); }
void qd_GetPortOpColor(t_qd *x, RGBColor *c) { qd_JRGBAToRGBColor(&x->opcolor, c); }

void qd_BoxcolorIndexForeColor(t_qd *x, short index)
{
    // Black is the starting value, so it remains the fore colour if the lookup leaves c unwritten.
    t_jrgba c = kOpaqueBlack;
    set_jrgba_from_boxcolor_index(index, &c);
    setFore(x, c);
}
void qd_Black(t_qd *x) { setFore(x, kOpaqueBlack); }
void qd_White(t_qd *x) { setFore(x, t_jrgba{1, 1, 1, 1}); }

void qd_SetCPixel(t_jsurface *s, int x, int y, RGBColor *c)
{
    t_jrgba j;
    qd_RGBColorToJRGBA(c, &j);
    jgraphics_image_surface_set_pixel(s, x, y, j);
}

void qd_GetCPixel(t_jsurface *s, RGBColor *c, double x, double y)
{
    // Starting from zero gives black if the read writes nothing. The pixel's alpha is lost in the
    // conversion to RGBColor.
    t_jrgba j = {0, 0, 0, 0};
    jgraphics_image_surface_get_pixel(s, zov::graphics::truncated(x), zov::graphics::truncated(y), &j);
    qd_JRGBAToRGBColor(&j, c);
}

void qd_MoveTo(t_qd *x, double px, double py)
{
    x->penx = px;
    x->peny = py;
    // Outside a recording only the pen moves, because qd_LineTo passes the start point to
    // qd_LineSegment explicitly.
    if (recording(x))
        jgraphics_move_to(x->context, px, py);
}

void qd_Move(t_qd *x, double dx, double dy) { qd_MoveTo(x, x->penx + dx, x->peny + dy); }

void qd_LineTo(t_qd *x, double px, double py)
{
    if (recording(x))
        jgraphics_line_to(x->context, px, py);
    else
        qd_LineSegment(x, x->penx, x->peny, px, py);
    // The pen moves only after drawing, since qd_LineSegment needs its old position as the start.
    // qd_LineSegment itself never moves the pen.
    x->penx = px;
    x->peny = py;
}

void qd_Line(t_qd *x, double dx, double dy) { qd_LineTo(x, x->penx + dx, x->peny + dy); }

void qd_LineSegment(t_qd *x, double x1, double y1, double x2, double y2)
{
    t_jgraphics *g = x->context;
    // Recorded points are stored as given, without the half-pen shift used for direct drawing, and
    // no new path is begun, as that would discard the recording.
    if (recording(x)) {
        jgraphics_move_to(g, x1, y1);
        jgraphics_line_to(g, x2, y2);
        return;
    }
    // The pen hangs to the right of and below its coordinates, whereas a stroke is centred on its
    // path. With a pen of 1, a line at y 10 is stroked along 10.5 and covers 10 to 11. Only
    // penwidth counts here, for both directions.
    const double h = x->penwidth * 0.5;
    jgraphics_new_path(g);
    jgraphics_move_to(g, x1 + h, y1 + h);
    jgraphics_line_to(g, x2 + h, y2 + h);
    jgraphics_set_line_width(g, x->penwidth);
    jgraphics_set_line_cap(g, x1 == x2 || y1 == y2 ? 2 : 1);
    jgraphics_stroke(g);
}

void qd_SetRect(Rect *r, long left, long top, long right, long bottom)
{
    r->top = signed16(top);
    r->left = signed16(left);
    r->bottom = signed16(bottom);
    r->right = signed16(right);
}

// The sums are made in long and only then wrapped to 16 bits. Negative amounts enlarge the
// rectangle, and nothing stops the edges from crossing when the inset exceeds half the size.
void qd_InsetRect(Rect *r, long dh, long dv)
{
    r->left = signed16(static_cast<long>(r->left) + dh);
    r->top = signed16(static_cast<long>(r->top) + dv);
    r->right = signed16(static_cast<long>(r->right) - dh);
    r->bottom = signed16(static_cast<long>(r->bottom) - dv);
}

void qd_OffsetRect(Rect *r, long dh, long dv)
{
    r->left = signed16(static_cast<long>(r->left) + dh);
    r->right = signed16(static_cast<long>(r->right) + dh);
    r->top = signed16(static_cast<long>(r->top) + dv);
    r->bottom = signed16(static_cast<long>(r->bottom) + dv);
}

void qd_InsetTRect(t_rect *r, double dx, double dy)
{
    r->x += dx;
    r->y += dy;
    // Both sides move, so the size shrinks by twice the inset: x 10 and width 100 with dx 5 become
    // 15 and 90. The width may turn negative.
    r->width -= 2 * dx;
    r->height -= 2 * dy;
}

void qd_OffsetTRect(t_rect *r, double dx, double dy)
{
    r->x += dx;
    r->y += dy;
}

long qd_EqualTRect(t_rect *a, t_rect *b)
{
    // Compares exactly, without tolerance, so rectangles that differ by a rounding error are
    // unequal, as is one containing NaN.
    return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height ? 1 : 0;
}

long qd_TPtInTRect(t_rect *r, double px, double py)
{
    // All four edges count as inside, so a point on the border shared by two rectangles lies in
    // both. A negative width or height contains no point.
    return px >= r->x && px <= r->x + r->width && py >= r->y && py <= r->y + r->height ? 1 : 0;
}

void qd_TRectToRect(t_rect *in, Rect *out)
{
    out->left = signed16(in->x);
    out->top = signed16(in->y);
    // The far edges are truncated from the sum, not from the size alone: x 0.6 with width 1.6
    // gives left 0 and right 2. qd_TRectToRectZero truncates the width itself and gives 1.
    out->bottom = signed16(in->y + in->height);
    out->right = signed16(in->x + in->width);
}

void qd_RectToTRect(Rect *in, t_rect *out) { *out = doubleRect(in); }

void qd_TRectToRectZero(t_rect *in, Rect *out)
{
    out->top = out->left = 0;
    out->right = signed16(in->width);
    out->bottom = signed16(in->height);
}

void qd_PaintTRect(t_qd *x, t_rect *r) { jgraphics_rectangle_fill_fast(x->context, r->x, r->y, r->width, r->height); }

void qd_PaintRect(t_qd *x, Rect *r)
{
    t_rect d = doubleRect(r);
    qd_PaintTRect(x, &d);
}

void qd_EraseRect(t_qd *x, Rect *r)
{
    // Sets the source directly and not through setFore, which would overwrite forecolor, the value
    // needed to restore the source after painting.
    jgraphics_set_source_jrgba(x->context, &x->backcolor);
    qd_PaintRect(x, r);
    jgraphics_set_source_jrgba(x->context, &x->forecolor);
}

void qd_FrameRect(t_qd *x, Rect *r)
{
    const t_rect d = doubleRect(r);
    jgraphics_rectangle_draw_fast(x->context, d.x, d.y, d.width, d.height, x->penwidth);
}

void qd_PaintOval(t_qd *x, Rect *r)
{
    const t_rect d = doubleRect(r);
    jgraphics_ellipse(x->context, d.x, d.y, d.width, d.height);
    jgraphics_fill(x->context);
}

void qd_FrameOval(t_qd *x, Rect *r)
{
    const t_rect d = doubleRect(r);
    const double pw = x->penwidth;
    // Shrinks the ellipse by half a pen on each side to keep the stroke inside: a 20 wide
    // rectangle with a pen of 2 gets an 18 wide ellipse, 1 further in.
    jgraphics_ellipse(x->context, d.x + pw / 2, d.y + pw / 2, d.width - pw, d.height - pw);
    jgraphics_set_line_width(x->context, pw);
    jgraphics_stroke(x->context);
}

void qd_PaintArc(t_qd *x, Rect *r, double startangle, double arcangle)
{
    ovalArc(x, r, startangle, arcangle, 0);
    const t_rect d = doubleRect(r);
    // The line to the centre turns the arc into a wedge; without it the fill would cover only the
    // part between the arc and its chord. qd_FrameArc leaves it out and strokes the open arc.
    jgraphics_line_to(x->context, d.x + d.width * 0.5, d.y + d.height * 0.5);
    jgraphics_close_path(x->context);
    jgraphics_fill(x->context);
}

void qd_FrameArc(t_qd *x, Rect *r, double startangle, double arcangle)
{
    ovalArc(x, r, startangle, arcangle, x->penwidth / 2);
    jgraphics_set_line_width(x->context, x->penwidth);
    jgraphics_stroke(x->context);
}

void qd_PaintRoundRect(t_qd *x, Rect *r, long ovalwidth, long ovalheight)
{
    roundRectPath(x, r, ovalwidth, ovalheight);
    // The path has to survive the fill, because the stroke that follows uses it again.
    jgraphics_fill_preserve(x->context);
    jgraphics_stroke(x->context);
}

void qd_FrameRoundRect(t_qd *x, Rect *r, long ovalwidth, long ovalheight)
{
    roundRectPath(x, r, ovalwidth, ovalheight);
    jgraphics_set_line_width(x->context, x->penwidth);
    jgraphics_stroke(x->context);
}

void qd_OpenPoly(t_qd *x) { openRecording(x, 1); }

t_jpath *qd_ClosePoly(t_qd *x)
{
    // Checked here as well as in closeRecording, so polyslot is left alone when no polygon is
    // being recorded.
    if (x->recording != 1)
        return nullptr;
    x->polyslot = nullptr;
    return closeRecording(x, 1);
}

void qd_OpenRgn(t_qd *x) { openRecording(x, 2); }
t_jpath *qd_CloseRgn(t_qd *x) { return closeRecording(x, 2); }

void qd_PaintPoly(t_qd *x, t_jpath *p)
{
    replacePath(x, p);
    jgraphics_fill(x->context);
}
void qd_PaintRgn(t_qd *x, t_jpath *p) { qd_PaintPoly(x, p); }

void qd_FramePoly(t_qd *x, t_jpath *p)
{
    replacePath(x, p);
    jgraphics_set_line_width(x->context, x->penwidth);
    jgraphics_stroke(x->context);
}

void qd_FrameRgn(t_qd *x, t_jpath *p)
{
    replacePath(x, p);
    jgraphics_stroke(x->context);
}

// Frees a path that qd_ClosePoly handed over. The port isn't involved, so the path may outlive the
// port that recorded it.
void qd_KillPoly(t_qd *, t_jpath *p) { jgraphics_path_destroy(p); }
void qd_DisposeRgn(t_qd *, t_jpath *p) { jgraphics_path_destroy(p); }

} // extern "C"

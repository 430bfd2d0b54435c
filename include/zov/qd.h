/* The drawing port "qd": pen, colours, integer rectangles, paint/frame/erase, polygons and
   regions in the classic style, drawn through a drawing context. A port never owns its context
   or the paths it hands out; free it with freeobject. */
#ifndef ZOV_QD_H
#define ZOV_QD_H

#include <stdint.h>

#include "zov/geometry.h"
#include "zov/jgraphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* top, left, bottom, right */
typedef struct Rect {
    /* The order matters in a brace initializer: {10, 20, 110, 220} is top 10, left 20, so 100 high
       and 200 wide. qd_SetRect takes left first instead. */
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} Rect;

/* 0 to 65535 a channel */
typedef struct RGBColor {
    /* There is no alpha field, so a colour that passes through this type cannot carry its
       transparency along. */
    uint16_t red;
    uint16_t green;
    uint16_t blue;
} RGBColor;

typedef struct _qd {
    /* Stays the first member, so that a pointer to the port is also a valid t_object pointer,
       which freeobject relies on. */
    t_object ob;
    double penx, peny;
    /* Whoever supplied the context must keep it alive for as long as the port draws through it. */
    t_jgraphics *context; /* not owned */
    t_jrgba forecolor;
    t_jrgba backcolor;
    double penwidth, penheight;
    /* One field holds the mode, so a polygon and a region cannot be recorded at the same time. */
    uint16_t recording; /* 0 drawing, 1 a polygon, 2 a region */
    void *pathslot[2];
    void *polyslot;
    int16_t shortslot[3];
    t_jrgba opcolor;
} t_qd;

void qd_initclass(void);
t_qd *qd_new(t_jgraphics *g);
void qd_initialize(t_qd *x, t_jgraphics *g);
void qd_copystate(t_qd *dst, t_qd *src);
void qd_PenNormal(t_qd *x);
void qd_PenSize(t_qd *x, double width, double height);
void qd_GetPenLoc(t_qd *x, double *px, double *py);

void qd_SetForeJColor(t_qd *x, t_jrgba *c);
void qd_SetBackJColor(t_qd *x, t_jrgba *c);
void qd_SetOpJColor(t_qd *x, t_jrgba *c);
void qd_GetForeJColor(t_qd *x, t_jrgba *c);
void qd_GetBackJColor(t_qd *x, t_jrgba *c);
void qd_GetOpJColor(t_qd *x, t_jrgba *c);
void qd_RGBForeColor(t_qd *x, RGBColor *c);
void qd_RGBBackColor(t_qd *x, RGBColor *c);
void qd_OpColor(t_qd *x, RGBColor *c);
void qd_GetForeColor(t_qd *x, RGBColor *c);
void qd_GetBackColor(t_qd *x, RGBColor *c);
void qd_GetPortOpColor(t_qd *x, RGBColor *c);
/* Source first, destination second, the reverse of qd_copystate. */
void qd_RGBColorToJRGBA(RGBColor *in, t_jrgba *out);
void qd_JRGBAToRGBColor(t_jrgba *in, RGBColor *out);
void qd_BoxcolorIndexForeColor(t_qd *x, short index);
void qd_Black(t_qd *x);
void qd_White(t_qd *x);
/* Works on a surface without a port, so pen and port colours play no part. The colour comes last
   here but before the coordinates in qd_GetCPixel. */
void qd_SetCPixel(t_jsurface *s, int x, int y, RGBColor *c);
void qd_GetCPixel(t_jsurface *s, RGBColor *c, double x, double y);

void qd_MoveTo(t_qd *x, double px, double py);
void qd_Move(t_qd *x, double dx, double dy);
void qd_LineTo(t_qd *x, double px, double py);
void qd_Line(t_qd *x, double dx, double dy);
void qd_LineSegment(t_qd *x, double x1, double y1, double x2, double y2);

/* The arguments are long but the fields have 16 bits, so only -32768 to 32767 can be stored
   unchanged. */
void qd_SetRect(Rect *r, long left, long top, long right, long bottom);
void qd_InsetRect(Rect *r, long dh, long dv);
void qd_OffsetRect(Rect *r, long dh, long dv);
void qd_InsetTRect(t_rect *r, double dx, double dy);
void qd_OffsetTRect(t_rect *r, double dx, double dy);
long qd_EqualTRect(t_rect *a, t_rect *b);
long qd_TPtInTRect(t_rect *r, double px, double py);
void qd_TRectToRect(t_rect *in, Rect *out);
void qd_RectToTRect(Rect *in, t_rect *out);
void qd_TRectToRectZero(t_rect *in, Rect *out);

void qd_PaintTRect(t_qd *x, t_rect *r);
void qd_PaintRect(t_qd *x, Rect *r);
void qd_EraseRect(t_qd *x, Rect *r);
void qd_FrameRect(t_qd *x, Rect *r);
void qd_PaintOval(t_qd *x, Rect *r);
void qd_FrameOval(t_qd *x, Rect *r);
/* The second angle is an extent, not an end: start 90 with arc 45 ends at 135. */
void qd_PaintArc(t_qd *x, Rect *r, double startangle, double arcangle);
void qd_FrameArc(t_qd *x, Rect *r, double startangle, double arcangle);
void qd_PaintRoundRect(t_qd *x, Rect *r, long ovalwidth, long ovalheight);
void qd_FrameRoundRect(t_qd *x, Rect *r, long ovalwidth, long ovalheight);

/* Pairs with qd_ClosePoly, which hands the recorded path to the caller. */
void qd_OpenPoly(t_qd *x);
t_jpath *qd_ClosePoly(t_qd *x);
void qd_OpenRgn(t_qd *x);
t_jpath *qd_CloseRgn(t_qd *x);
void qd_PaintPoly(t_qd *x, t_jpath *p);
void qd_PaintRgn(t_qd *x, t_jpath *p);
void qd_FramePoly(t_qd *x, t_jpath *p);
void qd_FrameRgn(t_qd *x, t_jpath *p);
/* Freeing the port does not release a path it handed out, so each closed polygon needs this call,
   and its pointer must not be used afterwards. */
void qd_KillPoly(t_qd *x, t_jpath *p);
void qd_DisposeRgn(t_qd *x, t_jpath *p);

#ifdef __cplusplus
}
#endif

#endif

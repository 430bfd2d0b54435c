/* The exported drawing interface: drawing contexts over image surfaces or a view while it paints,
   paths and shapes, matrices, patterns and gradients, colours and colour attributes, and the core
   of image surfaces. */
#ifndef ZOV_JGRAPHICS_H
#define ZOV_JGRAPHICS_H

#include "zov/dictionary.h"
#include "zov/geometry.h"
#include "zov/graphics.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _jgraphics_path_elem t_jgraphics_path_elem;
struct _jpath;

/* yx stands before xy, and jgraphics_matrix_init takes its arguments in the same order. The
   identity is 1, 0, 0, 1, 0, 0. Exchanging the middle pair transposes the matrix, which turns a
   rotation the other way. */
typedef struct _jmatrix {
    double xx, yx, xy, yy, x0, y0;
} t_jmatrix;

struct _jpattern;
struct _jsurface;
struct _jfont;
/* The font type is named here because jfont.h includes this header and not the reverse. Keep the
   typedef in one place: C before C11 rejects a repeated one. */
typedef struct _jfont t_jfont;
typedef struct _jsurface t_jsurface;
typedef struct _jpattern t_jpattern;
typedef struct _jpath t_jpath;

/* Consecutive numbers, not bits, and a zeroed format means ARGB32. */
enum { JGRAPHICS_FORMAT_ARGB32 = 0, JGRAPHICS_FORMAT_RGB24 = 1, JGRAPHICS_FORMAT_A8 = 2 };

/* Kinds to compare with ==, not bits to mask: RADIAL is 3, but it is not SURFACE and LINEAR
   together. */
enum { JGRAPHICS_PATTERN_TYPE_SOLID = 0, JGRAPHICS_PATTERN_TYPE_SURFACE = 1,
       JGRAPHICS_PATTERN_TYPE_LINEAR = 2, JGRAPHICS_PATTERN_TYPE_RADIAL = 3 };

/* Contexts */
t_jgraphics *jgraphics_create(t_jsurface *target);
t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom);
/* Balance each reference with one jgraphics_destroy, which also ends a context made by
   jgraphics_create. */
t_jgraphics *jgraphics_reference(t_jgraphics *g);
void jgraphics_destroy(t_jgraphics *g);
t_jsurface *jgraphics_get_target(t_jgraphics *g);
t_jsurface *jgraphics_get_group_target(t_jgraphics *g);
void jgraphics_save(t_jgraphics *g);
void jgraphics_restore(t_jgraphics *g);
t_jpattern *jgraphics_pop_group(t_jgraphics *g);
/* The surface form of jgraphics_pop_group. Its result fits jgraphics_set_source_surface, which
   also needs a position, while the pattern from the other call goes straight to
   jgraphics_set_source. */
t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g);
void jgraphics_set_source(t_jgraphics *g, t_jpattern *p);
void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *c);
void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *s, double x, double y);
void jgraphics_set_source_shared(t_jgraphics *g, int index);
void jgraphics_scale_source_rgba(t_jgraphics *g, double r, double gr, double b, double a);
void jgraphics_translate_source_rgba(t_jgraphics *g, double r, double gr, double b, double a);
double jgraphics_get_line_width(t_jgraphics *g);
void jgraphics_set_line_cap(t_jgraphics *g, int cap);
int jgraphics_get_line_cap(t_jgraphics *g);
void jgraphics_set_line_join(t_jgraphics *g, int join);
int jgraphics_get_line_join(t_jgraphics *g);
void jgraphics_set_fill_rule(t_jgraphics *g, int rule);
int jgraphics_get_fill_rule(t_jgraphics *g);
/* count is the number of entries in dashes. The array carries no length of its own, so a count
   that is too large reads past its end. */
void jgraphics_set_dash(t_jgraphics *g, double *dashes, int count, double offset);
/* Keeps the path for a further operation, so one path can be filled with this call and then
   outlined with jgraphics_stroke. */
void jgraphics_fill_preserve(t_jgraphics *g);
void jgraphics_stroke_preserve(t_jgraphics *g);
void jgraphics_paint(t_jgraphics *g);
void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha);
void jgraphics_translate(t_jgraphics *g, double tx, double ty);
void jgraphics_rotate(t_jgraphics *g, double angle);
void jgraphics_scale(t_jgraphics *g, double sx, double sy);
void jgraphics_transform(t_jgraphics *g, const t_jmatrix *m);
/* Replaces the context's matrix, where jgraphics_transform combines a matrix with it. To make a
   temporary change, read the old one with jgraphics_get_matrix and set it back here afterwards. */
void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *m);
void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *m);
void jgraphics_identity_matrix(t_jgraphics *g);
/* The result is an int, so the value has to lie within int range. */
int jgraphics_round(double d);

/* Paths */
void jgraphics_new_path(t_jgraphics *g);
void jgraphics_close_path(t_jgraphics *g);
void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3);
void jgraphics_rel_move_to(t_jgraphics *g, double dx, double dy);
void jgraphics_rel_line_to(t_jgraphics *g, double dx, double dy);
void jgraphics_rel_curve_to(t_jgraphics *g, double dx1, double dy1, double dx2, double dy2, double dx3, double dy3);
void jgraphics_arc(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2);
void jgraphics_arc_negative(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2);
void jgraphics_ovalarc(t_jgraphics *g, double xc, double yc, double radiusx, double radiusy, double angle1,
                       double angle2);
void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double width, double height,
                                 double ovalwidth, double ovalheight);
void jgraphics_oval(t_jgraphics *g, double x, double y, double width, double height);
void jgraphics_bubble(t_jgraphics *g, double bodyx, double bodyy, double bodywidth, double bodyheight,
                      double cornersize, double arrowtipx, double arrowtipy, int whichside, double arrowedgeprop,
                      double arrowwidth);
void jgraphics_append_path(t_jgraphics *g, t_jpath *path);
void jgraphics_path_roundcorners(t_jgraphics *g, double cornerRadius);
void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y);
int jgraphics_in_fill(t_jgraphics *g, double x, double y);
int jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2, double y2);
/* The extents come back as two corners, not as a corner and a size. Corners 10, 20 and 40, 60 make
   a t_rect with width 40 - 10 = 30 and height 60 - 20 = 40. */
void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2);
/* The copy belongs to the caller, who ends it with jgraphics_path_destroy. */
t_jpath *jgraphics_copy_path(t_jgraphics *g);
/* Converts in place: x and y hold device coordinates on entry and user coordinates on return. Copy
   them first if the device values are still needed, as a second call would convert them again. */
void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y);
void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y);
void jgraphics_path_destroy(t_jpath *path);
void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width, double height);
void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height,
                                   double linewidth);
void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double linewidth);
void jgraphics_diagonal_line_fill(t_jgraphics *g, double pixels, double x, double y, double width, double height);
int jgraphics_ptinrect(t_pt p, t_rect r);
/* Use the same ovalwidth and ovalheight that drew the shape with jgraphics_rectangle_rounded, or
   hits near the corners will not agree with what is on screen. */
int jgraphics_ptinroundedrect(t_pt p, t_rect r, double ovalwidth, double ovalheight);
int jgraphics_rectintersectsrect(t_rect *r1, t_rect *r2);
/* The order matters, unlike in jgraphics_rectintersectsrect: the first rectangle is the container.
   Both have the same type, so a swap compiles. */
int jgraphics_rectcontainsrect(t_rect *outer, t_rect *inner);

/* Matrices */
void jgraphics_matrix_init(t_jmatrix *x, double xx, double yx, double xy, double yy, double x0, double y0);
void jgraphics_matrix_init_identity(t_jmatrix *x);
void jgraphics_matrix_init_translate(t_jmatrix *x, double tx, double ty);
void jgraphics_matrix_init_scale(t_jmatrix *x, double sx, double sy);
/* The angle is in radians: a quarter turn is about 1.5708, not 90. */
void jgraphics_matrix_init_rotate(t_jmatrix *x, double radians);
void jgraphics_matrix_translate(t_jmatrix *x, double tx, double ty);
void jgraphics_matrix_scale(t_jmatrix *x, double sx, double sy);
void jgraphics_matrix_rotate(t_jmatrix *x, double radians);
/* Overwrites the matrix with its inverse, so copy it first if both are needed. A matrix that
   scales an axis by 0 has no inverse. */
void jgraphics_matrix_invert(t_jmatrix *x);
/* The order of a and b matters. Take a scale by 2 and a move by 10 applied to x = 1: scaling first
   gives 2 + 10 = 12, moving first gives 11 * 2 = 22. */
void jgraphics_matrix_multiply(t_jmatrix *result, const t_jmatrix *a, const t_jmatrix *b);
void jgraphics_matrix_transform_point(const t_jmatrix *matrix, double *x, double *y);

/* Patterns */
t_jpattern *jgraphics_pattern_create_rgba(double r, double g, double b, double a);
t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *surface);
t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1);
/* The arguments describe two circles, each as centre and radius, and not two points followed by
   two radii. */
t_jpattern *jgraphics_pattern_create_radial(double x0, double y0, double radius0, double x1, double y1,
                                            double radius1);
void jgraphics_pattern_add_color_stop_rgba(t_jpattern *p, double offset, double r, double g, double b, double a);
t_jpattern *jgraphics_pattern_reference(t_jpattern *p);
void jgraphics_pattern_destroy(t_jpattern *p);
int jgraphics_pattern_get_type(t_jpattern *p);
void jgraphics_pattern_set_extend(t_jpattern *p, int extend);
int jgraphics_pattern_get_extend(t_jpattern *p);
void jgraphics_pattern_set_matrix(t_jpattern *p, const t_jmatrix *matrix);
void jgraphics_pattern_get_matrix(t_jpattern *p, t_jmatrix *matrix);

/* Colours */
void jrgba_set(t_jrgba *c, double r, double g, double b, double a);
void jrgba_copy(t_jrgba *dest, const t_jrgba *src);
long jrgba_compare(const t_jrgba *a, const t_jrgba *b);
void jgraphics_clip_rgba(t_jrgba *c);
t_zov_err jrgba_to_atoms(const t_jrgba *c, t_atom *argv);
/* argc bounds what may be read from argv. jrgba_to_atoms has no such count, so its caller must
   supply an array with room for all four components of t_jrgba. */
t_zov_err atoms_to_jrgba(long argc, t_atom *argv, t_jrgba *c);
t_zov_err object_attr_getjrgba(void *o, t_symbol *attr, t_jrgba *c);
t_zov_err object_attr_setjrgba(void *o, t_symbol *attr, const t_jrgba *c);
t_zov_err jgraphics_attr_setrgba(t_object *o, t_object *attr, long argc, t_atom *argv);
t_zov_err jgraphics_attr_setrgb_alias(t_object *o, t_object *attr, long argc, t_atom *argv);

/* Image surfaces */
t_jsurface *jgraphics_image_surface_create(int format, int width, int height);
t_jsurface *jgraphics_image_surface_create_referenced(const char *filename, short path);
t_jsurface *jgraphics_surface_reference(t_jsurface *s);
void jgraphics_surface_destroy(t_jsurface *s);
int jgraphics_image_surface_get_width(t_jsurface *s);
int jgraphics_image_surface_get_height(t_jsurface *s);
/* The colour is passed by value here and by address in the matching get call, which writes it. */
void jgraphics_image_surface_set_pixel(t_jsurface *s, int x, int y, t_jrgba color);
void jgraphics_image_surface_get_pixel(t_jsurface *s, int x, int y, t_jrgba *color);
t_jsurface *jgraphics_image_surface_create_from_file(const char *filename, short path);
t_jsurface *jgraphics_image_surface_create_from_filedata(const void *data, unsigned long datalen);

/* bundle: the bundle ext_main was given (resources are read from its "Contents/Resources"). */
t_jsurface *jgraphics_image_surface_create_from_resource(const void *bundle, const char *resname);
long jgraphics_get_resource_data(const void *bundle, const char *name, long numtypes, t_atom *typelist, void **data,
                                 unsigned long *datasize);
/* stride is the distance in bytes from one row to the next and may exceed the visible width: an
   ARGB32 image 100 pixels wide needs at least 100 * 4 = 400. Once a freefun is handed over,
   releasing data is its job, so the caller must not free the block as well. */
t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, int format, int width, int height,
                                                    int stride, method freefun, void *freearg);
/* Expects colour components already multiplied by alpha. In 8-bit components, full red at alpha
   128 is stored as red 128, not 255. */
t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data, int format, int width, int height,
                                                            int stride, method freefun, void *freearg);
void jgraphics_getfiletypes(void *dummy, long *count, uint32_t **filetypes, char *alloc);
void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y);
void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y);

/* Pixel access to the rectangle clipped to the image; null when nothing of it is left. One
   access a surface: a second lock ends the first, and so does destroying the surface. */
unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, int x, int y, int width, int height,
                                                  int *linestride, int *pixelstride);
/* data is the pointer the lock returned. While it is held, a pixel lies at data + y * linestride +
   x * pixelstride: with strides 400 and 4, column 3 of row 2 is at 800 + 12 = 812. Columns and
   rows count from the clipped rectangle, so a lock at x = -5 with width 20 starts at image column
   0 and has at most 15 columns. */
void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *data);
const unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, int x, int y, int width, int height,
                                                                 int *linestride, int *pixelstride);
/* Pairs with the read-only lock. Keep the two kinds apart, since the const on the pointer is what
   stops a reader from writing pixels. */
void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, const unsigned char *data);
void jgraphics_image_surface_clear(t_jsurface *s, int x, int y, int width, int height);
/* invalid is the address of a path pointer, through which the call can report the area that needs
   repainting. Release a path received this way with jgraphics_path_destroy. */
void jgraphics_image_surface_scroll(t_jsurface *s, int x, int y, int width, int height, int dx, int dy,
                                    t_jpath **invalid);
/* The two rectangles can differ in size, which scales the image: a 16 by 16 source drawn to 32 by
   32 is doubled on both axes. */
void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect srcRect, t_rect destRect);
void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s);

/* Writing: 0 or -1. The file is replaced whole or left as it was. */
long jgraphics_image_surface_writepng(t_jsurface *surface, const char *filename, short path, long dpi);
long jgraphics_image_surface_writejpeg(t_jsurface *surface, const char *filename, short path);

/* format 0 PNG, 1 JPEG; the block comes from sysmem_newptr. */
void jgraphics_write_image_surface_to_filedata(t_jsurface *surf, long fmt, void **data, long *size);

void jgraphics_fill_with_alpha(t_jgraphics *g, double alpha);
void jgraphics_fill_preserve_with_alpha(t_jgraphics *g, double alpha);
void jgraphics_stroke_with_alpha(t_jgraphics *g, double alpha);
void jgraphics_stroke_preserve_with_alpha(t_jgraphics *g, double alpha);
void jgraphics_clip(t_jgraphics *g, double x, double y, double width, double height);

/* Paths */
void jgraphics_piesegment(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2,
                          double innercircleproportionalsize);
void jgraphics_triangle(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3);
/* The elements come back through pathelems and their number as the result, so use the result as
   the bound of a loop. */
long jgraphics_path_getpathelems(t_jpath *path, t_jgraphics_path_elem **pathelems);
void jgraphics_pattern_translate(t_jpattern *p, double tx, double ty);
void jgraphics_pattern_scale(t_jpattern *p, double sx, double sy);
void jgraphics_pattern_rotate(t_jpattern *p, double angle);
t_jsurface *jgraphics_pattern_get_surface(t_jpattern *p);
t_jpattern *jgraphics_attr_setfill(t_object *o, t_jgraphics *g, t_symbol *attr, t_rect *r);
t_jpattern *jgraphics_attr_setfill_transformed(t_object *o, t_jgraphics *g, t_symbol *attr, t_rect *r,
                                               t_dictionary *t);
void jgraphics_attr_fillrect(t_object *o, t_jgraphics *g, t_symbol *attr, t_rect *r);
/* The attribute is named by C text here, while the neighbouring fill calls take a symbol. Both are
   pointers, but they are not interchangeable. */
t_zov_err object_attr_getfillcolor_atposition(t_object *o, const char *attr, double position, t_jrgba *c);

/* Colours */
void jgraphics_jrgba_darker(t_jrgba *result, const t_jrgba *c, double amount);
void jgraphics_jrgba_brighter(t_jrgba *result, const t_jrgba *c, double amount);
/* Changes the colour in place, whereas the darker and brighter calls read c and write to result. */
void jgraphics_jrgba_set_brightness(t_jrgba *c, double amount);
void jgraphics_jrgba_contrasting(t_jrgba *result, const t_jrgba *c, double amount);
void jgraphics_jrgba_contrastwith(t_jrgba *result, const t_jrgba *c1, const t_jrgba *c2);
/* bottom comes before top. Both are const colours of the same type, so a swapped pair compiles and
   gives a different blend. */
void jgraphics_jrgba_overlay(t_jrgba *result, const t_jrgba *bottom, const t_jrgba *top);
void jgraphics_jrgba_interpolate(t_jrgba *result, const t_jrgba *c1, const t_jrgba *c2, double proportion);
void jgraphics_jrgba_gethsb(const t_jrgba *c, double *h, double *s, double *b);
/* Takes alpha separately because jgraphics_jrgba_gethsb does not return it. When adjusting a
   colour through hue, saturation and brightness, pass the old alpha on or the transparency is
   lost. */
void jgraphics_jrgba_fromhsb(t_jrgba *result, double h, double s, double b, double a);
/* One name yields two colours, so pass two distinct t_jrgba records. */
long jcolor_getcolor(t_symbol *name, t_jrgba *on, t_jrgba *off);

#ifdef __cplusplus
}
#endif

#endif

/* The offscreen OpenGL drawing object "sketch", its pixel buffer (the native image), the
   contexts that render into it, and the spline curves its strokes are built on. Native images
   are 32-bit pixels, bytes blue, green, red, alpha, top row first, rows rounded up to 16
   bytes, colour not premultiplied. */
#ifndef ZOV_SKETCH_H
#define ZOV_SKETCH_H

#include "zov/bitwrap.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _sketch_native_image {
    unsigned char *data; /* row stride x height bytes, owned */
    int32_t width;
    int32_t height;
    int32_t rowstride;
    int32_t channels;       /* 4 */
    int32_t bitsperchannel; /* 8 */
    int32_t flags;          /* 0 */
    void *image;            /* the image reference: a juce::Image over the same memory, owned */
} t_sketch_native_image;

/* Sides below 1 become 1; null beyond 16,384 a side or 2^26 pixels. */
t_sketch_native_image *sketch_native_image_new(long width, long height);
/* A copy of the pixels of a juce::Image (passed as its address); null for null or invalid. */
t_sketch_native_image *sketch_native_image_newfromcgimage(void *image);
t_sketch_native_image *sketch_native_image_from_file(const char *filename, short path);
void sketch_native_image_free(t_sketch_native_image *x);
unsigned char *sketch_native_image_getdata(t_sketch_native_image *x);
long sketch_native_image_getwidth(t_sketch_native_image *x);
long sketch_native_image_getheight(t_sketch_native_image *x);
long sketch_native_image_getrowstride(t_sketch_native_image *x);
long sketch_native_image_getpixelfloat(t_sketch_native_image *x, t_atom_long px, t_atom_long py, float *r, float *g,
                                       float *b, float *a);
long sketch_native_image_setpixelfloat(t_sketch_native_image *x, t_atom_long px, t_atom_long py, float r, float g,
                                       float b, float a);
long sketch_native_image_clearchar(t_sketch_native_image *x, unsigned char r, unsigned char g, unsigned char b,
                                   unsigned char a);
long sketch_native_image_clearfloat(t_sketch_native_image *x, float r, float g, float b, float a);
long sketch_native_image_clearchannelchar(t_sketch_native_image *x, long channel, unsigned char value);
long sketch_native_image_clearchannelfloat(t_sketch_native_image *x, long channel, float value);

/* Flags of copypixels: the source is supersampled (1), the destination is (2), blend (4), the
   alpha argument alone gives the coverage (8). */
enum { SKETCH_COPY_SRC_FSAA = 1, SKETCH_COPY_DST_FSAA = 2, SKETCH_COPY_BLEND = 4, SKETCH_COPY_ALPHA = 8 };
/* Flags of copychannel: blend (4), invert the source (16). */
enum { SKETCH_CHANNEL_BLEND = 4, SKETCH_CHANNEL_INVERT = 16 };

long sketch_native_image_copypixels(t_sketch_native_image *dst, t_sketch_native_image *src, long flags,
                                    t_atom_long dx, t_atom_long dy, t_atom_long dw, t_atom_long dh, t_atom_long sx,
                                    t_atom_long sy, t_atom_long sw, t_atom_long sh, float alpha);
long sketch_native_image_copychannel(t_sketch_native_image *dst, t_sketch_native_image *src, long flags,
                                     long dstchannel, long srcchannel, float amount);
long sketch_native_image_adjustchannel(t_sketch_native_image *x, long channel, float scale, float offset);
long sketch_native_image_channel_sym2int(t_symbol *s);
long sketch_native_image_flip(t_sketch_native_image *x, t_atom_long horizontal, t_atom_long vertical);
long sketch_native_image_swapxy(t_sketch_native_image *dst, t_sketch_native_image *src);
long sketch_native_image_to_bitwrap(t_sketch_native_image *x, t_bitwrap *b);

/* A sketch's OpenGL context: one per sketch, rendering into its native image. The OpenGL
   context is this system's own record (an EGL context drawing into a framebuffer object whose
   pixels are read into the native image at each synchronisation point). */
typedef struct _sketch_context {
    void *glcontext;               /* owned */
    t_sketch_native_image *target; /* not owned; kept twice */
    t_sketch_native_image *target2;
    t_atom_long request;           /* the second word of the creation request */
    t_atom_long reserved[2];
} t_sketch_context;

/* The creation request's flags: depth buffer asked (2), quality asked (16). The format is fixed
   whatever they say: 8-bit red, green, blue and alpha, 16-bit depth. */
enum { SKETCH_CONTEXT_DEPTH = 2, SKETCH_CONTEXT_QUALITY = 16 };

void sketch_sys_init(void);
/* A new record made current with its OpenGL context, drawing into the target; null without a
   target (with a console line), a target without memory, or when OpenGL refuses. */
t_sketch_context *sketch_create_context(t_sketch_native_image *target, t_atom_long *request);
long sketch_destroy_context(t_sketch_context *x);
/* The current record is this thread's: OpenGL's current context is per thread. */
long sketch_setcontext_sys(t_sketch_context *x);
t_sketch_context *sketch_getcontext_sys(void);

/* The platform layer under the four functions above. */
void *sketch_nsglChoosePixelFormat(void *a, void *b);
void sketch_nsglDestroyPixelFormat(void *format);
void *sketch_nsglCreateContext(void *format, void *share);
void sketch_nsglSetCurrentContext(void *context);
void sketch_nsglUpdateContext(void *context);
void sketch_nsglDestroyContext(void *context);
void sketch_nsglSetOffscreen(void *context, int32_t width, int32_t height, int32_t rowbytes, void *pixels);

/* Spline curves: every point carries a vector of values; each dimension is a B-spline of its
   own degree (0 or less: constant, its value at the first point), evaluated into a fixed
   number of samples per interval with de Boor's algorithm. */
typedef struct _spline_curve_point {
    t_atom_long flags;
    t_atom_long count; /* values, at least 1 */
    double *values;    /* owned */
    t_atom_long reserved;
} t_spline_curve_point;

typedef struct _spline_curve {
    t_atom_long flags; /* 1: closed */
    t_atom_long dimcount;
    t_atom_long *orders;        /* per dimension its degree, owned */
    struct linklist *points;    /* of t_spline_curve_point, owned */
    t_atom_long reserved;
} t_spline_curve;

typedef struct _spline_curve_eval_dim {
    t_atom_long capacity;
    t_atom_long count;
    double *samples; /* owned */
} t_spline_curve_eval_dim;

typedef struct _spline_curve_eval {
    t_atom_long dimcount;
    t_spline_curve_eval_dim *dims; /* owned */
} t_spline_curve_eval;

/* The gathering record of spline_curve_point_iter. */
typedef struct _spline_curve_gather {
    t_atom_long dimension;
    t_atom_long capacity;
    t_atom_long next;
    double *values;
} t_spline_curve_gather;

enum { SPLINE_CURVE_CLOSED = 1 };

t_spline_curve *spline_curve_new(t_atom_long dimcount, t_atom_long degree);
void spline_curve_free(t_spline_curve *x);
t_spline_curve_point *spline_curve_point_new(t_atom_long dimcount, t_spline_curve_point *tmpl);
void spline_curve_point_free(t_spline_curve_point *x);
/* *result becomes a new evaluation, or stays null on failure, without points, or beyond 2^24
   samples a dimension. */
void spline_curve_evaluate(t_spline_curve *x, t_atom_long segments, t_spline_curve_eval **result);
void spline_curve_point_iter(t_spline_curve_point *point, t_spline_curve_gather *gather);
void spline_curve_eval_free(t_spline_curve_eval *x);
void bspl_to_points(t_atom_long k, t_atom_long l, const double *coefficients, const double *knots, t_atom_long dense,
                    double *out, t_atom_long *outcount);

/* Stroke objects ("sketch_stroke_basic2d", "sketch_stroke_line"): points and parameters
   accumulate; "endstroke" draws into the current OpenGL context. */
typedef struct _sketch_stroke {
    t_object ob;
    t_atom_long flags; /* 1 closed, 2 outline drawn, 4 an outline colour was set */
    t_atom_long count;
    t_atom_long segments;
    t_spline_curve *curve;
    t_spline_curve_point *tmpl;
} t_sketch_stroke;

enum { SKETCH_STROKE_CLOSED = 1, SKETCH_STROKE_OUTLINE = 2, SKETCH_STROKE_OUTCOLOR = 4 };

/* Reads OpenGL's error state; an error is posted as "sketch - <label>: GL Error: ...". */
void sketch_gl_report_error(void *sketch, const char *label);

void sketch_stroke_line_init(void);
void sketch_stroke_basic2d_init(void);
t_sketch_stroke *sketch_stroke_line_new(void);
t_sketch_stroke *sketch_stroke_basic2d_new(void);
void sketch_stroke_line_free(t_sketch_stroke *x);
void sketch_stroke_basic2d_free(t_sketch_stroke *x);
void sketch_stroke_line_strokepoint(t_sketch_stroke *x, long ac, t_atom *av);
void sketch_stroke_basic2d_strokepoint(t_sketch_stroke *x, long ac, t_atom *av);
void sketch_stroke_line_strokeparam(t_sketch_stroke *x, long ac, t_atom *av);
void sketch_stroke_basic2d_strokeparam(t_sketch_stroke *x, long ac, t_atom *av);
void sketch_stroke_line_endstroke(t_sketch_stroke *x, long ac, t_atom *av);
void sketch_stroke_basic2d_endstroke(t_sketch_stroke *x, long ac, t_atom *av);

/* The sketch record. Supersampling is in force when fsaa is 1 and nofsaa 0: the native image
   is then twice the requested width and height. */
typedef struct _sketch {
    t_object ob;
    void *obex;
    t_sketch_native_image *native; /* owned */
    t_sketch_context *context;     /* owned */
    t_atom_long width, height;     /* "size" */
    t_atom_long defaultmode;       /* 0 two-dimensional, 1 perspective, 2 orthographic */
    t_atom_long depthbuffer;
    t_atom_long fsaa;
    t_atom_long nofsaa;
    t_atom_long quality;
    float colour[4];
    float pen[3];
    float shapeorient[3];
    t_atom_long shapeslice[4];
    t_atom_long shapeprim;
    char colormaterial;
    char normals;
    char primitiveopen;
    t_symbol *font;
    float fontsize;
    t_symbol *textalign[2];
    t_atom_long texgenerated;
    uint32_t texname;
    t_atom_long texwidth, texheight;
    unsigned char *texpixels; /* owned */
    t_object *stroke;         /* owned */
    struct _jgraphics *jgraphics; /* owned, over the native image */
    struct _jsurface *surface;    /* owned */
} t_sketch;

void sketch_init(void);
void sketch_sym_init(void);
t_sketch *sketch_new(t_symbol *s, long ac, t_atom *av);
void sketch_free(t_sketch *x);
void sketch_rebuild(t_sketch *x);
void sketch_default2d(t_sketch *x);
void sketch_default3d(t_sketch *x);
void sketch_ortho3d(t_sketch *x);
void sketch_build_jgraphics(t_sketch *x);
void sketch_enforcecontext(t_sketch *x);
void sketch_glend(t_sketch *x);
long sketch_doworldtoscreen(t_sketch *x, const float *world, float *screen);
long sketch_doscreentoworld(t_sketch *x, const float *screen, float *world);
long sketch_worldtoscreen(t_sketch *x, t_symbol *s, long ac, t_atom *av, t_atom *rv);
long sketch_screentoworld(t_sketch *x, t_symbol *s, long ac, t_atom *av, t_atom *rv);
long sketch_depthatpixel(t_sketch *x, t_symbol *s, long ac, t_atom *av, t_atom *rv);
long sketch_getpixel(t_sketch *x, t_symbol *s, long ac, t_atom *av, t_atom *rv);
long sketch_setpixel(t_sketch *x, t_symbol *s, long ac, t_atom *av);

/* The image object "sketch_image": a resizable picture in a native image, cleared to opaque
   black by each rebuild. */
typedef struct _sketch_image {
    t_object ob;
    void *obex;
    t_atom_long width, height;     /* "size" */
    t_sketch_native_image *native; /* owned */
    struct _jsurface *surface;     /* owned: the premultiplied copy of "get_image_surface" */
} t_sketch_image;

/* The information record of a named matrix, in the fields used here. */
typedef struct _sketch_matrix_info {
    t_atom_long size;
    t_symbol *type;
    t_atom_long flags;
    t_atom_long dimcount;
    t_atom_long dim[32];
    t_atom_long dimstride[32];
    t_atom_long planecount;
} t_sketch_matrix_info;

void sketch_image_init(void);
t_sketch_image *sketch_image_new(t_symbol *s, long ac, t_atom *av);
void sketch_image_free(t_sketch_image *x);
void sketch_image_rebuild(t_sketch_image *x);
long sketch_image_fromobject(t_sketch_image *x, t_object *source);
long sketch_image_fromfile(t_sketch_image *x, t_symbol *name);
struct _jsurface *sketch_image_createsurfacefromoffscreen(t_sketch_image *x);
void sketch_image_freesurfacememory(void *block);

#ifdef __cplusplus
}
#endif

#endif

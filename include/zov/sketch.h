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

#ifdef __cplusplus
}
#endif

#endif

/* The sketch's pixel work beside the libraries that do the same jobs.
   - Resampling: bitwrap_interp from 2048^2 to 1024^2 and from 256^2 to 1024^2 with the
     Mitchell and Lanczos-3 filters, beside pixman's separable convolution with its cubic
     (Mitchell-Netravali, B = C = 1/3) and Lanczos-3 kernels (the kernel samples when shrinking,
     reconstructs when enlarging; 4 subsample bits).
   - Blending: a 2048^2 blend copypixels beside pixman_image_composite32 OVER.
   - A 512^2 supersampled sketch (1024^2 pixels) drawing 1,000 quads, each ended and read back
     into the native image, beside bare EGL with the same calls and glReadPixels; the counter
     "readback" is the time of one read back alone. */
#include <benchmark/benchmark.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
// Must stand before the GL headers: without it glext.h declares only types and constants, and
// calls such as glGenFramebuffers in the bare EGL benchmark would not compile.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <pixman.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/sketch/glcontext.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "zov/sketch.h"

namespace {

struct Free {
    void operator()(t_sketch_native_image *x) const { sketch_native_image_free(x); }
};
using Image = std::unique_ptr<t_sketch_native_image, Free>;

// Fills an image with pseudo-random bytes from a fixed seed, so each run and each call of the same
// size gets the same pixels. Such data leaves no flat or transparent areas to take a short cut on.
Image noise(int side)
{
    Image x(sketch_native_image_new(side, side));
    unsigned state = 12345;
    for (int y = 0; y < side; ++y)
        for (int i = 0; i < side * 4; ++i) {
            // Unsigned arithmetic wraps at 32 bits by definition. The top byte is used because the
            // low bits of such a generator repeat quickly: the first state is 3554416254, which
            // gives 211.
            state = state * 1103515245u + 12345u;
            // Rows are found through rowstride, not side * 4, so any padding at the end of a row
            // is left alone.
            x->data[static_cast<size_t>(y) * x->rowstride + i] = static_cast<unsigned char>(state >> 24);
        }
    return x;
}

// Initialization, the noise and both bitwraps come before the loop, so only the resampling into
// the 1024 by 1024 target is timed.
void interp(benchmark::State &state, int from, t_bitwrap_filter filter)
{
    bitwrap_init();
    Image src = noise(from), dst(sketch_native_image_new(1024, 1024));
    t_bitwrap s{}, d{};
    sketch_native_image_to_bitwrap(src.get(), &s);
    sketch_native_image_to_bitwrap(dst.get(), &d);
    for (auto _ : state)
        benchmark::DoNotOptimize(bitwrap_interp(&s, &d, filter, 0));
}

// Wraps the image's memory without copying it, so the native image must outlive the pixman one,
// and unref leaves the pixels to their owner. pixman takes the stride in bytes.
pixman_image_t *pixmanOver(t_sketch_native_image *x)
{
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, x->width, x->height, reinterpret_cast<uint32_t *>(x->data),
                                    x->rowstride);
}

void pixmanScale(benchmark::State &state, int from, pixman_kernel_t kernel)
{
    Image src = noise(from), dst(sketch_native_image_new(1024, 1024));
    pixman_image_t *s = pixmanOver(src.get()), *d = pixmanOver(dst.get());
    // pixman's transform maps target positions to source positions, so the factor is source over
    // target: 2048 gives 2 and 256 gives 0.25.
    const double scale = from / 1024.0;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
    pixman_image_set_transform(s, &transform);
    const bool shrinking = scale > 1;
    int count = 0;
    // When shrinking by 2 the sampling kernel is widened to cover twice the source pixels; when
    // enlarging the size stays at 1 and not 0.25. The impulse in the other role leaves the chosen
    // kernel to act alone. Four subsample bits mean 16 tabulated positions per axis.
    pixman_fixed_t *params = pixman_filter_create_separable_convolution(
        &count, pixman_double_to_fixed(shrinking ? scale : 1), pixman_double_to_fixed(shrinking ? scale : 1),
        shrinking ? PIXMAN_KERNEL_IMPULSE : kernel, shrinking ? PIXMAN_KERNEL_IMPULSE : kernel,
        shrinking ? kernel : PIXMAN_KERNEL_IMPULSE, shrinking ? kernel : PIXMAN_KERNEL_IMPULSE, 4, 4);
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    // Near the borders the kernel reaches outside the source; reflection gives it mirrored pixels
    // there, where the default would supply transparent ones.
    pixman_image_set_repeat(s, PIXMAN_REPEAT_REFLECT);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 1024, 1024);
    // pixman keeps a copy of the parameters, so this array remains the caller's to release with
    // free.
    std::free(params);
    pixman_image_unref(s);
    pixman_image_unref(d);
}

void BM_InterpShrinkMitchell(benchmark::State &state) { interp(state, 2048, &bitwrap_mitchell_filter); }
void BM_InterpShrinkLanczos3(benchmark::State &state) { interp(state, 2048, &bitwrap_lanczos3_filter); }
void BM_InterpGrowMitchell(benchmark::State &state) { interp(state, 256, &bitwrap_mitchell_filter); }
void BM_InterpGrowLanczos3(benchmark::State &state) { interp(state, 256, &bitwrap_lanczos3_filter); }
void BM_PixmanShrinkCubic(benchmark::State &state) { pixmanScale(state, 2048, PIXMAN_KERNEL_CUBIC); }
void BM_PixmanShrinkLanczos3(benchmark::State &state) { pixmanScale(state, 2048, PIXMAN_KERNEL_LANCZOS3); }
void BM_PixmanGrowCubic(benchmark::State &state) { pixmanScale(state, 256, PIXMAN_KERNEL_CUBIC); }
void BM_PixmanGrowLanczos3(benchmark::State &state) { pixmanScale(state, 256, PIXMAN_KERNEL_LANCZOS3); }
// Each bitwrap benchmark is registered next to its pixman peer, so the report shows the pairs on
// adjacent lines.
BENCHMARK(BM_InterpShrinkMitchell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanShrinkCubic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpShrinkLanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanShrinkLanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpGrowMitchell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanGrowCubic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InterpGrowLanczos3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanGrowLanczos3)->Unit(benchmark::kMillisecond);

void BM_BlendCopyPixels(benchmark::State &state)
{
    // Both images start with identical bytes, as noise() restarts from its seed. The target is not
    // reset between passes, so later passes blend onto earlier results.
    Image src = noise(2048), dst = noise(2048);
    for (auto _ : state)
        benchmark::DoNotOptimize(sketch_native_image_copypixels(dst.get(), src.get(), SKETCH_COPY_BLEND, 0, 0, 0, 0, 0,
                                                                0, 0, 0, 1.0f));
}
void BM_PixmanOver(benchmark::State &state)
{
    Image src = noise(2048), dst = noise(2048);
    pixman_image_t *s = pixmanOver(src.get()), *d = pixmanOver(dst.get());
    // No transform or filter is set here, so this is a plain pixel-for-pixel composite over the
    // whole image.
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, 2048, 2048);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_BlendCopyPixels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMillisecond);

constexpr int kPrimitives = 1000;

/* One small quad at a place of its own, as a drawing command draws one. */
void quad(int i)
{
    // Forty columns by 25 rows hold the 1,000 quads: quad 45 starts at -0.75, -0.92. The last
    // column ends at 0.99 and the last row at 0.98, so with identity matrices all are inside the
    // view, and the steps of 0.05 and 0.08 exceed the quad's 0.04 by 0.06, so none overlap.
    const float x = -1 + (i % 40) * 0.05f, y = -1 + (i / 40) * 0.08f;
    glColor4f((i % 7) / 7.0f, 0.5f, 0.2f, 1);
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + 0.04f, y);
    glVertex2f(x + 0.04f, y + 0.06f);
    glVertex2f(x, y + 0.06f);
    glEnd();
}

t_sketch *benchSketch()
{
    // Asks Mesa for its software renderer, which must happen before OpenGL is first loaded. The
    // final 0 keeps a value already set in the environment.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    zov::start_object_system();
    sketch_init();
    t_atom size[2];
    atom_setlong(size, 512);
    atom_setlong(size + 1, 512);
    return static_cast<t_sketch *>(object_new_typed(gensym("nobox"), gensym("sketch"), 2, size));
}

/* Each primitive a message of its own: its context made current and given back each time. */
void BM_SketchPrimitivesReadBack(benchmark::State &state)
{
    t_sketch *x = benchSketch();
    if (!x || !x->context) {
        state.SkipWithError("no offscreen OpenGL");
        return;
    }
    double readback = 0;
    for (auto _ : state)
        for (int i = 0; i < kPrimitives; ++i) {
            // The scope lives for one turn of the inner loop, so taking and giving back the
            // context is part of the benchmark's time but lies outside the "readback" clock.
            zov::sketch::ContextScope scope(x->context);
            quad(i);
            // OpenGL may put off drawing until the result is needed, so this interval can include
            // the rendering of the quad as well as the copy.
            const auto start = std::chrono::steady_clock::now();
            sketch_glend(x);
            readback += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    // Seconds per read back: the sum is divided by passes times primitives, 3 * 1,000 = 3,000 as
    // registered below.
    state.counters["readback"] = benchmark::Counter(readback / (static_cast<double>(state.iterations()) * kPrimitives));
    object_free(x);
}

/* The same primitives under one scope, as code that keeps the context with "setcontext". */
void BM_SketchPrimitivesOneScope(benchmark::State &state)
{
    t_sketch *x = benchSketch();
    if (!x || !x->context) {
        state.SkipWithError("no offscreen OpenGL");
        return;
    }
    // Held across the whole loop, so no context switch falls between primitives; the gap to the
    // benchmark above is mainly the price of those switches.
    zov::sketch::ContextScope scope(x->context);
    for (auto _ : state)
        for (int i = 0; i < kPrimitives; ++i) {
            quad(i);
            sketch_glend(x);
        }
    object_free(x);
}

void BM_BareEglPrimitivesReadBack(benchmark::State &state)
{
    // Repeated here because this benchmark can run alone, without benchSketch().
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
        state.SkipWithError("no EGL");
        return;
    }
    // EGL starts out bound to OpenGL ES, which has no glBegin, so desktop OpenGL must be chosen
    // before the context is created.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
    // With no surface there is no default framebuffer to draw into, which is why the framebuffer
    // object below is needed.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    GLuint fbo, colour, depth;
    glGenFramebuffers(1, &fbo);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    // 1024 is the 512-pixel sketch doubled by supersampling, so both sides draw and read the same
    // number of pixels.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1024, 1024);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, 1024, 1024);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, 1024, 1024);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<unsigned char> pixels(1024 * 1024 * 4);
    for (auto _ : state)
        for (int i = 0; i < kPrimitives; ++i) {
            quad(i);
            glFinish();
            // The full 1024 by 1024 image, 4,194,304 bytes, is read for each quad, however small
            // the quad is.
            glReadPixels(0, 0, 1024, 1024, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        }
    // The context is released first, since EGL puts off destroying one that is still current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
}
// The count is fixed at 3 because one pass is already 1,000 full read backs. The milliseconds
// reported per pass are therefore also microseconds per primitive.
BENCHMARK(BM_SketchPrimitivesReadBack)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SketchPrimitivesOneScope)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BareEglPrimitivesReadBack)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

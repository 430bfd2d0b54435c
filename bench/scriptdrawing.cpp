/* Drawing through messages beside drawing through the calls they stand for.
   - 100,000 table messages (move_to, line_to, rectangle, stroke, a quarter each) with relative
     coordinates on a 512 x 512 offscreen "mgraphics", beside the same jgraphics_ calls made
     directly with the converted numbers, and cairo drawing the same paths.
   - 100 "sphere" at 40 x 40 slices and 100 "text" on a 512 x 512 supersampled sketch, then a
     pixel read (the read back), beside the same immediate-mode OpenGL calls and text drawn
     directly into the sketch's picture; the counter "per_command" is the time of one command.
   - The drawing test box's 30 samples, each painted into a 128 x 128 image context; the
     counter "worst_ms" is the slowest sample's paint. */
#include <benchmark/benchmark.h>

#include <cairo.h>

#include "graphics/sketch/sketchdrawing.h"

#include <GL/glu.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "files/filesstartup.h"
#include "graphics/jgraphics.h"
#include "graphics/jgraphicstester.h"
#include "graphics/script/mgraphics.h"
#include "kernel/consolesink.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/obexinit.h"
#include "object/objects.h"
#include "zov/atomarray.h"
#include "zov/attributeapi.h"
#include "zov/objects.h"
#include "zov/sketch.h"

namespace {

// Keep this a multiple of four: the loops run kMessages / 4 figures of four drawing calls, so
// 100,000 means 25,000 figures.
constexpr int kMessages = 100000;
constexpr int kSide = 512;

// The local static runs the start-up once per process, however many benchmarks call this. It must
// come before the first object_new_typed, since that needs the object system and the two classes
// to be there.
void startObjects()
{
    static const bool started = [] {
        // Set before sketch_init and before a sketch is made, so that Mesa sees it when OpenGL is
        // first used. The last argument, 0, leaves a value already in the environment alone.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        zov::start_object_system();
        zov::graphics::installSeams();
        sketch_init();
        mgraphics_initclass();
        // Two samples look for an image the benchmark does not lay out: their lines are noise.
        zov::ConsoleSink::instance().setEcho(false);
        return true;
    }();
    (void)started;
}

/* The i-th figure's numbers, in relative units (the height spans 2). */
void figure(int i, double *v)
{
    // Figure 0 starts at (-0.9, 0.9) and ends at (-0.8, 0.85). As 97 and 89 share no factor, a
    // start point comes back only after 97 * 89 = 8,633 figures. The largest remainder, 96, gives
    // v[2] of about 0.98, so the lines stay inside the -1 to 1 square.
    const double a = (i % 97) / 97.0, b = (i % 89) / 89.0;
    v[0] = -0.9 + 1.8 * a;
    v[1] = 0.9 - 1.8 * b;
    v[2] = v[0] + 0.1;
    v[3] = v[1] - 0.05;
}

// One message ready to send. The atoms are built before the timing starts, so the loop pays for
// sending and drawing but not for making arguments.
struct Message {
    t_symbol *name;
    std::vector<t_atom> atoms;
};

std::vector<Message> tableMessages()
{
    std::vector<Message> out;
    t_symbol *moveTo = gensym("move_to"), *lineTo = gensym("line_to"), *rectangle = gensym("rectangle"),
             *stroke = gensym("stroke");
    // The four messages of a figure must stay in this order. The rectangle joins the path that
    // move_to and line_to began, and the stroke, which has no arguments, draws both.
    for (int i = 0; i < kMessages / 4; ++i) {
        double v[4];
        figure(i, v);
        auto atoms = [](std::initializer_list<double> values) {
            std::vector<t_atom> a;
            for (double d : values) {
                t_atom x;
                atom_setfloat(&x, d);
                a.push_back(x);
            }
            return a;
        };
        out.push_back({moveTo, atoms({v[0], v[1]})});
        out.push_back({lineTo, atoms({v[2], v[3]})});
        out.push_back({rectangle, atoms({v[0], v[1], 0.05, 0.05})});
        out.push_back({stroke, {}});
    }
    return out;
}

// Sends the prepared table to one mgraphics object, so an iteration costs the lookup of each
// method by name, the reading of its atoms, the coordinate conversion and the drawing itself.
void BM_ScriptTableMessages(benchmark::State &state)
{
    startObjects();
    std::vector<t_atom> size(2);
    atom_setlong(&size[0], kSide);
    atom_setlong(&size[1], kSide);
    auto *x = static_cast<t_mgraphics *>(object_new_typed(gensym("nobox"), gensym("mgraphics"), 2, size.data()));
    // Makes the object take the units that figure gives. The two direct benchmarks get the same
    // pixels by calling px, py and len themselves.
    object_attr_setlong(x, gensym("relative_coords"), 1);
    const std::vector<Message> messages = tableMessages();
    for (auto _ : state) {
        // The const_cast is there because object_method_typed takes a plain t_atom pointer. The
        // same atoms are sent again in the next iteration, so a method that wrote to them would
        // change the later drawing. For stroke the count is 0 and the pointer may be null.
        for (const Message &m : messages)
            object_method_typed(x, m.name, static_cast<long>(m.atoms.size()), const_cast<t_atom *>(m.atoms.data()),
                                nullptr);
        // The wipe is timed, but comes once per 100,000 messages. The two benchmarks below also
        // wipe inside their loops, so the three stay comparable.
        jgraphics_image_surface_clear(x->surface, 0, 0, kSide, kSide);
    }
    object_free(x);
}

/* Relative units to pixels on a square of kSide. */
double px(double v) { return (v + 1) * kSide / 2; }
// The sign turns round because relative y grows upwards and pixel y downwards: 0.9 gives 0.1 * 256
// = 25.6, near the top.
double py(double v) { return (1 - v) * kSide / 2; }
// A length is scaled but not shifted, unlike a position: 0.05 gives 12.8 pixels, where px(0.05)
// would give 268.8.
double len(double v) { return v * kSide / 2; }

// The floor for the table messages: the same figures in the same order, with no lookup or atoms.
// Here figure and the conversions run inside the timing, whereas the table's numbers were worked
// out beforehand.
void BM_DirectCalls(benchmark::State &state)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, kSide, kSide);
    t_jgraphics *g = jgraphics_create(s);
    for (auto _ : state) {
        for (int i = 0; i < kMessages / 4; ++i) {
            double v[4];
            figure(i, v);
            jgraphics_move_to(g, px(v[0]), py(v[1]));
            jgraphics_line_to(g, px(v[2]), py(v[3]));
            jgraphics_rectangle(g, px(v[0]), py(v[1]), len(0.05), len(0.05));
            jgraphics_stroke(g);
        }
        jgraphics_image_surface_clear(s, 0, 0, kSide, kSide);
    }
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

// The same paths on plain cairo, which shows how much of the direct calls' time is the jgraphics_
// layer rather than the rasterising.
void BM_CairoPaths(benchmark::State &state)
{
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t *cr = cairo_create(s);
    for (auto _ : state) {
        for (int i = 0; i < kMessages / 4; ++i) {
            double v[4];
            figure(i, v);
            cairo_move_to(cr, px(v[0]), py(v[1]));
            cairo_line_to(cr, px(v[2]), py(v[3]));
            cairo_rectangle(cr, px(v[0]), py(v[1]), len(0.05), len(0.05));
            cairo_stroke(cr);
        }
        // The save and restore keep the CLEAR operator to this one paint. If it stayed set, the
        // strokes of the next iteration would erase instead of draw.
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

constexpr int kShapes = 100;

// The caller owns the sketch and frees it with object_free. It must also check for null and for a
// missing context before drawing, as both callers do.
t_sketch *benchSketch()
{
    startObjects();
    std::vector<t_atom> size(2);
    atom_setlong(&size[0], kSide);
    atom_setlong(&size[1], kSide);
    return static_cast<t_sketch *>(object_new_typed(gensym("nobox"), gensym("sketch"), 2, size.data()));
}

// Builds the atoms and looks up the message's symbol on each call, so inside a timed loop that
// cost counts towards the command.
void sendTo(t_sketch *x, const char *message, std::initializer_list<double> values)
{
    std::vector<t_atom> a;
    for (double d : values) {
        t_atom v;
        atom_setfloat(&v, d);
        a.push_back(v);
    }
    object_method_typed(x, gensym(message), static_cast<long>(a.size()), a.data(), nullptr);
}

// Ends an iteration by asking for a pixel, so that the drawing before it has to be finished and
// brought back to memory within the timing.
void readOnePixel(t_sketch *x)
{
    std::vector<t_atom> a(2);
    atom_setlong(&a[0], 1);
    atom_setlong(&a[1], 1);
    t_atom rv;
    // Starting from a long means the type test below fails if the method leaves rv untouched, and
    // nothing is freed then. An object that does come back belongs to this function.
    atom_setlong(&rv, 0);
    object_method_typed(x, gensym("getpixel"), 2, a.data(), &rv);
    if (atom_gettype(&rv) == ATOM_OBJECT)
        object_free(atom_getobj(&rv));
}

void BM_SketchSpheresAndText(benchmark::State &state)
{
    t_sketch *x = benchSketch();
    if (!x || !x->context) {
        state.SkipWithError("no offscreen OpenGL");
        return;
    }
    // Sent once, as the setting holds for the spheres that follow. It must match the 40, 40 passed
    // to immediateSphere, or the two benchmarks draw different numbers of vertices.
    sendTo(x, "shapeslice", {40, 40});
    t_atom word;
    atom_setsym(&word, gensym("Zov"));
    for (auto _ : state) {
        // The spheres step from -0.9 to -0.9 + 0.018 * 99 = 0.882, so they overlap but stay on the
        // sketch. The text follows the sphere directly, which makes OpenGL and text drawing
        // alternate 100 times before the read.
        for (int i = 0; i < kShapes; ++i) {
            sendTo(x, "moveto", {-0.9 + 0.018 * i, 0});
            sendTo(x, "sphere", {0.1});
            object_method_typed(x, gensym("text"), 1, &word, nullptr);
        }
        readOnePixel(x);
    }
    // The rate is commands per second and kInvert turns it into seconds per command: an iteration
    // of 10 ms shows as 10 ms / 200 = 50 µs. Only sphere and text are counted, so the time of the
    // moveto messages and the pixel read is spread over them.
    state.counters["per_command"] = benchmark::Counter(static_cast<double>(2 * kShapes) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    object_free(x);
}

/* The sphere's vertices as the command emits them, called directly. */
void immediateSphere(double r, long s0, long s1)
{
    const double k = 2 * 3.14159265358979323846 / 360;
    // Strip j covers the band between polar angles 180 * j / s1 and 180 * (j + 1) / s1. At 40 x 40
    // a band is 4.5 degrees high.
    for (long j = 0; j < s1; ++j) {
        glBegin(GL_QUAD_STRIP);
        // The bound is inclusive so that the last pair, at 360 degrees, meets the first and closes
        // the band: 41 pairs, or 82 vertices, for 40 quads.
        for (long i = 0; i <= s0; ++i) {
            const double pa = 180.0 * j / s1 * k, pb = 180.0 * (j + 1) / s1 * k, t = 360.0 * i / s0 * k;
            // A quad strip takes its vertices in pairs, so the upper and lower edge must
            // alternate.
            for (double p : {pa, pb}) {
                // On a sphere round the origin the unit direction is also the normal, so n serves
                // for both and the vertex is just r * n. The normal and texture coordinate have to
                // be set before glVertex3f, which takes the current ones.
                const double n[3] = {std::sin(p) * std::cos(t), std::sin(p) * std::sin(t), std::cos(p)};
                glNormal3f(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
                glTexCoord2f(static_cast<float>(i) / s0, static_cast<float>(j) / s1);
                glVertex3f(static_cast<float>(r * n[0]), static_cast<float>(r * n[1]), static_cast<float>(r * n[2]));
            }
        }
        glEnd();
    }
}

void BM_ImmediateSpheresAndDirectText(benchmark::State &state)
{
    t_sketch *x = benchSketch();
    if (!x || !x->context) {
        state.SkipWithError("no offscreen OpenGL");
        return;
    }
    // Done once before the loop, because the text calls below draw through x->jgraphics.
    sketch_build_jgraphics(x);
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            {
                // The braces limit the scope to the OpenGL part. finishInto runs while it still
                // holds, and it has ended before the text is drawn.
                zov::sketch::ContextScope scope(x->context);
                glMatrixMode(GL_MODELVIEW);
                // Without the push and pop the translations would add up, and sphere i would not
                // stand at -0.9 + 0.018 * i.
                glPushMatrix();
                glTranslatef(static_cast<float>(-0.9 + 0.018 * i), 0, 0);
                immediateSphere(0.1, 40, 40);
                glPopMatrix();
                zov::sketch::finishInto(x->context);
            }
            // This call and memoryWritten bracket the text drawing: the first comes before the
            // picture's memory is touched, the second reports the change so that the next sphere
            // builds on it. Keep both in the loop, as the two kinds of drawing alternate.
            zov::sketch::beforeCpuAccess(x->context);
            jgraphics_select_font_face(x->jgraphics, "Geneva", 0, 0);
            jgraphics_set_font_size(x->jgraphics, 18);
            jgraphics_move_to(x->jgraphics, 10 + 9 * i, 500);
            jgraphics_show_text(x->jgraphics, "Zov");
            zov::sketch::memoryWritten(x->context);
        }
        readOnePixel(x);
    }
    object_free(x);
}

void BM_TesterSamples(benchmark::State &state)
{
    startObjects();
    zov::ConsoleSink::instance().clear();
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 128, 128);
    double worst = 0;
    for (auto _ : state)
        for (long i = 0; i < 30; ++i) {
            // The clock covers making and destroying the context as well as the sample. The
            // surface is shared and not wiped, so a sample paints over what the ones before it
            // left.
            const auto start = std::chrono::steady_clock::now();
            t_jgraphics *g = jgraphics_create(s);
            jgraphics_set_source_rgba(g, 0, 0, 0, 1);
            jgraphics_tester_sample(i)(g, 128, 128);
            jgraphics_destroy(g);
            // The maximum runs over all iterations, not one pass of 30, so a single slow paint
            // sets the counter.
            worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    state.counters["worst_ms"] = worst;
    zov::ConsoleSink::instance().clear();
    jgraphics_surface_destroy(s);
}

} // namespace

BENCHMARK(BM_ScriptTableMessages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SketchSpheresAndText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImmediateSpheresAndDirectText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TesterSamples)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

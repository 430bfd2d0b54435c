/* The "sketch" class: an offscreen OpenGL picture in a native image. Creation and every
   attribute change rebuild the image and the context together and apply the stored default
   mode; freeing drops the stroke undrawn, the texture, the 2-D context over the pixels, the
   OpenGL context and the image, in that order.

   Each message brackets itself with a context scope: it makes the sketch's context current on
   the calling thread and, at its end, gives the thread's previous context back (or releases
   it), so the next message may come from another thread. "setcontext" alone leaves the
   sketch's context current, which is what it is for. The pixel messages read and write the
   native image directly, after whatever OpenGL drew since the last synchronisation has been
   read back; their writes reach the framebuffer before the next OpenGL call. */

#include "zov/sketch.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/jgraphics.h"
#include "graphics/sketch/glcontext.h"
#include "graphics/sketch/sketchdrawing.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "zov/atomarray.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/atomtext.h"

namespace {

// Registers the class and carries each message to OpenGL, to the native image or to the stroke
// object. sketch_init must run first, since sketch_new allocates from the class it stores here.
// sketch_rebuild is the centre: it releases the old parts, makes the image and then the context
// over it, and ends in modeSetup, so attribute changes and creation share one path and lose the
// old picture. Code that touches pixels directly calls beforeCpuAccess first and, after writing,
// memoryWritten. If the image or the context cannot be made the object lives on, which is why the
// messages test both pointers.
t_class *g_sketchClass = nullptr;

using zov::sketch::ContextScope;

// fsaa is the stored wish and nofsaa a veto over it. The size of the native image depends on this
// answer, so a change to it needs a rebuild.
bool supersampled(const t_sketch *x) { return x->fsaa == 1 && x->nofsaa == 0; }

/* A coordinate as an integer pixel: NaN is 0, beyond +-2^40 saturates. */
t_atom_long pixelOf(const t_atom *a)
{
    if (atom_gettype(a) == ATOM_LONG)
        return std::clamp<t_atom_long>(atom_getlong(a), -(t_atom_long(1) << 40), t_atom_long(1) << 40);
    const double v = atom_getfloat(a);
    if (!(v == v))
        return 0;
    // The bound is 2^40, the same as for integers above. Clamping precedes the cast because
    // casting an out-of-range double is undefined.
    return static_cast<t_atom_long>(std::clamp(v, -1099511627776.0, 1099511627776.0));
}

t_atom_long intArg(long ac, t_atom *av, long i, t_atom_long fallback) { return i < ac ? pixelOf(av + i) : fallback; }
float floatArg(long ac, t_atom *av, long i, float fallback)
{
    return i < ac ? static_cast<float>(atom_getfloat(av + i)) : fallback;
}

void answerFloats(t_atom *rv, const float *values, long count)
{
    // Room for four values, so count must not exceed 4. Without a result atom no array is made.
    t_atom atoms[4];
    for (long i = 0; i < count; ++i)
        atom_setfloat(atoms + i, values[i]);
    if (rv)
        atom_setobj(rv, atomarray_new(count, atoms));
}

/* The free step: everything the sketch owns, each pointer cleared after it. */
void releaseParts(t_sketch *x)
{
    // A primitive left open by "glbegin" ends with its context: nothing else may be called
    // inside it (the texture's deletion below would be refused).
    if (x->primitiveopen && x->context) {
        // When the context is current already, glEnd is called directly, because a scope would do
        // context work inside the open primitive.
        if (sketch_getcontext_sys() == x->context) {
            glEnd();
        } else {
            ContextScope scope(x->context);
            glEnd();
        }
    }
    x->primitiveopen = 0;
    if (x->stroke) {
        // The stroke gets no "endstroke" here, unlike in the endstroke message.
        object_free(x->stroke); // dropped undrawn
        x->stroke = nullptr;
    }
    // Deleting a texture needs its own context current. Without a context only the record of it is
    // reset.
    if (x->texgenerated) {
        if (x->context) {
            ContextScope scope(x->context);
            glDeleteTextures(1, &x->texname);
            sketch_gl_report_error(x, "glDeleteTextures");
        }
        x->texgenerated = 0;
        x->texname = 0;
        x->texwidth = x->texheight = 0;
    }
    sysmem_freeptr(x->texpixels);
    x->texpixels = nullptr;
    // The 2-D context was made on the surface, and the surface on the native pixels, so they go
    // from the top down.
    if (x->jgraphics) {
        jgraphics_destroy(x->jgraphics);
        x->jgraphics = nullptr;
    }
    if (x->surface) {
        jgraphics_surface_destroy(x->surface);
        x->surface = nullptr;
    }
    // The context was created for the native image, so it goes while that memory still exists.
    if (x->context) {
        sketch_destroy_context(x->context);
        x->context = nullptr;
    }
    if (x->native) {
        sketch_native_image_free(x->native);
        x->native = nullptr;
    }
}

/* The three mode set-ups share every step; the mode picks depth, lighting and projection. */
void modeSetup(t_sketch *x, t_atom_long mode)
{
    // Without a context the stored mode is left unchanged as well.
    if (!x->context)
        return;
    // Makes the context current and does not put the previous one back; that is left to the
    // caller's scope.
    sketch_setcontext_sys(x->context);
    // Kept so that the next sketch_rebuild applies the same mode.
    x->defaultmode = mode;
    const double aspect = static_cast<double>(x->width) / static_cast<double>(x->height);
    // Errors are checked after each group of calls, so that the label in a message points at the
    // group that failed.
    glPolygonMode(GL_FRONT, GL_FILL);
    glPolygonMode(GL_BACK, GL_FILL);
    sketch_gl_report_error(x, "sketch poly_mode");
    // In a supersampled image two pixels make one sketch pixel, so doubling keeps points and lines
    // one sketch pixel wide.
    const float size = supersampled(x) ? 2.0f : 1.0f;
    glPointSize(size);
    glLineWidth(size);
    sketch_gl_report_error(x, "pointsize/linewidth");
    if (mode == 0)
        glDisable(GL_DEPTH_TEST);
    else
        glEnable(GL_DEPTH_TEST);
    sketch_gl_report_error(x, "depthtest");
    glDisable(GL_FOG);
    sketch_gl_report_error(x, "fog");
    glEnable(GL_TEXTURE_2D);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.0f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Texturing was on only while its parameters were set; drawing starts untextured.
    glDisable(GL_TEXTURE_2D);
    sketch_gl_report_error(x, "texture");
    glColor4fv(x->colour);
    glShadeModel(GL_SMOOTH);
    if (mode == 0) {
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_NORMALIZE);
    } else {
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        // OpenGL brings normals back to unit length after transforming them, so a scaled shape
        // keeps its shading.
        glEnable(GL_NORMALIZE);
        // With lighting on, the plain colour set above no longer decides the result by itself, so
        // the material gets the same colour.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, x->colour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, x->colour);
    }
    sketch_gl_report_error(x, "lighting/shading");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Seen from z = 2, an angle of 53 degrees covers 2 x tan(26.5) = 0.997 on each side at z = 0.
    // A shape there is thus almost the same size as in the orthographic modes, whose y runs from
    // -1 to 1.
    if (mode == 1)
        gluPerspective(53.0, aspect, 0.1, 100.0);
    else
        glOrtho(-aspect, aspect, -1, 1, -1, 100);
    // Modelview is left as the current matrix, so later transformations move the drawing and not
    // the projection. In the orthographic modes world z from 3 down to -98 is visible.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 2, 0, 0, 0, 0, 1, 0);
    sketch_gl_report_error(x, "camera/view/lookat");
    // Setting a mode wipes the picture to opaque white and resets the depth.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

/* The viewport and both matrices of the current context. */
struct Matrices {
    GLint viewport[4];
    GLdouble modelview[16], projection[16];
    Matrices()
    {
        // Read from whichever context is current, so a scope must be open before one of these is
        // built.
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
    }
};

/* The native image's pixels a sketch pixel covers: one, or its 2 x 2 block. */
template <typename F> void forEachCovered(t_sketch *x, t_atom_long px, t_atom_long py, F f)
{
    // With supersampling, sketch pixel (3, 5) covers (6, 10), (7, 10), (6, 11) and (7, 11).
    const int scale = supersampled(x) ? 2 : 1;
    for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx)
            f(px * scale + dx, py * scale + dy);
}

/* Attributes: each stored as the class says, then a rebuild in a scope of its own. */
void rebuildInScope(t_sketch *x)
{
    // The rebuild replaces the context this scope opens with. What remains of the scope is its
    // end, which gives the thread its previous context back after modeSetup has made the new one
    // current.
    ContextScope scope(x->context);
    sketch_rebuild(x);
}

t_zov_err getLongs(t_atom_long a, t_atom_long b, long n, long *ac, t_atom **av)
{
    // n is 1 or 2, and b is used only for 2. If no array can be had, nothing is written and the
    // answer is -1.
    char allocated = 0;
    if (!ac || !av || atom_alloc_array(n, ac, av, &allocated) != 0)
        return -1;
    atom_setlong(*av, a);
    if (n > 1)
        atom_setlong(*av + 1, b);
    *ac = n;
    return 0;
}

t_zov_err sizeGet(t_sketch *x, void *, long *ac, t_atom **av) { return getLongs(x->width, x->height, 2, ac, av); }
t_zov_err sizeSet(t_sketch *x, void *, long ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    x->width = atom_getlong(av);
    // One value makes a square: 64 alone gives 64 x 64.
    x->height = ac > 1 ? atom_getlong(av + 1) : x->width;
    rebuildInScope(x);
    return 0;
}
// Answers the state in effect: while nofsaa is set this is 0, even if the stored flag is 1.
t_zov_err fsaaGet(t_sketch *x, void *, long *ac, t_atom **av) { return getLongs(supersampled(x), 0, 1, ac, av); }
t_zov_err fsaaSet(t_sketch *x, void *, long ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    x->fsaa = atom_getlong(av) != 0;
    // Under the veto the image size would not change, so the wish is only stored and the picture
    // is kept.
    if (x->nofsaa != 1)
        rebuildInScope(x);
    return 0;
}

template <t_atom_long t_sketch::*field> t_zov_err fieldGet(t_sketch *x, void *, long *ac, t_atom **av)
{
    return getLongs(x->*field, 0, 1, ac, av);
}
template <t_atom_long t_sketch::*field, bool asFlag> t_zov_err fieldSet(t_sketch *x, void *, long ac, t_atom *av)
{
    if (ac < 1 || !av)
        return 0;
    // A flag is stored as 0 or 1. The default mode is stored as given, and the rebuild takes
    // anything but 1 or 2 as 2-D: a 7 ends up as 0 once modeSetup has run.
    x->*field = asFlag ? atom_getlong(av) != 0 : atom_getlong(av);
    rebuildInScope(x);
    return 0;
}

void *getoffscreen(t_sketch *x)
{
    if (!x->native)
        return nullptr;
    if (x->context) {
        ContextScope scope(x->context);
        // Brings what OpenGL has drawn into the image memory first. The image returned still
        // belongs to the sketch and ends with the next rebuild.
        zov::sketch::finishInto(x->context);
    }
    return x->native->image;
}
// Hands out the record without synchronising its pixels, unlike getnativedata.
void *getnative(t_sketch *x) { return x->native; }
void *getnativedata(t_sketch *x)
{
    if (!x->native)
        return nullptr;
    // Both marks are set before the pointer is handed out, since the sketch cannot see when the
    // caller reads or writes. The pointer ends with the next rebuild.
    zov::sketch::beforeCpuAccess(x->context);
    zov::sketch::memoryWritten(x->context); // the caller may write until the next synchronisation
    return x->native->data;
}
t_atom_long getnativerowbytes(t_sketch *x) { return x->native ? x->native->rowstride : 0; }
void nofsaa(t_sketch *x, t_atom_long value)
{
    // Reduced to 0 or 1 so that 5 after 1 counts as no change and does not cost the picture.
    const t_atom_long v = value != 0;
    if (v == x->nofsaa)
        return;
    x->nofsaa = v;
    rebuildInScope(x);
}

template <void (*setup)(t_sketch *)> void modeMessage(t_sketch *x, t_symbol *, long, t_atom *)
{
    // The setup leaves the sketch's context current; this scope undoes that for the message.
    ContextScope scope(x->context);
    setup(x);
}
// Opens no scope on purpose: one would give the previous context back as soon as the message
// ended.
void setcontextMessage(t_sketch *x, t_symbol *, long, t_atom *) { sketch_enforcecontext(x); }
// Takes the message and does nothing, so a context made current by "setcontext" stays current.
void restorecontextMessage(t_sketch *, t_symbol *, long, t_atom *) {}

void beginstroke(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    ContextScope scope(x->context);
    // A stroke still open is finished as if "endstroke" had come first: any open primitive is
    // closed, then the stroke gets its message and is freed.
    if (x->stroke) {
        sketch_glend(x);
        object_method(x->stroke, gensym("endstroke"), 0L, nullptr);
        object_free(x->stroke);
        x->stroke = nullptr;
    }
    // Any style other than "basic2d", a missing one or a number included, gives a line stroke.
    t_symbol *style = ac >= 1 && atom_gettype(av) == ATOM_SYMBOL ? atom_getsym(av) : gensym("line");
    x->stroke = static_cast<t_object *>(
        object_new(gensym("nobox"), style == gensym("basic2d") ? gensym("sketch_stroke_basic2d") : gensym("sketch_stroke_line")));
}
void forwardToStroke(t_sketch *x, t_symbol *s, long ac, t_atom *av)
{
    // The message name travels along in s, so one handler serves both "strokepoint" and
    // "strokeparam". With no open stroke the message is ignored.
    if (x->stroke)
        object_method(x->stroke, s, ac, av);
}
void endstroke(t_sketch *x, t_symbol *, long, t_atom *)
{
    if (!x->stroke)
        return;
    ContextScope scope(x->context);
    // An open primitive must be closed first, because most OpenGL calls are refused inside one.
    sketch_glend(x);
    object_method(x->stroke, gensym("endstroke"), 0L, nullptr);
    object_free(x->stroke);
    x->stroke = nullptr;
    // Carries the result of the stroke into the native image before the scope gives the context
    // back.
    if (x->context)
        zov::sketch::finishInto(x->context);
}

} // namespace

extern "C" {

void sketch_gl_report_error(void *sketch, const char *label)
{
    // Reading the error also clears it, so a later report does not repeat it. This must not be
    // called between glBegin and glEnd, where glGetError is itself an error.
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR)
        return;
    char prefix[512];
    if (label)
        std::snprintf(prefix, sizeof prefix, "sketch - %s:", label);
    else
        std::snprintf(prefix, sizeof prefix, "sketch: ");
    auto *x = static_cast<t_object *>(sketch);
    switch (code) {
    case GL_INVALID_ENUM:
        object_error(x, "%s: GL Error: Invalid enumeration", prefix);
        break;
    case GL_INVALID_VALUE:
        object_error(x, "%s: GL Error: Invalid value", prefix);
        break;
    case GL_INVALID_OPERATION:
        object_error(x, "%s: GL Error: Invalid operation", prefix);
        break;
    case GL_STACK_OVERFLOW:
        object_error(x, "%s: GL Error: Stack overflow", prefix);
        break;
    case GL_STACK_UNDERFLOW:
        object_error(x, "%s: GL Error: Stack underflow", prefix);
        break;
    case GL_OUT_OF_MEMORY:
        object_error(x, "%s: GL Error: Out of memory", prefix);
        break;
    default:
        object_error(x, "%s: GL Error: %d, hex %x", prefix, static_cast<int>(code), static_cast<unsigned>(code));
        break;
    }
}

// Only the creation of the symbols matters here; the results are dropped.
void sketch_sym_init(void)
{
    static const char *const names[] = {"left", "right", "bottom", "top", "center", "basic2d", "closed", "order",
                                        "outline", "outcolor", "alpha", "scale", "rotate", "segments", "slices",
                                        "sketch", "sketch_image", "getnative", "triangle_strip", "triangle_fan",
                                        "strokepoint", "strokeparam", "endstroke", "beginstroke"};
    for (const char *n : names)
        gensym(n);
}

t_sketch *sketch_new(t_symbol *, long ac, t_atom *av)
{
    auto *x = static_cast<t_sketch *>(object_alloc(g_sketchClass));
    if (!x)
        return nullptr;
    // The defaults must be complete before the rebuild at the end, which reads size, mode, depth,
    // quality and supersampling. The pointers are not set here, so releaseParts relies on
    // object_alloc handing out zeroed memory.
    x->width = x->height = 32;
    x->defaultmode = 0;
    x->depthbuffer = 1;
    x->fsaa = 1;
    x->nofsaa = 0;
    x->quality = 0;
    x->colour[3] = 1;
    std::fill(x->shapeslice, x->shapeslice + 4, 40);
    x->shapeprim = 8;
    x->colormaterial = 1;
    x->normals = 1;
    x->font = gensym("Geneva");
    x->fontsize = 9.0f;
    x->textalign[0] = gensym("left");
    x->textalign[1] = gensym("bottom");
    // Creation arguments are held to 8 to 2048: "4 5000" gives 8 x 2048.
    x->width = std::clamp<t_atom_long>(ac > 0 ? atom_getlong(av) : 32, 8, 2048);
    x->height = std::clamp<t_atom_long>(ac > 1 ? atom_getlong(av + 1) : 32, 8, 2048);
    // A failure here is reported, but the object is still returned, without a context.
    rebuildInScope(x);
    return x;
}

void sketch_free(t_sketch *x) { releaseParts(x); }

void sketch_rebuild(t_sketch *x)
{
    t_atom_long width = x->width, height = x->height;
    // Everything goes before anything new is made, as all the parts hang on the old context or the
    // old pixels. The sizes were read above and stay in sketch pixels.
    releaseParts(x);
    // A 320 x 240 sketch gets a 640 x 480 image. Sizes above 2^40 are not doubled, so a huge value
    // does not overflow here.
    if (supersampled(x)) {
        width = width > (t_atom_long(1) << 40) ? width : width * 2;
        height = height > (t_atom_long(1) << 40) ? height : height * 2;
    }
    x->native = sketch_native_image_new(static_cast<long>(width), static_cast<long>(height));
    if (!x->native) {
        x->context = nullptr;
        object_error(&x->ob, "sketch: could not create offscreen");
    } else {
        // Only the first entry carries anything: the depth and quality flags.
        t_atom_long request[4] = {(x->depthbuffer ? SKETCH_CONTEXT_DEPTH : 0) | (x->quality > 0 ? SKETCH_CONTEXT_QUALITY : 0),
                                  0, 0, 0};
        x->context = sketch_create_context(x->native, request);
    }
    // Also reached when the image failed, so that case reports both messages.
    if (!x->context) {
        object_error(&x->ob, "sketch: could not create context");
        return;
    }
    if (x->defaultmode == 1)
        sketch_default3d(x);
    else if (x->defaultmode == 2)
        sketch_ortho3d(x);
    else
        sketch_default2d(x);
}

// 2-D has neither depth test nor lighting, 3-D adds both with perspective, and the third adds both
// but keeps the orthographic projection.
void sketch_default2d(t_sketch *x) { modeSetup(x, 0); }
void sketch_default3d(t_sketch *x) { modeSetup(x, 1); }
void sketch_ortho3d(t_sketch *x) { modeSetup(x, 2); }

// Leaves the context current when it returns; a caller that wants the previous one back opens a
// scope around it.
void sketch_enforcecontext(t_sketch *x)
{
    // Also when it is current already: memory the CPU wrote is uploaded on the way. Inside a
    // primitive nothing may be switched or bound before glEnd.
    if (x->primitiveopen && sketch_getcontext_sys() == x->context)
        return;
    if (x->context)
        sketch_setcontext_sys(x->context);
}

void sketch_glend(t_sketch *x)
{
    sketch_enforcecontext(x);
    if (!x->context)
        return;
    if (x->primitiveopen)
        glEnd();
    // Reading back comes after glEnd, since it is not allowed inside a primitive. With no
    // primitive open, the call still synchronises.
    zov::sketch::finishInto(x->context);
    x->primitiveopen = 0;
}

void sketch_build_jgraphics(t_sketch *x)
{
    // Built on first use and kept until the next rebuild releases it.
    if (x->jgraphics || !x->native)
        return;
    // What OpenGL drew must be in memory before 2-D drawing goes on top. The mark below then has
    // the memory uploaded before the next OpenGL call.
    zov::sketch::beforeCpuAccess(x->context);
    x->surface = jgraphics_image_surface_create_for_data_premult(x->native->data, JGRAPHICS_FORMAT_ARGB32,
                                                                  x->native->width, x->native->height,
                                                                  x->native->rowstride, nullptr, nullptr);
    zov::sketch::memoryWritten(x->context);
    if (!x->surface)
        return;
    x->jgraphics = jgraphics_create(x->surface);
    if (x->jgraphics)
        jgraphics_select_font_face(x->jgraphics, x->font->s_name, 0, 0);
}

long sketch_doworldtoscreen(t_sketch *x, const float *world, float *screen)
{
    // Zeroed first, so a failure hands back zeros and no stray values.
    screen[0] = screen[1] = screen[2] = 0;
    if (!x->context)
        return -1;
    ContextScope scope(x->context);
    const Matrices m;
    GLdouble X, Y, Z;
    if (gluProject(world[0], world[1], world[2], m.modelview, m.projection, m.viewport, &X, &Y, &Z) != GL_TRUE)
        return -1;
    // OpenGL counts y from the bottom and the sketch from the top, hence the subtraction from the
    // viewport height.
    const double vh = m.viewport[3];
    // Projected positions count pixels of the doubled image, so they are halved to sketch pixels.
    if (supersampled(x)) {
        screen[0] = static_cast<float>(std::trunc((X + 0.5) * 0.5));
        screen[1] = static_cast<float>(std::trunc(vh - Y + 0.5) * 0.5);
    } else {
        screen[0] = static_cast<float>(X);
        screen[1] = static_cast<float>(vh - Y);
    }
    screen[2] = static_cast<float>(Z);
    return 0;
}

long sketch_doscreentoworld(t_sketch *x, const float *screen, float *world)
{
    world[0] = world[1] = world[2] = 0;
    if (!x->context)
        return -1;
    ContextScope scope(x->context);
    const Matrices m;
    GLdouble X, Y, Z;
    const double scale = supersampled(x) ? 2.0 : 1.0;
    // Undoes the scale and the flip: in a supersampled 320 x 240 sketch, (160, 120) becomes 320
    // and 480 - 240 = 240, the centre of the 640 x 480 viewport.
    const double wx = screen[0] * scale, wy = m.viewport[3] - screen[1] * scale;
    // Fails when the matrices cannot be inverted; world then stays at zero.
    if (gluUnProject(wx, wy, screen[2], m.modelview, m.projection, m.viewport, &X, &Y, &Z) != GL_TRUE)
        return -1;
    world[0] = static_cast<float>(X);
    world[1] = static_cast<float>(Y);
    world[2] = static_cast<float>(Z);
    return 0;
}

long sketch_worldtoscreen(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    // Missing coordinates count as 0, and the answer is written even on failure, then as zeros.
    const float world[3] = {floatArg(ac, av, 0, 0), floatArg(ac, av, 1, 0), floatArg(ac, av, 2, 0)};
    float screen[3];
    const long result = sketch_doworldtoscreen(x, world, screen);
    answerFloats(rv, screen, 3);
    return result;
}

long sketch_screentoworld(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    const float origin[3] = {0, 0, 0};
    float defaults[3];
    // Missing arguments take the screen position and depth of the world origin, so "screentoworld
    // 10 20" answers a point at the origin's depth. In the orthographic default view that depth is
    // 3 / 101, about 0.03.
    sketch_doworldtoscreen(x, origin, defaults);
    const float screen[3] = {floatArg(ac, av, 0, defaults[0]), floatArg(ac, av, 1, defaults[1]),
                             floatArg(ac, av, 2, defaults[2])};
    float world[3];
    const long result = sketch_doscreentoworld(x, screen, world);
    answerFloats(rv, world, 3);
    return result;
}

long sketch_depthatpixel(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    float depth = 0;
    if (x->context) {
        ContextScope scope(x->context);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        double px = floatArg(ac, av, 0, 0), py = floatArg(ac, av, 1, 0);
        if (supersampled(x)) {
            px *= 2;
            py *= 2;
        }
        py = viewport[3] - py;
        // NaN and values beyond 1e9 would not survive the cast to a 32-bit integer. They are not
        // read, and the answer stays 0.
        const auto inside = [](double v) { return v == v && v >= -1e9 && v <= 1e9; };
        if (inside(px) && inside(py))
            glReadPixels(static_cast<GLint>(px), static_cast<GLint>(py), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    }
    answerFloats(rv, &depth, 1);
    return 0;
}

long sketch_getpixel(t_sketch *x, t_symbol *, long ac, t_atom *av, t_atom *rv)
{
    // A read outside the image leaves running as it was, so a pixel wholly outside, or a sketch
    // without an image, answers 0 0 0 1.
    float running[4] = {0, 0, 0, 1}, sum[4] = {0, 0, 0, 0};
    if (x->native)
        zov::sketch::beforeCpuAccess(x->context);
    forEachCovered(x, intArg(ac, av, 0, 0), intArg(ac, av, 1, 0), [&](t_atom_long px, t_atom_long py) {
        if (x->native)
            sketch_native_image_getpixelfloat(x->native, px, py, running, running + 1, running + 2, running + 3);
        for (int c = 0; c < 4; ++c)
            sum[c] += running[c];
    });
    // The mean of the 2 x 2 block: reds of 1, 1, 0 and 0 give 0.5.
    if (supersampled(x))
        for (float &c : sum)
            c *= 0.25f;
    answerFloats(rv, sum, 4);
    return 0;
}

long sketch_setpixel(t_sketch *x, t_symbol *, long ac, t_atom *av)
{
    if (!x->native)
        return 0;
    // Arguments are x, y, red, green, blue and alpha. Missing colours are 0 and a missing alpha is
    // 1.
    const float r = floatArg(ac, av, 2, 0), g = floatArg(ac, av, 3, 0), b = floatArg(ac, av, 4, 0),
                a = floatArg(ac, av, 5, 1);
    // Drawing not yet read back must reach memory before the write, and the mark after it has the
    // new pixels uploaded.
    zov::sketch::beforeCpuAccess(x->context);
    forEachCovered(x, intArg(ac, av, 0, 0), intArg(ac, av, 1, 0), [&](t_atom_long px, t_atom_long py) {
        sketch_native_image_setpixelfloat(x->native, px, py, r, g, b, a);
    });
    zov::sketch::memoryWritten(x->context);
    return 0;
}

void sketch_init(void)
{
    // A second call does nothing, so the class is registered once.
    if (g_sketchClass)
        return;
    sketch_sym_init();
    sketch_sys_init();
    t_class *c = class_new("sketch", zov::asMethod(&sketch_new), zov::asMethod(&sketch_free), sizeof(t_sketch),
                           nullptr, ATOM_VARLIST, 0);
    class_obexoffset_set(c, offsetof(t_sketch, obex));
    t_symbol *type = gensym("long");
    // Each attribute has its own getter and setter, because storing the value alone would leave
    // the image and the context out of date.
    class_addattr(c, attr_offset_array_new("size", type, 2, 0, zov::asMethod(&sizeGet), zov::asMethod(&sizeSet), 0,
                                           offsetof(t_sketch, width)));
    class_addattr(c, attr_offset_new("fsaa", type, 0, zov::asMethod(&fsaaGet), zov::asMethod(&fsaaSet),
                                     offsetof(t_sketch, fsaa)));
    class_addattr(c, attr_offset_new("depthbuffer", type, 0, zov::asMethod(&fieldGet<&t_sketch::depthbuffer>),
                                     zov::asMethod(&fieldSet<&t_sketch::depthbuffer, true>),
                                     offsetof(t_sketch, depthbuffer)));
    class_addattr(c, attr_offset_new("quality", type, 0, zov::asMethod(&fieldGet<&t_sketch::quality>),
                                     zov::asMethod(&fieldSet<&t_sketch::quality, true>), offsetof(t_sketch, quality)));
    class_addattr(c, attr_offset_new("defaultmode", type, 0, zov::asMethod(&fieldGet<&t_sketch::defaultmode>),
                                     zov::asMethod(&fieldSet<&t_sketch::defaultmode, false>),
                                     offsetof(t_sketch, defaultmode)));
    // These five take plain C arguments and not atoms, so they are marked as not callable by
    // message.
    class_addmethod(c, zov::asMethod(&getoffscreen), "getoffscreen", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getnative), "getnative", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&nofsaa), "nofsaa", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getnativedata), "getnativedata", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&getnativerowbytes), "getnativerowbytes", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&modeMessage<&sketch_default2d>), "default2d", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&modeMessage<&sketch_default3d>), "default3d", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&modeMessage<&sketch_ortho3d>), "ortho3d", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&setcontextMessage), "setcontext", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&restorecontextMessage), "restorecontext", ATOM_VARLIST, 0);
    // Methods of this kind get one more argument, the atom that receives the answer.
    class_addmethod(c, zov::asMethod(&sketch_worldtoscreen), "worldtoscreen", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&sketch_screentoworld), "screentoworld", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&sketch_depthatpixel), "depthatpixel", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&sketch_getpixel), "getpixel", ATOM_VARLIST_RESULT, 0);
    class_addmethod(c, zov::asMethod(&sketch_setpixel), "setpixel", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&beginstroke), "beginstroke", ATOM_VARLIST, 0);
    // Two names share one handler, which tells them apart by the symbol it is given.
    class_addmethod(c, zov::asMethod(&forwardToStroke), "strokepoint", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&forwardToStroke), "strokeparam", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&endstroke), "endstroke", ATOM_VARLIST, 0);
    zov::sketch::addDrawingCommands(c);
    zov::sketch::addOpenGLMessages(c);
    class_register(gensym("nobox"), c);
    g_sketchClass = c;
    sketch_image_init();
    // beginstroke creates its objects from the two stroke classes by name.
    sketch_stroke_line_init();
    sketch_stroke_basic2d_init();
}

} // extern "C"

/* Offscreen OpenGL contexts on EGL: one surfaceless display for the process (Mesa's
   surfaceless platform: no window system needed), and per sketch a compatibility-profile
   context, current without a surface, drawing into a framebuffer object of 8-bit RGBA colour
   and 16-bit depth the size of the native image.

   The native image and the framebuffer are kept in step both ways. At each synchronisation
   point (glFinish) the framebuffer is read into the memory, rows turned so the top comes first
   (Mesa's inverted pack when it offers one). When the CPU writes the memory, it is marked newer
   and uploaded through a texture before the next OpenGL call; and before the CPU touches the
   memory, whatever OpenGL drew since the last read is read first, so neither side's work is
   lost.

   OpenGL's current context is per thread, and so is the current record here: a single
   process-wide pointer would let a second thread draw into the wrong sketch. The functions
   named after the original platform calls keep their roles over these records. */

#include "graphics/sketch/glcontext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "kernel/console.h"
#include "kernel/memory.h"

#ifndef GL_PACK_INVERT_MESA
#define GL_PACK_INVERT_MESA 0x8758
#endif

namespace {

struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    bool noConfig = false;
};

const Display &display()
{
    static Display d;
    static std::once_flag once;
    std::call_once(once, [] {
        EGLDisplay made = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (made == EGL_NO_DISPLAY || !eglInitialize(made, nullptr, nullptr))
            return;
        const char *extensions = eglQueryString(made, EGL_EXTENSIONS);
        if (!extensions || !std::strstr(extensions, "EGL_KHR_surfaceless_context"))
            return;
        d.noConfig = std::strstr(extensions, "EGL_KHR_no_config_context") != nullptr;
        d.display = made;
    });
    return d;
}

struct PixelFormat {
    EGLConfig config = nullptr;
};

struct GLContext {
    EGLContext context = EGL_NO_CONTEXT;
    unsigned char *pixels = nullptr;
    int width = 0, height = 0, rowbytes = 0;
    GLuint framebuffer = 0, colour = 0, depth = 0;
    GLuint uploadFramebuffer = 0, uploadTexture = 0;
    int uploadWidth = 0, uploadHeight = 0;
    bool packInvert = false;
    bool memoryNewer = false; // the CPU wrote since the last upload
    bool drawnSince = false;  // OpenGL may have drawn since the last read
};

thread_local t_sketch_context *t_current = nullptr;

/* The records that exist, so that a scope never puts back one destroyed meanwhile. */
std::mutex g_liveLock;
std::set<t_sketch_context *> g_live; // guarded by g_liveLock

bool live(t_sketch_context *x)
{
    std::lock_guard<std::mutex> hold(g_liveLock);
    return g_live.count(x) != 0;
}

GLContext *glOf(t_sketch_context *x) { return x ? static_cast<GLContext *>(x->glcontext) : nullptr; }

bool makeCurrent(EGLContext context)
{
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(display().display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

void releaseThread()
{
    if (display().display == EGL_NO_DISPLAY)
        return;
    makeCurrent(EGL_NO_CONTEXT);
}

/* The colour and depth buffers for the attached size; the viewport covers them. */
void buildFramebuffer(GLContext *c)
{
    if (!c->framebuffer)
        glGenFramebuffers(1, &c->framebuffer);
    if (!c->colour)
        glGenRenderbuffers(1, &c->colour);
    if (!c->depth)
        glGenRenderbuffers(1, &c->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, c->colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, c->width, c->height);
    glBindRenderbuffer(GL_RENDERBUFFER, c->depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, c->width, c->height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c->depth);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, c->width, c->height);
}

/* The memory drawn into the framebuffer through a texture, turned so its first row lands on
   top; the state touched is put back. */
void upload(GLContext *c)
{
    GLint activeTexture = 0, boundTexture = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    if (!c->uploadTexture || c->uploadWidth != c->width || c->uploadHeight != c->height) {
        if (!c->uploadTexture)
            glGenTextures(1, &c->uploadTexture);
        glBindTexture(GL_TEXTURE_2D, c->uploadTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, c->width, c->height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (!c->uploadFramebuffer)
            glGenFramebuffers(1, &c->uploadFramebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, c->uploadFramebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c->uploadTexture, 0);
        c->uploadWidth = c->width;
        c->uploadHeight = c->height;
    }
    glBindTexture(GL_TEXTURE_2D, c->uploadTexture);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, c->rowbytes / 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c->width, c->height, GL_BGRA, GL_UNSIGNED_BYTE, c->pixels);
    glPopClientAttrib();
    glPushAttrib(GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c->uploadFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, c->framebuffer);
    glBlitFramebuffer(0, 0, c->width, c->height, 0, c->height, c->width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    glActiveTexture(static_cast<GLenum>(activeTexture));
    c->memoryNewer = false;
}

void readBack(GLContext *c)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c->framebuffer);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, c->rowbytes / 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    if (c->packInvert)
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glReadPixels(0, 0, c->width, c->height, GL_BGRA, GL_UNSIGNED_BYTE, c->pixels);
    glPopClientAttrib();
    if (!c->packInvert) {
        std::vector<unsigned char> row(static_cast<size_t>(c->rowbytes));
        for (int y = 0; y < c->height / 2; ++y) {
            unsigned char *top = c->pixels + static_cast<size_t>(y) * c->rowbytes;
            unsigned char *bottom = c->pixels + static_cast<size_t>(c->height - 1 - y) * c->rowbytes;
            std::memcpy(row.data(), top, row.size());
            std::memcpy(top, bottom, row.size());
            std::memcpy(bottom, row.data(), row.size());
        }
    }
    c->drawnSince = false;
}

void activate(t_sketch_context *x)
{
    GLContext *c = glOf(x);
    if (!c)
        return;
    sketch_nsglSetCurrentContext(c);
    if (c->memoryNewer && c->framebuffer)
        upload(c);
    c->drawnSince = true;
}

} // namespace

namespace zov::sketch {

bool openGLAvailable() { return display().display != EGL_NO_DISPLAY; }

void finishInto(t_sketch_context *x)
{
    GLContext *c = glOf(x);
    glFinish();
    if (c && c->framebuffer && c->pixels)
        readBack(c);
}

void beforeCpuAccess(t_sketch_context *x)
{
    GLContext *c = glOf(x);
    if (!c || !c->drawnSince)
        return;
    ContextScope scope(x);
    finishInto(x);
}

void markDrawn(t_sketch_context *x)
{
    if (GLContext *c = glOf(x))
        c->drawnSince = true;
}

void memoryWritten(t_sketch_context *x)
{
    if (GLContext *c = glOf(x))
        c->memoryNewer = true;
}

ContextScope::ContextScope(t_sketch_context *x) : previous(t_current)
{
    if (x != t_current || (x && glOf(x) && glOf(x)->memoryNewer))
        sketch_setcontext_sys(x);
    else if (GLContext *c = glOf(x))
        c->drawnSince = true;
}

ContextScope::~ContextScope()
{
    if (previous && live(previous)) {
        sketch_setcontext_sys(previous);
    } else {
        t_current = nullptr;
        releaseThread();
    }
}

} // namespace zov::sketch

extern "C" {

void *sketch_nsglChoosePixelFormat(void *, void *)
{
    const Display &d = display();
    if (d.display == EGL_NO_DISPLAY)
        return nullptr;
    auto *format = new PixelFormat;
    if (d.noConfig) {
        format->config = EGL_NO_CONFIG_KHR;
        return format;
    }
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(d.display, attributes, &format->config, 1, &count) || count < 1) {
        delete format;
        return nullptr;
    }
    return format;
}

void sketch_nsglDestroyPixelFormat(void *format) { delete static_cast<PixelFormat *>(format); }

void *sketch_nsglCreateContext(void *format, void *share)
{
    const auto *f = static_cast<const PixelFormat *>(format);
    if (!f)
        return nullptr;
    eglBindAPI(EGL_OPENGL_API);
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    const auto *shared = static_cast<const GLContext *>(share);
    EGLContext made = eglCreateContext(display().display, f->config, shared ? shared->context : EGL_NO_CONTEXT,
                                       attributes);
    if (made == EGL_NO_CONTEXT)
        return nullptr;
    auto *c = new GLContext;
    c->context = made;
    return c;
}

void sketch_nsglSetCurrentContext(void *context)
{
    auto *c = static_cast<GLContext *>(context);
    if (!c || !makeCurrent(c->context))
        return;
    if (c->framebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
}

void sketch_nsglUpdateContext(void *context)
{
    auto *c = static_cast<GLContext *>(context);
    if (!c || !c->pixels || eglGetCurrentContext() != c->context)
        return;
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    c->packInvert = extensions && std::strstr(extensions, "GL_MESA_pack_invert");
    buildFramebuffer(c);
}

void sketch_nsglDestroyContext(void *context)
{
    auto *c = static_cast<GLContext *>(context);
    if (!c)
        return;
    const EGLContext before = eglGetCurrentContext();
    // Its objects are deleted with it current here; current on another thread, they go with
    // the context when that thread lets it go.
    if (makeCurrent(c->context)) {
        const GLuint framebuffers[] = {c->framebuffer, c->uploadFramebuffer};
        const GLuint renderbuffers[] = {c->colour, c->depth};
        glDeleteFramebuffers(2, framebuffers);
        glDeleteRenderbuffers(2, renderbuffers);
        glDeleteTextures(1, &c->uploadTexture);
        makeCurrent(before != c->context ? before : EGL_NO_CONTEXT);
    }
    eglDestroyContext(display().display, c->context);
    delete c;
}

void sketch_nsglSetOffscreen(void *context, int32_t width, int32_t height, int32_t rowbytes, void *pixels)
{
    auto *c = static_cast<GLContext *>(context);
    if (!c)
        return;
    c->width = width;
    c->height = height;
    c->rowbytes = rowbytes;
    c->pixels = static_cast<unsigned char *>(pixels);
}

void sketch_sys_init(void)
{
    static std::once_flag once;
    std::call_once(once, [] {});
}

t_sketch_context *sketch_create_context(t_sketch_native_image *target, t_atom_long *request)
{
    t_atom_long second = 0;
    if (request) {
        request[2] = 0;
        second = request[1];
    }
    if (!target) {
        error("sketch_create_context: NULL target");
        return nullptr;
    }
    if (!target->data)
        return nullptr;
    void *format = sketch_nsglChoosePixelFormat(nullptr, nullptr);
    void *context = sketch_nsglCreateContext(format, nullptr);
    if (context) {
        sketch_nsglSetOffscreen(context, target->width, target->height, target->rowstride, target->data);
        sketch_nsglSetCurrentContext(context);
        sketch_nsglUpdateContext(context);
    } else {
        error("sketch_create_context: nsglCreateContext failed");
    }
    sketch_nsglDestroyPixelFormat(format);
    if (!context)
        return nullptr;
    auto *x = reinterpret_cast<t_sketch_context *>(sysmem_newptrclear(sizeof(t_sketch_context)));
    if (!x) {
        sketch_nsglDestroyContext(context);
        return nullptr;
    }
    x->glcontext = context;
    x->target = target;
    x->target2 = target;
    x->request = second;
    {
        std::lock_guard<std::mutex> hold(g_liveLock);
        g_live.insert(x);
    }
    t_current = x;
    return x;
}

long sketch_destroy_context(t_sketch_context *x)
{
    if (x == t_current)
        t_current = nullptr;
    if (!x)
        return 1;
    {
        std::lock_guard<std::mutex> hold(g_liveLock);
        g_live.erase(x);
    }
    if (x->glcontext) {
        sketch_nsglDestroyContext(x->glcontext);
        x->glcontext = nullptr;
        x->target = nullptr;
        x->target2 = nullptr;
    }
    sysmem_freeptr(x);
    return 1;
}

long sketch_setcontext_sys(t_sketch_context *x)
{
    t_current = x;
    activate(x);
    return 1;
}

t_sketch_context *sketch_getcontext_sys(void) { return t_current; }

} // extern "C"

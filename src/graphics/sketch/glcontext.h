/* What the sketch's files need of its OpenGL contexts beyond the exported four functions: the
   synchronisation of the framebuffer with the native image, and scopes that give a thread's
   current context back. */
#ifndef ZOV_GRAPHICS_SKETCH_GLCONTEXT_H
#define ZOV_GRAPHICS_SKETCH_GLCONTEXT_H

#include "zov/sketch.h"

namespace zov::sketch {

/* Waits for OpenGL (glFinish) and reads the framebuffer into the native image; x current. */
void finishInto(t_sketch_context *x);

/* Before the CPU reads or writes the native image: whatever OpenGL drew since the last
   synchronisation is read back first (in a scope of its own). */
void beforeCpuAccess(t_sketch_context *x);

/* The CPU wrote the native image (or handed its memory out): the memory is uploaded into the
   framebuffer before the next OpenGL call on x. */
void memoryWritten(t_sketch_context *x);

/* OpenGL drew into x since the last synchronisation (after a command that synchronised first
   and drew after): the next CPU access reads the framebuffer back. */
void markDrawn(t_sketch_context *x);

/* This thread's current record for the scope; the previous one is made current again at its
   end, and without one this thread's OpenGL context is released, so the next message may come
   from another thread. */
class ContextScope {
public:
    explicit ContextScope(t_sketch_context *x);
    ~ContextScope();
    ContextScope(const ContextScope &) = delete;
    ContextScope &operator=(const ContextScope &) = delete;

private:
    t_sketch_context *previous;
};

/* Whether offscreen OpenGL can be had at all in this process (one display, made once). */
bool openGLAvailable();

} // namespace zov::sketch

#endif

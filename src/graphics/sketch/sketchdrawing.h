/* What the sketch's drawing commands and OpenGL messages share: the argument readers, the
   primitive names, and the scope a command runs in. */
#ifndef ZOV_GRAPHICS_SKETCH_SKETCHDRAWING_H
#define ZOV_GRAPHICS_SKETCH_SKETCHDRAWING_H

// The framebuffer entry points are declared by glext.h with prototypes; units of one batch
// share the first inclusion of the OpenGL headers, so every unit of this folder asks for them.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include <optional>

#include "graphics/sketch/glcontext.h"
#include "zov/sketch.h"

extern "C" {
/* Component k is the float of atom offset + k when that atom exists, else 0. */
void point_2d_atom_read(float *result, long offset, long count, const t_atom *av);
void point_3d_atom_read(float *result, long offset, long count, const t_atom *av);
void point_4d_atom_read(float *result, long offset, long count, const t_atom *av);
/* The OpenGL primitive of a word ("points" ... "polygon"); GL_LINES for any other. */
GLenum glprim_from_sym(t_symbol *s);
/* glprim_from_sym of atom 0's symbol (the empty symbol without atoms); offset unused. */
void glprim_atom_read(GLenum *result, long offset, long count, const t_atom *av);
}

namespace zov::sketch {

/* The primitive the word gives "shapeprim": as glprim_from_sym but GL_QUAD_STRIP for any word
   outside its list (which lacks "triangle_strip" and "triangle_fan"). */
GLenum shapePrimFromSymbol(t_symbol *s);

bool supersampledSketch(const t_sketch *x);

/* A command's context: the sketch's, given back at the end, except inside a primitive opened
   by "glbegin" on this thread, where no switch may happen before glEnd. */
class CommandScope {
public:
    explicit CommandScope(t_sketch *x) : sketch(x)
    {
        if (!(x->primitiveopen && sketch_getcontext_sys() == x->context))
            scope.emplace(x->context);
    }
    /* What the command drew after its synchronisation is read before the next CPU access. */
    ~CommandScope() { markDrawn(sketch->context); }
    CommandScope(const CommandScope &) = delete;
    CommandScope &operator=(const CommandScope &) = delete;

private:
    t_sketch *sketch;
    std::optional<ContextScope> scope;
};

/* Whether the vertex messages may call OpenGL: a primitive is open on this sketch's context,
   which is this thread's current one. */
inline bool insidePrimitive(const t_sketch *x)
{
    return x->context && x->primitiveopen && sketch_getcontext_sys() == x->context;
}

/* The messages of the drawing commands and of the OpenGL pass-through, added by sketch_init. */
void addDrawingCommands(t_class *c);
void addOpenGLMessages(t_class *c);

} // namespace zov::sketch

#endif

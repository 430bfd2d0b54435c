/* A box that draws with an OpenGL context of its own, as a video extension writes one: it makes
   a "jglbox", attaches a juce::OpenGLContext to the host each new view gives ("nativewindow"),
   shows the host and detaches before the host or the box can go. It sends no "setrect": the
   box keeps the host over itself inside its margin, which is where this context draws (an
   owner drawing over a part of its box places the host there at each "boxscreenrectchanged").
   Header-only on the public interface, so that the toolkit box suite (linked with the
   libraries) and the journeys' external (resolving everything from the program) make the
   same owner; each adds its own renderer and messages. */
#ifndef ZOV_TESTS_GLCONTEXTOWNER_H
#define ZOV_TESTS_GLCONTEXTOWNER_H

#include <juce_opengl/juce_opengl.h>

#include <zov/zov.h>

namespace zovtest {

struct GLContextOwner {
    t_jbox box;
    t_object *gl;
    juce::OpenGLContext *context;
    juce::OpenGLRenderer *renderer;
};

enum { glContextOwnerBoxFlags = JBOX_NODRAWBOX | JBOX_GROWBOTH };

/* Casts a message's function to the class table's type. */
template <typename F>
method glContextOwnerMethod(F f)
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)()>(f));
}

/* The owner of class c made from the box's dictionary, drawing with the renderer it takes. */
inline GLContextOwner *glContextOwnerMake(t_class *c, juce::OpenGLRenderer *renderer, long argc, t_atom *argv)
{
    if (!object_dictionaryarg(argc, argv)) {
        delete renderer;
        return nullptr;
    }
    auto *x = static_cast<GLContextOwner *>(object_alloc(c));
    if (!x) {
        delete renderer;
        return nullptr;
    }
    x->gl = nullptr;
    x->context = nullptr;
    x->renderer = renderer;
    if (jbox_new(&x->box, glContextOwnerBoxFlags, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->box.b_firstin = &x->box.b_ob;
    t_atom self;
    atom_setobj(&self, x);
    x->gl = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("jglbox"), 1, &self));
    x->context = new juce::OpenGLContext;
    x->context->setRenderer(x->renderer);
    x->context->setContinuousRepainting(true);
    jbox_ready(&x->box);
    return x;
}

inline void glContextOwnerFree(GLContextOwner *x)
{
    if (x->context)
        x->context->detach(); // the render thread ends before its host can go
    delete x->context;
    delete x->renderer;
    if (x->gl)
        object_free(x->gl);
    jbox_free(&x->box);
}

inline void glContextOwnerNewView(GLContextOwner *x, t_object *view)
{
    if (!x->gl)
        return;
    object_method(x->gl, gensym("newpatcherview"), view);
    juce::Component *host = nullptr;
    object_method(x->gl, gensym("nativewindow"), &host);
    if (!host)
        return;
    x->context->attachTo(*host);
    object_method(x->gl, gensym("setvisible"), reinterpret_cast<void *>(1));
}

inline void glContextOwnerFreeView(GLContextOwner *x, t_object *view)
{
    x->context->detach();
    if (x->gl)
        object_method(x->gl, gensym("freepatcherview"), view);
}

/* The owner's class under that name with its views' two messages; the caller adds its own
   and registers it in "box". */
inline t_class *glContextOwnerClass(const char *name, method make)
{
    t_class *c = class_new(name, make, glContextOwnerMethod(&glContextOwnerFree), sizeof(GLContextOwner), nullptr,
                           ATOM_VARLIST, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, glContextOwnerBoxFlags);
    class_addmethod(c, glContextOwnerMethod(&glContextOwnerNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, glContextOwnerMethod(&glContextOwnerFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    return c;
}

} // namespace zovtest

#endif

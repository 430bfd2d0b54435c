/* A journey's box that draws with an OpenGL context of its own (tests/glcontextowner.h),
   loaded by the program as an external: "journeyglbox" clears its context to red, and to
   green once a contextual press on it in a locked patcher (which reaches the box through the
   canvas) has been heard. Its JUCE classes resolve from the program, which carries them whole. */
#include "glcontextowner.h"

#include <atomic>

namespace {

class JourneyRedThenGreen : public juce::OpenGLRenderer {
public:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override { juce::OpenGLHelpers::clear(green ? juce::Colours::lime : juce::Colours::red); }
    void openGLContextClosing() override {}
    std::atomic<bool> green{false}; /* set on the message thread, read on the render thread */
};

t_class *g_journeyGLClass = nullptr;

void *journeyGLNew(t_symbol *, long argc, t_atom *argv)
{
    return zovtest::glContextOwnerMake(g_journeyGLClass, new JourneyRedThenGreen, argc, argv);
}

long journeyGLContextMenu(zovtest::GLContextOwner *x, t_object *, t_pt, long)
{
    static_cast<JourneyRedThenGreen *>(x->renderer)->green = true;
    return 1;
}

} // namespace

extern "C" void ext_main(void *)
{
    t_class *c = zovtest::glContextOwnerClass("journeyglbox", zovtest::glContextOwnerMethod(&journeyGLNew));
    class_addmethod(c, zovtest::glContextOwnerMethod(&journeyGLContextMenu), "boxcontextmenu", ATOM_NOTCALLABLE, 0);
    class_register(gensym("box"), c);
    g_journeyGLClass = c;
}

#include "graphics/viewcontext.h"

namespace zov::graphics {

namespace {

t_jgraphics *noContext(t_object *) { return nullptr; }

/* Installed and read on the message thread. */
ViewContextSeams g_seams{&noContext};

} // namespace

void setViewContextSeams(const ViewContextSeams &seams)
{
    g_seams.viewContext = seams.viewContext ? seams.viewContext : &noContext;
}

t_jgraphics *viewContext(t_object *view) { return g_seams.viewContext(view); }

} // namespace zov::graphics

/* What the view's "inspector" message needs of the inspector layer (above this one): showing
   the given boxes, or with none the view's selection, in the inspector window. Filled by the
   inspector layer at start-up; until then the message does nothing. */
#ifndef ZOV_VIEW_INSPECTORSEAM_H
#define ZOV_VIEW_INSPECTORSEAM_H

#include "kernel/types.h"

namespace zov::view {

using InspectorOpener = void (*)(t_object *view, long argc, t_atom *argv);
void setInspectorOpener(InspectorOpener opener);

} // namespace zov::view

#endif

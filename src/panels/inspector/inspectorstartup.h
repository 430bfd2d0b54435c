/* The inspector layer's place in the program: its classes and its preferences client, put
   behind the application's start-up seam (app/inspectorsteps.h) by installLayer. */
#ifndef ZOV_PANELS_INSPECTOR_INSPECTORSTARTUP_H
#define ZOV_PANELS_INSPECTOR_INSPECTORSTARTUP_H

extern "C" {

/* Makes the inspector's classes ("objectlist", "fifo", "symobj", "attreditor", the box
   "inspector"); once. */
void jinspector_initclass(void);

} // extern "C"

namespace zov::inspector {

void installLayer();

} // namespace zov::inspector

#endif

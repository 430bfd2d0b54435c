/* The patcher view's event-context listener, the only one the program registers: each bracket
   becomes the object system's per-thread event context, so that code running inside a window
   event knows which view it came from (the peer's eventContextParam is the view). */
#ifndef ZOV_TOOLKIT_PATCHERVIEWLISTENER_H
#define ZOV_TOOLKIT_PATCHERVIEWLISTENER_H

#include "kernel/types.h"
#include "toolkit/eventcontextlistener.h"

namespace zov::toolkit {

class PatcherviewEventContextListener : public EventContextListener {
public:
    /* The event-context kind of a bracket type: 0-4 give 0x200, 0x300, 0x100, 0x302, 0x303;
       any other type 0. */
    static t_atom_long kindForType(int type);

    void eventContextBegin(EventContextType type, void *param) override;
    void eventContextEnd() override;
};

} // namespace zov::toolkit

#endif

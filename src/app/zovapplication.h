/* The application-loop object "zovapplication": one instance per process, bound to its name,
   owning the main-thread event handler. It runs nested message loops ("run", ended by "quit"),
   and follows the "zov" object's "eventinterval" through "notify". */
#ifndef ZOV_APP_ZOVAPPLICATION_H
#define ZOV_APP_ZOVAPPLICATION_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the class, makes the instance and its handler, and asks for a low-priority
   dequeue, then a main-queue dequeue, so that both queues are served once the loop runs. */
void zovapplication_init(void);

#ifdef __cplusplus
}

namespace zov::app {

class MainThreadEventHandler;
struct EventHandlerServices;
class EventHandlerBackend;

struct t_zovapplication {
    t_object z_ob;
    t_atom_long z_rundepth;
    MainThreadEventHandler *z_handler; /* owned */
};

/* The instance, or null before zovapplication_init and after zovapplication_free. */
t_zovapplication *zovapplication_instance();

/* As zovapplication_init, with a handler made from the given services and back-end (tests). */
void zovapplication_init_with(const EventHandlerServices &services, EventHandlerBackend *backend);

/* Frees the instance: later triggers do nothing. A trigger already inside the handler (the
   timer thread may be in one until it stops) is waited for before the handler goes. */
void zovapplication_free();

/* How "quit" with force asks the toolkit application to quit; tests count instead. */
using ToolkitQuit = void (*)();
void setToolkitQuit(ToolkitQuit quit);

} // namespace zov::app
#endif

#endif

#include "tasks/tasksstartup.h"

#include "kernel/objectfree.h"
#include "kernel/symbols.h"
#include "object/obexinit.h"
#include "object/objectseams.h"
#include "tasks/backgroundtasks.h"
#include "tasks/multigraph.h"
#include "tasks/paralleltasks.h"

namespace {

/* The notification the release sequence sent before this layer joined it. */
void (*g_previousNotify)(t_object *x, t_symbol *message) = nullptr;
t_symbol *g_willfree = nullptr;

/* Nothing runs for a freed object: before the release sequence takes any lock, its queued
   requests are dropped and its running ones waited for. */
void notifyAndPurge(t_object *x, t_symbol *message)
{
    if (message == g_willfree)
        backgroundtask_purge_object(x);
    g_previousNotify(x, message);
}

void registerTasks()
{
    sysparallel_init();
    multigraph_init();
    g_willfree = gensym("willfree");
    zov::FreeObjectHooks hooks = zov::freeObjectHooks();
    if (hooks.notify == &notifyAndPurge)
        return;
    g_previousNotify = hooks.notify;
    hooks.notify = &notifyAndPurge;
    zov::setFreeObjectHooks(hooks);

    zov::ObjectSeams seams = zov::objectSeams();
    seams.terminateBackgroundTasks = &backgroundtask_terminate;
    zov::setObjectSeams(seams);
}

} // namespace

namespace zov::tasks {

void startup() { obex_add_registration_step(ObexStep::Multigraph, &registerTasks); }

} // namespace zov::tasks

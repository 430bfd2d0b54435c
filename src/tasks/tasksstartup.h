/* How the tasks layer joins the object system's start-up: its classes register at the
   multigraph's place, and the release sequence purges an object's background requests at
   "willfree". */
#ifndef ZOV_TASKS_TASKSSTARTUP_H
#define ZOV_TASKS_TASKSSTARTUP_H

namespace zov::tasks {

/* Adds the registration step (obex_add_registration_step); call before the object system
   starts, or at once after: a step added later runs at once. Main thread. */
void startup();

} // namespace zov::tasks

#endif

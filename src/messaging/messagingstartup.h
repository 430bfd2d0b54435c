/* How the messaging layer joins the object system's start-up: its classes register at the
   place of the kernel's classes, before anything sends. */
#ifndef ZOV_MESSAGING_MESSAGINGSTARTUP_H
#define ZOV_MESSAGING_MESSAGINGSTARTUP_H

namespace zov::messaging {

/* Adds the registration steps (obex_add_registration_step); call before the object system
   starts, or after it: a step added later runs at once. Main thread. */
void startup();

} // namespace zov::messaging

#endif

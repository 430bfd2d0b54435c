/*
 * Hands the object system's start-up the messaging layer's initialisers by address, so that each
 * runs with its own step rather than in the order of a caller's set-up.
 */
#include "messaging/messagingstartup.h"

#include "messaging/hubs.h"
#include "messaging/messagetrace.h"
#include "messaging/outlets.h"
#include "messaging/proxy.h"
#include "object/obexinit.h"

namespace zov::messaging {

void startup()
{
    obex_add_registration_step(ObexStep::MethodObjects, &outlet_initclass);
    obex_add_registration_step(ObexStep::MethodObjects, &proxy_initclass);
    // These two go under a different step from the outlet and proxy classes, so the step, not
    // their place here, ties them to it.
    obex_add_registration_step(ObexStep::Registration, &through_initclass);
    obex_add_registration_step(ObexStep::Registration, &msg_stack_init);
}

} // namespace zov::messaging

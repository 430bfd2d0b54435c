/*
 * Queues sketch_init as a Drawing step; no class is registered here yet.
 */
#include "graphics/sketch/sketchstartup.h"

#include "object/obexinit.h"
#include "zov/sketch.h"

void zov::sketch::startup() { obex_add_registration_step(zov::ObexStep::Drawing, &sketch_init); }

#include "app/pendingsteps.h"

/* One empty body per step, in the header's order; see the header. */
extern "C" {

void snippet_init(void)
{
}

/* The swatches live above this layer (toolkit/boxes); its definition replaces this one in the
   program, which links every library whole. Programs without that layer keep this one. */
__attribute__((weak)) void swatches_shutdown(void)
{
}

} // extern "C"

/* The entry point of an external: the program calls ext_main once, when it loads the external,
   with the external's bundle. It is the one symbol an external exports; everything else an
   external calls is the program's, resolved when it is loaded. */
#ifndef ZOV_EXTERNAL_H
#define ZOV_EXTERNAL_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) void ext_main(void *bundle);

#ifdef __cplusplus
}
#endif

#endif

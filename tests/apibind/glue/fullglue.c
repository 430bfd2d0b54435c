/* A glue framework offering "abi_set" and the entry point of every installed name. */
#include "recorder.h"

__attribute__((visibility("default"))) void abi_set(long version) { glue_note("abi_set", 0, version); }

#define ZOV_INSTALL(installer, name) GLUE_ENTRY(name)
#include "apibind/installers.def"

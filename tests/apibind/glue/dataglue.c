/* A glue framework whose "abi_set" and "fset_post" are variables, not functions: calling them
   would end the program. Only "fset_gensym" is an entry point. */
#include "recorder.h"

__attribute__((visibility("default"))) long abi_set = 1;
__attribute__((visibility("default"))) void *fset_post = 0;
GLUE_ENTRY(gensym)

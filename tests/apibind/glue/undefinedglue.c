/* A glue framework that needs a function nothing defines: it cannot be loaded with every
   symbol bound. */
#include "recorder.h"

extern void glue_function_nowhere(void);

__attribute__((visibility("default"))) void abi_set(long version)
{
    glue_note("abi_set", 0, version);
    glue_function_nowhere();
}

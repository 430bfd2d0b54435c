/* A glue framework that defines "fset_post" and uses a library defining "fset_gensym": only its
   own entry point counts. */
#include "recorder.h"

GLUE_ENTRY(post)

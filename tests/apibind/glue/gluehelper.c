/* A library a glue framework uses, with an entry point of its own. */
#include "recorder.h"

GLUE_ENTRY(gensym)

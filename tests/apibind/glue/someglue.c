/* A glue framework without "abi_set" that offers three entry points of three installers and one
   that no installer hands over. */
#include "recorder.h"

GLUE_ENTRY(eventcontext_set)
GLUE_ENTRY(gensym)
GLUE_ENTRY(post)
GLUE_ENTRY(not_an_installed_name)

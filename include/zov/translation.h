/* The interface language: the translations found at start-up, the chosen one's string files
   loaded into the lookup table (object/translationlookup.h), its folders put in front of the
   standard ones on the search path, and the "translation" preference. */
#ifndef ZOV_TRANSLATION_H
#define ZOV_TRANSLATION_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The folder holding the interface file: the active translation's "interfaces" when it holds
   the file (0), else path_sysnameinpath's answer for "interfaces". */
short translation_getinterfacepath(const char *filename, short *path);

#ifdef __cplusplus
}
#endif

#endif

/* What the loader's own files share: the forced path of the next lookup, the standard
   arguments, the file being loaded, and the loadbang step of an outermost load. */
#ifndef ZOV_FILES_LOADERSTATE_H
#define ZOV_FILES_LOADERSTATE_H

#include <stdint.h>

#include "kernel/types.h"

namespace zov::files {

/* A four-character type code from its text, first character in the high byte. */
constexpr uint32_t typeCode(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

/* Whether the type is one of the external types (typelist_make's externals). */
bool isExternalType(uint32_t type);

/* The ten "#0" ... "#9" atoms of a top-level load (crosshatch, filled on first use). */
t_atom *standardArguments();

/* The name of the innermost file being loaded, or "". */
const char *innermostLoad();

/* The forced type and path of loader_setpath. takeForcedPath replaces type (when one is
   forced) and path (when one is forced, which clears both). */
bool takeForcedPath(uint32_t *type, short *path);
bool hasForcedPath();
uint32_t forcedType();
void clearForcedPath();

/* Loadbang through a patcher an outermost load made, in the loading event context. */
void sendLoadbangAfterLoad(t_object *patcher);

/* How many patcher files the JSON path has read from disk (the cache saves the others). */
long loaderFileReads();

} // namespace zov::files

#endif

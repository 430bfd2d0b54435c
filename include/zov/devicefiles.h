/* Device files (".azvd", type 'azvd'): blocks of a four-character tag, a little-endian 32-bit
   length and the data; "ampf" holds the device kind, "anno" an annotation, "ptch" the patcher
   (JSON patcher text or a collective holding it). */
#ifndef ZOV_DEVICEFILES_H
#define ZOV_DEVICEFILES_H

#include "zov/hashtab.h"
#include "zov/memory.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

long loader_loadazvd_tohandle(const char *name, short path, t_handle *data);
t_object *lowload_jpatcher_fromazvd_data(const char *name, const char *data, t_ptr_int length, t_hashtab *attributes);

#ifdef __cplusplus
}
#endif

#endif

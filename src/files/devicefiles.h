/* Device files (".azvd", type 'azvd'): blocks of a four-character tag, a little-endian 32-bit
   length and the data; "ampf" holds the device kind, "anno" an annotation, "ptch" the patcher
   (JSON patcher text or a collective holding it). While one loads, an event context of class 8
   and variant 1027 holds the device-load dictionary ("name", "azvdtype", "collective",
   "patcher"). */
#ifndef ZOV_FILES_DEVICEFILES_H
#define ZOV_FILES_DEVICEFILES_H

#include <stdint.h>

#include "data/dictionary.h"
#include "files/filehandle.h"
#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/devicefiles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Block tags compare as four-character codes, first character in the high byte. */
long loader_loadazvd_nextblock_oftype(t_filehandle fh, uint32_t *tag, uint32_t *length, t_handle *data);

/* The device-load dictionary of the device load under way, or null. */
long fileutils_is_lowload_azvd(void);
t_dictionary *fileutils_get_azvd_info(void);

#ifdef __cplusplus
}

namespace zov::files {

/* The device branch of the low-level load: the whole of loading a device file. */
t_object *loadDeviceFile(const char *name, short path);

} // namespace zov::files
#endif

#endif

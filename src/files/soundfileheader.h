/* Sound-file headers: AIFF and AIFC, NeXT/Sun AU and WAVE read into one record, and a bare
   header of each family written at a file handle's position. No samples are read or written.
   Headers come from outside (dropped files, the file browser): every length and offset in them
   is bounded by the bytes the file holds. */
#ifndef ZOV_FILES_SOUNDFILEHEADER_H
#define ZOV_FILES_SOUNDFILEHEADER_H

#include <stdint.h>

#include "files/filehandle.h"
#include "zov/soundfileheader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 and the record filled, -1 for a type or header this layer does not read, else the error of
   the type lookup (type 0) or of opening the file. */
short soundfile_info(const char *name, short path, uint32_t type, t_soundfileinfo *info);

/* Writes a 'WAVE', 'AIFF' (AIFC unless the compression is 'NONE') or 'ULAW' (AU) header at
   the handle's position; 0, -1 for another type or a value its field cannot hold (nothing
   written), or the file error of a failed write. */

/* The 10-byte IEEE 754 extended number, most significant byte first, and back. */
void double_to_ieee_80(unsigned char *dest, double value);
double aiff_extended80ToDouble(const unsigned char *source);

#ifdef __cplusplus
}

namespace zov::files {

/* soundfile_info's parse over an open handle, from its start: the record's fields, its file
   type set to `type`, and the name left alone. 0 or -1; on -1 the blocks the call made are
   freed and nulled. The handle stays open. */
short soundfileInfoFromHandle(t_filehandle fh, uint32_t type, t_soundfileinfo *info);

} // namespace zov::files
#endif

#endif

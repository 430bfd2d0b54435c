/* Sound-file headers: AIFF and AIFC, NeXT/Sun AU and WAVE read into one record, and a bare header
   of each family written at a file handle's position. */
#ifndef ZOV_SOUNDFILEHEADER_H
#define ZOV_SOUNDFILEHEADER_H

#include "zov/filehandle.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _soundfileinfo t_soundfileinfo;

short sndfile_info(const char *name, short path, uint32_t type, t_soundfileinfo *info);
short sndfile_writeheader(t_filehandle fh, uint32_t type, int64_t datasize, long channels, long samplesize,
                          long samplerate, uint32_t compression);

#ifdef __cplusplus
}
#endif

#endif

/* Sound-file headers: AIFF and AIFC, NeXT/Sun AU and WAVE read into one record, and a bare header
   of each family written at a file handle's position. */
#ifndef ZOV_SOUNDFILEHEADER_H
#define ZOV_SOUNDFILEHEADER_H

#include "zov/filehandle.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What soundfile_info learns of a file; external code reaches the fields in this order. */
typedef struct _soundfileinfo {
    int32_t samplerate;   /* hertz, an AIFF rate truncated toward zero */
    int64_t datasize;     /* bytes of sample data */
    int64_t samplesize;   /* bytes of one sample of one channel */
    uint32_t filetype;    /* 'WAVE', '.WAV', 'AIFF', 'AIFC', 'ULAW' or 'NxTS' */
    uint32_t compression; /* 'NONE', 'UNSN', 'FL32', 'FL64', 'ALAW', 'ULAW' or '????' */
    char filename[128];
    int32_t bigendian;    /* 1 when samples are stored most significant byte first */
    int32_t channels;
    int64_t frames;
    char *inst;           /* AIFF: the "INST" chunk, 28 bytes, or null; the caller frees it */
    char *mark;           /* AIFF: the "MARK" chunk, at least 272 bytes, or null; the caller frees it */
    int64_t framesize;
    int64_t dataoffset;   /* file position of the first sample */
} t_soundfileinfo;

short sndfile_info(const char *name, short path, uint32_t type, t_soundfileinfo *info);
short sndfile_writeheader(t_filehandle fh, uint32_t type, int64_t datasize, long channels, long samplesize,
                          long samplerate, uint32_t compression);

#ifdef __cplusplus
}
#endif

#endif

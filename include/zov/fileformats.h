/* The file formats registry: file-name suffixes mapped to four-character type codes, the content
   sniffers that recognise a type from a file's first bytes, and the helpers that split names into
   base and suffix and convert type codes. */
#ifndef ZOV_FILEFORMATS_H
#define ZOV_FILEFORMATS_H

#include "zov/pathtable.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A sniffer's test: the examined bytes, how many there are, the file's length, the
   pattern (null for a function sniffer); non-zero for a match. */
typedef long (*t_fileformat_sniffer)(const unsigned char *data, long count, uint64_t length,
                                     const unsigned short *pattern);

void fileformat_installsniffer(uint32_t type, t_fileformat_sniffer fn, long bytecount, const unsigned short *pattern);
void fileformat_suffix(const char *name, char *suffix);
long fileformat_sniff(const char *name, short path, uint32_t *type, const uint32_t *types, long count);
long fileformat_sniffdata(const void *bytes, t_ptr_uint length, uint32_t *type, const uint32_t *types, long count);
long fileformat_ispkg(const char *name, short path, char *suffix, uint32_t *type);
long fileformat_ispackage(const t_fsref *ref, char *extension, uint32_t *type);

void fileformat_stripsuffix(char *name, const uint32_t *types, long count);

void fileformat_divide(const char *name, char *suffix, char *base);

#ifdef __cplusplus
}
#endif

#endif

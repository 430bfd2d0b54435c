/* Standard base-64 (the RFC 4648 alphabet with '=' padding) both ways, for byte blocks
   embedded in text. */
#ifndef ZOV_DATA_BASE64_H
#define ZOV_DATA_BASE64_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Encodes inlen bytes into a new cleared block one byte longer than the text (so it is
   terminated); *outlen is the text's length plus 1. With linebreaks, lines of 64 characters
   each end in a line feed. 0; -4 when the block cannot be made; -2 for a null argument. */
t_zov_err b64_doencode(const char *in, long inlen, char **out, long *outlen, long linebreaks);
t_zov_err b64_encode_nonl(const char *in, long inlen, char **out, long *outlen);

/* Decodes inlen characters into a new cleared block of inlen bytes; *outlen is the number
   of bytes decoded. Line feeds and carriage returns are skipped; any other character outside
   the alphabet, misplaced padding or a final group of one character is an error (-1, no
   block). Decoding stops at the first '=' group. -4 when the block cannot be made. */
t_zov_err b64_dounencode(const char *in, long inlen, char **out, long *outlen, long linebreaks);
t_zov_err b64_unencode_nonl(const char *in, long inlen, char **out, long *outlen);

/* Seeds the C library's random generator with the time in seconds. 0. */
t_zov_err syscrypto_init(void);

#ifdef __cplusplus
}
#endif

#endif

/* Message buffers: growable lists of atoms holding messages, each ended by a semicolon (the next
   message names a new target) or a comma (same target). */
#ifndef ZOV_MESSAGEBUFFER_H
#define ZOV_MESSAGEBUFFER_H

#include "zov/memory.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct binbuf t_binbuf;

/* Creation, storage and walking */
t_binbuf *binbuf_new(void);
void binbuf_insert(void *x, t_symbol *s, long argc, t_atom *argv);
void binbuf_vinsert(void *x, const char *fmt, ...);
void binbuf_set(void *x, t_symbol *s, long argc, t_atom *argv);
void binbuf_append(void *x, t_symbol *s, long argc, t_atom *argv);
void binbuf_inshandle(void *x, t_handle h, long count);
long binbuf_getatom(void *x, long *typeIndex, long *valueOffset, t_atom *out);
void binbuf_delete(void *x, long fromType, long toType, long fromValue, long toValue);
long binbuf_gethandle(void *x, t_handle *h, long *count, t_symbol *s);
long binbuf_text(void *x, char **text, long size);
long binbuf_addtext(void *x, char **text, long size);
long binbuf_totext(void *x, char **text, t_ptr_uint *size);
void *binbuf_eval(void *x, long argc, t_atom *argv, void *receiver);
void *binbuf_make(void *x, long argc, t_atom *argv, void *receiver);

#ifdef __cplusplus
}
#endif

#endif

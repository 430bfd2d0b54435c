/* Message buffers: growable lists of atoms holding messages, each ended by a semicolon (the
   next message names a new target) or a comma (same target). Filled from atoms or text,
   walked with a cursor, edited, written back as text and evaluated with dollar arguments.

   Storage layout (one memory handle): bytes 0..count-1 are the atoms' type codes, byte count
   is 0, the bytes up to the values offset are room for more codes; from the values offset
   on come the 8-byte values in atom order, none for semicolons and commas. */
#ifndef ZOV_KERNEL_MESSAGEBUFFER_H
#define ZOV_KERNEL_MESSAGEBUFFER_H

#include <stdarg.h>
#include <stdint.h>

#include "kernel/memory.h"
#include "kernel/types.h"
#include "zov/messagebuffer.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A message buffer is an object of the class "binbuf" with the small header. */
struct binbuf {
    struct messlist *b_messlist; /* small header: message list and validity word */
    t_ptr_int b_magic;
    t_handle b_storage;          /* type codes, terminator, free room, then the values */
    t_atom_long b_valoffset;     /* start of the values; at least 8, a multiple of 8 */
    t_atom_long b_count;         /* atoms held */
    t_atom_long b_size;          /* bytes of the storage in use */
};

/* Creation, storage and walking */
void binbuf_free(t_binbuf *x);
long binbuf_insq(t_binbuf *x, long n, t_atom *atoms, long grow, long check);
void binbuf_valistinsert(void *x, const char *fmt, va_list args);
void binbuf_clear(void *x);
t_atom_long binbuf_countatoms(void *x);
long binbuf_getint32(void *x, long *typeIndex, long *valueOffset, int32_t *out);
long binbuf_getsemi(void *x, long *typeIndex, long *valueOffset);
long binbuf_chkload(void *x);

/* Text. The handles hold text without a terminating NUL; size is its byte count. */
long binbuf_dotext(void *x, char **text, long size, long clear);
/* Repairs curly single quotes in place; answers the new length. */
long binbuf_smartquotestoquotes(char *text, long size);

/* Evaluation. argv[0] is "$0" and argv[1..argc] the arguments for binbuf_make and
   binbuf_loadeval; binbuf_eval and binbuf_eval_dynamic take the plain arguments and pad
   them to a ten-atom vector with a fresh "$0". */
void *binbuf_eval_dynamic(void *x, long argc, t_atom *argv, void *receiver, long stackSize);
void *binbuf_loadeval(void *x, long argc, t_atom *argv, void *receiver);

#ifdef __cplusplus
}

#include <string_view>

namespace zov {

/* Lays out an empty buffer with room for that many atoms' type codes and that many value
   bytes, so that appending them moves nothing (readers that know the size ahead call it).
   False, the buffer unchanged, when it is not empty or the storage cannot grow. */
bool binbuf_reserve(t_binbuf *x, t_atom_long atoms, t_atom_long valueBytes);

/* Set when a message buffer's storage failed to grow; cleared at the start of each text
   conversion. */
bool binbuf_growth_failed();

/* The in-place conversion of "set" and "append": a symbol beginning with "$" goes through the
   dollar test (and otherwise loses its backslashes), one beginning with "," or ";" becomes
   that separator, any other symbol loses its backslashes. */
void convertSetAtoms(long argc, t_atom *argv);

/* Stores text (no terminating NUL) as the whole content of a handle. False when the handle
   cannot grow to hold it; the handle is then left 1 byte long. */
bool textIntoHandle(char **handle, std::string_view text);

} // namespace zov
#endif

#endif

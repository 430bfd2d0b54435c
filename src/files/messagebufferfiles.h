/* Message buffers in files: the compact form ('zovb') written and read through tool files,
   the text form, whole compact files read and evaluated as patchers, and whole text files
   read into handles. Every file written here replaces its target atomically; on failure the
   old file stays whole. Reading and writing states are per thread. */
#ifndef ZOV_FILES_MESSAGEBUFFERFILES_H
#define ZOV_FILES_MESSAGEBUFFERFILES_H

#include <stdint.h>

#include "files/toolfile.h"
#include "kernel/messagebuffer.h"
#include "kernel/types.h"
#include "zov/messagebufferfiles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writing a compact file. bf_opentowrite answers 0, or 1 after posting the error. */
short bf_opentowrite(const char *name, short path, long compact);
long bf_putatom(t_atom *a, const char *name);
void bf_putint32(long kind, long shortcode, long value);
long bs_index(t_symbol *s);
/* 0 or the file layer's code of the failed write or replacement. */
short bf_closewrite(void);
short bs_quit(short err);

/* Reading a compact file. */
t_toolfile *bf_chktype(const char *name, short path, long *newform);
short bf_newformat(const char *name, short path, long *newform);
long bf_openfromtoolfile(t_toolfile *x, long compact);
void bf_getatom(t_atom *a);
t_atom_long bf_getlong(long size);
t_symbol *bf_getsym(void);
void bf_closeread(void);
void *bf_fastload(const char *name, short path, long compact, long argc, t_atom *argv);

/* Message buffers to and from files. */
short binbuf_writefiletype(void *x, const char *name, short path, long compact);
long binbuf_oldread(void *x, t_toolfile *t, const char *name);

#ifdef __cplusplus
}

namespace zov::files {

/* Replaces the file (path id, name) with the text of the handle (a final NUL is not
   written), line breaks converted by the text flags, type given: 0, or the file layer's code
   (the old file then stays whole). */
short writeTextFileAtomically(short path, const char *name, uint32_t type, t_handle text, long flags);

/* The form of the file binbuf_read read last, process-wide: 0 text, 1 the old compact form,
   2 the compact form; -1 before any. */
long binbuf_lastreadform();
/* The process-wide no-unlock flag that a compact file of version 3 sets, read by the patcher
   layer. */
bool compactNoUnlock();
void setCompactNoUnlock(bool on);

} // namespace zov::files
#endif

#endif

/* Tool files: buffered byte readers and writers over a file or a memory handle, the object
   class "toolfile" (registered in "box"). Compact message-buffer files are read and written
   through them. A writer never changes the file in place: it writes a temporary beside the
   target, which replaces the target atomically when the tool file is freed without error. */
#ifndef ZOV_FILES_TOOLFILE_H
#define ZOV_FILES_TOOLFILE_H

#include <stdint.h>

#include "files/filehandle.h"
#include "kernel/types.h"
#include "zov/toolfile.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { TOOLFILE_BUFSIZE = 512 };

struct _toolfile {
    t_object t_ob;
    t_filehandle t_fh;      /* the open file, or null */
    char t_eof;             /* the end of the data was reached */
    char t_writing;
    short t_path;
    t_ptr_int t_pos;        /* next byte in the buffer (or in the memory) */
    t_ptr_int t_end;        /* end of the data in the buffer (or the memory's size) */
    t_ptr_int t_bufend;     /* end of the buffer's room */
    unsigned char t_buf[TOOLFILE_BUFSIZE];
    short t_err;            /* -1 after a write error, else the file layer's code */
    char t_readerr;
    char **t_handle;        /* the data, when it lives in memory */
    long t_wasLocked;       /* the handle's former lock state */
    char t_inmemory;
    long t_version;         /* the format version last examined */
    char t_ownsmemory;      /* the handle was made by toolfile_burp */
    void *t_replacement;    /* a writer's pending replacement of its target */
    uint64_t t_filepos;     /* where the buffer starts in the file */
};

/* A reader over the first size bytes of the handle, clamped to the handle's size. */
t_toolfile *toolfile_fromhandle(t_handle h, t_ptr_int size);
void toolfile_free(t_toolfile *x);
void toolfile_initclass(void);

long toolfile_longfrombigendian(t_toolfile *x, int32_t *values, long n);
long toolfile_shortfrombigendian(t_toolfile *x, int16_t *values, long n);
long toolfile_putc(t_toolfile *x, long byte);
long toolfile_flush(t_toolfile *x);
long toolfile_seek(t_toolfile *x, t_ptr_int position);
short toolfile_error(t_toolfile *x);
t_ptr_int toolfile_length(t_toolfile *x);
long toolfile_burp(t_toolfile *x);
void toolfile_freedata(t_toolfile *x);
long toolfile_check(t_toolfile *x, long version);

#ifdef __cplusplus
}

#include "files/fileentry.h"

namespace zov::files {

/* toolfile_new's reader, with the file layer's code when the file cannot be opened. */
t_toolfile *openToolfileReader(const char *name, short path, short *err);
/* A writer over a replacement already begun (the compact writer names its own temporary).
   Null when memory runs out; the replacement is then abandoned. */
t_toolfile *toolfileForReplacement(AtomicReplacement *replacement, short path);
/* Flushes a writer and puts its temporary in place of the target: 0 or the file layer's
   code. After this, freeing the tool file writes nothing more. */
short toolfileCommit(t_toolfile *x);

/* The unread bytes of a reader's window and the step that moves it on, for decoders that
   read byte by byte without a call per byte. */
const unsigned char *toolfileWindow(t_toolfile *x, const unsigned char **end);
/* Marks the window read up to next. */
void toolfileConsumed(t_toolfile *x, const unsigned char *next);
/* Loads the next block; false at the end or after a read error. */
bool toolfileRefill(t_toolfile *x);

} // namespace zov::files
#endif

#endif

/* The system clipboard as patcher editing and the console use it: text in UTF-8 through the
   toolkit's clipboard, and a change count that callers compare to reuse what they read from it
   last. Main thread only. */
#ifndef ZOV_EDITING_SYSTEMCLIP_H
#define ZOV_EDITING_SYSTEMCLIP_H

#include "kernel/memory.h"
#include "kernel/types.h"

struct _jsurface;

#ifdef __cplusplus
extern "C" {
#endif

/* Stores the clipboard text's length in bytes in *length (when length is not null) and, with a
   handle, resizes it to length + 1 and copies the text with its terminating zero. -1 when the
   handle is null (the length is stored all the same), else 0. */
t_zov_err systemclip_gettext(t_ptr_uint *length, t_handle text);
/* Puts the first length bytes of text (an empty text for null) on the clipboard. */
t_zov_err systemclip_puttext(const char *text, t_ptr_uint length);
/* The toolkit reads no images from this clipboard: -1. */
t_zov_err systemclip_getimage(struct _jsurface **image);
/* Raised whenever the clipboard's contents may have changed. */
t_atom_long systemclip_changenumber(void);
/* Does nothing: -1. */
t_zov_err systemclip_clear(void);

#ifdef __cplusplus
}
#endif

#endif

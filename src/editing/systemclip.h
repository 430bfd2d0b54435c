/* The system clipboard as patcher editing and the console use it: text in UTF-8 through the
   toolkit's clipboard, and a change count that callers compare to reuse what they read from it
   last. The count rises with every text put here and with every new owner of the X CLIPBOARD
   selection (another program's copy). Without a display the clipboard is this process's own.
   Main thread only. */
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
/* Raised whenever the clipboard's contents may have changed: at once by systemclip_puttext, and
   for other programs' copies once their owner change has arrived. */
t_atom_long systemclip_changenumber(void);
/* Does nothing: -1. */
t_zov_err systemclip_clear(void);

#ifdef __cplusplus
}

#include <string>

namespace zov::editing {

/* The clipboard's text; empty when it holds none. */
std::string systemClipboardText();

/* How many times the clipboard's text has been read, by any caller (tests count the reads that
   caches save). */
long systemClipboardReads();

/* Headless (the program's --headless): the clipboard is this process's own and X is never
   touched, display or not. Set at start-up, before the first use. */
void setSystemClipboardHeadless(bool headless);

} // namespace zov::editing
#endif

#endif

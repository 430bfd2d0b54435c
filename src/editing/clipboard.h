/* The class "clipboard" in "nobox": patcher data on the system clipboard. It reads and writes
   the forms the clipboard text may hold (patcher JSON, plain or compressed; attribute JSON;
   the older message text), tells which forms it holds and how many objects, and makes a new
   document from it ("newfrom"). The object holds nothing of its own: callers make one for each
   copy or paste and free it. What it tells of the clipboard's forms and objects is read once
   per change of the clipboard (systemclip_changenumber) for the whole process.

   Messages (native arguments unless typed):
   "datatypes" → data type bits      "hasdatatype" (bits) → 1 when any is there, else 0
   "objectcount" (typed) → 0, 1, or 2 for more than one
   "todictionary" (t_dictionary **out) → 0; -1 when the text holds no JSON dictionary or
       compressed text is refused; the reader's error for JSON that does not parse. The caller
       owns the dictionary.
   "fromdictionary" (t_dictionary *) and "fromdictionary_compress" (t_dictionary *, long
       compress) → 0, or the writer's error with the clipboard unchanged
   "tobinbuf" (t_binbuf *, short *header) → the buffer reader's result; -1 without text
   "frombinbuf" (t_binbuf *) → 0 or -1
   "getcopytext" (t_handle) → 0 when the handle received the copy text, else -1
   "newfrom" (typed) New From Clipboard
   "getdatasize" (long type) → bytes   "getdata" (t_handle, long type) → status
   "setdata" (long length, long type, const char *text) → status; -1 for an image
   "getimage" (t_jsurface **) → -1      "clear" → 0
   Main thread only. */
#ifndef ZOV_EDITING_CLIPBOARD_H
#define ZOV_EDITING_CLIPBOARD_H

#include "editing/clipboardtext.h"
#include "kernel/memory.h"
#include "kernel/types.h"

typedef struct _clipboard {
    t_object ob;
} t_clipboard;

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the class; later calls do nothing. */
void clipboard_initclass(void);

/* The form of the text in the handle (terminated): 2, 4, 16 or 256; 256 for a null handle. */
long clipboard_getdatatypeforhandle(t_handle text);

/* The data type bits of the system clipboard, as "datatypes" answers them. */
long clipboard_datatypes(t_clipboard *x);

/* Makes a clipboard object, asks it for "datatypes" and frees it. */
long jclipboard_datatypes(void);

#ifdef __cplusplus
}
#endif

#endif

/* New From Clipboard: a new untitled patcher holding what the clipboard's patcher data or
   older message text make, or, for other text, an untitled text document holding the text. */
#ifndef ZOV_EDITING_CLIPBOARDNEW_H
#define ZOV_EDITING_CLIPBOARDNEW_H

struct _clipboard;

namespace zov::editing {

/* The clipboard object's "newfrom". Errors of reading the clipboard are posted, and no
   document is made. */
void newFromClipboard(struct _clipboard *x);

} // namespace zov::editing

#endif

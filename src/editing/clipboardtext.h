/* What a clipboard text holds, read from its bytes alone: its form (patcher JSON, plain or
   compressed; attribute JSON; the older message text; anything else), how many objects it
   holds, the copy text of older message text, and that text as a message buffer. The text
   comes from any program: every reader here stays inside the bytes it is given. */
#ifndef ZOV_EDITING_CLIPBOARDTEXT_H
#define ZOV_EDITING_CLIPBOARDTEXT_H

#include <string>

#include "kernel/types.h"

/* Forms of clipboard text; as data type bits, 1 (text) and 8 (an image) join them. */
enum {
    CLIPBOARD_TYPE_TEXT = 1,
    CLIPBOARD_TYPE_MESSAGETEXT = 2,
    CLIPBOARD_TYPE_PATCHER = 4,
    CLIPBOARD_TYPE_IMAGE = 8,
    CLIPBOARD_TYPE_ATTRIBUTES = 16,
    CLIPBOARD_TYPE_OTHERTEXT = 256
};

namespace zov::editing {

/* The form of the text: one of 2, 4, 16, 256. */
long clipboardForm(const std::string &text);

/* The data type bits of a clipboard holding this text: 0 when it is empty, else 1 with the
   form's bit (none for other text). */
long clipboardTypeBits(const std::string &text);

/* How many objects the text holds: 0, 1, or 2 for more than one. */
long clipboardObjectCount(const std::string &text);

/* The copy text of older message text (between the "copytext" marker and "#E"); false, with
   out unchanged, when the text is no message text or either marker is missing. */
bool clipboardCopyText(const std::string &text, std::string &out);

/* Reads older message text into the message buffer b, first wrapping it in a patcher when
   *header is non-zero and the text has no "zov v2;" header; *header then tells whether it had
   one. Answers the buffer reader's result. */
long clipboardTextToBinbuf(const std::string &text, void *b, short *header);

/* The JSON that patcher or attribute text carries: the text itself, or the text compressed
   patcher text expands to. False when compressed text is refused (damaged, or larger than its
   characters can fill). */
bool clipboardJsonText(const std::string &text, std::string &json);

} // namespace zov::editing

#endif

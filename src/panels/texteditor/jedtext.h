/* What the text editor does with text outside its components: encodings in, the document out
   as a C copy, saving through an atomic replacement, the case-insensitive find with its wrap,
   the clipboard's text test and a file's full path. */
#ifndef ZOV_PANELS_TEXTEDITOR_JEDTEXT_H
#define ZOV_PANELS_TEXTEDITOR_JEDTEXT_H

#include <juce_gui_extra/juce_gui_extra.h>

#include "kernel/types.h"

namespace zov::texteditor {

/* A file type or dialog key from its four characters. */
constexpr uint32_t typeCode(const char (&t)[5])
{
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint32_t(uint8_t(t[3]));
}

/* The bytes as UTF-8. A null encoding: "utf-8" when valid, else "macroman" (with detect;
   without, the null goes to the converter). 0, or the converter's error. */
t_atom_long textToUtf8(const char *text, long length, t_symbol *encoding, bool detect, juce::String &out);
/* A new zero-terminated UTF-8 copy (sysmem_newptr) and its length without the zero; null
   when memory runs out. */
char *copyDocumentText(const juce::CodeDocument &document, long *length);
/* The handle's text (its final zero not written) as 'TEXT' with LF line ends, through a
   temporary renamed over the file; 0 or the error, posted on the object. */
t_atom_long writeTextAtomically(t_object *x, const char *name, short path, t_handle text);
/* The index of the next match from the caret, wrapping to the start; -1 for none. */
int findNextIn(const juce::String &text, const juce::String &needle, int caret);
/* The last match ending before the character preceding the caret, else the last in the
   whole text; -1 for none. */
int findPreviousIn(const juce::String &text, const juce::String &needle, int caret);
/* The clipboard holds text or patcher data. */
bool clipboardHoldsText();
/* A folder with a negative path id: the absolute path name; else the plain name. */
t_symbol *filePathOf(t_symbol *filename, short path);

} // namespace zov::texteditor

#endif

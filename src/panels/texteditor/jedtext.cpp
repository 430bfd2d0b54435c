/*
 * Moves text between the editor's JUCE strings and the program's C side: it decodes bytes, copies
 * a document out, hands a handle to the file writer, searches, tests the clipboard and completes a
 * file name. The functions keep no state and do not call one another, so they can be called in any
 * order. Errors reach the caller through the return value.
 */
#include "panels/texteditor/jedtext.h"

#include <cstring>

#include "editing/clipboard.h"
#include "files/messagebufferfiles.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "zov/charset.h"
#include "zov/pathnames.h"

namespace zov::texteditor {

t_atom_long textToUtf8(const char *text, long length, t_symbol *encoding, bool detect, juce::String &out)
{
    if (!encoding && detect)
        encoding = gensym(charset_isvalidutf8(text, length, nullptr) ? "utf-8" : "macroman");
    if (encoding == gensym("utf-8")) {
        out = juce::String::fromUTF8(text, static_cast<int>(length));
        return 0;
    }
    char *converted = nullptr;
    long size = 0;
    const t_zov_err err = charset_convert(encoding, text, length, gensym("utf-8"), &converted, &size);
    // No error but also no buffer becomes -1, so a result of 0 means that `out` was set. A buffer
    // that comes with an error is still released here.
    if (err != ZOV_ERR_NONE || !converted) {
        if (converted)
            sysmem_freeptr(converted);
        return err != ZOV_ERR_NONE ? err : -1;
    }
    out = juce::String::fromUTF8(converted, static_cast<int>(size));
    sysmem_freeptr(converted);
    return 0;
}

char *copyDocumentText(const juce::CodeDocument &document, long *length)
{
    const juce::String all = document.getAllContent();
    const size_t bytes = all.getNumBytesAsUTF8();
    // The extra byte holds the final zero, which getNumBytesAsUTF8 does not count. The caller owns
    // the copy.
    char *copy = sysmem_newptr(static_cast<t_ptr_uint>(bytes + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, all.toRawUTF8(), bytes + 1);
    if (length)
        *length = static_cast<long>(bytes);
    return copy;
}

t_atom_long writeTextAtomically(t_object *x, const char *name, short path, t_handle text)
{
    const short err = zov::files::writeTextFileAtomically(path, name, typeCode("TEXT"), text, 1);
    if (err)
        object_error(x, "%s: error %d writing file", name, err);
    return err;
}

int findNextIn(const juce::String &text, const juce::String &needle, int caret)
{
    if (needle.isEmpty())
        return -1;
    const int from = text.indexOfIgnoreCase(std::max(0, caret), needle);
    // A match starting exactly at the caret counts. In "abcabc", searching "abc" from 3 gives 3;
    // from 4 nothing follows, so the second search wraps to 0.
    return from >= 0 ? from : text.indexOfIgnoreCase(needle);
}

int findPreviousIn(const juce::String &text, const juce::String &needle, int caret)
{
    if (needle.isEmpty())
        return -1;
    // Leaving out the character before the caret skips a match that ends at the caret, so repeated
    // searches move on. In "abcabc" with the caret at 6, "abcab" is searched and "abc" is found at
    // 0.
    const int before = caret > 0 ? text.substring(0, caret - 1).lastIndexOfIgnoreCase(needle) : -1;
    return before >= 0 ? before : text.lastIndexOfIgnoreCase(needle);
}

bool clipboardHoldsText()
{
    const long types = jclipboard_datatypes();
    return (types & 1) || (types & 4);
}

t_symbol *filePathOf(t_symbol *filename, short path)
{
    if (!filename)
        return gensym("");
    char full[MAX_PATH_CHARS] = "";
    if (path < 0 && path_topathname(path, filename->s_name, full) == 0)
        return gensym(full);
    return filename;
}

} // namespace zov::texteditor

/* Opening files and message buffers as text: each in a new visible editor without owner. */
#include <cstring>
#include <sys/stat.h>

#include "app/quit.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/messagebufferfiles.h"
#include "files/typelist.h"
#include "kernel/messagebuffer.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "panels/texteditor/jed.h"
#include "panels/texteditor/jedtext.h"
#include "zov/charset.h"
#include "zov/filedialogs.h"
#include "zov/messagebuffer.h"
#include "zov/pathnames.h"
#include "zov/typelist.h"
#include "zov/uistandins.h"

namespace {

/* A FIFO or device would block the main thread in the read: only regular files are read. */
bool isRegularFile(const char *name, short path)
{
    char full[MAX_PATH_CHARS] = "";
    char native[MAX_PATH_CHARS] = "";
    if (path_topathname(path, name, full) != 0 || path_nameconform(full, native, PATH_STYLE_NATIVE, PATH_TYPE_BOOT) != 0)
        return false;
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a link
    // to a FIFO does not.
    return stat(native, &st) == 0 && S_ISREG(st.st_mode);
}

// Takes over the handle: it is freed once settext returns, so the caller must not touch it again.
// The block must hold at least size + 1 bytes, because the terminator is written at index size; 5
// bytes of text need 6.
long setTextAndFree(t_object *editor, char **h, long size)
{
    char *text = *h;
    text[size] = 0;
    const long length = static_cast<long>(std::strlen(text)); // text up to the first NUL
    // Only the part before the first NUL is judged. Text that isn't valid UTF-8 is taken as Mac
    // Roman: a byte 0x8E on its own, for instance, is invalid in UTF-8 but is an e with an acute
    // accent there.
    t_symbol *encoding = gensym(charset_isvalidutf8(text, length, nullptr) ? "utf-8" : "macroman");
    const auto result = reinterpret_cast<t_atom_long>(object_method(editor, gensym("settext"), text, encoding));
    sysmem_freehandle(h);
    return static_cast<long>(result);
}

} // namespace

extern "C" {

// Gets the text into a handle first and makes the editor only then, so a failed read leaves no
// empty window behind. A "zovb" file is read into a message buffer and turned into text; other
// files are read as they are.
long jed_openfile(const char *name, short path)
{
    if (!name)
        return -1;
    uint32_t type = 0;
    path_getzovfiletype(name, path, &type);
    char **h = nullptr;
    long size = 0;
    if (type == zov::texteditor::typeCode("zovb")) {
        t_binbuf *b = binbuf_new();
        if (!b)
            return -1;
        const short err = binbuf_read(b, name, path, 1);
        if (err) {
            object_error(nullptr, "%s: read failed error %d", name, err);
            object_free(b);
            return -1;
        }
        t_ptr_uint length = 0;
        h = sysmem_newhandle(0);
        if (!h || binbuf_totext(b, h, &length) != 0) {
            binbuf_clear(b);
            if (h)
                sysmem_freehandle(h);
            h = nullptr;
            memouch();
        } else {
            size = static_cast<long>(length);
            if (sysmem_resizehandle(h, length + 1) != 0) {
                sysmem_freehandle(h);
                h = nullptr;
            }
        }
        object_free(b);
    } else if (!isRegularFile(name, path)) {
        object_error(nullptr, "%s: can't open, error %d", name, -1);
    } else {
        const short err = readtohandle(name, path, &h, &size);
        if (err || !h) {
            if (h)
                sysmem_freehandle(h);
            h = nullptr;
            object_error(nullptr, "%s: can't open, error %d", name, err);
        } else if (sysmem_resizehandle(h, static_cast<t_ptr_uint>(size) + 1) != 0) {
            sysmem_freehandle(h);
            return -1;
        }
    }
    // The branches that failed without returning have left h null, with any handle already freed,
    // and meet here.
    if (!h)
        return -1;
    t_object *editor = jed_new(nullptr, 0);
    if (!editor) {
        sysmem_freehandle(h);
        return -1;
    }
    // A "zovb" file whose suffix couldn't map to text gets an untitled title and no filename, so
    // the editor isn't told the path of the file its text was converted from.
    if (type == zov::texteditor::typeCode("zovb") && !fileformat_suffixcouldmap(name, zov::texteditor::typeCode("TEXT")))
        object_attr_setsym(editor, gensym("title"), jwind_nextuntitled());
    else
        object_method(editor, gensym("filename"), name, reinterpret_cast<void *>(static_cast<t_atom_long>(path)));
    // This follows the filename, since without an owner the syntax comes from the suffix, and
    // precedes the text, so a rebuild of the editor components has none to carry over.
    zov::texteditor::jedUpdateSyntax(reinterpret_cast<t_jed *>(editor));
    return setTextAndFree(editor, h, size);
}

void jed_open(void)
{
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, 1, &count);
    dialog_setkey(zov::texteditor::typeCode("otxt"));
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    uint32_t type = 0;
    if (open_dialog(name, &path, &type, types, count) == 0)
        jed_openfile(name, path);
}

void jed_binbuf(void *binbuf)
{
    t_ptr_uint length = 0;
    t_handle h = binbuf ? sysmem_newhandle(0) : nullptr;
    if (!h || binbuf_totext(binbuf, h, &length) != 0 || sysmem_resizehandle(h, length + 1) != 0) {
        // A failed conversion empties the caller's buffer but does not free it. A null buffer also
        // ends up here, since h is then null.
        if (binbuf)
            binbuf_clear(static_cast<t_binbuf *>(binbuf));
        if (h)
            sysmem_freehandle(h);
        memouch();
        return;
    }
    (*h)[length] = 0;
    if (t_object *editor = jed_new(nullptr, 0))
        object_method(editor, gensym("settext"), *h, gensym("utf-8"));
    sysmem_freehandle(h);
}

} // extern "C"

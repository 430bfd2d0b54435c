/* New From Clipboard. The new patcher is filled inside one transaction of its controller, then
   named, unlocked, shown and sent loadbang, as a patcher the user built by hand. Old message
   text goes through the patcher's paste of the old text form, which evaluates only what that
   form holds, so text from any program reaches no other receiver. */
#include "editing/clipboardnew.h"

#include "editing/clipboard.h"
#include "editing/controller.h"
#include "editing/systemclip.h"
#include "files/uistandins.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcher.h"

namespace zov::editing {

namespace {

/* The clipboard's patcher data, or its message text, pasted into p; false when reading failed. */
bool pasteInto(t_jpatcher *p, t_clipboard *x, long types)
{
    if (types & CLIPBOARD_TYPE_PATCHER) {
        t_dictionary *d = nullptr;
        if (object_method(x, gensym("todictionary"), &d) != nullptr || !d)
            return false;
        t_zov_err err = jpatcher_pastefromdictionary(p, d);
        object_free(d);
        return err == ZOV_ERR_NONE;
    }
    t_binbuf *b = binbuf_new();
    if (!b)
        return false;
    short header = 1;
    bool read = object_method(x, gensym("tobinbuf"), b, &header) == nullptr;
    if (read)
        jpatcher_pastefrombinbuf(p, b, 1);
    freeobject(reinterpret_cast<t_object *>(b));
    return read;
}

void newPatcher(t_clipboard *x, long types)
{
    auto *p = static_cast<t_jpatcher *>(object_new_typed(gensym("nobox"), gensym("jpatcher"), 0, nullptr));
    if (!p)
        return;
    t_object *controller = jpatcher_get_controller(p);
    jpatchercontroller_begintransaction(controller, "New From Clipboard");
    bool pasted = pasteInto(p, x, types);
    jpatchercontroller_endtransaction(controller);
    if (!pasted) {
        object_free(p);
        return;
    }
    object_attr_setsym(p, gensym("name"), jwind_nextuntitled());
    object_attr_setlong(p, gensym("locked"), 0);
    object_method(p, gensym("vis"));
    loadbang_patcher(reinterpret_cast<t_object *>(p));
    loadbang_clearqueue();
    object_attr_setlong(p, gensym("dirty"), 1);
}

/* An untitled text document holding the clipboard's text. */
void newText()
{
    t_object *editor = zov::files::newTextEditor(nullptr, 0);
    if (!editor)
        return;
    const std::string text = systemClipboardText();
    object_method(editor, gensym("inserttext"), text.c_str(), gensym("utf-8"));
}

} // namespace

void newFromClipboard(t_clipboard *x)
{
    loadbang_clearqueue();
    long types = clipboard_datatypes(x);
    if (types & (CLIPBOARD_TYPE_MESSAGETEXT | CLIPBOARD_TYPE_PATCHER))
        newPatcher(x, types);
    else if (types & CLIPBOARD_TYPE_TEXT)
        newText();
}

} // namespace zov::editing

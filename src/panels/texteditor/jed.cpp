/*
 * Implements the text editor object "jed": a frame with the code editor, find bar and status line,
 * a window around it, and the messages, commands and attributes that drive them. An optional owner
 * object is asked first about syntax, file types, closing, saving and commands, and the editor's
 * own answer serves when the owner has no such method or declines. jed_new builds frame, font and
 * window in that order, and jedFree hands the text back to the owner before it takes them apart. A
 * change of syntax rebuilds the editor components, so pointers to them must not be kept across it.
 * The default font and the newest editor are shared by the whole program.
 */
#include "panels/texteditor/jed.h"

#include <cstring>
#include <limits>

#include "app/fontpanel.h"
#include "app/preferences.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "panels/texteditor/annotations.h"
#include "panels/texteditor/codebox.h"
#include "panels/texteditor/jedframe.h"
#include "panels/texteditor/jedtext.h"
#include "zov/atomtext.h"
#include "zov/charset.h"
#include "zov/commands.h"
#include "zov/dictionary.h"
#include "zov/dispatch.h"
#include "zov/eventcontext.h"
#include "zov/objectstore.h"
#include "zov/patcher.h"
#include "zov/registration.h"

using zov::asMethod;
using namespace zov::texteditor;

namespace {

// Also tells jed_initclass that its work is done, and editorText that the class exists.
t_class *g_jedClass = nullptr;
// Null until jed_initclass fills it. Both the preferences and applyFont write this pair, and
// jed_new reads it.
t_symbol *g_defaultFontName = nullptr;
double g_defaultFontSize = 12.0;

t_symbol *sym(const char *s) { return gensym(s); }

// Null without a frame, so callers test the answer. They fetch it anew for each message because
// reconstructEditor replaces the editor.
JedTextEditor *editorOf(t_jed *x) { return x && x->frame ? x->frame->getTextEditor() : nullptr; }

struct SuffixRow {
    const char *suffix, *syntax;
};
// The match is exact and case counts: ".js" is found, ".JS" is not. ".cp" is the one suffix that
// maps to another.
const SuffixRow kSuffixes[] = {{".cp", ".cpp"}, {".cpp", ".cpp"}, {".js", ".js"}, {".lua", ".lua"}, {".ulkexpr", ".ulkexpr"}};

t_symbol *syntaxOfName(t_symbol *filename)
{
    if (!filename || !filename->s_name[0])
        return sym("");
    // The last dot decides, so "a.test.js" gives ".js". A name without a dot, or with a suffix not
    // in the table, gives the empty symbol.
    const char *dot = std::strrchr(filename->s_name, '.');
    if (dot)
        for (const SuffixRow &row : kSuffixes)
            if (std::strcmp(dot, row.suffix) == 0)
                return sym(row.syntax);
    return sym("");
}

void applyFont(t_jed *x)
{
    JedTextEditor *e = editorOf(x);
    if (!e)
        return;
    int style = juce::Font::plain;
    // The face is 0 for plain, 1 for bold, 2 for italic and 3 for both, hence 3 in each of the two
    // tests.
    if (x->fontface == 1 || x->fontface == 3)
        style |= juce::Font::bold;
    if (x->fontface == 2 || x->fontface == 3)
        style |= juce::Font::italic;
    const juce::String name = x->fontname && x->fontname->s_name[0] ? juce::String::fromUTF8(x->fontname->s_name)
                                                                    : juce::Font::getDefaultMonospacedFontName();
    e->getCodeEditor().setFont(juce::Font(name, static_cast<float>(x->fontsize), style));
    // The font applied last becomes the default, so the next editor that jed_new makes starts with
    // it.
    g_defaultFontName = x->fontname;
    g_defaultFontSize = x->fontsize;
}

void addStoredErrors(t_jed *x)
{
    JedTextEditor *e = editorOf(x);
    if (!e || !x->errors)
        return;
    // The list holds the dictionaries that jedSeterror cloned. It lives in the object and not in
    // the frame, so the errors can be shown again after a rebuild.
    for (t_atom_long i = 0; i < linklist_getsize(x->errors); ++i)
        annotation_component_add_annotation_to_editor(&e->getAnnotationComponent(),
                                                      static_cast<t_dictionary *>(linklist_getindex(x->errors, i)));
}

void reconstructEditor(t_jed *x)
{
    JedTextEditor *old = editorOf(x);
    if (!old)
        return;
    // The text and the state of the find bar must be taken before the components are deleted;
    // `old` is not valid after that.
    const juce::String text = old->getDocument().getAllContent();
    const bool findShown = x->frame->getFindBar() && x->frame->getFindBar()->isVisible();
    x->frame->deleteEditorComponents();
    x->frame->makeEditorComponents();
    x->frame->getFindBar()->setVisible(findShown);
    x->frame->resized();
    // The object keeps its own pointer to the editor, which has to follow the new one.
    x->texteditor = x->frame->getTextEditor();
    applyFont(x);
    editorOf(x)->setText(text, false, true);
    // The marks are drawn again from x->errors alone, so the new editor starts from an empty set.
    editorOf(x)->getAnnotationComponent().clearAnnotations();
    addStoredErrors(x);
}

// Not owned. jedFree resets it when this very editor goes, and it does not fall back to an older
// one.
t_object *g_newest = nullptr;

void updateSyntax(t_jed *x)
{
    t_symbol *now = jedCurrentSyntax(x);
    // Symbols are compared by pointer. When nothing changed the editor is left alone, which spares
    // a rebuild and keeps the caret and the scroll position.
    if (now == x->syntax)
        return;
    x->syntax = now;
    reconstructEditor(x);
}

/* ---- messages ---- */

t_atom_long jedFilename(t_jed *x, const char *name, t_atom_long path)
{
    if (!x)
        return -1;
    // The name and path change here but the syntax does not; jedSaveto calls updateSyntax
    // afterwards for that.
    x->filename = sym(name ? name : "");
    x->path = static_cast<short>(path);
    object_attr_setsym(x, sym("title"), x->filename);
    return 0;
}

t_atom_long jedGetTypelist(t_jed *x, long *count, uint32_t **types)
{
    if (!x || !count || !types)
        return -1;
    // An owner with this method decides alone, and its return value is not looked at. Otherwise
    // the answer is one type code in newly allocated memory, four bytes for one uint32_t.
    if (x->owner && zgetfn(x->owner, sym("gettypelist"))) {
        object_method(x->owner, sym("gettypelist"), x, count, types);
        return 0;
    }
    *count = 1;
    *types = static_cast<uint32_t *>(static_cast<void *>(sysmem_newptr(4)));
    if (*types)
        **types = zov::texteditor::typeCode("TEXT");
    return 0;
}

void jedGetDefext(t_jed *x, char *ext)
{
    if (x->owner && zgetfn(x->owner, sym("getdefext"))) {
        object_method(x->owner, sym("getdefext"), x, ext);
        return;
    }
    // The buffer needs room for five characters, the suffix and its closing zero.
    if (ext)
        std::strcpy(ext, ".txt");
}

void jedGetDeftype(t_jed *x, uint32_t *type)
{
    if (x->owner && zgetfn(x->owner, sym("getdeftype"))) {
        object_method(x->owner, sym("getdeftype"), x, type);
        return;
    }
    if (type)
        *type = zov::texteditor::typeCode("TEXT");
}

t_object *jedGetWind(t_jed *x, t_object **out)
{
    if (out)
        *out = x->wind;
    return x->wind;
}

void jedGetComponent(t_jed *x, juce::Component **out)
{
    // The frame stays the property of the editor object, which deletes it in jedFree.
    if (out)
        *out = x->frame;
}

void jedVis(t_jed *x)
{
    if (x->wind)
        object_method(x->wind, sym("vis"));
    // Only zero and non-zero are told apart where this field is tested.
    x->visible = static_cast<char>(255);
    // JUCE expects a component to be on screen when it takes the keyboard focus, so a headless
    // editor skips this.
    if (JedTextEditor *e = editorOf(x); e && e->getCodeEditor().isShowing())
        e->getCodeEditor().grabKeyboardFocus();
}

void jedInvis(t_jed *x)
{
    // Does nothing for a hidden editor or one without a window, so jedFree can call it in any
    // state.
    if (x->wind && x->visible) {
        object_method(x->wind, sym("invis"));
        x->visible = 0;
    }
}

void jedNormalize(t_jed *x)
{
    if (JedTextEditor *e = editorOf(x))
        e->normalize();
}

t_atom_long jedSettext(t_jed *x, const char *text, t_symbol *encoding)
{
    JedTextEditor *e = editorOf(x);
    if (!e || !text)
        return -1;
    juce::String utf8;
    const t_atom_long err = textToUtf8(text, static_cast<long>(std::strlen(text)), encoding, true, utf8);
    if (err)
        return err;
    e->setText(utf8, false, true);
    // The text has just been replaced as a whole, so it counts as unchanged. jedInserttext leaves
    // the flag alone.
    x->dirty = 0;
    return 0;
}

t_atom_long jedInserttext(t_jed *x, const char *text, t_symbol *encoding)
{
    JedTextEditor *e = editorOf(x);
    if (!e || !text)
        return -1;
    juce::String utf8;
    const t_atom_long err = textToUtf8(text, static_cast<long>(std::strlen(text)), encoding, false, utf8);
    if (err)
        return err;
    // Goes in at the caret like typed text, so a selection is replaced by it.
    e->getCodeEditor().insertTextAtCaret(utf8);
    return 0;
}

/* (size out, text out), as the owners that read back their editor call it: a new
   zero-terminated UTF-8 copy the caller frees. */
t_atom_long jedGettext(t_jed *x, long *size, char **text)
{
    JedTextEditor *e = editorOf(x);
    if (!e || !text)
        return -1;
    *text = copyDocumentText(e->getDocument(), size);
    return *text ? 0 : -1;
}

t_atom_long jedGetpath(t_jed *x, short *path)
{
    if (!x || !path)
        return -1;
    *path = x->path;
    return 0;
}

void jedOkclose(t_jed *x, char *prompt, short *result)
{
    // The default is stored before the owner is asked, so the owner can overwrite it: 3 for a
    // scratch editor, 0 for others.
    if (result)
        *result = x->scratch ? 3 : 0;
    if (x->owner && zgetfn(x->owner, sym("okclose")))
        object_method(x->owner, sym("okclose"), prompt, result);
}

// Closes without asking; jedWclose is the way that puts the question first.
void jedClose(t_jed *x) { object_free(x); }

/* With a window its close protocol asks and closes; headless the same questions are asked
   here, so an owner's "okclose" still decides. */
void jedWclose(t_jed *x)
{
    if (x->wind && zgetfn(x->wind, sym("close"))) {
        object_method(x->wind, sym("close"));
        return;
    }
    short result = 0;
    char prompt[1] = "";
    jedOkclose(x, prompt, &result);
    // An answer of 4 keeps the editor open. With any other value the object is freed, and x must
    // not be used after that.
    if (result != 4)
        object_free(x);
}

/* The text as a zero-terminated UTF-8 handle (what owners and the file writer take); null when
   memory runs out. */
t_handle documentHandle(JedTextEditor &e, long *length)
{
    char *text = copyDocumentText(e.getDocument(), length);
    if (!text)
        return nullptr;
    t_handle h = sysmem_newhandle(0);
    // The handle starts empty and receives the text with its closing zero: 5 bytes of text make a
    // handle of 6. If that fails the handle is freed and null is returned.
    if (h && sysmem_ptrandhand(text, h, static_cast<t_ptr_uint>(*length) + 1) != 0) {
        sysmem_freehandle(h);
        h = nullptr;
    }
    // The plain copy is freed whether or not the handle was filled. The caller owns the handle and
    // frees it with sysmem_freehandle.
    sysmem_freeptr(text);
    return h;
}

t_atom_long jedSaveto(t_jed *x, const char *name, t_atom_long path)
{
    JedTextEditor *e = editorOf(x);
    if (!e || !name)
        return -1;
    long length = 0;
    t_handle h = documentHandle(*e, &length);
    if (!h) {
        object_error(&x->ob, "%s: error allocating memory to write file", name);
        return -1;
    }
    t_atom_long err = 0;
    using EdSave = t_atom_long (*)(t_object *, t_handle, long, const char *, short);
    // An owner's "edsave" that returns non-zero has done the saving itself, so err stays 0. With
    // no such method, or when it returns 0, the file is written here.
    method edsave = x->owner ? zgetfn(x->owner, sym("edsave")) : nullptr;
    if (!edsave || !reinterpret_cast<EdSave>(reinterpret_cast<void *>(edsave))(x->owner, h, length, name, static_cast<short>(path)))
        err = writeTextAtomically(&x->ob, name, static_cast<short>(path), h);
    sysmem_freehandle(h);
    jedFilename(x, name, path);
    if (!err) {
        // Only a successful save makes this the clean state of the document, so after a failed one
        // the text still counts as changed.
        e->getDocument().setSavePoint();
        object_attr_setchar(x, sym("dirty"), 0);
    }
    // A new name can bring a new syntax: with no word from the owner, going from "a.txt" to "a.js"
    // changes it from empty to ".js". The editor is then rebuilt and `e` is no longer valid, so
    // this comes last.
    updateSyntax(x);
    return err;
}

void jedFind(t_jed *x)
{
    if (!x->frame || !x->frame->getFindBar())
        return;
    x->frame->getFindBar()->setVisible(true);
    // The frame has to lay itself out again, since the find bar takes room only while it is shown.
    x->frame->resized();
    x->frame->getFindBar()->activateFind(true);
}

void jedFindDone(t_jed *x)
{
    if (!x->frame || !x->frame->getFindBar())
        return;
    x->frame->getFindBar()->setVisible(false);
    x->frame->resized();
}

void selectFound(JedTextEditor &e, int at, int length)
{
    juce::CodeDocument &doc = e.getDocument();
    // The end is exclusive: a match of 3 characters at 10 selects from 10 to 13.
    e.getCodeEditor().selectRegion(juce::CodeDocument::Position(doc, at), juce::CodeDocument::Position(doc, at + length));
    if (e.getCodeEditor().isShowing())
        e.getCodeEditor().grabKeyboardFocus();
}

void findStep(t_jed *x, bool forward)
{
    JedTextEditor *e = editorOf(x);
    if (!e || !x->frame->getFindBar())
        return;
    const juce::String needle = x->frame->getFindBar()->getFindText();
    // An empty search text leaves the selection as it is.
    if (needle.isEmpty())
        return;
    const juce::String all = e->getDocument().getAllContent();
    // The search starts from the caret, as a character offset into the whole text. A negative
    // result means not found and changes nothing.
    const int caret = e->getCodeEditor().getCaretPos().getPosition();
    const int at = forward ? findNextIn(all, needle, caret) : findPreviousIn(all, needle, caret);
    if (at >= 0)
        selectFound(*e, at, needle.length());
}

void jedFindNext(t_jed *x) { findStep(x, true); }
void jedFindPrev(t_jed *x) { findStep(x, false); }
void jedNothing(t_jed *) {}

void jedSelectline(t_jed *x, t_atom_long n)
{
    JedTextEditor *e = editorOf(x);
    if (!e)
        return;
    // Lines come in counted from 1 and the document counts from 0, so 5 becomes 4 and everything
    // up to 1 becomes the first line. In a text of 10 lines, 50 is cut to 10, which the position
    // class turns into the end of the text.
    const int line = n <= 1 ? 0 : static_cast<int>(std::min<t_atom_long>(n - 1, e->getDocument().getNumLines()));
    juce::CodeDocument &doc = e->getDocument();
    JedCodeEditorComponent &code = e->getCodeEditor();
    code.moveCaretTo(juce::CodeDocument::Position(doc, line, 0), false);
    // The second move extends the selection. Column 1000 stands for the end of the line, since a
    // position is cut to the line's length; of a longer line the first 1000 characters are
    // selected.
    code.moveCaretTo(juce::CodeDocument::Position(doc, line, 1000), true);
    code.scrollToKeepCaretOnScreen();
}

void jedScroll(t_jed *x, t_symbol *, long argc, t_atom *argv)
{
    JedTextEditor *e = editorOf(x);
    if (!e || argc < 2)
        return;
    juce::CodeDocument &doc = e->getDocument();
    const t_atom_long size = doc.getNumCharacters();
    const t_atom_long a = std::clamp<t_atom_long>(atom_getlong(argv), 0, size);
    // b − a without overflow: a lies in 0 … size, so only a very negative b could overflow.
    const t_atom_long given = std::max<t_atom_long>(atom_getlong(argv + 1), std::numeric_limits<t_atom_long>::min() + a);
    const t_atom_long b = std::clamp<t_atom_long>(std::max(a, given - a), 0, size);
    // Both offsets lie within the document by now, so the casts to int lose nothing.
    e->getCodeEditor().selectRegion(juce::CodeDocument::Position(doc, static_cast<int>(a)),
                                    juce::CodeDocument::Position(doc, static_cast<int>(b)));
    e->getCodeEditor().scrollToKeepCaretOnScreen();
}

t_atom_long jedClearerrors(t_jed *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (JedTextEditor *e = editorOf(x))
        e->getAnnotationComponent().clearAnnotations();
    if (x->errors)
        object_free(x->errors);
    // A new empty list takes the place of the old one, because jedSeterror appends to x->errors
    // without testing it.
    x->errors = linklist_new();
    if (rv)
        atom_setlong(rv, 0);
    return 0;
}

t_atom_long jedSeterror(t_jed *x, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    if (rv)
        atom_setlong(rv, 0);
    // Anything but a dictionary object is ignored, and the caller still gets 0.
    if (argc < 1 || atom_gettype(argv) != ATOM_OBJECT)
        return 0;
    auto *d = static_cast<t_dictionary *>(atom_getobj(argv));
    if (!d || !object_classname_compare(d, sym("dictionary")))
        return 0;
    // The editor keeps its own copy, so the caller's dictionary may change or go away. The copy
    // has to last, as addStoredErrors reads it again after a rebuild.
    t_dictionary *copy = dictionary_clone(d);
    if (!copy)
        return 0;
    linklist_append(x->errors, copy);
    if (JedTextEditor *e = editorOf(x))
        annotation_component_add_annotation_to_editor(&e->getAnnotationComponent(), copy);
    return 0;
}

/* The font panel changed the client font: name, size and face come from the client part. */
void jedFontinfochanged(t_jed *x)
{
    t_symbol *name = nullptr;
    double size = 0;
    long face = 0;
    fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
    // A missing name or a size of zero keeps the present value; the face is taken over each time.
    if (name)
        x->fontname = name;
    if (size > 0)
        x->fontsize = size;
    x->fontface = static_cast<char>(face);
    applyFont(x);
}

void jedErrorstatuschanged(t_jed *x)
{
    if (x->frame && x->frame->getStatusLine())
        x->frame->getStatusLine()->repaint();
}

void jedGeterrorstatus(t_jed *x, const char **status)
{
    // Without an owner that answers, *status is left untouched, so the caller sets it beforehand.
    if (x->owner && zgetfn(x->owner, sym("geterrorstatus")))
        object_method(x->owner, sym("geterrorstatus"), status);
}

/* ---- commands ---- */

bool hasSelection(t_jed *x)
{
    JedTextEditor *e = editorOf(x);
    return e && e->getCodeEditor().isHighlightActive();
}

long enabledWithSelection(t_jed *x, t_symbol *) { return hasSelection(x) ? 1 : 0; }
long enabledAlways(t_jed *, t_symbol *) { return 1; }
long enabledUndo(t_jed *x, t_symbol *) { return editorOf(x) && editorOf(x)->getDocument().getUndoManager().canUndo(); }
long enabledRedo(t_jed *x, t_symbol *) { return editorOf(x) && editorOf(x)->getDocument().getUndoManager().canRedo(); }
// Depends on the clipboard and not on the editor, unlike cut and copy, which need a selection.
long enabledPaste(t_jed *, t_symbol *) { return clipboardHoldsText() ? 1 : 0; }

t_zov_err runCommand(t_jed *x, t_symbol *s, long, t_atom *, t_atom *)
{
    JedTextEditor *e = editorOf(x);
    const std::string name = s ? s->s_name : "";
    // Saving is the window's task, so these two do nothing in an editor that has no window.
    if (name == "windsave" || name == "windsaveas") {
        if (x->wind)
            object_method(x->wind, sym(name == "windsave" ? "save" : "saveas"));
        return ZOV_ERR_NONE;
    }
    if (name == "find")
        jedFind(x);
    else if (name == "findnext")
        jedFindNext(x);
    else if (name == "findprev")
        jedFindPrev(x);
    // The three find commands test for the editor themselves, which is why they can stand before
    // this check.
    if (!e)
        return ZOV_ERR_NONE;
    JedCodeEditorComponent &code = e->getCodeEditor();
    // "clr" inserts an empty text at the caret: it replaces the selection and so deletes it.
    if (name == "cut")
        code.cutToClipboard();
    else if (name == "copy")
        code.copyToClipboard();
    else if (name == "paste")
        e->handlePaste();
    else if (name == "clr")
        code.insertTextAtCaret({});
    else if (name == "selectall")
        code.selectAll();
    else if (name == "undo")
        code.undo();
    else if (name == "redo")
        code.redo();
    return ZOV_ERR_NONE;
}

/* The owner may perform the command first; else the editor's own. */
/* An owner's patcher (its "#P") is where a command counts as a user's act: its top patcher is
   the context object while the owner or the editor performs it. */
t_zov_err jedCommand(t_jed *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    t_atom result;
    // The answer is read below to learn whether the owner acted, so a place for it is needed even
    // when the caller passes none.
    t_atom *r = rv ? rv : &result;
    atom_setlong(r, 0);
    t_object *patcher = nullptr;
    // Worked out once and kept, because begin and end must come in pairs even if the command
    // changes the owner.
    const bool inContext = x->owner && object_obex_lookup(x->owner, sym("#P"), &patcher) == ZOV_ERR_NONE && patcher;
    if (inContext)
        eventcontext_begin(EVENTCONTEXT_CLASS_UI, EVENTCONTEXT_VARIANT_COMMAND, 0, jpatcher_get_toppatcher(patcher));
    t_zov_err err = ZOV_ERR_NONE;
    // The owner has handled the command only if it has the method, reports no error and answers
    // non-zero. In every other case the editor performs it.
    if (x->owner && zgetfn(x->owner, s) &&
        object_method_typed(x->owner, s, argc, argv, r) == ZOV_ERR_NONE && atom_getlong(r) != 0)
        err = ZOV_ERR_NONE;
    else
        err = object_handlecommand(&x->ob, s, argc, argv, r);
    if (inContext)
        eventcontext_end();
    return err;
}

t_atom_long jedUpdatecommand(t_jed *x, t_symbol *command)
{
    if (x->owner && zgetfn(x->owner, sym("updatecommand"))) {
        long handled = 0;
        // The owner's answer comes back in the pointer-sized return value, and it counts only when
        // the owner also set `handled`. Otherwise the enabler registered with the command decides.
        const auto answer = reinterpret_cast<t_atom_long>(object_method(x->owner, sym("updatecommand"), command, &handled));
        if (handled)
            return answer;
    }
    return object_commandenabled(&x->ob, command);
}

/* ---- attributes ---- */

t_zov_err giveAtoms(long *ac, t_atom **av, long count)
{
    char alloc = 0;
    // The caller's array is used only if it is large enough. A rectangle needs 4 atoms, so an
    // array of 1 is put aside and a new one is allocated.
    if (*ac < count || !*av) {
        *ac = 0;
        *av = nullptr;
    }
    if (atom_alloc_array(count, ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    *ac = count;
    return ZOV_ERR_NONE;
}

t_zov_err getSyntax(t_jed *x, t_object *, long *ac, t_atom **av)
{
    if (giveAtoms(ac, av, 1) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // Worked out at each read from the owner or the file name, so the value follows a rename.
    atom_setsym(*av, jedCurrentSyntax(x));
    return ZOV_ERR_NONE;
}

t_zov_err setSyntax(t_jed *x, t_object *, long argc, t_atom *argv)
{
    if (argc > 0 && argv)
        x->syntax = atom_getsym(argv);
    return ZOV_ERR_NONE;
}

t_zov_err setVisible(t_jed *x, t_object *, long argc, t_atom *argv)
{
    if (argc > 0 && argv) {
        // The flag itself is left to jedVis and jedInvis, which change it together with the
        // window.
        if (atom_getlong(argv))
            jedVis(x);
        else if (x->visible)
            jedInvis(x);
    }
    return ZOV_ERR_GENERIC;
}

t_zov_err getFilepath(t_jed *x, t_object *, long *ac, t_atom **av)
{
    if (giveAtoms(ac, av, 1) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // Put together from the name and the path id at each read, so there is nothing stored that
    // could fall behind.
    atom_setsym(*av, filePathOf(x->filename, x->path));
    return ZOV_ERR_NONE;
}

bool ownerRect(t_jed *x, const char *message, t_rect *r)
{
    // Owners of this one class are passed over, as are owners without the message. The caller then
    // goes on to its next source.
    if (!x->owner || object_classname_compare(x->owner, sym("vor.gl.slab")) || !zgetfn(x->owner, sym(message)))
        return false;
    return object_method(x->owner, sym(message), x, r) != nullptr;
}

void readRect(t_jed *x, t_rect *r)
{
    // The order is owner, window, stored values. Each source is asked only if the one before gave
    // no answer.
    if (ownerRect(x, "getrect", r))
        return;
    if (x->wind && zgetfn(x->wind, sym("getrect")) && object_method(x->wind, sym("getrect"), r))
        return;
    *r = {x->rect[0], x->rect[1], x->rect[2], x->rect[3]};
}

t_zov_err giveRect(long *ac, t_atom **av, const t_rect &r)
{
    if (giveAtoms(ac, av, 4) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setfloat(*av, r.x);
    atom_setfloat(*av + 1, r.y);
    atom_setfloat(*av + 2, r.width);
    atom_setfloat(*av + 3, r.height);
    return ZOV_ERR_NONE;
}

t_zov_err getRectAttr(t_jed *x, t_object *, long *ac, t_atom **av)
{
    t_rect r;
    readRect(x, &r);
    return giveRect(ac, av, r);
}

t_zov_err setRectAttr(t_jed *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    t_rect r{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    // The values are stored when the owner took them or there is no window. Otherwise the window
    // holds the rectangle, and readRect asks it again at the next read.
    if (ownerRect(x, "setrect", &r) || !x->wind) {
        x->rect[0] = r.x, x->rect[1] = r.y, x->rect[2] = r.width, x->rect[3] = r.height;
        return ZOV_ERR_NONE;
    }
    t_rect copy = r;
    object_method(x->wind, sym("setrect"), &copy);
    return ZOV_ERR_NONE;
}

t_zov_err getWindowRectAttr(t_jed *x, t_object *attr, long *ac, t_atom **av)
{
    t_rect r;
    if (ownerRect(x, "getwindowrect", &r))
        return giveRect(ac, av, r);
    // Without an answer from the owner the window rectangle is the same as "rect".
    return getRectAttr(x, attr, ac, av);
}

t_zov_err setWindowRectAttr(t_jed *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 4 || !argv)
        return ZOV_ERR_GENERIC;
    t_rect r{atom_getfloat(argv), atom_getfloat(argv + 1), atom_getfloat(argv + 2), atom_getfloat(argv + 3)};
    if (!ownerRect(x, "setwindowrect", &r) && x->wind)
        object_method(x->wind, sym("setrect"), &r);
    return ZOV_ERR_NONE;
}

/* ---- life ---- */

void *jedNewMessage(t_symbol *, long argc, t_atom *argv)
{
    // A first argument that is not an object is ignored, and the editor is made without an owner.
    t_object *owner =
        argc >= 1 && argv && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv)) : nullptr;
    return jed_new(owner, 0);
}

void jedFree(t_jed *x)
{
    jedInvis(x);
    // The text has to be handed over while the editor still exists, so this comes before the frame
    // is deleted.
    if (x->owner && editorOf(x)) {
        long length = 0;
        if (t_handle h = documentHandle(*editorOf(x), &length)) {
            // The length travels as a pointer-sized argument. The handle is freed right after the
            // call, so the owner copies what it wants to keep.
            object_method(x->owner, sym("edclose"), h, reinterpret_cast<void *>(static_cast<t_atom_long>(length)), x);
            sysmem_freehandle(h);
        } else {
            object_error(&x->ob, "jed_free: error allocating memory");
        }
    }
    if (x->wind)
        object_free(x->wind);
    x->wind = nullptr;
    delete x->frame;
    // editorOf tests the frame, so a null here makes later calls find no editor instead of a
    // deleted one.
    x->frame = nullptr;
    object_unregister(x);
    if (g_newest == &x->ob)
        g_newest = nullptr;
    if (x->errors)
        object_free(x->errors);
    x->errors = nullptr;
    fontpanel_clientwindow_forget(&x->ob);
}

// The default type serves methods that take plain C arguments. Those that take an atom list pass a
// list type instead.
void addMessage(method m, const char *name, long type = ATOM_NOTCALLABLE) { class_addmethod(g_jedClass, m, name, type, 0); }

void addPlainAttr(const char *name, const char *type, long offset, method get = nullptr, method set = nullptr,
                  long flags = 0)
{
    // With no getter or setter the attribute works directly on the field at this offset, so the
    // type named must fit the field.
    class_addattr(g_jedClass, attr_offset_new(name, sym(type), flags, get, set, offset));
}

void addCommand(const char *name, method enabler)
{
    // The commands share one handler and differ in name and enabler. runCommand chooses by name,
    // so a new command needs a branch there too.
    class_addcommand(g_jedClass, asMethod(&runCommand), enabler, asMethod(&jedCommand), name);
}

/* ---- the preferences: the class-wide font of editors made from now on ---- */

t_zov_err getFontNamePreference(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    // The preference may be read before the default name is set, hence the empty symbol.
    atom_setsym(*argv, g_defaultFontName ? g_defaultFontName : sym(""));
    return ZOV_ERR_NONE;
}

/* A text editor shows fixed-width fonts only. */
t_zov_err setFontNamePreference(t_object *, t_object *, long argc, t_atom *argv)
{
    // Only a symbol is accepted; other values are ignored without an error.
    if (argc >= 1 && argv && atom_gettype(argv) == ATOM_SYMBOL)
        g_defaultFontName = fontpanel_enforce_fixedwidth(atom_getsym(argv));
    return ZOV_ERR_NONE;
}

t_zov_err getFontSizePreference(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc(argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setfloat(*argv, g_defaultFontSize);
    return ZOV_ERR_NONE;
}

/* A size the toolkit cannot draw (none, negative, not a number, vast) leaves the one there. */
t_zov_err setFontSizePreference(t_object *, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || (atom_gettype(argv) != ATOM_FLOAT && atom_gettype(argv) != ATOM_LONG))
        return ZOV_ERR_NONE;
    const double size = atom_getfloat(argv);
    // Not-a-number fails the first comparison, so it is refused together with zero and negative
    // sizes. 1000 itself is still accepted.
    if (size > 0 && size <= 1000)
        g_defaultFontSize = size;
    return ZOV_ERR_NONE;
}

} // namespace

void jed_definepreferences(void)
{
    // Runs first so that the default font has a name before the preferences are defined.
    jed_initclass();
    preferences_define("jed_fontname", "symbol", "Text Editor Font", "font", "Font", 0,
                       asMethod(&getFontNamePreference), asMethod(&setFontNamePreference), 0);
    preferences_define("jed_fontsize", "float64", "Text Editor Font Size", nullptr, "Font", 0,
                       asMethod(&getFontSizePreference), asMethod(&setFontSizePreference), 0);
}

namespace zov::texteditor {

void jedUpdateSyntax(t_jed *x) { updateSyntax(x); }

t_object *newestEditor() { return g_newest; }

std::string editorText(t_object *editor)
{
    // The class name is checked before the cast, so null or an object of another class gives an
    // empty string.
    JedTextEditor *e = editor && g_jedClass && object_classname_compare(editor, sym("jed"))
                           ? editorOf(reinterpret_cast<t_jed *>(editor)) : nullptr;
    return e ? e->getDocument().getAllContent().toStdString() : std::string();
}

t_symbol *jedCurrentSyntax(t_jed *x)
{
    if (x->owner && zgetfn(x->owner, sym("getsyntax"))) {
        t_symbol *answer = nullptr;
        object_method(x->owner, sym("getsyntax"), &answer, x);
        // A null answer from the owner counts as no opinion, and the suffix of the file name
        // decides.
        if (answer)
            return answer;
    }
    return syntaxOfName(x->filename);
}

} // namespace zov::texteditor

extern "C" {

void jed_initclass(void)
{
    // May be called any number of times: jed_new and jed_definepreferences both call it, and only
    // the first call registers anything.
    if (g_jedClass)
        return;
    codebox_initclass();
    // A name that is already set is kept.
    if (!g_defaultFontName)
        g_defaultFontName = sym("Lucida Grande");
    g_jedClass = class_new("jed", asMethod(&jedNewMessage), asMethod(&jedFree), sizeof(t_jed), nullptr, ATOM_VARLIST, 0);
    addMessage(asMethod(&jedFilename), "filename");
    addMessage(asMethod(&jedGetTypelist), "gettypelist");
    addMessage(asMethod(&jedGetDefext), "getdefext");
    addMessage(asMethod(&jedGetDeftype), "getdeftype");
    addMessage(asMethod(&jedGetWind), "getwind");
    addMessage(asMethod(&jedGetComponent), "getcomponent");
    addMessage(asMethod(&jedVis), "vis");
    addMessage(asMethod(&jedInvis), "invis");
    addMessage(asMethod(&jedNormalize), "normalize");
    addMessage(asMethod(&jedSettext), "settext");
    addMessage(asMethod(&jedGettext), "gettext");
    addMessage(asMethod(&jedGetpath), "getpath");
    addMessage(asMethod(&jedInserttext), "inserttext");
    addMessage(asMethod(&jedOkclose), "okclose");
    addMessage(asMethod(&jedClose), "close");
    addMessage(asMethod(&jedWclose), "wclose");
    addMessage(asMethod(&jedSaveto), "saveto");
    addMessage(asMethod(&jedUpdatecommand), "updatecommand");
    addMessage(asMethod(&jedErrorstatuschanged), "errorstatuschanged");
    addMessage(asMethod(&jedFontinfochanged), "fontinfochanged");
    addMessage(asMethod(&jedGeterrorstatus), "geterrorstatus");
    addMessage(asMethod(&jedScroll), "scroll", ATOM_VARLIST);
    addMessage(asMethod(&jedFindNext), "findnextclicked");
    addMessage(asMethod(&jedFindNext), "findreturnkeypressed");
    addMessage(asMethod(&jedFindPrev), "findprevclicked");
    // The find bar's other messages get an empty method, as the editor has nothing to do for them.
    for (const char *name : {"findselectallclicked", "findtextchanged", "findresults1clicked", "findresults2clicked"})
        addMessage(asMethod(&jedNothing), name);
    addMessage(asMethod(&jedFindDone), "finddoneclicked");
    addMessage(asMethod(&jedSelectline), "selectline");
    addMessage(asMethod(&jedClearerrors), "clearerrors", ATOM_VARLIST_RESULT);
    addMessage(asMethod(&jedSeterror), "seterror", ATOM_VARLIST_RESULT);
    for (const char *name : {"cut", "copy", "clr"})
        addCommand(name, asMethod(&enabledWithSelection));
    addCommand("paste", asMethod(&enabledPaste));
    for (const char *name : {"selectall", "windsave", "windsaveas", "find", "findnext", "findprev"})
        addCommand(name, asMethod(&enabledAlways));
    addCommand("undo", asMethod(&enabledUndo));
    addCommand("redo", asMethod(&enabledRedo));

    addPlainAttr("dirty", "char", offsetof(t_jed, dirty));
    addPlainAttr("visible", "char", offsetof(t_jed, visible), nullptr, asMethod(&setVisible));
    addPlainAttr("filename", "symbol", offsetof(t_jed, filename));
    addPlainAttr("syntax", "symbol", offsetof(t_jed, syntax), asMethod(&getSyntax), asMethod(&setSyntax));
    addPlainAttr("title", "symbol", offsetof(t_jed, title));
    // Shares its field with "visible", so the two read the same value.
    addPlainAttr("listwindow", "char", offsetof(t_jed, visible));
    addPlainAttr("wind", "object", offsetof(t_jed, wind), nullptr, nullptr, ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER);
    addPlainAttr("scratch", "char", offsetof(t_jed, scratch));
    class_addattr(g_jedClass, attribute_new("filepath", sym("symbol"), ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                            asMethod(&getFilepath), nullptr));
    class_addattr(g_jedClass, attr_offset_array_new("rect", sym("float64"), 4, 0, asMethod(&getRectAttr),
                                                    asMethod(&setRectAttr), 0, offsetof(t_jed, rect)));
    // Both rectangles name the same field as storage; they differ in the messages their getters
    // and setters send to the owner.
    class_addattr(g_jedClass, attr_offset_array_new("windowrect", sym("float64"), 4, 0, asMethod(&getWindowRectAttr),
                                                    asMethod(&setWindowRectAttr), 0, offsetof(t_jed, rect)));
    fontpanel_clientwindow_initclass(g_jedClass);
    class_register(sym("nobox"), g_jedClass);
}

t_object *jed_new(t_object *owner, long flags)
{
    jed_initclass();
    auto *x = static_cast<t_jed *>(object_alloc(g_jedClass));
    if (!x)
        return nullptr;
    // The unique name keeps several editors apart within the same namespace.
    object_register(sym("nobox"), symbol_unique(), x);
    x->owner = owner;
    x->filename = x->title = sym("");
    // The file name has to be set before this, because it is read when the owner does not name a
    // syntax.
    x->syntax = jedCurrentSyntax(x);
    x->frame = new JedFrameComponent(&x->ob);
    x->frame->setSize(640, 480);
    x->texteditor = x->frame->getTextEditor();
    x->path = 0;
    x->dirty = x->visible = x->scratch = 0;
    x->rect[0] = 0, x->rect[1] = 0, x->rect[2] = 640, x->rect[3] = 480;
    x->errors = linklist_new();
    x->fontname = g_defaultFontName;
    x->fontsize = g_defaultFontSize;
    x->fontface = 0;
    object_attr_setlong(x, sym("fontpanel_isfixedwidth"), 1);
    fontpanel_clientwindow_setfontinfo(&x->ob, x->fontname, 0, x->fontsize);
    t_atom self;
    atom_setobj(&self, x);
    // The window receives the editor object as its argument, so it is made after the frame and the
    // font are in place.
    x->wind = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jwind"), 1, &self));
    applyFont(x);
    // Bit 0 of the flags leaves the editor hidden. jedNewMessage passes 0, so an editor made by
    // message is shown at once.
    if (!(flags & 1))
        jedVis(x);
    g_newest = &x->ob;
    return &x->ob;
}

} // extern "C"

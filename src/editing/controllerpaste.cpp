/* Copying, cutting, pasting and duplicating boxes, replacing boxes by the clipboard's, and
   pasting files, registered dictionaries and prototypes. Every paste goes through the patcher's
   own paste inside one transaction and ends in the after-work on new boxes; the paste offset
   (the controller's) walks 15 units right and down with each paste, and the patcher's offset is
   set only while a paste runs. The clipboard is the "clipboard" object, made for each use. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/dictionary.h"
#include "editing/clipboardtext.h"
#include "editing/controllerinternal.h"
#include "editing/editingseams.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/messagebufferfiles.h"
#include "files/prototypes.h"
#include "files/searchpath.h"
#include "files/pathnames.h"
#include "files/typelist.h"
#include "box/stylepatcher.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/oldtext.h"
#include "patcher/patcherrecord.h"
#include "patcher/patcher.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/patchermonikers.h"

using namespace zov::editing;

namespace {

using zov::sym;

// Each code holds its first character in the highest byte. The first two types are read as
// dictionaries; the third makes binbuf_read get 1 as its last argument, and other types get 0.
constexpr uint32_t kJsonType = 0x4a534f4e;     // 'JSON'
constexpr uint32_t kSnippetType = 0x7a536e70;  // 'zSnp'
constexpr uint32_t kCompactType = 0x7a6f7662;  // 'zovb'


/* A clipboard object for one operation. */
class Clipboard {
public:
    // The object may fail to be made, so each method tests it: types() then answers 0, put() -1,
    // and the two readers null.
    Clipboard() : o(static_cast<t_object *>(object_new(sym("nobox"), sym("clipboard")))) {}
    ~Clipboard()
    {
        if (o)
            object_free(o);
    }
    Clipboard(const Clipboard &) = delete;
    Clipboard &operator=(const Clipboard &) = delete;

    t_atom_long types() const { return o ? reinterpret_cast<t_atom_long>(object_method(o, sym("datatypes"))) : 0; }
    /* The clipboard's patcher dictionary (the caller frees it), or null. */
    t_dictionary *dictionary() const
    {
        t_dictionary *d = nullptr;
        // A null answer from "todictionary" means success. A dictionary handed back along with a
        // failure is freed here, so callers own one only when they get a non-null result.
        if (!o || object_method(o, sym("todictionary"), &d) != nullptr) {
            if (d)
                object_free(d);
            return nullptr;
        }
        return d;
    }
    long put(t_dictionary *d, long compressed) const
    {
        if (!o)
            return -1;
        // The flag is widened to t_atom_long and passed as a pointer-sized argument, because
        // object_method takes its arguments untyped and a plain int could be read at the wrong
        // width.
        if (compressed)
            return static_cast<long>(reinterpret_cast<t_atom_long>(
                object_method(o, sym("fromdictionary_compress"), d, reinterpret_cast<void *>(t_atom_long{1}))));
        return static_cast<long>(reinterpret_cast<t_atom_long>(object_method(o, sym("fromdictionary"), d)));
    }
    /* The clipboard's message text as a new binbuf (the caller frees it), or null. */
    t_binbuf *binbuf() const
    {
        // The binbuf is made first and filled by the clipboard. If there is no clipboard object or
        // filling fails, it is freed here and null is returned.
        t_binbuf *b = binbuf_new();
        short header = 0;
        if (b && o && object_method(o, sym("tobinbuf"), b, &header) == nullptr)
            return b;
        if (b)
            freeobject(reinterpret_cast<t_object *>(b));
        return nullptr;
    }

private:
    t_object *const o;
};

std::vector<t_object *> objectsOf(long argc, t_atom *argv)
{
    std::vector<t_object *> v;
    for (long i = 0; i < argc; ++i)
        v.push_back(static_cast<t_object *>(atom_getobj(argv + i)));
    return v;
}

/* The patcher dictionary of some boxes as a copy has it: "boxes", the cords among them,
   "appversion" and the patcher's local styles; null without boxes. */
t_dictionary *copiedDictionary(t_jpatchercontroller *x, const std::vector<t_object *> &boxes)
{
    // Null for no boxes is what makes copying, cutting or duplicating nothing answer -1 without
    // touching the clipboard.
    if (boxes.empty())
        return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    // A copy is made because the patcher's call takes a non-const pointer while boxes is const.
    std::vector<t_object *> list = boxes;
    jpatcher_appendboxestodictionary(x->patcher, d, static_cast<long>(list.size()), list.data());
    std::vector<t_atom> atoms = atomsOf(boxes);
    long n = 0;
    t_atom *lines = nullptr;
    // Only cords with both ends among the boxes are taken, so a copy has no cord leading to a box
    // left behind. The atom array from the query is freed below on either outcome.
    if (jpatcher_getfullyconnectedlines(x->patcher, static_cast<long>(atoms.size()), atoms.data(), &n, &lines) == 0) {
        std::vector<t_object *> cords = objectsOf(n, lines);
        jpatcher_appendlinestodictionary(x->patcher, d, static_cast<long>(cords.size()), cords.data());
    }
    sysmem_freeptr(lines);
    jpatcher_appendappversiontodictionary(d);
    jpatcher_boxstyles_appendtodictionary(&x->patcher->ob, d);
    return d;
}

/* Runs a paste with the patcher's offset at the paste offset (unless that is disabled) and the
   new-box log open around it; the after-work follows with the flags. */
template <typename Paste>
long pasteWith(t_jpatchercontroller *x, const char *name, long flags, Paste paste)
{
    // This transaction often sits inside one opened by the caller, such as "paste" or "dup". The
    // begin and end calls must stay paired.
    jpatchercontroller_begintransaction(&x->ob, name);
    if (!x->offsetdisabled)
        jpatcher_setoffset(x->patcher, x->pasteoffset[0], x->pasteoffset[1]);
    // The selection must be taken before the paste runs, as the after-work connects the new boxes
    // to what was selected then. It is dropped again after the transaction has ended.
    if (flags & 1024)
        takeViewSelection(x, x->view);
    // The log has to be open before the paste so that the new boxes land in it, and stays open
    // through the after-work. With keepnewobjects set it is left open on return.
    jpatcher_beginlognewobjects(x->patcher);
    const long result = paste();
    jpatchercontroller_processnewobjects(&x->ob, x->view, flags);
    if (!x->keepnewobjects)
        jpatcher_endlognewobjects(x->patcher);
    endTransaction(x);
    dropViewSelection(x);
    if (!x->offsetdisabled)
        jpatcher_setoffset(x->patcher, 0, 0);
    return result;
}

/* A paste with the pasted group's top-left at a point. */
template <typename Paste>
long pasteAtPoint(t_jpatchercontroller *x, double px, double py, Paste paste)
{
    // The point is set on the patcher directly, and offsetdisabled then stops pasteWith from
    // replacing or resetting it. With a paste offset of 30, 30 and a point of 100, 40, the paste
    // runs at 100, 40. The earlier flag value is put back, not simply 0, so an outer caller's
    // setting survives.
    jpatcher_setoffset(x->patcher, px, py);
    const t_atom_long disabled = x->offsetdisabled;
    x->offsetdisabled = 1;
    const long result = paste();
    x->offsetdisabled = disabled;
    jpatcher_setoffset(x->patcher, 0, 0);
    return result;
}

long pasteClipboard(t_jpatchercontroller *x, long flags)
{
    jpatchercontroller_begintransaction_command(&x->ob, sym("paste"));
    long result = -1;
    Clipboard clip;
    const t_atom_long types = clip.types();
    // Patcher data is preferred: message text is used only when the clipboard offers no patcher.
    // With neither, or when reading fails, the result stays -1.
    if (types & CLIPBOARD_TYPE_PATCHER) {
        if (t_dictionary *d = clip.dictionary()) {
            result = jpatchercontroller_pastefromdictionary(&x->ob, d, flags);
            object_free(d);
        }
    } else if (types & CLIPBOARD_TYPE_MESSAGETEXT) {
        if (t_binbuf *b = clip.binbuf()) {
            result = jpatchercontroller_pastefrombinbuf(&x->ob, b, 0, flags);
            freeobject(reinterpret_cast<t_object *>(b));
        }
    }
    // The step comes after the paste, so it affects the next one: after a copy, pastes run at 15,
    // then 30, then 45; after a cut, at 0, then 15. It is taken even when nothing was pasted.
    x->pasteoffset[0] += 15;
    x->pasteoffset[1] += 15;
    endTransaction(x);
    return result;
}

long copyMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    // The atoms are resolved to boxes first, so ones that name no box are gone before the count is
    // passed on.
    std::vector<t_object *> boxes = boxesOf(x, argc, argv);
    std::vector<t_atom> atoms = atomsOf(boxes);
    return jpatchercontroller_copyboxes(&x->ob, static_cast<long>(atoms.size()), atoms.data(), 0);
}

long cutMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    return jpatchercontroller_cutboxes(&x->ob, argc, argv);
}

long pasteMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    // The flags are an optional leading integer of the message; a bare "paste" runs with 0.
    return pasteClipboard(x, takeLeadingLong(argc, argv, 0));
}

long duplicateMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    return jpatchercontroller_duplicateboxes(&x->ob, argc, argv);
}

long pastereplaceMessage(t_jpatchercontroller *x, t_symbol *, long argc, t_atom *argv)
{
    std::vector<t_object *> boxes = boxesOf(x, argc, argv);
    if (boxes.empty())
        return -1;
    Clipboard clip;
    // Only patcher data can replace boxes, so a clipboard with just message text answers -1 before
    // any transaction is opened.
    t_dictionary *d = (clip.types() & CLIPBOARD_TYPE_PATCHER) ? clip.dictionary() : nullptr;
    if (!d)
        return -1;
    jpatchercontroller_begintransaction_command(&x->ob, sym("pastereplace"));
    // The vector from atomsOf is a temporary that lives until this whole call ends, so its data
    // pointer is valid only during it and must not be kept in a variable.
    const long result = jpatchercontroller_replaceboxes(&x->ob, d, static_cast<long>(boxes.size()),
                                                         atomsOf(boxes).data(), 18);
    endTransaction(x);
    object_free(d);
    return result;
}

/* A file's patcher, snippet or message text pasted with the flags of a paste at a point. */
long pasteFile(t_jpatchercontroller *x, const char *name, short path)
{
    char found[MAX_PATH_CHARS];
    // A longer name would be cut to another file's name.
    if (std::strlen(name) >= sizeof found)
        return -1;
    std::snprintf(found, sizeof found, "%s", name);
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, 1 | 64, &count);
    short vol = path;
    uint32_t type = 0;
    t_fileinfo info = {};
    // The name is tried as given with the path first, and its type comes from the file's info.
    // Only if that fails is the search run, limited to the listed types; it then supplies the
    // folder and the type.
    if (path_resolvefile(found, path, &vol) == 0 && path_fileinfo(found, vol, &info) == 0)
        type = info.type;
    else if (locatefile_extended(found, &vol, &type, types, count) != 0)
        return -1;
    if (type == kJsonType || type == kSnippetType) {
        t_dictionary *d = nullptr;
        long result = -1;
        // The "patcher" entry is part of the dictionary read from the file, so only the outer one
        // is freed, and only after the paste. A file without that entry answers -1.
        if (dictionary_read(found, vol, &d) == ZOV_ERR_NONE && d) {
            t_dictionary *patcher = nullptr;
            if (dictionary_getdictionary(d, sym("patcher"), reinterpret_cast<t_object **>(&patcher)) == ZOV_ERR_NONE &&
                patcher)
                result = jpatchercontroller_pastefromdictionary(&x->ob, patcher, 23);
        }
        if (d)
            object_free(d);
        return result;
    }
    t_binbuf *b = binbuf_new();
    if (!b)
        return -1;
    long result = -1;
    if (binbuf_read(b, found, vol, type == kCompactType ? 1 : 0) == 0)
        result = jpatchercontroller_pastefrombinbuf(&x->ob, b, 1, 23);
    freeobject(reinterpret_cast<t_object *>(b));
    return result;
}

/* A prototype's box as a patcher dictionary: the prototype's own dictionary, else its message
   text made in a patcher of its own; null when the class has no such prototype. */
t_dictionary *prototypeDictionary(t_symbol *classname, t_symbol *name)
{
    t_dictionary *d = nullptr;
    if (prototype_getdictionary(classname, name, &d) == 0 && d)
        return d;
    t_binbuf *b = nullptr;
    if (prototype_getbinbuf(classname, name, &b) != 0 || !b)
        return nullptr;
    // The text is pasted into a temporary patcher, and only its first box is written to the
    // dictionary. The patcher is freed once that is done, and text that makes no box leaves the
    // result null. A dictionary returned from here is freed by the caller.
    auto *scratch = static_cast<t_jpatcher *>(object_new_typed(sym("nobox"), sym("jpatcher"), 0, nullptr));
    if (scratch) {
        jpatcher_pastefrombinbuf(scratch, b, 1);
        if (t_object *first = jpatcher_get_firstobject(scratch)) {
            d = dictionary_new();
            jpatcher_appendboxestodictionary(scratch, d, 1, &first);
        }
        object_free(scratch);
    }
    freeobject(reinterpret_cast<t_object *>(b));
    return d;
}

} // namespace

namespace zov::editing {

void addPasteMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&copyMessage), "copy", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&cutMessage), "cut", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&pasteMessage), "paste", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&duplicateMessage), "duplicate", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&pastereplaceMessage), "pastereplace", ATOM_VARLIST, 0);
}

} // namespace zov::editing

extern "C" {

long jpatchercontroller_copyboxes(t_object *c, long count, t_atom *boxes, long compressed)
{
    if (!c)
        return -1;
    t_jpatchercontroller *x = asController(c);
    // Each copy restarts the walk of the paste offset, so the first paste after it lands 15 units
    // right and down of the originals. It is reset before the boxes are known to be copied.
    x->pasteoffset[0] = x->pasteoffset[1] = 15;
    t_dictionary *d = copiedDictionary(x, boxesOf(x, count, boxes));
    if (!d)
        return -1;
    Clipboard clip;
    const long result = clip.put(d, compressed);
    object_free(d);
    return result;
}

long jpatchercontroller_cutboxes(t_object *c, long count, t_atom *boxes)
{
    if (!c)
        return -1;
    t_jpatchercontroller *x = asController(c);
    std::vector<t_atom> atoms = atomsOf(boxesOf(x, count, boxes));
    if (atoms.empty())
        return -1;
    const long n = static_cast<long>(atoms.size());
    jpatchercontroller_begintransaction_command(c, sym("cut"));
    // The copy has to come before the offset is cleared, because copying sets the offset to 15.
    long result = jpatchercontroller_copyboxes(c, n, atoms.data(), 0);
    // The next paste lands where the boxes were.
    x->pasteoffset[0] = x->pasteoffset[1] = 0;
    // The boxes are removed only if the clipboard took them; after a failed copy they stay in the
    // patcher.
    if (result == 0)
        result = jpatchercontroller_removeobjects(c, n, atoms.data());
    endTransaction(x);
    return result;
}

long jpatchercontroller_paste(t_object *c, long flags) { return c ? pasteClipboard(asController(c), flags) : -1; }

long jpatchercontroller_pasteat(t_object *c, double px, double py)
{
    if (!c)
        return -1;
    t_jpatchercontroller *x = asController(c);
    // The paste offset is not used for this paste, yet pasteClipboard still advances it for the
    // next ordinary one.
    return pasteAtPoint(x, px, py, [&] { return pasteClipboard(x, 23); });
}

long jpatchercontroller_pastefromdictionary(t_object *c, t_dictionary *d, long flags)
{
    if (!c || !d)
        return -1;
    t_jpatchercontroller *x = asController(c);
    t_dictionary *group = nullptr;
    // When the dictionary has a "group" entry, that inner dictionary is pasted instead. It belongs
    // to the outer one, which the caller still owns and frees. The lambda captures d by reference
    // and so sees the replacement.
    if (dictionary_getdictionary(d, sym("group"), reinterpret_cast<t_object **>(&group)) == ZOV_ERR_NONE && group)
        d = group;
    return pasteWith(x, "pastefromdictionary", flags,
                     [&] { return static_cast<long>(jpatcher_pastefromdictionary(x->patcher, d)); });
}

long jpatchercontroller_pastefrombinbuf(t_object *c, t_binbuf *b, long, long flags)
{
    if (!c || !b)
        return -1;
    t_jpatchercontroller *x = asController(c);
    // Pasted text is evaluated record by record, only the records that make boxes and cords.
    pasteWith(x, "pastefrombinbuf", flags, [&] { return jpatcher_pastefrombinbuf(x->patcher, b, 1); });
    return 0;
}

long jpatchercontroller_duplicateboxes(t_object *c, long count, t_atom *boxes)
{
    if (!c)
        return -1;
    t_jpatchercontroller *x = asController(c);
    std::vector<t_object *> list = boxesOf(x, count, boxes);
    t_dictionary *d = copiedDictionary(x, list);
    if (!d)
        return -1;
    jpatchercontroller_begintransaction_command(c, sym("dup"));
    const t_atom_long disabled = x->offsetdisabled;
    // The duplicate uses its own offset of 15, 15, so pasteWith is told to leave the patcher's
    // offset alone. The controller's paste offset is neither used nor moved, and the clipboard
    // keeps its content.
    x->offsetdisabled = 1;
    if (!disabled)
        jpatcher_setoffset(x->patcher, 15, 15);
    long flags = 17;
    // Duplicating a single box with shift held, while the preference is on, adds the bit that
    // connects the new box to the selection: 17 becomes 1041. Several boxes never get it.
    if (list.size() == 1 && preferenceOn("patchingmechanics", true) && editingSeams().shiftHeld())
        flags |= 1024;
    const long result = jpatchercontroller_pastefromdictionary(c, d, flags);
    // pasteWith skipped its own reset because the offset was disabled, so it is done here.
    jpatcher_setoffset(x->patcher, 0, 0);
    x->offsetdisabled = disabled;
    endTransaction(x);
    object_free(d);
    return result;
}

long jpatchercontroller_pastefileat(t_object *c, const char *name, short path, double px, double py)
{
    if (!c || !name)
        return 0;
    t_jpatchercontroller *x = asController(c);
    pasteAtPoint(x, px, py, [&] { return pasteFile(x, name, path); });
    return 0;
}

void *jpatchercontroller_pastefileintoobject(t_object *, t_object *o, const char *name)
{
    if (!o || !name)
        return nullptr;
    long index = 0;
    // object_subpatcher steps through the object's patchers by way of index until it gives null.
    // The file is pasted at 0, 0 into each one whose controller is a "jpatchercontroller"; others
    // are passed over.
    while (void *p = object_subpatcher(o, &index, nullptr))
        if (t_object *controller = jpatcher_get_controller(p))
            if (object_classname(controller) == sym("jpatchercontroller"))
                jpatchercontroller_pastefileat(controller, name, 0, 0, 0);
    return nullptr;
}

long jpatchercontroller_pastedictionaryat(t_object *c, t_symbol *name, void *, double px, double py)
{
    if (!c || !name)
        return -1;
    t_dictionary *d = editingSeams().registeredDictionary(name);
    if (!d) {
        bug("no dict for %s", name->s_name);
        return -1;
    }
    t_jpatchercontroller *x = asController(c);
    pasteAtPoint(x, px, py, [&] { return jpatchercontroller_pastefromdictionary(c, d, 23); });
    // The dictionary came from the registry, so it is released there rather than freed, and only
    // after the paste has finished reading it.
    editingSeams().releaseDictionary(d);
    return 0;
}

long jpatchercontroller_applyboxprototype(t_object *c, t_object *box, t_symbol *name, long flags)
{
    if (!c || !box || !name)
        return -1;
    t_dictionary *d = prototypeDictionary(object_classname(box), name);
    if (!d)
        return -1;
    // The title is the localised text with the prototype's name in brackets, so a prototype called
    // "big" ends it with " (big)". The string must outlive the begin call, which gets a pointer
    // into it.
    const std::string title = localized(sym("applyprototype")) + " (" + name->s_name + ")";
    t_jpatchercontroller *x = asController(c);
    jpatchercontroller_begintransaction(c, title.c_str());
    t_atom a = zov::objectAtom(box);
    jpatchercontroller_replaceboxes(c, d, 1, &a, flags);
    endTransaction(x);
    object_free(d);
    return -1;
}

} // extern "C"

/* Snapshots. The writer is filled: it builds the file form (below) into a dictionary, a handle
   or a file, so an embedding patcher keeps what it took and "snapshot" writes its file. A
   snapshot taken while saving to which neither a hub nor an object contributed leaves the
   embedded snapshot as loaded, so a file another program embedded a snapshot in keeps it.

   File form: "filetype" "snapshot", "type", "subtype", "version" 1, "name" and "origin" (the
   writer's two creation symbols), and the payload under "snapshot". The deferred "snapshot"
   and "restore" carry the patcher's id, not its address: a patcher freed meanwhile is not
   touched. */
#include "patcher/snapshots.h"

#include <cstring>
#include <string>

#include "data/jsonblobs.h"
#include "files/dictionaryfiles.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "files/filedialogs.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "patcher/boxpaths.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/standins.h"
#include "time/deferred.h"

using namespace zov::patcher;

namespace {

// Hangs in the patcher's obex, and having one is what lets a patcher take or restore snapshots:
// takeSnapshot and jpatcher_dorestore stop with an error without it. ob must stay the first field,
// since the record is cast to and from t_object.
struct SnapshotInfo {
    t_object ob;
    // Nonzero sends snapshots to the embedded slot, 0 to files. The embedsnapshot attribute reads
    // and sets it.
    char embed;
    t_object *patcher;
    t_dictionary *embedded; // owned, or null
};

// Packed by shifts with 'z' in the top byte, so the value is the same whatever the machine's byte
// order.
constexpr uint32_t kSnapshotType = (uint32_t('z') << 24) | (uint32_t('v') << 16) | (uint32_t('@') << 8) | uint32_t('s');

using zov::sym;
// Symbols are interned, so the code tests for an empty name by comparing pointers with this one.
t_symbol *empty() { return gensym(""); }

void infoFree(SnapshotInfo *x)
{
    if (x->embedded)
        object_free(x->embedded);
    x->embedded = nullptr;
}

// Only source is freed: snapshot points inside it (see snapshotreader_parse) and goes with it, so
// freeing both would free the same dictionary twice.
void readerFree(t_snapshotreader *x)
{
    if (x->source)
        object_free(x->source);
    x->source = nullptr;
}

// The writer owns its payload until here, which is why a lent file form has to be detached from it
// before the form is freed.
void writerFree(t_snapshotwriter *x)
{
    if (x->snapshot)
        object_free(x->snapshot);
    if (x->payload)
        object_free(x->payload);
    x->snapshot = x->payload = nullptr;
}

/* The file form of what the writer holds. Lent: the payload goes in as the writer's own, for
   a form that is only written out and then given back with freeFileForm (no copy of the whole
   snapshot is made); else the form holds a copy and is the caller's. */
t_dictionary *fileForm(t_snapshotwriter *x, bool lent)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendsym(d, gensym("filetype"), gensym("snapshot"));
    dictionary_appendsym(d, gensym("type"), x->type);
    dictionary_appendsym(d, gensym("subtype"), x->subtype);
    dictionary_appendlong(d, gensym("version"), 1);
    dictionary_appendsym(d, gensym("name"), x->name);
    dictionary_appendsym(d, gensym("origin"), x->origin);
    // The new payload stays with the writer. It gives the form a "snapshot" entry even when
    // nothing was added, and gives freeFileForm something to detach.
    if (!x->payload)
        x->payload = dictionary_new();
    // Appending hands the dictionary over to d, which frees it with itself. The copy can stay
    // there; the writer's own must be taken out again first.
    t_dictionary *payload = lent ? x->payload : dictionary_clone(x->payload);
    dictionary_appenddictionary(d, gensym("snapshot"), reinterpret_cast<t_object *>(payload));
    return d;
}

/* Frees a lent file form, the writer keeping its payload. */
void freeFileForm(t_snapshotwriter *x, t_dictionary *d)
{
    // Chucking removes the entry without freeing its value. Without this step object_free would
    // take the payload along and writerFree would free it a second time.
    if (x->payload)
        dictionary_chuckentry(d, gensym("snapshot"));
    object_free(d);
}

// Finds the class in the "nobox" name space or registers it on first use, so repeated calls give
// one class. sizeof(T) sets the size of each instance, and freefn runs when one is freed.
template <typename T>
t_class *nonBoxClass(const char *name, void (*freefn)(T *))
{
    t_class *c = class_findbyname(sym("nobox"), sym(name));
    if (c)
        return c;
    c = class_new(name, nullptr, zov::asMethod(freefn), sizeof(T), nullptr, 0);
    if (c)
        class_register(sym("nobox"), c);
    // Asks the registry again instead of answering c, so a class that did not get registered comes
    // back as null, which the callers test for.
    return class_findbyname(sym("nobox"), sym(name));
}

t_class *infoClass() { return nonBoxClass<SnapshotInfo>("jpatcher_snaphotinfo", &infoFree); }
t_class *readerClass() { return nonBoxClass<t_snapshotreader>("snapshotreader", &readerFree); }
t_class *writerClass() { return nonBoxClass<t_snapshotwriter>("snapshotwriter", &writerFree); }

// Looks the record up under the key jpatcher_init_jpatcher_snaphotinfo stores it with; the two
// spellings must stay the same. Null for a null patcher or one without a record, so callers use
// the answer as their test for a top-level patcher.
SnapshotInfo *infoOf(t_jpatcher *x)
{
    t_object *info = nullptr;
    if (!x || object_obex_lookup(x, sym("jpatcher_snaphotinfo"), &info) != ZOV_ERR_NONE)
        return nullptr;
    return reinterpret_cast<SnapshotInfo *>(info);
}

/* An attribute getter's answer of one integer, in the caller's atoms or new ones. */
t_zov_err giveOneLong(t_atom_long value, long *ac, t_atom **av)
{
    if (!ac || !av)
        return ZOV_ERR_GENERIC;
    // A count of 0 or a null array asks for new memory, which is then the caller's to free.
    // Otherwise the caller's first atom is used and the count cut to 1: an array of 4 comes back
    // with one value and a count of 1.
    if (!*ac || !*av) {
        *av = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*av)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *ac = 1;
    atom_setlong(*av, value);
    return ZOV_ERR_NONE;
}

// Checked before a t_object is cast to t_dictionary, since the objects come from other objects'
// answers or from file content. Null answers false.
bool isDictionaryObject(t_object *o) { return o && object_classname(o) == sym("dictionary"); }

/* The patcher's file name, or its title when it has none. */
t_symbol *snapshotName(t_jpatcher *x)
{
    // The answer is never null: with neither a file name nor a title it is the empty symbol.
    if (x->filename && x->filename != empty())
        return x->filename;
    return x->title ? x->title : empty();
}

// Handed through jpatcher_iterate to gatherOne. The dictionary belongs to takeContent, which
// appends it to the content or frees it.
struct Gather {
    t_dictionary *children;
};

// Called for each object the walk reaches, nested patchers included. It answers 0 on every path,
// so an object with nothing to give does not end the walk.
long gatherOne(Gather *g, t_object *obj)
{
    static t_symbol *const getsnapshot = sym("getsnapshot");
    if (!obj || !hasMethod(obj, getsnapshot))
        return 0;
    t_object *answer = static_cast<t_object *>(object_method(obj, getsnapshot));
    if (!isDictionaryObject(answer))
        return 0;
    auto *d = reinterpret_cast<t_dictionary *>(answer);
    t_object *box = nullptr;
    object_obex_lookup(obj, sym("#B"), &box);
    t_symbol *path = box ? jbox_get_boxpath(box) : nullptr;
    // applyChild finds an object again by its box path alone, so an answer without one could not
    // be restored. It is freed here because the answer belongs to this function.
    if (!path || path == empty()) {
        object_free(d);
        return 0;
    }
    dictionary_appendsym(d, sym("boxpath"), path);
    // The number is the count so far plus one: the first child gets childsnapshot_1, the third
    // childsnapshot_3. Nothing is removed while gathering, so no key repeats.
    const std::string key = "childsnapshot_" + std::to_string(dictionary_getentrycount(g->children) + 1);
    dictionary_appenddictionary(g->children, sym(key.c_str()), reinterpret_cast<t_object *>(d));
    return 0;
}

/* The patcher's snapshot content; contributed says whether a hub or an object gave any. */
t_dictionary *takeContent(t_jpatcher *x, bool *contributed)
{
    *contributed = false;
    // The caller owns the result. applySnapshot reads "valuedictionary" and "childsnapshots" back
    // under the same keys, so both sides must change together.
    t_dictionary *content = dictionary_new();
    dictionary_appendsym(content, sym("name"), snapshotName(x));
    if (t_object *hub = parameter_get_hub_for_patcher(&x->ob, 0)) {
        t_dictionary *values = dictionary_new();
        // A hub that cannot give its values (the stand-in) adds an empty dictionary but does
        // not count as a contribution.
        if (hasMethod(hub, sym("getvaluedictionary"))) {
            object_method(hub, sym("getvaluedictionary"), values);
            *contributed = true;
        }
        dictionary_appenddictionary(content, sym("valuedictionary"), reinterpret_cast<t_object *>(values));
    }
    Gather g{dictionary_new()};
    jpatcher_iterate(x, zov::asMethod(&gatherOne), &g, JPATCHER_ITERATE_DESCEND, nullptr);
    // An empty collection is freed and not appended, so "childsnapshots" is present only when an
    // object gave something.
    if (dictionary_getentrycount(g.children) > 0) {
        dictionary_appenddictionary(content, sym("childsnapshots"), reinterpret_cast<t_object *>(g.children));
        *contributed = true;
    } else {
        object_free(g.children);
    }
    return content;
}

/* Takes a snapshot into the embedded slot (embedding) or the chosen file. atSave: keep the
   embedded snapshot when nothing contributed, and leave the dirty state to the save. */
void takeSnapshot(t_jpatcher *x, t_symbol *s, bool atSave)
{
    SnapshotInfo *info = infoOf(x);
    if (!info) {
        object_error(&x->ob, "Snapshot can only be done in the top-level patcher.");
        return;
    }
    char filename[MAX_PATH_CHARS] = "";
    short path = 0;
    // Only file mode needs a name, and it is settled before anything is gathered, so a cancelled
    // dialog costs no snapshot. Without s the user is asked, with the patcher's name as the
    // proposal.
    if (!info->embed && snapshotwriter_userpathtofilename(s, x->name, filename, &path) != 0) {
        object_warn(&x->ob, "Invalid path for snapshot.");
        return;
    }
    t_symbol *name = snapshotName(x);
    t_snapshotwriter *writer = snapshotwriter_new(name, name, "patcher", "Undefined");
    if (!writer)
        return;
    bool contributed = false;
    writer->payload = takeContent(x, &contributed); // made here: the writer takes it, no copy
    if (info->embed) {
        // A snapshot asked for by message replaces the embedded one even when nothing contributed;
        // one taken at a save does so only with a contribution.
        if (!atSave || contributed) {
            if (info->embedded)
                object_free(info->embedded);
            // Cleared between freeing and building, so the slot does not point at a freed
            // dictionary. When building fails it is left null.
            info->embedded = nullptr;
            // This form holds a copy of the payload, so the embedded snapshot outlives the writer
            // freed below.
            snapshotwriter_buildtodictionary(writer, &info->embedded);
        }
        if (!atSave) {
            markChanged(x);
            object_notify(x, sym("modified"), nullptr);
        }
    } else {
        snapshotwriter_saveto(writer, filename, path);
    }
    object_free(writer);
}

// A child is skipped when it has no box path, when the path no longer leads to an object, or when
// that object has no "applysnapshot". A patcher edited since the snapshot thus still restores the
// parts it has kept.
void applyChild(t_jpatcher *x, t_dictionary *child)
{
    t_symbol *path = nullptr;
    if (dictionary_getsym(child, sym("boxpath"), &path) != ZOV_ERR_NONE || !path)
        return;
    if (t_object *o = jpatcher_resolveobj_boxpath(x, path))
        if (hasMethod(o, sym("applysnapshot")))
            object_method(o, sym("applysnapshot"), child);
}

// Gives the parameter values to the hub first, then each child snapshot to its object. Either part
// may be absent, and the snapshot stays the caller's.
void applySnapshot(t_jpatcher *x, t_dictionary *snapshot)
{
    t_object *values = nullptr;
    t_object *hub = parameter_get_hub_for_patcher(&x->ob, 0);
    if (hub && dictionary_getdictionary(snapshot, sym("valuedictionary"), &values) == ZOV_ERR_NONE && values &&
        hasMethod(hub, sym("setvaluedictionary")))
        object_method(hub, sym("setvaluedictionary"), values);
    t_object *children = nullptr;
    if (dictionary_getdictionary(snapshot, sym("childsnapshots"), &children) != ZOV_ERR_NONE ||
        !isDictionaryObject(children))
        return;
    auto *d = reinterpret_cast<t_dictionary *>(children);
    long count = 0;
    t_symbol **keys = nullptr;
    if (dictionary_getkeys_ordered(d, &count, &keys) != ZOV_ERR_NONE)
        return;
    // Kept before the loop because "applysnapshot" runs object code that may free the patcher.
    // After each child the id is looked up and only the pointers are compared, so a freed x is not
    // read.
    const t_symbol *const id = x->patcherid;
    for (long i = 0; i < count; ++i) {
        t_object *child = nullptr;
        if (dictionary_getdictionary(d, keys[i], &child) == ZOV_ERR_NONE && isDictionaryObject(child))
            applyChild(x, reinterpret_cast<t_dictionary *>(child));
        if (patcherForId(const_cast<t_symbol *>(id)) != x)
            break; // an object freed the patcher
    }
    // Reached after the early break as well. The keys belong to the snapshot's dictionary and not
    // to the patcher, so they can be given back even when x is gone.
    dictionary_freekeys(d, count, keys);
}

// Each call runs object code that may delete boxes or the patcher itself, so the loop asks the
// walk whether the patcher is gone before each step and skips a box that comes back null.
void eachBoxAfterRestore(t_jpatcher *x)
{
    BoxWalk walk(x);
    for (size_t i = 0; i < walk.size() && !walk.patcherGone(); ++i)
        if (t_object *box = walk.box(i))
            jpatcher_aftersnapshotrestorefun(box);
}

/* The deferred bodies: the patcher is looked up by its id; the argument is the name or none. */
void deferredSnapshot(void *, t_symbol *id, long argc, t_atom *argv)
{
    if (t_jpatcher *x = patcherForId(id))
        jpatcher_dosnapshot(x, argc > 0 ? atom_getsym(argv) : nullptr);
}

void deferredRestore(void *, t_symbol *id, long argc, t_atom *argv)
{
    if (t_jpatcher *x = patcherForId(id))
        jpatcher_dorestore(x, argc > 0 ? atom_getsym(argv) : nullptr, 0, nullptr);
}

// The id travels in the symbol slot and the name, if there is one, as the single atom: "snapshot
// verse" queues the id with one atom, "verse", and a bare "snapshot" queues the id with none. A
// patcher without an id could not be found later, so nothing is queued.
void queue(t_jpatcher *x, method fn, t_symbol *s)
{
    if (!x || !x->patcherid)
        return;
    t_atom a = zov::symbolAtom(s);
    defer(nullptr, fn, x->patcherid, s ? 1 : 0, s ? &a : nullptr);
}

} // namespace

namespace zov::patcher {

// Stores a copy and applies nothing, so d stays the caller's. restoreAtLoad applies it, and needs
// both this slot and the embedsnapshot setting in place before it runs.
void readEmbeddedSnapshot(t_jpatcher *x, t_dictionary *d)
{
    SnapshotInfo *info = infoOf(x);
    t_object *snapshot = nullptr;
    if (!info || dictionary_getdictionary(d, sym("snapshot"), &snapshot) != ZOV_ERR_NONE ||
        !isDictionaryObject(snapshot))
        return;
    if (info->embedded)
        object_free(info->embedded);
    info->embedded = dictionary_clone(reinterpret_cast<t_dictionary *>(snapshot));
}

void restoreAtLoad(t_jpatcher *x)
{
    SnapshotInfo *info = infoOf(x);
    if (!info || !info->embed || !jpatcher_hassnapshot(x))
        return;
    // A first argument of 0 tells jpatcher_dorestore to leave out the "aftersnapshotrestore"
    // notices while the patcher loads.
    t_atom quiet = zov::longAtom(0);
    jpatcher_dorestore(x, nullptr, 1, &quiet);
}

void addSnapshotMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&jpatcher_snapshot), "snapshot", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_restore), "restore", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&jpatcher_restoreenabled), "restoreenabled", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::patcher

extern "C" {

// Fills the reader's fields from source. "filetype", "type", "version" and "name" are required,
// and the first one missing ends the parse before the snapshot is looked up, so such a file
// restores nothing.
t_zov_err snapshotreader_parse(t_snapshotreader *x)
{
    if (!x || !x->source)
        return ZOV_ERR_GENERIC;
    t_zov_err err = ZOV_ERR_NONE;
    if ((err = dictionary_getsym(x->source, sym("filetype"), &x->filetype)) != ZOV_ERR_NONE ||
        (err = dictionary_getsym(x->source, sym("type"), &x->type)) != ZOV_ERR_NONE ||
        (err = dictionary_getlong(x->source, sym("version"), &x->version)) != ZOV_ERR_NONE ||
        (err = dictionary_getsym(x->source, sym("name"), &x->name)) != ZOV_ERR_NONE)
        return err;
    // These three may be missing and then take a default, which is no error.
    dictionary_getdefsym(x->source, sym("origin"), &x->origin, empty());
    dictionary_getdefsym(x->source, sym("subtype"), &x->subtype, empty());
    dictionary_getdeflong(x->source, sym("snapshot_is_zipped"), &x->zipped, 0);
    t_object *snapshot = nullptr;
    // Borrowed from source, not copied: it is valid only as long as the reader. A missing
    // "snapshot" is no error here, so callers test the field before they use it.
    if (dictionary_getdictionary(x->source, sym("snapshot"), &snapshot) == ZOV_ERR_NONE && isDictionaryObject(snapshot))
        x->snapshot = reinterpret_cast<t_dictionary *>(snapshot);
    return ZOV_ERR_NONE;
}

// Null means the file could not be opened. A file that opens but cannot be read or parsed as a
// dictionary still gives a reader, with a null source, so callers check source as well.
t_snapshotreader *snapshotreader_new(const char *filename, short path)
{
    t_class *c = readerClass();
    if (!c || !filename)
        return nullptr;
    auto *x = static_cast<t_snapshotreader *>(object_alloc(c));
    if (!x)
        return nullptr;
    t_filehandle f = nullptr;
    if (path_opensysfile(filename, path, &f, PATH_READ_PERM) != 0) {
        object_free(x);
        return nullptr;
    }
    t_handle text = sysmem_newhandle(0);
    if (text && sysfile_readtextfile(f, text, 0, TEXT_NULL_TERMINATE) == ZOV_ERR_NONE) {
        x->source = dictionary_new();
        const long size = static_cast<long>(sysmem_handlesize(text));
        if (x->source && dictionary_deserializeblob(x->source, size, *text) == ZOV_ERR_NONE) {
            snapshotreader_parse(x);
        } else if (x->source) {
            object_free(x->source); // unreadable: no snapshot at all
            x->source = nullptr;
        }
    }
    if (text)
        sysmem_freehandle(text);
    sysfile_close(f);
    return x;
}

t_snapshotreader *snapshotreader_new_fromdict(t_dictionary *d)
{
    t_class *c = readerClass();
    if (!c || !d)
        return nullptr;
    auto *x = static_cast<t_snapshotreader *>(object_alloc(c));
    if (!x)
        return nullptr;
    // A copy, so the caller may change or free d while the reader lives.
    x->source = dictionary_clone(d);
    snapshotreader_parse(x);
    return x;
}

// The result is a copy the caller must free. A reader with a source but no snapshot gives a new,
// empty dictionary; one without a source is an error and leaves *out null.
t_zov_err snapshotreader_getsnapshot(t_snapshotreader *x, t_dictionary **out)
{
    if (!out)
        return ZOV_ERR_GENERIC;
    *out = nullptr;
    if (!x || !x->source)
        return ZOV_ERR_GENERIC;
    *out = x->snapshot ? dictionary_clone(x->snapshot) : dictionary_new();
    return *out ? ZOV_ERR_NONE : ZOV_ERR_OUT_OF_MEM;
}

// Without a name it asks the user. Otherwise it tries the name as a path, then with the suffix
// added, then the search path. Null when the dialog is cancelled or nothing is found.
t_snapshotreader *snapshotreader_newfrompath(t_symbol *name)
{
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_SNAPSHOTS, &count);
    char filename[MAX_PATH_CHARS] = "";
    short path = 0;
    if (!name || name == empty()) {
        uint32_t type = 0;
        dialog_setkey(kSnapshotType);
        if (open_dialog(filename, &path, &type, types, count) != 0 || !filename[0])
            return nullptr;
    } else if (path_frompathname(name->s_name, &path, filename) != 0) {
        bool found = false;
        // Only a name without a dot gets the suffix: "verse" is tried as "verse.zovsnap", while
        // "verse.old" goes straight to the search below.
        if (!std::strchr(name->s_name, '.')) {
            const std::string withSuffix = std::string(name->s_name) + ".zovsnap";
            found = path_frompathname(withSuffix.c_str(), &path, filename) == 0;
        }
        if (!found) {
            // The earlier attempts were given this buffer to write to, so the name is put back
            // before the search. The copy leaves out the last byte, which was zeroed at the
            // declaration, so a name that is too long is cut and still ends.
            std::strncpy(filename, name->s_name, sizeof filename - 1);
            uint32_t type = 0;
            if (locatefile_extended(filename, &path, &type, types, count) != 0)
                return nullptr;
        }
    }
    // A path can resolve without naming a file, a folder for instance, and then there is nothing
    // to open.
    if (!filename[0])
        return nullptr;
    return snapshotreader_new(filename, path);
}

// A null name or origin becomes the empty symbol, so fileForm has symbols to append; type and
// subtype are required. The payload is added afterwards, through snapshotwriter_addpayload or by
// setting the field.
t_snapshotwriter *snapshotwriter_new(t_symbol *a, t_symbol *b, const char *type, const char *subtype)
{
    t_class *c = writerClass();
    if (!c || !type || !subtype)
        return nullptr;
    auto *x = static_cast<t_snapshotwriter *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->name = a ? a : empty();
    x->origin = b ? b : empty();
    x->type = gensym(type);
    x->subtype = gensym(subtype);
    x->snapshot = dictionary_new();
    return x;
}

// Keeps a copy, so d stays the caller's; null clears the payload. d must not be the dictionary the
// writer already holds, because that one is freed before the copy is made.
t_zov_err snapshotwriter_addpayload(t_snapshotwriter *x, t_dictionary *d)
{
    if (!x)
        return ZOV_ERR_GENERIC;
    if (x->payload)
        object_free(x->payload);
    x->payload = d ? dictionary_clone(d) : nullptr;
    return ZOV_ERR_NONE;
}

// The form shares nothing with the writer and is the caller's to free. *out is overwritten without
// a look at its old value, so a dictionary held there has to be freed first, as takeSnapshot does.
t_zov_err snapshotwriter_buildtodictionary(t_snapshotwriter *x, t_dictionary **out)
{
    if (!x || !out)
        return ZOV_ERR_GENERIC;
    *out = fileForm(x, false);
    return *out ? ZOV_ERR_NONE : ZOV_ERR_OUT_OF_MEM;
}

// Replaces the contents of the caller's handle with the form as text. When serializing fails, the
// handle keeps its old contents and the error is answered.
t_zov_err snapshotwriter_buildtohandle(t_snapshotwriter *x, t_handle h)
{
    if (!x || !h)
        return ZOV_ERR_GENERIC;
    t_dictionary *d = fileForm(x, true);
    if (!d)
        return ZOV_ERR_OUT_OF_MEM;
    t_handle text = nullptr;
    t_zov_err err = dictionary_serializeblob(d, &text);
    // Given back before the result is looked at, so the writer has its payload again on failure
    // too. The text is a separate handle and does not need the form any more.
    freeFileForm(x, d);
    if (err == ZOV_ERR_NONE && text) {
        const t_ptr_uint size = sysmem_handlesize(text);
        sysmem_resizehandle(h, size);
        std::memcpy(*h, *text, size);
    }
    if (text)
        sysmem_freehandle(text);
    return err;
}

t_zov_err snapshotwriter_saveto(t_snapshotwriter *x, const char *filename, short path)
{
    if (!filename || !filename[0])
        return ZOV_ERR_GENERIC;
    if (!x)
        return ZOV_ERR_GENERIC;
    t_dictionary *d = fileForm(x, true);
    if (!d)
        return ZOV_ERR_OUT_OF_MEM;
    // The result is kept while the lent form is given back, so a failed write reaches the caller
    // with the writer intact.
    const t_zov_err err = dictionary_write(d, filename, path);
    freeFileForm(x, d);
    return err;
}

// Answers 0 when filename and path are set. A user path is resolved without a dialog; otherwise
// the save dialog opens. filename must have room for MAX_PATH_CHARS bytes, which the proposal may
// fill.
short snapshotwriter_userpathtofilename(t_symbol *userpath, t_symbol *defaultname, char *filename, short *path)
{
    if (!filename || !path)
        return -1;
    if (userpath && userpath != empty())
        return path_frompotentialpathname(userpath->s_name, path, filename);
    saveas_promptset("Save Snapshot...");
    saveas_autoextension(1);
    saveas_setselectedtype(kSnapshotType);
    std::string proposed = defaultname ? defaultname->s_name : "";
    // Only the last suffix is replaced: "mix.v2.json" is proposed as "mix.v2.zovsnap". A dot in
    // first place is no suffix, so ".mix" becomes ".mix.zovsnap".
    const size_t dot = proposed.rfind('.');
    if (dot != std::string::npos && dot > 0)
        proposed.resize(dot);
    proposed += ".zovsnap";
    // Leaves one byte for the terminating null that the copy below includes. A very long name
    // loses its end, suffix first.
    if (proposed.size() > MAX_PATH_CHARS - 1)
        proposed.resize(MAX_PATH_CHARS - 1);
    std::memcpy(filename, proposed.c_str(), proposed.size() + 1);
    uint32_t type = 0;
    uint32_t types[1] = {kSnapshotType};
    return saveasdialog_extended(filename, path, &type, types, 1);
}

// The work is only queued here. An empty symbol, as a message without an argument may carry,
// becomes null, which the deferred body takes as no name.
void jpatcher_snapshot(t_jpatcher *x, t_symbol *s) { queue(x, zov::asMethod(&deferredSnapshot), s != empty() ? s : nullptr); }
void jpatcher_restore(t_jpatcher *x, t_symbol *s) { queue(x, zov::asMethod(&deferredRestore), s != empty() ? s : nullptr); }

void jpatcher_dosnapshot(t_jpatcher *x, t_symbol *s)
{
    if (x)
        takeSnapshot(x, s, false);
}

void jpatcher_dorestore(t_jpatcher *x, t_symbol *s, short argc, t_atom *argv)
{
    if (!x)
        return;
    // Notices are sent unless the first argument is 0, so a call without arguments notifies.
    const bool notify = !(argc && argv) || atom_getlong(argv) != 0;
    SnapshotInfo *info = infoOf(x);
    if (!info) {
        object_error(&x->ob, "Restore can only be done in the top-level patcher.");
        return;
    }
    // Taken now because applying the snapshot may free the patcher, after which x->patcherid could
    // not be read.
    t_symbol *const id = x->patcherid;
    t_snapshotreader *reader = nullptr;
    // With embedding on but no snapshot held, or only an empty one, the restore falls back to a
    // file, and without a name to the open dialog.
    if (info->embed && jpatcher_hassnapshot(x)) {
        // The reader copies the embedded snapshot, so what is being applied stays valid even if an
        // object frees the patcher, and its record, on the way.
        reader = snapshotreader_new_fromdict(info->embedded);
    } else {
        reader = snapshotreader_newfrompath(s);
        if (!reader)
            object_warn(&x->ob, "Can't find snapshot %s", s ? s->s_name : "");
    }
    if (reader) {
        // Read in place: the reader is this call's own, so its snapshot needs no copy.
        if (reader->source && reader->snapshot)
            applySnapshot(x, reader->snapshot);
        object_free(reader);
    }
    // The lookup by id comes before x is used again, and is repeated after the notice, whose
    // receivers may free the patcher too.
    if (!notify || patcherForId(id) != x)
        return;
    object_notify(x, sym("aftersnapshotrestore"), nullptr);
    if (patcherForId(id) == x)
        eachBoxAfterRestore(x);
}

// In file mode a restore is on offer at any time, since the file is chosen then. With embedding on
// there must be an embedded dictionary, though unlike jpatcher_hassnapshot this accepts an empty
// one.
long jpatcher_restoreenabled(t_jpatcher *x)
{
    SnapshotInfo *info = infoOf(x);
    if (!info)
        return 0;
    if (!info->embed)
        return 1;
    return info->embedded != nullptr;
}

// An empty dictionary does not count. jpatcher_snapshot_appendtodictionary saves one when there is
// no snapshot, and this check keeps the next load from restoring it.
long jpatcher_hassnapshot(t_jpatcher *x)
{
    SnapshotInfo *info = infoOf(x);
    return info && info->embedded && dictionary_getentrycount(info->embedded) > 0;
}

// The box is asked first, and the object inside it only when the box has no
// "aftersnapshotrestore", so a box and its object are not both told.
void jpatcher_aftersnapshotrestorefun(t_object *box)
{
    static t_symbol *const after = sym("aftersnapshotrestore");
    if (!box)
        return;
    if (hasMethod(box, after)) {
        object_method(box, after, box);
        return;
    }
    if (t_object *o = separateObject(box))
        if (hasMethod(o, after))
            object_method(o, after, o);
}

void jpatcher_init_jpatcher_snaphotinfo(t_jpatcher *x)
{
    t_class *c = infoClass();
    // Does nothing when the patcher already has a record, so a second call keeps the embed setting
    // and the embedded snapshot.
    if (!x || !c || infoOf(x))
        return;
    auto *info = static_cast<SnapshotInfo *>(object_alloc(c));
    if (!info)
        return;
    info->patcher = &x->ob;
    object_obex_store(x, sym("jpatcher_snaphotinfo"), &info->ob);
}

void jpatcher_add_toplevel_attributes(t_jpatcher *x)
{
    if (!x)
        return;
    // The record comes first because the attribute's getter and setter both work through it and
    // answer an error without one.
    jpatcher_init_jpatcher_snaphotinfo(x);
    // Added to this one patcher and not to its class, so patchers that do not pass through here
    // have no embedsnapshot attribute.
    t_object *attr = attribute_new("embedsnapshot", sym("char"), 0, zov::asMethod(&jpatcher_attrgetembedsnapshot),
                                   zov::asMethod(&jpatcher_attrsetembedsnapshot));
    if (!attr || object_addattr(&x->ob, attr) != ZOV_ERR_NONE)
        return;
    object_attr_addattr_parse(&x->ob, "embedsnapshot", "style", sym("symbol"), 0, "onoff");
    // The value is parsed as text, so the inner quotes are needed to keep the two words as one
    // symbol.
    object_attr_addattr_parse(&x->ob, "embedsnapshot", "label", sym("symbol"), 0, "\"Embed Snapshot\"");
    object_attr_addattr_parse(&x->ob, "embedsnapshot", "category", sym("symbol"), 0, "Snapshot");
    object_attr_addattr_parse(&x->ob, "embedsnapshot", "save", sym("long"), 0, "1");
    object_attr_addattr_parse(&x->ob, "embedsnapshot", "default", sym("symbol"), 0, "0");
}

t_zov_err jpatcher_attrgetembedsnapshot(t_jpatcher *x, void *, long *ac, t_atom **av)
{
    SnapshotInfo *info = infoOf(x);
    return info ? giveOneLong(info->embed, ac, av) : t_zov_err(ZOV_ERR_GENERIC);
}

t_zov_err jpatcher_attrsetembedsnapshot(t_jpatcher *x, void *, long ac, t_atom *av)
{
    SnapshotInfo *info = infoOf(x);
    if (!info || ac < 1 || !av)
        return ZOV_ERR_GENERIC;
    // Any nonzero value is stored as 1, so 256 does not become 0 in the char field.
    info->embed = atom_getlong(av) != 0;
    return ZOV_ERR_NONE;
}

// Writes the setting, and with embedding on a fresh snapshot too. The snapshot must be taken
// before the copy, which otherwise would hold the state of an earlier one. d gets its own copy, so
// the patcher keeps its slot.
void jpatcher_snapshot_appendtodictionary(t_jpatcher *x, t_dictionary *d)
{
    SnapshotInfo *info = infoOf(x);
    if (!info || !d)
        return;
    dictionary_appendattribute(d, sym("embedsnapshot"), sym("embedsnapshot"), &x->ob);
    if (!info->embed)
        return;
    takeSnapshot(x, nullptr, true);
    t_dictionary *copy = info->embedded ? dictionary_clone(info->embedded) : dictionary_new();
    dictionary_appenddictionary(d, sym("snapshot"), reinterpret_cast<t_object *>(copy));
}

// Reads only the setting; readEmbeddedSnapshot takes the snapshot itself. A dictionary without the
// entry leaves the present setting alone.
void jpatcher_snapshot_fromdictionary(t_jpatcher *x, t_dictionary *d)
{
    if (infoOf(x) && d && dictionary_hasentry(d, sym("embedsnapshot")))
        dictionary_getattribute(d, sym("embedsnapshot"), sym("embedsnapshot"), &x->ob);
}

// Reads as 0 whatever was set, since the setter below accepts a value and drops it.
t_zov_err jpatcher_latency_get(t_object *, void *, long *ac, t_atom **av)
{
    return giveOneLong(0, ac, av);
}

t_zov_err jpatcher_latency_set(t_object *, void *, long, t_atom *) { return ZOV_ERR_NONE; }

} // extern "C"

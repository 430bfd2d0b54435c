/* Open collectives: the classes, the list of open collectives and their volume ids, opening a
   collective file or a memory container, user counts with the delayed release of collectives
   made from named data, the entry messages, and freeing.

   A collective is freed when its last user lets go: at once, or 60000 ms later (on the main
   thread) for a collective from named data, so that a patcher reloaded soon after finds it.
   Volume ids are never reused; they stop at 32766, as 32767 marks a memory container. */

#include <cstring>

#include "collectives/collectiveinternal.h"
#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace zov::collectives {
namespace {

constexpr double kReleaseDelay = 60000.0;

// Nothing to let go: an entry holds symbols and back pointers to its collective, and owns none of
// them.
void entryFree(t_xpcentry *) {}

// The count is looked at again here because dereference starts the clock on every drop, not just
// the last one. With two users, one leaving starts the clock, and the tick then finds a count of 1
// and does nothing.
void releaseTick(t_xpcoll *x)
{
    if (x->c_users <= 0)
        object_free(x);
}

/* "renameentry": the entry of that name (null: the main patcher) takes the new name. */
void renameEntry(t_xpcoll *x, t_symbol *name, t_symbol *newname)
{
    t_xpcentry *e = xpcoll_getnamedentry(x, name ? name->s_name : nullptr);
    if (!e || !newname)
        return;
    e->e_filename = newname;
    // Lookups go by the lower-case name, so it must change together with e_filename; the index
    // built from the old names is then dropped.
    e->e_lookupname = gensym(lowerAscii(newname->s_name).c_str());
    forgetEntryIndex(x);
}

// 0 stands both for an entry without flags and for a name that is not found, so a caller cannot
// tell the two apart.
t_atom_long getEntryFlags(t_xpcoll *x, t_symbol *name)
{
    if (!x || !name)
        return 0;
    t_xpcentry *e = xpcoll_getnamedentry(x, name->s_name);
    return e ? e->e_flags : 0;
}

// Replaces the whole flag word. To change one bit, read the flags first and pass them back with
// that bit altered.
void setEntryFlags(t_xpcoll *x, t_symbol *name, t_atom_long flags)
{
    if (!x || !name)
        return;
    if (t_xpcentry *e = xpcoll_getnamedentry(x, name->s_name))
        e->e_flags = flags;
}

/* The one kind of container a file is opened as: anything not beginning "zv@c" is refused. */
bool beginsAsCollective(t_filehandle fh)
{
    char magic[4];
    t_ptr_uint count = 4;
    // The count goes in as the bytes wanted and comes back as the bytes read, so a file shorter
    // than four bytes is refused here and the unfilled buffer is never compared.
    if (sysfile_setpos_64(fh, SYSFILE_FROMSTART, 0) || sysfile_read(fh, &count, magic) || count != 4)
        return false;
    return readBig32(magic) == fourcc("zv@c");
}

bool isContainerType(uint32_t type)
{
    return type == fourcc("zovc") || type == fourcc("zv@c") || type == fourcc("zvfr");
}

/* Loads or only copies the assets out, as the opener asked. */
void afterOpen(t_xpcoll *x, long load, long argc, t_atom *argv)
{
    if (load)
        xpcoll_load(x, argc, argv);
    else
        xpcoll_copyassets(x);
}

} // namespace

std::string codeText(uint32_t code)
{
    if (!code)
        return "<zero>";
    // The highest byte comes first: 0x7A764063 gives "zv@c". Zero is handled above, as it would
    // give four NUL characters.
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>(code >> (24 - 8 * i));
    return text;
}

std::string lowerAscii(const char *text)
{
    // Null gives an empty string. Comparing against 'A' to 'Z' directly keeps the result
    // independent of the locale and leaves the bytes of multi-byte UTF-8 characters intact.
    std::string lower = text ? text : "";
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The array is a snapshot of borrowed pointers: entries appended during a walk are not seen, and
// one freed during it leaves a dangling pointer behind.
std::vector<t_xpcentry *> entryArray(t_xpcoll *x)
{
    std::vector<t_xpcentry *> entries;
    if (!x || !x->c_entries)
        return entries;
    entries.resize(static_cast<std::size_t>(linklist_getsize(x->c_entries)));
    const t_atom_long made = linklist_makearray(x->c_entries, reinterpret_cast<void **>(entries.data()),
                                                static_cast<t_atom_long>(entries.size()));
    // Trimmed to the number really copied, so no unfilled null slots remain at the end.
    entries.resize(static_cast<std::size_t>(made > 0 ? made : 0));
    return entries;
}

State &state()
{
    static State s;
    return s;
}

t_class *entryClass()
{
    static t_class *c = [] {
        t_class *made = class_new("xpcentry", nullptr, zov::asMethod(&entryFree), sizeof(t_xpcentry),
                                  nullptr, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

t_class *collectiveClass()
{
    static t_class *c = [] {
        t_class *made = class_new("xpcoll", nullptr, zov::asMethod(&xpcoll_free), sizeof(t_xpcoll),
                                  nullptr, 0);
        class_addmethod(made, zov::asMethod(&renameEntry), "renameentry", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&getEntryFlags), "getentryflags", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&setEntryFlags), "setentryflags", ATOM_NOTCALLABLE, 0);
        // Despite their names, "fopen" and "fclose" open and close no file; they add and remove a
        // user, and "fclose" may free the collective.
        class_addmethod(made, zov::asMethod(&reference), "fopen", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&dereference), "fclose", ATOM_NOTCALLABLE, 0);
        addMergeMethods(made);
        addUnfreezeMethods(made);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

short nextVolume()
{
    State &s = state();
    // The counter is an int, so after giving 32766 it can rest at 32767 and every later call
    // answers 0. An id is spent even when the opening that asked for it fails afterwards.
    if (s.volumeCounter > kLastVolume)
        return 0;
    return static_cast<short>(s.volumeCounter++);
}

// Leaves a pending release clock running; if it fires meanwhile, releaseTick sees the raised count
// and keeps the collective.
void holdUser(t_xpcoll *x) { ++x->c_users; }

// Reaching zero here frees nothing, so the code between holdUser and dropUser can go on using the
// collective afterwards.
void dropUser(t_xpcoll *x) { --x->c_users; }

void reference(t_xpcoll *x)
{
    if (!x)
        return;
    ++x->c_users;
    // Cancels a release still waiting from an earlier dereference.
    if (x->c_releaseclock)
        clock_unset(x->c_releaseclock);
}

// The caller must not touch x afterwards unless it has another hold on it: without a release
// clock, the last user's call frees it before returning.
void dereference(t_xpcoll *x)
{
    if (!x)
        return;
    const t_atom_long before = x->c_users--;
    // Each drop sets the full delay again, even while users remain; releaseTick decides when the
    // time is up. Without a clock, a count of 2 before the call leaves the collective alive and 1
    // frees it.
    if (x->c_releaseclock)
        clock_fdelay(x->c_releaseclock, kReleaseDelay);
    else if (before <= 1)
        object_free(x);
}

t_xpcoll *openCollective(const char *name, short path, uint32_t type, long load, long argc, t_atom *argv)
{
    const char *shown = name ? name : "";
    t_filehandle fh = nullptr;
    // No resource forks here: another type is accepted only when the file is a container.
    if (!name || path_opensysfile(name, path, &fh, 1) || !fh ||
        (type != fourcc("zv@c") && !beginsAsCollective(fh))) {
        if (fh)
            sysfile_close(fh);
        error("%s: error opening file", shown);
        return nullptr;
    }
    // Taken only once the file has been accepted, so a refused file uses up no volume id.
    const short vol = nextVolume();
    t_xpcoll *x = vol ? xpcoll_new(gensym(name), path, fh, vol) : nullptr;
    if (!x) {
        // xpcoll_new stores the handle only after its entry list exists, so when it fails the
        // handle still has to be closed here.
        sysfile_close(fh);
        error("%s: error opening file", shown);
        return nullptr;
    }
    // Set before afterOpen, since loading may reach externals. Collectives from
    // xpcoll_fromnameddata never get this mark there.
    x->c_mayloadcode = 1;
    if (long err = xpcoll_loaddirectory(x)) {
        error("%s: error %ld making directory", shown, err);
        // The collective owns the handle by now, so freeing it also closes the file.
        object_free(x);
        return nullptr;
    }
    afterOpen(x, load, argc < 0 ? 0 : argc, argv);
    return x;
}

// On success the collective owns fh and closes it when freed; on every failure fh stays open and
// belongs to the caller. Failures here post no message of their own.
t_xpcoll *openSysfile(const char *name, uint32_t type, t_filehandle fh, long load, long argc, t_atom *argv)
{
    if (!fh || !name)
        return nullptr;
    const short vol = nextVolume();
    t_xpcoll *x = vol ? xpcoll_new(gensym(name), XPCOLL_MEMORY_FOLDER, fh, vol) : nullptr;
    if (!x)
        return nullptr;
    x->c_mayloadcode = 1;
    if (isContainerType(type)) {
        if (xpcoll_loaddirectory(x)) {
            x->c_fh = nullptr; // the caller keeps the handle when the directory does not read
            object_free(x);
            return nullptr;
        }
    } else {
        uint64_t length = 0;
        // A file that is no container becomes a collective with a single entry spanning the whole
        // file. Its length must fit the signed 32-bit e_size: 2147483647 bytes pass, one more is
        // refused.
        t_xpcentry *e = sysfile_geteof_64(fh, &length) == 0 && length <= INT32_MAX ? xpcentry_new(x) : nullptr;
        if (!e) {
            // Detached first, because xpcoll_free would otherwise close the caller's handle.
            x->c_fh = nullptr;
            object_free(x);
            return nullptr;
        }
        e->e_type = type;
        e->e_size = static_cast<int32_t>(length);
        e->e_flags = XPCENTRY_FLAG_LOAD;
        e->e_filename = gensym(name);
        e->e_lookupname = gensym(lowerAscii(name).c_str());
        linklist_append(x->c_entries, e);
    }
    afterOpen(x, load, argc, argv);
    return x;
}

short volumeOf(t_xpcoll *x) { return x ? x->c_vol : 0; }

// Resource forks do not exist here: no collective is of that source.
long sourceType(const char *, short) { return 0; }

} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

// The entry is not put in the collective's list. Until the caller appends it, the caller must free
// it on failure.
t_xpcentry *xpcentry_new(t_xpcoll *x)
{
    auto *e = static_cast<t_xpcentry *>(object_alloc(entryClass()));
    if (!e)
        return nullptr;
    e->e_coll = x;
    e->e_coll2 = x;
    e->e_decryptor = gensym("");
    e->e_mergeaction = MERGEACTION_USECOLLECTIVE;
    return e;
}

t_xpcoll *xpcoll_new(t_symbol *name, short folder, t_filehandle file, short vol)
{
    auto *x = static_cast<t_xpcoll *>(object_alloc(collectiveClass()));
    if (!x)
        return nullptr;
    x->c_entries = linklist_new();
    if (!x->c_entries) {
        object_free(x);
        return nullptr;
    }
    x->c_name = name ? name : gensym("");
    x->c_path = folder;
    x->c_fh = file;
    x->c_vol = vol;
    x->c_stale = 1;
    State &s = state();
    if (!s.open) {
        s.open = linklist_new();
        // The list only refers to the collectives, so removing one from it does not free it; their
        // user counts decide that.
        linklist_flags(s.open, OBJ_FLAG_REF);
    }
    linklist_append(s.open, x);
    x->c_temppath = makeInstanceTempFolder(x->c_name);
    return x;
}

void xpcoll_free(t_xpcoll *x)
{
    // The class's free function: object_free(x) runs it and then lets the memory go.
    if (!x)
        return;
    // Taken off the open list first, so that nothing walking the list meets a collective that is
    // partly torn down.
    if (state().open)
        linklist_chuckobject(state().open, x);
    forgetEntryIndex(x);
    if (x->c_entries) {
        object_free(x->c_entries);
        x->c_entries = nullptr;
    }
    if (x->c_releaseclock) {
        // A clock left behind could still fire and call releaseTick on freed memory.
        clock_free(x->c_releaseclock);
        x->c_releaseclock = nullptr;
    }
    if (x->c_fh) {
        sysfile_close(x->c_fh);
        x->c_fh = nullptr;
    }
    deleteInstanceTempFolder(x->c_temppath);
    x->c_temppath = 0;
}

// A collective already held under this name is returned as it is, and the data passed in is then
// ignored. No user is added here; the caller does that with reference, and the release clock first
// starts at a dereference.
t_xpcoll *xpcoll_fromnameddata(t_handle data, long size, const char *name)
{
    if (!name)
        return nullptr;
    if (t_xpcoll *held = xpcoll_fromname(name))
        return held;
    if (!data || size <= 0 || static_cast<t_ptr_uint>(size) > sysmem_handlesize(data))
        return nullptr;
    // The data is copied into memory of its own, so the collective does not depend on the caller's
    // handle. Once sysfile_openhandle succeeds, FILEHANDLE_FREEMEMORY makes closing the file free
    // that memory; before that it must be freed by hand.
    t_handle memory = sysmem_newhandle(0);
    t_filehandle fh = nullptr;
    if (!memory || sysfile_openhandle(memory, FILEHANDLE_GROWABLE | FILEHANDLE_WRITABLE | FILEHANDLE_FREEMEMORY, &fh)) {
        if (memory)
            sysmem_freehandle(memory);
        return nullptr;
    }
    const short vol = nextVolume();
    t_xpcoll *x = vol ? xpcoll_new(symbol_unique(), XPCOLL_MEMORY_FOLDER, fh, vol) : nullptr;
    if (!x) {
        sysfile_close(fh);
        return nullptr;
    }
    x->c_releaseclock = clock_new(x, zov::asMethod(&releaseTick));
    // If no clock could be made, the collective still works, but its last dereference frees it at
    // once.
    if (x->c_releaseclock)
        clock_set_mainthread(x->c_releaseclock, 1);
    uint32_t type = 0;
    fileformat_type(name, &type);
    t_ptr_uint count = static_cast<t_ptr_uint>(size);
    t_xpcentry *e = xpcentry_new(x);
    if (!e || sysfile_write(fh, &count, *data) || count != static_cast<t_ptr_uint>(size)) {
        // The entry is not in the list yet, so freeing the collective would not free it.
        if (e)
            object_free(e);
        object_free(x);
        return nullptr;
    }
    e->e_type = type;
    e->e_size = static_cast<int32_t>(size);
    e->e_filename = gensym(name);
    e->e_lookupname = gensym(lowerAscii(name).c_str());
    linklist_append(x->c_entries, e);
    return x;
}

void xpcoll_setclientcallback(t_xpcoll *x, void *client, method callback)
{
    if (!x)
        return;
    x->c_client = client;
    x->c_callback = callback;
}

// Open collectives are released through their user counts only.
void xpcoll_close(void) {}
void appbuilder_register(void) {}
void appbuilder_keyword(void) {}

} // extern "C"

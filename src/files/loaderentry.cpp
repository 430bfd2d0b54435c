/* The top-level ways into loading: opening files (the File menu, names from messages, start-up
   files), objects made from files (intload), and the queue of files handed over before
   start-up is complete.

   A project that cannot be opened posts "project %s: can't open". Until the object-name table
   exists an external dropped on the application is named as its file without suffix. The File
   menu's open dialog remembers its folder under the dialog key 'mopn'. Not built: the
   recent-files list (recent_add) and the "opened" objects. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/fileformats.h"
#include "files/nametable.h"
#include "files/openedfiles.h"
#include "files/fileoperations.h"
#include "files/loaderstate.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/patcherload.h"
#include "files/projectservices.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "files/filedialogs.h"
#include "files/uistandins.h"
#include "files/externals.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/neighbourservices.h"
#include "object/objects.h"

using namespace zov::files;

namespace {

// Turns a file name, or a name with a path id, into loaded objects by finding the file's type and
// handing it on by that type. Patchers end in lowload_type, either through fileload_extended or
// primload_type, or through intload_type, which pads the arguments first. Collectives, lessons,
// projects and externals go to their own openers and answer no object here. Calls that get a bare
// name look it up first and carry on with the name the lookup leaves in the buffer. Drops wait in
// g_dropQueue until dropload_markready, then take the same way through dropload as later ones.
constexpr size_t kNameBytes = 2048;

/* A name copied into a lookup buffer; false (with a console line) when it does not fit. */
bool copyName(const char *name, char (&buffer)[kNameBytes])
{
    // A null name counts as length 0 and fails like an empty one, without a console line. The
    // longest name that fits is 2047 bytes, as the terminator takes the last place.
    const size_t n = name ? std::strlen(name) : 0;
    if (n == 0 || n >= kNameBytes) {
        if (n)
            error("file name too long: %.64s...", name);
        return false;
    }
    // One byte more than the length brings the terminator along.
    std::memcpy(buffer, name, n + 1);
    return true;
}

/* Messages a headless patcher may not have ("vis", "front", "setclass") are sent only when
   understood, so that they never report a missing method. */
void sendIfUnderstood(void *x, const char *message)
{
    if (x && object_getmethod(x, gensym(message)))
        object_method(x, gensym(message));
}

bool isPatcherLike(uint32_t type)
{
    return type == typeCode("JSON") || type == typeCode("TEXT") || type == typeCode("zSnp") || type == typeCode("zovb");
}

bool isCollective(uint32_t type) { return type == typeCode("zovc") || type == typeCode("zv@c"); }

/* The file type with aliases resolved, among the given categories; 0 when unknown. */
uint32_t typeOf(const char *name, short path, long categories)
{
    // The categories become a list of type codes first, so a file of a type outside them is not
    // accepted and the answer is 0.
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, categories, &count);
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, types, count, 1) != 0)
        return 0;
    return info.type;
}

void reportProjectFailure(const char *name, long err)
{
    if (err)
        error("project %s: can't open", name);
}

// Carried through the window iteration by loader_findtoplevelwindow: filepath is the symbol looked
// for, patcher the answer, which stays null when no window matches.
struct WindowSearch {
    t_symbol *filepath;
    t_object *patcher;
};

// Owns a copy of the name, because the caller's string need not live until start-up completes.
struct QueuedFile {
    std::string name;
    short path;
};

/* The drop queue, main thread only: files handed over before start-up completes. */
bool g_startupComplete = false;
std::vector<QueuedFile> g_dropQueue;

// One observer at a time: setting another replaces it, and null turns the notes off.
OpenedFileObserver g_openedObserver = nullptr;

} // namespace

namespace zov::files {

void setOpenedFileObserver(OpenedFileObserver observer) { g_openedObserver = observer; }

void noteOpenedFile(const char *name, short path, uint32_t type)
{
    if (g_openedObserver && name)
        g_openedObserver(name, path, type);
}

} // namespace zov::files

extern "C" {

// Type 0 leaves it to fileload_extended to ask path_getzovfiletype.
void *fileload(const char *name, short path) { return fileload_type(name, path, 0); }

void *fileload_type(const char *name, short path, uint32_t type)
{
    long flags = 0;
    return fileload_extended(name, path, type, 10, standardArguments(), &flags);
}

void *fileload_extended(const char *name, short path, uint32_t type, short argc, t_atom *argv, long *flags)
{
    // The load works on this copy, so the longest name accepted here is 511 bytes, less than the
    // lookups allow.
    char copy[512];
    if (!name)
        return nullptr;
    // A cut name could name another file: one that does not fit is refused.
    if (std::strlen(name) >= sizeof copy) {
        error("file name too long: %.64s...", name);
        return nullptr;
    }
    std::snprintf(copy, sizeof copy, "%s", name);
    // Set before the load, so that files the patcher asks for by name while loading are looked for
    // with this default path in force.
    path_setdefault(path, 0);
    // Raised for path ids above 0, the range that path_getsearchpath_forcontext resolves to
    // collectives, and lowered again as soon as lowload_type returns.
    g_zov_no_unlock = path > 0 ? 1 : 0;
    if (type == 0)
        path_getzovfiletype(copy, path, &type);
    // The recursion check starts anew for each load from this level, so it must come before
    // lowload_type and not inside nested loads.
    loader_startrecursecheck();
    void *made = lowload_type(copy, path, type, argc, argv, 1);
    g_zov_no_unlock = 0;
    // Written after the load; when the name is refused above, the caller's value stays as it was.
    if (flags)
        *flags = 0;
    return made;
}

void *fileload_unique(const char *name, short path, uint32_t type, long unique)
{
    // With unique set, a patcher already open from this very file is the answer and nothing is
    // read. It gets no message here; showing it is left to the caller.
    if (unique)
        if (void *open = loader_findtoplevelwindow(name, path))
            return open;
    return fileload_type(name, path, type);
}

void *stringload(const char *name) { return stringload_unique(name, 0); }

void *stringload_unique(const char *name, long unique)
{
    char found[kNameBytes];
    if (!copyName(name, found))
        return nullptr;
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS, &count);
    short path = 0;
    uint32_t type = 0;
    // The lookup may change the buffer, for example by adding a registered suffix, so the window
    // search and the load below must use found and not name.
    if (locatefile_extended(found, &path, &type, types, count) != 0)
        return nullptr;
    void *made = unique ? loader_findtoplevelwindow(found, path) : nullptr;
    if (!made) {
        long flags = 0;
        made = fileload_extended(found, path, type, 10, standardArguments(), &flags);
    }
    // Sent to a patcher that was already open as well as to a new one.
    sendIfUnderstood(made, "vis");
    return made;
}

void *primload(const char *name, short path)
{
    // Stays 0 for a null name, which primload_type then refuses.
    uint32_t type = 0;
    if (name)
        path_getzovfiletype(name, path, &type);
    return primload_type(name, path, type);
}

void *primload_type(const char *name, short path, uint32_t type)
{
    if (!name)
        return nullptr;
    path_setdefault(path, 0);
    g_zov_no_unlock = path > 0 ? 1 : 0;
    // Differs from fileload_extended in the last argument, 0 instead of 1, and in starting no
    // recursion check.
    void *made = lowload_type(name, path, type, 10, standardArguments(), 0);
    g_zov_no_unlock = 0;
    return made;
}

long startupfile(const char *name, short path, uint32_t type)
{
    // While the file loads, the symbol "//" is bound to the object that "zov" is bound to. The old
    // binding is put back before "front" is sent, whether or not the load made anything.
    t_symbol *slashes = gensym("//");
    void *previous = slashes->s_thing;
    slashes->s_thing = zov::symbol_bound_object(gensym("zov"));
    void *made = primload_type(name, path, type);
    slashes->s_thing = previous;
    sendIfUnderstood(made, "front");
    return made ? 1 : 0;
}

void *nameload(const char *name, short argc, t_atom *argv, long show)
{
    return nameload_unique(name, argc, argv, show, 0);
}

void *nameload_unique(const char *name, short argc, t_atom *argv, long show, long unique)
{
    char found[kNameBytes];
    if (!copyName(name, found))
        return nullptr;
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    // Wider than the patcher list of stringload_unique: a collective can be found here too, and
    // nameload_unique_internal then opens it.
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_COLLECTIVES | TYPELIST_DEVICES | TYPELIST_SNIPPETS, &count);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(found, &path, &type, types, count) != 0)
        return nullptr;
    return nameload_unique_internal(found, path, type, argc, argv, show, unique);
}

void *nameload_unique_internal(const char *name, short path, uint32_t type, short argc, t_atom *argv, long show,
                               long unique)
{
    if (!name)
        return nullptr;
    // The open window is looked for before the type is considered. It is brought to the front only
    // when show is set, but it is the answer either way.
    if (unique) {
        if (void *open = loader_findtoplevelwindow(name, path)) {
            if (show)
                sendIfUnderstood(open, "front");
            return open;
        }
    }
    if (isPatcherLike(type)) {
        // This way goes through intload_type, so the caller's arguments are padded, and the
        // default path is left alone, unlike in fileload_extended.
        loader_startrecursecheck();
        void *made = intload_type(name, path, type, nullptr, argc, argv, 0);
        if (made && show) {
            char suffix[256];
            fileformat_suffix(name, suffix);
            // The case of the suffix does not matter. The attribute is set before "vis" so that
            // the patcher is already marked as a help file when it is shown.
            if (strcasecmp(suffix, ".zovhelp") == 0)
                object_attr_setchar(made, gensym("ishelpfile"), 1);
            sendIfUnderstood(made, "vis");
        }
        return made;
    }
    // A collective is opened for its effect and the answer is still null, so null from here does
    // not by itself mean failure.
    if (isCollective(type))
        xpcoll_open(name, path, type, 1, argc, argv);
    return nullptr;
}

void menuload(void)
{
    char name[kNameBytes] = "";
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_COLLECTIVES | TYPELIST_DEVICES | TYPELIST_SNIPPETS, &count);
    short path = 0;
    uint32_t chosen = 0;
    // Must come before open_dialog, which is the dialog the key is meant for.
    dialog_setkey(typeCode("mopn"));
    // Any answer but 0 ends the command without a message and without loading.
    if (open_dialog(name, &path, &chosen, types, count) != 0)
        return;
    t_fileinfo info{};
    // The dialog's type and the file's own type are kept apart: chosen picks the way of opening,
    // info.type is what a patcher is loaded as. The zeroed info matters, since type 0 makes
    // fileload_extended find the type itself.
    path_extendedfileinfo(name, path, &info, types, count, 1);
    void *made = menuload_doload(name, path, chosen, info.type);
    sendIfUnderstood(made, "vis");
    if (made || chosen == typeCode("zPrj"))
        noteOpenedFile(name, path, made ? info.type : chosen);
}

// Branches on chosentype, yet passes filetype to the load. Only the last branch can answer an
// object; lessons, projects and collectives give null even when they opened.
void *menuload_doload(const char *name, short path, uint32_t chosentype, uint32_t filetype)
{
    if (chosentype == typeCode("zLsn")) {
        lesson_open(name, path, 1);
    } else if (chosentype == typeCode("zPrj")) {
        // The pointer is turned into an error number for the report: an object gives 0 and no
        // line, null gives -1 and the console line.
        reportProjectFailure(name, project_load(name, path) ? 0 : -1);
    } else if (chosentype == typeCode("zZip")) {
        reportProjectFailure(name, project_unpack(name, path) ? 0 : -1);
    } else if (isCollective(chosentype)) {
        xpcoll_open(name, path, chosentype, 1, 10, standardArguments());
    } else {
        long flags = 0;
        return fileload_extended(name, path, filetype, 10, standardArguments(), &flags);
    }
    return nullptr;
}

long loader_findtlw_cb(t_object *window, void *data)
{
    auto *search = static_cast<WindowSearch *>(data);
    // Symbols are unique for their text, so comparing pointers compares whole paths. A window
    // whose path is spelled differently does not match.
    if (!window || object_attr_getsym(window, gensym("filepath")) != search->filepath)
        return 0;
    search->patcher = object_attr_getobj(window, gensym("patcher"));
    return 1;
}

void *loader_findtoplevelwindow(const char *name, short path)
{
    if (!name)
        return nullptr;
    char full[kNameBytes] = "";
    // A negative id with a known folder gives the full path name. For other ids, or when the
    // conversion fails, the name itself is compared: with path 0, "a" matches only a window whose
    // filepath is just "a".
    if (path < 0 && path_topathname(path, name, full) == 0) {
        // the path-table name
    } else {
        std::snprintf(full, sizeof full, "%s", name);
    }
    // Without the window class or its iterate method the answer is null, which callers treat as
    // not open.
    t_class *c = class_findbyname(gensym("nobox"), gensym("jwind"));
    method iterate = c ? class_method(c, gensym("iterate")) : nullptr;
    if (!iterate)
        return nullptr;
    WindowSearch search{gensym(full), nullptr};
    using Iterate = long (*)(void *, long (*)(t_object *, void *), void *);
    // A function must be called through a pointer of its own type, so the generic method pointer
    // is cast to the three-argument form before the call.
    reinterpret_cast<Iterate>(reinterpret_cast<void (*)()>(iterate))(nullptr, &loader_findtlw_cb, &search);
    return search.patcher;
}

void dropload_enqueue(const char *name, short path)
{
    if (name)
        g_dropQueue.push_back({std::string(name, strnlen(name, kNameBytes - 1)), path});
}

// The record must be a QueuedFile that outlives the call, as its name is passed on without a copy.
void dropload_list_fun(void *record)
{
    auto *file = static_cast<QueuedFile *>(record);
    dropload(file->name.c_str(), file->path);
}

void dropload_markready(void)
{
    // Set before the queue is worked off; otherwise dropload would put each file straight back
    // into it.
    g_startupComplete = true;
    std::vector<QueuedFile> queued;
    // The queue is emptied into a local vector first, so a load that calls dropload_enqueue cannot
    // disturb the loop.
    queued.swap(g_dropQueue);
    for (QueuedFile &file : queued)
        dropload_list_fun(&file);
}

long dropload(const char *name, short path)
{
    // Before start-up completes the file is only stored, and 1 tells the caller that it was taken,
    // not that it opened.
    if (!g_startupComplete) {
        dropload_enqueue(name, path);
        return 1;
    }
    if (!name)
        return 0;
    t_fileinfo info{};
    // No type list is given, so the file may be of any type and the branches below sort it out.
    if (path_extendedfileinfo(name, path, &info, nullptr, 0, 1) != 0)
        return 0;
    const uint32_t type = info.type;
    if (isCollective(type)) {
        // Needed here because xpcoll_open is called directly; the patcher branch gets its default
        // path from fileload_extended.
        path_setdefault(path, 0);
        xpcoll_open(name, path, type, 1, 10, standardArguments());
        return 1;
    }
    if (isExternalType(type)) {
        t_symbol *objectname = nullptr;
        // Asks the object-name table in the direction from file to object, the reverse of
        // nametab_filename in newload_internal.
        nametab_objectname(name, &objectname);
        external_load(name, path, objectname);
        return 1;
    }
    if (isPatcherLike(type) || type == typeCode("azvd")) {
        // Unique is 1, so dropping a file whose patcher is already open answers that patcher
        // instead of loading a second one.
        void *made = fileload_unique(name, path, type, 1);
        if (made) {
            sendIfUnderstood(made, "vis");
            noteOpenedFile(name, path, type);
        } else {
            // A patcher that could not be made is offered to the seam, and the drop still counts
            // as handled.
            loaderSeams().openedLoad(name, path, type);
        }
        return 1;
    }
    if (type == typeCode("zLsn")) {
        lesson_open(name, path, 1);
        loaderSeams().openedLoad(name, path, type);
        return 0;
    }
    if (type == typeCode("zPrj")) {
        const bool opened = project_load(name, path) != nullptr;
        reportProjectFailure(name, opened ? 0 : -1);
        // Noted only after a successful load, so the observer does not hear of projects that
        // failed.
        if (opened)
            noteOpenedFile(name, path, type);
        return 1;
    }
    if (type == typeCode("zZip")) {
        reportProjectFailure(name, project_unpack(name, path) ? 0 : -1);
        return 1;
    }
    // Types without a branch of their own go to the seam, and 0 says that this function did not
    // handle them.
    loaderSeams().openedLoad(name, path, type);
    return 0;
}

void *intload(const char *name, short path, t_symbol *s, short argc, t_atom *argv, short opentext)
{
    if (g_zov_memislow || !name)
        return nullptr;
    // Only patcher types are recognised; a file of another type is passed on with type 0.
    return intload_type(name, path, typeOf(name, path, TYPELIST_PATCHERS), s, argc, argv, opentext);
}

void *intload_type(const char *name, short path, uint32_t type, t_symbol *, short argc, t_atom *argv,
                   short opentext)
{
    if (g_zov_memislow || !name)
        return nullptr;
    // lowload_type gets this padded local list and its count, never the caller's argv, which stays
    // unchanged.
    t_atom padded[10];
    short count = 0;
    argpad(argc, argv, &count, padded);
    return lowload_type(name, path, type, count, padded, opentext);
}

} // extern "C"

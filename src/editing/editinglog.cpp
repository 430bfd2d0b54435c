/* The editing log. The log task rewrites the file after a burst of changes (setting a set
   task again does nothing), through the file layer's atomic replacement: a crash mid-write
   leaves the previous log. The folder is private to the user (mode 0700). A log is outside
   input when it is read back: damaged or hostile content gives a partial history or none. */
#include "editing/editinglog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "data/dictionary.h"
#include "data/jsonwriter.h"
#include "editing/controllerinternal.h"
#include "editing/editingseams.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/objects.h"

using namespace zov::editing;

namespace {

// Both the folder's creation and the lookup of a log go through `zoveditorlogs_getpath`, the one
// user of this name: after a change, logs in the old folder are no longer found.
constexpr const char *kFolderName = "ZovEditorLogFiles";

// Symbols are interned, so comparing pointers is enough. "Never" stops both writing and replaying;
// a log already on disk is then neither read nor deleted here.
bool logOff() { return editingSeams().crashRecovery() == gensym("Never"); }

// The folder as a system path without a trailing slash, so that callers can append "/" and a name;
// empty when the folder is 0 or does not convert.
std::string folderText(short path)
{
    char name[MAX_PATH_CHARS] = {0};
    if (!path || path_toabsolutesystempath(path, "", name) != 0)
        return std::string();
    std::string s = name;
    // The size test keeps the root folder as "/" instead of emptying it.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

void notifyWorkspace(t_jpatcher *p)
{
    if (p && zgetfn(reinterpret_cast<t_object *>(p), gensym("notifyzovworkspacechange")))
        object_method(p, gensym("notifyzovworkspacechange"));
}

/* "stack-<date>_<time>.log" or "stack-<date>_<time>[n].log", nothing else. */
bool isLogName(const char *name)
{
    const size_t n = std::strlen(name);
    // Ten is "stack-" (6) plus ".log" (4): a shorter name would let the two overlap, and below
    // four characters `name + n - 4` would point before the string.
    if (n < 10 || n >= 512 || std::strncmp(name, "stack-", 6) != 0 || std::strcmp(name + n - 4, ".log") != 0)
        return false;
    // What lies between prefix and ending is checked by character, not by shape. With neither "/"
    // nor "." allowed there, the name cannot lead into another folder.
    for (size_t i = 6; i < n - 4; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '_' || c == '[' || c == ']'))
            return false;
    }
    return true;
}

/* Drops invocations a log may not replay; true when it dropped any. */
bool dropForeign(t_linklist *stack)
{
    // Only the invocations go: their command stays on the stack with its serial, even when both
    // its lists end up empty.
    bool dropped = false;
    for (t_undoable_command *c : itemsOf<t_undoable_command>(stack))
        for (t_linklist *list : {c->dolist, c->undolist})
            for (t_invocation *inv : itemsOf<t_invocation>(list))
                if (!isRecordedSelector(inv->message)) {
                    linklist_deleteobject(list, inv);
                    dropped = true;
                }
    return dropped;
}

// Keeps the counter above the serials replay moves, so that the next edit does not reuse one:
// serial 7 with the counter at 3 gives 8. A serial of LLONG_MAX, possible in a damaged log, is
// passed over because adding 1 would overflow.
void raiseCounter(t_undomanager *x, t_undoable_command *c)
{
    if (c->serial >= x->counter && c->serial < LLONG_MAX)
        x->counter = c->serial + 1;
}

// Index 0 is the top of either stack; replay also inserts at 0.
t_undoable_command *topOf(t_linklist *stack)
{
    return linklist_getsize(stack) > 0 ? static_cast<t_undoable_command *>(linklist_getindex(stack, 0)) : nullptr;
}

/* The dictionary of the log file, when the patcher has one and its history is empty. */
t_dictionary *readLog(t_undomanager *x, t_jpatchercontroller *c)
{
    // A history that already has commands is left alone, since the log may only fill an empty one.
    // The caller frees the dictionary it gets.
    if (!c->logpath || linklist_getsize(x->undostack) || linklist_getsize(x->redostack))
        return nullptr;
    t_dictionary *d = nullptr;
    if (dictionary_read(c->logname, c->logpath, &d) != ZOV_ERR_NONE)
        return nullptr;
    return d;
}

} // namespace

namespace zov::editing {

// The gate for replay: a selector that recording starts to use must be added here too, or its
// invocations are dropped when a log is read back.
bool isRecordedSelector(t_symbol *m)
{
    static const char *const recorded[] = {"setboxrect", "setattr", "setpatcherattr", "setparameterattr", "newobjects",
                                           "newlines", "removeobjects", "removelines", "setzorder", "entertext",
                                           "replace", "bringtofront", "sendtoback", "bringforward", "sendbackward",
                                           "includebg", "excludebg"};
    for (const char *r : recorded)
        if (m == gensym(r))
            return true;
    return false;
}

void writeLog(t_undomanager *x)
{
    if (logOff() || !x->owner)
        return;
    t_jpatchercontroller *c = asController(x->owner);
    t_jsonwriter *w = jsonwriter_new();
    if (!w)
        return;
    // False means there is nothing to keep, so the writer is discarded and an existing log
    // removed, with the workspace told.
    if (!writeHistory(x, w, false)) {
        object_free(w);
        jpatchercontroller_deletelogfile(x->owner, 1);
        return;
    }
    // The file is made only at the first write that has something to keep. If that fails,
    // `logpath` stays 0, the write below is skipped and the next run of the task tries again.
    if (!c->logpath && jpatchercontroller_createlogfile(x->owner) == 0)
        notifyWorkspace(c->patcher);
    if (c->logpath)
        zov::files::writeJsonFile(w, c->logname, c->logpath);
    object_free(w);
}

void replayLog(t_undomanager *x)
{
    if (logOff() || !x->owner)
        return;
    t_dictionary *d = readLog(x, asController(x->owner));
    // Runs even without a dictionary, since the base and the dirty state still have to be brought
    // in line with the saved serial.
    replayHistory(x, d);
    if (d)
        object_free(d);
}

void replayHistory(t_undomanager *x, t_dictionary *d)
{
    t_jpatchercontroller *c = asController(x->owner);
    // Stays set through the reading, the undos and the redos, and is cleared before the dirty
    // state is updated; an early return in between would leave it set.
    x->loadinglog = 1;
    if (d && undomanager_fromdictionary(x, d) == 0) {
        // Kept in a variable so that both stacks are filtered: joining the two calls with || would
        // skip the second once the first dropped something.
        const bool undoForeign = dropForeign(x->undostack);
        if (dropForeign(x->redostack) || undoForeign)
            post("%s: editing log records of unknown messages were skipped", c->logname[0] ? c->logname : "editing log");
    }
    const t_atom_long saved = savedSerialOf(x->owner);
    long undos = 0, redos = 0;
    // Edits the file holds but the user undid later. With 5 saved and 4, 5 on the redo stack from
    // the top, both move to the undo stack, 5 ending on top; the loop below then undoes 5 before
    // 4, taking them out of the patcher.
    while (t_undoable_command *top = topOf(x->redostack)) {
        if (top->serial > saved)
            break;
        raiseCounter(x, top);
        linklist_chuckindex(x->redostack, 0);
        linklist_insertindex(x->undostack, top, 0);
        ++undos;
    }
    for (long i = 0; i < undos; ++i)
        undomanager_undo(x);
    // The opposite case: edits newer than the file. With 5 saved and 7, 6 on the undo stack from
    // the top, both move to the redo stack, 6 ending on top, and are redone as 6, then 7. This
    // must follow the undos, so that new edits apply to the state they were made in.
    while (t_undoable_command *top = topOf(x->undostack)) {
        if (top->serial <= saved)
            break;
        raiseCounter(x, top);
        // Chucking takes the command off the list without freeing it; the same object goes onto
        // the other stack.
        linklist_chuckindex(x->undostack, 0);
        linklist_insertindex(x->redostack, top, 0);
        ++redos;
    }
    for (long i = 0; i < redos; ++i)
        undomanager_redo(x);
    // Unsaved edits were made after whatever the redo stack still holds (saved edits of a
    // branch the user left): those can no longer be redone.
    if (redos > 0)
        clearStack(x->redostack);
    if (x->base == 0 && saved > 0)
        x->base = saved;
    x->loadinglog = 0;
    jpatcher_updatedirty(c->patcher);
}

} // namespace zov::editing

extern "C" {

short zoveditorlogs_getpath(void)
{
    short prefs = 0, folder = 0;
    if (preferences_path(nullptr, 1, &prefs) != 0 || !prefs)
        return 0;
    if (path_createfolder(prefs, kFolderName, &folder) != 0 || !folder)
        return 0;
    const std::string text = folderText(folder);
    // Done on each call, so a folder that already existed with wider permissions is narrowed as
    // well.
    if (!text.empty())
        chmod(text.c_str(), 0700);
    return folder;
}

void jpatchercontroller_notifyloadfinished(t_object *controller)
{
    if (!controller)
        return;
    t_jpatchercontroller *x = asController(controller);
    // Must come before the comparison, which looks at the top serial that loading the log can
    // change.
    undomanager_loadfromlogfile(x->manager);
    if (jpatchercontroller_topserialnumber(controller) != savedSerialOf(controller) &&
        editingSeams().insideWorkspaceRestore()) {
        object_method(x->patcher, gensym("vis"));
        object_post(reinterpret_cast<t_object *>(x->patcher), "Unsaved changes were restored! Revert or undo to rollback.");
    }
}

void jpatchercontroller_getlogfilepath(t_object *controller, short *path, char *name)
{
    t_jpatchercontroller *x = controller ? asController(controller) : nullptr;
    if (path)
        *path = x ? x->logpath : 0;
    if (name)
        std::strcpy(name, x ? x->logname : "");
}

void jpatchercontroller_setlogfilename(t_object *controller, const char *name)
{
    if (!controller || !name)
        return;
    t_jpatchercontroller *x = asController(controller);
    const short folder = zoveditorlogs_getpath();
    const std::string dir = folderText(folder);
    char *realDir = dir.empty() ? nullptr : realpath(dir.c_str(), nullptr);
    // A name that fails `isLogName` never reaches the file system; a file that does not exist
    // gives null and is refused as well.
    char *realFile = realDir && isLogName(name) ? realpath((dir + "/" + name).c_str(), nullptr) : nullptr;
    const std::string inside = realDir ? std::string(realDir) + "/" + name : std::string();
    // Both paths are resolved, so a log folder reached through a link still matches, while a log
    // that is itself a link to somewhere else does not. On refusal the controller keeps the log it
    // had.
    if (realFile && inside == realFile) {
        x->logpath = folder;
        std::snprintf(x->logname, sizeof x->logname, "%s", name);
    } else {
        post("editing log %s: not a log file of the log folder, ignored", name);
    }
    std::free(realFile);
    std::free(realDir);
}

long jpatchercontroller_createlogfile(t_object *controller)
{
    t_jpatchercontroller *x = controller ? asController(controller) : nullptr;
    if (!x)
        return -1;
    const short folder = zoveditorlogs_getpath();
    const std::string dir = folderText(folder);
    if (dir.empty())
        return -1;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "stack-%d-%.2d-%.2d_%.2d-%.2d-%.2d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    for (int n = 0; n < 10000; ++n) {
        char name[128];
        if (n == 0)
            std::snprintf(name, sizeof name, "%s.log", stamp);
        else
            std::snprintf(name, sizeof name, "%s[%d].log", stamp, n);
        // O_EXCL makes the existence test and the creation one step, so two patchers starting a
        // log in the same second get different files: the second moves on to "[1]".
        const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        // Other errors would meet the next suffix too, so the search ends here.
        if (fd < 0)
            return -1;
        // The empty file only reserves the name; `writeLog` fills it later by name and folder.
        close(fd);
        x->logpath = folder;
        std::snprintf(x->logname, sizeof x->logname, "%s", name);
        return 0;
    }
    return -1;
}

void jpatchercontroller_deletelogfile(t_object *controller, long notify)
{
    t_jpatchercontroller *x = controller ? asController(controller) : nullptr;
    if (!x || !x->logpath)
        return;
    const std::string dir = folderText(x->logpath);
    if (!dir.empty())
        unlink((dir + "/" + x->logname).c_str());
    // With the path at 0, the next `writeLog` that has something to keep starts a new file.
    x->logpath = 0;
    x->logname[0] = 0;
    if (notify)
        notifyWorkspace(x->patcher);
}

} // extern "C"

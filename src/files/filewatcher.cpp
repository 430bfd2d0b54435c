/* A watcher subscribes to its folder through platform/inotifywatch (one kernel watch per
   folder, shared by its watchers). A file watcher arms only on its own file's events, its
   folder's removal and a kernel overflow; arming delays a main-thread clock by 1000 ms. The
   update compares the date in nanoseconds, the size and the inode ("moddate" keeps seconds); a
   removed file is one change. Once stop or free returns, the reader never reaches the watcher.
   Changes made on other machines to shared file systems go unseen.

   Until the bundle loader installs setEventsBundleLoader (bundleFunctionAt, externals.h), the
   "fseventwatcher" bundle's events are unavailable and every watcher uses the folder
   subscriptions. setFolderSubscriber stands for the kernel subscription, so that tests can
   refuse watches (running out of them) without touching system limits. */

#include "files/filewatcher.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/inotifywatch.h"

using zov::asMethod;

namespace {

t_class *g_watcherClass = nullptr;
std::once_flag g_classOnce;
std::once_flag g_initOnce;
std::atomic<bool> g_eventsUnavailable{true};

method noBundle(const char *, const char *)
{
    return nullptr;
}

std::atomic<zov::files::EventsBundleLoader> g_loader{&noBundle};

/* What the watcher compares: the date in nanoseconds, the size and the inode. A missing file
   reads as all zero, so its removal is one change and its absence none after that. */
struct FileState {
    int64_t modns = 0;
    int64_t size = 0;
    uint64_t inode = 0;
};

/* stat of a folder's child. A name found as given costs one call; only a name the disk may
   hold in another normal form has the folder listed. */
bool statChild(const std::string &folder, const char *name, struct stat *info)
{
    if (stat(zov::files::joinRealPath(folder, name).c_str(), info) == 0)
        return true;
    auto child = zov::files::resolveChild(folder, name);
    return child && stat(child->c_str(), info) == 0;
}

std::optional<FileState> readState(const t_filewatcher *x)
{
    auto folder = zov::files::folderRealPath(path_indexlookup(x->w_path));
    struct stat info;
    if (!folder || (x->w_name[0] ? !statChild(*folder, x->w_name, &info) : stat(folder->c_str(), &info) != 0))
        return std::nullopt;
    FileState s;
    s.modns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    s.size = info.st_size;
    s.inode = info.st_ino;
    return s;
}

void storeState(t_filewatcher *x, const FileState &s)
{
    x->w_modns = s.modns;
    x->w_size = s.size;
    x->w_inode = s.inode;
    x->w_moddate = static_cast<t_atom_long>(s.modns / 1'000'000'000);
}

bool sameState(const t_filewatcher *x, const FileState &s)
{
    return x->w_modns == s.modns && x->w_size == s.size && x->w_inode == s.inode;
}

/* The reader thread's call: a file watcher arms only on its own file's events. */
void folderEvent(void *arg, zov::platform::FolderEvent event, const char *name)
{
    auto *x = static_cast<t_filewatcher *>(arg);
    if (event == zov::platform::FolderEvent::Changed && x->w_name[0] && std::strcmp(name, x->w_name) != 0)
        return;
    filewatcher_callback(1, 0, x);
}

int subscribeToKernel(const char *folderRealPath, t_filewatcher *x, long *token)
{
    return zov::platform::subscribeFolder(folderRealPath, folderEvent, x, token);
}

std::atomic<zov::files::FolderSubscriber> g_subscriber{&subscribeToKernel};
std::atomic<bool> g_saidNoSpace{false};

long subscriptionToken(const t_filewatcher *x)
{
    return static_cast<long>(reinterpret_cast<intptr_t>(x->w_subscription));
}

bool isFolderIn(short path, const char *name)
{
    auto folder = zov::files::folderRealPath(path_indexlookup(path));
    if (!folder || !zov::files::isSingleComponent(name))
        return false;
    struct stat info;
    return statChild(*folder, name, &info) && S_ISDIR(info.st_mode);
}

} // namespace

namespace zov::files {

void setEventsBundleLoader(EventsBundleLoader loader)
{
    g_loader = loader ? loader : &noBundle;
}

void setFolderSubscriber(FolderSubscriber subscriber)
{
    g_subscriber = subscriber ? subscriber : &subscribeToKernel;
    g_saidNoSpace = false;
}

} // namespace zov::files

extern "C" {

void filewatcher_initclass(void)
{
    std::call_once(g_classOnce, [] {
        t_class *c = class_new("filewatcher", asMethod(&filewatcher_new), asMethod(&filewatcher_free),
                               sizeof(t_filewatcher), nullptr, ATOM_NOTCALLABLE, 0);
        const long readOnly = ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER;
        class_addmethod(c, asMethod(&filewatcher_start), "start", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, asMethod(&filewatcher_stop), "stop", ATOM_NOTCALLABLE, 0);
        class_addattr(c, attr_offset_new("moddate", gensym("atom_long"), 0, nullptr, nullptr,
                                         offsetof(t_filewatcher, w_moddate)));
        class_addattr(c, attr_offset_new("started", gensym("char"), readOnly, nullptr, nullptr,
                                         offsetof(t_filewatcher, w_started)));
        class_addattr(c, attr_offset_new("path", gensym("filepath"), readOnly, nullptr, nullptr,
                                         offsetof(t_filewatcher, w_path)));
        class_register(gensym("nobox"), c);
        g_watcherClass = c;
    });
}

void filewatcher_init(void)
{
    std::call_once(g_initOnce, [] {
        char support[MAX_PATH_CHARS] = {};
        char conformed[MAX_PATH_CHARS] = {};
        if (path_topathname(path_getsupportpath(), "", support) != 0)
            return;
        std::string bundle = std::string(support) + "/extensions/zov/fseventwatcher.zvo";
        if (bundle.size() >= MAX_PATH_CHARS ||
            path_nameconform(bundle.c_str(), conformed, PATH_STYLE_NATIVE, PATH_TYPE_ABSOLUTE) != 0)
            return;
        method initclass = g_loader.load()(conformed, "fseventwatcher_initclass");
        if (initclass && reinterpret_cast<t_atom_long>(initclass(nullptr)) == 0)
            g_eventsUnavailable = false;
    });
}

void *filewatcher_new(t_object *owner, short path, const char *name)
{
    filewatcher_init();
    filewatcher_initclass();
    if (!name)
        name = "";
    if (std::strlen(name) >= sizeof(t_filewatcher::w_name))
        return nullptr;
    if (name[0] && isFolderIn(path, name)) {
        short folder = 0;
        if (path_getpath(path, name, &folder) != 0) {
            cpost("filewatcher_new: error in path_getpath(), fatal.");
            return nullptr;
        }
        path = folder;
        name = "";
    }
    auto *x = static_cast<t_filewatcher *>(object_alloc(g_watcherClass));
    if (!x)
        return nullptr;
    x->w_owner = owner;
    x->w_path = path;
    std::strcpy(x->w_name, name);
    x->w_clock = clock_new(x, asMethod(&filewatcher_update));
    clock_set_mainthread(x->w_clock, 1);
    return x;
}

void filewatcher_free(t_filewatcher *x)
{
    if (!x)
        return;
    if (x->w_started)
        filewatcher_stop(x);
    if (x->w_events) {
        object_free(x->w_events);
        x->w_events = nullptr;
    }
    if (x->w_clock) {
        clock_free(x->w_clock);
        x->w_clock = nullptr;
    }
}

void filewatcher_start(t_filewatcher *x)
{
    filewatcher_start_result(x);
}

t_zov_err filewatcher_start_result(t_filewatcher *x)
{
    if (!x || x->w_path > 0)
        return -1;
    auto state = readState(x);
    if (!state)
        return -1;
    storeState(x, *state);
    if (x->w_started)
        filewatcher_stop(x);
    if (!g_eventsUnavailable) {
        x->w_events = static_cast<t_object *>(object_new(gensym("nobox"), gensym("fseventwatcher")));
        if (x->w_events) {
            object_method(x->w_events, gensym("setcallback"), asMethod(&filewatcher_callback_fsevents), x);
            object_method(x->w_events, gensym("setpath"), static_cast<t_ptr_int>(x->w_path),
                          static_cast<t_ptr_int>(x->w_name[0]));
            x->w_started = 1;
            return 0;
        }
    }
    auto folder = zov::files::folderRealPath(path_indexlookup(x->w_path));
    const char *shown = x->w_name[0] ? x->w_name : (folder ? folder->c_str() : "");
    if (!folder) {
        error("filewatcher: %s: can't reference file, error %d", shown, -43);
        return 0;
    }
    long token = 0;
    if (int err = g_subscriber.load()(folder->c_str(), x, &token)) {
        // Running out of kernel watches is said once: every later folder would say it again.
        if (err != ENOSPC || !g_saidNoSpace.exchange(true))
            error("filewatcher: %s: can't subscribe to file, error %d", shown, err);
    } else
        x->w_subscription = reinterpret_cast<void *>(static_cast<intptr_t>(token));
    x->w_started = 1;
    return 0;
}

void filewatcher_stop(t_filewatcher *x)
{
    if (!x)
        return;
    if (x->w_events) {
        object_free(x->w_events);
        x->w_events = nullptr;
    } else if (x->w_subscription) {
        // Once this returns the reader never reaches the watcher again.
        zov::platform::unsubscribeFolder(subscriptionToken(x));
        x->w_subscription = nullptr;
    }
    x->w_started = 0;
    clock_unset(x->w_clock);
}

void filewatcher_update(t_filewatcher *x)
{
    if (!x || x->w_path > 0)
        return;
    FileState now = readState(x).value_or(FileState{});
    if (x->w_name[0] && sameState(x, now))
        return;
    storeState(x, now);
    method changed = getfn(x->w_owner, gensym("filechanged"));
    if (changed)
        changed(x->w_owner, x->w_name, static_cast<t_ptr_int>(x->w_path));
}

void filewatcher_callback_fsevents(t_filewatcher *x)
{
    if (x)
        clock_fdelay(x->w_clock, 1000.0);
}

void filewatcher_callback(long message, long flags, t_filewatcher *x)
{
    (void)flags;
    if (x && message == 1)
        clock_fdelay(x->w_clock, 1000.0);
}

} // extern "C"

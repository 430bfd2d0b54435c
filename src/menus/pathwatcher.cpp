/*
 * Ties a folder on disk to a command whose generated menu items depend on it. A watcher object
 * owns a file watcher that reports to it with "filechanged", and the watcher answers by
 * invalidating its command by name. The command keeps its watchers in a list made on first use,
 * which the lookup by folder walks.
 */
#include "menus/pathwatcher.h"

#include "files/filewatcher.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "menus/generated.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

void watcherChanged(t_jmenu_pathwatcher *x, char *, t_ptr_int)
{
    jmenu_command_invalidate(x->w_command->c_name, nullptr, nullptr);
}

// The file watcher is null when it could not be made, hence the test; the command is only borrowed
// and is not freed here.
void watcherFree(t_jmenu_pathwatcher *x)
{
    if (x->w_filewatcher)
        object_free(x->w_filewatcher);
}

t_class *watcherClass()
{
    // The static initialiser registers the class once, when the first watcher is made.
    static t_class *const c = [] {
        t_class *k = class_new("jmenu_pathwatcher", nullptr, zov::asMethod(&watcherFree),
                               sizeof(t_jmenu_pathwatcher), nullptr, 0);
        class_addmethod(k, zov::asMethod(&watcherChanged), "filechanged", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

extern "C" {

t_jmenu_pathwatcher *jmenu_pathwatcher_new(t_jcommand *command, short path, t_atom_long value)
{
    if (!command)
        return nullptr;
    auto *x = static_cast<t_jmenu_pathwatcher *>(object_alloc(watcherClass()));
    if (!x)
        return nullptr;
    x->w_command = command;
    x->w_path = path;
    x->w_value = value;
    // The new object is passed as the one to notify, so its command must already be set before the
    // watcher is started.
    x->w_filewatcher = static_cast<t_object *>(filewatcher_new(&x->w_ob, path, ""));
    if (x->w_filewatcher)
        filewatcher_start(reinterpret_cast<t_filewatcher *>(x->w_filewatcher));
    return x;
}

void jcommand_addpathwatcher(t_jcommand *command, t_jmenu_pathwatcher *watcher)
{
    if (!command || !watcher)
        return;
    if (!command->c_pathwatchers)
        command->c_pathwatchers = linklist_new();
    // Once this call gets a command and a watcher it owns the watcher: if no list could be made,
    // the watcher is freed instead of leaking.
    if (command->c_pathwatchers)
        linklist_append(command->c_pathwatchers, watcher);
    else
        object_free(watcher);
}

} // extern "C"

namespace zov::menus {

void watchPath(t_symbol *name, short path, t_atom_long value)
{
    // An unknown name gives a null command, for which no watcher is made, so the call does
    // nothing.
    t_jcommand *command = jcommand_lookup(name);
    if (t_jmenu_pathwatcher *watcher = jmenu_pathwatcher_new(command, path, value))
        jcommand_addpathwatcher(command, watcher);
}

long isWatchingPath(t_symbol *name, short path)
{
    t_jcommand *command = jcommand_lookup(name);
    if (!command || !command->c_pathwatchers)
        return 0;
    for (t_atom_long i = 0, n = linklist_getsize(command->c_pathwatchers); i < n; ++i)
        if (static_cast<t_jmenu_pathwatcher *>(linklist_getindex(command->c_pathwatchers, i))->w_path == path)
            return 1;
    return 0;
}

} // namespace zov::menus

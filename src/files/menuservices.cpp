/* Without the menu layer the record stands in for it: every command's items in the order they
   were added, the folders it watches, and each "refreshmenu". Folder listings are flat (no
   submenus without menus). One lock guards the record. */

#include "files/menuservices.h"

#include <algorithm>
#include <mutex>

#include "kernel/symbols.h"

namespace zov::files {
namespace {

// Routes menu requests to the installed calls, or records them when the matching call is null. The
// choice is made separately in every function, so a partly filled MenuServices mixes both ways.
// Functions copy the table through installed(), which releases the lock before the call is made;
// only the recording branch locks again.
std::mutex g_menuservicesLock; // guards g_record, g_lastId and g_services
MenuRecord g_record;
t_atom_long g_lastId = 0;
MenuServices g_services{};

// The caller must hold the lock. A missing command is added, and the reference lasts only until
// another command is added or the record is emptied.
MenuRecord::Command &commandLocked(t_symbol *command)
{
    const std::string name = command ? command->s_name : "";
    for (MenuRecord::Command &c : g_record.commands)
        if (c.name == name)
            return c;
    g_record.commands.push_back({name, {}, {}, {}});
    return g_record.commands.back();
}

// Returns a copy so that no lock is held during an installed call, which may then call back into
// these functions without deadlocking on the non-recursive mutex.
MenuServices installed()
{
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    return g_services;
}

} // namespace

// Unlike commandLocked this never adds a command; the pointer is into this record's own vector.
const MenuRecord::Command *MenuRecord::find(const std::string &name) const
{
    for (const Command &c : commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

void setMenuServices(const MenuServices &services)
{
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    g_services = services;
}

MenuRecord menuRecord()
{
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    return g_record;
}

void forgetMenus()
{
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    // g_lastId is left alone, so numbering continues: after ids 1 to 3, the next item gets 4.
    g_record = {};
}

void refreshMenu(t_symbol *which)
{
    if (auto refresh = installed().refresh) {
        refresh(which);
        return;
    }
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    g_record.refreshed.push_back(which ? which->s_name : "");
}

} // namespace zov::files

using namespace zov::files;

extern "C" {

long jmenu_clearenums(t_object *menu, t_symbol *command)
{
    if (auto clear = installed().clearEnums)
        return clear(menu, command);
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    MenuRecord::Command &c = commandLocked(command);
    // Items and ids are cleared together to stay parallel; the watched folders remain.
    c.items.clear();
    c.ids.clear();
    return 0;
}

t_atom_long jmenu_addenum(t_object *menu, t_symbol *command, const char *text)
{
    if (auto add = installed().addEnum)
        return add(menu, command, text);
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    MenuRecord::Command &c = commandLocked(command);
    c.items.push_back(text ? text : "");
    c.ids.push_back(++g_lastId);
    return g_lastId;
}

void jmenu_enumerate_path(t_object *menu, t_symbol *command, short path, long flags, t_jmenu_filefilter filter,
                          long typemask, t_hashtab *table, const char *tag)
{
    if (auto enumerate = installed().enumeratePath) {
        enumerate(menu, command, path, flags, filter, typemask, table, tag);
        return;
    }
    // Clearing comes before the folder is opened, so a folder that can't be opened leaves the
    // command without items unless flag 8 is set. No lock is held here, as jmenu_clearenums and
    // jmenu_addenum take it themselves.
    if (!(flags & 8))
        jmenu_clearenums(menu, command);
    eachMenuFolderEntry(path, flags, filter, typemask, [&](const MenuFolderEntry &entry) {
        if (!entry.item)
            return;
        const t_atom_long id = jmenu_addenum(menu, command, entry.text.c_str());
        // The record keeps the real file name, not the item text, which may lack its suffix or end
        // in "...".
        if (table)
            storeItemFile(table, id, jenum_new(entry.type, gensym(entry.name.c_str()), path, 0));
    });
}

void jcommand_watchpath(t_symbol *command, short path, t_atom_long value)
{
    if (auto watch = installed().watchPath) {
        watch(command, path, value);
        return;
    }
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    commandLocked(command).watched.push_back(path);
}

long jcommand_iswatchingpath(t_symbol *command, short path)
{
    if (auto watching = installed().isWatchingPath)
        return watching(command, path);
    std::lock_guard<std::mutex> hold(g_menuservicesLock);
    // Asking about an unknown command adds an empty entry for it to the record, and the answer is
    // 0.
    const std::vector<short> &watched = commandLocked(command).watched;
    return std::find(watched.begin(), watched.end(), path) != watched.end();
}

} // extern "C"

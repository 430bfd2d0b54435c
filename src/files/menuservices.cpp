/* The record stands in for the menu layer: every command's items and files in the order they
   were enumerated, the folders it watches, and each "refreshmenu". One lock guards it. */

#include "files/menuservices.h"

#include <algorithm>
#include <mutex>

#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "kernel/symbols.h"

namespace zov::files {
namespace {

std::mutex g_lock;   // guards g_record
MenuRecord g_record;

MenuRecord::Command &commandLocked(t_symbol *command)
{
    const std::string name = command ? command->s_name : "";
    for (MenuRecord::Command &c : g_record.commands)
        if (c.name == name)
            return c;
    g_record.commands.push_back({name, {}, {}, {}});
    return g_record.commands.back();
}

} // namespace

const MenuRecord::Command *MenuRecord::find(const std::string &name) const
{
    for (const Command &c : commands)
        if (c.name == name)
            return &c;
    return nullptr;
}

MenuRecord menuRecord()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_record;
}

void forgetMenus()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_record = {};
}

bool menuFileAt(t_symbol *command, long id, MenuFile &file)
{
    std::lock_guard<std::mutex> hold(g_lock);
    const MenuRecord::Command &c = commandLocked(command);
    if (id < 1 || static_cast<size_t>(id) > c.files.size())
        return false;
    file = c.files[static_cast<size_t>(id) - 1];
    return true;
}

bool menuFileNamed(t_symbol *command, const char *item, MenuFile &file)
{
    if (!item)
        return false;
    std::lock_guard<std::mutex> hold(g_lock);
    for (const MenuFile &f : commandLocked(command).files) {
        if (f.item == item) {
            file = f;
            return true;
        }
    }
    return false;
}

void refreshMenu(t_symbol *which)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_record.refreshed.push_back(which ? which->s_name : "");
}

} // namespace zov::files

using namespace zov::files;

extern "C" {

void jmenu_clearenums(t_object *, t_symbol *command)
{
    std::lock_guard<std::mutex> hold(g_lock);
    MenuRecord::Command &c = commandLocked(command);
    c.items.clear();
    c.files.clear();
}

long jmenu_addenum(t_object *, t_symbol *command, const char *text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    MenuRecord::Command &c = commandLocked(command);
    c.items.push_back(text ? text : "");
    return static_cast<long>(c.items.size());
}

long jmenu_enumerate_path(t_object *menu, t_symbol *command, short path, long flags, t_menufilter filter)
{
    if (flags == 3)
        jmenu_clearenums(menu, command);
    std::vector<MenuFile> found;
    if (t_folderstate *folder = path_openfolder(path)) {
        uint32_t type = 0;
        char name[2048];
        while (path_foldernextfile(folder, &type, name, 0)) {
            if (type == ('f' << 24 | 'o' << 16 | 'l' << 8 | 'd') || (filter && filter(type, name)))
                continue;
            char base[2048], suffix[256];
            fileformat_divide(name, suffix, base);
            found.push_back({base, name, path});
        }
        path_closefolder(folder);
    }
    std::lock_guard<std::mutex> hold(g_lock);
    MenuRecord::Command &c = commandLocked(command);
    for (const MenuFile &f : found) {
        c.items.push_back(f.item);
        c.files.push_back(f);
    }
    return static_cast<long>(found.size());
}

void jcommand_watchpath(t_symbol *command, short path)
{
    std::lock_guard<std::mutex> hold(g_lock);
    MenuRecord::Command &c = commandLocked(command);
    if (std::find(c.watched.begin(), c.watched.end(), path) == c.watched.end())
        c.watched.push_back(path);
}

} // extern "C"

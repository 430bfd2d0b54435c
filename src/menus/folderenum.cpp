/* A folder walk keeps the folders it is inside: a subfolder that is one of them (a link back
   up the tree) is not entered again, so a cycle of links ends. A folder submenu replaces the
   menu of its name (the subfolder, the tag and the parent folder's id) and belongs to its
   item: clearing the command's items frees it (jmenu.cpp). */
#include "menus/folderenum.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/menuservices.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "menus/generated.h"
#include "menus/pathwatcher.h"

namespace {

constexpr uint32_t kFolderType = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';

using zov::sym;

/* The walk's filter back in the type its form gives it. */
template <typename F>
F asFunction(method m)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(m));
}

struct Walk {
    t_symbol *command;
    long flags;
    method filter;
    t_jmenu_filefilter folderfilter;
    long typemask;
    t_hashtab *table;
    bool database;
    const char *tag;
    std::vector<short> inside; // the folders being walked, outermost first
};

void walkFolder(Walk &w, t_jmenu *menu, short path);

void addFileItem(const Walk &w, t_jmenu *menu, short path, const zov::files::MenuFolderEntry &entry)
{
    const t_atom_long id = jmenu_addenum2(menu, w.command, entry.text.c_str(), nullptr);
    if (id && w.table)
        zov::files::storeItemFile(w.table, id, jenum_new(entry.type, sym(entry.name.c_str()), path, 0));
}

void addFolderMenu(Walk &w, t_jmenu *menu, short parent, const std::string &name)
{
    if (w.folderfilter && w.folderfilter(kFolderType, name.c_str(), parent))
        return;
    short path = 0;
    const bool found = path_getpath(parent, name.c_str(), &path) == 0 && path;
    if (found && std::find(w.inside.begin(), w.inside.end(), path) != w.inside.end())
        return;
    const std::string title = "enumeratepath_" + name + "_" + (w.tag ? w.tag : "") + "_" + std::to_string(parent);
    if (t_jmenu *old = jmenu_lookup(sym(title.c_str()))) {
        jmenu_clearitems(old);
        jmenu_free(old);
    }
    if (!found)
        return;
    t_jmenu *submenu = jmenu_new(sym(title.c_str()), sym(name.c_str()), sym(""), nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, JMENU_FLAGS_FOLDER, 0, nullptr);
    if (!submenu)
        return;
    walkFolder(w, submenu, path);
    jmenu_addsubmenu(menu, submenu, jcommand_lookup(w.command));
}

void walkFolder(Walk &w, t_jmenu *menu, short path)
{
    w.inside.push_back(path);
    auto *fileFilter = w.database ? nullptr : asFunction<t_jmenu_filefilter>(w.filter);
    zov::files::eachMenuFolderEntry(path, w.flags, fileFilter, w.database ? 0 : w.typemask,
                                    [&](const zov::files::MenuFolderEntry &entry) {
                                        if (!w.database && entry.item)
                                            addFileItem(w, menu, path, entry);
                                        if ((w.flags & 1) && entry.folder)
                                            addFolderMenu(w, menu, path, entry.name);
                                    });
    if (w.database)
        zovdb_enumerate_path(&menu->m_ob, w.command, path, w.flags, asFunction<t_zovdb_condition>(w.filter),
                             w.typemask, w.table);
    w.inside.pop_back();
}

long clearEnums(t_object *menu, t_symbol *name)
{
    t_jcommand *command = jcommand_lookup(name);
    if (!command)
        return -1;
    zov::menus::clearEnumerated(reinterpret_cast<t_jmenu *>(menu), command);
    return 0;
}

t_atom_long addEnum(t_object *menu, t_symbol *command, const char *text)
{
    return jmenu_addenum2(reinterpret_cast<t_jmenu *>(menu), command, text, nullptr);
}

void enumeratePath(t_object *menu, t_symbol *command, short path, long flags, t_jmenu_filefilter filter,
                   long typemask, t_hashtab *table, const char *tag)
{
    if (!(flags & 8))
        clearEnums(menu, command);
    jmenu_enumerate_path_ext(reinterpret_cast<t_jmenu *>(menu), command, path, flags, zov::asMethod(filter),
                             nullptr, typemask, table, 0, tag);
}

void refresh(t_symbol *command) { jmenu_command_invalidate(command, nullptr, nullptr); }

} // namespace

namespace zov::menus {

void installMenuServices()
{
    zov::files::MenuServices services;
    services.clearEnums = &clearEnums;
    services.addEnum = &addEnum;
    services.enumeratePath = &enumeratePath;
    services.watchPath = &watchPath;
    services.isWatchingPath = &isWatchingPath;
    services.refresh = &refresh;
    zov::files::setMenuServices(services);
}

} // namespace zov::menus

extern "C" {

void jmenu_enumerate_path_ext(t_jmenu *menu, t_symbol *command, short path, long flags, method filter,
                              t_jmenu_filefilter folderfilter, long typemask, t_hashtab *table, long database,
                              const char *tag)
{
    if (!menu || !command)
        return;
    Walk w{command, flags, filter, folderfilter, typemask, table, database != 0, tag, {}};
    walkFolder(w, menu, path);
}

void jmenu_enumerate_path_db(t_jmenu *menu, t_symbol *command, short path, long flags, t_zovdb_condition filter,
                             long typemask, t_hashtab *table, const char *tag)
{
    if (!menu)
        return;
    if (!(flags & 8))
        clearEnums(&menu->m_ob, command);
    jmenu_enumerate_path_ext(menu, command, path, flags, zov::asMethod(filter), nullptr, typemask, table, 1,
                             tag);
}

void jmenu_enumerate_data(t_jmenu *menu, t_symbol *command, void *, t_jmenu_datafunction function, void *argument,
                          t_hashtab *table)
{
    if (!menu || !command || !function)
        return;
    clearEnums(&menu->m_ob, command);
    std::vector<char> text(MAX_PATH_CHARS);
    for (long index = 0;; ++index) {
        text[0] = '\0';
        t_atom_long value = 0;
        if (!function(index, argument, text.data(), &value))
            break;
        text.back() = '\0';
        const t_atom_long id = jmenu_addenum2(menu, command, text.data(), nullptr);
        if (id && value && table)
            hashtab_storelong(table, zov::files::itemKey(id), value);
    }
}

} // extern "C"

/* Generated lists are filled by the layers that own them (recent files, Extras and templates in
   the file and patcher layers, stand-ins for the preference editors and the examples), which
   take the command by name. A chosen item arrives with its text, its id and its value: the
   handlers by id read the second atom, those by name the first. */
#include "menus/listrows.h"

#include <type_traits>

#include "app/prefeditors.h"
#include "app/uistandins.h"
#include "browser/browserstandins.h"
#include "files/fileoperations.h"
#include "files/recentfiles.h"
#include "kernel/symbols.h"
#include "menus/clippings.h"
#include "menus/generated.h"
#include "object/atomaccessors.h"
#include "patcher/templates.h"

namespace {

using zov::menus::ClippingFamily;

/* A menu service handing the menu and the command's name to the list's owner. */
template <void (*lister)(t_object *menu, t_symbol *command)>
t_zov_err listBy(t_object *, t_jmenu *menu, t_jcommand *command)
{
    if (menu && command)
        lister(&menu->m_ob, command->c_name);
    return ZOV_ERR_NONE;
}

template <ClippingFamily family>
t_zov_err clippingsOf(t_object *, t_jmenu *menu, t_jcommand *command)
{
    zov::menus::listClippings(menu, command, family);
    return ZOV_ERR_NONE;
}

t_zov_err zov_dbupdated(t_object *)
{
    zov::menus::clearClippingsMarks();
    return ZOV_ERR_NONE;
}

t_zov_err zov_updateclippings(t_object *x)
{
    jmenu_command_invalidate(gensym("pastefrom"), nullptr, x);
    return ZOV_ERR_NONE;
}

/* The item id of a chosen generated item (its second atom), or 0. */
long itemId(long argc, t_atom *argv)
{
    return argc > 1 && atom_gettype(argv + 1) == ATOM_LONG ? static_cast<long>(atom_getlong(argv + 1)) : 0;
}

/* The name of a by-name command (its first atom), or null. */
t_symbol *itemName(long argc, t_atom *argv)
{
    return argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : nullptr;
}

void openRecent(t_recentfile *entry)
{
    t_fileinfo info{};
    if (entry && entry->r_name && path_fileinfo(entry->r_name->s_name, entry->r_path, &info) == 0)
        recent_openfile(entry->r_name->s_name, entry->r_path, info.type);
}

/* "openrecent", "openrecentproject": the recent entry of the item. */
template <t_recentfile *(*entryOf)(long id)>
t_zov_err openRecentItem(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (long id = itemId(argc, argv))
        openRecent(entryOf(id));
    return ZOV_ERR_NONE;
}

/* A handler of a chosen item by its id. */
template <auto open>
t_zov_err byId(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (long id = itemId(argc, argv))
        open(id);
    return ZOV_ERR_NONE;
}

/* A handler by name, the name as a symbol or as its text. */
template <auto open>
t_zov_err byName(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (t_symbol *name = itemName(argc, argv)) {
        if constexpr (std::is_invocable_v<decltype(open), t_symbol *>)
            open(name);
        else
            open(name->s_name);
    }
    return ZOV_ERR_NONE;
}

const zov::app::ZovMessage kListRows[] = {
    {"listrecent", zov::asMethod(&listBy<&recent_enumerate>), {ATOM_NOTCALLABLE}},
    {"listrecentprojects", zov::asMethod(&listBy<&recent_project_enumerate>), {ATOM_NOTCALLABLE}},
    {"listtemplates", zov::asMethod(&listBy<&templates_enumerate>), {ATOM_NOTCALLABLE}},
    {"listeditors", zov::asMethod(&listBy<&prefeditors_enumerate>), {ATOM_NOTCALLABLE}},
    {"listextras", zov::asMethod(&listBy<&extras_enumerate>), {ATOM_NOTCALLABLE}},
    {"listexamples", zov::asMethod(&listBy<&examples_enumerate>), {ATOM_NOTCALLABLE}},
    {"listclippings_box", zov::asMethod(&clippingsOf<ClippingFamily::Box>), {ATOM_NOTCALLABLE}},
    {"listclippings_dsp.ulk", zov::asMethod(&clippingsOf<ClippingFamily::Dsp>), {ATOM_NOTCALLABLE}},
    {"listclippings_vor.ulk", zov::asMethod(&clippingsOf<ClippingFamily::Vor>), {ATOM_NOTCALLABLE}},
    {"listskinfiles", zov::asMethod(&listBy<&defaults_listskinfiles>), {ATOM_NOTCALLABLE}},
    {"dbupdated", zov::asMethod(&zov_dbupdated), {}},
    {"updateclippings", zov::asMethod(&zov_updateclippings), {}},
    {"openrecent", zov::asMethod(&openRecentItem<&recent_fromcmd>), {ATOM_VARLIST}},
    {"recentbyname", zov::asMethod(&byName<&recent_fromname>), {ATOM_VARLIST}},
    {"openrecentproject", zov::asMethod(&openRecentItem<&recent_project_fromcmd>), {ATOM_VARLIST}},
    {"recentprojectbyname", zov::asMethod(&byName<&recent_project_fromname>), {ATOM_VARLIST}},
    {"extra", zov::asMethod(&byId<&extras_fromcmd>), {ATOM_VARLIST}},
    {"example", zov::asMethod(&byId<&examples_fromcmd>), {ATOM_VARLIST}},
    {"extrabyname", zov::asMethod(&byName<&extras_fromname>), {ATOM_VARLIST}},
    {"examplebyname", zov::asMethod(&byName<&examples_fromname>), {ATOM_VARLIST}},
    {"editor", zov::asMethod(&byId<&prefeditors_fromcmd>), {ATOM_VARLIST}},
};

} // namespace

namespace zov::menus {

zov::app::ZovMessageRows listRows() { return {kListRows, std::size(kListRows)}; }

} // namespace zov::menus

/* Generated lists are filled by the layers that own them (recent files, Extras and templates in
   the file and patcher layers, stand-ins for the preference editors and the examples), which
   take the command by name. A chosen item arrives with its text, its id and its value: the
   handlers by id read the second atom, those by name the first. */
#include "menus/listrows.h"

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

using Lister = void (*)(t_object *menu, t_symbol *command);

t_zov_err list(Lister lister, t_jmenu *menu, t_jcommand *command)
{
    if (menu && command)
        lister(&menu->m_ob, command->c_name);
    return ZOV_ERR_NONE;
}

t_zov_err zov_listrecent(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return list(&recent_enumerate, menu, command);
}

t_zov_err zov_listrecentprojects(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return list(&recent_project_enumerate, menu, command);
}

t_zov_err zov_listtemplates(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return list(&templates_enumerate, menu, command);
}

t_zov_err zov_listeditors(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return list(&prefeditors_enumerate, menu, command);
}

t_zov_err zov_listextras(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return list(&extras_enumerate, menu, command);
}

t_zov_err zov_listexamples(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return list(&examples_enumerate, menu, command);
}

t_zov_err clippings(ClippingFamily family, t_jmenu *menu, t_jcommand *command)
{
    zov::menus::listClippings(menu, command, family);
    return ZOV_ERR_NONE;
}

t_zov_err zov_listclippings_box(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return clippings(ClippingFamily::Box, menu, command);
}

t_zov_err zov_listclippings_dsp(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return clippings(ClippingFamily::Dsp, menu, command);
}

t_zov_err zov_listclippings_vor(t_object *, t_jmenu *menu, t_jcommand *command)
{
    return clippings(ClippingFamily::Vor, menu, command);
}

/* The skins' list (the boxes' defaults) has nothing to show. */
t_zov_err zov_listskinfiles(t_object *, t_jmenu *, t_jcommand *) { return ZOV_ERR_NONE; }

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

t_zov_err zov_openrecent(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (long id = itemId(argc, argv))
        openRecent(recent_fromcmd(id));
    return ZOV_ERR_NONE;
}

t_zov_err zov_openrecentproject(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (long id = itemId(argc, argv))
        openRecent(recent_project_fromcmd(id));
    return ZOV_ERR_NONE;
}

t_zov_err zov_recentbyname(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (t_symbol *name = itemName(argc, argv))
        recent_fromname(name);
    return ZOV_ERR_NONE;
}

t_zov_err zov_recentprojectbyname(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (t_symbol *name = itemName(argc, argv))
        recent_project_fromname(name);
    return ZOV_ERR_NONE;
}

t_zov_err zov_extra(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (long id = itemId(argc, argv))
        extras_fromcmd(id);
    return ZOV_ERR_NONE;
}

t_zov_err zov_example(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (long id = itemId(argc, argv))
        examples_fromcmd(id);
    return ZOV_ERR_NONE;
}

t_zov_err zov_editor(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (long id = itemId(argc, argv))
        prefeditors_fromcmd(id);
    return ZOV_ERR_NONE;
}

t_zov_err zov_extrabyname(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (t_symbol *name = itemName(argc, argv))
        extras_fromname(name->s_name);
    return ZOV_ERR_NONE;
}

t_zov_err zov_examplebyname(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (t_symbol *name = itemName(argc, argv))
        examples_fromname(name->s_name);
    return ZOV_ERR_NONE;
}

const zov::app::ZovMessage rows[] = {
    {"listrecent", zov::asMethod(&zov_listrecent), {ATOM_NOTCALLABLE}},
    {"listrecentprojects", zov::asMethod(&zov_listrecentprojects), {ATOM_NOTCALLABLE}},
    {"listtemplates", zov::asMethod(&zov_listtemplates), {ATOM_NOTCALLABLE}},
    {"listeditors", zov::asMethod(&zov_listeditors), {ATOM_NOTCALLABLE}},
    {"listextras", zov::asMethod(&zov_listextras), {ATOM_NOTCALLABLE}},
    {"listexamples", zov::asMethod(&zov_listexamples), {ATOM_NOTCALLABLE}},
    {"listclippings_box", zov::asMethod(&zov_listclippings_box), {ATOM_NOTCALLABLE}},
    {"listclippings_dsp.ulk", zov::asMethod(&zov_listclippings_dsp), {ATOM_NOTCALLABLE}},
    {"listclippings_vor.ulk", zov::asMethod(&zov_listclippings_vor), {ATOM_NOTCALLABLE}},
    {"listskinfiles", zov::asMethod(&zov_listskinfiles), {ATOM_NOTCALLABLE}},
    {"dbupdated", zov::asMethod(&zov_dbupdated), {}},
    {"updateclippings", zov::asMethod(&zov_updateclippings), {}},
    {"openrecent", zov::asMethod(&zov_openrecent), {ATOM_VARLIST}},
    {"recentbyname", zov::asMethod(&zov_recentbyname), {ATOM_VARLIST}},
    {"openrecentproject", zov::asMethod(&zov_openrecentproject), {ATOM_VARLIST}},
    {"recentprojectbyname", zov::asMethod(&zov_recentprojectbyname), {ATOM_VARLIST}},
    {"extra", zov::asMethod(&zov_extra), {ATOM_VARLIST}},
    {"example", zov::asMethod(&zov_example), {ATOM_VARLIST}},
    {"extrabyname", zov::asMethod(&zov_extrabyname), {ATOM_VARLIST}},
    {"examplebyname", zov::asMethod(&zov_examplebyname), {ATOM_VARLIST}},
    {"editor", zov::asMethod(&zov_editor), {ATOM_VARLIST}},
};

} // namespace

namespace zov::menus {

zov::app::ZovMessageRows listRows() { return {rows, std::size(rows)}; }

} // namespace zov::menus

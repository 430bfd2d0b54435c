/* A listing makes each submenu anew (a menu left of the same name, from a menu since replaced,
   is freed), then fills it from every folder of its key: the database lists each folder's
   files into it, items appended. */
#include "menus/clippings.h"

#include <map>
#include <string>
#include <vector>

#include "app/zovobject.h"
#include "data/stringobject.h"
#include "files/menufiles.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "menus/folderenum.h"
#include "menus/generated.h"
#include "object/objects.h"

namespace {

using zov::menus::ClippingFamily;

using zov::sym;

t_object *boxCondition(long, short)
{
    return reinterpret_cast<t_object *>(
        string_new("(_kind = 'clipping' AND _type = 'JSON') OR (_kind = 'snippetfile' AND _meta IS NULL)"));
}

t_object *dspCondition(long, short)
{
    return reinterpret_cast<t_object *>(string_new(
        "(_kind = 'clipping' AND _type = 'uDSP') OR (_kind = 'snippetfile' AND _meta LIKE '%: \"ulkaudio\"%')"));
}

t_object *vorCondition(long, short)
{
    return reinterpret_cast<t_object *>(string_new(
        "(_kind = 'clipping' AND _type = 'uVOR') OR (_kind = 'snippetfile' AND _meta LIKE '%: \"ulkvorlen\"%')"));
}

struct Family {
    const char *name; // the class namespace
    t_zovdb_condition condition;
    t_hashtab *table;
    bool built;
};

Family g_families[] = {{"box", &boxCondition, nullptr, false},
                       {"dsp.ulk", &dspCondition, nullptr, false},
                       {"vor.ulk", &vorCondition, nullptr, false}};

Family &family(ClippingFamily f) { return g_families[static_cast<int>(f)]; }

void appendFolders(std::vector<short> &folders, t_linklist *list)
{
    if (!list)
        return;
    for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
        if (auto path = static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(list, i))))
            folders.push_back(path);
    object_free(list);
}

/* The packages' "clippings" folders, then the user's "snippets" folder, then the packages'. */
std::vector<short> clippingFolders()
{
    std::vector<short> folders;
    appendFolders(folders, packages_createsubpathlist("clippings", 1));
    short user = 0;
    if (const short zov = path_userzovfolder(); zov && path_getpath(zov, "snippets", &user) == 0 && user)
        folders.push_back(user);
    appendFolders(folders, packages_createsubpathlist("snippets", 0));
    return folders;
}

/* The folder's submenu title and key: "User Snippets", "OST", or the package's name. */
void submenuOf(short folder, const char *classnamespace, std::string &title, std::string &key)
{
    char name[MAX_PATH_CHARS] = "";
    short parent = 0;
    path_getname(folder, name, &parent);
    short keyed = parent;
    if (parent && parent == path_userzovfolder()) {
        title = "User Snippets";
    } else if (parent && parent == path_getsupportpath()) {
        title = "OST";
    } else {
        char package[MAX_PATH_CHARS] = "";
        short above = 0;
        path_getname(parent, package, &above);
        title = package;
        keyed = above;
    }
    key = "enumeratepath_" + title + "_" + classnamespace + "_" + std::to_string(keyed);
}

} // namespace

namespace zov::menus {

void listClippings(t_jmenu *menu, t_jcommand *command, ClippingFamily f)
{
    Family &fam = family(f);
    interface_listclippings_withhashtab_andfilter(menu, command, &fam.table, fam.condition, sym(fam.name));
}

t_hashtab *clippingsTable(ClippingFamily f) { return family(f).table; }

bool clippingsBuilt(ClippingFamily f) { return family(f).built; }

void clearClippingsMarks()
{
    for (Family &f : g_families)
        f.built = false;
}

} // namespace zov::menus

extern "C" {

void interface_listclippings_withhashtab_andfilter(t_jmenu *menu, t_jcommand *command, t_hashtab **table,
                                                   t_zovdb_condition filter, t_symbol *classnamespace)
{
    if (!menu || !command || !table || !classnamespace)
        return;
    zov::files::freeFileTable(*table);
    *table = hashtab_new(0);
    std::map<std::string, t_jmenu *> made; // this listing's submenus, shared by folders of one key
    for (short folder : clippingFolders()) {
        std::string title, key;
        submenuOf(folder, classnamespace->s_name, title, key);
        t_jmenu *&submenu = made[key];
        if (!submenu) {
            if (t_jmenu *old = jmenu_lookup(sym(key.c_str()))) {
                jmenu_clearitems(old);
                jmenu_free(old);
            }
            submenu = jmenu_new(sym(key.c_str()), sym(title.c_str()), sym(""), nullptr, nullptr, nullptr, nullptr,
                                nullptr, 0, JMENU_FLAGS_FOLDER, 0, nullptr);
            if (!submenu)
                continue;
            jmenu_addsubmenu(menu, submenu, command);
        }
        jmenu_enumerate_path_db(submenu, command->c_name, folder, 11, filter, 0, *table, classnamespace->s_name);
    }
}

void interface_update_enuerated_menus(t_jmenu *menu)
{
    if (!menu)
        return;
    const std::string name = menu->m_name->s_name;
    const std::string prefix = "patchercontextmenu_";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return;
    for (Family &f : g_families)
        if (name.substr(prefix.size()) == f.name && !f.built) {
            f.built = true;
            jmenu_command_invalidate(sym(("pastefrom_" + std::string(f.name)).c_str()), nullptr,
                                     zov::app::zovObject());
        }
}

} // extern "C"

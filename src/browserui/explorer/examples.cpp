/* The folder is looked up on first use and kept for the run; each listing replaces the table
   of the items' files that the open calls read. The folder walk does not enter a folder it is
   already inside, so links back up the tree end. */
#include "browserui/explorer/examples.h"

#include <cstring>

#include "browser/browserstandins.h"
#include "files/menufiles.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/recentfiles.h"
#include "files/typelist.h"
#include "kernel/hashtab.h"
#include "menus/folderenum.h"
#include "menus/generated.h"
#include "menus/jmenu.h"
#include "object/objects.h"
#include "zov/pathtable.h"

namespace zov::browserui {

namespace {

constexpr uint32_t kFolderType = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';

bool g_lookedUp = false;
short g_folder = 0;
t_hashtab *g_table = nullptr;

short examplesFolder()
{
    if (!g_lookedUp) {
        g_lookedUp = true;
        short path = 0;
        const short shared = path_systemzovfolder();
        g_folder = shared && path_getpath(shared, "Examples", &path) == 0 ? path : 0;
    }
    return g_folder;
}

void openEntry(long id, const char *name)
{
    if (!g_table)
        return;
    char file[MAX_PATH_CHARS] = "";
    short path = 0;
    const t_zov_err err = name ? jmenu_enumerate_getfilebyname(g_table, gensym(name), nullptr, file, &path, nullptr)
                               : jmenu_enumerate_getfile(g_table, id, nullptr, file, &path, nullptr);
    if (err == ZOV_ERR_NONE)
        extras_openfile(file, path);
}

void enumerate(t_object *menu, t_symbol *command)
{
    const short folder = examplesFolder();
    if (!folder || !menu || !command)
        return;
    zov::files::freeFileTable(g_table);
    g_table = hashtab_new(0);
    auto *m = reinterpret_cast<t_jmenu *>(menu);
    zov::menus::clearEnumerated(m, jcommand_lookup(command));
    jmenu_enumerate_path_ext(m, command, folder, 3, zov::asMethod(&examplesFilter), &examplesFilter, TYPELIST_PATCHERS,
                             g_table, 0, nullptr);
}

void fromcmd(long id) { openEntry(id, nullptr); }
void fromname(const char *name)
{
    if (name)
        openEntry(0, name);
}

} // namespace

long examplesFilter(uint32_t type, const char *name, short)
{
    if (!name)
        return 1;
    if (type == kFolderType)
        return std::strcmp(name, "lib") == 0 ? 1 : 0;
    for (const char *kept : {".zovpat", ".zovhelp", ".azvd"})
        if (std::strstr(name, kept))
            return 0;
    return 1;
}

void installExamplesMenu() { zov::browser::setExamplesMenu({&enumerate, &fromcmd, &fromname}); }

void examplesForget()
{
    g_lookedUp = false;
    g_folder = 0;
    zov::files::freeFileTable(g_table);
    g_table = nullptr;
}

} // namespace zov::browserui

/* The folder is looked up once, on first use; the table from item ids to files is made anew at
   each listing, so an id from an older listing finds nothing. */
#include "app/prefeditors.h"

#include <cstring>

#include "files/menufiles.h"
#include "files/pathnames.h"
#include "files/menuservices.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "zov/onecopy.h"
#include "zov/typelist.h"
#include "zov/searchpath.h"

namespace {

bool g_editorsLookedUp = false;
short g_editorsFolder = 0;        /* 0: no "preference-editors" folder */
t_hashtab *g_editorFiles = nullptr; /* item id -> "jenum" of the last listing */

} // namespace

extern "C" {

long prefeditors_filter(uint32_t, const char *name, short)
{
    return name && std::strstr(name, "Audio Status") ? -1 : 0;
}

void prefeditors_enumerate(t_object *menu, t_symbol *command)
{
    if (!g_editorsLookedUp) {
        g_editorsLookedUp = true;
        short folder = 0;
        if (path_sysnameinpath("preference-editors", &folder) == 0)
            g_editorsFolder = folder;
    }
    if (!g_editorsFolder)
        return;
    zov::files::freeFileTable(g_editorFiles);
    g_editorFiles = hashtab_new(0);
    jmenu_enumerate_path(menu, command, g_editorsFolder, 6, &prefeditors_filter, TYPELIST_PATCHERS, g_editorFiles,
                         nullptr);
}

void prefeditors_fromcmd(long id)
{
    post("prefeditors_fromcmd cmd %lx", static_cast<unsigned long>(id));
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    if (g_editorFiles && jmenu_enumerate_getfile(g_editorFiles, id, nullptr, name, &path, nullptr) == ZOV_ERR_NONE)
        onecopy_fileload(name, path);
}

} // extern "C"

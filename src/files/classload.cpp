#include "files/classload.h"

#include <cstring>

#include "files/externals.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/symbols.h"

namespace zov::files {

/* The object-name table has no entries yet, so a class's file and the name its file is known
   by are the class name itself. Patcher files are found here too, but they load as
   abstractions through the patcher loader, never as classes. */
t_zov_err loadClassFromSearchPath(t_symbol *name)
{
    if (!name || !name->s_name[0] || std::strlen(name->s_name) >= MAX_FILENAME_CHARS)
        return ZOV_ERR_GENERIC;
    uint32_t wanted[TYPELIST_MAX];
    short wantedCount = 0;
    typelist_make(wanted, TYPELIST_PATCHERS | TYPELIST_EXTERNALS, &wantedCount);
    char file[MAX_FILENAME_CHARS] = {};
    std::strncpy(file, name->s_name, sizeof file - 1);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(file, &path, &type, wanted, wantedCount) != 0)
        return ZOV_ERR_GENERIC;
    uint32_t externals[TYPELIST_MAX];
    short externalCount = 0;
    typelist_make(externals, TYPELIST_EXTERNALS, &externalCount);
    if (externalCount <= 0 || !typelist_included(type, externals, externalCount))
        return ZOV_ERR_GENERIC;
    return external_load(file, path, name) == 0 ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

} // namespace zov::files

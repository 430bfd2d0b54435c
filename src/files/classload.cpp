#include "files/classload.h"

#include <cstring>

#include "files/externals.h"
#include "files/nametable.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "kernel/symbols.h"

namespace zov::files {

/* The object-name table says which file defines a class (when one file defines several) and
   under which name the file's first class is known; without an entry both are the class
   name. Patcher files are found here too, but they load as abstractions through the patcher
   loader, never as classes. */
t_zov_err loadClassFromSearchPath(t_symbol *name)
{
    if (!name || !name->s_name[0])
        return ZOV_ERR_GENERIC;
    char tableFile[512] = {};
    nametab_filename(tableFile, name);
    if (!tableFile[0] || std::strlen(tableFile) >= MAX_FILENAME_CHARS)
        return ZOV_ERR_GENERIC;
    uint32_t wanted[TYPELIST_MAX];
    short wantedCount = 0;
    typelist_make(wanted, TYPELIST_PATCHERS | TYPELIST_EXTERNALS, &wantedCount);
    char file[MAX_FILENAME_CHARS] = {};
    std::memcpy(file, tableFile, std::strlen(tableFile) + 1); // length checked above
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(file, &path, &type, wanted, wantedCount) != 0)
        return ZOV_ERR_GENERIC;
    t_symbol *objectName = name;
    nametab_objectname(file, &objectName);
    uint32_t externals[TYPELIST_MAX];
    short externalCount = 0;
    typelist_make(externals, TYPELIST_EXTERNALS, &externalCount);
    if (externalCount <= 0 || !typelist_included(type, externals, externalCount))
        return ZOV_ERR_GENERIC;
    return external_load(file, path, objectName ? objectName : name) == 0 ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

} // namespace zov::files

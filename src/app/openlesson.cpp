/*
 * Takes the first atom of a message as a file name, resolves it on the search path and hands the
 * name and the folder found to lesson_open.
 */
#include "app/openlesson.h"

#include <cstdio>

#include "files/pathnames.h"
#include "files/searchpath.h"
#include "object/atomaccessors.h"
#include "object/neighbourservices.h"

extern "C" {

t_zov_err zov_openlesson(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL || !atom_getsym(argv))
        return ZOV_ERR_NONE;
    char name[MAX_PATH_CHARS];
    // A longer name is cut to the buffer and still terminated.
    std::snprintf(name, sizeof name, "%s", atom_getsym(argv)->s_name);
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(name, &path, &type, nullptr, 0) == 0)
        lesson_open(name, path, 1);
    return ZOV_ERR_NONE;
}

} // extern "C"

/* What the application suites that load and save patcher files share: a folder's path id and
   the text a patcher saves. */
#ifndef ZOV_TESTS_APP_PATCHERFILES_H
#define ZOV_TESTS_APP_PATCHERFILES_H

#include <cstring>
#include <filesystem>
#include <string>

#include "files/fsref.h"
#include "files/pathtable.h"
#include "kernel/memory.h"
#include "patcher/patcher.h"

namespace apptest {

inline short pathOf(const std::filesystem::path &folder)
{
    t_fsref ref;
    if (!zov::files::fsrefFromRealPath(std::filesystem::canonical(folder).string(), true, &ref))
        return 0;
    return path_fromfsref(&ref);
}

inline std::string saved(t_object *patcher)
{
    t_handle h = sysmem_newhandle(0);
    std::string text;
    if (jpatcher_savetohandle(reinterpret_cast<t_jpatcher *>(patcher), h) == ZOV_ERR_NONE && *h)
        text.assign(*h, strnlen(*h, static_cast<std::size_t>(sysmem_handlesize(h))));
    sysmem_freehandle(h);
    return text;
}

} // namespace apptest

#endif

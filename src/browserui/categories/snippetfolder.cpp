#include "browserui/categories/snippetfolder.h"

#include <cstring>
#include <string>

#include "files/pathnames.h"
#include "files/pathtable.h"

namespace zov::browserui {

namespace {

short childFolder(short parent, const char *const (&names)[2])
{
    for (const char *name : names) {
        short found = 0;
        if (parent && path_getpath(parent, name, &found) == 0 && found)
            return found;
    }
    return 0;
}

} // namespace

short userSnippetFolder()
{
    const short library = childFolder(path_userzovfolder(), {"library", "Library"});
    return childFolder(library, {"snippets", "Snippets"});
}

bool removableSnippet(short path, const char *name)
{
    static const char suffix[] = ".zovsnip";
    const size_t length = name ? std::strlen(name) : 0;
    if (length <= sizeof suffix - 1 || std::strchr(name, '/') || std::strcmp(name + length - (sizeof suffix - 1), suffix))
        return false;
    const short folder = userSnippetFolder();
    char root[MAX_PATH_CHARS], inside[MAX_PATH_CHARS];
    if (!folder || !path || path_topathname(folder, "", root) != 0 || path_topathname(path, "", inside) != 0)
        return false;
    std::string top = root;
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    const std::string where = inside;
    return where == top || where.rfind(top + "/", 0) == 0;
}

} // namespace zov::browserui

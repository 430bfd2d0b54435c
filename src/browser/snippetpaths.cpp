/*
 * Finds the user snippet folder level by level on each call, then tests containment on path texts.
 */
#include "browser/snippetpaths.h"

#include <string>

#include "files/pathnames.h"
#include "files/pathtable.h"

namespace zov::browser {

namespace {

short childFolderNamed(short parent, const char *const (&names)[2])
{
    for (const char *name : names) {
        short found = 0;
        // A zero parent is never searched, so a missing library folder ends as 0.
        if (parent && path_getpath(parent, name, &found) == 0 && found)
            return found;
    }
    return 0;
}

} // namespace

short userSnippetFolder()
{
    const short library = childFolderNamed(path_userzovfolder(), {"library", "Library"});
    return childFolderNamed(library, {"snippets", "Snippets"});
}

bool folderInside(short path, short root)
{
    char top[MAX_PATH_CHARS], inside[MAX_PATH_CHARS];
    if (!root || !path || path_topathname(root, "", top) != 0 || path_topathname(path, "", inside) != 0)
        return false;
    std::string prefix = top;
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    const std::string where = inside;
    // The added slash keeps siblings out: for root "/u/snippets", "/u/snippets/a" matches but
    // "/u/snippets2" does not.
    return where == prefix || where.rfind(prefix + "/", 0) == 0;
}

// Without a user snippet folder the root is 0, so every path is read-only.
bool snippetFolderIsReadonly(short path) { return !folderInside(path, userSnippetFolder()); }

} // namespace zov::browser

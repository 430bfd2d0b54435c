/*
 * Finds the user snippet folder and decides, by name first and then by folder, whether a snippet
 * file may be deleted.
 */
#include "browserui/categories/snippetfolder.h"

#include <cstring>

#include "browser/snippetpaths.h"

namespace zov::browserui {

short userSnippetFolder() { return zov::browser::userSnippetFolder(); }

bool removableSnippet(short path, const char *name)
{
    static const char suffix[] = ".zovsnip";
    const size_t length = name ? std::strlen(name) : 0;
    // A bare ".zovsnip" is refused, and a null name has length 0, so it stops before strchr.
    if (length <= sizeof suffix - 1 || std::strchr(name, '/') || std::strcmp(name + length - (sizeof suffix - 1), suffix))
        return false;
    return zov::browser::folderInside(path, userSnippetFolder());
}

} // namespace zov::browserui

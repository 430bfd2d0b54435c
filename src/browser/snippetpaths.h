/* Where the user's own snippets live: "snippets" of the user library folder (either case), and
   whether a folder lies inside it. Snippets anywhere else (factory, packages) are read-only. */
#ifndef ZOV_BROWSER_SNIPPETPATHS_H
#define ZOV_BROWSER_SNIPPETPATHS_H

namespace zov::browser {

/* The user snippet folder's path id, 0 when it does not exist. */
short userSnippetFolder();
/* True when path is the folder root or a folder inside it (compared as absolute path texts). */
bool folderInside(short path, short root);
/* True when path is not inside the user snippet folder. */
bool snippetFolderIsReadonly(short path);

} // namespace zov::browser

#endif

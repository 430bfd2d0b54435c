/* The user snippet folder ("snippets" of the user library folder, in either case) and the
   test of what the snippet owner may delete. */
#ifndef ZOV_BROWSERUI_CATEGORIES_SNIPPETFOLDER_H
#define ZOV_BROWSERUI_CATEGORIES_SNIPPETFOLDER_H

namespace zov::browserui {

/* The folder's path id, 0 when it does not exist. */
short userSnippetFolder();
/* True for a file name ending in ".zovsnip", without "/", in the user snippet folder or a
   folder inside it. */
bool removableSnippet(short path, const char *name);

} // namespace zov::browserui

#endif

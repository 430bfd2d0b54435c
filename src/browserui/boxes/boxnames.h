/* The names the browser's own box classes go by. They are registered under private names
   ("zovbrowser.comment"...), so a person typing "comment" still finds no such object; a
   creation text asks `browserBoxClass`, which answers the public name instead whenever a
   loaded external registered a class under it, so that ours never shadow one. */
#ifndef ZOV_BROWSERUI_BOXES_BOXNAMES_H
#define ZOV_BROWSERUI_BOXES_BOXNAMES_H

namespace zov::browserui {

/* The class name a creation text should use for the public name: the public one when a class
   is registered under it in "box", else ours. */
const char *browserBoxClass(const char *publicName);
/* Our private name for the public one. */
const char *privateBoxName(const char *publicName);

} // namespace zov::browserui

#endif

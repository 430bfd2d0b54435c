/* The owner classes of this folder, registered by browseruistartup in the registry's order. */
#ifndef ZOV_BROWSERUI_CATEGORIES_UIOWNERS_H
#define ZOV_BROWSERUI_CATEGORIES_UIOWNERS_H

namespace zov::browserui {

void objectsowner_initclass();
void audioowner_initclass(); /* with "bbbang" */
void videoowner_initclass();
void imageowner_initclass();
void snippetowner_initclass();
void collectionsowner_initclass();

} // namespace zov::browserui

#endif

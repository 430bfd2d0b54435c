/* What the objects owner's details links open: the help patcher and the reference page of
   the class last described. Help goes to the object layer's opener until the documentation
   layer installs both; the reference opens nothing until then. */
#ifndef ZOV_BROWSERUI_CATEGORIES_OBJECTSOWNER_H
#define ZOV_BROWSERUI_CATEGORIES_OBJECTSOWNER_H

namespace zov::browserui {

struct ReferenceOpeners {
    void (*help)(const char *classname) = nullptr;      /* classname_openhelp */
    void (*reference)(const char *classname) = nullptr; /* classname_openrefpage */
};
void setReferenceOpeners(const ReferenceOpeners &openers);
/* The openers installed (help falls back to the object layer's once the owner is registered);
   the Object Explorer's "help" and "reference" use them too. */
const ReferenceOpeners &referenceOpeners();

} // namespace zov::browserui

#endif

/* The application object's file, path and patcher messages: patchers opened and closed under a
   sender's name, brought to the front and tinged, exported as pictures; the search path and
   file formats; the glossary shown in the clue window. */
#ifndef ZOV_APP_ZOVPATCHERMESSAGES_H
#define ZOV_APP_ZOVPATCHERMESSAGES_H

#include "app/cluewindow.h"
#include "app/zovobject.h"

#ifdef __cplusplus
extern "C" {
#endif

/* "free" from a patcher opened by "openfilefront": its table entry is dropped. */
void zov_notify(t_object *x, t_symbol *sendername, t_symbol *message, t_object *sender, void *data);

#ifdef __cplusplus
}

namespace zov::app {

ZovMessageRows zovPatcherRows();

/* The view's picture export (file name or null, the resolution, the area); start-up installs
   the view's. Until then a patcher with a view exports nothing. */
using ImageExporter = void (*)(t_object *view, t_symbol *file, t_atom_long flag, const double area[4]);
void setImageExporter(ImageExporter exporter);

/* The object-categories store of the file browser ("addobjecttocategory" with object and
   category, "setbadgeforcategory" with category and badge); until it is installed the two
   messages change nothing. */
struct ObjectCategories {
    void (*addObjectToCategory)(t_symbol *object, t_symbol *category) = nullptr;
    void (*setCategoryBadge)(t_symbol *category, t_symbol *badge) = nullptr;
};
void setObjectCategories(const ObjectCategories &categories);

/* The name "openfilefront" keeps for a patcher, or null. */
t_object *openFrontPatcher(t_symbol *name);

} // namespace zov::app
#endif

#endif

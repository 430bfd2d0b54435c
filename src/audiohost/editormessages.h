/* The wrapper's editor messages: the editor window ("openeditor", "closeeditor", "close",
   "getcomponent", "notifyclose", "windowrect") and the editor views of "geteditor". Without a
   display (the default until the application says otherwise) they make nothing and give the
   neutral answers: none, and a window rectangle of 0, 0, 500, 200. Main thread. */
#ifndef ZOV_AUDIOHOST_EDITORMESSAGES_H
#define ZOV_AUDIOHOST_EDITORMESSAGES_H

#include "audiohost/editorview.h"
#include "audiohost/pluginwrapper.h"

namespace zov::audiohost {

/* The application turns editor windows on when it runs with a display. */
void setEditorWindowsAvailable(bool available);

t_atom_long openEditor(t_jpluginwrapper *x, long allowGeneric, long left, long top);
t_jpluginwrapper_editorview *getEditor(t_jpluginwrapper *x);
void closeEditor(t_jpluginwrapper *x);
void closeMessage(t_jpluginwrapper *x, t_symbol *selector, long ac, t_atom *av);
void *getComponent(t_jpluginwrapper *x, void **where);
void notifyClose(t_jpluginwrapper *x);

/* Freeing the wrapper: its window closes and the views it made are emptied, before the
   plug-in goes. */
void closeEditors(t_jpluginwrapper *x);
/* A view freed by its owner leaves its wrapper's list. */
void forgetEditorView(t_jpluginwrapper *x, t_jpluginwrapper_editorview *view);

} // namespace zov::audiohost

#endif

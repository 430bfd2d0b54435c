/* "jpluginwrapper_editorview": a plug-in's generic editor in a scrolling viewport, which the
   audio engine places inside its own component tree ("patchercomponent") and scrolls
   ("updateoffset"). Made by "geteditor" and freed by its owner with object_free; an editor must
   go before its plug-in, so freeing the wrapper first empties the views it made. Main thread. */
#ifndef ZOV_AUDIOHOST_EDITORVIEW_H
#define ZOV_AUDIOHOST_EDITORVIEW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

struct _jpluginwrapper;

typedef struct _jpluginwrapper_editorview {
    t_object ob;
    juce::Viewport *viewport; /* owns the editor it views; null once emptied */
    char enablehscroll;
    char enablevscroll;
    struct _jpluginwrapper *wrapper; /* whose plug-in the editor shows; null when made alone */
} t_jpluginwrapper_editorview;

extern "C" {

void jpluginwrapper_editorview_initclass(void);
t_jpluginwrapper_editorview *jpluginwrapper_editorview_new(juce::Component *editor);
void jpluginwrapper_editorview_free(t_jpluginwrapper_editorview *x);

} // extern "C"

namespace zov::audiohost {

/* Deletes the view's viewport and editor, leaving the view for its owner to free. */
void emptyEditorView(t_jpluginwrapper_editorview *x);

} // namespace zov::audiohost

#endif

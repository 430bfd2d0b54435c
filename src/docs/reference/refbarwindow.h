/* "refbarwindow", the reference sidebar (the drawer's Reference tab) and the floating
   "Documentation" window: a locked patcher holding a title comment, a reference list
   ("refbar") and a details pane (a "markup" box on a "panel"). It follows the window in front
   and the selection of its current patcher view, shows a code-generation patcher's operators
   when nothing is selected there, keeps a back and forward history, and turns the details'
   links into navigation or documents. Main thread only. */
#ifndef ZOV_DOCS_REFERENCE_REFBARWINDOW_H
#define ZOV_DOCS_REFERENCE_REFBARWINDOW_H

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void refbarwindow_initclass(void);

#ifdef __cplusplus
}

#include <string>
#include <utility>
#include <vector>

namespace zov::docs {

/* What a test reads of a window: its patcher, view, list, details and title comment, the
   shown class and the two histories (name, reference name), newest first. */
struct RefbarWindowState {
    t_object *patcher, *view, *refbar, *details, *comment, *panel;
    std::string objectName;
    std::vector<std::string> back, forward;
};
RefbarWindowState refbarWindowState(t_object *window);

} // namespace zov::docs
#endif

#endif

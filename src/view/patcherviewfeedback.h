/* The view's rows for canvas feedback ("disableui", "dragactive", "updateoffset") and for
   text entry in its boxes ("begineditbox", "insertboxtext", "editbox", "fonttarget"). */
#ifndef ZOV_VIEW_PATCHERVIEWFEEDBACK_H
#define ZOV_VIEW_PATCHERVIEWFEEDBACK_H

#include "object/classes.h"

namespace zov::view {

void addFeedbackRows(t_class *c);
void addEditRows(t_class *c);

} // namespace zov::view

#endif

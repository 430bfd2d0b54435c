/* The menu box: a pop-up menu of texts filled by "clear" and "append", the chosen text its
   attribute "activename". A person's choice tells the box's clients "modified"; setting the
   attribute only shows the item of that name chosen (none when no item has it). The chosen name
   outlives a "clear", so a menu filled again shows it chosen again. A browser layer box: one
   `juce::ComboBox` per view. Main thread only. */
#ifndef ZOV_DOCS_LESSONS_MENUBOX_H
#define ZOV_DOCS_LESSONS_MENUBOX_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"

extern "C" {

/* Registers the box class under the browser layer's private name of "menubox". Once. */
void menubox_initclass(void);
}

namespace zov::docs {

/* The box's menu in its first view, or null. */
juce::ComboBox *menuBoxComponent(t_object *box);

} // namespace zov::docs

#endif

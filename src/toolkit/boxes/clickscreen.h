/* "clickscreen": a transparent box that hands its mouse presses and releases to a listener
   object ("clickscreen_mousedown", "clickscreen_mouseup"); the hot areas of popups. */
#ifndef ZOV_TOOLKIT_BOXES_CLICKSCREEN_H
#define ZOV_TOOLKIT_BOXES_CLICKSCREEN_H

#include "box/jbox.h"

typedef struct _clickscreen {
    t_jbox s_box;
    t_object *s_listener;
} t_clickscreen;

extern "C" void clickscreen_initclass(void);

#endif

/* What the classic objects ask of layers built after them. Each member starts with what that
   layer answers while it does not exist; the layer installs its own by changing its members
   of a copy and setting it back. A null member keeps the default. */
#ifndef ZOV_OBJECTS_OBJECTSSEAMS_H
#define ZOV_OBJECTS_OBJECTSSEAMS_H

#include "kernel/types.h"

typedef struct _jgraphics t_jgraphics;

namespace zov::objects {

struct ObjectsSeams {
    /* Patcher model: the device that the object's patcher belongs to (the object the
       patcher holds under "##plugdevice##"); null until the patcher model exists. */
    t_object *(*plugDevice)(t_object *x);

    /* Console: the name shown for a posting object (postrow_refname). Until the application
       fills it, the object system's rule: the non-empty "postname" answer, else the class name. */
    t_symbol *(*postName)(t_object *x);

    /* Patcher view: the first view of a patcher, or null (a patcher without a view); null
       until the patcher view exists. */
    t_object *(*firstView)(t_object *patcher);
    /* Patcher view: its drawing context while it paints (patcherview_get_jgraphics); null
       until the patcher view exists, so nothing is drawn. */
    t_jgraphics *(*viewGraphics)(t_object *view);

    /* Interface toolkit: a popup window that shows short texts for owner (popup_new), freed
       with object_free, and showing one text in it at a box of a view (popup_show). None is
       made until the toolkit's popup exists. */
    t_object *(*popupNew)(t_object *owner);
    void (*popupShow)(t_object *popup, t_object *view, t_object *box, const char *text);

    /* Application: the no-loadbang-disable flag (noloadbangdisable_get); when it is on,
       holding Command and Shift does not silence loadbang. Off until the application exists. */
    long (*noLoadbangDisable)();

    /* Documentation: opens the help patcher of the class of that name (classname_openhelp);
       nothing opens until the documentation layer exists. */
    void (*openHelp)(const char *classname);
    /* Application: an alert on a window with a message, an explanation and up to three
       buttons (wind_advise_explain); the first button answers 1, the second 3, the third 2.
       Until the application fills it, no alert is shown and the answer is 0 (dismissed). */
    long (*windAdviseExplain)(t_object *window, const char *message, const char *explanation, const char *b1,
                              const char *b2, const char *b3);
};

ObjectsSeams defaultObjectsSeams();
const ObjectsSeams &objectsSeams();
void setObjectsSeams(const ObjectsSeams &seams);

} // namespace zov::objects

#endif

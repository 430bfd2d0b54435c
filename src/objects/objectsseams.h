/* What the classic objects ask of layers built after them. Each member starts with what that
   layer answers while it does not exist; the layer installs its own by changing its members
   of a copy and setting it back. A null member keeps the default. */
#ifndef ZOV_OBJECTS_OBJECTSSEAMS_H
#define ZOV_OBJECTS_OBJECTSSEAMS_H

#include "kernel/types.h"

namespace zov::objects {

struct ObjectsSeams {
    /* Patcher model: the device that the object's patcher belongs to (the object the
       patcher holds under "##plugdevice##"); null until the patcher model exists. */
    t_object *(*plugDevice)(t_object *x);
    /* Application: the no-loadbang-disable flag (noloadbangdisable_get); when it is on,
       holding Command and Shift does not silence loadbang. Off until the application exists. */
    long (*noLoadbangDisable)();
};

ObjectsSeams defaultObjectsSeams();
const ObjectsSeams &objectsSeams();
void setObjectsSeams(const ObjectsSeams &seams);

} // namespace zov::objects

#endif

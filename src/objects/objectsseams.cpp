#include "objects/objectsseams.h"

#include "kernel/seamdefaults.h"

namespace zov::objects {

namespace {

ObjectsSeams makeDefaults()
{
    ObjectsSeams seams;
    seams.plugDevice = [](t_object *) -> t_object * { return nullptr; };
    seams.noLoadbangDisable = []() -> long { return 0; };
    return seams;
}

/* Set at start-up, read by every creation. */
ObjectsSeams g_seams = makeDefaults();

} // namespace

ObjectsSeams defaultObjectsSeams() { return makeDefaults(); }

const ObjectsSeams &objectsSeams() { return g_seams; }

void setObjectsSeams(const ObjectsSeams &seams)
{
    ObjectsSeams s = seams;
    const ObjectsSeams d = makeDefaults();
    keepDefaultWhenNull(s.plugDevice, d.plugDevice);
    keepDefaultWhenNull(s.noLoadbangDisable, d.noLoadbangDisable);
    g_seams = s;
}

} // namespace zov::objects

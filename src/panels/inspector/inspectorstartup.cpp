#include "panels/inspector/inspectorstartup.h"

#include "app/inspectorsteps.h"
#include "app/preferences.h"
#include "panels/inspector/fifo.h"
#include "panels/inspector/inspectorbox.h"
#include "panels/inspector/objectlist.h"
#include "panels/inspector/recentattributes.h"
#include "panels/inspector/tabmemory.h"

extern "C" void jinspector_initclass(void)
{
    objectlist_initclass();
    fifo_initclass();
    symobj_initclass();
    attreditor_initclass();
    jinspector_boxclass();
}

namespace zov::inspector {

void installLayer()
{
    zov::app::setInspectorSteps({&jinspector_initclass});
    preferences_addclient(&jinspector_preferences);
}

} // namespace zov::inspector

/*
 * Sets up the editing layer's classes, the patcher's drop messages and the drop edits, once per
 * process however many callers ask.
 */
#include "editing/editingstartup.h"

#include <mutex>

#include "box/boxseams.h"
#include "editing/clipboard.h"
#include "editing/controller.h"
#include "editing/dropboxes.h"
#include "editing/objectcollection.h"
#include "editing/patcherdrops.h"
#include "editing/undomanager.h"

namespace zov::editing {

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        undomanager_initclass();
        jpatchercontroller_initclass();
        objectcollection_initclass();
        clipboard_initclass();
        addPatcherDropMessages();
        installDropEdits();
        // Changes one member of a copy of the present services, so the others keep what was
        // installed earlier.
        zov::box::BoxServices s = zov::box::boxServices();
        s.collectionAddText = &objectcollection_addtext;
        zov::box::setBoxServices(s);
    });
}

} // namespace zov::editing

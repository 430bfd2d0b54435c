/*
 * Connects the inspector to the application by handing function pointers to the view, start-up and
 * preferences layers in installLayer. A view's request reaches openInspector, which reduces it to
 * a list of object atoms, lets inspectorcontroller_setup build a controller for them and then
 * shows that controller's window.
 */
#include "panels/inspector/inspectorstartup.h"

#include <vector>

#include "app/inspectorsteps.h"
#include "app/preferences.h"
#include "panels/inspector/fifo.h"
#include "panels/inspector/inspectorbox.h"
#include "panels/inspector/inspectorcontroller.h"
#include "panels/inspector/singleinspector.h"
#include "panels/inspector/objectlist.h"
#include "panels/inspector/recentattributes.h"
#include "panels/inspector/tabmemory.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "view/inspectorseam.h"
#include "zov/patcherview.h"

extern "C" void jinspector_initclass(void)
{
    objectlist_initclass();
    fifo_initclass();
    symobj_initclass();
    attreditor_initclass();
    jinspector_boxclass();
    inspectorcontroller_initclass();
    singleinspector_initclass();
}

namespace {

/* The view's "inspector": the given boxes, else its selection, else its patcher, shown in the
   inspector window. */
void openInspector(t_object *view, long argc, t_atom *argv)
{
    t_inspectorcontroller *x = nullptr;
    /* A menu or a key passes its item's number: only object atoms name boxes. */
    std::vector<t_atom> named;
    // A null argv ends the loop at once whatever argc says. A menu call with argc 1 and a long
    // atom 7 leaves `named` empty, so the selection decides.
    for (long i = 0; argv && i < argc; i++)
        if (atom_gettype(argv + i) == ATOM_OBJECT && atom_getobj(argv + i))
            named.push_back(argv[i]);
    if (!named.empty()) {
        x = inspectorcontroller_setup(view, static_cast<long>(named.size()), named.data(), 0);
    } else {
        zov::OwnedAtoms boxes;
        object_attr_getvalueof(view, gensym("selectedboxes"), &boxes.count, &boxes.atoms);
        // Only the first atom is tested; without an object there, the view's patcher is inspected
        // instead.
        if (boxes.count > 0 && atom_getobj(boxes.atoms)) {
            x = inspectorcontroller_setup(view, boxes.count, boxes.atoms, 0);
        } else if (t_object *patcher = patcherview_get_patcher(view)) {
            t_atom a;
            atom_setobj(&a, patcher);
            // The shared controller gets its patcher before setup runs, so setup already finds it
            // there.
            x = inspectorcontroller_shared();
            x->inspectedpatcher = patcher;
            x = inspectorcontroller_setup(view, 1, &a, 0);
        }
    }
    // Null when there was no box, selection or patcher: no window is shown.
    if (x)
        inspectorcontroller_vis(x, 0);
}

} // namespace

namespace zov::inspector {

void installLayer()
{
    zov::view::setInspectorOpener(&openInspector);
    zov::app::setInspectorSteps({&jinspector_initclass});
    preferences_addclient(&jinspector_preferences);
}

} // namespace zov::inspector

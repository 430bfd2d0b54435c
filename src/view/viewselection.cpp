/* The view's selection as attributes: reading gives the selected boxes or cords as object
   atoms in selection order; setting selects exactly the objects given (boxes by object or id,
   cords by object; anything else, freed or of another patcher is skipped). */
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/selection.h"

using zov::asMethod;

namespace zov::view {

namespace {

t_zov_err giveSelection(SelectedComponentSet *set, long *ac, t_atom **av)
{
    long n = 0;
    t_atom *atoms = set ? set->getSelectedObjects(n) : nullptr;
    char alloc = 0;
    if (atom_alloc_array(n > 0 ? n : 1, ac, av, &alloc) != ZOV_ERR_NONE) {
        sysmem_freeptr(atoms);
        return ZOV_ERR_GENERIC;
    }
    for (long i = 0; i < n; ++i)
        (*av)[i] = atoms[i];
    *ac = n;
    sysmem_freeptr(atoms);
    return ZOV_ERR_NONE;
}

t_zov_err getSelectedBoxes(t_object *view, t_object *, long *ac, t_atom **av)
{
    PatcherComponent *c = canvasOf(view);
    return giveSelection(c ? &c->getSelectedBoxes() : nullptr, ac, av);
}

t_zov_err getSelectedLines(t_object *view, t_object *, long *ac, t_atom **av)
{
    PatcherComponent *c = canvasOf(view);
    return giveSelection(c ? &c->getSelectedLines() : nullptr, ac, av);
}

t_zov_err setSelectedBoxes(t_object *view, t_object *, long argc, t_atom *argv)
{
    if (PatcherComponent *c = canvasOf(view))
        c->getSelectedBoxes().setSelectedObjects(argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err setSelectedLines(t_object *view, t_object *, long argc, t_atom *argv)
{
    if (PatcherComponent *c = canvasOf(view))
        c->getSelectedLines().setSelectedObjects(argc, argv);
    return ZOV_ERR_NONE;
}

} // namespace

void addSelectionAttributes(t_class *viewClass)
{
    class_addattr(viewClass, attribute_new("selectedboxes", gensym("object"), 0, asMethod(&getSelectedBoxes),
                                           asMethod(&setSelectedBoxes)));
    class_addattr(viewClass, attribute_new("selectedlines", gensym("object"), 0, asMethod(&getSelectedLines),
                                           asMethod(&setSelectedLines)));
}

} // namespace zov::view

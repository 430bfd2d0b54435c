/* The colour a selection shows, and who hears of selection changes: the colour panel, which
   lives above the view and follows the selection while nobody has claimed it. */
#include "view/patchercomponent.h"

#include "kernel/symbols.h"
#include "object/attributeapi.h"

namespace zov::view {

namespace {

void (*g_selectionListener)(PatcherComponent *) = nullptr; // main thread only

bool colourOf(t_object *object, t_jrgba *colour)
{
    if (!object)
        return false;
    t_symbol *name = object_attr_getsym(object, gensym("colorattrname"));
    if (!name || name == gensym(""))
        name = gensym("color");
    double channels[4] = {0, 0, 0, 1};
    if (object_attr_getdouble_array(object, name, 4, channels) < 3)
        return false;
    *colour = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

t_object *firstSelected(SelectedComponentSet &set)
{
    return set.getNumSelected() > 0 ? set.getSelectedItem(0)->getObject() : nullptr;
}

} // namespace

void setSelectionChangeListener(void (*listener)(PatcherComponent *canvas)) { g_selectionListener = listener; }

void tellSelectionChangeListener(PatcherComponent *canvas)
{
    if (g_selectionListener)
        g_selectionListener(canvas);
}

bool PatcherComponent::getColorOfSelection(t_jrgba *colour)
{
    if (!colour)
        return false;
    if (t_object *cord = firstSelected(selectedLines))
        return colourOf(cord, colour);
    return colourOf(firstSelected(selectedBoxes), colour);
}

} // namespace zov::view

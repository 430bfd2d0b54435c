#include "view/selection.h"

#include "kernel/memory.h"
#include "object/atomaccessors.h"

namespace zov::view {

const juce::Identifier SelectableComponent::PROP_SELECTED("selected");

void SelectableComponent::setSelectedState(bool on)
{
    if (isSelected() == on)
        return;
    getProperties().set(PROP_SELECTED, on);
    selectionStatusChanged(on);
    repaint();
}

t_atom *SelectedComponentSet::getSelectedObjects(long &count) const
{
    count = getNumSelected();
    if (count == 0)
        return nullptr;
    auto *atoms = reinterpret_cast<t_atom *>(sysmem_newptrclear(count * static_cast<long>(sizeof(t_atom))));
    if (!atoms) {
        count = 0;
        return nullptr;
    }
    for (long i = 0; i < count; ++i)
        atom_setobj(atoms + i, getSelectedItem(static_cast<int>(i))->getObject());
    return atoms;
}

} // namespace zov::view

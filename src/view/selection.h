/* Components a canvas can select (boxes, later cords) and the per-view sets of them: the
   selection belongs to the view, not to the patcher. */
#ifndef ZOV_VIEW_SELECTION_H
#define ZOV_VIEW_SELECTION_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class SelectableComponent : public toolkit::ZoomableComponent {
public:
    /* Component property: true while the component is selected. */
    static const juce::Identifier PROP_SELECTED;

    explicit SelectableComponent(toolkit::ZoomController *controller) : ZoomableComponent(controller) {}
    virtual t_object *getObject() = 0;
    virtual t_symbol *getType() = 0;
    virtual bool canSelect() { return true; }
    virtual void selectionStatusChanged(bool) {}
    bool isSelected() const { return getProperties()[PROP_SELECTED]; }
    /* Called by the set only. */
    void setSelectedState(bool on);
};

class SelectedComponentSet : public juce::SelectedItemSet<SelectableComponent *> {
public:
    void itemSelected(SelectableComponent *c) override { c->setSelectedState(true); }
    void itemDeselected(SelectableComponent *c) override { c->setSelectedState(false); }
    /* The selected objects as object atoms, in selection order; the caller frees the block
       (null when nothing is selected). */
    t_atom *getSelectedObjects(long &count) const;
};

} // namespace zov::view

#endif

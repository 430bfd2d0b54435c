/* Components a canvas can select (boxes and cords) and the per-view sets of them: the
   selection belongs to the view, not to the patcher. Every single change of a set is told to
   the view's clients at once as an "attr_modified" of "selectedboxes" or "selectedlines". */
#ifndef ZOV_VIEW_SELECTION_H
#define ZOV_VIEW_SELECTION_H

#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/types.h"
#include "toolkit/zoomablecomponent.h"

namespace zov::view {

class PatcherComponent;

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
};

class SelectedComponentSet : public juce::SelectedItemSet<SelectableComponent *> {
public:
    void itemSelected(SelectableComponent *c) override;
    void itemDeselected(SelectableComponent *c) override;
    /* The selected objects as object atoms, in selection order; the caller frees the block
       (null when nothing is selected). */
    t_atom *getSelectedObjects(long &count) const;
    /* pre empty atoms, the selected objects, post empty atoms: into the caller's array when
       *count is at least that many, into a new one (sysmem_freeptr) when *count is 0; -1 for
       null arguments or an array too small, which is left alone. */
    t_zov_err getSelectedObjects(long *count, t_atom **argv, long pre, long post) const;
    /* Makes the set equal to wanted with the fewest changes: items that stay hear nothing. */
    void setSelectedComponents(const juce::Array<SelectableComponent *> &wanted);
    /* Selects the components showing these objects (boxes by object or id, cords by object);
       atoms naming nothing of this canvas are skipped, as are boxes outside the presentation
       while the view shows it. Always 0. */
    t_zov_err setSelectedObjects(long n, t_atom *argv);
    /* A locked view selects nothing; the presentation only its boxes. Renews the handles. */
    void updateSelectionForView();
    /* The sizing handles of a box component follow its selection. */
    void updateComponent(SelectableComponent *c);

    PatcherComponent *owner = nullptr;

private:
    void notifySelectionChanged(SelectableComponent *c);
};

/* The view's "selectedboxes" and "selectedlines" attributes (viewselection.cpp). */
void addSelectionAttributes(struct zov_class *viewClass);

} // namespace zov::view

#endif

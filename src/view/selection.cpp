/*
 * Keeps a canvas's selected boxes and cords in step with their selected marks, their sizing
 * handles and the view's clients. Changes go through the toolkit's SelectedItemSet, which calls
 * itemSelected or itemDeselected for each item; these set the mark first and then report through
 * notifySelectionChanged. Bulk changes are reduced to such single steps by setSelectedComponents.
 * Without an owner the marks still change, but no client is told and no handles appear.
 */
#include "view/selection.h"

#include "box/boxaccessors.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/notify.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherviews.h"
#include "view/boxcomponent.h"
#include "view/boxscaling.h"
#include "view/handles.h"
#include "view/patchercomponent.h"
#include "view/patchlinecomponent.h"

namespace zov::view {

const juce::Identifier SelectableComponent::PROP_SELECTED("selected");

void SelectedComponentSet::itemSelected(SelectableComponent *c)
{
    // The base class has already added the item when it calls this, so a refusal must take it out
    // again. That leads to itemDeselected, which stays silent because the mark was never set.
    if (!c->canSelect()) {
        deselect(c);
        return;
    }
    // The mark must be set before the report, because updateComponent reads it to decide whether
    // the box gets handles.
    c->getProperties().set(SelectableComponent::PROP_SELECTED, true);
    c->selectionStatusChanged(true);
    c->repaint();
    notifySelectionChanged(c);
}

void SelectedComponentSet::itemDeselected(SelectableComponent *c)
{
    // A refused item was never marked: it leaves without a report.
    if (!c->isSelected())
        return;
    c->getProperties().set(SelectableComponent::PROP_SELECTED, false);
    c->selectionStatusChanged(false);
    c->repaint();
    notifySelectionChanged(c);
}

void SelectedComponentSet::notifySelectionChanged(SelectableComponent *c)
{
    const bool isBox = c->getType() == gensym("box");
    // A cord comes to the front of its siblings, without taking keyboard focus, when it is
    // selected and also when it is deselected.
    if (!isBox)
        c->toFront(false);
    if (!owner)
        return;
    if (t_object *view = owner->view)
        if (t_object *attr = object_attr_get(view, gensym(isBox ? "selectedboxes" : "selectedlines")))
            object_notify(view, gensym("attr_modified"), attr);
    updateComponent(c);
    owner->notifySelectionChanged(c->getType());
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

// With pre 1, three selected objects and post 2, total is 6: atom 0 is empty, 1 to 3 hold the
// objects, 4 and 5 are empty. Only a *count of 0 is replaced by the total; a larger array keeps
// its count.
t_zov_err SelectedComponentSet::getSelectedObjects(long *count, t_atom **argv, long pre, long post) const
{
    if (!count || !argv || pre < 0 || post < 0)
        return ZOV_ERR_GENERIC;
    const long n = getNumSelected(), total = n + pre + post;
    if (*count == 0) {
        *argv = total > 0 ? reinterpret_cast<t_atom *>(sysmem_newptrclear(total * static_cast<long>(sizeof(t_atom))))
                          : nullptr;
        if (total > 0 && !*argv)
            return ZOV_ERR_GENERIC;
        *count = total;
    } else if (*count < total) {
        return ZOV_ERR_GENERIC;
    }
    for (long i = 0; i < pre; ++i)
        (*argv)[i] = t_atom{};
    for (long i = 0; i < n; ++i)
        atom_setobj(*argv + pre + i, getSelectedItem(static_cast<int>(i))->getObject());
    for (long i = 0; i < post; ++i)
        (*argv)[pre + n + i] = t_atom{};
    return ZOV_ERR_NONE;
}

void SelectedComponentSet::setSelectedComponents(const juce::Array<SelectableComponent *> &wanted)
{
    // With A and B selected and B and C wanted, toRemove becomes A and toAdd becomes C, so B is
    // untouched. Both lists are complete before anything changes, because deselect alters the
    // array being walked here.
    juce::Array<SelectableComponent *> toAdd(wanted), toRemove;
    for (SelectableComponent *c : getItemArray()) {
        if (wanted.contains(c))
            toAdd.removeAllInstancesOf(c);
        else
            toRemove.add(c);
    }
    for (SelectableComponent *c : toRemove)
        deselect(c);
    for (SelectableComponent *c : toAdd)
        if (!isSelected(c))
            addToSelection(c);
}

// Replaces the whole selection. With a locked view or a null argv the loop never runs, found stays
// empty and the set is cleared.
t_zov_err SelectedComponentSet::setSelectedObjects(long n, t_atom *argv)
{
    if (!owner)
        return ZOV_ERR_NONE;
    juce::Array<SelectableComponent *> found;
    const bool presentation = owner->getPresentation();
    // Each set holds one kind; a locked view selects nothing.
    const bool boxes = this == &owner->getSelectedBoxes();
    for (long i = 0; argv && i < n && !owner->getLocked(); ++i) {
        SelectableComponent *c = nullptr;
        if (t_object *box = jpatcher_boxfromatom(reinterpret_cast<t_jpatcher *>(owner->patcher), argv + i)) {
            BoxComponent *bc = owner->boxComponentFromBox(box);
            if (bc && presentation && !jbox_get_presentation(box))
                continue;
            c = bc;
        }
        // Cords are looked up by address only: a freed or foreign one is simply not found.
        if (!c && atom_gettype(argv + i) == ATOM_OBJECT)
            c = owner->lineComponentFromLine(static_cast<t_object *>(atom_getobj(argv + i)));
        // The box set takes only boxes and the cord set only cords, so the same atoms can be given
        // to both. An object named twice is added once.
        if (c && (c->getType() == gensym("box")) == boxes && !found.contains(c))
            found.add(c);
    }
    setSelectedComponents(found);
    return ZOV_ERR_NONE;
}

void SelectedComponentSet::updateSelectionForView()
{
    if (!owner)
        return;
    if (owner->getLocked()) {
        // Counts down because each deselect removes an entry and moves the later ones up.
        for (int i = getNumSelected(); --i >= 0;)
            deselect(getSelectedItem(i));
        return;
    }
    if (owner->getPresentation()) {
        for (int i = getNumSelected(); --i >= 0;) {
            SelectableComponent *c = getSelectedItem(i);
            // The type is tested first, so that jbox_get_presentation is asked about boxes only;
            // cords always leave the selection here.
            if (c->getType() != gensym("box") || !jbox_get_presentation(c->getObject()))
                deselect(c);
        }
    }
    for (int i = getNumSelected(); --i >= 0;)
        updateComponent(getSelectedItem(i));
}

void SelectedComponentSet::updateComponent(SelectableComponent *c)
{
    if (!owner || c->getType() != gensym("box"))
        return;
    auto *box = static_cast<BoxComponent *>(c);
    // Handles go when the box is no longer selected, and from selected boxes too while the owner
    // has a scalingComponent.
    if (!c->isSelected() || owner->scalingComponent) {
        BoxSizingComponent::removeFor(owner, box);
        return;
    }
    BoxSizingComponent::addFor(owner, box);
}

void PatcherComponent::scrollSelectedObjectsIntoView(bool animate)
{
    long n = 0;
    t_atom *boxes = selectedBoxes.getSelectedObjects(n);
    t_rect span{};
    if (n > 0 && jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), view, n, boxes, &span) == ZOV_ERR_NONE) {
        // Leaves 20 units free on every side: a span at x 100 with width 50 becomes x 80 with
        // width 90.
        const t_rect margin{span.x - 20, span.y - 20, span.width + 40, span.height + 40};
        scrollViewportToShow(&margin, animate);
    }
    sysmem_freeptr(boxes);
}

} // namespace zov::view

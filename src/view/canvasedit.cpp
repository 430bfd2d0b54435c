/* The canvas's edit commands: cut, copy, paste, clear and duplicate. A box whose text is
   edited takes them for its text; a locked view hands them to the box holding the keyboard
   focus; otherwise they act on the selection through the patcher's editing controller, each
   one undoable step. */
#include "box/jbox.h"
#include "editing/controller.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherviews.h"
#include "patcher/patchermonikers.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/textfieldcomponent.h"
#include "view/textfieldeditor.h"

namespace zov::view {

namespace {

using zov::sym;

/* The selected boxes as atoms, freed with the holder. */
struct SelectedAtoms {
    long count = 0;
    t_atom *atoms = nullptr;
    // Frees the array on every return path of the commands below. A copied holder would free it a
    // second time, so keep it a local.
    ~SelectedAtoms() { sysmem_freeptr(atoms); }
};

} // namespace

// Finds the nearest box component at or above the keyboard focus and accepts it only if this
// canvas maps its box to that same component. A focused box inside a nested canvas therefore gives
// null, not the box around that canvas.
BoxComponent *PatcherComponent::getFocusedChildBoxComponent() const
{
    for (juce::Component *c = juce::Component::getCurrentlyFocusedComponent(); c; c = c->getParentComponent())
        if (auto *b = dynamic_cast<BoxComponent *>(c))
            return boxComponentFromBox(b->box) == b ? b : nullptr;
    return nullptr;
}

/* The first two places a command may go: the edited text, else a locked view's focused box
   (nothing at all without one). True when the command went there. */
static bool takenByBox(PatcherComponent *canvas, const char *message, void (BoxComponent::*textCommand)())
{
    if (BoxComponent *edited = canvas->getCurrentEditBox()) {
        (edited->*textCommand)();
        return true;
    }
    // False sends the caller on to the selection. In a locked view the answer is true even without
    // a focused box, so cut, paste and clear cannot change the selected boxes there.
    if (!canvas->getLocked())
        return false;
    if (BoxComponent *focused = canvas->getFocusedChildBoxComponent())
        object_method(focused->box, sym(message), canvas->view);
    return true;
}

void PatcherComponent::menu_cut()
{
    if (takenByBox(this, "bcut", &BoxComponent::menu_cut))
        return;
    // Declared before the query so that the array is freed even if the call fails or finds
    // nothing.
    SelectedAtoms selected;
    t_object *c = controller();
    if (c && getSelectedBoxes(&selected.count, &selected.atoms, 0, 0) == ZOV_ERR_NONE && selected.count > 0)
        jpatchercontroller_cutboxes(c, selected.count, selected.atoms);
}

void PatcherComponent::menu_copy(bool compressed)
{
    if (takenByBox(this, "bcopy", &BoxComponent::menu_copy))
        return;
    SelectedAtoms selected;
    t_object *c = controller();
    if (c && getSelectedBoxes(&selected.count, &selected.atoms, 0, 0) == ZOV_ERR_NONE && selected.count > 0)
        jpatchercontroller_copyboxes(c, selected.count, selected.atoms, compressed ? 1 : 0);
}

void PatcherComponent::menu_paste(bool atMouse)
{
    if (takenByBox(this, "bpaste", &BoxComponent::menu_paste))
        return;
    t_object *c = controller();
    if (!c)
        return;
    setSelectedLines(0, nullptr);
    // The controller works for this view only during the paste; the view is taken off again at the
    // end.
    jpatchercontroller_setpatcherview(c, view);
    if (atMouse) {
        double x = 0, y = 0;
        // The paste point is that of the last recorded press, converted to canvas units, and not
        // where the mouse is now.
        worldToCanvas(mouseDownPoint.x, mouseDownPoint.y, x, y);
        jpatchercontroller_pasteat(c, x, y);
    } else {
        jpatchercontroller_paste(c, 83);
    }
    jpatchercontroller_setpatcherview(c, nullptr);
}

void PatcherComponent::menu_clear()
{
    if (!takenByBox(this, "bclear", &BoxComponent::menu_clear))
        deleteSelection();
}

void PatcherComponent::menu_selectall()
{
    // While text is edited the command ends here, even if there is no editor to select in, so the
    // box selection stays as it is.
    if (BoxComponent *edited = getCurrentEditBox()) {
        if (TextfieldTextEditor *e = edited->getTextfield() ? edited->getTextfield()->getEditor() : nullptr)
            e->selectAll();
        return;
    }
    selectWithin(true, true, nullptr, false);
}

// Unlike the other commands, this one does not go to the edited text or to a locked view's focused
// box. Editing is ended and the box itself is duplicated; a locked view does nothing.
void PatcherComponent::menu_dup()
{
    t_object *c = controller();
    if (getLocked() || !c)
        return;
    if (BoxComponent *edited = getCurrentEditBox()) {
        // Entering the text may make the box again under the same id.
        auto *p = reinterpret_cast<t_jpatcher *>(patcher);
        // Taken before editing ends, because edited and its box may no longer exist afterwards.
        // The moniker finds the box again, and it joins the selection so that it is duplicated
        // too.
        t_object *moniker = jpatcher_monikerforobject(p, edited->box);
        endTextEditing();
        t_object *box = moniker ? jpatcher_objectformoniker(p, moniker) : nullptr;
        if (moniker)
            object_free(moniker);
        if (BoxComponent *b = box ? boxComponentFromBox(box) : nullptr)
            selectedBoxes.addToSelection(b);
    }
    SelectedAtoms selected;
    if (getSelectedBoxes(&selected.count, &selected.atoms, 0, 0) != ZOV_ERR_NONE || selected.count < 1)
        return;
    t_rect span = {0, 0, 0, 0};
    jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), view, selected.count, selected.atoms, &span);
    jpatchercontroller_setpatcherview(c, view);
    // duplicateOffset holds the span of the boxes duplicated last time as x, y, width, height; an
    // extent of 0 in both directions means there is none to follow. If those boxes were at 100,
    // 100 and the selection is now at 130, 150, the new copies get the offset 30, 50, repeating
    // the user's own displacement.
    if (duplicateOffset[2] != 0 || duplicateOffset[3] != 0) {
        jpatcher_setoffset(reinterpret_cast<t_jpatcher *>(patcher), span.x - duplicateOffset[0],
                           span.y - duplicateOffset[1]);
        jpatchercontroller_disableoffset(c, 1);
    }
    setSelectedLines(0, nullptr);
    juce::Component::SafePointer<PatcherComponent> alive(this);
    jpatchercontroller_duplicateboxes(c, selected.count, selected.atoms);
    jpatchercontroller_setpatcherview(c, nullptr);
    jpatchercontroller_disableoffset(c, 0);
    // Duplicating may take the canvas down, and the members below must not be written then.
    if (!alive)
        return;
    // The span measured before duplicating, so the next call compares its selection with these
    // originals.
    duplicateOffset[0] = span.x;
    duplicateOffset[1] = span.y;
    duplicateOffset[2] = span.width;
    duplicateOffset[3] = span.height;
}

// Returns false when the pointer has moved less than 4 pixels, when there is no controller, or
// when the canvas is gone after duplicating. True does not prove that copies were made, since
// menu_dup may find nothing to do.
bool PatcherComponent::duplicateForDrag(const juce::MouseEvent &e)
{
    t_object *c = controller();
    if (!c || e.getDistanceFromDragStart() < 4)
        return false;
    duplicatedByDrag = true;
    // Opened at most once and not closed here; transactionOpen records that an end is still due.
    if (!transactionOpen) {
        jpatchercontroller_begintransaction_command(c, sym("dup"));
        transactionOpen = true;
    }
    const long previous = jpatchercontroller_disableoffset(c, 1);
    // Zero extents make menu_dup skip its repeated displacement for this copy.
    duplicateOffset[2] = duplicateOffset[3] = 0;
    juce::Component::SafePointer<PatcherComponent> alive(this);
    menu_dup();
    // menu_dup finishes by setting this to 0, so the earlier value can only be put back after it.
    if (alive)
        jpatchercontroller_disableoffset(c, previous);
    return alive != nullptr;
}

bool BoxComponent::canCutOrCopyTextEditing() const
{
    TextfieldTextEditor *e = textfield ? textfield->getEditor() : nullptr;
    // True only with text highlighted; an open editor with a bare caret has nothing to cut or
    // copy.
    return e && !e->getHighlightedRegion().isEmpty();
}

void BoxComponent::menu_cut()
{
    if (TextfieldTextEditor *e = textfield ? textfield->getEditor() : nullptr) {
        e->cutToClipboard();
        // A menu command changes the text without a key press, so the box is told here. menu_copy
        // leaves the text alone and needs no such call.
        textfieldComponentNotifyTextChangedFromMenuCommand();
    }
}

void BoxComponent::menu_copy()
{
    if (TextfieldTextEditor *e = textfield ? textfield->getEditor() : nullptr)
        e->copyToClipboard();
}

void BoxComponent::menu_paste()
{
    if (TextfieldTextEditor *e = textfield ? textfield->getEditor() : nullptr) {
        e->pasteFromClipboard();
        textfieldComponentNotifyTextChangedFromMenuCommand();
    }
}

void BoxComponent::menu_clear()
{
    if (TextfieldTextEditor *e = textfield ? textfield->getEditor() : nullptr) {
        // Inserting an empty string replaces the highlighted text with nothing; without a
        // highlight the text stays as it is.
        e->insertTextAtCaret(juce::String());
        textfieldComponentNotifyTextChangedFromMenuCommand();
    }
}

} // namespace zov::view

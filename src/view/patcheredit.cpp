/* The canvas's side of text entry: which box is edited, beginning an edit on a box (the
   selection empties) and ending it. */
#include "view/patchercomponent.h"

#include "view/boxcomponent.h"

namespace zov::view {

BoxComponent *PatcherComponent::getCurrentEditBox() const { return currentEditBox.getComponent(); }

void PatcherComponent::setCurrentEditBox(BoxComponent *b) { currentEditBox = b; }

void PatcherComponent::beginEditBox(t_object *box, const char *text)
{
    BoxComponent *c = box ? boxComponentFromBox(box) : nullptr;
    if (!c)
        return;
    // The box edited alone: a selection left around it would take the edit's keys and moves.
    selectedBoxes.deselectAll();
    selectedLines.deselectAll();
    if (c->beginEdit() && text)
        c->insertText(text);
}

void PatcherComponent::endTextEditing(bool enter)
{
    if (BoxComponent *c = getCurrentEditBox())
        c->endEdit(enter);
}

} // namespace zov::view

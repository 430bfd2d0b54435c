/* The canvas's side of text entry: which box is edited, beginning an edit on a box (the
   selection empties) and ending it, and the box a double click made for typing. */
#include "view/patchercomponent.h"

#include "view/boxcomponent.h"
#include "view/textfieldcomponent.h"

namespace zov::view {

BoxComponent *PatcherComponent::getCurrentEditBox() const { return currentEditBox.getComponent(); }

void PatcherComponent::setCurrentEditBox(BoxComponent *b)
{
    currentEditBox = b;
    if (b != boxMadeForTyping.getComponent())
        boxMadeForTyping = nullptr;
}

bool PatcherComponent::hasTypingToEnter() const
{
    BoxComponent *b = getCurrentEditBox();
    return b && b->getTextfield() && b->getTextfield()->hasTextChanged();
}

void PatcherComponent::setBoxMadeForTyping(BoxComponent *b, t_atom_long serial)
{
    boxMadeForTyping = b;
    boxMadeAtSerial = serial;
}

bool PatcherComponent::editingBoxMadeForTyping(t_atom_long &serial) const
{
    BoxComponent *b = boxMadeForTyping.getComponent();
    if (!b || b != getCurrentEditBox())
        return false;
    serial = boxMadeAtSerial;
    return true;
}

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

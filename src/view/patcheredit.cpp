/* The canvas's side of text entry: which box is edited, and beginning an edit on a box. The
   editor itself belongs to the box's text field; until a box can be edited, beginning one
   only empties the selection. */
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
    // The text goes into the box's editor, which comes with text editing: until then no
    // box begins, and there is nowhere to put it.
    if (c->beginEdit())
        (void)text;
}

} // namespace zov::view

/*
 * Steers the keys and clicks of a box's open text edit. A key goes from keyPressed to handleKey,
 * which offers it to the box's filter and the completion window, then checks for a finishing or
 * history key; what is left goes to the toolkit's editor. The filter, the completion window or a
 * finishing key can end the edit and delete this editor, so a safe pointer to the field is tested,
 * and the field asked whether it still holds this editor, before members are read again.
 */
#include "view/textfieldeditor.h"

#include "box/jbox.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patchermonikers.h"
#include "view/autocompletion.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"
#include "view/textfieldcomponent.h"
#include "view/viewpreferences.h"

namespace zov::view {

using juce::KeyPress;
using juce::ModifierKeys;

TextfieldTextEditor::TextfieldTextEditor(BoxComponent *owner, TextfieldComponent *field)
    : juce::TextEditor({}, 0), owner(owner), field(field)
{
}

void TextfieldTextEditor::mouseDown(const juce::MouseEvent &e)
{
    juce::TextEditor::mouseDown(e);
    if (AutoCompletionComponent *completion = field->getCompletion())
        completion->notifyMouseDown();
    const juce::String text = getText();
    if (text.isEmpty())
        return;
    const int i = getCaretPosition();
    // The caret may stand behind the last character, where there is nothing to report, so the last
    // one is taken. In "cycle~ 440" with the caret at 10, at is 9 and the word runs from 7 to 10,
    // "440", while the box still gets 10 as the position.
    const int at = i < text.length() ? i : text.length() - 1;
    int start = at, end = at;
    while (start > 0 && !juce::CharacterFunctions::isWhitespace(text[start - 1]))
        --start;
    // On a space the end does not move, so the word before it is reported: in "ab cd" with the
    // caret at 2 that is "ab".
    while (end < text.length() && !juce::CharacterFunctions::isWhitespace(text[end]))
        ++end;
    owner->textfieldComponentMouseDownOnCharacter(i, text[at], text.substring(start, end));
}

bool TextfieldTextEditor::spaceInserted()
{
    AutoCompletionComponent *completion = field->getCompletion();
    return completion && completion->isOnDesktop() && completion->handleSpaceBar() != 0;
}

juce::String TextfieldTextEditor::takeTextInserted()
{
    juce::String &typed = getTextInsertedByTextEntry();
    juce::String s = typed.substring(0, kInsertedMax);
    // The toolkit's own record is emptied through the reference, so a second call before more
    // typing gets an empty string.
    typed.clear();
    return s;
}

TextfieldTextEditor::Command TextfieldTextEditor::commandOf(const KeyPress &key)
{
    // A text character of 0 matches any character in the toolkit's comparison, so key code and
    // modifiers decide. The modifiers must match exactly: the command key with Shift and X is no
    // cut.
    const ModifierKeys command(ModifierKeys::commandModifier);
    if (key == KeyPress('x', command, 0) || key == KeyPress(KeyPress::deleteKey, ModifierKeys::shiftModifier, 0))
        return Command::cut;
    if (key == KeyPress('v', command, 0) || key == KeyPress(KeyPress::insertKey, ModifierKeys::shiftModifier, 0))
        return Command::paste;
    return Command::none;
}

bool TextfieldTextEditor::isHistoryKey(const KeyPress &key)
{
    const ModifierKeys command(ModifierKeys::commandModifier);
    return key == KeyPress('z', command, 0) || key == KeyPress('y', command, 0) ||
           key == KeyPress('z', ModifierKeys(ModifierKeys::commandModifier | ModifierKeys::shiftModifier), 0);
}

bool TextfieldTextEditor::keyPressed(const KeyPress &pressed)
{
    // Taken before the key is handled, because afterwards this editor may be gone and its field
    // member unreadable.
    juce::Component::SafePointer<TextfieldComponent> alive(field);
    const bool answer = handleKey(pressed);
    // Reported now, not when the toolkit's posted notice arrives: the edit may end first.
    if (alive && alive->getEditor() == this) {
        alive->textEditorTextChanged(*this);
        // A text key is told to the completion window only now, after the text has changed;
        // handleKey tells it the other keys before they act.
        if (AutoCompletionComponent *completion = alive->getCompletion(); completion && AutoCompletionComponent::isTextKey(pressed))
            completion->notifyKeyPressed(pressed);
    }
    return answer;
}

bool TextfieldTextEditor::handleKey(const KeyPress &pressed)
{
    juce::Component::SafePointer<TextfieldComponent> alive(field);
    // k may be turned into a plain Return below, while pressed keeps the Shift that finish looks
    // for.
    KeyPress k = pressed;
    if (!owner->keyPressedFilter(k) || !alive || alive->getEditor() != this)
        return true;
    if (AutoCompletionComponent *completion = field->getCompletion()) {
        // The list's keys are the window's while it shows a list; the others it hears first.
        const int code = k.getKeyCode();
        // With the list showing, these keys stop here, so Tab does not end the edit. Without it
        // they are told to the window like other keys that are not text, and go on.
        const bool steers = code == KeyPress::upKey || code == KeyPress::downKey || code == KeyPress::tabKey;
        if (steers && completion->listBoxVisible()) {
            completion->notifyKeyPressed(k);
            return true;
        }
        if (!AutoCompletionComponent::isTextKey(k)) {
            completion->notifyKeyPressed(k);
            if (!alive || alive->getEditor() != this)
                return true;
        }
    }
    const t_textfield *tf = field->textfield();
    bool wantsReturn = tf->wantsreturn != 0;
    const bool wantsTab = tf->wantstab != 0;
    if (k.getKeyCode() == KeyPress::returnKey && k.getModifiers().isShiftDown()) {
        if (object_classname(owner->box) != gensym("newobj"))
            wantsReturn = !wantsReturn;
        // Without its Shift the key passes the plain test below. Where wantsreturn is 0,
        // Shift+Return outside an object box has just made wantsReturn true, so the editor gets an
        // ordinary Return; in an object box the edit finishes instead.
        k = KeyPress(KeyPress::returnKey);
    }
    const bool plain = k.getModifiers().withoutMouseButtons() == ModifierKeys();
    if (plain && ((k.getKeyCode() == KeyPress::returnKey && !wantsReturn) ||
                  (k.getKeyCode() == KeyPress::tabKey && !wantsTab))) {
        // This editor is gone when finish returns, so nothing but the constant answer may follow.
        finish(k, pressed);
        return true;
    }
    // Undo and redo are the window's, as its Edit menu's keys: the patcher's history, which
    // takes the typing as one step. The toolkit's own undo would empty a new box and leave it.
    if (isHistoryKey(k))
        return false;
    const juce::String before = getText();
    const Command command = commandOf(k);
    const bool used = juce::TextEditor::keyPressed(k);
    // A cut without a selection, or a paste of the same text over itself, leaves the text equal
    // and gives no cut or paste notice.
    if (command == Command::none || !alive || alive->getEditor() != this || getText() == before)
        return used;
    // The notice of the change first, so that the object hears the new text before the command.
    field->textEditorTextChanged(*this);
    switch (command) {
    case Command::cut: field->reportTextCut(); break;
    case Command::paste: field->reportTextPasted(); break;
    case Command::none: break;
    }
    return used;
}

void TextfieldTextEditor::finish(const KeyPress &k, const KeyPress &pressed)
{
    // Ending the edit deletes this editor, and entering the text may delete the box's
    // component: only these locals are read afterwards.
    BoxComponent *const box = owner;
    PatcherComponent *const canvas = box->patcherComponent;
    juce::Component::SafePointer<PatcherComponent> alive(canvas);
    if (canvas->getLocked()) {
        box->endEdit();
        return;
    }
    auto *patcher = reinterpret_cast<t_jpatcher *>(canvas->patcher);
    const bool objectBox = object_classname(box->box) == gensym("newobj");
    const bool isReturn = k.getKeyCode() == KeyPress::returnKey;
    // Made before the edit ends, because entering the text can replace the box: the moniker then
    // leads to the box that stands in its place, which is selected after a Return but not after a
    // Tab.
    t_object *moniker = jpatcher_monikerforobject(patcher, box->box);
    box->endEdit();
    if (moniker && isReturn && alive)
        if (t_object *again = jpatcher_objectformoniker(patcher, moniker))
            if (BoxComponent *c = alive->boxComponentFromBox(again))
                alive->getSelectedBoxes().selectOnly(c);
    // Freed before the test of the canvas, so that it does not leak when the canvas is gone.
    if (moniker)
        object_free(moniker);
    if (!alive)
        return;
    if (moniker && isReturn && preferenceOn("patchingmechanics", true) && !alive->getPresentation() && objectBox &&
        pressed.getModifiers().isShiftDown()) {
        alive->keyPressedFromContentComponent(KeyPress(0x4E, ModifierKeys::shiftModifier, 'N'));
        return;
    }
    // The canvas takes the focus only from one of its own children; if the focus has gone
    // elsewhere, it stays there.
    if (!alive->hasKeyboardFocus(false) && alive->hasKeyboardFocus(true))
        alive->grabCanvasFocus();
}

} // namespace zov::view

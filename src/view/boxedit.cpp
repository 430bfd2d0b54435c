/* A box component's side of text editing: whether an edit may begin, ending it with the
   keyboard focus back on the canvas, the object's key filter and click notice, and the box
   following its edited text. */
#include <algorithm>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "view/boxcomponent.h"
#include "view/keycodes.h"
#include "view/patchercomponent.h"
#include "view/textfieldcomponent.h"
#include "view/textfieldeditor.h"
#include "view/viewpreferences.h"

namespace zov::view {

namespace {

using KeyFilterFn = long (*)(void *, t_object *, long *, long *, long *);
using CharFn = void (*)(void *, long, long, const char *);
using ObjectFn = void (*)(void *);

/* The object's own method of that name, with its receiver; null when it has none (the direct
   lookup answers a refusing stand-in then). */
method objectMethod(t_object *box, const char *name, void **receiver)
{
    t_symbol *s = gensym(name);
    // When this returns null, *receiver has not been written, so callers test the method before
    // they use the receiver.
    if (!zgetfn(box, s))
        return nullptr;
    *receiver = object_method_direct_getobject(box, s);
    // The method may belong to another object than the box, so it must be called with the receiver
    // found for it and not with the box itself.
    return object_method_direct_getmethod(box, s);
}

// The step through void (*)() keeps compilers from warning about a cast between unrelated function
// types. Nothing checks the signature: Fn must match the way the object declared its method.
template <typename Fn> Fn callable(method m) { return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(m)); }

} // namespace

bool BoxComponent::isEditing() const { return textfield && textfield->isEditing(); }

bool BoxComponent::beginEdit(const juce::KeyPress *key)
{
    if (!textfield || doesDisplayPatcherView())
        return false;
    // On an unlocked canvas the text field must allow editing with editwhenunlocked; on a locked
    // one that flag is not asked for.
    if (!patcherComponent->getLocked() && !textfield->textfield()->editwhenunlocked)
        return false;
    // With both settings off, a click on the box does not pull the keyboard focus from the text
    // editor to this component.
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(false);
    textfield->beginEdit(key);
    repaint();
    juce::Desktop::getInstance().getMainMouseSource().hideCursor();
    return true;
}

void BoxComponent::endEdit(bool enter)
{
    if (!isEditing())
        return;
    // The canvas is copied to a local because this component may be gone after textfield->endEdit;
    // from there on only locals may be used.
    PatcherComponent *pc = patcherComponent;
    notify_canhilite(pc->getLocked());
    // The focus is asked for before the edit ends, with the canvas's children counted in, as the
    // editor may hold it. Focus is handed back only if it was here, so an edit that ends because
    // the user went elsewhere does not take it away from there.
    const bool hadFocus = pc->hasKeyboardFocus(true);
    juce::Component::SafePointer<PatcherComponent> canvas(pc);
    textfield->endEdit(enter);  // may free this component: the text makes the box again
    if (canvas && hadFocus)
        canvas->grabCanvasFocus();
}

void BoxComponent::setTextHighlightedRegion(int start, int count)
{
    // The editor's range takes a start and an end, not a length: start 3 with count 4 selects 3 to
    // 7, and a negative count selects through to the end of the text.
    if (TextfieldTextEditor *e = isEditing() ? textfield->getEditor() : nullptr)
        e->setHighlightedRegion({start, count < 0 ? e->getTotalNumChars() : start + count});
}

void BoxComponent::setTextCaretPosition(int index)
{
    if (TextfieldTextEditor *e = isEditing() ? textfield->getEditor() : nullptr)
        e->setCaretPosition(index);
}

void BoxComponent::insertText(const char *text)
{
    TextfieldTextEditor *e = isEditing() ? textfield->getEditor() : nullptr;
    if (!e || !text)
        return;
    e->clear();
    e->setCaretPosition(0);
    e->insertTextAtCaret(juce::String::fromUTF8(text));
    e->setCaretPosition(e->getTotalNumChars());
    // The change is reported by a direct call, so the text field has dealt with the new text
    // before this method returns.
    textfield->textEditorTextChanged(*e);
}

bool BoxComponent::keyPressedFilter(juce::KeyPress &key)
{
    void *receiver = nullptr;
    method m = objectMethod(box, "keyfilter", &receiver);
    // An object without a key filter, or a box on a canvas without a view, lets the key through
    // unchanged.
    if (!m || !patcherComponent->view)
        return true;
    long code = zov_keycode_from_juce_keycode(key.getKeyCode());
    long mods = zov_modifiers_from_juce_keypress(key, false);
    long character = zov_character_from_juce_keypress(key);
    const long result = callable<KeyFilterFn>(m)(receiver, patcherComponent->view, &code, &mods, &character);
    // The filter gets the code, modifiers and character by address and may rewrite them. The key
    // is rebuilt from the three values whatever the answer, and a result of 0 makes this return
    // false.
    key = juce::KeyPress(juce_keycode_from_zov_keycode(code), juce_modifiers_from_zov_modifiers(mods),
                         juce_textcharacter_from_zov_character(character));
    return result != 0;
}

void BoxComponent::textfieldComponentMouseDownOnCharacter(int index, juce::juce_wchar character,
                                                          const juce::String &word)
{
    void *receiver = nullptr;
    // The UTF-8 pointer belongs to the word, so it is good only for as long as that string lives
    // and the object must copy what it wants to keep.
    if (method m = objectMethod(box, "mousedownonchar", &receiver))
        callable<CharFn>(m)(receiver, index, static_cast<long>(character), word.toRawUTF8());
}

void BoxComponent::textfieldComponentNotifyTextChanged(const char *text)
{
    t_object *view = patcherComponent->view;
    BoxRead read(box, boxRegion);
    if (!read || !textfield)
        return;
    if (zgetfn(box, gensym("settext")))
        object_method(box, gensym("settext"), text);
    t_textfield *tf = textfield->textfield();
    if (tf->editwhenunlocked && view) {
        const bool autoFit = preferenceOn("autofixwidth", true) && tf->autofixwidth;
        t_rect r{};
        jbox_get_rect_for_view(box, view, &r);
        double width = r.width, height = r.height, minWidth = 0, minHeight = 0;
        long lines = 0;
        if (autoFit) {
            const t_rect visible = patcherComponent->visibleCanvasRect();
            // The layout width is limited to 600 and to 5 units short of the visible right edge:
            // for a box at x 100 with the view ending at 500 it is min(600, 395) = 395.
            width = std::min(600.0, visible.x + visible.width - r.x - 5.0);
        }
        object_method(textfield->field, gensym("getlayoutinfo"), reinterpret_cast<void *>(1L), &width, &height, &lines,
                      &minWidth, &minHeight);
        // A box narrower than its minimum is widened first and the layout is asked for again,
        // because the height depends on the width at which the text wraps.
        if (r.width < minWidth) {
            r.width = width = minWidth;
            object_method(textfield->field, gensym("getlayoutinfo"), reinterpret_cast<void *>(1L), &width, &height, &lines,
                          &minWidth, &minHeight);
        }
        // The width only grows here, whereas the height below is set each time and so also shrinks
        // when lines are removed.
        if (width > r.width)
            r.width = width + 3;
        r.height = std::max(height, minHeight);
        jbox_set_rect_for_view(box, view, &r);
    }
    updateComponentBounds();
}

void BoxComponent::textfieldComponentNotifyTextChangedFromMenuCommand()
{
    void *receiver = nullptr;
    if (method m = objectMethod(box, "textchangedfrommenu", &receiver))
        callable<ObjectFn>(m)(receiver);
}

} // namespace zov::view

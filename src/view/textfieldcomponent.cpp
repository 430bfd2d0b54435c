/*
 * Shows a box's text field on the canvas and runs the editing of its text in place. Without an
 * editor, paint lets the field draw itself; beginEdit lays a child text editor over it, and
 * endEdit takes that down and enters the text through the patcher's controller or the box's own
 * "enter" method. In between, textEditorTextChanged passes changes to the box component and uses
 * reportedText to report the same text only once. Calls out of this class can end the edit or
 * remove the component, so the editor and the completion window are tested again after some of
 * them.
 */
#include "view/textfieldcomponent.h"

#include <algorithm>
#include <cstring>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "editing/controller.h"
#include "graphics/jfont.h"
#include "graphics/jgraphics.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/autocompletion.h"
#include "view/boxcomponent.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/textfieldeditor.h"
#include "view/viewpreferences.h"

namespace zov::view {

namespace {

/* The text field's justification flags are the toolkit's: right 2, centred 4, bottom 16,
   vertically centred 32; left and top are the defaults. */
juce::Justification editorJustification(int flags)
{
    // Right wins over centred and bottom over vertically centred when both bits are set. Flags 36,
    // which is 4 + 32, centre the text both ways.
    int j = (flags & 2) ? juce::Justification::right : (flags & 4) ? juce::Justification::horizontallyCentred
                                                                   : juce::Justification::left;
    j |= (flags & 16) ? juce::Justification::bottom : (flags & 32) ? juce::Justification::verticallyCentred
                                                                   : juce::Justification::top;
    return juce::Justification(j);
}

} // namespace

TextfieldComponent::TextfieldComponent(BoxComponent *owner, t_object *field)
    : ZoomableComponent(owner->getZoomController()), field(field), owner(owner)
{
    editWhenUnlocked = textfield()->editwhenunlocked != 0;
    updateMouseInterception();
    setMouseCursor(juce::MouseCursor::IBeamCursor);
}

TextfieldComponent::~TextfieldComponent()
{
    // The completion window was given a plain pointer to the editor, so it goes first. The editor
    // is a child but belongs to its unique pointer: it must be gone before deleteAllChildren,
    // which would delete it a second time.
    completion.reset();
    if (editor)
        editor->removeListener(this);
    editor.reset();
    deleteAllChildren();
}

void TextfieldComponent::updateMouseInterception()
{
    // Otherwise clicks pass through to what lies beneath. The answer depends on the editing state,
    // so this has to run again whenever an edit begins or ends.
    const bool takes = isEditing() || (owner->patcherComponent->getLocked() && textfield()->editonclick);
    setInterceptsMouseClicks(takes, takes);
}

void TextfieldComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    // Relative to the box component's own canvas rectangle, whose corner is the margin out.
    const t_rect r = owner->boxRect();
    double l = 0, t = 0, rr = 0, b = 0;
    textfield_get_textmargins(field, &l, &t, &rr, &b);
    x = r.x + l;
    y = r.y + t;
    // Margins wider than the box give 0 instead of a negative size: width 100 with margins 3 and 5
    // leaves 92, width 6 leaves 0.
    w = std::max(0.0, r.width - l - rr);
    h = std::max(0.0, r.height - t - b);
}

void TextfieldComponent::paint(juce::Graphics &g, const juce::AffineTransform &t)
{
    t_object *view = owner->patcherComponent->view;
    BoxRead read(owner->box, owner->boxRegion);
    if (isEditing() || !view || !read || !textfield()->visible)
        return;
    // The field draws into whatever context the view holds, so ours is lent to it for this one
    // call. The former one goes back before ours is destroyed, or the view would keep a dead
    // context.
    t_jgraphics *previous = patcherview_get_jgraphics(view);
    t_jgraphics *jg = jgraphics_create_internal(g, t, getWidth(), getHeight());
    patcherview_set_jgraphics(view, jg);
    object_method(field, gensym("paint"), view);
    patcherview_set_jgraphics(view, previous);
    jgraphics_destroy(jg);
}

void TextfieldComponent::resized()
{
    if (!editor)
        return;
    placeEditor();
    initTextEditorFont();
}

void TextfieldComponent::somethingChanged()
{
    if (!editor)
        return;
    initTextEditorParams();
    placeEditor();
    initTextEditorFont();
    updateTextEditorText(false);
}

void TextfieldComponent::placeEditor() { editor->setBounds(getLocalBounds()); }

/* ---- the editor ---- */

void TextfieldComponent::createEditor()
{
    editor = std::make_unique<TextfieldTextEditor>(owner, this);
    editor->setIndents(0, 0);
    editor->setBorder({});
    addAndMakeVisible(editor.get());
    editor->addListener(this);
    initTextEditorParams();
    placeEditor();
    initTextEditorFont();
    updateTextEditorText(true);
}

void TextfieldComponent::createCompletion()
{
    t_object *completionObject = jbox_get_autocompletion(owner->box);
    if (!completionObject)
        return;
    double l = 0, t = 0, r = 0, b = 0;
    textfield_get_textmargins(field, &l, &t, &r, &b);
    // Needs the editor that createEditor has just made. The bottom margin is scaled from canvas
    // units to the zoomed size: 3 at zoom 1.5 is 4.5.
    completion = std::make_unique<AutoCompletionComponent>(owner, editor.get(), completionObject,
                                                           b * owner->patcherComponent->getZoomFactor());
    // The window's own replacements are reported at once, as typing is.
    completion->onTextReplaced = [this] {
        if (editor)
            textEditorTextChanged(*editor);
    };
}

void TextfieldComponent::initTextEditorParams()
{
    const t_textfield *tf = textfield();
    editor->setPopupMenuEnabled(false);
    editor->setReadOnly(tf->readonly != 0);
    editor->setMultiLine(true, tf->wordwrap != 0);
    editor->setReturnKeyStartsNewLine(true);
    editor->setTabKeyUsedAsCharacter(true);
    editor->setScrollbarsShown(false);
    editor->setScrollToShowCursor(tf->autoscroll != 0);
    editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);
    editor->setJustification(editorJustification(tf->justification));
}

void TextfieldComponent::initTextEditorFont()
{
    // Kept because restyling the whole text may disturb them. The caret is restored before the
    // selection, since setting the caret clears a selection.
    const int caret = editor->getCaretPosition();
    const juce::Range<int> highlight = editor->getHighlightedRegion();
    t_object *box = owner->box;
    t_symbol *name = jbox_get_fontname(box);
    const int face = reinterpret_cast<t_jbox *>(box)->b_fontface;
    int style = juce::Font::plain;
    if (face == 1 || face == 3)
        style |= juce::Font::bold;
    if (face == 2 || face == 3)
        style |= juce::Font::italic;
    // The zoom is part of the height, so resized has to come here again: size 12 at zoom 1.5 and
    // font scale 1 gives 18.
    const double height = owner->patcherComponent->getZoomFactor() * jbox_get_fontsize(box) * jgraphics_getfontscale();
    const juce::Font font(name && *name->s_name ? name->s_name : "Courier", static_cast<float>(height), style);
    editor->setFont(font);
    editor->applyFontToAllText(font);
    initTextEditorColors();
    editor->setCaretPosition(caret);
    if (!highlight.isEmpty())
        editor->setHighlightedRegion(highlight);
}

/* The box's own "textcolor", the colour its text is painted in (an object box's comes from its
   style): the field's own colour stays black and would vanish on a dark box. */
void TextfieldComponent::initTextEditorColors()
{
    t_jrgba c{0, 0, 0, 1};
    double owned[4];
    if (object_attr_getdouble_array(owner->box, gensym("textcolor"), 4, owned) == 4)
        c = {owned[0], owned[1], owned[2], owned[3]};
    else
        textfield_get_textcolor(field, &c);
    const juce::Colour text(static_cast<juce::uint8>(c.red * 255), static_cast<juce::uint8>(c.green * 255),
                            static_cast<juce::uint8>(c.blue * 255), static_cast<juce::uint8>(c.alpha * 255));
    // Setting the colour affects text inserted later; the text already there needs the call after
    // it.
    editor->setColour(juce::TextEditor::textColourId, text);
    editor->applyColourToAllText(text);
    editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentWhite);
    editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    editor->setColour(juce::TextEditor::highlightedTextColourId, text);
    editor->setColour(juce::CaretComponent::caretColourId, text);
    juce::Colour highlight = juce::Colours::lightblue;
    // Light text, brightness above 0.6, takes the box selection colour as its background and
    // darker text the editing colour.
    jcolor_getjucecolor(gensym(text.getBrightness() > 0.6f ? "patcher_box_selection" : "text_editingcolor"), highlight);
    editor->setColour(juce::TextEditor::highlightColourId, highlight);
}

void TextfieldComponent::updateTextEditorText(bool forView)
{
    t_object *view = forView ? owner->patcherComponent->view : nullptr;
    const char *text = static_cast<const char *>(object_method(field, gensym("getptr_forview"), view));
    const juce::String now = juce::String::fromUTF8(text ? text : "");
    // An equal text is left alone, so the caret and selection stay put. A new one is set without a
    // notification and noted as reported, so it does not pass for typing.
    if (now != editor->getText()) {
        editor->setText(now, false);
        reportedText = now;
    }
}

/* ---- beginning and ending ---- */

void TextfieldComponent::beginEdit(const juce::KeyPress *key)
{
    if (editor) {
        editor->grabKeyboardFocus();
        return;
    }
    PatcherComponent *canvas = owner->patcherComponent;
    const bool selectAll = textfield()->selectallonedit != 0;
    createEditor();
    createCompletion();
    reportedText = editor->getText();
    if (selectAll)
        editor->selectAll();
    editor->setCaretVisible(true);
    updateMouseInterception();
    editor->grabKeyboardFocus();
    // Cleared before the opening key is passed on, so that a change made by that key counts as an
    // edit.
    textChanged = false;
    juce::Component::SafePointer<TextfieldComponent> self(this);
    if (key && key->getKeyCode() != juce::KeyPress::returnKey)
        editor->keyPressed(*key);
    // The key may have ended the edit or removed this component.
    if (!self || !editor)
        return;
    object_method(field, gensym("seteditview"), canvas->view);
    // The canvas knows one edit box at a time, so the former one finishes before this one is
    // recorded.
    if (BoxComponent *previous = canvas->getCurrentEditBox(); previous && previous != owner)
        previous->endEdit();
    canvas->setCurrentEditBox(owner);
}

void TextfieldComponent::endEdit(bool enter)
{
    if (!editor)
        return;
    PatcherComponent *canvas = owner->patcherComponent;
    t_object *view = canvas->view;
    t_object *box = owner->box;
    if (completion) {
        // The window's text, when it has one, is what the edit enters.
        if (const juce::String actual = completion->getActualText(); actual.isNotEmpty())
            editor->setText(actual, false);
        completion.reset();
    }
    // Without the listener the dying editor cannot report back, and once it is null a nested
    // endEdit returns at once. The mouse and repaint calls below need it gone to see that editing
    // is over.
    editor->removeListener(this);
    editor.reset();
    if (canvas->getCurrentEditBox() == owner)
        canvas->setCurrentEditBox(nullptr);
    object_method(field, gensym("seteditview"), nullptr);
    updateMouseInterception();
    repaint();
    if (!enter)
        return;
    // An edit that changed nothing only notifies the box, if it has such a method, and opens no
    // transaction.
    if (!textChanged) {
        if (method m = zgetfn(box, gensym("entertext")))
            m(box);
        return;
    }
    textChanged = false;
    long fixWidth = 0;
    if (!canvas->getLocked()) {
        fixWidth = preferenceOn("autofixwidth", true) && textfield()->autofixwidth;
        // Option inverts the outcome of preference and field: with both on, holding it gives 0;
        // with either off, it gives 1. In a locked patcher the width is never fitted.
        if (optionHeld(juce::ModifierKeys::getCurrentModifiersRealtime()))
            fixWidth = !fixWidth;
    }
    // The controller may make the box again from its text: nothing of this component is read
    // after it.
    if (editWhenUnlocked) {
        if (t_object *controller = editingControllerOf(canvas->patcher)) {
            // One step: fitting the width would otherwise be a step of its own before it.
            t_atom a = zov::objectAtom(box);
            jpatchercontroller_setpatcherview(controller, view);
            jpatchercontroller_begintransaction_localized(controller, gensym("typing"));
            jpatchercontroller_entertext(controller, &a, fixWidth, nullptr);
            jpatchercontroller_endtransaction(controller);
            jpatchercontroller_setpatcherview(controller, nullptr);
        }
    } else if (method m = zgetfn(box, gensym("enter"))) {
        // Fields not edited while unlocked have no controller step; the box takes the text itself.
        m(box);
    }
    if (view)
        object_method(view, gensym("updatefind"));
}

/* ---- the mouse ---- */

void TextfieldComponent::mouseDown(const juce::MouseEvent &e)
{
    // The click that opens the edit is also passed on to the new editor, so it places the caret
    // there.
    if (!editor && textfield()->editonclick) {
        beginEdit(nullptr);
        startedByClick = true;
    }
    if (editor)
        editor->mouseDown(e.getEventRelativeTo(editor.get()));
}

void TextfieldComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (editor)
        editor->mouseDrag(e.getEventRelativeTo(editor.get()));
}

void TextfieldComponent::mouseUp(const juce::MouseEvent &e)
{
    if (!editor)
        return;
    editor->mouseUp(e.getEventRelativeTo(editor.get()));
    // The forwarded press has cleared the selection beginEdit made, so it is made again on
    // release. A drag is left out, which keeps the range the user marked, and later clicks just
    // place the caret.
    if (editor && textfield()->selectallonedit && startedByClick && e.mouseWasClicked()) {
        editor->setCaretPosition(editor->getTotalNumChars());
        editor->selectAll();
        editor->setCaretVisible(true);
    }
    startedByClick = false;
}

/* ---- changes ---- */

void TextfieldComponent::textEditorTextChanged(juce::TextEditor &e)
{
    if (&e != editor.get())
        return;
    const juce::String now = e.getText();
    // The completion window calls this directly and the editor may report the same text again; the
    // second call stops here. The text is noted before anything is called, so nested calls stop
    // too.
    if (now == reportedText)
        return;
    reportedText = now;
    juce::Desktop::getInstance().getMainMouseSource().hideCursor();
    if (!textChanged) {
        if (editWhenUnlocked)
            if (t_object *controller = editingControllerOf(owner->patcherComponent->patcher)) {
                t_atom a = zov::objectAtom(owner->box);
                // Sent once per edit, at its first change, and not when the editor merely opens.
                jpatchercontroller_beginentertext(controller, &a);
            }
        textChanged = true;
    }
    // The text just typed is published for the length of the notice.
    t_symbol *inserted = gensym("textfield_inserted");
    // Zero-filled and one longer than the limit, so it always ends in a zero; longer input is cut.
    // The symbol points into this stack buffer, so it must be cleared before the method returns.
    juce::juce_wchar buffer[TextfieldTextEditor::kInsertedMax + 1] = {};
    const juce::String typed = editor->takeTextInserted();
    for (int i = 0; i < typed.length() && i < TextfieldTextEditor::kInsertedMax; ++i)
        buffer[i] = typed[i];
    inserted->s_thing = reinterpret_cast<t_object *>(buffer);
    owner->textfieldComponentNotifyTextChanged(now.toRawUTF8());
    inserted->s_thing = nullptr;
    if (completion) {
        completion->editorTextChanged();
        // The window may have closed during the call before.
        if (completion)
            completion->notifyTextChanged();
    }
}

void TextfieldComponent::textEditorReturnKeyPressed(juce::TextEditor &) { owner->endEdit(); }
void TextfieldComponent::reportTextCut() { owner->textfieldComponentNotifyTextChangedFromMenuCommand(); }
void TextfieldComponent::reportTextPasted() { owner->textfieldComponentNotifyTextChangedFromMenuCommand(); }

} // namespace zov::view

/* Typing into boxes: Return on a selected object box opens its text, what is typed makes the
   box again as one "typing" step with the box selected after, an unchanged edit enters
   nothing, the box's key filter rewrites or swallows keys, a click on an edit-on-click field
   selects its text, the box's width follows the text up to the visible edge, a click away
   enters the text, and the text and caret show in the box's text colour. */
#include "textediting.h"

#include <cstdlib>
#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "box/boxaccessors.h"
#include "data/dictionary.h"
#include "editing/controller.h"
#include "kernel/atomarray.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherboxes.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchertest.h"
#include "toolkit/textfield.h"
#include "view/keycodes.h"
#include "view/patcherview.h"
#include "view/textfieldcomponent.h"
#include "waiting.h"

using namespace zovtest;
using juce::KeyPress;
using zov::view::BoxComponent;

namespace {

struct FilterLog {
    long entered = 0;
    long entertext = 0;
};
FilterLog g_log;

/* Swallows 'x'; turns 'b' into 'c'. */
long keyfilter(t_object *, t_object *, long *code, long *, long *character)
{
    if (*character == 'x')
        return 0;
    if (*character == 'b') {
        *code = 'c';
        *character = 'c';
    }
    return 1;
}

void enter(t_object *) { ++g_log.entered; }

class TextEdit : public TextEditing {
protected:
    static void SetUpTestSuite()
    {
        TextEditing::SetUpTestSuite();
        t_class *c = class_findbyname(gensym("box"), gensym(kTextBox));
        class_addmethod(c, zov::asMethod(&keyfilter), "keyfilter", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&enter), "enter", ATOM_NOTCALLABLE, 0);
    }
    void SetUp() override
    {
        TextEditing::SetUp();
        g_log = {};
    }
    t_jbox *lockedTextBox()
    {
        t_jbox *b = makeAt(kTextBox, 40, 40, 120, 22);
        patcherview_set_locked(view, 1);
        return b;
    }
    t_jbox *boxNamed(const char *id) { return reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, gensym(id))); }

    /* A click of the left button at a canvas point, through the window's peer. */
    void click(double cx, double cy)
    {
        int px = 0, py = 0;
        canvas()->canvasToComponentPosition(canvas(), cx, cy, px, py);
        clock += 1000; // never a double click
        for (const juce::ModifierKeys mods : {juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                              juce::ModifierKeys()}) {
            juce::ModifierKeys::currentModifiers = mods;
            canvas()->getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse,
                                                  {static_cast<float>(px), static_cast<float>(py)}, mods,
                                                  juce::MouseInputSource::defaultPressure,
                                                  juce::MouseInputSource::defaultOrientation, clock += 50);
        }
    }

    /* The non-empty box texts of the patcher as it would be saved. */
    std::multiset<std::string> savedTexts() const
    {
        std::multiset<std::string> texts;
        t_dictionary *outer = dictionary_new();
        jpatcher_appendtodictionary(patcher, outer);
        t_atomarray *boxes = nullptr;
        dictionary_getatomarray(zovtest::innerOf(outer), gensym("boxes"), reinterpret_cast<t_object **>(&boxes));
        long count = 0;
        t_atom *entries = nullptr;
        if (boxes)
            atomarray_getatoms(boxes, &count, &entries);
        for (long i = 0; i < count; ++i) {
            t_object *box = nullptr;
            const char *text = nullptr;
            dictionary_getdictionary(static_cast<t_dictionary *>(atom_getobj(entries + i)), gensym("box"), &box);
            if (box && dictionary_getstring(reinterpret_cast<t_dictionary *>(box), gensym("text"), &text) == ZOV_ERR_NONE &&
                text && *text)
                texts.insert(text);
        }
        object_free(outer);
        return texts;
    }

    juce::int64 clock = juce::Time::currentTimeMillis();
};

/* The pixels of an image within 48 of a colour in every channel. */
int pixelsNear(const juce::Image &image, juce::Colour c)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            const juce::Colour p = image.getPixelAt(x, y);
            n += std::abs(p.getRed() - c.getRed()) < 48 && std::abs(p.getGreen() - c.getGreen()) < 48 &&
                 std::abs(p.getBlue() - c.getBlue()) < 48;
        }
    return n;
}

juce::CaretComponent *caretIn(juce::Component *c)
{
    for (juce::Component *child : c->getChildren()) {
        if (auto *caret = dynamic_cast<juce::CaretComponent *>(child))
            return caret;
        if (juce::CaretComponent *caret = caretIn(child))
            return caret;
    }
    return nullptr;
}

TEST_F(TextEdit, ReturnOpensTheBoxAndTypingIsOneStepThatUndoes)
{
    t_jbox *b = objectBox(kTypedObject, 40, 40);
    canvas()->getSelectedBoxes().selectOnly(component(b));
    EXPECT_TRUE(press(KeyPress(KeyPress::returnKey)));
    ASSERT_NE(editor(b), nullptr);
    // Return starts the edit without typing itself.
    EXPECT_EQ(editor(b)->getText(), juce::String(kTypedObject));
    EXPECT_EQ(canvas()->getSelectedBoxes().getNumSelected(), 0);
    EXPECT_EQ(canvas()->getCurrentEditBox(), component(b));
    editor(b)->moveCaretToEnd();
    type(b, " 5");
    // The object's text follows each key, before the edit ends.
    EXPECT_EQ(textOf(b), std::string(kTypedObject) + " 5");
    editor(b)->keyPressed(KeyPress(KeyPress::returnKey));

    t_jbox *again = boxNamed("obj-1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(textOf(again), std::string(kTypedObject) + " 5");
    EXPECT_EQ(editor(again), nullptr);
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    EXPECT_EQ(undoName(), "typing");
    ASSERT_EQ(canvas()->getSelectedBoxes().getNumSelected(), 1);
    EXPECT_EQ(canvas()->getSelectedBoxes().getSelectedItem(0), component(again));

    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(textOf(boxNamed("obj-1")), kTypedObject);
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
}

/* Leaving a box being typed into by a click elsewhere enters its text as Return would: the
   patcher saves the text and the object made from it, whether the click lands on the empty
   canvas, on another box or on the edited box's own edge (which the text makes again: that
   press is dropped). A key that reaches the canvas meanwhile changes nothing. */
TEST_F(TextEdit, AClickAwayEntersTheTypedTextAsReturnWould)
{
    struct Case {
        const char *where;
        double x, y;
    };
    for (const Case &c : {Case{"the empty canvas", 300, 120}, Case{"another box", 270, 210},
                          Case{"the edited box's edge", 61, 70}}) {
        SCOPED_TRACE(c.where);
        makeAt(kPlainBox, 250, 200);
        auto *b = reinterpret_cast<t_jbox *>(patcherview_newobjectbox(view, 60, 60));
        ASSERT_NE(b, nullptr);
        type(b, std::string(kTypedObject) + " 5");
        press(KeyPress(KeyPress::deleteKey));
        ASSERT_NE(editor(b), nullptr) << "the edit goes on";
        click(c.x, c.y);
        EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
        EXPECT_FALSE(canvas()->mouseIsDown);
        EXPECT_EQ(savedTexts(), std::multiset<std::string>{std::string(kTypedObject) + " 5"});
        EXPECT_EQ(undoName(), "typing");
        EXPECT_EQ(linklist_getsize(patcher->boxes), 2);
        t_object *made = nullptr;
        for (auto *o = jpatcher_get_firstobject(patcher); o; o = jbox_get_nextobject(o))
            if (object_classname(jbox_get_object(o)) == gensym(kTypedObject))
                made = o;
        EXPECT_NE(made, nullptr) << "the object is made from the text";
        TearDown();
        SetUp();
    }
}

/* Text typed into an object box is drawn in the box's own text colour, as the box shows it
   when not edited (not black on its dark body), and so is the caret. */
TEST_F(TextEdit, TypedTextAndItsCaretShowInTheBoxsTextColour)
{
    t_jbox *b = objectBox(kTypedObject, 40, 40);
    double tc[4] = {0, 0, 0, 1};
    ASSERT_EQ(object_attr_getdouble_array(&b->b_ob, gensym("textcolor"), 4, tc), 4);
    const juce::Colour text = juce::Colour::fromFloatRGBA(static_cast<float>(tc[0]), static_cast<float>(tc[1]),
                                                          static_cast<float>(tc[2]), 1.0f);
    BoxComponent *c = component(b);
    const int shown = pixelsNear(c->createComponentSnapshot(c->getLocalBounds()), text);
    ASSERT_GT(shown, 20) << "the box shows its text in its text colour";

    ASSERT_TRUE(c->beginEdit());
    editor(b)->moveCaretToEnd();
    const int typed = pixelsNear(c->createComponentSnapshot(c->getLocalBounds()), text);
    EXPECT_GT(typed, shown / 2) << "the edited text in the same colour";

    // The caret shows while the editor has the keyboard focus, and blinks.
    juce::CaretComponent *caret = caretIn(editor(b));
    ASSERT_NE(caret, nullptr);
    ASSERT_TRUE(zovtest::eventually([&] {
        canvas()->getPeer()->grabFocus();
        if (!editor(b)->hasKeyboardFocus(false))
            editor(b)->grabKeyboardFocus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        return editor(b)->hasKeyboardFocus(false) && caret->isVisible();
    })) << "no caret";
    const juce::Rectangle<int> at = c->getLocalArea(caret->getParentComponent(), caret->getBounds());
    ASSERT_FALSE(at.isEmpty());
    const juce::Image picture = c->createComponentSnapshot(at);
    EXPECT_EQ(pixelsNear(picture, text), picture.getWidth() * picture.getHeight()) << "the caret in the text colour";
    editor(b)->keyPressed(KeyPress(KeyPress::returnKey));
}

TEST_F(TextEdit, AnUnchangedEditEntersNothing)
{
    t_jbox *b = objectBox(kTypedObject, 40, 40);
    canvas()->getSelectedBoxes().selectOnly(component(b));
    press(KeyPress(KeyPress::returnKey));
    ASSERT_NE(editor(b), nullptr);
    editor(b)->keyPressed(KeyPress(KeyPress::returnKey));
    EXPECT_EQ(editor(b), nullptr);
    EXPECT_EQ(boxNamed("obj-1"), b);
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
}

TEST_F(TextEdit, WhichKeysOpenTheSelectedBox)
{
    struct Case {
        const char *what;
        KeyPress key;
        bool withCord;
        bool opens;
    };
    const Case cases[] = {
        {"Return", KeyPress(KeyPress::returnKey), false, true},
        {"a letter (typing does not edit by default)", KeyPress('a', 0, 'a'), false, false},
        {"Escape", KeyPress(KeyPress::escapeKey), false, false},
        {"Command-Return", KeyPress(KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0), false, false},
        {"Option-Return", KeyPress(KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), false, false},
        {"Return with a cord selected too", KeyPress(KeyPress::returnKey), true, false},
    };
    t_jbox *a = objectBox(std::string(kTypedObject) + " 1", 40, 40, "obj-a");
    t_jbox *b = objectBox(kTypedObject, 40, 140, "obj-b");
    ASSERT_EQ(jpatcher_connectobj(patcher, &a->b_ob, 0, &b->b_ob, 0, 0, 0, 0), ZOV_ERR_NONE);
    ASSERT_EQ(canvas()->getLineComponents().size(), 1u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        canvas()->getSelectedBoxes().selectOnly(component(a));
        canvas()->getSelectedLines().deselectAll();
        if (c.withCord)
            canvas()->getSelectedLines().addToSelection(reinterpret_cast<zov::view::SelectableComponent *>(
                canvas()->getLineComponents()[0]));
        press(c.key);
        EXPECT_EQ(editor(a) != nullptr, c.opens);
        canvas()->endTextEditing();
    }
}

TEST_F(TextEdit, TheKeyFilterRewritesAndSwallowsKeys)
{
    t_jbox *b = lockedTextBox();
    ASSERT_TRUE(component(b)->beginEdit());
    editor(b)->setText("", false);
    type(b, "axb");
    EXPECT_EQ(editor(b)->getText(), "ac");
    component(b)->endEdit();
    // A field that is not the box's own text is handed back to the object ("enter").
    EXPECT_EQ(g_log.entered, 1);
    EXPECT_EQ(editor(b), nullptr);
}

TEST_F(TextEdit, ShiftReturnEndsAnObjectBoxEditAndLeavesItSelected)
{
    t_jbox *b = objectBox(kTypedObject, 40, 40);
    canvas()->getSelectedBoxes().selectOnly(component(b));
    press(KeyPress(KeyPress::returnKey));
    editor(b)->moveCaretToEnd();
    type(b, " 2");
    editor(b)->keyPressed(KeyPress(KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    t_jbox *again = boxNamed("obj-1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(editor(again), nullptr);
    EXPECT_EQ(textOf(again), std::string(kTypedObject) + " 2");
    EXPECT_EQ(canvas()->getSelectedBoxes().getNumSelected(), 1);
}

TEST_F(TextEdit, ReturnTypesANewLineWhereTheFieldWantsIt)
{
    t_jbox *b = lockedTextBox();
    textfield_set_wantsreturn(b->b_textfield, 1);
    ASSERT_TRUE(component(b)->beginEdit());
    editor(b)->setText("", false);
    type(b, "a");
    editor(b)->keyPressed(KeyPress(KeyPress::returnKey));
    ASSERT_NE(editor(b), nullptr);
    EXPECT_EQ(editor(b)->getText(), "a\n");
    // Shift inverts it outside object boxes: the edit ends.
    editor(b)->keyPressed(KeyPress(KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ(editor(b), nullptr);
    EXPECT_EQ(g_log.entered, 1);
}

TEST_F(TextEdit, TabEndsAnEditUnlessTheFieldWantsIt)
{
    t_jbox *b = lockedTextBox();
    ASSERT_TRUE(component(b)->beginEdit());
    editor(b)->keyPressed(KeyPress(KeyPress::tabKey));
    EXPECT_EQ(editor(b), nullptr);
    textfield_set_wantstab(b->b_textfield, 1);
    ASSERT_TRUE(component(b)->beginEdit());
    editor(b)->setText("", false);
    editor(b)->keyPressed(KeyPress(KeyPress::tabKey, 0, '\t'));
    ASSERT_NE(editor(b), nullptr);
    EXPECT_EQ(editor(b)->getText(), "\t");
}

TEST_F(TextEdit, AnEditBeginsInAnUnlockedViewOnlyForTheBoxsOwnText)
{
    t_jbox *b = makeAt(kTextBox, 40, 40, 120, 22);
    EXPECT_FALSE(component(b)->beginEdit());
    EXPECT_EQ(editor(b), nullptr);
    t_jbox *o = objectBox(kTypedObject, 40, 100);
    EXPECT_TRUE(component(o)->beginEdit());
    // A second edit ends the first: one box edits at a time.
    t_jbox *p = objectBox(kTypedObject, 40, 160, "obj-2");
    EXPECT_TRUE(component(p)->beginEdit());
    EXPECT_EQ(editor(o), nullptr);
    EXPECT_EQ(canvas()->getCurrentEditBox(), component(p));
}

/* The width proposed to the layout: min(600, visible right - x - 5), never under one em. */
TEST_F(TextEdit, TheBoxWidthFollowsTheTextUpToTheVisibleEdge)
{
    struct Case {
        double x;
        const char *text;
        double maxRight; /* the box's right edge stays at or left of this, -1: no bound */
    };
    const t_rect visible = canvas()->visibleCanvasRect();
    const double right = visible.x + visible.width;
    const std::string longText(200, 'w');
    const Case cases[] = {
        {20, "short", -1},
        {20, longText.c_str(), right},
        {right - 30, longText.c_str(), -1},
        {right + 50, "abc", -1},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        const std::string id = "fit-" + std::to_string(n++);
        t_jbox *b = objectBox(kTypedObject, c.x, 40, id.c_str());
        ASSERT_TRUE(component(b)->beginEdit());
        editor(b)->setText("", false);
        type(b, c.text);
        t_rect r{};
        jbox_get_rect_for_view(&b->b_ob, view, &r);
        const t_textfield *tf = reinterpret_cast<t_textfield *>(b->b_textfield);
        EXPECT_GE(r.width, tf->emwidth);
        EXPECT_GT(r.height, 0);
        EXPECT_LE(r.width, 600 + 3 + tf->textmargins[0] + tf->textmargins[2]);
        if (c.maxRight >= 0) {
            EXPECT_LE(r.x + r.width, c.maxRight + 3);
        }
        component(b)->endEdit(false);
    }
}

TEST_F(TextEdit, AClickOnAnEditOnClickFieldSelectsItsTextUnlessItDragged)
{
    t_jbox *b = lockedTextBox();
    textfield_set_editonclick(b->b_textfield, 1);
    textfield_set_selectallonedit(b->b_textfield, 1);
    object_method(b->b_textfield, gensym("settext"), "hello there");
    component(b)->notify_locked(true);
    zov::view::TextfieldComponent *field = component(b)->getTextfield();
    juce::Point<float> at = field->getLocalBounds().getCentre().toFloat();
    auto event = [&](juce::Point<float> p, juce::ModifierKeys mods, int clicks, bool dragged) {
        const juce::Time now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0, 0, 0, 0, field,
                                field, now, at, now, clicks, dragged);
    };
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    field->mouseDown(event(at, left, 1, false));
    ASSERT_NE(editor(b), nullptr);
    field->mouseUp(event(at, {}, 1, false));
    EXPECT_EQ(editor(b)->getHighlightedRegion(), juce::Range<int>(0, 11));

    component(b)->endEdit();
    field->mouseDown(event(at, left, 1, false));
    field->mouseDrag(event(at.translated(4, 0), left, 1, true));
    field->mouseUp(event(at.translated(4, 0), {}, 1, true));
    ASSERT_NE(editor(b), nullptr);
    EXPECT_LT(editor(b)->getHighlightedRegion().getLength(), 11);
}

TEST_F(TextEdit, TheViewsUndoEntersTheTextFirst)
{
    t_jbox *b = objectBox(kTypedObject, 40, 40);
    ASSERT_TRUE(component(b)->beginEdit());
    editor(b)->moveCaretToEnd();
    type(b, " 7");
    // The view's "undo" (Z2's key equivalent ends here) enters the typing, then undoes it.
    object_method(view, gensym("undo"));
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    EXPECT_EQ(textOf(boxNamed("obj-1")), kTypedObject);
    EXPECT_EQ(jpatchercontroller_canredo(controller()), 1);
}

/* Undo and redo keys typed into a box's editor, as its window delivers a key: the editor, then
   each component above it, and a key none of them used reaches the window's Edit menu, whose
   Undo and Redo send the view "undo" and "redo" when the view enables them. */
void typeThroughWindow(t_object *view, juce::Component *focused, const KeyPress &key)
{
    for (juce::Component *c = focused; c; c = c->getParentComponent()) {
        if (c->keyPressed(key))
            return;
    }
    const juce::ModifierKeys mods = key.getModifiers();
    if (!mods.isCommandDown() || key.getKeyCode() != 'Z')
        return;
    // The menu runs an item only when the view enables its command.
    t_symbol *command = gensym(mods.isShiftDown() ? "redo" : "undo");
    long handled = 0;
    if (object_method(view, gensym("updatecommand"), command, &handled))
        object_method(view, command);
}

struct UndoWhileTyping {
    const char *name;
    bool newBox;          // a double click's new box, else a finished box retyped
    const char *typed;
    long boxesAfterUndo;
    const char *textAfterUndo; // of the one box left, when one is
    long redoSteps;       // redo steps back to the edit entered
};

void PrintTo(const UndoWhileTyping &c, std::ostream *out) { *out << c.name; }

class UndoKeyWhileTyping : public TextEdit, public ::testing::WithParamInterface<UndoWhileTyping> {};

/* Undo typed while a box is typed into ends the typing first, as a click away would, and undoes
   it; a box a double click made for this typing goes with it, never left empty. Redo then
   brings back everything that was typed. */
TEST_P(UndoKeyWhileTyping, LeavesNoHalfMadeBoxAndRedoBringsTheTypingBack)
{
    const UndoWhileTyping &c = GetParam();
    t_jbox *b = nullptr;
    if (c.newBox) {
        b = reinterpret_cast<t_jbox *>(patcherview_newobjectbox(view, 60, 60));
    } else {
        b = objectBox(kTypedObject, 40, 40);
        ASSERT_TRUE(component(b)->beginEdit());
        editor(b)->moveCaretToEnd();
    }
    ASSERT_NE(editor(b), nullptr);
    type(b, c.typed);
    const std::string typedText = textOf(b);
    typeThroughWindow(view, editor(b), KeyPress('Z', juce::ModifierKeys::commandModifier, 'z'));

    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    ASSERT_EQ(jpatcher_get_count(patcher), c.boxesAfterUndo);
    if (c.boxesAfterUndo) {
        EXPECT_EQ(textOf(reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher))), c.textAfterUndo);
    }
    for (long i = 0; i < c.redoSteps; ++i)
        object_method(view, gensym("redo"));
    EXPECT_EQ(jpatchercontroller_canredo(controller()), 0);
    ASSERT_EQ(jpatcher_get_count(patcher), 1);
    EXPECT_EQ(textOf(reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher))), typedText);
}

INSTANTIATE_TEST_SUITE_P(
    TextEdit, UndoKeyWhileTyping,
    ::testing::Values(UndoWhileTyping{"TypedNewBox", true, "typedthing b b", 0, "", 2},
                      UndoWhileTyping{"UntypedNewBox", true, "", 0, "", 1},
                      UndoWhileTyping{"RetypedBox", false, " 7", 1, kTypedObject, 1}),
    [](const ::testing::TestParamInfo<UndoWhileTyping> &info) { return std::string(info.param.name); });

TEST_F(TextEdit, ClosingTheViewMidEditEntersTheText)
{
    t_jbox *b = objectBox(kTypedObject, 40, 40);
    ASSERT_TRUE(component(b)->beginEdit());
    editor(b)->moveCaretToEnd();
    type(b, " 3");
    object_free(view);
    view = nullptr;
    EXPECT_EQ(textOf(boxNamed("obj-1")), std::string(kTypedObject) + " 3");
    EXPECT_EQ(undoName(), "typing");
}

TEST_F(TextEdit, TheEditedBoxFreedMidEditLeavesNothingBehind)
{
    t_jbox *b = objectBox(kTypedObject, 40, 40);
    ASSERT_TRUE(component(b)->beginEdit());
    type(b, "zz");
    object_free(&b->b_ob);
    EXPECT_EQ(canvas()->getCurrentEditBox(), nullptr);
    // Keys still arrive; nothing is edited.
    EXPECT_FALSE(press(KeyPress(KeyPress::returnKey)));
}

TEST_F(TextEdit, ANewObjectBoxOpensForTypingAndTypingIntoItIsASecondStep)
{
    t_object *box = patcherview_newobjectbox(view, 0, 0);
    ASSERT_NE(box, nullptr);
    // Both coordinates 0: the centre of what the view shows.
    const t_rect v = canvas()->visibleCanvasRect();
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    EXPECT_NEAR(r.x, v.x + v.width / 2, 0.01);
    EXPECT_NEAR(r.y, v.y + v.height / 2, 0.01);
    auto *b = reinterpret_cast<t_jbox *>(box);
    ASSERT_NE(editor(b), nullptr);
    EXPECT_EQ(editor(b)->getText(), "");
    EXPECT_EQ(undoName(), "insertobject");
    type(b, std::string(kTypedObject) + " 1");
    editor(b)->keyPressed(KeyPress(KeyPress::returnKey));
    EXPECT_EQ(undoName(), "typing");
    t_object *made = jpatcher_get_firstobject(patcher);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(textOf(reinterpret_cast<t_jbox *>(made)), std::string(kTypedObject) + " 1");

    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(textOf(reinterpret_cast<t_jbox *>(jpatcher_get_firstobject(patcher))), "");
    EXPECT_EQ(jpatchercontroller_undo(controller()), 0);
    EXPECT_EQ(jpatcher_get_firstobject(patcher), nullptr);
    EXPECT_EQ(jpatchercontroller_canundo(controller()), 0);
}

TEST_F(TextEdit, TheDoubleClicksNewBoxLandsOnTheGridWhenTheViewSnaps)
{
    double gx = 0, gy = 0;
    ASSERT_EQ(jpatcher_get_gridsize(patcher, &gx, &gy), ZOV_ERR_NONE);
    object_attr_setlong(view, gensym("gridsnap"), 1);
    int px = 0, py = 0;
    canvas()->canvasToComponentPosition(canvas(), 2 * gx + 3, 3 * gy - 2, px, py);
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::Point<float> at(static_cast<float>(px), static_cast<float>(py));
    const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0, 0, 0, 0, canvas(),
                             canvas(), now, at, now, 2, false);
    canvas()->showObjectPalette(e);
    t_object *box = jpatcher_get_firstobject(patcher);
    ASSERT_NE(box, nullptr);
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    EXPECT_DOUBLE_EQ(r.x, 2 * gx);
    EXPECT_DOUBLE_EQ(r.y, 3 * gy);
    EXPECT_EQ(canvas()->getCurrentEditBox(), component(reinterpret_cast<t_jbox *>(box)));
}

} // namespace

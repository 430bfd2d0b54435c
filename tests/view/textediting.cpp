/*
 * Supplies the canvas the text editing suites work on and the helpers that drive it. The suite's
 * set-up starts the editing services and registers a small test class; each test then gets a fresh
 * unlocked view, put on the desktop. Boxes are built from JSON, keys are handed straight to a
 * box's editor or to the canvas's content, and results are read back from the box's text field or
 * the controller's undo name. Tear-down looks for an open transaction while the view still exists,
 * then frees the view and compares the view count with the one taken at the start.
 */
#include "textediting.h"

#include "editing/controller.h"
#include "editing/editingstartup.h"
#include "kernel/symbols.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherboxes.h"
#include "view/patchercontent.h"
#include "view/patcherview.h"
#include "view/textfieldcomponent.h"
#include "view/textfieldeditor.h"

namespace zovtest {

namespace {

t_class *g_typed = nullptr;

void *typedNew(t_symbol *, long argc, t_atom *)
{
    auto *x = static_cast<t_object *>(object_alloc(g_typed));
    for (long i = 0; i < argc; ++i)
        outlet_append(x, nullptr, nullptr);
    return x;
}

} // namespace

void TextEditing::SetUpTestSuite()
{
    ViewTest::SetUpTestSuite();
    zov::editing::start();
    // Every suite derived from this fixture runs this set-up in the same process, so the class is
    // made and registered only by the first.
    if (g_typed)
        return;
    g_typed = class_new(kTypedObject, zov::asMethod(&typedNew), nullptr, sizeof(t_object), nullptr, ATOM_VARLIST, 0);
    class_register(gensym("box"), g_typed);
}

void TextEditing::SetUp()
{
    ViewTest::SetUp();
    // Counted before the test's own view is made, so that tear-down expects exactly this number
    // again.
    viewsBefore = zov::view::viewCount();
    view = newView();
    ASSERT_NE(view, nullptr);
    patcherview_set_locked(view, 0);
    canvas()->setBounds(0, 0, 400, 300);
    canvas()->addToDesktop(0);
    canvas()->setVisible(true);
}

void TextEditing::TearDown()
{
    if (t_object *c = controller()) {
        EXPECT_EQ(jpatchercontroller_insidetransaction(c), 0);
    }
    if (view)
        object_free(view);
    view = nullptr;
    EXPECT_EQ(zov::view::viewCount(), viewsBefore);
    ViewTest::TearDown();
}

t_object *TextEditing::controller() const { return patcher ? jpatcher_get_controller(patcher) : nullptr; }

t_jbox *TextEditing::objectBox(const std::string &text, double x, double y, const char *id)
{
    // The text and id go into the JSON unescaped: a caller must escape quotes and backslashes
    // itself.
    return make(R"({"zovclass": "newobj", "id": ")" + std::string(id) + R"(", "patching_rect": [)" +
                std::to_string(x) + ", " + std::to_string(y) + R"(, 100, 22], "text": ")" + text + "\"}");
}

zov::view::BoxComponent *TextEditing::component(t_jbox *b) const
{
    return b ? canvas()->boxComponentFromBox(&b->b_ob) : nullptr;
}

juce::TextEditor *TextEditing::editor(t_jbox *b) const
{
    zov::view::BoxComponent *c = component(b);
    return c && c->getTextfield() ? c->getTextfield()->getEditor() : nullptr;
}

bool TextEditing::press(const juce::KeyPress &k) { return canvas()->getContent()->keyPressed(k); }

void TextEditing::type(t_jbox *b, const std::string &text)
{
    for (char ch : text) {
        // Looked up again for each character, since a key may end the edit; the assertion then
        // leaves this helper, not the calling test.
        juce::TextEditor *e = editor(b);
        ASSERT_NE(e, nullptr);
        e->keyPressed(juce::KeyPress(ch, 0, static_cast<juce::juce_wchar>(ch)));
    }
}

std::string TextEditing::textOf(t_jbox *b)
{
    char *text = nullptr;
    long capacity = 0;
    if (b && b->b_textfield)
        object_method(b->b_textfield, gensym("gettextptr"), &text, &capacity);
    return text ? text : "";
}

std::string TextEditing::undoName() const
{
    const char *n = controller() ? jpatchercontroller_topundoname(controller()) : nullptr;
    return n ? n : "";
}

} // namespace zovtest

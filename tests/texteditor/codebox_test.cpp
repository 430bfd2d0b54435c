/* The code box in windowless views of the test patcher: its code saved and shown, one editor
   per view, the lock and drawer modes, the layout at a zoom, and the compile button. */
#include "jedtest.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "panels/texteditor/annotations.h"
#include "panels/texteditor/codebox.h"
#include "zov/dictionary.h"

namespace {

using namespace zovtest;
using zov::texteditor::CodeBoxComponent;

int g_compiles = 0;
void heardCompile(t_object *) { ++g_compiles; }

t_object *newCompileTarget()
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("codeboxtest_target", nullptr, nullptr, sizeof(t_object), nullptr, 0, 0);
        class_addmethod(c, zov::asMethod(&heardCompile), "compile", 0, 0);
        class_register(gensym("nobox"), c);
    }
    return static_cast<t_object *>(object_alloc(c));
}

class CodeBox : public JedTest {
protected:
    t_codebox *makeCodeBox(const std::string &extra = "")
    {
        return reinterpret_cast<t_codebox *>(
            make(R"({"zovclass": "codebox", "patching_rect": [0, 0, 200, 200])" + extra + "}"));
    }
    static CodeBoxComponent &component(t_codebox *x, size_t index = 0) { return *(*x->views)[index].second; }
    static std::string shownText(t_codebox *x, size_t index = 0)
    {
        return component(x, index).getTextEditor().getDocument().getAllContent().toStdString();
    }
    /* The "code" the box writes into its dictionary, or "(none)". */
    static std::string savedCode(t_codebox *x)
    {
        t_dictionary *d = dictionary_new();
        object_method(x, gensym("jsave"), d);
        const char *code = nullptr;
        const std::string saved =
            dictionary_getstring(d, gensym("code"), &code) == ZOV_ERR_NONE && code ? code : "(none)";
        object_free(d);
        return saved;
    }
    static void press(CodeBoxComponent &c, juce::Point<float> at, bool down)
    {
        juce::MouseInputSource source = juce::Desktop::getInstance().getMainMouseSource();
        const juce::MouseEvent e(source, at, down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(), 0, 0,
                                 0, 0, 0, &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1,
                                 false);
        if (down)
            c.mouseDown(e);
        else
            c.mouseUp(e);
    }
};

TEST_F(CodeBox, SavesItsCodeAndShowsItInEachNewView)
{
    t_codebox *never = makeCodeBox();
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(savedCode(never), "(none)") << "never shown and made without code: no key";
    t_codebox *x = makeCodeBox(R"(, "code": "var kept = 1;\nvar two;")");
    newView();
    ASSERT_EQ(x->views->size(), 1u);
    EXPECT_EQ(shownText(x), "var kept = 1;\nvar two;");
    EXPECT_EQ(savedCode(x), "var kept = 1;\nvar two;");
    t_codebox *empty = makeCodeBox();
    ASSERT_EQ(empty->views->size(), 1u) << "the view shows boxes made after it";
    EXPECT_EQ(savedCode(empty), "") << "a shown box saves its code even when empty";
}

TEST_F(CodeBox, TwoViewsEditApartAndTheFirstIsSaved)
{
    t_codebox *x = makeCodeBox(R"(, "code": "base")");
    newView();
    newView();
    ASSERT_EQ(x->views->size(), 2u);
    component(x, 1).getTextEditor().getCodeEditor().insertTextAtCaret("second ");
    EXPECT_EQ(shownText(x, 0), "base");
    EXPECT_EQ(shownText(x, 1), "second base");
    EXPECT_EQ(savedCode(x), "base");
}

TEST_F(CodeBox, ALockedViewMakesItReadOnlyUnlessInDrawerMode)
{
    t_codebox *x = makeCodeBox();
    t_object *view = newView();
    zov::texteditor::JedCodeEditorComponent &code = component(x).getTextEditor().getCodeEditor();
    object_attr_setlong(view, gensym("locked"), 1);
    EXPECT_TRUE(code.isReadOnly());
    code.insertTextAtCaret("typed");
    EXPECT_EQ(shownText(x), "") << "a read-only editor refuses typing";
    object_attr_setlong(view, gensym("locked"), 0);
    EXPECT_FALSE(code.isReadOnly());
    x->drawermode = 1;
    object_attr_setlong(view, gensym("locked"), 1);
    EXPECT_FALSE(code.isReadOnly()) << "drawer mode stays editable";
}

TEST_F(CodeBox, AtZoomTwoTheMarginAndBandsScale)
{
    t_codebox *x = makeCodeBox();
    newView();
    CodeBoxComponent &c = component(x);
    c.setSize(200, 200);
    c.zoomTo(2);
    EXPECT_EQ(c.getTextEditor().getAnnotationComponent().getBounds(), juce::Rectangle<int>(8, 32, 184, 136));
    object_attr_setlong(x, gensym("insidebar"), 1);
    c.resized();
    EXPECT_EQ(c.getTextEditor().getAnnotationComponent().getBounds(), juce::Rectangle<int>(8, 0, 184, 200));
}

TEST_F(CodeBox, TheCompileButtonCompilesOncePerClickOnIt)
{
    t_codebox *x = makeCodeBox();
    newView();
    t_object *target = newCompileTarget();
    x->compiletarget = target;
    CodeBoxComponent &c = component(x);
    c.setSize(200, 200);
    const juce::Point<float> onButton(14, 195), elsewhere(150, 195);
    ASSERT_TRUE(c.overButton(onButton.toInt()));
    ASSERT_FALSE(c.overButton(elsewhere.toInt()));
    g_compiles = 0;
    press(c, onButton, true);
    press(c, onButton, false);
    EXPECT_EQ(g_compiles, 1);
    press(c, onButton, true);
    press(c, elsewhere, false);
    EXPECT_EQ(g_compiles, 1) << "released off the button: nothing";
    c.getTextEditor().getCodeEditor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::commandModifier, 0));
    EXPECT_EQ(g_compiles, 2) << "command-Return compiles too";
    x->compiletarget = nullptr;
    object_free(target);
}

TEST_F(CodeBox, StoredErrorsReachEveryComponent)
{
    t_codebox *x = makeCodeBox(R"(, "code": "a\nb\nc")");
    newView();
    t_dictionary *d = dictionary_new();
    dictionary_appendlong(d, gensym("line"), 2);
    dictionary_appendstring(d, gensym("msg"), "here");
    t_atom a;
    atom_setobj(&a, d);
    object_method_typed(x, gensym("seterror"), 1, &a, nullptr);
    object_free(d);
    newView();
    ASSERT_EQ(x->views->size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(component(x, i).getTextEditor().getAnnotationComponent().getAnnotations().size(), 1u) << i;
    object_method_typed(x, gensym("clearerrors"), 0, nullptr, nullptr);
    EXPECT_TRUE(component(x, 1).getTextEditor().getAnnotationComponent().getAnnotations().empty());
}

} // namespace

/* A view shown on the desktop over a patcher with a real editing controller, for the suites
   that type into boxes and press keys on the canvas. Keys go straight to the component that
   would have the focus (the canvas's content, or a box's editor): the suites test what each
   does with a key, not the X server's focus. Every test ends with no transaction open and no
   view left. */
#ifndef ZOV_TESTS_VIEW_TEXTEDITING_H
#define ZOV_TESTS_VIEW_TEXTEDITING_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "viewtest.h"
#include "box/jbox.h"
#include "view/boxcomponent.h"
#include "view/patchercomponent.h"

namespace zovtest {

/* "typedthing": a classic object with one outlet per argument, the object box's test class. */
inline const char *const kTypedObject = "typedthing";

class TextEditing : public ViewTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    zov::view::PatcherComponent *canvas() const { return ViewTest::canvas(view); }
    t_object *controller() const;
    /* An object box of that text at (x, y), 100 wide. */
    t_jbox *objectBox(const std::string &text, double x, double y, const char *id = "obj-1");
    zov::view::BoxComponent *component(t_jbox *b) const;
    /* The editor of the box being edited, or null. */
    juce::TextEditor *editor(t_jbox *b) const;
    /* A key pressed on the canvas (its content component has the focus). */
    bool press(const juce::KeyPress &k);
    /* Keys typed into the box's editor, one per character. */
    void type(t_jbox *b, const std::string &text);
    static std::string textOf(t_jbox *b);
    std::string undoName() const;

    t_object *view = nullptr;
    long viewsBefore = 0;
};

} // namespace zovtest

#endif

/* What the documentation suites share: the view suites' test world with the documentation
   classes registered and its seams filled, a markup box shown in a windowless view, and a
   recorder object that writes down every message it hears. */
#ifndef ZOV_TESTS_DOCS_DOCSTEST_H
#define ZOV_TESTS_DOCS_DOCSTEST_H

#include <string>
#include <vector>

#include "docs/markup/hypertextcomponent.h"
#include "docs/markup/markupbox.h"
#include "docs/markup/markupcomponent.h"
#include "viewtest.h"

namespace zovtest {

/* Every message a recorder heard, as "selector arg arg", oldest first. */
std::vector<std::string> &recorded();
/* The box a recorder frees when it hears "freebox"; null once freed. */
t_object *&boxToFree();
/* A new recorder (class "docstest_recorder" in "nobox"); the caller frees it. */
t_object *newRecorder();

class DocsTest : public ViewTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    /* A markup box with its component in a view 300 by 200 pixels. */
    t_markup *makeMarkup(const std::string &attributes = "");
    zov::docs::HypertextComponent &hypertext(t_markup *x);
    /* Sets the box's "text" attribute to the markup, as a patcher file does. */
    static void setText(t_markup *x, const char *markup);
    /* The text of the hypertext's tokens, joined. */
    static std::string shown(const zov::docs::HypertextComponent &h);
    /* A point over the token, found by asking the component; fails the test when none is. */
    static juce::Point<float> pointOf(const zov::docs::HypertextComponent &h, int token);
    /* Presses at one point and releases at another, as the toolkit delivers them. */
    static void click(zov::docs::HypertextComponent &h, juce::Point<float> down, juce::Point<float> up);
};

} // namespace zovtest

#endif

/* What the style and fill suites share: every layer the styles stand on, a patcher with its
   style attributes, a small box class whose colours and font size are style attributes and
   whose `bgfillcolor` is a fill, JSON in and out, and the main-thread queues. */
#ifndef ZOV_TESTS_BOX_STYLE_FIXTURE_H
#define ZOV_TESTS_BOX_STYLE_FIXTURE_H

#include <gtest/gtest.h>

#include "patcher/patchertest.h"

#include <string>
#include <vector>

#include "box/fill.h"
#include "box/style.h"
#include "data/dictionary.h"
#include "kernel/consolesink.h"
#include "testconsole.h"

namespace zovtest {

/* Stands for a box: its patcher is its store entry "#P". */
struct StyledThing {
    t_object ob;
    double color[4];
    double bgfillcolor[4];
    double fontsize;
};

class StyleTest : public PatcherTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    /* A patcher with its style attributes set up, freed after the test. */
    t_object *newPatcher();
    /* A styled thing in patcher p (none when p is null), freed after the test: of the class
       with a fill, or of "styletest_plain", whose `bgcolor` maps to the key `bgfillcolor`. */
    t_object *newThing(t_object *p, const char *classname = "styletest_thing");

    static std::vector<std::string> consoleTexts() { return zovtest::consoleTexts(); }

    std::vector<t_object *> made_;
};

t_dictionary *fromJson(const std::string &json);
std::string toJson(t_dictionary *d);
/* The JSON text of what a box writes when sent "appendtodictionary". */
std::string boxJson(t_object *box);
/* toJson of the dictionary that json reads as, which is freed: the text to compare with. */
std::string rewrittenJson(const std::string &json);
/* The values an attribute reads, as numbers or symbol texts. */
std::vector<double> numbers(t_object *o, const char *attr);
std::string symbolOf(t_object *o, const char *attr);
/* Sets an attribute to four numbers. */
void setColor(t_object *o, const char *attr, double r, double g, double b, double a);
/* Stores a style in the library table, as if read from a style file. */
void addLibraryStyle(t_style *s);

} // namespace zovtest

#endif

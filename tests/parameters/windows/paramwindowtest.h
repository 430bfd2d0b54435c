/* What the Parameters window suites share: the editing suites' patcher world with the parameter
   layer and the window layer installed, patchers of "param_tester" boxes made from text, and
   the hub, window, table and rows of such a patcher. */
#ifndef ZOV_TESTS_PARAMETERS_WINDOWS_PARAMWINDOWTEST_H
#define ZOV_TESTS_PARAMETERS_WINDOWS_PARAMWINDOWTEST_H

#include <string>
#include <vector>

#include "editingtest.h"
#include "parameters/paramhub.h"
#include "parameters/windows/hubwindow.h"

namespace zovtest {

/* One tester box: its scripting name and its saved parameter settings as JSON members
   (for example "\"parameter_type\": 0"). */
struct Tester {
    std::string varname;
    std::string settings;
};

class ParamWindowTest : public EditingTest {
protected:
    static void SetUpTestSuite();
    void TearDown() override;

    /* A patcher of testers, loaded (its parameters registered with its hub). */
    t_jpatcher *load(const std::vector<Tester> &testers);
    static t_object *tester(t_jpatcher *p, const char *varname);
    static t_param_object *paramOf(t_jpatcher *p, const char *varname);
    static t_param_hub *hubOf(t_jpatcher *p);
    /* The hub's window after "show_window" (null when none was made). */
    static t_param_hub_window *show(t_jpatcher *p);
    static t_object *tableOf(t_jpatcher *p);
    /* The table's text of a cell, and its rows in order. */
    static std::string text(t_object *dv, const char *column, t_param_object *row);
    static std::vector<t_param_object *> rows(t_object *dv);

    std::vector<t_jpatcher *> loaded_;
};

} // namespace zovtest

#endif

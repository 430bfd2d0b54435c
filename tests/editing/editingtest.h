/* What the editing suites share: a patcher with an editing controller, boxes of the box
   suites' test classes, and the model's state read back for comparison. */
#ifndef ZOV_TESTS_EDITING_EDITINGTEST_H
#define ZOV_TESTS_EDITING_EDITINGTEST_H

#include <string>
#include <vector>

#include "box/boxtest.h"
#include "editing/controller.h"

namespace zovtest {

/* The JSON text of a dictionary. */
std::string jsonOf(t_dictionary *d);
/* The items of a list, in order. */
std::vector<t_object *> items(t_linklist *list);

class EditingTest : public BoxTest {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    t_object *controller() const { return jpatcher_get_controller(patcher); }
    /* The ids of the patcher's boxes in list order (back to front). */
    std::vector<std::string> order() const;
    /* "id x y w h" of every box, and "id1:outlet>id2:inlet" of every cord, sorted. */
    std::vector<std::string> state() const;
    static t_rect rect(t_jbox *b);
    static t_atom box(t_jbox *b);
    /* Moves a box through its patcher's controller ("setboxrect" with flag 1). */
    void move(t_jbox *b, double x, double y);
    /* The JSON text of the history (whole, or as the log keeps it); "" when there is none. */
    std::string historyJson(bool whole) const;
    /* One whole edit: a transaction around one move. */
    void edit(t_jbox *b, double x, double y);
};

} // namespace zovtest

#endif

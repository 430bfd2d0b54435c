/* What the toolkit box suites share: the view suites' test world (the toolkit and the view
   layer started) with the toolkit's box classes registered, and a recorder of notifications. */
#ifndef ZOV_TESTS_TOOLKITBOXES_TOOLKITBOXESTEST_H
#define ZOV_TESTS_TOOLKITBOXES_TOOLKITBOXESTEST_H

#include <string>
#include <vector>

#include "viewtest.h"

namespace zovtest {

/* A client attached to a box that records the names of the notifications it hears. */
class NotificationRecorder {
public:
    explicit NotificationRecorder(t_object *box);
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder &) = delete;
    NotificationRecorder &operator=(const NotificationRecorder &) = delete;
    /* The names heard that begin with the prefix, in order. */
    std::vector<std::string> heard(const std::string &prefix = "") const;
    void clear();

private:
    t_object *box;
    t_object *client;
};

/* One atom of a kind. */
t_atom longAtom(t_atom_long v);
t_atom floatAtom(double v);
t_atom symbolAtom(const char *s);
/* A message of one float, as code sends it (object_method cannot pass a double). */
void sendFloat(void *x, const char *message, double value);

class ToolkitBoxTest : public ViewTest {
public:
    /* Calls the box's "mousedown", "mousedrag" or "mouseup" with no view, at a point in box
       units, as the view calls them. */
    static void mouse(t_object *box, const char *which, double x, double y);

protected:
    static void SetUpTestSuite();
    /* A box of that class at the origin, of its default size. */
    t_object *makeBox(const char *cls);
};

} // namespace zovtest

#endif

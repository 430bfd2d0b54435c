/* What the toolkit box suites share: the box suites' test world with the toolkit started and
   the toolkit's box classes registered. */
#ifndef ZOV_TESTS_TOOLKITBOXES_TOOLKITBOXESTEST_H
#define ZOV_TESTS_TOOLKITBOXES_TOOLKITBOXESTEST_H

#include "boxtest.h"

namespace zovtest {

class ToolkitBoxTest : public BoxTest {
protected:
    static void SetUpTestSuite();
    /* A box of that class at the origin, of its default size. */
    t_object *makeBox(const char *cls);
};

} // namespace zovtest

#endif

/* A workspace record reopened in windows: each view record gets a window of its own, with the
   record's lock, shown unless the record says otherwise; and an untitled record opens a new patcher in a window. */
#include <gtest/gtest.h>

#include <string>

#include "data/dictionary.h"
#include "data/jsonblobs.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "patcher/workspace.h"
#include "view/patcherview.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

t_dictionary *record(const std::string &json)
{
    t_dictionary *d = dictionary_new();
    dictionary_deserializeblob(d, static_cast<long>(json.size()), json.c_str());
    return d;
}

/* Whether the view has a window of its own that is on the screen. */
bool shownInWindow(t_object *view)
{
    t_object *w = nullptr;
    object_method(view, gensym("getwind"), &w);
    zov::window::ZovTopLevelWindow *t = zov::window::topLevelOf(w);
    return object_attr_getlong(view, gensym("viewownswindow")) && t && t->isVisible();
}

class WorkspaceWindows : public WindowTest {};

TEST_F(WorkspaceWindows, EachViewRecordOpensAWindowWithItsLockAndVisibility)
{
    t_dictionary *d = record(R"({"views": [{"rect": [40, 50, 300, 200], "locked": 1},
        {"rect": [400, 50, 250, 180], "locked": 0}, {"rect": [60, 300, 200, 150], "visible": 0}]})");
    jpatcher_restorefromzovworkspace_initpatcher(&patcher->ob, d);
    object_free(d);
    pump();
    t_object *first = jpatcher_get_firstview(patcher);
    ASSERT_NE(first, nullptr);
    t_object *second = patcherview_get_nextview(first);
    ASSERT_NE(second, nullptr);
    t_object *third = patcherview_get_nextview(second);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(shownInWindow(first));
    EXPECT_TRUE(shownInWindow(second));
    EXPECT_EQ(object_attr_getlong(first, gensym("locked")), 1);
    EXPECT_EQ(object_attr_getlong(second, gensym("locked")), 0);
    EXPECT_EQ(object_attr_getlong(third, gensym("viewownswindow")), 1);
    EXPECT_FALSE(shownInWindow(third)) << "a record made invisible stays hidden";
}

TEST_F(WorkspaceWindows, AnUntitledRecordOpensANewPatcherInAWindow)
{
    t_dictionary *d = record(R"({"name": "Restored", "views": [{"rect": [40, 50, 300, 200]}]})");
    t_object *p = jpatcher_restorefromzovworkspace(d);
    object_free(d);
    ASSERT_NE(p, nullptr);
    pump();
    t_object *view = jpatcher_get_firstview(p);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(shownInWindow(view));
    EXPECT_EQ(object_attr_getsym(p, gensym("name")), gensym("Restored"));
    object_free(p);
}

} // namespace

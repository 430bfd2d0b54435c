/* A subpatcher box's window items: "editobject" and the context menu's second item open a
   window of the patcher it shows, the first item opens a new untitled patcher holding a copy,
   and showing the inner patcher opens a window even while a view shows it inside the box. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "box/boxaccessors.h"
#include "box/bpatcher.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/patcherview.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"
#include "windowtest.h"

namespace {

using zovtest::WindowTest;

const char *const kEmbedded = R"({"zovclass": "bpatcher", "embed": 1, "patching_rect": [20, 20, 200, 150],
    "patcher": {"boxes": [{"box": {"zovclass": "testbox", "id": "inside", "patching_rect": [40, 30, 40, 20]}}]}})";

class SubpatcherWindow : public WindowTest {
protected:
    void TearDown() override
    {
        // Windows opened for other patchers close with them.
        for (t_object *w : windowsNotOf({}))
            if (t_object *view = object_attr_getobj(w, gensym("assoc")))
                if (t_object *p = patcherview_get_patcher(view); p && p != reinterpret_cast<t_object *>(patcher) && !jpatcher_get_box(p) &&
                                                                   !jpatcher_get_parentpatcher(p))
                    object_free(p);
        WindowTest::TearDown();
    }
    /* The program's windows, less those given. */
    static std::vector<t_object *> windowsNotOf(const std::vector<t_object *> &known)
    {
        std::vector<t_object *> found;
        for (long i = 0; i < jwind_getcount(); ++i)
            if (t_object *w = jwind_getat(i); w && std::find(known.begin(), known.end(), w) == known.end())
                found.push_back(w);
        return found;
    }
    /* The patcher a window shows. */
    static t_object *shownIn(t_object *window)
    {
        t_object *view = window ? object_attr_getobj(window, gensym("assoc")) : nullptr;
        return view ? patcherview_get_patcher(view) : nullptr;
    }
    /* The windows that an action opened, as the patchers they show. */
    template <typename Action>
    static std::vector<t_object *> opens(Action action)
    {
        const std::vector<t_object *> before = windowsNotOf({});
        action();
        pump();
        std::vector<t_object *> shown;
        for (t_object *w : windowsNotOf(before)) {
            EXPECT_TRUE(zov::window::topLevelOf(w) && zov::window::topLevelOf(w)->isVisible());
            shown.push_back(shownIn(w));
        }
        return shown;
    }
};

TEST_F(SubpatcherWindow, EditObjectAndTheSecondMenuItemOpenAWindowOfTheInnerPatcher)
{
    t_jbox *b = make(kEmbedded);
    ASSERT_NE(b, nullptr);
    t_object *inner = jbox_getobject(b);
    EXPECT_EQ(opens([&] { object_method(b, gensym("editobject")); }), std::vector<t_object *>{inner});
    long chosen = 2;
    EXPECT_EQ(opens([&] { jbpatcher_contextmenu(reinterpret_cast<t_jbpatcher *>(b), &chosen, nullptr); }),
              std::vector<t_object *>{inner})
        << "a second window view";
    EXPECT_EQ(object_attr_getlong(inner, gensym("numviews")), 2);
}

TEST_F(SubpatcherWindow, TheFirstMenuItemOpensAnUntitledCopyOfTheEmbeddedPatcher)
{
    t_jbox *b = make(kEmbedded);
    ASSERT_NE(b, nullptr);
    long chosen = 1;
    const std::vector<t_object *> shown =
        opens([&] { jbpatcher_contextmenu(reinterpret_cast<t_jbpatcher *>(b), &chosen, nullptr); });
    ASSERT_EQ(shown.size(), 1u);
    t_object *copy = shown.front();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, jbox_getobject(b));
    EXPECT_EQ(jpatcher_get_box(copy), nullptr) << "a top-level patcher";
    t_object *first = jpatcher_get_firstobject(copy);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(object_classname(first)->s_name), "testbox");
}

TEST_F(SubpatcherWindow, TheInnerPatcherShownInTheBoxStillOpensAWindowOfItsOwn)
{
    t_jbox *b = make(kEmbedded);
    ASSERT_NE(b, nullptr);
    t_object *inner = jbox_getobject(b);
    object_method(patcher, gensym("vis"));
    pump();
    ASSERT_EQ(object_attr_getlong(inner, gensym("numviews")), 1) << "the view inside the box";
    EXPECT_EQ(opens([&] { object_method(inner, gensym("vis")); }), std::vector<t_object *>{inner});
    EXPECT_EQ(object_attr_getlong(inner, gensym("numviews")), 2);
}

} // namespace

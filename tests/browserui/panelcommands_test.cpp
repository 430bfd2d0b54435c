/* The patcher view's panel commands: a command opens its category's panel beside the view and
   ticks its menu item, another category's command takes its place, the same command or a click
   outside closes it and unticks; a double-clicked row lands in the view's patcher; a view
   hiding its slide-outs shrinks or frees its panel. */
#include <string>
#include <vector>

#include "browserui/panel/panelcommands.h"
#include "browserui/panel/patcherbrowser.h"
#include "browseruitest.h"
#include "kernel/appservices.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "box/boxaccessors.h"
#include "zov/patcherview.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "waiting.h"
#include "window/windowseams.h"

namespace {

using zov::browserui::patcherbrowser_category;
using zov::browserui::patcherbrowser_visiblefortarget;

class PanelCommands : public browseruitest::OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        savedWindowSeams = zov::window::windowSeams();
        zov::window::WindowSeams seams = savedWindowSeams;
        seams.lastWindowClosed = nullptr; // the window opened here must not let the application quit
        zov::window::setWindowSeams(seams);
        patcher = browseruitest::controlPatcher();
        object_method(patcher, gensym("vis"));
        view = jpatcher_get_firstview(patcher);
        ASSERT_NE(view, nullptr);
        zov::app::takeStandInCalls();
    }
    void TearDown() override
    {
        if (patcher)
            object_free(patcher);
        zov::window::setWindowSeams(savedWindowSeams);
        OwnerTest::TearDown();
    }

    void command(const char *name) { object_method_typed(view, gensym(name), 0, nullptr, nullptr); }

    /* The menu check marks set since the last look, as "command state". */
    std::vector<std::string> checks()
    {
        std::vector<std::string> out;
        for (const zov::app::StandInCall &c : zov::app::takeStandInCalls())
            if (c.name == "jmenu_command_setstate" && c.symbol)
                out.push_back(std::string(c.symbol->s_name) + " " + std::to_string(c.value));
        return out;
    }

    t_symbol *openCategory()
    {
        t_object *panel = patcherbrowser_visiblefortarget(view);
        return panel ? patcherbrowser_category(panel) : nullptr;
    }

    zov::window::WindowSeams savedWindowSeams;
    t_object *patcher = nullptr, *view = nullptr;
};

TEST_F(PanelCommands, ACommandTogglesItsPanelAndAnotherTakesItsPlace)
{
    placeThings({{"pack", "object", "/objects", "pack", "lists", "Zov"}});
    struct Step {
        const char *command;
        const char *open; /* the category open afterwards, null for none */
        std::vector<std::string> checks;
    };
    const Step steps[] = {
        {"browser_objects", "browser_objects", {"browser_objects 1"}},
        {"browser_audio", "browser_audio", {"browser_objects 0", "browser_audio 1"}},
        {"browser_audio", nullptr, {"browser_audio 0"}},
        {"browser_images", "browser_images", {"browser_images 1"}},
    };
    for (const Step &s : steps) {
        command(s.command);
        EXPECT_EQ(openCategory(), s.open ? gensym(s.open) : nullptr) << s.command;
        EXPECT_EQ(checks(), s.checks) << s.command;
    }
    // A click outside the panel closes it, unticking its command.
    object_method(patcherbrowser_visiblefortarget(view), gensym("clickinscreen"));
    EXPECT_EQ(openCategory(), nullptr);
    EXPECT_EQ(checks(), std::vector<std::string>{"browser_images 0"});
}

TEST_F(PanelCommands, TheViewEnablesTheCategoriesThatHaveOwners)
{
    struct Case {
        const char *command;
        long enabled;
    };
    // The ulk operators are always there; a name that is no category is not the view's command.
    const Case cases[] = {{"browser_objects", 1}, {"browser_snippet", 1}, {"browseulkop_vor", 1},
                          {"browser_nothing", -1}};
    for (const Case &c : cases) {
        long handled = 0;
        const auto answer =
            reinterpret_cast<t_atom_long>(object_method(view, gensym("updatecommand"), gensym(c.command), &handled));
        EXPECT_EQ(answer, c.enabled) << c.command;
    }
    command("browser_nothing");
    EXPECT_EQ(openCategory(), nullptr);
}

TEST_F(PanelCommands, ADoubleClickedRowBecomesABoxOfTheViewsPatcher)
{
    placeThings({{"pack", "object", "/objects", "pack", "lists", "Zov"}});
    patcherview_set_locked(view, 0);
    ASSERT_NE(class_findbyname(gensym("box"), gensym("pack")), nullptr);
    command("browser_objects");
    t_object *panel = patcherbrowser_visiblefortarget(view);
    ASSERT_NE(panel, nullptr);
    // Shown in no window, the tab list has no rows to select: tell the panel as its list would.
    zovtest::ownerMethod<long (*)(t_object *, long)>(panel, "filtertab_itemselected")(panel, 0);
    long count = 0;
    ASSERT_TRUE(zovtest::eventually([&] {
        sched_poll(1);
        sched_dequeue();
        zovtest::ownerMethod<long (*)(t_object *, long *)>(panel, "results_count")(panel, &count);
        return count > 0;
    }));
    zovtest::ownerMethod<long (*)(t_object *, long)>(panel, "results_itemdblclick")(panel, 0);
    // The drop makes an object box; without a canvas to type in, its text stays for the
    // program's journey to read.
    std::vector<std::string> made;
    for (t_object *b = jpatcher_get_firstobject(patcher); b; b = jbox_get_nextobject(b))
        made.push_back(object_classname(b)->s_name);
    EXPECT_EQ(made, std::vector<std::string>{"newobj"});
}

TEST_F(PanelCommands, HidingTheSlideOutsShrinksThePanelOrFreesIt)
{
    command("browser_objects");
    t_object *panel = patcherbrowser_visiblefortarget(view);
    ASSERT_NE(panel, nullptr);
    object_method(view, gensym("hideslideouts"), reinterpret_cast<void *>(1));
    EXPECT_EQ(patcherbrowser_visiblefortarget(view), panel) << "shrunk, it waits for the mouse-up";
    object_method(panel, gensym("mouseup"));
    EXPECT_EQ(patcherbrowser_visiblefortarget(view), nullptr);
    command("browser_objects");
    ASSERT_NE(patcherbrowser_visiblefortarget(view), nullptr);
    object_method(view, gensym("hideslideouts"), reinterpret_cast<void *>(0));
    EXPECT_EQ(patcherbrowser_visiblefortarget(view), nullptr);
}

} // namespace

/* The Edit menu prepared for a patcher window names the steps Undo and Redo would take, from
   the history of the window's patcher (the window's view, its "patcher", that patcher's
   "controller"), and shows the plain labels again when there is no named step. */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menulayer.h"
#include "menus/menumodel.h"
#include "menus/windowmenu.h"
#include "menustest.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "testatoms.h"

namespace {

using zovtest::sym;

/* One object for the window's chain: its assoc, the view's patcher and the patcher's
   controller are all itself; it answers the top step names it holds. */
struct History {
    t_object ob;
    t_object *self;
    const char *undoName;
    const char *redoName;
};

t_object *getAssoc(History *x) { return &x->ob; }
const char *topUndoName(History *x) { return x->undoName; }
const char *topRedoName(History *x) { return x->redoName; }
t_atom_long updateCommand(History *, t_symbol *, void *) { return 1; }

History *newHistory()
{
    static t_class *const c = [] {
        t_class *k = class_new("historylabels_history", nullptr, nullptr, sizeof(History), nullptr, 0);
        for (const char *name : {"patcher", "controller"})
            class_addattr(k, attr_offset_new(name, sym("object"), 0, nullptr, nullptr, offsetof(History, self)));
        class_addmethod(k, zov::asMethod(&getAssoc), "getassoc", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&topUndoName), "topundoname", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&topRedoName), "topredoname", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&updateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<History *>(object_alloc(c));
    x->self = &x->ob;
    x->undoName = x->redoName = "";
    return x;
}

std::string platformText(t_jmenu *menu, long position)
{
    char buffer[256];
    sysmenu_gettext(menu->m_platform, position, buffer);
    return buffer;
}

TEST(HistoryLabels, UndoAndRedoNameTheStepsOfTheWindowsPatcher)
{
    jm_shutdown();
    menustest::load(R"({"commands": [{"message": "undo", "label": "Undo", "target": "owner"},
        {"message": "redo", "label": "Redo", "target": "owner"}],
        "menus": [{"id": "hl_edit", "commands": ["undo", "redo"]}]})");
    t_jmenu *menu = jmenu_lookup(sym("hl_edit"));
    ASSERT_NE(menu, nullptr);
    History *window = newHistory();

    window->undoName = "Move boxes";
    window->redoName = "Typing";
    interface_setmenus_forwindow(&window->ob, menu->m_platform);
    EXPECT_EQ(platformText(menu, 1), "Undo Move boxes");
    EXPECT_EQ(platformText(menu, 2), "Redo Typing");

    // Nothing left to redo, and a step without a name: the plain labels.
    window->undoName = "";
    window->redoName = "";
    interface_setmenus_forwindow(&window->ob, menu->m_platform);
    EXPECT_EQ(platformText(menu, 1), "Undo");
    EXPECT_EQ(platformText(menu, 2), "Redo");

    object_free(window);
    jm_shutdown();
}

} // namespace

/*
 * Collects the windows that ask to be listed, turns them into menu items sorted by title and acts
 * on the item chosen. interface_listwindows drives a rebuild: windowlist_traverse offers each
 * window to interface_addwindow, which fills g_windowList, and the sorted entries become items
 * whose i_value holds the window's address. A choice comes back later as an item id, so
 * interface_selectwindow_fromcmd tests that address before it uses the window.
 */
#include "menus/windowlist.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "files/uistandins.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "menus/generated.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/x11window.h"
#include "platform/xdisplay.h"
#include "window/jwind.h"

namespace {

using zov::sym;

struct FreeItem {
    void operator()(t_windowitem *x) const { object_free(x); }
};
using Item = std::unique_ptr<t_windowitem, FreeItem>;

/* s_interface_windowlist: the entries of the last enumeration. */
std::vector<Item> g_windowList;

std::once_flag g_itemClassOnce;
t_class *g_itemClass = nullptr;

/* A plain record object: the window menu frees its items with the list. */
void registerItemClass()
{
    t_class *c = class_new("windowitem", nullptr, nullptr, sizeof(t_windowitem), nullptr, 0);
    if (!c)
        return;
    class_register(sym("nobox"), c);
    g_itemClass = c;
}

std::string titleOf(t_windowitem *x)
{
    // 512 bytes is the buffer size windowitem_makemenutitle expects of its callers.
    char text[512];
    windowitem_makemenutitle(x, text);
    return text;
}

} // namespace

extern "C" {

void windowlist_traverse(void (*function)(t_object *window, void *argument), void *argument)
{
    if (!function)
        return;
    // The windows are gathered before the first call, because a callback that opens or closes one
    // would shift the indexes jwind_getat goes by. Each is tested again just before its own call,
    // since an earlier callback may have closed it.
    std::vector<t_object *> windows;
    const long count = jwind_getcount();
    for (long i = 0; i < count; ++i)
        if (t_object *w = jwind_getat(i))
            windows.push_back(w);
    for (t_object *w : windows)
        if (zov::window::isWindowObject(w))
            function(w, argument);
}

void windowlist_hidesubwindows(void) {}

t_windowitem *windowitem_new(t_object *window, long flags)
{
    // Registration is tried once per process. If it fails, g_itemClass stays null and every later
    // call returns null too.
    std::call_once(g_itemClassOnce, &registerItemClass);
    if (!g_itemClass)
        return nullptr;
    auto *x = static_cast<t_windowitem *>(object_alloc(g_itemClass));
    if (!x)
        return nullptr;
    x->window = window;
    x->flags = flags;
    return x;
}

void windowitem_free(t_windowitem *x)
{
    if (x)
        object_free(x);
}

char *windowitem_makemenutitle(t_windowitem *x, char *text)
{
    static t_symbol *const titleName = sym("title");
    t_symbol *title = x && x->window ? object_attr_getsym(x->window, titleName) : nullptr;
    zov::menus::copyText(title && *title->s_name ? title : sym("<untitled>"), text);
    return text;
}

long windowitem_comparetitles(t_windowitem *a, t_windowitem *b)
{
    // The order is by character code, not by alphabet: "Zoo" comes before "apple".
    const int order = titleOf(a).compare(titleOf(b));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void interface_addwindow(t_object *window, void *)
{
    /* Asked of every window each time the Window menu opens. */
    static t_symbol *const listwindow = sym("listwindow"), *const visible = sym("visible");
    // Both attributes must be nonzero. The entry goes to g_windowList, not through the second
    // argument, which is ignored.
    if (object_attr_getchar(window, listwindow) && object_attr_getchar(window, visible))
        if (t_windowitem *item = windowitem_new(window, 0))
            g_windowList.emplace_back(item);
}

void interface_listwindows(t_jmenu *menu, t_jcommand *command)
{
    // Emptied before the arguments are checked, so a call without a menu or command still drops
    // the old entries.
    g_windowList.clear();
    if (!menu || !command)
        return;
    zov::menus::clearEnumerated(menu, command);
    windowlist_traverse(&interface_addwindow, nullptr);
    /* Each title read once (an attribute of the window's owner), not at every comparison. */
    std::vector<std::pair<std::string, Item>> titled;
    titled.reserve(g_windowList.size());
    for (auto &entry : g_windowList) {
        std::string title = titleOf(entry.get());
        titled.emplace_back(std::move(title), std::move(entry));
    }
    // Stable, so windows with equal titles, such as several "<untitled>" ones, keep the order of
    // the traversal.
    std::stable_sort(titled.begin(), titled.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    // The entries were moved out above and only null pointers are left here; the loop puts the
    // entries back in sorted order.
    g_windowList.clear();
    for (auto &[title, entry] : titled) {
        t_jmenuitem *item = nullptr;
        jmenu_addenum2(menu, command->c_name, title.c_str(), &item);
        // The item keeps a bare address and does not own the window, which may close while the
        // item still exists.
        if (item)
            item->i_value = reinterpret_cast<t_atom_long>(entry->window);
        g_windowList.push_back(std::move(entry));
    }
}

void interface_menubar_process(t_atom_long id)
{
    t_jmenuitem *item = jmenuitem_fromid(id);
    auto *menubar = static_cast<t_object *>(sym("menubar")->s_thing);
    if (!item || !menubar)
        return;
    t_atom position;
    atom_setlong(&position, item->i_position);
    typedmess(menubar, sym("windowmenuindex"), 1, &position);
}

void interface_selectwindow_fromcmd(t_atom_long id)
{
    t_jmenuitem *item = jmenuitem_fromid(id);
    auto *listed = item ? reinterpret_cast<t_object *>(item->i_value) : nullptr;
    /* The entry's window may have closed since the list was made. */
    t_object *window = listed && zov::window::isWindowObject(listed)
                           ? static_cast<t_object *>(object_method(listed, sym("getwind")))
                           : nullptr;
    if (window) {
        // With Alt held during the choice, the window is moved to the main screen before it is
        // brought to the front.
        if (zov::platform::x11::heldModifiers() & zov::platform::XMod1Alt)
            object_method(window, sym("movetomainscreen"));
        object_method(window, sym("bringtofront"));
    }
    // Sent even when the window is gone: the menubar object is told the position of the chosen
    // item either way.
    interface_menubar_process(id);
}

} // extern "C"

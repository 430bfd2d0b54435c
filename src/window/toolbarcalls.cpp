/*
 * Keeps the one table of functions through which the toolbars reach their item records. Inert
 * defaults fill it at first use, so callers may call through a member before a table is installed.
 * Installing overwrites the table in place, so a reference taken earlier from toolbarCalls() sees
 * the new functions too.
 */
#include "window/toolbarcalls.h"

#include "kernel/seamdefaults.h"

namespace zov::window {

namespace {

ToolbarCalls defaults()
{
    ToolbarCalls c;
    c.items = [](t_symbol *, int) { return std::vector<void *>{}; };
    c.face = [](void *) { return ToolbarItemFace{}; };
    c.status = [](void *, t_object *, long *, long *) {};
    c.click = [](void *, t_object *, t_object *, long, long, long) {};
    c.permanent = [](t_symbol *) { return false; };
    c.insertKey = [](t_symbol *) -> t_symbol * { return nullptr; };
    c.menuPopup = [](void *, t_object *, t_jrgba) -> t_jpopupmenu * { return nullptr; };
    c.menuDefaultState = [](void *, long) {};
    c.menuChoose = [](void *, long, t_object *) {};
    return c;
}

ToolbarCalls &current()
{
    static ToolbarCalls calls = defaults();
    return calls;
}

} // namespace

void setToolbarCalls(const ToolbarCalls &calls)
{
    // Null members fall back to the inert defaults, not to what an earlier call installed: a
    // second call that sets only click also resets items.
    const ToolbarCalls d = defaults();
    ToolbarCalls s = calls;
    zov::keepDefaultWhenNull(s.items, d.items);
    zov::keepDefaultWhenNull(s.face, d.face);
    zov::keepDefaultWhenNull(s.status, d.status);
    zov::keepDefaultWhenNull(s.click, d.click);
    zov::keepDefaultWhenNull(s.permanent, d.permanent);
    zov::keepDefaultWhenNull(s.insertKey, d.insertKey);
    zov::keepDefaultWhenNull(s.menuPopup, d.menuPopup);
    zov::keepDefaultWhenNull(s.menuDefaultState, d.menuDefaultState);
    zov::keepDefaultWhenNull(s.menuChoose, d.menuChoose);
    current() = s;
}

const ToolbarCalls &toolbarCalls() { return current(); }

} // namespace zov::window

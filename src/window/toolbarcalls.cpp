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
    const ToolbarCalls d = defaults();
    ToolbarCalls s = calls;
    zov::keepDefaultWhenNull(s.items, d.items);
    zov::keepDefaultWhenNull(s.face, d.face);
    zov::keepDefaultWhenNull(s.status, d.status);
    zov::keepDefaultWhenNull(s.click, d.click);
    zov::keepDefaultWhenNull(s.permanent, d.permanent);
    zov::keepDefaultWhenNull(s.insertKey, d.insertKey);
    current() = s;
}

const ToolbarCalls &toolbarCalls() { return current(); }

} // namespace zov::window

/* The proxy ("menu_proxy") holds the names for the time of one pop-up: its "enumerate" fills
   the menu of the command "invoke", whose choice comes back to its "invoke". The command stays
   until the next pop-up replaces it; "__jmenu_proxy__" is unbound when the proxy is freed, so
   that nothing can reach the freed proxy by name. */
#include "menus/proxypopup.h"

#include <string>
#include <vector>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "menus/generated.h"
#include "menus/popup.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace {

using zov::sym;

// Lives for one call of jmenu_proxy_popup. The names are borrowed from that call's vector, and
// chosen stays -1 until "invoke" finds a match.
struct MenuProxy {
    t_object ob;
    long count;
    t_symbol **names;
    long chosen;
};

// Fills the menu in the order of the names. With "Cut", "-" and "(Paste" it adds an enabled Cut, a
// separator and a disabled Paste, the bracket being skipped by name + 1. A null name becomes an
// empty entry.
void proxyEnumerate(MenuProxy *x, t_jmenu *menu, t_jcommand *command)
{
    for (long i = 0; i < x->count; ++i) {
        const char *name = x->names[i] ? x->names[i]->s_name : "";
        if (std::string(name) == "-")
            jmenu_addseparator(menu);
        else if (name[0] == '(')
            jmenu_addenum3(menu, command->c_name, name + 1, nullptr, 0);
        else
            jmenu_addenum3(menu, command->c_name, name, nullptr, 1);
    }
}

// Receives the atoms that jmenuitem_process sends for a generated item, the item's text first.
// Symbols are unique per string, so comparing pointers is enough. The index counts separators too:
// Copy in "Cut", "-", "Copy" gives 2. Of two equal names the first index is taken.
void proxyInvoke(MenuProxy *x, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    t_symbol *text = atom_getsym(argv);
    for (long i = 0; i < x->count; ++i)
        if (x->names[i] == text) {
            x->chosen = i;
            return;
        }
}

t_class *proxyClass()
{
    static t_class *const c = [] {
        t_class *k = class_new("menu_proxy", nullptr, nullptr, sizeof(MenuProxy), nullptr, 0);
        class_addmethod(k, zov::asMethod(&proxyEnumerate), "enumerate", ATOM_NOTCALLABLE, 0);
        class_addmethod(k, zov::asMethod(&proxyInvoke), "invoke", ATOM_VARLIST, 0);
        class_register(sym("nobox"), k);
        return k;
    }();
    return c;
}

} // namespace

extern "C" {

long jmenu_proxy_popup(long count, t_symbol **names, t_object *owner, long x, long y)
{
    static t_symbol *const getwind = sym("getwind"), *const proxyName = sym("__jmenu_proxy__");
    // An owner without a "getwind" method, or one with no window, gives -1, the same answer as
    // when nothing is chosen.
    auto *window = owner && zgetfn(owner, getwind) ? static_cast<t_object *>(object_method(owner, getwind)) : nullptr;
    if (!window)
        return -1;
    auto *proxy = static_cast<MenuProxy *>(object_alloc(proxyClass()));
    if (!proxy)
        return -1;
    // A null array or a count of zero or less gives an empty copy. The vector lives to the end of
    // the function, so the pointer the proxy holds stays valid until the proxy is freed.
    std::vector<t_symbol *> kept(names, names + (names && count > 0 ? count : 0));
    proxy->count = static_cast<long>(kept.size());
    proxy->names = kept.data();
    proxy->chosen = -1;
    t_jmenu *menu = jmenu_new(sym("proxypop"), sym("proxypop"), sym(""), nullptr, nullptr, nullptr, nullptr, nullptr,
                              0, 0, 0, nullptr);
    // Bound before the command exists and until the pop-up has returned, because the command finds
    // its receiver through this symbol.
    proxyName->s_thing = &proxy->ob;
    t_jcommand *invoke = jcommand_new(sym("invoke"), sym("Inv"), proxyName, proxyName, sym("enumerate"), nullptr,
                                      nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                      nullptr);
    if (menu && invoke) {
        jmenu_add(menu, invoke);
        // The choice is run before this returns, so the proxy's answer is already set when it is
        // read below.
        jmenu_popup(menu, window, x, y, nullptr);
    }
    // Copied out first, since the proxy is freed before the function returns.
    const long chosen = proxy->chosen;
    if (menu)
        jmenu_free(menu);
    proxyName->s_thing = nullptr;
    object_free(proxy);
    return chosen;
}

} // extern "C"

/* The "_jm" item lists and the sysmenu_ forwarders over them. A record made here starts the
   current menu-bar model when there is none (menumodel.h). */
#include "menus/menulayer.h"

#include <cstring>
#include <new>

#include "kernel/console.h"
#include "kernel/symbols.h"
#include "menus/menumodel.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"

namespace zov::menus {

namespace {

t_class *g_jmClass = nullptr;

void jmFree(t_jm *x)
{
    if (!x->items)
        return;
    for (t_jm *item : *x->items)
        object_free(item);
    delete x->items;
    x->items = nullptr;
}

t_class *jmClass()
{
    if (!g_jmClass) {
        t_class *c = class_new("_jm", nullptr, zov::asMethod(&jmFree), sizeof(t_jm), nullptr, 0);
        class_register(gensym("nobox"), c);
        g_jmClass = c;
    }
    return g_jmClass;
}

t_jm *record(const char *text)
{
    auto *x = static_cast<t_jm *>(object_alloc(jmClass()));
    if (!x)
        return nullptr;
    x->items = new (std::nothrow) std::vector<t_jm *>;
    x->text = gensym(text ? text : "");
    x->separator = x->checked = x->header = 0;
    x->enabled = 1;
    x->commandid = 0;
    x->submenu = nullptr;
    x->reference = nullptr;
    return x;
}

void append(t_jm *x, t_jm *item)
{
    if (!x || !item)
        return;
    if (!x->items) {
        object_free(item);
        return;
    }
    x->items->push_back(item);
}

/* The item-text rule: "-x" gets a space in front (it would read as a separator), an empty
   text becomes one space. */
std::string shownText(const char *text)
{
    std::string t = text ? text : "";
    if (t.size() >= 2 && t[0] == '-')
        return " " + t;
    if (t.empty())
        return " ";
    return t;
}

} // namespace

t_jm *itemAt(t_jm *menu, long position)
{
    if (!menu || !menu->items || position < 1 || position > static_cast<long>(menu->items->size()))
        return nullptr;
    return (*menu->items)[static_cast<std::size_t>(position - 1)];
}

void copyText(t_symbol *text, char *buffer)
{
    if (!buffer)
        return;
    const char *s = text ? text->s_name : "";
    std::size_t n = std::strlen(s);
    if (n > 255) {
        n = 255;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(buffer, s, n);
    buffer[n] = '\0';
}

} // namespace zov::menus

using namespace zov::menus;

extern "C" {

t_jm *jm_new(t_object *, const char *text)
{
    currentModel();
    return record(text);
}

void jm_free(t_jm *x)
{
    if (x)
        object_free(x);
}

void jm_appenditem(t_jm *x, const char *text)
{
    if (x)
        append(x, record(text));
}

void jm_appendseparator(t_jm *x)
{
    if (!x)
        return;
    t_jm *item = record("");
    if (item)
        item->separator = 1;
    append(x, item);
}

long jm_itemcount(t_jm *x) { return x && x->items ? static_cast<long>(x->items->size()) : 0; }

void jm_deleteallitems(t_jm *x)
{
    if (!x || !x->items)
        return;
    std::vector<t_jm *> items;
    items.swap(*x->items);
    for (t_jm *item : items)
        object_free(item);
}

void jm_deleteitem(t_jm *x, long position)
{
    if (!itemAt(x, position))
        return;
    t_jm *item = (*x->items)[static_cast<std::size_t>(position - 1)];
    x->items->erase(x->items->begin() + (position - 1));
    object_free(item);
}

void jm_setitem(t_jm *x, long position, long enabled)
{
    if (t_jm *item = itemAt(x, position))
        item->enabled = enabled ? 1 : 0;
}

void jm_checkitem(t_jm *x, long position, long checked)
{
    if (t_jm *item = itemAt(x, position))
        item->checked = checked ? 1 : 0;
}

void jm_getcheck(t_jm *x, long position, long *checked)
{
    t_jm *item = itemAt(x, position);
    if (checked)
        *checked = item ? item->checked : 0;
}

void jm_setheader(t_jm *x, long position, long header)
{
    if (t_jm *item = itemAt(x, position))
        item->header = header ? 1 : 0;
}

void jm_settext(t_jm *x, long position, const char *text)
{
    if (t_jm *item = itemAt(x, position))
        item->text = gensym(text ? text : "");
}

void jm_gettext(t_jm *x, long position, char *buffer)
{
    t_jm *item = itemAt(x, position);
    copyText(item ? item->text : nullptr, buffer);
}

void jm_gettitle(t_jm *x, char *buffer) { copyText(x ? x->text : nullptr, buffer); }

void jm_assignsubmenu(t_jm *x, long position, t_jm *submenu)
{
    if (t_jm *item = itemAt(x, position))
        item->submenu = submenu;
}

void jm_setcmdid(t_jm *x, long position, t_atom_long id)
{
    if (t_jm *item = itemAt(x, position))
        item->commandid = id;
}

long jm_getid(t_jm *x) { return x ? static_cast<long>(static_cast<uint16_t>(x->commandid)) : 0; }

void jm_setreference(t_jm *x, void *value)
{
    if (x)
        x->reference = value;
}

void *jm_getreference(t_jm *x) { return x ? x->reference : nullptr; }

long jm_gethelp(t_jm *) { return -1; }

void jm_copyitems(t_jm *, t_jm *) {}

t_jm *sysmenu_new(long, const char *title) { return jm_new(nullptr, title); }

void sysmenu_dispose(t_jm *menu) { jm_free(menu); }

void sysmenu_appenditem(t_jm *menu, const char *text)
{
    std::size_t n = text ? std::strlen(text) : 0;
    if (n >= 2 && text[n - 2] == '/' && !(text[0] >= '0' && text[0] <= '9')) {
        jm_appenditem(menu, text);
        return;
    }
    jm_appenditem(menu, "C");
    sysmenu_processitemtext(menu, jm_itemcount(menu), text);
}

void sysmenu_appendrawitem(t_jm *menu, const char *text) { jm_appenditem(menu, text); }

void sysmenu_appendseparator(t_jm *menu) { jm_appendseparator(menu); }

long sysmenu_itemcount(t_jm *menu) { return jm_itemcount(menu); }

void sysmenu_settext(t_jm *menu, long position, const char *text) { jm_settext(menu, position, text); }

void sysmenu_gettext(t_jm *menu, long position, char *buffer) { jm_gettext(menu, position, buffer); }

void sysmenu_gettitle(t_jm *menu, char *buffer) { jm_gettitle(menu, buffer); }

void sysmenu_processitemtext(t_jm *menu, long position, const char *text)
{
    jm_settext(menu, position, shownText(text).c_str());
}

void sysmenu_deleteitem(t_jm *menu, long position) { jm_deleteitem(menu, position); }

void sysmenu_deleteallitems(t_jm *menu) { jm_deleteallitems(menu); }

void sysmenu_setitem(t_jm *menu, long position, long enabled) { jm_setitem(menu, position, enabled); }

void sysmenu_checkitem(t_jm *menu, long position, long checked) { jm_checkitem(menu, position, checked); }

void sysmenu_getcheck(t_jm *menu, long position, long *checked) { jm_getcheck(menu, position, checked); }

void sysmenu_setheader(t_jm *menu, long position, long header) { jm_setheader(menu, position, header); }

void sysmenu_assignsubmenu(t_jm *menu, long position, t_jm *submenu) { jm_assignsubmenu(menu, position, submenu); }

void sysmenu_cmdid_set(t_jm *menu, long position, t_atom_long id) { jm_setcmdid(menu, position, id); }

long sysmenu_getid(t_jm *menu) { return jm_getid(menu); }

void sysmenu_setreference(t_jm *menu, long, void *value) { jm_setreference(menu, value); }

void *sysmenu_getreference(t_jm *menu, long) { return jm_getreference(menu); }

void sysmenu_init(void) {}
void sysmenu_setcmd(t_jm *, long, long) {}
void sysmenu_delete(long) {}
void sysmenu_deletemh(t_jm *) {}
void sysmenu_setmark(t_jm *, long, long) {}
void sysmenu_cmdid_settext(t_atom_long, const char *) {}
void sysmenu_cmdid_check(t_atom_long, long) {}
void sysmenu_cmdid_getcheck(t_atom_long, long *) {}
void sysmenu_cmdid_seticonindex(t_atom_long, long) {}
void sysmenu_copyitems(t_jm *, t_jm *) {}
t_jm *sysmenu_menufromid(long) { return nullptr; }
long sysmenu_gethelp(t_jm *) { return -1; }

void sysmenu_setfont(t_jm *, long, long) { bug("sysmenu_setfont: no longer supported"); }

} // extern "C"

/* The menu layer's half of the "?" tab's menu (view/tabmenu.h): the interface file's
   "tab_actionmenu" walked into a popup, entries numbered from 1 in the order they show. A
   plain command is one entry; a command with a list method ("enummsg") asks the view for its
   records and a header, and each record is an entry carrying the record when chosen. A choice
   is the command's message to the view. The view is looked up again after every message to it:
   a list method or the choice itself may free it. */
#include "menus/tabmenu.h"

#include <string>
#include <vector>

#include "app/interface.h"
#include "data/dictionary.h"
#include "graphics/jpopupmenu.h"
#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "view/tabmenu.h"

namespace zov::menus {

namespace {

using zov::sym;

/* One item of the definition as the popup shows it: its first entry's number, and for a list
   its records (the list the view made, freed with the menu). */
struct TabMenuItem {
    t_jcommand *command = nullptr;
    bool plain = false;
    long first = 0;
    long headers = 0;
    std::vector<t_dictionary *> records;
};

t_symbol *recordSymbol(t_dictionary *record, const char *key)
{
    t_symbol *s = nullptr;
    if (dictionary_getsym(record, sym(key), &s) != ZOV_ERR_NONE || !s)
        return nullptr;
    return s->s_name[0] ? s : nullptr;
}

} // namespace

std::string tabMenuRecordText(t_dictionary *record)
{
    if (!record)
        return {};
    t_symbol *display = recordSymbol(record, "displayname");
    if (!display)
        display = recordSymbol(record, "name");
    const std::string shown = display ? display->s_name : "";
    t_symbol *detail = recordSymbol(record, "detail");
    if (!detail)
        return shown;
    if (recordSymbol(record, "kind") == sym("object"))
        return " " + shown + " - " + detail->s_name;
    return detail->s_name;
}

void tabmenu_popup(t_object *view, const char *, long x, long y)
{
    t_jmenu *definition = jmenu_lookup(sym("tab_actionmenu"));
    if (!view || !definition || !definition->m_items)
        return;
    t_jpopupmenu *popup = jpopupmenu_create();
    jpopupmenu_setstandardstyle(popup, 1, 24, 10.5);
    std::vector<TabMenuItem> shown;
    std::vector<t_linklist *> lists;
    long number = 1;
    const std::vector<t_jmenuitem *> items = *definition->m_items;
    for (t_jmenuitem *item : items) {
        if (!zov::live_object_contains(view))
            break;
        if (item == sharedSeparator() || item->i_kind == JMENUITEM_SEPARATOR || !item->i_command) {
            jpopupmenu_addseperator(popup);
            ++number;
            continue;
        }
        TabMenuItem entry;
        entry.command = item->i_command;
        entry.first = number;
        t_symbol *listMethod = entry.command->c_enummsg;
        if (!listMethod || !listMethod->s_name[0]) {
            const char *label = entry.command->c_label ? entry.command->c_label->s_name : entry.command->c_name->s_name;
            jpopupmenu_additem(popup, static_cast<int>(number++), label, nullptr, 0, 0, nullptr);
            entry.plain = true;
            shown.push_back(entry);
            continue;
        }
        t_linklist *records = nullptr;
        t_symbol *header = nullptr;
        object_method(view, listMethod, &records, &header);
        if (records)
            lists.push_back(records);
        if (header && header->s_name[0]) {
            jpopupmenu_addheader(popup, header->s_name);
            entry.headers = 1;
            ++number;
        }
        for (t_atom_long i = 0, n = records ? linklist_getsize(records) : 0; i < n; ++i) {
            auto *record = static_cast<t_dictionary *>(linklist_getindex(records, i));
            jpopupmenu_additem(popup, static_cast<int>(number++), tabMenuRecordText(record).c_str(), nullptr, 0, 0,
                               nullptr);
            entry.records.push_back(record);
        }
        shown.push_back(entry);
    }
    const int chosen = zov::live_object_contains(view)
                           ? jpopupmenu_popup(popup, t_pt{static_cast<double>(x), static_cast<double>(y)}, 0)
                           : 0;
    for (const TabMenuItem &entry : shown) {
        if (chosen <= 0 || !zov::live_object_contains(view))
            break;
        if (entry.plain) {
            if (chosen != entry.first)
                continue;
            object_method_typed(view, entry.command->c_name, 0, nullptr, nullptr);
            break;
        }
        const long index = chosen - entry.first - entry.headers;
        if (index < 0 || index >= static_cast<long>(entry.records.size()))
            continue;
        t_atom record = zov::objectAtom(entry.records[static_cast<size_t>(index)]);
        object_method_typed(view, entry.command->c_name, 1, &record, nullptr);
        break;
    }
    jpopupmenu_destroy(popup);
    for (t_linklist *list : lists)
        object_free(list);
}

void installTabMenu() { zov::view::setTabMenuCall(&tabmenu_popup); }

} // namespace zov::menus

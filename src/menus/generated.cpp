/* Running an enumeration into a menu, the generated items, and re-running enumerations. */
#include "menus/generated.h"

#include <algorithm>
#include <string>

#include "kernel/linklist.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace zov::menus {

namespace {

using zov::sym;

/* A menu of the command's own ("<name>_submenu"), made anew and hung on the menu's item of the
   command, or on a new holder item. */
t_jmenu *ownSubmenu(t_jmenu *menu, t_jcommand *command)
{
    // Looks for the row an earlier run left for this command, so that the fresh submenu takes its
    // place; otherwise a second run would append a second row.
    t_jmenuitem *found = nullptr;
    for (t_jmenuitem *item : *menu->m_items)
        if (item != sharedSeparator() && item->i_command == command) {
            found = item;
            break;
        }
    t_symbol *name = sym((std::string(command->c_name->s_name) + "_submenu").c_str());
    // The old menu of this name is freed before its successor is made. If the found item opens it,
    // forgetting the pointer is enough; a different submenu on that item is released through
    // jmenuitem_removesubmenu instead.
    if (t_jmenu *old = jmenu_lookup(name)) {
        if (found && found->i_submenu == old)
            found->i_submenu = nullptr;
        else if (found)
            jmenuitem_removesubmenu(found);
        jmenu_clearitems(old);
        jmenu_free(old);
    }
    t_jmenu *submenu = jmenu_new(name, command->c_label, sym(""), nullptr, nullptr, nullptr, nullptr, nullptr,
                                 command->c_navkey, 0, 0, nullptr);
    if (!submenu)
        return nullptr;
    // The flag keeps jmenu_update from asking about the submenu's items and makes removeSubmenuOf
    // free the menu once its item lets it go.
    submenu->m_flags |= JMENU_FLAG_GENERATED;
    if (found) {
        found->i_submenu = submenu;
        jmenuitem_submenu(found);
    } else if (t_jmenuitem *holder = jmenu_addsubmenu(menu, submenu, nullptr)) {
        // The item is appended as a submenu item, which attaches the platform submenu, and becomes
        // a command item only afterwards. In that form clearItems releases its submenu but leaves
        // the row for the next run to find.
        holder->i_kind = JMENUITEM_COMMAND;
        holder->i_command = command;
        holder->i_holder = 1;
    }
    return submenu;
}

} // namespace

void clearEnumerated(t_jmenu *menu, t_jcommand *command)
{
    if (menu) {
        jmenu_clearcommands(menu, command);
        return;
    }
    if (!command->c_masterrefs)
        return;
    t_atom_long count = linklist_getsize(command->c_masterrefs);
    for (t_atom_long i = 0; i < count; ++i)
        jmenu_clearcommands(static_cast<t_jmenu *>(linklist_getindex(command->c_masterrefs, i)), command);
}

} // namespace zov::menus

using namespace zov::menus;

extern "C" {

void jmenu_enumerate(t_jmenu *menu, t_jcommand *command)
{
    // The generated flag is tested on the menu passed in, before ownSubmenu swaps in a submenu
    // that carries the same flag and still has to be filled.
    if (!menu || !menu->m_items || !command || (menu->m_flags & JMENU_FLAG_GENERATED))
        return;
    if (command->c_flags & JCOMMAND_FLAG_ENUMSUBMENU) {
        menu = ownSubmenu(menu, command);
        if (!menu)
            return;
    }
    // The target is read from the symbol at each call, so jmenu_command_invalidate can bind
    // "owner" for one run only.
    auto *target = static_cast<t_object *>(command->c_enumtarget ? command->c_enumtarget->s_thing : nullptr);
    if (!target) {
        t_jmenuitem *item = nullptr;
        jmenu_addenum2(menu, command->c_name, "standin", &item);
        if (item)
            item->i_holder = 1;
        return;
    }
    object_method(target, command->c_enummsg, menu, command);
}

// Returns the new item's id, or 0 when no item was made. An item appended after the ids ran out
// also returns 0, so a caller that must tell the two apart looks at made.
t_atom_long jmenu_addenum3(t_jmenu *menu, t_symbol *name, const char *text, t_jmenuitem **made, long enabled)
{
    t_jcommand *command = jcommand_lookup(name);
    if (!menu || !command)
        return 0;
    t_jmenuitem *item = jmenuitem_new();
    if (!item)
        return 0;
    item->i_kind = JMENUITEM_COMMAND;
    item->i_command = command;
    item->i_id = jmenu_id_new(command);
    item->i_enabled = enabled ? 1 : 0;
    jmenu_appenditem(menu, item, text ? text : "");
    if (made)
        *made = item;
    return item->i_id;
}

t_atom_long jmenu_addenum2(t_jmenu *menu, t_symbol *name, const char *text, t_jmenuitem **made)
{
    return jmenu_addenum3(menu, name, text, made, 1);
}

void jmenu_command_invalidate(t_symbol *name, t_jmenu *menu, t_object *target)
{
    static t_symbol *const owner = sym("owner");
    t_jcommand *command = jcommand_lookup(name);
    if (!command || *command->c_enummsg->s_name == '\0')
        return;
    // Commands aimed at "owner" see the given target during the refill, and the previous binding
    // is put back at the end.
    bool bindOwner = target && command->c_enumtarget == owner;
    void *previous = owner->s_thing;
    if (bindOwner)
        owner->s_thing = target;
    clearEnumerated(menu, command);
    if (menu) {
        jmenu_enumerate(menu, command);
    } else if (command->c_masterrefs) {
        t_atom_long count = linklist_getsize(command->c_masterrefs);
        for (t_atom_long i = 0; i < count; ++i)
            jmenu_enumerate(static_cast<t_jmenu *>(linklist_getindex(command->c_masterrefs, i)), command);
    }
    if (bindOwner)
        owner->s_thing = previous;
}

void jmenu_invalidate(t_jmenu *menu, t_object *target)
{
    if (!menu || !menu->m_items)
        return;
    // Names are gathered before anything is refilled, because refilling changes m_items. Three
    // items of one command give one name and so one refill.
    std::vector<t_symbol *> names;
    for (t_jmenuitem *item : *menu->m_items)
        if (item != sharedSeparator() && item->i_command &&
            std::find(names.begin(), names.end(), item->i_command->c_name) == names.end())
            names.push_back(item->i_command->c_name);
    for (t_symbol *name : names)
        jmenu_command_invalidate(name, menu, target);
}

} // extern "C"

/* Menus, menu items, item ids and the application menu bar.

   A menu's items mirror its platform menu one for one: an item's position is its place in
   both. Items know their menu and their submenu; a freed menu is forgotten by every item that
   opens it (the live items are listed for that). A submenu that holds its own menu again, in
   a file or at run time, is not entered twice: refresh and clearing stop there. A generated
   submenu (an enumeration's own, a folder's) is freed when its item lets it go. */
#include "menus/jmenu.h"

#include <algorithm>
#include <deque>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "app/colortable.h"
#include "app/interfaceinternal.h"
#include "app/interfacetranslation.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "menus/generated.h"
#include "kernel/symbols.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "menus/toolbars.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "data/dictionary.h"

namespace zov::menus {

namespace {

using zov::sym;

t_class *g_menuClass = nullptr;
t_class *g_itemClass = nullptr;
t_class *g_barClass = nullptr;
// One separator item stands in every menu that has separators, possibly several times in one list.
// It therefore has no usable parent or position, must not be freed with a menu, and is skipped
// wherever items are walked and changed.
t_jmenuitem *g_separator = nullptr;
t_jmenubar *g_menubar = nullptr; /* s_jmenu_menubar */
/* Never destroyed: menus of the interface file live for the process, and a menu replaced in
   the name table stays alive; the tables keep them reachable after static destruction. */
auto &g_nameToMenu = *new std::unordered_map<t_symbol *, t_jmenu *>;    /* s_jmenu_sym2menu */
auto &g_idToItem = *new std::unordered_map<t_atom_long, t_jmenuitem *>; /* s_jmenu_id2menuitem */
// Holds the items from jmenuitem_new until itemFree, whether or not they are in a menu; the shared
// separator is left out. Membership can be tested by pointer value without reading the item.
auto &g_liveItems = *new std::unordered_set<t_jmenuitem *>;
auto &g_liveMenus = *new std::unordered_set<t_jmenu *>;
// Starts one below the first id because jmenu_id_new increments before it returns.
t_atom_long g_lastId = JMENU_ID_FIRST - 1;
/* Ids of freed items, oldest first. The menu layer cuts ids to 16 bits, and menus that are
   filled anew at each opening (the window list) would otherwise pass that bound after a few
   hundred openings, when two live items would share an id. New ids come from the counter
   while it lasts; past 16 bits the oldest freed id comes back first, so that an id is reused
   as late as it can be. */
auto &g_freedIds = *new std::deque<t_atom_long>;
constexpr t_atom_long kLastId = 0xFFFF;

bool isGenerated(const t_jmenu *x) { return (x->m_flags & JMENU_FLAG_GENERATED) != 0; }

void forgetId(t_jmenuitem *item)
{
    if (item->i_id == 0)
        return;
    auto found = g_idToItem.find(item->i_id);
    // Items of the edit commands share one id, and the table keeps the item appended last. Only
    // that item may drop the entry and the binding; freeing an earlier "copy" item must leave the
    // later one's entry alone.
    if (found != g_idToItem.end() && found->second == item) {
        g_idToItem.erase(found);
        zov::app::unbindCommandId(item->i_id);
    }
    // An id from the counter belonged to this item alone (the edit commands' ids are shared);
    // one given by renumberItem past the counter was never the counter's to hand out.
    if (item->i_id >= JMENU_ID_FIRST && item->i_id <= g_lastId)
        g_freedIds.push_back(item->i_id);
    // A zero id makes a second call do nothing. clearItems forgets the id and then frees the item,
    // which comes back here through itemFree; without the reset the same id would enter g_freedIds
    // twice.
    item->i_id = 0;
}

// Run by object_free. It does not touch the menu's list or the platform row, so whoever frees a
// single item takes those out first, as jmenuitem_free and clearItems do.
void itemFree(t_jmenuitem *x)
{
    g_liveItems.erase(x);
    forgetId(x);
}

// Also runs for a menu that jmenu_new gave up half built, so the item list and the platform menu
// may each be null and the menu may be missing from the tables.
void menuFree(t_jmenu *x)
{
    g_liveMenus.erase(x);
    auto named = g_nameToMenu.find(x->m_name);
    // A later menu may have taken over the name, and its entry has to survive the end of the
    // earlier one.
    if (named != g_nameToMenu.end() && named->second == x)
        g_nameToMenu.erase(named);
    if (x->m_items) {
        std::vector<t_jmenuitem *> items;
        items.swap(*x->m_items);
        for (t_jmenuitem *item : items)
            if (item != g_separator)
                object_free(item);
        delete x->m_items;
        x->m_items = nullptr;
    }
    // The menu's own items are gone by now, so this reaches the items elsewhere that open it.
    // Their platform rows must drop the submenu before the platform menu itself is freed below.
    static t_symbol *const freeing = sym("free");
    for (t_jmenuitem *item : g_liveItems)
        jmenuitem_notify(item, nullptr, freeing, x, nullptr);
    if (x->m_platform) {
        forgetPlatformMenu(x->m_platform);
        jm_setreference(x->m_platform, nullptr);
        jm_free(x->m_platform);
        x->m_platform = nullptr;
    }
    if (g_menubar && g_menubar->b_menus) {
        auto &menus = *g_menubar->b_menus;
        menus.erase(std::remove(menus.begin(), menus.end(), x), menus.end());
    }
    /* No command keeps the freed menu among the menus it shows items in or enumerates into. */
    for (t_symbol *name : zov::app::commandNames())
        if (t_jcommand *command = jcommand_lookup(name)) {
            jcommand_deletereference(command, &x->m_ob);
            if (command->c_masterrefs)
                linklist_chuckobject(command->c_masterrefs, &x->m_ob);
        }
}

void barFree(t_jmenubar *x)
{
    // Only the list goes; the menus on the bar are not owned by it and live on.
    delete x->b_menus;
    x->b_menus = nullptr;
    // When a bar is replaced, g_menubar already points at the new one as the old one is freed, and
    // this test keeps the new pointer in place.
    if (g_menubar == x)
        g_menubar = nullptr;
}

t_symbol *orEmpty(t_symbol *s) { return s ? s : sym(""); }

/* The platform-list rule: the first present of key_runtime, key_runtime_mac, key, key_mac. */
std::vector<t_atom> platformList(t_dictionary *d, const char *key)
{
    // Presence decides, not content: an empty entry found first still ends the search. For
    // "commands" the order is commands_runtime, commands_runtime_mac, commands, commands_mac.
    std::string k = key;
    for (const std::string &name : {k + "_runtime", k + "_runtime_mac", k, k + "_mac"})
        if (dictionary_hasentry(d, sym(name.c_str())))
            return zov::app::entryAtoms(d, sym(name.c_str()), true);
    return {};
}

/* A platform symbol: the key, else the key with "_mac"; the empty symbol when neither. */
t_symbol *platformSymbol(t_dictionary *d, const char *key)
{
    if (t_symbol *s = zov::app::entrySymbol(d, sym(key)))
        return s;
    if (t_symbol *s = zov::app::entrySymbol(d, sym((std::string(key) + "_mac").c_str())))
        return s;
    return sym("");
}

// A missing caption stays null instead of turning into a translated empty text.
t_symbol *translatedOrNull(t_symbol *s) { return s ? zov::app::translated(s) : nullptr; }

bool holdsMenu(t_jmenu *outer, t_jmenu *inner, std::vector<t_jmenu *> &seen);

/* Whether opening inner from outer would enter outer again. */
bool makesCycle(t_jmenu *outer, t_jmenu *inner)
{
    // If A opens B, then adding A to B asks for makesCycle(B, A): the search starts in A, finds B
    // there and answers true. A menu added to itself is caught by the plain comparison.
    std::vector<t_jmenu *> seen;
    return inner == outer || holdsMenu(inner, outer, seen);
}

bool holdsMenu(t_jmenu *outer, t_jmenu *inner, std::vector<t_jmenu *> &seen)
{
    // seen is never popped: a menu searched once without success need not be searched again, and
    // the recursion ends even if the menus already form a loop.
    if (!outer || !outer->m_items || std::find(seen.begin(), seen.end(), outer) != seen.end())
        return false;
    seen.push_back(outer);
    for (t_jmenuitem *item : *outer->m_items)
        if (item->i_submenu && (item->i_submenu == inner || holdsMenu(item->i_submenu, inner, seen)))
            return true;
    return false;
}

void clearItems(t_jmenu *x, t_jcommand *command, std::vector<t_jmenu *> &visiting);

void removeSubmenuOf(t_jmenuitem *item, std::vector<t_jmenu *> &visiting)
{
    t_jmenu *submenu = item->i_submenu;
    if (!submenu)
        return;
    // Clears only the items of the opening item's own command inside the submenu. When the item
    // has no command, clearItems returns at once and the submenu's contents stay.
    clearItems(submenu, item->i_command, visiting);
    auto named = g_nameToMenu.find(submenu->m_name);
    if (named != g_nameToMenu.end() && named->second == submenu)
        g_nameToMenu.erase(named);
    // The pointer is cleared before a generated submenu is freed, so the free notice that menuFree
    // sends to the live items no longer matches this one.
    item->i_submenu = nullptr;
    if (item->i_parent && item->i_parent->m_platform)
        jm_assignsubmenu(item->i_parent->m_platform, item->i_position, nullptr);
    /* A generated submenu belongs to its item: out of the name table, nothing finds it again. */
    if (isGenerated(submenu))
        jmenu_free(submenu);
}

void takeOut(t_jmenu *x, t_jmenuitem *item)
{
    // The item must be in this menu's list, and i_position must still be its row on the platform
    // side. Callers renumber the remaining items after each removal to keep that true.
    auto &items = *x->m_items;
    items.erase(std::find(items.begin(), items.end(), item));
    if (item != g_separator)
        jm_deleteitem(x->m_platform, item->i_position);
}

/* jmenuitem_clear over every item of a menu; visiting guards against submenu cycles. */
void clearItems(t_jmenu *x, t_jcommand *command, std::vector<t_jmenu *> &visiting)
{
    if (!x || !x->m_items || !command || std::find(visiting.begin(), visiting.end(), x) != visiting.end())
        return;
    visiting.push_back(x);
    // Works on a copy, since takeOut erases from the real list during the loop.
    std::vector<t_jmenuitem *> items = *x->m_items;
    for (t_jmenuitem *item : items) {
        if (item == g_separator || item->i_command != command || !g_liveItems.count(item))
            continue;
        if (item->i_kind == JMENUITEM_SUBMENU) {
            takeOut(x, item);
            removeSubmenuOf(item, visiting);
            object_free(item);
            // The next removal depends on fresh positions: with rows 1, 2 and 3, deleting row 1
            // moves the second item to row 1, and its old number would delete the wrong row.
            jmenu_reindexitems(x);
        } else if (item->i_submenu) {
            removeSubmenuOf(item, visiting);
        } else if ((command->c_flags & JCOMMAND_FLAG_ENUMSUBMENU) && item->i_holder) {
            continue;
        } else {
            forgetId(item);
            takeOut(x, item);
            object_free(item);
            jmenu_reindexitems(x);
        }
    }
    // visiting holds the path from the starting menu down, not all menus seen, so a submenu
    // reached through two different items is handled both times and only a loop is cut.
    visiting.pop_back();
}

void refresh(t_jmenu *x, t_object *target, std::vector<t_jmenu *> &visiting);

void setEnabled(t_jmenuitem *item, bool enabled)
{
    // The flag is kept even for an item that is in no menu yet; jmenu_appenditem turns a cleared
    // flag into a disabled row later.
    item->i_enabled = enabled ? 1 : 0;
    if (item->i_parent && item->i_parent->m_platform)
        jm_setitem(item->i_parent->m_platform, item->i_position, enabled ? 1 : 0);
}

// The target's "updatecommand" result arrives as a pointer-sized value and is read as a number. A
// target without that method gets an error message and counts as answering 0, which disables the
// item.
long askOwner(t_object *target, t_symbol *name)
{
    static t_symbol *const updatecommand = sym("updatecommand");
    if (!zgetfn(target, updatecommand)) {
        object_error(target, "doesn't understand \"updatecommand\"");
        return 0;
    }
    t_atom_long word = 0;
    return static_cast<long>(reinterpret_cast<t_atom_long>(object_method(target, updatecommand, name, &word)));
}

void refreshSubmenuItem(t_jmenuitem *item, t_object *target, std::vector<t_jmenu *> &visiting)
{
    static t_symbol *const owner = sym("owner");
    // An owner command on the item itself takes precedence: its answer sets the row, and neither
    // the submenu's enabler nor its contents are looked at.
    if (item->i_command && item->i_command->c_target == owner && target) {
        setEnabled(item, askOwner(target, item->i_command->c_name) != 0);
        return;
    }
    t_jmenu *submenu = item->i_submenu;
    if (!submenu)
        return;
    // Without an enabler the row keeps its state and the refresh goes down into the submenu. With
    // one, only the row is set, and only if the enabler is aimed at "owner" and there is a target.
    if (*submenu->m_enabler->s_name == '\0') {
        refresh(submenu, target, visiting);
        return;
    }
    t_jcommand *enabler = jcommand_lookup(submenu->m_enabler);
    if (enabler && enabler->c_target == owner && target)
        setEnabled(item, askOwner(target, enabler->c_name) != 0);
}

void refresh(t_jmenu *x, t_object *target, std::vector<t_jmenu *> &visiting)
{
    if (!x || !x->m_items || std::find(visiting.begin(), visiting.end(), x) != visiting.end())
        return;
    visiting.push_back(x);
    // The loop calls out to the target, so it runs over a copy of the list and tests each item
    // against g_liveItems before reading it; an item freed in an earlier round is passed over.
    std::vector<t_jmenuitem *> items = *x->m_items;
    for (t_jmenuitem *item : items) {
        if (item == g_separator || !g_liveItems.count(item))
            continue;
        // Items in generated menus are left as their enumeration made them; neither their text nor
        // their state is refreshed here.
        if (item->i_kind == JMENUITEM_COMMAND && !isGenerated(x) && item->i_command) {
            // Puts the command's own label back before the target is asked, so a replaced text
            // from an earlier update does not outlast it. Clearing the flag limits this to one
            // write per replacement.
            if (item->i_replacedtext) {
                jm_settext(x->m_platform, item->i_position, item->i_command->c_label->s_name);
                item->i_replacedtext = 0;
            }
            const bool ownerHolds = showOwnerState(item->i_command, target);
            long answer = jcommand_getenable(item->i_command, target);
            // An owner that cannot tell still takes a toggle of its own attribute: the item
            // must not keep the state another window's menu left it in.
            if (answer == -1 && ownerHolds)
                answer = 1;
            // An answer of -1 leaves the row as it is, 0 disables it, and any other value enables
            // it.
            if (answer != -1)
                setEnabled(item, answer != 0);
        } else if (item->i_kind == JMENUITEM_SUBMENU) {
            refreshSubmenuItem(item, target, visiting);
        }
    }
    visiting.pop_back();
}

} // namespace

// Called ahead of allocations in this layer and does its work once; g_menuClass doubles as the
// mark that it is done.
void makeMenuClasses()
{
    if (g_menuClass)
        return;
    t_class *menus = class_new("menu", nullptr, zov::asMethod(&menuFree), sizeof(t_jmenu), nullptr, 0);
    class_addmethod(menus, zov::asMethod(&jmenu_update), "update", ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), menus);
    t_class *items = class_new("jmenuitem", nullptr, zov::asMethod(&itemFree), sizeof(t_jmenuitem), nullptr, 0);
    class_addmethod(items, zov::asMethod(&jmenuitem_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(sym("nobox"), items);
    t_class *bars = class_new("jmenubar", nullptr, zov::asMethod(&barFree), sizeof(t_jmenubar), nullptr, 0);
    class_register(sym("nobox"), bars);
    // The class pointers are stored before the separator is made, because jmenuitem_new calls this
    // function again. The set g_menuClass ends that inner call, and g_itemClass is needed for the
    // allocation.
    g_menuClass = menus;
    g_itemClass = items;
    g_barClass = bars;
    g_separator = jmenuitem_new();
    if (g_separator) {
        g_separator->i_kind = JMENUITEM_SEPARATOR;
        // Outside the live set, the separator gets no free notices from menuFree.
        g_liveItems.erase(g_separator);
    }
}

t_jmenuitem *sharedSeparator() { return g_separator; }

t_jmenubar *applicationMenuBar() { return g_menubar; }

std::vector<t_jmenuitem *> itemsWithIds()
{
    // The order is that of a hash table, so callers cannot rely on it. Items sharing an id appear
    // as one, the item appended last.
    std::vector<t_jmenuitem *> items;
    items.reserve(g_idToItem.size());
    for (auto &[id, item] : g_idToItem)
        items.push_back(item);
    return items;
}

t_jmenu *menuOfPlatform(t_jm *platform)
{
    auto *menu = static_cast<t_jmenu *>(jm_getreference(platform));
    // The stored reference is compared with the live menus before anyone reads through it; a
    // platform menu without a live menu behind it gives null.
    return menu && g_liveMenus.count(menu) ? menu : nullptr;
}

void renumberItem(t_jmenuitem *item, t_atom_long id)
{
    if (!item || item == g_separator || item->i_id == id)
        return;
    // The old id is released before the new one is set, since forgetId works on i_id and zeroes
    // it. Passing 0 as the new id therefore leaves the item without any binding.
    forgetId(item);
    item->i_id = id;
    if (item->i_parent && item->i_parent->m_platform && item->i_kind == JMENUITEM_COMMAND && !item->i_submenu)
        sysmenu_cmdid_set(item->i_parent->m_platform, item->i_position, id);
    if (id && item->i_command) {
        g_idToItem[id] = item;
        zov::app::bindCommandId(id, item->i_command);
    }
}

void buildInterfaceEntry(zov::app::InterfaceEntry kind, t_dictionary *entry)
{
    if (kind == zov::app::InterfaceEntry::Menu)
        jmenu_fromdictionary(entry);
    else if (kind == zov::app::InterfaceEntry::MenuBar) {
        /* A later file's bar replaces the earlier one; the menus stay in the model. */
        t_jmenubar *previous = g_menubar;
        // The new bar is built and stored first and the old one freed afterwards. The first time
        // there is no old bar, and jmenubar_free accepts null.
        g_menubar = jmenubar_fromdictionary(entry, nullptr, sym("menus_runtime"));
        jmenubar_free(previous);
    }
    else if (!buildToolbarEntry(kind, entry))
        zov::app::buildInterfaceEntryByDefault(kind, entry);
}

void checkCommandItems(t_object *menu, t_jcommand *command, t_symbol *type, const t_atom *value, long check)
{
    auto *x = reinterpret_cast<t_jmenu *>(menu);
    // The object may be something other than a menu of this layer, so its address is looked up
    // among the live menus before any field is read.
    if (!x || !g_liveMenus.count(x) || !x->m_items || !value)
        return;
    long index = 0;
    for (t_jmenuitem *item : *x->m_items) {
        // Counts from 0 and includes separators, while i_position counts from 1. In a menu of
        // Open, a separator and Save, Save has index 2 and position 3.
        long position = index++;
        if (item == g_separator || item->i_command != command)
            continue;
        char text[256];
        jm_gettext(x->m_platform, item->i_position, text);
        bool matches = false;
        if (type == sym("name"))
            matches = atom_gettype(value) == ATOM_SYMBOL && *atom_getsym(value)->s_name && atom_getsym(value) == sym(text);
        else if (type == sym("number"))
            matches = atom_gettype(value) == ATOM_LONG && std::to_string(atom_getlong(value)) == text;
        else if (type == sym("index"))
            matches = atom_gettype(value) == ATOM_LONG && atom_getlong(value) == position;
        // Rows that do not match keep the check they have; clearing an earlier choice takes a call
        // of its own.
        if (matches)
            jm_checkitem(x->m_platform, item->i_position, check);
    }
}

} // namespace zov::menus

using namespace zov::menus;

extern "C" {

t_atom_long jmenu_jucecommandid(t_symbol *name)
{
    static const std::pair<t_symbol *, t_atom_long> ids[] = {
        {gensym("cut"), JMENU_ID_CUT},     {gensym("copy"), JMENU_ID_COPY},
        {gensym("paste"), JMENU_ID_PASTE}, {gensym("selectall"), JMENU_ID_SELECTALL},
        {gensym("undo"), JMENU_ID_UNDO},   {gensym("redo"), JMENU_ID_REDO}};
    for (auto &[n, id] : ids)
        if (n == name)
            return id;
    // Zero stands for a command without a fixed id, which sends jmenu_id_new on to the counter.
    return 0;
}

// Edit commands get their fixed id, the same one for every item. Other commands take the next
// counter value up to 0xFFFF, then the id that was freed longest ago, and 0 once none is left.
t_atom_long jmenu_id_new(t_jcommand *command)
{
    if (command)
        if (t_atom_long id = jmenu_jucecommandid(command->c_name))
            return id;
    if (g_lastId < kLastId)
        return ++g_lastId;
    if (g_freedIds.empty()) {
        bug("menus: every item id is in use; the item gets none");
        return 0;
    }
    const t_atom_long id = g_freedIds.front();
    g_freedIds.pop_front();
    return id;
}

t_jmenu *jmenu_fromdictionary(t_dictionary *d)
{
    if (!d)
        return nullptr;
    using zov::app::entrySymbol;
    const char *navkey = nullptr;
    if (t_symbol *n = entrySymbol(d, sym("navkey")))
        navkey = n->s_name;
    t_atom_long flags = 0;
    dictionary_getlong(d, sym("flags"), &flags);
    // The names are resolved while the menu is being built, so the commands and submenus it refers
    // to have to exist already.
    std::vector<t_atom> commands = platformList(d, "commands");
    return jmenu_new(orEmpty(entrySymbol(d, sym("id"))), zov::app::translated(platformSymbol(d, "label")),
                     orEmpty(entrySymbol(d, sym("enabler"))), entrySymbol(d, sym("icon")),
                     entrySymbol(d, sym("downicon")), translatedOrNull(entrySymbol(d, sym("caption"))),
                     translatedOrNull(entrySymbol(d, sym("downcaption"))), entrySymbol(d, sym("defaultcommand")),
                     navkey ? navkey[0] : 0, static_cast<long>(flags), static_cast<long>(commands.size()),
                     commands.data());
}

t_jmenu *jmenu_new(t_symbol *name, t_symbol *label, t_symbol *enabler, t_symbol *icon, t_symbol *downicon,
                   t_symbol *caption, t_symbol *downcaption, t_symbol *defaultcommand, char navkey, long flags,
                   long count, t_atom *atoms)
{
    makeMenuClasses();
    auto *x = static_cast<t_jmenu *>(object_alloc(g_menuClass));
    if (!x)
        return nullptr;
    x->m_items = new (std::nothrow) std::vector<t_jmenuitem *>;
    x->m_name = orEmpty(name);
    x->m_label = orEmpty(label);
    x->m_enabler = orEmpty(enabler);
    x->m_icon = icon;
    x->m_downicon = downicon;
    x->m_caption = caption;
    x->m_downcaption = downcaption;
    x->m_defaultcommand = defaultcommand;
    x->m_navkey = navkey;
    x->m_flags = flags;
    x->m_platform = sysmenu_new(0, x->m_label->s_name);
    // Freeing here goes through menuFree, which copes with the missing parts. The menu enters the
    // tables only after this test, so a failed one is never found by name.
    if (!x->m_items || !x->m_platform) {
        object_free(x);
        return nullptr;
    }
    jm_setreference(x->m_platform, x);
    g_liveMenus.insert(x);
    // A second menu of the same name takes over the entry; menus and items that already open the
    // first keep their pointers to it.
    g_nameToMenu[x->m_name] = x;
    // Filling comes last because it needs the platform menu and the name entry. A menu that lists
    // its own name finds itself in the table and is refused by makesCycle.
    jmenu_addsymarray(x, count, atoms);
    return x;
}

void jmenu_free(t_jmenu *x)
{
    if (x)
        object_free(x);
}

t_jmenu *jmenu_lookup(t_symbol *name)
{
    auto found = g_nameToMenu.find(name);
    return found == g_nameToMenu.end() ? nullptr : found->second;
}

void jmenu_addsymarray(t_jmenu *x, long count, t_atom *atoms)
{
    static t_symbol *const dash = sym("-");
    for (long i = 0; x && atoms && i < count; ++i) {
        if (atom_gettype(atoms + i) != ATOM_SYMBOL)
            continue;
        t_symbol *name = atom_getsym(atoms + i);
        if (name == dash) {
            // A name is tried as the dash, then as a command, then as a menu, so a command hides a
            // menu of the same name.
            jmenu_addseparator(x);
        } else if (t_jcommand *command = jcommand_lookup(name)) {
            jmenu_add(x, command);
        } else if (t_jmenu *submenu = jmenu_lookup(name)) {
            if (makesCycle(x, submenu)) {
                object_error(nullptr, "jmenu: %s: submenu holds its own menu", name->s_name);
                // A disabled, empty row takes the place of the refused submenu, so the rows after
                // it keep their positions.
                t_jmenuitem *item = jmenu_addsubmenu(x, nullptr, nullptr);
                if (item)
                    jmenuitem_enable(item, 0);
                continue;
            }
            t_jcommand *enabler = *submenu->m_enabler->s_name ? jcommand_lookup(submenu->m_enabler) : nullptr;
            jmenu_addsubmenu(x, submenu, enabler);
        } else {
            object_error(nullptr, "jmenu: %s: reference to undefined command or submenu", name->s_name);
        }
    }
}

t_jmenuitem *jmenu_add(t_jmenu *x, t_jcommand *command)
{
    if (!x || !command)
        return nullptr;
    // An enumerating command adds no item of its own. The menu is recorded in the command's master
    // references, through which jmenu_command_invalidate later finds it to refill, and the null
    // result does not mean failure.
    if (*command->c_enummsg->s_name) {
        jcommand_addmasterreference(command, &x->m_ob);
        jmenu_enumerate(x, command);
        return nullptr;
    }
    jcommand_addreference(command, &x->m_ob);
    t_jmenuitem *item = jmenuitem_new();
    if (!item)
        return nullptr;
    item->i_kind = JMENUITEM_COMMAND;
    item->i_command = command;
    item->i_id = jmenu_id_new(command);
    // The shortcut is copied before the item is appended, since appending is what hands it to the
    // platform.
    item->i_shortcut = command->c_shortcut;
    // The first ordinary command becomes the default if the menu was made without one; enumerating
    // commands have returned above and are not considered.
    if (!x->m_defaultcommand)
        x->m_defaultcommand = command->c_name;
    jmenu_appenditem(x, item, command->c_label->s_name);
    return item;
}

// submenu may be null, which gives a row with empty text that opens nothing. The command, if there
// is one, is referenced from the submenu and not from the menu that holds the row.
t_jmenuitem *jmenu_addsubmenu(t_jmenu *x, t_jmenu *submenu, t_jcommand *command)
{
    if (!x)
        return nullptr;
    t_jmenuitem *item = jmenuitem_new();
    if (!item)
        return nullptr;
    item->i_kind = JMENUITEM_SUBMENU;
    item->i_submenu = submenu;
    item->i_command = command;
    jmenu_appenditem(x, item, submenu ? submenu->m_label->s_name : "");
    if (command && submenu)
        jcommand_addreference(command, &submenu->m_ob);
    return item;
}

void jmenu_addseparator(t_jmenu *x)
{
    makeMenuClasses();
    jmenu_appenditem(x, g_separator, "-");
}

void jmenu_appenditem(t_jmenu *x, t_jmenuitem *item, const char *text)
{
    if (!x || !x->m_items || !item)
        return;
    // The list and the platform menu must grow together, one row for one entry, because every
    // later call addresses a row by its number.
    x->m_items->push_back(item);
    // Leaves early so that the shared separator gets neither a parent nor a position, which the
    // next menu would overwrite.
    if (item == g_separator) {
        sysmenu_appendseparator(x->m_platform);
        return;
    }
    item->i_parent = x;
    // An item of its own may also show as a separator when its text is "-"; unlike the shared one
    // it keeps its parent, position and id.
    if (text && std::string(text) == "-")
        sysmenu_appendseparator(x->m_platform);
    else
        sysmenu_appendrawitem(x->m_platform, text ? text : "");
    // The count after appending is the new row's number, so the first row is 1. The submenu, id,
    // shortcut and check below are addressed with it and have to wait for it.
    item->i_position = static_cast<short>(sysmenu_itemcount(x->m_platform));
    if (item->i_kind == JMENUITEM_SUBMENU)
        jmenuitem_submenu(item);
    if (item->i_kind == JMENUITEM_COMMAND && item->i_command) {
        t_jcommand *command = item->i_command;
        sysmenu_cmdid_set(x->m_platform, item->i_position, item->i_id);
        if (item->i_shortcut.kind != JSHORTCUT_NONE)
            jmenuitem_setshortcut(item);
        if (command->c_state == 1)
            sysmenu_checkitem(x->m_platform, item->i_position, 1);
        if (command->c_flags & JCOMMAND_FLAG_SECTIONHEADERS)
            sysmenu_setheader(x->m_platform, item->i_position, 1);
        // An item without an id stays out of the table. With a shared id the item appended last
        // replaces the earlier one, and c_id follows the newest item of the command.
        if (item->i_id) {
            g_idToItem[item->i_id] = item;
            zov::app::bindCommandId(item->i_id, command);
            command->c_id = item->i_id;
        }
    }
    if (!item->i_enabled)
        sysmenu_setitem(x->m_platform, item->i_position, 0);
}

t_jmenuitem *jmenuitem_new(void)
{
    makeMenuClasses();
    auto *x = static_cast<t_jmenuitem *>(object_alloc(g_itemClass));
    if (!x)
        return nullptr;
    x->i_kind = JMENUITEM_COMMAND;
    x->i_parent = x->i_submenu = nullptr;
    x->i_command = nullptr;
    x->i_id = 0;
    x->i_enabled = 1;
    x->i_shortcut = t_jshortcut{};
    x->i_position = 0;
    x->i_replacedtext = x->i_holder = 0;
    x->i_value = 0;
    // From here on the item receives free notices. It belongs to no menu until it is appended, so
    // a caller that drops it earlier has to free it.
    g_liveItems.insert(x);
    return x;
}

t_jmenuitem *jmenuitem_fromid(t_atom_long id)
{
    auto found = g_idToItem.find(id);
    return found == g_idToItem.end() ? nullptr : found->second;
}

t_zov_err jmenuitem_notify(t_jmenuitem *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (!x || msg != sym("free") || !sender)
        return ZOV_ERR_NONE;
    // The freed menu is the one this item opens: both the pointer and the platform row let go of
    // it, while the row itself stays.
    if (sender == x->i_submenu) {
        x->i_submenu = nullptr;
        if (x->i_parent && x->i_parent->m_platform)
            jm_assignsubmenu(x->i_parent->m_platform, x->i_position, nullptr);
    }
    if (sender == x->i_parent)
        x->i_parent = nullptr;
    return ZOV_ERR_NONE;
}

void jmenuitem_free(t_jmenuitem *x)
{
    if (!x || x == g_separator)
        return;
    if (t_jmenu *parent = x->i_parent) {
        // Takes the item out of the list and its row out of the platform menu while i_position
        // still holds, then renumbers the rest. An item without a parent is simply freed.
        auto &items = *parent->m_items;
        auto found = std::find(items.begin(), items.end(), x);
        if (found != items.end()) {
            items.erase(found);
            jm_deleteitem(parent->m_platform, x->i_position);
            jmenu_reindexitems(parent);
        }
    }
    object_free(x);
}

void jmenuitem_setparent(t_jmenuitem *x, t_jmenu *menu)
{
    if (x)
        x->i_parent = menu;
}

void jmenuitem_submenu(t_jmenuitem *x)
{
    // Needs a parent and a valid position, so it works only once the item is appended; setting
    // i_submenu alone changes nothing on the platform side.
    if (x && x->i_parent && x->i_submenu)
        jm_assignsubmenu(x->i_parent->m_platform, x->i_position, x->i_submenu->m_platform);
}

void jmenuitem_removesubmenu(t_jmenuitem *x)
{
    std::vector<t_jmenu *> visiting;
    if (x)
        removeSubmenuOf(x, visiting);
}

void jmenuitem_setshortcut(t_jmenuitem *x)
{
    if (!x || !x->i_parent)
        return;
    const t_jshortcut &s = x->i_shortcut;
    sysmenu_setshortcut(x->i_parent->m_platform, x->i_id, x->i_position, s.kind, static_cast<long>(s.key),
                        s.modifiers, s.fkey, s.glyph);
}

void jmenuitem_enable(t_jmenuitem *x, long enabled)
{
    if (x && x != g_separator)
        setEnabled(x, enabled != 0);
}

void jmenuitem_getcheck(t_jmenuitem *x, long *checked)
{
    if (!checked)
        return;
    *checked = 0;
    if (x && x->i_parent)
        jm_getcheck(x->i_parent->m_platform, x->i_position, checked);
}

void jmenu_clearcommands(t_jmenu *x, t_jcommand *command)
{
    std::vector<t_jmenu *> visiting;
    // Goes into the submenus of the command's own items too, but not into submenus opened by items
    // of other commands.
    clearItems(x, command, visiting);
    if (!x)
        return;
    jmenu_reindexitems(x);
    jcommand_deletereference(command, &x->m_ob);
}

void jmenu_clearcommands_toplevel(t_jmenu *x, t_jcommand *command) { jmenu_clearcommands(x, command); }

void jmenu_clearitems(t_jmenu *x)
{
    if (!x || !x->m_items)
        return;
    std::vector<t_jmenuitem *> items;
    // The list is emptied first and the platform rows are deleted in one go at the end, which
    // spares the renumbering that removing items singly would need.
    items.swap(*x->m_items);
    for (t_jmenuitem *item : items)
        if (item != g_separator)
            object_free(item);
    jm_deleteallitems(x->m_platform);
}

void jmenu_reindexitems(t_jmenu *x)
{
    if (!x || !x->m_items)
        return;
    short position = 0;
    for (t_jmenuitem *item : *x->m_items) {
        // Separators are counted but store nothing: with Open, a separator and Save, the items get
        // 1 and 3.
        ++position;
        if (item != g_separator)
            item->i_position = position;
    }
}

void jmenu_update(t_jmenu *x, t_object *target)
{
    std::vector<t_jmenu *> visiting;
    // While a popup has a target, that one is asked in place of the target passed in.
    if (t_object *popup = popupTarget())
        target = popup;
    refresh(x, target, visiting);
}

void jmenu_checkitem(t_jmenu *x, long position, long checked)
{
    // Positions run from 1 to the row count; anything outside is ignored.
    if (x && position >= 1 && position <= jm_itemcount(x->m_platform))
        jm_checkitem(x->m_platform, position, checked);
}

void jmenu_enableitem(t_jmenu *x, long position, long enabled)
{
    if (!x || !x->m_items)
        return;
    // Goes through the items rather than straight to the platform row, so that i_enabled stays in
    // step. A position that falls on a shared separator changes nothing.
    for (t_jmenuitem *item : *x->m_items)
        if (item != g_separator && item->i_position == position)
            setEnabled(item, enabled != 0);
}

void jmenu_markitem(t_jmenu *x, long position, long mark)
{
    if (x && position >= 1 && position <= jm_itemcount(x->m_platform))
        sysmenu_setmark(x->m_platform, position, mark);
}

t_jmenubar *jmenubar_new(t_symbol *id, long position, long count, t_atom *atoms)
{
    makeMenuClasses();
    auto *x = static_cast<t_jmenubar *>(object_alloc(g_barClass));
    if (!x)
        return nullptr;
    x->b_id = orEmpty(id);
    x->b_menus = new (std::nothrow) std::vector<t_jmenu *>;
    for (long i = 0; atoms && i < count; ++i)
        if (atom_gettype(atoms + i) == ATOM_SYMBOL)
            if (t_jmenu *menu = jmenu_lookup(atom_getsym(atoms + i)))
                jmenubar_addmenu(x, menu, position);
    return x;
}

t_jmenubar *jmenubar_fromdictionary(t_dictionary *d, t_symbol *id, t_symbol *key)
{
    if (!d || !key)
        return nullptr;
    if (!id)
        id = zov::app::entrySymbol(d, sym("id"));
    t_atom_long insertid = 0;
    dictionary_getlong(d, sym("insertid"), &insertid);
    std::vector<t_atom> names = platformList(d, key->s_name);
    // The first character of the key picks the insert position: "menus_runtime" starts with "m"
    // and gives 0, a key starting with an underscore gives -1.
    long position = key->s_name[0] == '_' ? -1 : 0;
    return jmenubar_new(id, position, static_cast<long>(names.size()), names.data());
}

void jmenubar_addmenu(t_jmenubar *x, t_jmenu *menu, long position)
{
    if (!x || !x->b_menus || !menu)
        return;
    // The bar keeps a plain pointer. When the menu is freed, menuFree removes it from the
    // application's bar, including repeated entries.
    x->b_menus->push_back(menu);
    sysmenu_insert(menu->m_platform, position);
}

void jmenubar_free(t_jmenubar *x)
{
    if (x)
        object_free(x);
}

void jmenu_startup(void) { sysmenu_setbar(sysmenu_getbar()); }

} // extern "C"

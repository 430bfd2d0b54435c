/* The "menubar" box, its item records and the receiver of its commands.

   A script of "#X" messages (its saved state) defines File and Edit items and the titles and
   items of menus 5 and up. Installing saves the application's bar once per process, clears it
   so that the next insertion makes a new bar model, inserts the interface file's
   "menus_menubar" menus (the custom File and Edit menus), the script's menus, the Window menu
   and the custom Help menu, and shows that model. Every item gets a command of a unique name
   aimed at "menubar": choosing it sends the name with the item id to the receiver, which tells
   the installed objects; the one whose item table holds the id sends the item's number out of
   its menu's outlet. Removing destroys the object's model and shows the saved bar again.

   Items added by "append" keep their commands over a rebuild (they are not part of the script
   the rebuild reads again); the others get fresh commands each time. */
#include "menus/menubar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/interface.h"
#include "data/dictionary.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "menus/jmenu.h"
#include "menus/menumodel.h"
#include "menus/runcommand.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/registration.h"
#include "objects/classicobjects.h"
#include "objects/objectkit.h"
#include "panels/boxeditorwindow.h"
#include "time/deferred.h"

namespace {

using zov::sym;

constexpr long kMenuRecords = 64;
constexpr long kFewestMenus = 4;
// A 1-based number as scripts write it. Records are indexed from 0, so loops over the script's
// menus start at kFirstScriptMenu - 1, which is 4.
constexpr long kFirstScriptMenu = 5;

/* An item of the script (class "mbitem"). */
struct t_mbitem {
    t_object ob;
    long menu;           /* 0-based record index */
    t_atom_long number;  /* sent out when chosen */
    t_symbol *text;      /* without the markers */
    char key;            /* shortcut character, 0 for none */
    char enabled;
    // Set for items added by "append". writeScript saves them as plain "item" lines, so they come
    // back from a saved or edited script with this field 0.
    char appended;
};

// Ties an item to the command made for it. The command is freed by dropCommands, the item by
// destroyMenus through the record's items.
struct ItemCommand {
    t_mbitem *item;
    t_jcommand *command;
};

struct MenuRecord {
    // Owned: destroyMenus frees them. An item can be here without a command, since script items
    // get theirs when the bar is built.
    std::vector<t_mbitem *> items;
    t_symbol *title = nullptr;
    // True from the start for the four fixed records, and set by "menutitle" for the others; an
    // undefined record is neither shown nor saved.
    bool defined = false;
    t_outlet *outlet = nullptr;
    std::vector<ItemCommand> commands; /* owned */
    // Chosen once in menubarNew and left alone by initRecords, so a script read again makes its
    // menus under the same names.
    t_symbol *menuName = nullptr;
    // The title the outlet's assist text shows: a fixed one for the first four records, the
    // script's title for the others.
    t_symbol *secondTitle = nullptr;
    t_jmenu *menu = nullptr; /* owned for menus 5 and up; File and Edit are the interface file's */
};

// The class layer knows t_menubar by its size and runs no constructors, so members that need one
// live here, made with new in menubarNew and deleted in menubarFree.
struct MenubarState {
    t_symbol *about = nullptr;
    // For this and the next two numbers 0 means not set: the choice then goes to the application
    // or the target window instead of the File outlet.
    t_atom_long openNumber = 0;
    t_atom_long newNumber = 0;
    t_atom_long saveAsNumber = 0;
    bool closeItem = true;
    MenuRecord records[kMenuRecords];
    long count = kFewestMenus;
    // Valid for the menu items of the latest build. buildBar empties it and fillMenu enters the
    // ids again, so an id from an earlier build finds nothing.
    std::map<t_atom_long, t_mbitem *> itemTable; /* menu item id to item */
    // Taken from the second creation argument and written back in the "#N" line.
    t_atom_long flags = 0;
    t_jmenubar *bar = nullptr;
    bool installed = false;
    bool scriptRead = false;
    // Opened by "about" or "apple" and closed by "end". "file", "edit", "menutitle" and "item" are
    // refused outside it, while "append" works at any time.
    bool reading = false;
};

struct t_menubar {
    t_object ob;
    MenubarState *state;
};

/* The receiver of every menubar command: it tells the objects attached to it. */
struct t_mbreceiver {
    t_object ob;
};

t_class *g_menubarClass = nullptr;
t_class *g_itemClass = nullptr;
t_mbreceiver *g_receiver = nullptr;
/* The application's bar while some menubar's menus are shown; one per process. */
ZovMenuModel *g_savedBar = nullptr;
/* The installed objects, which the receiver tells of choices, in the order they came. */
std::vector<t_menubar *> g_attached;

// Whatever object is this symbol's s_thing receives the script's lines, so binding it decides
// which menubar a script fills.
t_symbol *poundX() { return sym("#X"); }

// Joins the atoms with single spaces to make a title or an item text. Floats go through %g, so
// 1.50 becomes "1.5" and 1234567.0 becomes "1.23457e+06"; an atom of another type adds nothing but
// its space.
std::string atomsText(long argc, t_atom *argv)
{
    std::string text;
    for (long i = 0; i < argc; ++i) {
        if (i)
            text += ' ';
        switch (atom_gettype(argv + i)) {
        case ATOM_LONG:
            text += std::to_string(atom_getlong(argv + i));
            break;
        case ATOM_FLOAT: {
            char number[64];
            std::snprintf(number, sizeof number, "%g", atom_getfloat(argv + i));
            text += number;
            break;
        }
        case ATOM_SYMBOL:
            text += atom_getsym(argv + i)->s_name;
            break;
        default:
            break;
        }
    }
    return text;
}

// Splits the markers off the text: "(Save/S" gives a disabled item "Save" with the key S. The
// parenthesis is taken first, so the length test sees the text without it.
t_mbitem *newItem(long menu, t_atom_long number, const std::string &marked, bool appended)
{
    auto *item = static_cast<t_mbitem *>(object_alloc(g_itemClass));
    if (!item)
        return nullptr;
    std::string text = marked;
    item->enabled = 1;
    if (!text.empty() && text[0] == '(') {
        item->enabled = 0;
        text.erase(0, 1);
    }
    item->key = 0;
    const std::size_t n = text.size();
    // At least one character must stay in front of the slash, so "/S" alone remains the text and
    // sets no key. The cast keeps isprint defined for bytes above 127, which a signed char would
    // pass as negative numbers.
    if (n >= 3 && text[n - 2] == '/' && std::isprint(static_cast<unsigned char>(text[n - 1]))) {
        item->key = text[n - 1];
        text.resize(n - 2);
    }
    item->menu = menu;
    item->number = number;
    item->text = gensym(text.c_str());
    item->appended = appended ? 1 : 0;
    return item;
}

/* The item's text with its markers put back, as the script saves it. */
std::string markedText(const t_mbitem *item)
{
    // The inverse of newItem's parsing: the parenthesis goes in front and the slash with its key
    // at the end, so a disabled "Save" with the key S is written "(Save/S".
    std::string text = item->enabled ? "" : "(";
    text += item->text->s_name;
    if (item->key) {
        text += '/';
        text += item->key;
    }
    return text;
}

t_jcommand *newItemCommand(const t_mbitem *item)
{
    // The unique name keeps two items of the same text apart. The target is the symbol "menubar",
    // whose s_thing is the receiver; as the receiver has no method of that unique name, the choice
    // ends up in receiverAnything.
    t_jcommand *command = jcommand_new(symbol_unique(), item->text, sym("menubar"), nullptr, nullptr, nullptr, nullptr,
                                       nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    if (command && item->key) {
        const char key[2] = {item->key, '\0'};
        jcommand_setshortcut(command, gensym(key));
    }
    return command;
}

/* Adds an item's command to a menu and enters the menu item's id in the table. */
void addItemCommand(MenubarState &s, MenuRecord &record, t_jmenu *menu, t_mbitem *item)
{
    t_jcommand *command = newItemCommand(item);
    if (!command)
        return;
    // Recorded before the menu item is made, so that dropCommands frees the command even when
    // jmenu_add gives no item.
    record.commands.push_back({item, command});
    t_jmenuitem *entry = jmenu_add(menu, command);
    if (!entry)
        return;
    if (!item->enabled)
        jmenuitem_enable(entry, 0);
    // The id is what a choice brings back, so this entry is what lets menubarNotify find the item
    // and its number.
    s.itemTable[entry->i_id] = item;
}

/* The menu a record shows: the interface file's for File and Edit, its own from 5 on. */
t_jmenu *menuOf(const MenubarState &s, long index)
{
    // The index counts records from 0. File and Edit are looked up by name on each call and may be
    // missing; the records 0 and 3 have no menu here and give null.
    if (index == 1)
        return jmenu_lookup(sym("customfilemenu"));
    if (index == 2)
        return jmenu_lookup(sym("customeditmenu"));
    return index >= kFirstScriptMenu - 1 && index < s.count ? s.records[index].menu : nullptr;
}

/* A bar model made anew has no key equivalents: a menu's items define theirs again. */
void handOnShortcuts(t_jmenu *menu, std::vector<t_jmenu *> &visiting)
{
    // The list holds the menus on the path down to this one. A menu that contains itself at some
    // depth ends the descent here instead of recursing without end.
    if (!menu || !menu->m_items || std::find(visiting.begin(), visiting.end(), menu) != visiting.end())
        return;
    visiting.push_back(menu);
    for (t_jmenuitem *item : *menu->m_items) {
        if (item == zov::menus::sharedSeparator())
            continue;
        if (item->i_kind == JMENUITEM_COMMAND && item->i_shortcut.kind != JSHORTCUT_NONE)
            jmenuitem_setshortcut(item);
        else if (item->i_kind == JMENUITEM_SUBMENU)
            handOnShortcuts(item->i_submenu, visiting);
    }
    // Taken off again, so a submenu that hangs in two places, one not inside the other, is gone
    // through at both.
    visiting.pop_back();
}

// Starts the walk with an empty path; callers use this form, the other one recurses.
void handOnShortcuts(t_jmenu *menu)
{
    std::vector<t_jmenu *> visiting;
    handOnShortcuts(menu, visiting);
}

/* Takes a record's commands out of its menu and frees them; appended ones stay when asked. */
void dropCommands(MenuRecord &record, t_jmenu *menu, bool keepAppended)
{
    // Commands to keep are gathered here and swapped in at the end, so the record is left with
    // exactly those whose command was not freed.
    std::vector<ItemCommand> kept;
    for (const ItemCommand &c : record.commands) {
        if (keepAppended && c.item->appended) {
            kept.push_back(c);
            continue;
        }
        // The menu items point to the command, so they have to leave the menu before the command
        // is freed.
        if (menu)
            jmenu_clearcommands(menu, c.command);
        object_free(c.command);
    }
    record.commands.swap(kept);
}

/* Fresh commands for a record's script items; the appended items' ids enter the table again. */
void fillMenu(MenubarState &s, MenuRecord &record, t_jmenu *menu)
{
    // Old commands go first, so what is left in the menu is its own items and the appended ones.
    // Those get their key equivalents in the new model before the fresh items are added.
    dropCommands(record, menu, true);
    handOnShortcuts(menu);
    // A kept item still has its menu item and id, but buildBar has emptied the table. The menu
    // item is found again by comparing command pointers.
    for (const ItemCommand &c : record.commands)
        if (menu && menu->m_items)
            for (t_jmenuitem *entry : *menu->m_items)
                if (entry != zov::menus::sharedSeparator() && entry->i_command == c.command)
                    s.itemTable[entry->i_id] = c.item;
    // Appended items are skipped because they still have a command; another one would show them
    // twice.
    for (t_mbitem *item : record.items)
        if (!item->appended)
            addItemCommand(s, record, menu, item);
}

void enableCloseItems(t_jmenu *file, bool enabled)
{
    static t_symbol *const close = sym("close");
    if (!file->m_items)
        return;
    // Items are found by their command's name, so neither their label nor their place in the menu
    // matters.
    for (t_jmenuitem *item : *file->m_items)
        if (item != zov::menus::sharedSeparator() && item->i_command && item->i_command->c_name == close)
            jmenuitem_enable(item, enabled ? 1 : 0);
}

// For menus shared with the rest of the application, which do not pass through fillMenu and so
// need their key equivalents handed on here. A menu that the lookup did not find is left out of
// the bar.
void addToBar(MenubarState &s, t_jmenu *menu)
{
    if (!menu || !s.bar)
        return;
    handOnShortcuts(menu);
    jmenubar_addmenu(s.bar, menu, 0);
}

// Makes the bar in display order: the interface file's menus, the defined script menus, then
// Window and Help. It adds to the current bar model, so insertMenus must have put a new one in
// place before the call.
void buildBar(MenubarState &s)
{
    if (t_jcommand *about = jcommand_lookup(sym("customabout"))) {
        // An empty about text counts as none, and the label of the application's own "about"
        // command is used in its place.
        t_symbol *label = s.about && *s.about->s_name ? s.about : nullptr;
        if (!label)
            if (t_jcommand *own = jcommand_lookup(sym("about")))
                label = own->c_label;
        if (label) {
            about->c_label = label;
            jmenu_command_settext(about->c_name, label->s_name);
        }
    }
    // removeMenus leaves the object's bar in place, so the one from the last installation is freed
    // here. A bar does not own its menus, so the script's menus outlive it and are added to the
    // next one.
    jmenubar_free(s.bar);
    s.bar = nullptr;
    t_object *entry = nullptr;
    if (t_dictionary *interface = jmenu_interface_getdictionary())
        if (dictionary_getdictionary(interface, sym("menubar"), &entry) == ZOV_ERR_NONE && entry)
            s.bar = jmenubar_fromdictionary(reinterpret_cast<t_dictionary *>(entry), symbol_unique(),
                                            sym("menus_menubar"));
    // Without a usable "menubar" entry in the interface file an empty bar is made, so the script's
    // menus still have one to go into.
    if (!s.bar)
        s.bar = jmenubar_new(symbol_unique(), 0, 0, nullptr);
    // Must come before the first fillMenu, which enters the ids for its menu; clearing later would
    // lose choices from the menus already filled.
    s.itemTable.clear();
    if (t_jmenu *file = menuOf(s, 1)) {
        enableCloseItems(file, s.closeItem);
        fillMenu(s, s.records[1], file);
    }
    if (t_jmenu *edit = menuOf(s, 2))
        fillMenu(s, s.records[2], edit);
    // Numbers that the script gave no "menutitle" are passed over, so menus 5 and 7 stand side by
    // side when 6 is undefined.
    for (long i = kFirstScriptMenu - 1; i < s.count; ++i) {
        MenuRecord &record = s.records[i];
        if (!record.defined || !record.menu)
            continue;
        fillMenu(s, record, record.menu);
        jmenubar_addmenu(s.bar, record.menu, 0);
    }
    addToBar(s, jmenu_lookup(sym("windowmenu")));
    addToBar(s, jmenu_lookup(sym("customhelpmenu")));
}

// Forgets items and menus without freeing them, so destroyMenus must run first on records in use,
// as menubarApplyScript does. The outlet and the menu's name stay as menubarNew set them.
void initRecords(t_menubar *x)
{
    static const char *const fixedTitles[] = {"Application", "File", "Edit", "Window"};
    MenubarState &s = *x->state;
    for (long i = 0; i < kMenuRecords; ++i) {
        MenuRecord &record = s.records[i];
        record.items.clear();
        record.title = nullptr;
        record.defined = i < kFewestMenus;
        record.secondTitle = i < kFewestMenus ? gensym(fixedTitles[i]) : nullptr;
        record.menu = nullptr;
    }
    s.itemTable.clear();
}

/* Frees every menu and command; the records are left undefined. */
void destroyMenus(t_menubar *x)
{
    MenubarState &s = *x->state;
    // Goes through all 64 records, not just the first count of them. For each, commands leave
    // while the menu still exists, then the menu is freed, then the items that the commands were
    // made for.
    for (long i = 0; i < kMenuRecords; ++i) {
        MenuRecord &record = s.records[i];
        if (record.defined || !record.commands.empty())
            dropCommands(record, menuOf(s, i), false);
        // File and Edit are the interface file's menus: they lose this object's commands but are
        // not freed.
        if (i >= kFirstScriptMenu - 1 && record.menu) {
            jmenu_free(record.menu);
            record.menu = nullptr;
        }
        for (t_mbitem *item : record.items)
            object_free(item);
        record.items.clear();
        // This covers the four fixed records too, so initRecords has to follow before the object
        // is used again.
        record.defined = false;
    }
    s.itemTable.clear();
}

// From here on the script's lines reach this object, until "end", its freeing or the binding of
// another menubar.
void bindScript(t_menubar *x) { poundX()->s_thing = x; }

void unbindScript(t_menubar *x)
{
    // Another menubar may have been bound in the meantime, and its binding must not be cut.
    if (poundX()->s_thing == x)
        poundX()->s_thing = nullptr;
}

void insertMenus(t_menubar *x)
{
    MenubarState &s = *x->state;
    if (s.installed)
        return;
    ZovMenuModel *current = sysmenu_getbar();
    // Kept from the first installation on: when a second menubar installs over the first, the
    // current model is the first one's, and the saved bar must stay the application's.
    if (!g_savedBar)
        g_savedBar = current;
    sysmenu_clearbar();
    /* Another menubar's model, shown over the saved bar, is replaced. */
    if (current && current != g_savedBar)
        sysmenu_destroybar(current);
    // Called for its effect: with the bar cleared, a new model has to be current before buildBar
    // adds menus to it.
    zov::menus::currentModel();
    buildBar(s);
    sysmenu_setbar(sysmenu_getbar());
    s.installed = true;
    // From now on the receiver tells this object of choices, which it does by walking this list.
    g_attached.push_back(x);
}

void removeMenus(t_menubar *x)
{
    MenubarState &s = *x->state;
    if (!s.installed)
        return;
    // Done before any early return, so a removed object, which may be about to be freed, is no
    // longer told of choices.
    g_attached.erase(std::remove(g_attached.begin(), g_attached.end(), x), g_attached.end());
    s.installed = false;
    // Null, for one, when the removal of another menubar has already shown the saved bar again.
    // There is then nothing left to swap, and the flag and the list are already up to date.
    if (!g_savedBar)
        return;
    ZovMenuModel *current = sysmenu_getbar();
    sysmenu_clearbar();
    if (current && current != g_savedBar)
        sysmenu_destroybar(current);
    sysmenu_setbar(g_savedBar);
    // Cleared so that the next installation saves whatever bar is current then.
    g_savedBar = nullptr;
}

void insertLater(t_menubar *x, t_symbol *, short, t_atom *) { insertMenus(x); }
void removeLater(t_menubar *x, t_symbol *, short, t_atom *) { removeMenus(x); }

// The flag changes when the deferred call runs, so two quick 1s both pass this test and queue two
// calls. insertMenus and removeMenus test the flag again, which makes the second call do nothing.
void menubarInt(t_menubar *x, t_atom_long n)
{
    if (n && !x->state->installed)
        defer_low(x, zov::asMethod(&insertLater), nullptr, 0, nullptr);
    else if (!n && x->state->installed)
        defer_low(x, zov::asMethod(&removeLater), nullptr, 0, nullptr);
}

void menubarAbout(t_menubar *x, t_symbol *s, long argc, t_atom *argv)
{
    // Set before the arguments are checked, so a bare "about" reports an error but still opens the
    // script for the lines after it.
    x->state->reading = true;
    if (argc < 1) {
        object_error(&x->ob, "%s: bad or missing arguments", s->s_name);
        return;
    }
    x->state->about = gensym(atomsText(argc, argv).c_str());
}

// Besides answering, it posts the error, so callers just return on false.
bool reading(t_menubar *x, t_symbol *s)
{
    if (!x->state->reading)
        object_error(&x->ob, "%s: not reading a script", s->s_name);
    return x->state->reading;
}

void menubarFileEdit(t_menubar *x, t_symbol *s, long argc, t_atom *argv)
{
    if (!reading(x, s))
        return;
    if (argc < 2 || atom_gettype(argv) != ATOM_LONG) {
        object_error(&x->ob, "%s: bad or missing arguments", s->s_name);
        return;
    }
    // One method serves both messages; the record index 1 or 2 is also what the item keeps as its
    // menu.
    const long record = s == sym("file") ? 1 : 2;
    // The item is just recorded here. It gets a command and a place in the menu when buildBar next
    // runs, so a line read while the menus are shown does not change them.
    if (t_mbitem *item = newItem(record, atom_getlong(argv), atomsText(argc - 1, argv + 1), false))
        x->state->records[record].items.push_back(item);
}

void menubarMenutitle(t_menubar *x, t_symbol *s, long argc, t_atom *argv)
{
    if (!reading(x, s))
        return;
    MenubarState &st = *x->state;
    if (argc < 2 || atom_gettype(argv) != ATOM_LONG) {
        object_error(&x->ob, "%s: bad or missing arguments", s->s_name);
        return;
    }
    const t_atom_long n = atom_getlong(argv);
    if (n < kFirstScriptMenu) {
        object_error(&x->ob, "menutitle: index must be >= 5 (was %lld)", static_cast<long long>(n));
        return;
    }
    // The limit is the number of menus given at creation, which also fixed the number of outlets:
    // menu 5 uses record 4 and the fifth outlet.
    if (n > st.count) {
        object_error(&x->ob, "menutitle: index must be <= %ld (was %lld)", st.count, static_cast<long long>(n));
        return;
    }
    MenuRecord &record = st.records[n - 1];
    t_symbol *title = gensym(atomsText(argc - 1, argv + 1).c_str());
    record.defined = true;
    record.title = record.secondTitle = title;
    // A second "menutitle" for the same number replaces the menu. The old one is emptied of
    // commands and freed before a new one takes its name.
    if (record.menu) {
        dropCommands(record, record.menu, false);
        jmenu_free(record.menu);
    }
    record.menu = jmenu_new(record.menuName, title, gensym(""), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0,
                            nullptr);
}

/* A float's integer part for the error line; other atoms read as 0 without a warning. */
t_atom_long numberOr0(const t_atom *a)
{
    return atom_gettype(a) == ATOM_FLOAT ? static_cast<t_atom_long>(atom_getfloat(a)) : 0;
}

/* The menu of "item" and "append": 5 up to the number of menus, given its title. */
MenuRecord *scriptMenu(t_menubar *x, t_atom_long n)
{
    MenubarState &s = *x->state;
    // Tested from left to right, so the range check keeps n - 1 within 4 to count - 1 before a
    // record is read.
    if (n < kFirstScriptMenu || n > s.count || !s.records[n - 1].defined || !s.records[n - 1].menu)
        return nullptr;
    return &s.records[n - 1];
}

void menubarItem(t_menubar *x, t_symbol *s, long argc, t_atom *argv)
{
    if (!reading(x, s))
        return;
    // Refused here when neither number is an int; a bad item number after a good menu number gets
    // its own error line below.
    if (argc < 3 || (atom_gettype(argv) != ATOM_LONG && atom_gettype(argv + 1) != ATOM_LONG)) {
        object_error(&x->ob, "%s: bad or missing arguments", s->s_name);
        return;
    }
    const t_atom_long n = atom_getlong(argv);
    if (atom_gettype(argv + 1) != ATOM_LONG) {
        object_error(&x->ob, "item: %lld illegal as item number", static_cast<long long>(numberOr0(argv + 1)));
        return;
    }
    MenuRecord *record = scriptMenu(x, n);
    if (!record) {
        object_error(&x->ob, "item: menu %lld not initialized with menutitle message", static_cast<long long>(n));
        return;
    }
    // "item 5 2 Reverse/R" makes an item with menu 4, number 2, the text "Reverse" and the key R,
    // kept in the fifth record.
    if (t_mbitem *item = newItem(static_cast<long>(n - 1), atom_getlong(argv + 1), atomsText(argc - 2, argv + 2), false))
        record->items.push_back(item);
}

void menubarAppend(t_menubar *x, t_symbol *s, long argc, t_atom *argv)
{
    if (argc < 3 || atom_gettype(argv) != ATOM_LONG) {
        object_error(&x->ob, "%s: bad or missing arguments", s->s_name);
        return;
    }
    const t_atom_long n = atom_getlong(argv);
    if (atom_gettype(argv + 1) != ATOM_LONG) {
        object_error(&x->ob, "append: %d illegal as item number", static_cast<int>(numberOr0(argv + 1)));
        return;
    }
    MenuRecord *record = scriptMenu(x, n);
    if (!record) {
        object_error(&x->ob, "append: menu %d not initialized", static_cast<int>(n));
        return;
    }
    t_mbitem *item = newItem(static_cast<long>(n - 1), atom_getlong(argv + 1), atomsText(argc - 2, argv + 2), true);
    if (!item)
        return;
    record->items.push_back(item);
    // Unlike a script item it gets its command at once, so it shows up in a menu that is already
    // on the bar. scriptMenu has made sure that the menu exists.
    addItemCommand(*x->state, *record, record->menu, item);
}

// These three are accepted outside a script as well, and 0 brings the default action back.
void menubarOpen(t_menubar *x, t_atom_long n) { x->state->openNumber = n; }
void menubarNewitem(t_menubar *x, t_atom_long n) { x->state->newNumber = n; }
void menubarSaveas(t_menubar *x, t_atom_long n) { x->state->saveAsNumber = n; }
void menubarCloseitem(t_menubar *x) { x->state->closeItem = true; }

// Closes the script: its lines are refused until the next "about", and "#X" no longer leads to
// this object.
void menubarEnd(t_menubar *x)
{
    x->state->scriptRead = true;
    x->state->reading = false;
    unbindScript(x);
}

enum class ItemAction { Check, Mark, Enable };

void actOnItem(t_menubar *x, long argc, t_atom *argv, ItemAction action)
{
    if (argc < 3)
        return;
    const t_atom_long n = atom_getlong(argv);
    const long position = static_cast<long>(atom_getlong(argv + 1));
    const long state = static_cast<long>(atom_getlong(argv + 2));
    /* 1 and 2 are File and Edit; 3 and 4 hold no items of the object's. */
    t_jmenu *menu = nullptr;
    // Here 1 and 2 are record indexes as they stand, while numbers from 5 up are reduced by one: 5
    // is record 4.
    if (n == 1 || n == 2)
        menu = menuOf(*x->state, static_cast<long>(n));
    else if (n >= kFirstScriptMenu && n <= x->state->count)
        menu = x->state->records[n - 1].menu;
    if (!menu)
        return;
    if (action == ItemAction::Check)
        jmenu_checkitem(menu, position, state);
    else if (action == ItemAction::Mark)
        jmenu_markitem(menu, position, state);
    else
        jmenu_enableitem(menu, position, state);
}

void menubarCheckitem(t_menubar *x, t_symbol *, long argc, t_atom *argv) { actOnItem(x, argc, argv, ItemAction::Check); }
void menubarMarkitem(t_menubar *x, t_symbol *, long argc, t_atom *argv) { actOnItem(x, argc, argv, ItemAction::Mark); }
void menubarEnableitem(t_menubar *x, t_symbol *, long argc, t_atom *argv) { actOnItem(x, argc, argv, ItemAction::Enable); }

t_atom symbolAtom(t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, s);
    return a;
}

t_atom longAtom(t_atom_long n)
{
    t_atom a;
    atom_setlong(&a, n);
    return a;
}

void insertLine(void *b, std::initializer_list<t_atom> atoms)
{
    // The elements of an initializer list are const while binbuf_insert takes a mutable array,
    // hence the copy.
    std::vector<t_atom> line(atoms);
    binbuf_insert(b, nullptr, static_cast<long>(line.size()), line.data());
}

// Puts "#X" and the message name in front of the arguments: "open" with 3 becomes the line "#X
// open 3".
void insertScriptLine(void *b, const char *message, std::initializer_list<t_atom> args = {})
{
    std::vector<t_atom> line{symbolAtom(poundX()), symbolAtom(sym(message))};
    line.insert(line.end(), args);
    binbuf_insert(b, nullptr, static_cast<long>(line.size()), line.data());
}

/* The script as messages to "#X", with the "#N" line first when it is saved. */
void writeScript(t_menubar *x, void *b, bool withHeader)
{
    const MenubarState &s = *x->state;
    if (withHeader)
        insertLine(b, {symbolAtom(sym("#N")), symbolAtom(sym("menubar")), longAtom(s.count), longAtom(s.flags)});
    // Written first and without condition, because reading this line is what opens the script;
    // without it the "file", "edit", "menutitle" and "item" lines would be refused.
    insertScriptLine(b, "about", {symbolAtom(s.about ? s.about : sym("About Zov"))});
    // A number of 0 stands for not set, so it gets no line and reads back as 0 in a new object.
    if (s.openNumber)
        insertScriptLine(b, "open", {longAtom(s.openNumber)});
    if (s.newNumber)
        insertScriptLine(b, "newitem", {longAtom(s.newNumber)});
    if (s.saveAsNumber)
        insertScriptLine(b, "saveas", {longAtom(s.saveAsNumber)});
    if (s.closeItem)
        insertScriptLine(b, "closeitem");
    for (long record : {1L, 2L})
        for (const t_mbitem *item : s.records[record].items)
            insertScriptLine(b, record == 1 ? "file" : "edit",
                             {longAtom(item->number), symbolAtom(gensym(markedText(item).c_str()))});
    for (long i = kFirstScriptMenu - 1; i < s.count; ++i) {
        const MenuRecord &record = s.records[i];
        if (!record.defined)
            continue;
        // The title has to precede its items: "item" is refused for a menu that does not exist
        // yet.
        insertScriptLine(b, "menutitle", {longAtom(i + 1), symbolAtom(record.title ? record.title : gensym(""))});
        for (const t_mbitem *item : record.items)
            insertScriptLine(b, "item",
                             {longAtom(i + 1), longAtom(item->number), symbolAtom(gensym(markedText(item).c_str()))});
    }
    // Ends reading and frees "#X" for the next object's script.
    insertScriptLine(b, "end");
}

void menubarSave(t_menubar *x, void *b)
{
    if (b)
        writeScript(x, b, true);
}

// Removes the menus at once, where an int of 0 goes through defer_low.
void menubarStop(t_menubar *x) { removeMenus(x); }

void menubarDblclick(t_menubar *x)
{
    t_object *box = nullptr;
    if (object_obex_lookup(&x->ob, sym("#B"), &box) != ZOV_ERR_NONE || !box)
        return;
    // The text leaves out the "#N" line: the number of menus is fixed when the object is made, and
    // the edited text is read into this same object.
    const std::string text = zov::menus::menubarScriptText(&x->ob);
    char *edited = nullptr;
    if (jdialog_boxeditorwindow(box, nullptr, "menubar script", text.c_str(), 0, &edited) == 0 && edited)
        zov::menus::menubarApplyScript(&x->ob, edited);
    // Freed whatever the dialog returned; menubarApplyScript has its own copy as a string.
    if (edited)
        sysmem_freeptr(edited);
}

// New, Open, Save and Save As belong to the File menu, so their numbers leave by its outlet, that
// of record 1.
void sendFile(t_menubar *x, t_atom_long number) { outlet_int(x->state->records[1].outlet, number); }

// The message goes to the object the window gives as its associate, not to the window. Without a
// target window, a "getassoc" method or an associate, nothing happens.
void toTargetWindow(const char *message)
{
    t_object *window = jmenu_gettargetwind();
    if (!window || !zgetfn(window, sym("getassoc")))
        return;
    if (auto *assoc = static_cast<t_object *>(object_method(window, sym("getassoc"))))
        object_method(assoc, sym(message));
}

void toApplication(const char *message)
{
    if (auto *application = static_cast<t_object *>(sym("zov")->s_thing))
        object_method(application, sym(message));
}

t_zov_err menubarNotify(t_menubar *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // Notifications from other senders are ignored. tellAttached calls this method directly and
    // passes the receiver as the sender.
    if (!g_receiver || sender != g_receiver || !x->state)
        return ZOV_ERR_NONE;
    MenubarState &s = *x->state;
    const std::string m = msg ? msg->s_name : "";
    if (m == "itemchosen" && data) {
        // Every installed object hears of the choice, and the table tells whose item it is. For an
        // item with menu 4 and number 7, the fifth outlet sends 7; an object without the id stays
        // silent.
        auto found = s.itemTable.find(*static_cast<t_atom_long *>(data));
        if (found == s.itemTable.end())
            return ZOV_ERR_NONE;
        t_mbitem *item = found->second;
        if (item->menu >= 0 && item->menu < s.count && s.records[item->menu].defined)
            outlet_int(s.records[item->menu].outlet, item->number);
    } else if (m == "customabout") {
        outlet_int(s.records[0].outlet, 1);
    } else if (m == "customnew") {
        s.newNumber ? sendFile(x, s.newNumber) : toApplication("newjpatcher");
    } else if (m == "customopen") {
        s.openNumber ? sendFile(x, s.openNumber) : toApplication("jopen");
    } else if (m == "customsaveas") {
        s.saveAsNumber ? sendFile(x, s.saveAsNumber) : toTargetWindow("windsaveas");
    } else if (m == "customsave") {
        // Save sends one less than Save As: with "saveas 5" Save gives 4 and Save As gives 5.
        s.saveAsNumber ? sendFile(x, s.saveAsNumber - 1) : toTargetWindow("windsave");
    } else if (m == "backtozov") {
        // Deferred so that the receiver's call returns before the bar model is destroyed.
        defer_low(x, zov::asMethod(&removeLater), nullptr, 0, nullptr);
    } else if (m == "windowmenuindex" && data) {
        // Position in the Window menu, sent from the fourth outlet, whose record is the fixed
        // "Window" one.
        outlet_int(s.records[3].outlet, *static_cast<t_atom_long *>(data));
    }
    return ZOV_ERR_NONE;
}

void menubarAssist(t_menubar *x, void *, long m, long a, char *text)
{
    if (m == zov::objects::ASSIST_INLET) {
        zov::objects::assistText(text, "1 Enables Menus, 0 Disables Menus");
        return;
    }
    // The outlet number indexes the records, so it is checked against the number of outlets made.
    if (a < 0 || a >= x->state->count)
        return;
    // A menu without a title yet is named by its 1-based number: outlet 5 reads "Menu 6 Item Index
    // Chosen".
    if (t_symbol *title = x->state->records[a].secondTitle)
        zov::objects::assistText(text, "%s Menu Item Index Chosen", title->s_name);
    else
        zov::objects::assistText(text, "Menu %ld Item Index Chosen", a + 1);
}

void *menubarNew(t_atom_long menus, t_atom_long flags)
{
    if (!g_menubarClass)
        return nullptr;
    auto *x = static_cast<t_menubar *>(object_alloc(g_menubarClass));
    if (!x)
        return nullptr;
    x->state = new MenubarState;
    MenubarState &s = *x->state;
    // Clamped to 4 to 64: 2 gives 4 menus, 7 stays 7 and 100 gives 64. The upper limit is the size
    // of the record array.
    s.count = static_cast<long>(menus < kFewestMenus ? kFewestMenus : menus > kMenuRecords ? kMenuRecords : menus);
    s.flags = flags;
    s.about = gensym("About Zov");
    // Outlets are made from right to left, so counting down leaves record 0 with the leftmost one.
    for (long i = s.count - 1; i >= 0; --i) {
        s.records[i].outlet = intout(x);
        s.records[i].menuName = i == 1 ? sym("customfilemenu") : i == 2 ? sym("customeditmenu") : symbol_unique();
    }
    initRecords(x);
    // In a saved patcher the script's "#X" lines follow the line that makes the object, so it has
    // to be bound when it is created.
    bindScript(x);
    return x;
}

void menubarFree(t_menubar *x)
{
    if (!x->state)
        return;
    // The menus come off the screen while they still exist, and the object leaves g_attached, so
    // the receiver cannot call it after it is gone.
    removeMenus(x);
    destroyMenus(x);
    jmenubar_free(x->state->bar);
    unbindScript(x);
    delete x->state;
    x->state = nullptr;
}

/* Tells every installed object, over a copy: an outlet's message may switch one off or free it. */
void tellAttached(t_mbreceiver *x, t_symbol *message, void *data)
{
    const std::vector<t_menubar *> attached = g_attached;
    // Each pointer from the copy is looked up in the live list before use; it is merely compared
    // until then, so one freed by an earlier object's output is not touched.
    for (t_menubar *menubar : attached)
        if (std::find(g_attached.begin(), g_attached.end(), menubar) != g_attached.end())
            menubarNotify(menubar, nullptr, message, x, data);
}

/* The receiver's messages: item commands arrive under their own unique names. */
void receiverAnything(t_mbreceiver *x, t_symbol *, long argc, t_atom *argv)
{
    // The name is ignored, as the id in the first argument is enough to find the item. The id's
    // address is passed on and holds for the length of this call.
    t_atom_long id = argc > 0 ? atom_getlong(argv) : 0;
    tellAttached(x, sym("itemchosen"), &id);
}

template <const char *Name>
void receiverCustom(t_mbreceiver *x, t_symbol *, long argc, t_atom *)
{
    // A message without arguments is dropped.
    if (argc > 0)
        tellAttached(x, sym(Name), nullptr);
}

void receiverWindowMenuIndex(t_mbreceiver *x, t_atom_long position)
{
    tellAttached(x, sym("windowmenuindex"), &position);
}

// Named arrays because a string literal cannot be a template argument. The same array names the
// method in makeReceiver, so the registered name and the one passed on stay equal.
constexpr char kCustomAbout[] = "customabout";
constexpr char kCustomNew[] = "customnew";
constexpr char kCustomOpen[] = "customopen";
constexpr char kCustomClose[] = "customclose";
constexpr char kCustomSaveAs[] = "customsaveas";
constexpr char kCustomSave[] = "customsave";
constexpr char kBackToZov[] = "backtozov";

void makeReceiver()
{
    using zov::asMethod;
    t_class *c = class_new("mbreceiver", nullptr, nullptr, sizeof(t_mbreceiver), nullptr, 0);
    // Catches the unique names of the item commands; the messages registered below have handlers
    // of their own.
    class_addmethod(c, asMethod(&receiverAnything), "anything", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&receiverCustom<kCustomAbout>), kCustomAbout, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&receiverCustom<kCustomNew>), kCustomNew, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&receiverCustom<kCustomOpen>), kCustomOpen, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&receiverCustom<kCustomClose>), kCustomClose, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&receiverCustom<kCustomSaveAs>), kCustomSaveAs, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&receiverCustom<kCustomSave>), kCustomSave, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&receiverCustom<kBackToZov>), kBackToZov, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&receiverWindowMenuIndex), "windowmenuindex", ATOM_LONG, 0);
    class_register(sym("nobox"), c);
    g_receiver = static_cast<t_mbreceiver *>(object_alloc(c));
    if (!g_receiver)
        return;
    object_register(sym("nobox"), symbol_unique(), g_receiver);
    // Commands aimed at the symbol "menubar" reach the receiver through this pointer.
    sym("menubar")->s_thing = g_receiver;
}

} // namespace

extern "C" void menubar_initclass(void)
{
    using zov::asMethod;
    // A second call would make another receiver and cut the first one off from its symbol.
    if (g_menubarClass)
        return;
    // Needed before any script is read, since newItem allocates from this class.
    g_itemClass = class_new("mbitem", nullptr, nullptr, sizeof(t_mbitem), nullptr, 0);
    class_register(sym("nobox"), g_itemClass);
    // Both arguments are optional ints, the number of menus and the flags, in the order the "#N"
    // line writes them.
    t_class *c = class_new("menubar", asMethod(&menubarNew), asMethod(&menubarFree), sizeof(t_menubar), nullptr,
                           ATOM_LONG_OPT, ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&menubarInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&menubarAbout), "about", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarAbout), "apple", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarFileEdit), "file", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarFileEdit), "edit", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarMenutitle), "menutitle", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarItem), "item", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarAppend), "append", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarOpen), "open", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&menubarNewitem), "newitem", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&menubarSaveas), "saveas", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&menubarCloseitem), "closeitem", 0);
    class_addmethod(c, asMethod(&menubarEnd), "end", 0);
    class_addmethod(c, asMethod(&menubarCheckitem), "checkitem", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarMarkitem), "markitem", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&menubarEnableitem), "enableitem", ATOM_VARLIST, 0);
    // These methods take C arguments rather than atoms, so they are marked as not callable by a
    // message in a patcher.
    class_addmethod(c, asMethod(&menubarDblclick), "dblclick", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&menubarSave), "save", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&menubarStop), "stop", 0);
    class_addmethod(c, asMethod(&menubarNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&menubarAssist), "assist", ATOM_NOTCALLABLE, 0);
    g_menubarClass = zov::objects::registerBoxClass(c);
    makeReceiver();
}

namespace zov::menus {

void registerMenubarClass() { zov::objects::setInitStep("menubar", &menubar_initclass); }

std::string menubarScriptText(t_object *menubar)
{
    std::string text;
    t_binbuf *b = binbuf_new();
    if (!b)
        return text;
    writeScript(reinterpret_cast<t_menubar *>(menubar), b, false);
    t_handle h = sysmem_newhandle(0);
    t_ptr_uint size = 0;
    // The size is passed along, so the text need not end in a zero byte. When a step fails, the
    // result is an empty string.
    if (h && binbuf_totext(b, h, &size) == 0 && *h)
        text.assign(*h, size);
    if (h)
        sysmem_freehandle(h);
    object_free(b);
    return text;
}

void menubarApplyScript(t_object *menubar, const std::string &text)
{
    auto *x = reinterpret_cast<t_menubar *>(menubar);
    // Remembered first, because removeMenus clears the flag that decides at the end whether to
    // install again.
    const bool wasInstalled = x->state->installed;
    removeMenus(x);
    t_binbuf *b = binbuf_new();
    if (!b)
        return;
    t_handle h = sysmem_newhandle(static_cast<t_ptr_uint>(text.size()));
    if (h) {
        if (!text.empty())
            std::memcpy(*h, text.data(), text.size());
        binbuf_text(b, h, static_cast<long>(text.size()));
        sysmem_freehandle(h);
    }
    // Evaluating the text sends its lines to whatever "#X" is bound to, so this object is bound
    // for that time. An object still reading its own script gets the binding back afterwards.
    void *previous = poundX()->s_thing;
    bindScript(x);
    // The old menus are freed before initRecords forgets them, and both happen before the new
    // lines arrive. Appended items go too, unless the text has lines for them.
    destroyMenus(x);
    initRecords(x);
    binbuf_eval(b, 0, nullptr, nullptr);
    // The "end" line may already have cleared the binding. If this object was bound before, it is
    // left unbound, since its script has now been read.
    poundX()->s_thing = previous == x ? nullptr : previous;
    object_free(b);
    if (wasInstalled)
        insertMenus(x);
}

bool menubarInstalled(t_object *menubar) { return reinterpret_cast<t_menubar *>(menubar)->state->installed; }

} // namespace zov::menus

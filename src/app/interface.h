/* The interface file "zovinterface.json" of the "interfaces" folder: its loader, the commands
   (named actions with a label, a target and a shortcut) and the command groups. Colours, menus,
   the menu bar, toolbar controls, toolbars and toolbar groups go to the interface builders. */
#ifndef ZOV_APP_INTERFACE_H
#define ZOV_APP_INTERFACE_H

#include "data/dictionary.h"
#include "kernel/linklist.h"
#include "object/classes.h"
#include "zov/interface.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A key shortcut; copied into each menu item of its command. */
typedef struct _jshortcut {
    t_atom_long key;  /* character code; 16 for a function key */
    short kind;       /* JSHORTCUT_... */
    short fkey;       /* function-key number */
    short modifiers;  /* JSHORTCUT_SHIFT | _OPTION | _CONTROL */
    short glyph;      /* 23 for the delete shortcut, else 0 */
} t_jshortcut;

/* A command (class "command" in "nobox"); fields in this order. */
struct _jcommand {
    t_object c_ob;
    t_symbol *c_name;
    t_symbol *c_label;
    t_symbol *c_target;
    t_symbol *c_invmsg;
    t_symbol *c_invlabel;
    t_symbol *c_enummsg;
    t_symbol *c_enumtarget;
    t_symbol *c_icon;
    t_symbol *c_downicon;
    t_symbol *c_downcaption;
    t_symbol *c_caption;
    t_symbol *c_cluename;
    t_symbol *c_color;
    t_atom_long c_flags;
    t_jshortcut c_shortcut;
    t_atom_long c_state;        /* 1 when checked */
    char c_navkey;              /* 0 for none */
    t_atom_long c_id;           /* the id of its last menu item, or the id bound to it; 0 before */
    t_linklist *c_references;   /* menus holding its items (commands without "enummsg") */
    t_linklist *c_masterrefs;   /* menus it enumerates into (commands with "enummsg") */
    t_linklist *c_pathwatchers; /* made on first use */
    void *c_obex;               /* its own attributes, from "attributes" */
};

/* A command group (class "jcommandgroup" in "nobox"). */
typedef struct _jcommandgroup {
    t_object g_ob;
    t_symbol *g_id;
    t_linklist *g_commands; /* command names (symbols) */
} t_jcommandgroup;

void interface_init(void);
void interface_linkfunctions(void);
t_zov_err jmenu_interface_fromjsonfile(const char *name, short path);
t_zov_err jmenu_interface_fromdictionary(t_dictionary *d);
t_dictionary *jmenu_interface_getdictionary(void);

t_jcommand *jcommand_new(t_symbol *name, t_symbol *label, t_symbol *target, t_symbol *enumtarget, t_symbol *enummsg,
                         t_symbol *invmsg, t_symbol *invlabel, t_symbol *shortcut, t_atom_long flags, char navkey,
                         t_symbol *icon, t_symbol *downicon, t_symbol *caption, t_symbol *downcaption,
                         t_symbol *cluename, t_symbol *color, long attrcount, t_atom *attrs);
t_jcommand *jcommand_fromdictionary(t_dictionary *d);
t_jcommand *jcommand_fromid(t_atom_long id);
void jcommand_setshortcut(t_jcommand *x, t_symbol *text);
void jcommand_addreference(t_jcommand *x, t_object *menu);
void jcommand_deletereference(t_jcommand *x, t_object *menu);
void jcommand_addmasterreference(t_jcommand *x, t_object *menu);

t_jcommandgroup *jcommandgroup_new(t_symbol *id, long count, t_atom *names);
t_jcommandgroup *jcommandgroup_fromdictionary(t_dictionary *d);
long jcommandgroup_contains(t_symbol *groupid, t_symbol *name);

/* The snap-to-grid setting, bound to "g_zov_snaptogrid" (the symbol's value is its address). */
extern t_atom_long g_zov_snaptogrid;

#ifdef __cplusplus
}

#include <utility>
#include <vector>

namespace zov::app {

/* The fixed ids bound after loading. */
constexpr t_atom_long quitCommandId = 'q' << 24 | 'u' << 16 | 'i' << 8 | 't';
constexpr t_atom_long aboutCommandId = 'a' << 24 | 'b' << 16 | 'o' << 8 | 'u';
constexpr t_atom_long preferencesCommandId = 'p' << 24 | 'r' << 16 | 'e' << 8 | 'f';

/* The names of every command listed now (any order). */
std::vector<t_symbol *> commandNames();

/* Parses a shortcut text: modifier words anywhere, "F<n>" a function key, "del" the delete
   key, else the last character (a UTF-8 code point). */
t_jshortcut parseShortcut(const char *text);

/* The entries of the interface file that later layers build: colours, menus, the menu bar,
   toolbar controls, toolbars and toolbar groups. */
enum class InterfaceEntry { Color, Menu, MenuBar, Control, Toolbar, ToolbarGroup };

/* Receives each entry dictionary, in the file's order; the dictionary is the caller's. Until
   the menu, toolbar and colour layers install theirs, each entry is kept, cloned, for them. */
using InterfaceBuilder = void (*)(InterfaceEntry kind, t_dictionary *entry);
void setInterfaceBuilder(InterfaceBuilder builder); /* null restores the keeping one */
/* What happens to an entry without a builder: colours go to the colour table, other entries
   are kept (a builder hands on the kinds it does not build). */
void buildInterfaceEntryByDefault(InterfaceEntry kind, t_dictionary *entry);
/* The kept entries in the order received; the caller owns the dictionaries. */
std::vector<std::pair<InterfaceEntry, t_dictionary *>> takeKeptInterfaceEntries();

/* The label (translated) of the interface files' menu with that id, or null. */
const char *interfaceMenuLabel(t_symbol *menu);

/* The menu layer enters each item's id for its command (replacing the id's earlier command)
   and removes it when the item goes; jcommand_fromid finds it. */
void bindCommandId(t_atom_long id, t_jcommand *command);
void unbindCommandId(t_atom_long id);

/* The menu layer moves check marks among a command's items when a command attribute changes:
   uncheck (check 0) or check (1) the items of the command in the menu that match the value by
   the attribute's type ("name", "number" or "index"). Until it is installed nothing is drawn. */
using CommandItemChecker = void (*)(t_object *menu, t_jcommand *command, t_symbol *type, const t_atom *value,
                                    long check);
void setCommandItemChecker(CommandItemChecker checker);

} // namespace zov::app
#endif

#endif

/* Menus ("menu" in "nobox"), their items ("jmenuitem") and the application menu bar
   ("jmenubar"). Every menu owns a platform menu of the menu layer (menulayer.h) that mirrors
   its items one for one; item ids are process-wide. Main thread only. */
#ifndef ZOV_MENUS_JMENU_H
#define ZOV_MENUS_JMENU_H

#include "app/interface.h"
#include "menus/menulayer.h"
#include "zov/jmenu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { JMENUITEM_COMMAND = 1, JMENUITEM_SUBMENU = 2, JMENUITEM_SEPARATOR = 3 };
enum { JMENU_FLAG_GENERATED = 1, JMENU_FLAG_NOPOPUP = 8, JMENU_FLAGS_FOLDER = 3 };

/* The toolkit's own ids of the edit commands; other ids count up from 4353. */
enum { JMENU_ID_CUT = 4099, JMENU_ID_COPY = 4100, JMENU_ID_PASTE = 4101, JMENU_ID_SELECTALL = 4102,
       JMENU_ID_UNDO = 4104, JMENU_ID_REDO = 4105, JMENU_ID_FIRST = 4353 };

typedef struct _jmenubar t_jmenubar;

t_jmenu *jmenu_fromdictionary(t_dictionary *d);
void jmenu_free(t_jmenu *x);
void jmenu_addsymarray(t_jmenu *x, long count, t_atom *atoms);
t_jmenuitem *jmenu_add(t_jmenu *x, t_jcommand *command);
t_atom_long jmenu_id_new(t_jcommand *command);
t_atom_long jmenu_jucecommandid(t_symbol *name);

t_jmenuitem *jmenuitem_new(void);
t_jmenuitem *jmenuitem_fromid(t_atom_long id);
void jmenuitem_free(t_jmenuitem *x);
/* An item hears that its parent menu or its submenu is being freed ("free") and forgets it. */
t_zov_err jmenuitem_notify(t_jmenuitem *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
void jmenuitem_setparent(t_jmenuitem *x, t_jmenu *menu);
void jmenuitem_submenu(t_jmenuitem *x);
void jmenuitem_removesubmenu(t_jmenuitem *x);
void jmenuitem_setshortcut(t_jmenuitem *x);
void jmenuitem_enable(t_jmenuitem *x, long enabled);
void jmenuitem_getcheck(t_jmenuitem *x, long *checked);

void jmenu_clearcommands(t_jmenu *x, t_jcommand *command);
void jmenu_clearcommands_toplevel(t_jmenu *x, t_jcommand *command);
void jmenu_clearitems(t_jmenu *x);
void jmenu_reindexitems(t_jmenu *x);

void jmenu_checkitem(t_jmenu *x, long position, long checked);
void jmenu_enableitem(t_jmenu *x, long position, long enabled);
void jmenu_markitem(t_jmenu *x, long position, long mark);

t_jmenubar *jmenubar_new(t_symbol *id, long position, long count, t_atom *atoms);
t_jmenubar *jmenubar_fromdictionary(t_dictionary *d, t_symbol *id, t_symbol *key);
void jmenubar_addmenu(t_jmenubar *x, t_jmenu *menu, long position);
void jmenubar_free(t_jmenubar *x);

void jmenu_startup(void);

#ifdef __cplusplus
}

#include <vector>

struct _jmenu {
    t_object m_ob;
    t_symbol *m_name;
    t_symbol *m_label;
    t_symbol *m_enabler;
    t_symbol *m_icon;
    t_symbol *m_downicon;
    t_symbol *m_downcaption;
    t_symbol *m_caption;
    t_symbol *m_defaultcommand;
    char m_navkey;
    std::vector<t_jmenuitem *> *m_items; /* in display order; the shared separator is not owned */
    long m_flags;
    t_jm *m_platform;
};

struct _jmenuitem {
    t_object i_ob;
    long i_kind;
    t_jmenu *i_parent;
    t_jmenu *i_submenu;
    t_jcommand *i_command;
    t_atom_long i_id;
    char i_enabled;
    t_jshortcut i_shortcut;
    short i_position;
    char i_replacedtext;
    char i_holder;
    t_atom_long i_value;
};

struct _jmenubar {
    t_object b_ob;
    t_symbol *b_id;
    std::vector<t_jmenu *> *b_menus; /* not owned */
};

namespace zov::menus {

/* Registers the classes and makes the shared separator (once). */
void makeMenuClasses();
/* The shared separator item. */
t_jmenuitem *sharedSeparator();
/* The application menu bar made from the interface file, or null. */
t_jmenubar *applicationMenuBar();
/* Every menu item with an id now (the id table), in no particular order. */
std::vector<t_jmenuitem *> itemsWithIds();
/* The menu whose platform menu is this one, or null. */
t_jmenu *menuOfPlatform(t_jm *platform);
/* Gives an item another number, kept in the id table as a number the counter gave would be:
   the old number leaves the table (and goes back to the pool when the counter gave it), so
   that freeing the item later forgets the number it holds then. */
void renumberItem(t_jmenuitem *item, t_atom_long id);
/* The interface loader's menus and menu bar (app's InterfaceBuilder). */
void buildInterfaceEntry(zov::app::InterfaceEntry kind, t_dictionary *entry);
/* Moves check marks among a command's items when a command attribute changes. */
void checkCommandItems(t_object *menu, t_jcommand *command, t_symbol *type, const t_atom *value, long check);

} // namespace zov::menus
#endif

#endif

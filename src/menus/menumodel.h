/* The menu-bar model: the menus inserted into the bar, the key equivalents defined for their
   command ids, and the toolkit menus built from the item lists each time one opens. On this
   platform there is no process-wide bar: each window shows the model through a forwarder of
   its own (windowmenubar.h); "the main menu" is the model those forwarders show. */
#ifndef ZOV_MENUS_MENUMODEL_H
#define ZOV_MENUS_MENUMODEL_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

#include "menus/menulayer.h"
#include "zov/menumodel.h"

class ZovMenuModel;

#ifdef __cplusplus
extern "C" {
#endif

ZovMenuModel *sysmenu_getbar(void);
void sysmenu_setbar(ZovMenuModel *bar);
void sysmenu_clearbar(void);
void sysmenu_destroybar(ZovMenuModel *bar);

void jm_setshortcut(t_jm *menu, t_atom_long id, long kind, long key, long modifiers, long fkey);
void jm_insertmenu(t_jm *menu, long position);
void jm_setbar(ZovMenuModel *bar);
ZovMenuModel *jm_getbar(void);
void jm_destroybar(ZovMenuModel *bar);
void jm_shutdown(void);
long jm_popup(t_jm *menu, void *view, long a, long b, long wantid, long defaultitem);

#ifdef __cplusplus
}
#endif

/* A key equivalent as the model keeps it: the key code and modifier bits of its definition,
   and the toolkit key press that menus show (the toolkit sees no Super, so the control bit,
   which Super types, is kept apart). */
struct ZovMenuKey {
    int keyCode = 0;
    bool shift = false;
    bool alt = false;
    bool control = false; /* typed with Super */
    bool command = false; /* typed with Ctrl */
    juce::KeyPress press;
};

class ZovMenuModel : public juce::MenuBarModel, public juce::ApplicationCommandTarget {
public:
    static constexpr int maxMenus = 100;

    ZovMenuModel();
    ~ZovMenuModel() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex(int index, const juce::String &name) override;
    void menuItemSelected(int id, int index) override;
    void menuItemHighlighted(int id, int index) override;
    void menuClosed() override;

    juce::ApplicationCommandTarget *getNextCommandTarget() override;
    void getAllCommands(juce::Array<juce::CommandID> &ids) override;
    void getCommandInfo(juce::CommandID id, juce::ApplicationCommandInfo &info) override;
    bool perform(const InvocationInfo &info) override;

    /* The first definition for an id wins. */
    void defineKeyPress(t_atom_long id, long kind, long key, long modifiers, long fkey);
    /* Step 4 of insertion: the command ids of a menu's items, submenus walked. */
    void addItemsWithCommands(t_jm *menu);
    /* False (with a bug line) when the bar already holds maxMenus menus. */
    bool insertMenu(t_jm *menu);
    void registerCommands();
    /* Drops a menu that is being freed from the bar. */
    void forget(t_jm *menu);

    /* The menu at an index of the bar refreshed for window w (the application object's
       "updatemenu" with w as the target window) and built; an empty menu past the end. */
    juce::PopupMenu menuForWindow(int index, t_object *w);
    /* Runs the command of a chosen id for window w. */
    void itemChosen(int id, t_object *w);

    const std::vector<t_jm *> &menus() const { return menus_; }
    t_jm *applicationMenu() const { return applicationMenu_; }
    const ZovMenuKey *keyFor(t_atom_long id) const;
    const std::map<t_atom_long, ZovMenuKey> &keys() const { return keys_; }
    juce::ApplicationCommandManager &commandManager() { return manager_; }

private:
    friend juce::PopupMenu jm_jucemenu(t_jm *menu, ZovMenuModel *model, bool popup);

    std::vector<t_atom_long> commandIds_;
    std::vector<t_jm *> menus_;
    std::vector<juce::PopupMenu> built_;
    t_jm *applicationMenu_ = nullptr;
    t_jm *currentItem_ = nullptr;
    std::map<t_atom_long, ZovMenuKey> keys_;
    juce::ApplicationCommandManager manager_;
};

/* The toolkit menu of an item list. With a model, outside a pop-up, an item with a key press
   becomes a command entry of the model's manager, so the menu shows its key; popup (or no
   model) builds plain entries only. */
juce::PopupMenu jm_jucemenu(t_jm *menu, ZovMenuModel *model, bool popup);

namespace zov::menus {

/* The current model, made when there is none. */
ZovMenuModel *currentModel();
/* The current model, or null. */
ZovMenuModel *existingModel();
/* The model the windows' bars show, or null (sysmenu_setbar, sysmenu_clearbar). */
ZovMenuModel *mainMenu();

/* Called when the main menu changes (the window bars follow it). */
void setMainMenuListener(void (*changed)(ZovMenuModel *bar));

/* How a pop-up is shown: the chosen result id, 0 for none. A modal toolkit pop-up at the
   mouse unless tests install another. */
using PopupShower = int (*)(const juce::PopupMenu &menu);
void setPopupShower(PopupShower shower);

/* A platform menu that is being freed leaves every model. */
void forgetPlatformMenu(t_jm *menu);

/* The application object's "updatemenu" for a platform menu. */
void updateMenu(t_jm *menu);

} // namespace zov::menus

#endif

/* The two popup menus of one box in a view, built from the interface file's menu definitions
   "modifymenu" (the object menu, opened from the round button at a box's left edge) and
   "boxinletmenu" (the inlet menu, opened by a click on an inlet); plain toolkit popups, not
   radial ones. Entries are the definitions' plain commands and what their enumerating commands
   ask the view to list at each opening; a choice is a typed message to the view or to "zov".

   The class is the view's, but the half that reads menu definitions and commands is the menu
   layer's (menus/circularmenu.cpp, above this one): the view reaches show and showInletMenu
   only through circularMenuCalls(), which that layer fills. The round button's drawing and
   its zone stay here. Main thread only. */
#ifndef ZOV_VIEW_CIRCULARMENU_H
#define ZOV_VIEW_CIRCULARMENU_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "kernel/types.h"
#include "zov/jmenu.h"
#include "zov/jpopupmenu.h"

struct hashtab;
struct _jcommand;

namespace zov::view {

class BoxComponent;
class PatcherComponent;

class PostCircularMenu {
public:
    /* Entry ids: a plain command's is its item number << 16; an enumerated entry sets bit 30
       and holds the item number in bits 16-29 and its position in the enumeration in 0-15.
       Numbers and positions past those bits would make one entry's id another's. */
    static constexpr int kEnumeratedBit = 0x40000000;
    static constexpr t_atom_long kItemNumberLimit = 1 << 14;
    static constexpr long kPositionLimit = 1 << 16;
    static int plainEntryId(t_atom_long itemNumber) { return static_cast<int>(itemNumber << 16); }
    static int enumeratedEntryId(t_atom_long itemNumber, long position)
    {
        return static_cast<int>((itemNumber << 16) | position | kEnumeratedBit);
    }
    static t_atom_long itemNumberOfId(int id) { return (static_cast<unsigned>(id) >> 16) & ~(1u << 14); }
    static long positionOfId(int id) { return static_cast<unsigned>(id) & 0xFFFF; }

    /* The object menu for the box, its choice handled; returns once it has closed. */
    static void show(BoxComponent *box, PatcherComponent *canvas);
    void selectBox();
    void makePopup();
    void popup();

    static void itemCallback(void *menuObject, const char *text, long id, long enabled, long ticked, long separator,
                             void *itemComponent);
    /* Tells the view ("enumitemtrack") which enumerated entry the mouse is over; an entry of
       a plain command keeps what is tracked, leaving every entry ends it. */
    void doItemCallback(const char *text, long id, long enabled, long ticked, long separator, void *itemComponent);

    /* Finds the definition's item of the chosen id and sends its message. */
    static void popupAction(t_jmenu *menu, t_object *box, t_jpopupmenu *popup, int result, hashtab *contexts,
                            t_object *receiver, bool topLevel);
    /* A copy (sysmem) of the text of the menu's own entry with the id; false when none. */
    static bool getItemText(int id, juce::PopupMenu *menu, char **text);
    /* The same, one level down in each submenu, the first found. */
    static bool getSubmenuItemText(int id, juce::PopupMenu *menu, char **text);
    /* Sends (position, text, box, context) as the command's message; text is freed here. */
    static void sendPopupResultMesssage(t_object *box, t_object *receiver, int result, hashtab *contexts, char *text,
                                        _jcommand *command);

    /* The round button: a filled circle with a triangle pointing right. */
    static void paintLogoCircle(juce::Graphics &g, int size, bool hover, bool pressed);
    /* Whether the event is over the button's zone: a strip 6 canvas units wide along the
       box's inner left edge, less its top and bottom tenths; none for boxes under 8 high. */
    static bool isPointOverButton(BoxComponent *box, const juce::MouseEvent &e);
    /* Whether a canvas point is in that zone of a box component's canvas rectangle. */
    static bool isCanvasPointOverButton(double x, double y, double w, double h, double px, double py);

    /* The inlet menu for the box; the inlet and option are the caller's (the view reads the
       inlet through the inlet menu's own state, inletmenu.cpp). */
    static void showInletMenu(BoxComponent *box, t_object *view, int inlet, int option);

    ~PostCircularMenu();
    PostCircularMenu(const PostCircularMenu &) = delete;
    PostCircularMenu &operator=(const PostCircularMenu &) = delete;

private:
    PostCircularMenu(BoxComponent *box, PatcherComponent *canvas);

    juce::Component::SafePointer<BoxComponent> boxComponent;
    juce::Component::SafePointer<PatcherComponent> patcherComponent;
    t_jmenu *menu = nullptr;
    t_jpopupmenu *popupMenu = nullptr;
    _jcommand *trackedCommand = nullptr;
    long trackedItemId = 0;
    hashtab *contexts = nullptr;
    /* Read once: the box and the view are only told to after checking the components live. */
    t_object *boxObject = nullptr;
    t_object *view = nullptr;
    /* Submenus added to the popup: the popup's copies draw with their looks, so they live as
       long as the popup. */
    std::vector<t_jpopupmenu *> submenus;
};

/* What the view asks of the menu layer; both do nothing until it fills them. */
struct CircularMenuCalls {
    void (*showObjectMenu)(BoxComponent *box, PatcherComponent *canvas) = nullptr;
    void (*showInletMenu)(BoxComponent *box, t_object *view, int inlet, int option) = nullptr;
};
void setCircularMenuCalls(const CircularMenuCalls &calls);
const CircularMenuCalls &circularMenuCalls();

/* The view's rows of the inlet menu: "listinletmessages" (the enumeration: the messages the
   box's object takes at the inlet the menu is open for) and "sendtoinlet" (a choice). */
void addInletMenuRows(t_class *c);

/* The messages an object takes at an inlet (0 its own): its class's callable messages, or
   the one message an inlet record accepts; none past its inlets. */
std::vector<t_symbol *> messagesAtInlet(t_object *object, long inlet);

} // namespace zov::view

#endif

/* Popup menus of the exported interface: a toolkit PopupMenu with a look and feel of its own
   for colours and font, the dark standard style, headers, submenus, icons and coloured items,
   shown modally below a rectangle, at a point, at a box, above a box or rectangle or to the
   left of a point, each answering the chosen item id (0 for none). One process-wide listener
   reports the item under the mouse to one callback. Main thread only. */
#ifndef ZOV_GRAPHICS_JPOPUPMENU_H
#define ZOV_GRAPHICS_JPOPUPMENU_H

#include "graphics/jgraphics.h"
#include "zov/jpopupmenu.h"

#ifdef __cplusplus
#include <juce_gui_basics/juce_gui_basics.h>

#include "toolkit/lookandfeel.h"
extern "C" {
#endif

/* callback(argument, UTF-8 item text, item id, active, ticked, separator, item component) */
typedef void (*t_jpopupmenu_itemcallback)(void *arg, const char *text, long itemid, long active, long ticked,
                                          long separator, void *component);

void jpopupmenu_addheader(t_jpopupmenu *menu, const char *utf8Text);

void jpopupmenu_setheadercolor(t_jpopupmenu *menu, t_jrgba *hc);
long jpopupmenu_standardstyle_fontheight(long style, double fontsize);
void jpopupmenu_setitemcallback(t_jpopupmenu_itemcallback callback, void *arg);

int jpopupmenu_popup_aboverect(t_jpopupmenu *menu, t_rect rect, int defitemid);

#ifdef __cplusplus
}

/* The look and feel of a menu's own colours and font: the program's, with the font given. */
class JPopupMenuLookAndFeel : public zov::toolkit::ZovLookAndFeel {
public:
    JPopupMenuLookAndFeel();
    juce::Font getPopupMenuFont() override { return font; }
    juce::Font font;
};

/* The one listener of every menu jpopupmenu_create makes. */
class JPopupMenuListener : public juce::PopupMenu::Listener {
public:
    void mouseOverMenuItem(const juce::String &text, int itemId, bool isActive, bool isTicked, bool isSeparator,
                           juce::Component *component) override;
    t_jpopupmenu_itemcallback callback = nullptr;
    void *arg = nullptr;
};

struct _jpopupmenu {
    juce::PopupMenu menu; /* first, so the record is usable as the toolkit menu */
    JPopupMenuLookAndFeel *lookAndFeel = nullptr;
};

juce::PopupMenu *jpopupmenu_getjucemenu(t_jpopupmenu *menu);
juce::PopupMenu jpopupmenu_copyjucemenu(t_jpopupmenu *menu);
/* Styles a plain toolkit menu with a look and feel kept by the process (one per style, header
   colour and size, freed at quit). */
void jpopupmenu_setstandardstyle_forjucemenu(juce::PopupMenu *menu, long style, t_jrgba *headercolor,
                                             double fontsize);

namespace zov::graphics {

/* How a menu is shown: the toolkit's modal loop unless a suite puts its own in place. It
   answers the chosen id for the options (target area, item to show). */
using MenuShower = int (*)(juce::PopupMenu &menu, const juce::PopupMenu::Options &options);
void setMenuShower(MenuShower shower);
/* The shared listener (made on first use). */
JPopupMenuListener &popupMenuListener();
/* The process's look for a style, header colour (null: the style's text colour) and size. */
JPopupMenuLookAndFeel &standardStyleLook(long style, const t_jrgba *headercolor, double fontsize);
/* Frees the looks of jpopupmenu_setstandardstyle_forjucemenu; at quit, after every menu. */
void freeStandardStyleLooks();

} // namespace zov::graphics

#endif

#endif

/* The font panel object ("fontpanel" in "nobox", one per program): it follows the application's
   active window, takes its font targets from that window (a patcher view's selected boxes or
   edited box, or a font-panel client window itself), and applies the fonts chosen through the
   application's "fontpanelfont*" attributes to all of them: as one undoable "changefont" step
   of the patcher's editing controller when they are boxes, changing only the targets that need
   it. It keeps the recent and favourite font names ("recentfonts.zovfonts",
   "favoritefonts.zovfonts" in the preferences folder: read when made, written at quit). A file
   that is no dictionary gives an empty list; keys are kept, values written as empty symbols.
   Main thread. */
#ifndef ZOV_APP_FONTPANEL_H
#define ZOV_APP_FONTPANEL_H

#include "data/dictionary.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void fontpanel_initclass(void);
t_object *fontpanel_getinstance(void);
t_object *fontpanel_new(long count, t_atom *atoms, t_object *view);
void fontpanel_free(t_object *x);
/* At quit: writes both font lists to the preferences folder. */
void fontpanel_shutdown(void);
void fontpanel_refresh(void);
t_dictionary *fontpanel_getrecent(void);
t_dictionary *fontpanel_getfavorites(void);
void fontpanel_addrecent(t_symbol *name);
void fontpanel_addfavorite(t_symbol *name);
/* A window that edits its own text font (the console, a text editor) declares itself a font
   panel client: "fonttarget" (itself), "fontname", "fontface", "fontsize", "fontcolor",
   "fontpanel_isclientwindow" (1), "fontpanel_isfixedwidth", and the commands "showfontpanel"
   and "hidefontpanel". The values live beside the window, not in its record, until it is
   freed; a client clears them with fontpanel_clientwindow_forget. */
void fontpanel_clientwindow_initclass(t_class *c);
void fontpanel_clientwindow_setfontinfo(t_object *window, t_symbol *name, long face, double size);
void fontpanel_clientwindow_getfontinfo(t_object *window, t_symbol **name, double *size, long *face);
void fontpanel_clientwindow_forget(t_object *window);

/* The name when it names a fixed-width font, else the default fixed-width font's name. */
t_symbol *fontpanel_enforce_fixedwidth(t_symbol *name);

#ifdef __cplusplus
}

namespace zov::app {

/* Sets the attribute on the font panel's targets (see above): 1 when something was set. */
long fontpanelSetAttr(t_object *fontpanel, t_symbol *name, long count, t_atom *atoms);

/* A font panel's own recent and favourite lists (the instance's are fontpanel_getrecent's). */
t_dictionary *fontpanelRecent(t_object *fontpanel);
t_dictionary *fontpanelFavorites(t_object *fontpanel);

/* What the panel shows of its targets: the first target's font name, face, size, text colour
   (opaque black when it has none) and fixed-width flag (a client window's own, else off), and
   which of the name (1), face (2) and size (4) the other targets differ in. */
struct FontPanelSelection {
    t_symbol *name = nullptr;
    long face = 0;
    double size = 0;
    double colour[4] = {0, 0, 0, 1};
    bool fixedWidth = false;
    int mixed = 0;
};
/* False when the panel has no target. */
bool fontpanelSelection(t_object *fontpanel, FontPanelSelection &out);

/* Takes the active window's view (its patcher view or client window) and its targets again. */
void fontpanelFollowActiveWindow(t_object *fontpanel);

/* Whether the panel may offer fixed-width fonts only: its first target is a client window
   marked "fontpanel_isfixedwidth". */
bool fontpanelFixedWidthOnly(t_object *fontpanel);

/* The instance's targets, replaced (tests and the panel window). */
void fontpanelSetTargets(t_object *fontpanel, long count, t_atom *atoms);

} // namespace zov::app
#endif

#endif

/* The one colour panel object ("colorpanel", "nobox") in front of the system colour panel, and
   the colour proxy ("colorproxy") through which a client hears the panel's colours as a
   series of phases. Claimed, the panel's colours go to its target; unclaimed, to the selected
   boxes and cords of the front patcher as one undo step. */
#ifndef ZOV_TOOLKIT_BOXES_COLOURPANEL_H
#define ZOV_TOOLKIT_BOXES_COLOURPANEL_H

#include "kernel/types.h"
#include "patcher/patchertypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*colorproxy_callback)(void *argument, long phase, t_jrgba *colour);
typedef struct _colorproxy t_colorproxy;

/* Registers "colorpanel", "colorproxy" and "colorselector" and makes the panel; once. */
void colorpanel_initclass(void);
void colorpanel_enable(t_object *target, t_jrgba *colour, long show);
/* canvas: the patcher view's canvas component (zov::view::PatcherComponent). */
void colorpanel_notify_selection_changed(void *canvas);
void colorpanel_startmousetracktimer(t_object *panel);

t_colorproxy *colorproxy_new(colorproxy_callback callback, void *argument);
void colorproxy_enable(t_colorproxy *x, t_jrgba *colour, long show);
void colorproxy_setcolor(t_colorproxy *x, t_jrgba *colour);

void colorselector_setcolor(t_object *box, double red, double green, double blue, double alpha);

#ifdef __cplusplus
}

#include <memory>

namespace zov::app {
class FontPanelColourWell;
}

namespace zov::toolkitboxes {

/* The panel, null before colorpanel_initclass. */
t_object *colourPanel();
/* The panel's target, null when unclaimed. */
t_object *colourPanelTarget();
bool colourPanelShown();
bool colourPanelTracking();
/* One tick of the mouse-track timer, as its period would run it. */
void tickColourPanelMouseTracking();
/* Joins the colour classes to the patcher's class set-up; once registered, the panel
   follows the views' selection changes. */
void installColourClasses();
/* The Fonts window's text colour well: its click claims the system colour panel. */
std::unique_ptr<zov::app::FontPanelColourWell> makeFontColourWell();

} // namespace zov::toolkitboxes
#endif

#endif

/* Two halves that switch between two views, as the calendar popup and the browser panel show
   them: per half a label, an icon lit while its half is chosen and a click screen over both
   that tells the listener ("clickscreen_mousedown" with the screen). And what their builders
   share: interface colours by name, a colour or a long given to a box, the quoted system font. */
#ifndef ZOV_BROWSERUI_PANEL_VIEWSWITCH_H
#define ZOV_BROWSERUI_PANEL_VIEWSWITCH_H

#include "graphics/jgraphics.h"
#include "kernel/types.h"

namespace zov::browserui {

/* The interface colour of that name (opaque black when the table lacks it). */
t_jrgba interfaceColour(const char *name);
/* A long message to a box. A null box is left alone. */
void sendLong(t_object *box, const char *message, long value);
/* The system font's name, quoted when it holds a space, for a creation text. */
const char *quotedSystemFont();
/* A "clickscreen" out of sight telling the listener of its presses. */
t_object *clickScreenBox(t_object *patcher, t_object *listener);

/* Index 0 the left half, 1 the right. */
struct ViewSwitch {
    t_object *screen[2] = {nullptr, nullptr};
    t_object *label[2] = {nullptr, nullptr};
    t_object *icon[2] = {nullptr, nullptr};
};
/* The six boxes, out of sight until placed: the labels' texts as given, the icons' pictures
   by file name. */
ViewSwitch makeViewSwitch(t_object *patcher, t_object *listener, const char *leftText, const char *rightText,
                          const char *leftIcon, const char *rightIcon);
/* The halves side by side, 120 wide each: labels 98 by 24 at labelY, icons 12 by 12 at iconY,
   the screens from screenY down screenHeight. */
void placeViewSwitch(const ViewSwitch &s, double labelY, double iconY, double screenY, double screenHeight);
/* The chosen half's icon lit and label in "parchment", the other's dark and white. */
void showViewChoice(const ViewSwitch &s, int chosen);
/* The half whose screen it is, -1 for another box. */
int viewSwitchHalf(const ViewSwitch &s, t_object *screen);

} // namespace zov::browserui

#endif

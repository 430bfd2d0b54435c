/* What the colour well, its popup, the popup's own box classes and the popup's window share.
   The popup is made of boxes of classes private to it ("colorpopup.panel", a filled
   rectangle; "colorpopup.comment", one line of text; "colorpopup.slider", a value from 0 to
   "size" - 1 dragged along a track), which no patcher of a user's names. */
#ifndef ZOV_TOOLKIT_COLOURBOXES_COLOURPOPUPPARTS_H
#define ZOV_TOOLKIT_COLOURBOXES_COLOURPOPUPPARTS_H

#include "kernel/types.h"
#include "patcher/patchertypes.h"

namespace zov::toolkitboxes {

/* "colorpopup", its box classes and its window class "colorpopupholder"; once. */
void registerColourPopupClasses();
void registerColourPopupBoxClasses();
void registerPopupHolderClass();

/* What the popup holds: its patcher view and patcher (null once gone), the palette's hot
   area, the opacity slider and the opacity value's comment. */
enum class PopupPart { view, patcher, paletteScreen, slider, opacityValue };
t_object *popupPart(t_object *popup, PopupPart part);
/* The palette cell i (0 to 29) of the popup. */
t_object *popupCell(t_object *popup, long i);
/* Makes palette index the popup's palette, as the palette menu's choice would. */
void choosePopupPalette(t_object *popup, long index);

/* The comment's text, as shown. */
const char *popupCommentText(t_object *comment);

} // namespace zov::toolkitboxes

#endif

/* The toolkit's box classes, which stand above the box and drawing layers. */
#ifndef ZOV_TOOLKIT_BOXES_TOOLKITBOXES_H
#define ZOV_TOOLKIT_BOXES_TOOLKITBOXES_H

namespace zov::toolkitboxes {

/* Adds their class set-ups to the patcher's ("playcircle", "closebutton", "calendargrid",
   "filldemo", "clickscreen", "jdatatest" and "fcb") and the colour palettes' ("colorpalette",
   which reads them), and fills the data view's cell maker. */
void install();

} // namespace zov::toolkitboxes

#endif

/* The browser's own box classes (boxkit.h says why they have private names). */
#ifndef ZOV_BROWSERUI_BOXES_BROWSERBOXES_H
#define ZOV_BROWSERUI_BOXES_BROWSERBOXES_H

namespace zov::browserui {

/* Registers all ten: "comment", "uvra.line", "panel", "textbutton", "uvra.button",
   "searchentry", "radiogroup", "rslider", "flonum", "imovie". */
void browserboxes_initclasses();

void labelboxes_initclasses();
void buttonboxes_initclasses();
void searchentry_initclass();
void valueboxes_initclasses();
void moviebox_initclass();

} // namespace zov::browserui

#endif

/* The text editor's place in the program: its classes registered with the object system's
   start-up and the files layer's editor calls filled, before start-up. */
#ifndef ZOV_PANELS_TEXTEDITOR_TEXTEDITORSTARTUP_H
#define ZOV_PANELS_TEXTEDITOR_TEXTEDITORSTARTUP_H

namespace zov::texteditor {

void installLayer();

} // namespace zov::texteditor

#endif

/* Starts the window layer: the "jwind" class, the loader's window list and the drawing layer's
   rendering-engine call. Headless runs make no windows and start nothing. */
#ifndef ZOV_WINDOW_WINDOWSTARTUP_H
#define ZOV_WINDOW_WINDOWSTARTUP_H

namespace zov::window {

void start(bool headless);

} // namespace zov::window

#endif

/* Starts the window layer. Headless runs make no windows and start nothing. */
#ifndef ZOV_WINDOW_WINDOWSTARTUP_H
#define ZOV_WINDOW_WINDOWSTARTUP_H

namespace zov::window {

/* Before the file layer starts (its loader registers "jwind" then): the window layer's class
   and window list take the headless stand-in's place. */
void installLayer(bool headless);
/* After the view layer: the class (when not yet registered) and the drawing layer's
   rendering-engine call. */
void start(bool headless);

} // namespace zov::window

#endif

/* Starting and stopping the program's additions to the toolkit: the hooks the patched JUCE
   calls (patches/juce: event-context brackets, the repaint pacer of windows made from then
   on) and the patcher view's event-context listener. The windowed
   application calls start() once the toolkit runs and stop() at its shutdown; headless,
   neither is called and nothing touches X. Message thread only. */
#ifndef ZOV_TOOLKIT_TOOLKITLIFE_H
#define ZOV_TOOLKIT_TOOLKITLIFE_H

namespace zov::toolkit {

class ZovLookAndFeel;

/* Installs the hooks, registers the patcher view's listener and makes ZovLookAndFeel the
   default look and feel. A second call does nothing. */
void start();
/* Removes the hooks and the listener; JUCE then behaves as Debian's. */
void stop();
bool started();
/* The look and feel start() made (it stays after a stop); null before the first start. */
ZovLookAndFeel *lookAndFeel();

} // namespace zov::toolkit

#endif

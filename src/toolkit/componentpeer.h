/* What the program adds to the toolkit's ComponentPeer without a patch: the window refresh
   period, a static of this same-named class. The peer's eventContextParam and the 5-argument
   key press are JUCE's own members (patches/juce). */
#ifndef ZOV_TOOLKIT_COMPONENTPEER_H
#define ZOV_TOOLKIT_COMPONENTPEER_H

namespace zov::toolkit {

class ComponentPeer {
public:
    /* Milliseconds between the times a window is handed its dirty areas; 33 at start. The
       value comes from preferences: NaN and infinities are ignored, and it is clamped to
       0...1000 ms and truncated to whole milliseconds. */
    static void setRefreshPeriod(double ms);
    static double getRefreshPeriod();
};

} // namespace zov::toolkit

#endif

/* What the program adds to the toolkit's Desktop: the event-context listener list and the
   process-wide rendering switches. JUCE's Desktop is not patched for these; they are statics
   of this same-named class (juceadditions.h maps every added operation to where it lives).

   The listener list is the message thread's: listeners are added, removed and told there.
   The switches are written by the message thread (preferences, script messages) and read
   from any thread, so each is a relaxed atomic: a reader sees a recent value. */
#ifndef ZOV_TOOLKIT_DESKTOP_H
#define ZOV_TOOLKIT_DESKTOP_H

#include "toolkit/eventcontextlistener.h"

namespace zov::toolkit {

class Desktop {
public:
    /* Appends l unless it is null or already listed. */
    static void addEventContextListener(EventContextListener *l);
    /* Removes l when listed; anything else is ignored. */
    static void removeEventContextListener(EventContextListener *l);
    /* Tell every listener, the last added first, each once. A listener may add or remove
       listeners (itself included) while being told: a removed one is not told again for this
       notification, an added one hears from the next. */
    static void notifyBeginEventContext(EventContextListener::EventContextType type, void *param);
    static void notifyEndEventContext();
    static int numEventContextListeners();

    /* Stored only: JUCE's software renderer is the only text path on Linux, so the native
       text switches choose nothing here. */
    static void setNativeTextRendering(bool on);
    static bool getNativeTextRendering();
    static bool getEnableNativeTextRenderingToTransparentImages();
    /* Stored and read back (preferences); no rendering code consults it. NaN and infinities
       are ignored. */
    static void setMaximumCharacterHeightForSubpixelAntialiasing(float height);
    static float getMaximumCharacterHeightForSubpixelAntialiasing();
    /* Stored only; there is no getter. */
    static void setActiveWindowLocked(bool locked);
    /* Set while a native popup menu of the program is open; stored only on this platform. */
    static void setInsideNativePopupMenu(bool inside);
    static bool getInsideNativePopupMenu();
    /* Wheel scroll multiplier for precise deltas. NaN and infinities are ignored. */
    static void setScrollMultiplier(float multiplier);
    static float getScrollMultiplier();
    /* Tints every repainted area with a random translucent colour (read once per paint). */
    static void setDebugRepaints(bool on);
    static bool getDebugRepaints();
    /* Paints a window's dirty areas as their one bounding rectangle. */
    static void setCoalesceRepaintRectangles(bool on);
    static bool getCoalesceRepaintRectangles();
    /* Stored only: repaints always reach windows on the message thread here (a repaint asked
       from another thread is posted to it). */
    static void setTriggerRepaintsFromMainThread(bool on);
    static bool getTriggerRepaintsFromMainThread();
    /* Sets ComponentPeer's refresh period. */
    static void setWindowRefreshPeriod(double ms);
};

} // namespace zov::toolkit

#endif

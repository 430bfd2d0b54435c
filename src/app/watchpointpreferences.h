/* The preferences of the cords and the Watchpoints window: "patchline_curved" (curved cords,
   switched with their transition), "wiggletime" (a connected cord's wiggle), the window's place
   ("tapwindow_rect", hidden and saved) and its column widths ("tapwindow.zovpref"). */
#ifndef ZOV_APP_WATCHPOINTPREFERENCES_H
#define ZOV_APP_WATCHPOINTPREFERENCES_H

namespace zov::app {

void installWatchpointPreferences();

} // namespace zov::app

#endif

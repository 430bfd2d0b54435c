/* The Watchpoints window's preferences: its place ("tapwindow_rect", hidden and saved) and
   its column widths ("tapwindow.zovpref"). */
#ifndef ZOV_APP_WATCHPOINTPREFERENCES_H
#define ZOV_APP_WATCHPOINTPREFERENCES_H

namespace zov::app {

void installWatchpointPreferences();

} // namespace zov::app

#endif

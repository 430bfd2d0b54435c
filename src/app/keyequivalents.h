/* What the application gives the window layer: the save alert (wind_advise) and the quit when
   the last program window closes. The key equivalents are the menu layer's; installing these
   keeps them. */
#ifndef ZOV_APP_KEYEQUIVALENTS_H
#define ZOV_APP_KEYEQUIVALENTS_H


namespace zov::app {

void installWindowSeams();

} // namespace zov::app

#endif

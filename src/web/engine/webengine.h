/* The web engine's life in the program: whether pages can be shown (the web host is installed
   and an X display is open), start-up (which reads the proxy preference), shut-down (which
   asks the web host to quit and ends it after 2 s) and the proxy preference file. */
#ifndef ZOV_WEB_ENGINE_WEBENGINE_H
#define ZOV_WEB_ENGINE_WEBENGINE_H

#include <string>

extern "C" {
bool zov_cef_isavailable(void);
/* -1: this is the program's own process (the engine never runs its children through it). */
int zov_cef_startup(void);
int zov_cef_shutdown(void);
/* Nothing to do here: the program's application object is the toolkit's own. */
void zov_cef_make_nsapp(void);
/* The whole proxy preference file, cut to size - 1 bytes and terminated; empty when missing. */
void cweb_getproxyurlfromfile(char *buffer, long size);
}

/* "proxyurl.pref" in the preferences folder ($XDG_CONFIG_HOME/Ostrand/Zov 7). */
std::string cweb_getproxypreffile();

#endif

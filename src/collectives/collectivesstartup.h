/* The collectives layer's start-up and shut-down, run by the application's xpcoll_init and
   its quit task. */
#ifndef ZOV_COLLECTIVES_COLLECTIVESSTARTUP_H
#define ZOV_COLLECTIVES_COLLECTIVESSTARTUP_H

#ifdef __cplusplus
extern "C" {
#endif

/* The application's start-up step: start() and a quit task that removes "zvt". */
void xpcoll_init(void);

#ifdef __cplusplus
}

namespace zov::collectives {

/* Sets the volume counter to 10, makes the empty list of open collectives, the 'zv@c' content
   sniffer and the "zvt" temporary folder, and installs the layer behind the file layer's
   xpcoll_* calls. */
void start();

/* Removes the "zvt" folder with what is left in it. */
void removeTempFolder();

/* Tells the open patchers to reload what they loaded from a patcher file a merge has just
   written (the patcher layer's jpatcher_dopupdate, which installs it); nothing until then. */
void setPatcherReloader(void (*reload)(const char *file));

} // namespace zov::collectives
#endif

#endif

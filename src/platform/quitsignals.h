/* The quit signals (SIGINT, SIGTERM, SIGHUP), standing in for the platform's "quit" request
   from outside. The handler only writes one byte to a self-pipe whose read end the caller
   watches on its main loop; a second signal before the process ends restores the default
   action and raises it again, so a stuck quit can still be forced. SIGPIPE is ignored, so a
   closed reader shows up as a write error instead of ending the program. */
#ifndef ZOV_PLATFORM_QUITSIGNALS_H
#define ZOV_PLATFORM_QUITSIGNALS_H

namespace zov::platform {

/* Installs the handlers, replacing any earlier ones; answers the pipe's read end (made once
   per process, non-blocking, close-on-exec), or -1 when the pipe cannot be made. */
int installQuitSignals();

/* Empties the pipe; answers how many signals arrived since the last call. */
int takeQuitSignals();

} // namespace zov::platform

#endif

/* The application object's queries (version, system, run-time mode), message routing by name,
   the remote-object server's start and stop, and small debugging aids. */
#ifndef ZOV_APP_ZOVQUERYMESSAGES_H
#define ZOV_APP_ZOVQUERYMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Set by "notypeinfo": files are made without a four-character type. */
extern char g_zov_notypeinfo;

#ifdef __cplusplus
}

namespace zov::app {

ZovMessageRows zovQueryRows();

/* The remote-object server, until the remote layer installs its own: a server made and started
   here opens no socket. */
struct RemoteServerSeam {
    void *(*create)() = nullptr;
    void (*start)(void *server, long argc, t_atom *argv) = nullptr;
    void (*destroy)(void *server) = nullptr;
};
void setRemoteServerSeam(const RemoteServerSeam &seam);
bool remoteServerRunning();
/* The remote layer's debug-output switch ("debugipc"). */
bool remoteDebugOutput();

/* A class's property from the file that defined it, or null; the collectives layer installs
   it. Until then "printproperty" finds nothing. */
using ClassPropertyLookup = t_symbol *(*)(t_symbol *classname, t_symbol *property);
void setClassPropertyLookup(ClassPropertyLookup lookup);
ClassPropertyLookup classPropertyLookup();

/* The system MIDI layer's port listing ("midilist"); nothing until it exists. */
void setMidiPortLister(void (*lister)());

/* The one-line text dialog: its result and, when text came back, the text. Until the panels
   layer installs it the dialog is cancelled (result 0, no text), as when headless. */
using TextDialog = long (*)(const char *prompt, const char *defaultText, std::string *text);
void setTextDialog(TextDialog dialog);

/* Whether a debugger is attached to this process (TracerPid in /proc/self/status). */
bool debuggerAttached();

} // namespace zov::app
#endif

#endif

/* The workspace: one process-wide object holding what reopens the user's patchers after a
   restart (per top-level patcher its file or template or untitled name, project, views, undo
   log and saved serial, and the same for its subpatchers), written at a confirmed quit into
   "zovworkspace-<pid>.txt" in the preferences folder. The patcher's three messages gather a
   record and reopen a patcher from one; records of patchers that belong to the host
   sequencer are parked until it makes them again. */
#ifndef ZOV_PATCHER_WORKSPACE_H
#define ZOV_PATCHER_WORKSPACE_H

#include "data/dictionary.h"
#include "kernel/types.h"

struct t_jpatcher;

extern "C" {

typedef struct _zovworkspace t_zovworkspace;

t_zovworkspace *zovworkspace_getglobal(void);
void zovworkspace_shutdown(void);
long zovworkspace_getfilepath(t_zovworkspace *ws, short *path, char *name);
long zovworkspace_inside_restore(t_zovworkspace *ws, char *requested);
void zovworkspace_set_inside_restore(t_zovworkspace *ws, char on);
long zovworkspace_addclient(t_zovworkspace *ws, t_object *client);
void zovworkspace_notifychange(t_zovworkspace *ws, t_object *client);
void zovworkspace_removeclient(t_zovworkspace *ws, t_object *client);
void zovworkspace_removeclient_sync(t_zovworkspace *ws, t_object *client);
long zovworkspace_hasclient(t_zovworkspace *ws, t_object *client);
void zovworkspace_adddata(t_zovworkspace *ws, t_symbol *name, t_dictionary *d);
long zovworkspace_getdata(t_zovworkspace *ws, t_symbol *name, t_dictionary **out);
void zovworkspace_removedata(t_zovworkspace *ws, t_symbol *name);
void zovworkspace_notifymightquit(t_zovworkspace *ws);
void zovworkspace_notifywillquit(t_zovworkspace *ws);
void zovworkspace_notifyquitcancelled(t_zovworkspace *ws);
long zovworkspace_writetodisk(t_zovworkspace *ws, t_dictionary *d);

void jpatcher_getzovworkspacedata(t_jpatcher *x, t_dictionary *d);
long jpatcher_getzovworkspacedata_fun(t_jpatcher *p, t_dictionary *d);
t_object *jpatcher_restorefromzovworkspace(t_dictionary *d);
void jpatcher_notifyzovworkspacechange(t_jpatcher *x);
void jpatcher_restorefromzovworkspace_initpatcher(t_object *p, t_dictionary *d);
void jpatcher_restorefromzovworkspace_initsubpatcher(t_jpatcher *p);
void jpatcher_restorefromzovworkspace_initpatcher_withdictionary(t_jpatcher *p, t_dictionary *d);
void jpatcher_restoreviewsfromzovworkspace(t_jpatcher *p, t_dictionary *d);
}

namespace zov::patcher {

/* What the workspace asks of layers above: the projects layer opens a project's patcher by
   file name (project_open_patcher), the preferences say whether windows are restored at launch
   ("restorewindows"), and the editing controller's log file and load step. A null member
   answers none (no patcher, preference off, no log, nothing done). */
struct WorkspaceSeams {
    t_object *(*openProjectPatcher)(t_object *project, const char *name) = nullptr;
    bool (*restoreWindows)() = nullptr;
    /* The controller's log file name into name (MAX_PATH_CHARS), empty when it has none. */
    void (*logFileName)(t_object *controller, char *name) = nullptr;
    void (*setLogFileName)(t_object *controller, const char *name) = nullptr;
    void (*setControllerView)(t_object *controller, t_object *view) = nullptr;
    void (*loadFinished)(t_object *controller) = nullptr;
};
void setWorkspaceSeams(const WorkspaceSeams &seams);

/* Whether a workspace exists and is restoring a patcher (it is not made to answer). */
bool workspaceRestoring();
/* Patcher construction: a parked record named by the prototype's "zovworkspace_restore_key". */
void pickUpParkedWorkspaceRecord(t_jpatcher *x);
/* Box creation: a new box's subpatchers take their records while a restore runs. */
void restoreSubpatchersOfNewBox(t_object *box);

void addWorkspaceMessages(t_class *c);

} // namespace zov::patcher

#endif

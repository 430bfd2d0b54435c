/* What the file layer needs of projects, packages and collectives. */
#ifndef ZOV_PROJECTSERVICES_H
#define ZOV_PROJECTSERVICES_H

#include "zov/filehandle.h"
#include "zov/linklist.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _xpcoll;
typedef struct _xpcoll t_xpcoll;

void xpcoll_load(t_xpcoll *x, long argc, t_atom *argv);
t_xpcoll *xpcoll_open(const char *name, short path, uint32_t type, long load, long argc, t_atom *argv);
long xpcoll_openfile(const char *name, short vol, t_filehandle *fh, long permission);
t_xpcoll *xpcoll_opensysfile(const char *name, uint32_t type, t_filehandle fh, long load, long argc, t_atom *argv);
void xpcoll_reference(t_xpcoll *x);
void xpcoll_dereference(t_xpcoll *x);
short xpcoll_getvol(t_xpcoll *x);

/* The base folder when the table knows it, else the subfolder of that name in the support
   folder; the list does not free its values. */
t_linklist *packages_createsubpathlist(const char *name, short base);
long xpcoll_unfreezedevice(t_xpcoll *x, t_object *patcher, t_object *project);

#ifdef __cplusplus
}
#endif

#endif

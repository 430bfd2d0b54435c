/* The application object's device-file messages: "makeazvd" writes a patcher file into a
   device file beside it ('azvd': the "ampf" kind block, an optional "anno" annotation block,
   the "ptch" block holding the patcher file's bytes unchanged) and "openazvd" opens a device
   file's patcher as "testdevice". Main thread (they run dialogs and file operations). */
#ifndef ZOV_APP_ZOVDEVICEMESSAGES_H
#define ZOV_APP_ZOVDEVICEMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus
extern "C" {
#endif

/* [kind word] [file name] [folder path id] [annotation]; see the file's opening comment. */
void zov_makeazvd(t_object *x, t_symbol *s, long argc, t_atom *argv);
/* [file name]: found on the search path as 'azvd', else chosen in the open dialog. */
void zov_openazvd(t_object *x, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}

namespace zov::app {

ZovMessageRows zovDeviceRows();

} // namespace zov::app
#endif

#endif

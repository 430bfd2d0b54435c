/* The application object's scheduler and timing messages: overdrive and its nested locks, the
   event interval, the timer, the scheduler's slop and throttles, loadbang suspension, refresh
   and quitting. */
#ifndef ZOV_APP_ZOVTIMINGMESSAGES_H
#define ZOV_APP_ZOVTIMINGMESSAGES_H

#include "app/zovobject.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Switches overdrive (nonzero on); x is not used; 0. The "overdrive" attribute's setter. */
t_zov_err zov_overdrive(void *x, t_atom_long onoff);
/* Sets the "overdrive" attribute of the object bound to "zov"; x is not used; 0. */
t_zov_err zov_setoverdrive(void *x, t_atom_long onoff);

#ifdef __cplusplus
}

namespace zov::app {

ZovMessageRows zovTimingRows();
/* Adds the attribute "overdrive" and installs the overdrive locks; class registration. */
void addOverdriveAttribute(t_class *c);

/* The state of the last switch, for "checkpreempt" and the support information. */
bool wantedOverdrive();
/* Set by "interval" and, later, by commands that change options. */
bool optionsDirty();
void setOptionsDirty(bool dirty);

} // namespace zov::app
#endif

#endif

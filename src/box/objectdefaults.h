/* Object defaults and skins (class "defaults", the global object bound to "defs"), and the
   per-patcher table of default values. */
#ifndef ZOV_BOX_OBJECTDEFAULTS_H
#define ZOV_BOX_OBJECTDEFAULTS_H

#include "kernel/types.h"
#include "object/classes.h"
#include "patcher/patchertinges.h"
#include "zov/geometry.h"
#include "zov/objectdefaults.h"

extern "C" {
void defaults_startup(void);
void defaults_shutdown(void);
void defaults_register(t_class *c, t_symbol *attrname);
long defaults_comparecolor(t_object *o, t_symbol *attrname, t_jrgba *colour);
void defaults_setdefaultvalue(t_object *o, t_defaultvaluechange *record);

/* Messages of "defaults" that other code calls directly. */
void defaults_dumpclass(t_object *x, t_symbol *classname, t_symbol *name_space);
void defaults_loadskin(t_object *x, t_symbol *name);
void defaults_saveskin(t_object *x);
void defaults_defaultdefaults(t_object *x);
void defaults_initnameddefault(t_object *x, t_symbol *attrname);
t_dictionary *defaults_createoverridenprototype(t_object *x, t_class *c);
/* Defines an entry on x from one element of a definitions file's "definitions" array. */
void defaults_fromdictionary(t_object *x, t_dictionary *d);
}

namespace zov::box {

/* Where defaults files live and how a skin's name is asked for; the application fills these
   (the folders default to the preferences folder's "default-definitions" and
   "default-settings", made on demand; the name question answers "cancelled"). */
struct DefaultsFolders {
    short (*definitionsFolder)(short *path);
    short (*settingsFolder)(short *path);
    short (*preferencesFolder)(short *path);
    /* 0 and the name typed, or non-zero when cancelled. */
    long (*askSkinName)(char *name, long size);
    /* After a skin is saved: the "loadskin" command's items are rebuilt. */
    void (*skinsChanged)();
};
DefaultsFolders defaultDefaultsFolders();
void setDefaultsFolders(const DefaultsFolders &folders);

/* Fills the data layer's seam (registration and the instance) and the patcher's default
   application; called by jbox_api_init. */
void installObjectDefaults();

/* A freed patcher's values leave the per-patcher table. */
void forgetPatcherDefaults(t_object *patcher);

/* A skin or class name that can stand as one plain file-name component. */
bool isPlainFileComponent(const char *name);

} // namespace zov::box

#endif

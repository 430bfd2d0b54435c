/* Box names and path resolution: the named-box table's listeners, unique and forced names,
   boxes by class and ordinal, name paths and their resolution, and the patcher's own names. */
#ifndef ZOV_PATCHER_PATCHERNAMES_H
#define ZOV_PATCHER_PATCHERNAMES_H

#include "kernel/types.h"
#include "patcher/patcher.h"
#include "zov/patchernames.h"

#ifdef __cplusplus
extern "C" {
#endif

void jpatcher_varname_set(t_jpatcher *x, t_symbol *name);
void jpatcher_varname_unset(t_jpatcher *x, t_symbol *name);
long jpatcher_is_tlp_loading(t_jpatcher *x);
void jpatcher_forceboxname(t_jpatcher *x, t_object *box, t_symbol *name);
t_symbol *jpatcher_uniqueglobalpatchername(t_jpatcher *x, t_symbol *name);
long jpatcher_atombuf_match(long argc, t_atom *argv, long bc, t_atom *bv);
t_object *jpatcher_classintobox(t_jpatcher *x, long argc, t_atom *argv);
t_object *jpatcher_nthintobox(t_jpatcher *x, long count, t_atom *argv);
long jpatcher_namepath_symarray_new(t_symbol *path, t_symbol ***array);
t_object *jpatcher_getnamedbox_ex(t_jpatcher *x, t_symbol *name, t_jpatcher **instance);
t_object *jpatcher_resolvebox_symarray_ex(t_jpatcher *x, t_symbol **path, t_symbol **attribute, t_jpatcher **owner);
t_jpatcher *jpatcher_subpatcherfrombox_withindex(t_object *box, long index);
t_jpatcher *jpatcher_frompatcherid(t_symbol *id);
void jpatcher_getdescription(t_jpatcher *x, char *text, long size);
void jpatcher_frontcoll(t_jpatcher *x, t_object *collective, long noclose);
t_symbol *jpatcher_getname(t_jpatcher *x, t_symbol **out);
void jpatcher_setname(t_jpatcher *x, t_symbol *name);
void jpatcher_settitle(t_jpatcher *x, t_symbol *title);
t_object *jpatcher_getassoc(t_jpatcher *x, t_object **out);
void jpatcher_setassoc(t_jpatcher *x, t_object *assoc);
/* "addpvar", "deletepvar", "getnamedbox", "getboxnames". */
void jpatcher_addpvar(t_jpatcher *x, t_object *listener);
void jpatcher_deletepvar(t_jpatcher *x, t_object *listener);
t_zov_err jpatcher_getboxnames(t_jpatcher *x, long *count, t_symbol ***names);

#ifdef __cplusplus
}

namespace zov::patcher {

/* The named-value objects' side (pvar_connectsym, pvar_disconnectsym): the built-in objects
   install it; until then a listener is told nothing. */
struct NameListenerSeams {
    void (*connect)(t_object *listener, t_symbol *name) = nullptr;
    void (*disconnect)(t_object *listener, t_symbol *name) = nullptr;
};
void setNameListenerSeams(const NameListenerSeams &seams);

/* A named box is leaving the patcher: its name's listeners let go of its object now, before
   the object's outlets go (the deferred step of "free" would come too late for them). */
void releaseNameListeners(t_jpatcher *x, t_object *box);

/* The box notifications "varname_set", "varname_unset" and "free" on the patcher's side. */
void noteBoxName(t_jpatcher *x, t_object *box, t_symbol *what);
/* Registers the class's name messages. */
void addNameMessages(t_class *c);

/* Paths deeper than this, or with a longer element, name nothing. */
constexpr long kMaxPathElements = 255;
constexpr size_t kMaxPathElementBytes = 511;

} // namespace zov::patcher
#endif

#endif

/* The patcher document: one patcher with its boxes, cords and views, its dictionary form,
   saving, making boxes through "newobject", its notifications and the exported accessors. */
#ifndef ZOV_PATCHER_PATCHER_H
#define ZOV_PATCHER_PATCHER_H

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "patcher/patchertypes.h"
#include "zov/patcher.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registration and construction */
void jpatcher_api_init(void);
void jpatcher_initclass(void);
void jpatcher_syms_init(void);
void jpatcher_registerfileformats(void);
void *jpatcher_new(t_symbol *s, long argc, t_atom *argv);
void jpatcher_initdefaults(t_jpatcher *x);
void jpatcher_free(t_jpatcher *x);
void jpatcher_getdefaultcolor(t_jpatcher *x, t_symbol *attribute, t_jrgba *out);
void jpatcher_quittask(void);
void jpatcher_dispose(t_jpatcher *x);

/* Lists */
void jpatcher_linkbox(t_jpatcher *x, t_object *box);
void jpatcher_linkline(t_jpatcher *x, t_object *line);
void jpatcher_linkview(t_jpatcher *x, t_object *view);
void jpatcher_unlinkbox(t_jpatcher *x, t_object *box);
void jpatcher_unlinkline(t_jpatcher *x, t_object *line);
void jpatcher_unlinkview(t_jpatcher *x, t_object *view);
t_zov_err jpatcher_getboxes(t_jpatcher *x, long *count, t_atom **boxes);

/* Dirty state */
void jpatcher_dirty(t_jpatcher *x);
void jpatcher_clean(t_jpatcher *x);
long jpatcher_getdirty(t_jpatcher *x);

/* Small messages */
void jpatcher_setclassnamespace(t_jpatcher *x, t_symbol *s);
void jpatcher_getnextloadbang(t_jpatcher *x, t_object **next);
void jpatcher_setnextloadbang(t_jpatcher *x, t_object *next);
t_object *jpatcher_gethub(t_jpatcher *x, long flag);
void jpatcher_defineattributes(t_jpatcher *x, t_object *target);
void jpatcher_saveattributes(t_jpatcher *x, t_object *target, t_dictionary *d);
void jpatcher_filename(t_jpatcher *x, const char *filename, short path);
void jpatcher_classupdate(t_jpatcher *x, t_symbol *name);
/* The extra-data prototype the next patcher made takes (bound to "##nextobexprototype##"). */
void jpatcher_setobexprototype(t_hashtab *table);
/* Stores the collective's volume (else the path id) under "vol" in the patcher's extra data
   and sends obj "parentpatcher_changed" with the patcher. */
void jpatcher_parentpatcher_changed(t_jpatcher *x, t_object *obj);
/* A loaded device's files are unfrozen in its collective and its project is told (also the
   patcher's message "unfreeze"). */
void jpatcher_unfreeze(t_jpatcher *x);
/* The same, unless the device's files conflict with disk files and the program shows conflict
   windows: then the patcher is sent "resolveconflicts" and stays frozen until that window
   unfreezes it. */
void jpatcher_unfreeze_orask(t_jpatcher *x);
/* jpatcher_unfreeze_orask at low priority on the main thread, unless the patcher is gone by
   then. */
void jpatcher_deferunfreeze(t_jpatcher *x);
void jpatcher_setproject(t_jpatcher *x, t_object *project);
/* "embedproject": the project was made for this patcher, which saves it under "project" (its
   "serialize") and frees it; a "###pluginvol###" in the extra data becomes its "pluginvol". */
void jpatcher_embedproject(t_jpatcher *x, t_object *project);
void jpatcher_setcoll(t_jpatcher *x, t_object *collective);
t_zov_err jpatcher_notify(t_jpatcher *x, t_symbol *s, t_symbol *msg, void *sender, void *data);

/* Attribute behaviour code calls directly. The traversal steps answer 0 (go on). */
long jpatcher_noedit_fun(t_jpatcher *x, void *arg);
long jpatcher_allowedit_fun(t_jpatcher *x, void *arg);
long jpatcher_setabstraction_fun(t_jpatcher *x, void *value);
long jpatcher_getpresentation(t_jpatcher *x);
void jpatcher_setpresentation(t_jpatcher *x, long on);
void jpatcher_setgridsize(t_jpatcher *x, double width, double height);
/* Box redraws: the redraw queue element's function and its immediate form walk the boxes once,
   telling the views of each pending redraw; one box's pending redraw at once. */
void jpatcher_redrawqfn(t_jpatcher *x);
void jpatcher_redrawpendingnow(t_jpatcher *x);
void jbox_boxnotifyredrawifspooled(struct _jbox *b);
/* Sends the cord notification "linechanged" for every cord. */
void jpatcher_updatelines(t_jpatcher *x);

/* Loading from the dictionary form */
t_zov_err jpatcher_fromdictionary(t_jpatcher *x, t_dictionary *d);
t_zov_err jpatcher_pastefromdictionary(t_jpatcher *x, t_dictionary *d);
void jpatcher_definestylesfromdictionary(t_jpatcher *x, t_dictionary *d, char *clashed);
void jpatcher_toolbarmods_fromdictionary(t_jpatcher *x, t_dictionary *d);
t_dictionary *jpatcher_fallback_version(void);

/* Writing the dictionary form and saving */
t_zov_err jpatcher_appendtodictionary(t_jpatcher *x, t_dictionary *d);
t_zov_err jpatcher_appendboxestodictionary(t_jpatcher *x, t_dictionary *d, long count, t_object **boxes);
t_zov_err jpatcher_appendlinestodictionary(t_jpatcher *x, t_dictionary *d, long count, t_object **lines);
t_zov_err jpatcher_doappendboxestodictionary(t_jpatcher *x, t_dictionary *d, long onlymarked);
t_zov_err jpatcher_doappendlinestodictionary(t_jpatcher *x, t_dictionary *d, long onlymarked);
void jpatcher_toolbarmods_appendtodictionary(t_jpatcher *x, t_dictionary *d);
t_zov_err jpatcher_appendappversiontodictionary(t_dictionary *d);
t_zov_err jpatcher_saveto(t_jpatcher *x, t_object *view, const char *filename, short path, long flags);
t_zov_err jpatcher_savetohandle(t_jpatcher *x, t_handle h);
t_zov_err jpatcher_saveuvradevicetohandle(t_jpatcher *x, t_handle h);
t_zov_err jpatcher_buildtohandle(t_jpatcher *x, t_handle h);
void jpatcher_write(t_jpatcher *x);
void jpatcher_writeas(t_jpatcher *x);
uint32_t jpatcher_filetype(t_jpatcher *x);
t_symbol *jpatcher_getfiletype(t_jpatcher *x);
t_symbol *jpatcher_getfilepath(t_jpatcher *x);
t_symbol *jpatcher_getpathname(t_jpatcher *x);

/* Making boxes */
t_zov_err jpatcher_newobject(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv, t_atom *result);
t_object *jpatcher_makejuibogus(t_jpatcher *x, t_symbol *classname, t_dictionary *boxdict);
void jpatcher_appendnewobject(t_jpatcher *x, t_object *box);
t_zov_err jpatcher_appendnamechange(t_jpatcher *x, t_symbol *oldid, t_symbol *newid);
t_symbol *jpatcher_getnamechange(t_jpatcher *x, t_symbol *id);
t_object *jpatcher_newdefault(void);

/* Connecting, removing and replacing boxes */
t_zov_err jpatcher_connectobj(t_jpatcher *x, t_object *source, long outlet, t_object *destination, long inlet,
                              long reserved, short colour, short hidden);
t_zov_err jpatcher_connect(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
t_zov_err jpatcher_disconnect(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
t_zov_err jpatcher_newpatchline(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv, t_atom *result);
t_zov_err jpatcher_remove(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
t_zov_err jpatcher_replace(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
t_object *jpatcher_boxfromatom(t_jpatcher *x, t_atom *a);
t_object *jpatcher_getpatchline(t_jpatcher *x, t_object *source, long outlet, t_object *destination, long inlet);
t_zov_err jpatcher_freelinesconnectedto(t_jpatcher *x, t_object *box, long freeport, void *port);

/* A box now holds the patcher: its boxes that take "imbed" get the box (patcherimbed.cpp). */
void jpatcher_imbed(t_jpatcher *x, t_object *box);
void jpatcher_imbedboxes(t_object *box, void *arg);
/* "patcher" and "p": the name from the holding object box's text. */
void jpatcher_setname_fromtext(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);

/* Notifications and temporary marks */
void jpatcher_patchernotify(t_jpatcher *x, t_symbol *what);
void jpatcher_boxnotify(t_jpatcher *x, t_object *box, t_symbol *what);
void jpatcher_linenotify(t_jpatcher *x, t_object *line, t_symbol *what);
void jpatcher_viewnotify(t_jpatcher *x, t_object *view, t_symbol *what);
void jpatcher_redraw(t_jpatcher *x);
void jpatcher_updatedirty(t_jpatcher *x);
void jpatcher_notifybegintransaction(t_jpatcher *x, t_object *target);
void jpatcher_notifyendtransaction(t_jpatcher *x, t_object *target);
void jpatcher_box_pushtemp(t_jpatcher *x);
void jpatcher_box_poptemp(t_jpatcher *x);

/* Accessors */
t_object *jpatcher_get_collective(void *p);
char jpatcher_get_locked(void *p);
t_zov_err jpatcher_set_presentation(void *p, char c);
t_zov_err jpatcher_get_editing_bgcolor(void *p, t_jrgba *c);
void jpatcher_snappointtogrid(void *p, double *x, double *y);
t_object *jpatcher_getparentpatcher(void *p);
t_zov_err jpatcher_get_defrect(void *p, t_rect *r);
t_symbol *jpatcher_get_default_fontname(void *p);
float jpatcher_get_default_fontsize(void *p);
long jpatcher_get_default_fontface(void *p);
long jpatcher_is_box_namespace(void *p);
t_object *jpatcher_get_box_loadsafe(void *p);
long jpatcher_get_imprint(void *p);
/* "getplugdevice": writes the host device of the patcher's hub holder (its extra data
   "##plugdevice##"); writes nothing when there is none. */
void jpatcher_getplugdevice(void *p, t_object **device);
/* The box's "dragtarget" answer when it has one, else its object. */
struct _jbox;
t_object *jbox_get_dragtarget(struct _jbox *box, char flag);

/* The older interface. vpatcher_new hands over a patcher waiting under "#PO", else makes an
   old-format patcher; the predicates answer 0 for null. */
void *vpatcher_new(long left, long top, long right, long bottom);
/* One window's patchers; answers the stop word. record: {fn, arg, visited table}. */
long patcher_doeachdo(t_object *window, void *record);

/* The loadbang queue: every new patcher queues itself until the loader drains it. */
void loadbang_deleteobject(t_object *x);
void loadbang_clearqueue(void);
/* Sends "loadbang" to a patcher and every patcher inside it, each after its contents. */
void loadbang_patcher(t_object *x);
/* The traversal step of loadbang_patcher: "loadbang" to one patcher; answers 0 (go on). */
long jpatcher_doloadbang(t_jpatcher *x, void *arg);

/* Loadbang, closebang and freebang of one patcher */
void jpatcher_loadbang(t_jpatcher *x);
void jpatcher_loadbangfun(t_object *box, long phase);
void jpatcher_closebang(t_jpatcher *x);
void jpatcher_closebangfun(t_object *box);
void jpatcher_freebang(t_jpatcher *x);
long jpatcher_freebang_iterfun1(void *arg, t_object *object);
long jpatcher_freebang_iterfun2(void *arg, t_object *box);

/* The per-box steps' contexts. */
typedef struct t_jpatcher_iteratecontext {
    method fn;
    void *arg;
    long flags;
    t_object **result;
} t_jpatcher_iteratecontext;
typedef struct t_jpatcher_traversecontext {
    method fn;
    void *arg;
    long flags;
    t_hashtab *visited;
} t_jpatcher_traversecontext;

/* fn(arg, object or box) answers non-zero to stop; with JPATCHER_ITERATE_SELF first
   fn(arg, patcher, arg, flags, result). */
t_jpatcher *jpatcher_iterate(t_jpatcher *x, method fn, void *arg, long flags, t_object **result);
long jpatcher_iterate_iterfun(t_object *box, t_jpatcher_iteratecontext *context);
/* fn(patcher, arg) answers non-zero to stop (or prune). */
long jpatcher_traverse(t_jpatcher *x, method fn, void *arg, long *result);
long jpatcher_traverse_flags(t_jpatcher *x, method fn, void *arg, long *result, long flags);
long jpatcher_traverse_iterfun(t_object *box, t_jpatcher_traversecontext *context);
void jpatcher_traverseunique(t_jpatcher *x, method fn, void *arg, t_hashtab *visited, long *result);
void jpatcher_traverseclear(t_jpatcher *x);
long jpatcher_clearvisited(t_jpatcher *x, void *arg);
long jpatcher_containedwithin(t_jpatcher *x, t_symbol *classname, long onlydirect);
/* Calls fn(patcher, arg) on every live top-level patcher and its subpatchers, each once, in the
   order the top-level patchers were made; a non-zero answer ends the walk. Until windows
   exist, the open patchers are the live top-level ones. Main thread. */

/* The patcher's small upward accessors */
t_object *jpatcher_getparent(t_jpatcher *x, t_object **out);
t_object *jpatcher_getvnewobj(t_jpatcher *x, t_object **out);
t_object *jpatcher_getvnewobjparent(t_jpatcher *x, t_object **out);
long jpatcher_getfreed(t_jpatcher *x, long *out);
long jpatcher_getlocked(t_jpatcher *x, long *out);
long jpatcher_getcompiledflag(t_jpatcher *x, long *out);
void jpatcher_setcompiledflag(t_jpatcher *x, long value);
t_object *jpatcher_getdspchain(t_jpatcher *x, t_object **out);
void jpatcher_setdspchain(t_jpatcher *x, t_object *chain);
void *jpatcher_subpatcher(t_jpatcher *x, long index, void *arg);

/* Atom arrays of the walks' callers */
t_zov_err atom_copyargv(long argc, t_atom *argv, t_atom **dst);
t_zov_err jpatcher_atomrealloc(long n, long *count, t_atom **atoms);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <vector>
namespace zov::patcher {
/* The live top-level patchers in the order they were made (the quit sequence's windows). */
std::vector<t_object *> topLevelPatchers();
} // namespace zov::patcher
#endif

#endif

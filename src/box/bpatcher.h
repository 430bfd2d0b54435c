/* The subpatcher box ("bpatcher" in "box"): a whole patcher shown inside a box, loaded from
   the file its name gives (with its arguments) or embedded in the parent's file. Its inlets and
   outlets are those of the patcher's inlet and outlet boxes. */
#ifndef ZOV_BOX_BPATCHER_H
#define ZOV_BOX_BPATCHER_H

#include <stdint.h>

#include "box/jbox.h"
#include "kernel/linklist.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { JBPATCHER_MAX_ARGS = 256 };

typedef struct _jbpatcher {
    t_jbox b_box;
    t_symbol *b_name;             /* file name; "<none>" when there is none */
    t_atom_long b_argc;
    t_atom b_args[JBPATCHER_MAX_ARGS];
    t_object *b_shown;            /* the shown patcher, also the box's object while shown */
    t_object *b_previousbinding;  /* what "#BP" was bound to before this box was pushed */
    char b_fromfile;
    short b_path;
    char b_embed;
    char b_haspatcher;
    uint32_t b_filetype;
    t_object *b_extractedouter;   /* with "extract", the loaded patcher that held the shown one */
    char b_ready;
    char b_extract;
    t_jrgba b_bgcolor;
} t_jbpatcher;

void jbpatcher_initclass(void);
void *jbpatcher_new(t_symbol *s, long argc, t_atom *argv);
void jbpatcher_free(t_jbpatcher *x);
void jbpatcher_stdargs(t_dictionary *d, t_symbol *s, long argc, t_atom *argv);
t_zov_err jbpatcher_notify(t_jbpatcher *x, t_symbol *s, t_symbol *msg, void *sender, void *data);
void jbpatcher_pop(t_jbpatcher *x, long ignored);
void jbpatcher_jsave(t_jbpatcher *x, t_dictionary *d);
void jbpatcher_replace(t_jbpatcher *x, t_symbol *name);
void jbpatcher_pupdate(t_jbpatcher *x, void *a, void *b);
void jbpatcher_setpatcher(t_jbpatcher *x, t_object *patcher);
t_symbol *jbpatcher_name(t_jbpatcher *x);
/* Looks a file's patcher up again by name and keeps the folder it is found in now. */
void jbpatcher_updatepath(t_jbpatcher *x);
/* *list: a new list (the caller's) of one atom array, the file browser's category
   "bpatchers" and the message "replace" that a chosen file is sent with. */
void jbpatcher_getfilesquery(t_jbpatcher *x, t_linklist **list);
void *jbpatcher_dragtarget(t_jbpatcher *x, long patcher);
/* A dragged patcher or help file offers "drag_replace" ("Set Patcher"): 1, else 0. */
long jbpatcher_acceptsdrag_unlocked(t_jbpatcher *x, t_object *drag, t_object *view);
/* Sets the box's name to the dragged item's text, one undoable step ("dragpatcher"). */
void jbpatcher_drag_replace(t_jbpatcher *x, t_object *drag, long index);
long jbpatcher_candisplayview(t_jbpatcher *x);
t_object *jbpatcher_getboxview(t_jbpatcher *x);
void jbpatcher_getmenuclassname(t_jbpatcher *x, t_symbol **name);
long jbpatcher_hittest(t_jbpatcher *x, t_object *view, t_pt pt);
void jbpatcher_editobject(t_jbpatcher *x);
void jbpatcher_mousedoubleclick(t_jbpatcher *x, t_object *view, t_pt pt, long modifiers);
/* Asked with *count 0: fills items (room for 2) and sets *count; otherwise runs item *count. */
void jbpatcher_contextmenu(t_jbpatcher *x, long *count, t_symbol **items);
void *jbpatcher_transform_topatcher(t_jbpatcher *x, t_symbol *s, t_dictionary **d);
t_zov_err jbpatcher_attrsetembed(t_jbpatcher *x, void *attr, long argc, t_atom *argv);
t_zov_err jbpatcher_attrgetpatcherdictionary(t_jbpatcher *x, void *attr, long *argc, t_atom **argv);
t_zov_err jbpatcher_attrsetpatcherdictionary(t_jbpatcher *x, void *attr, long argc, t_atom *argv);
void jbpatcher_fromdictionary(t_jbpatcher *x, t_dictionary *d);
void jbpatcher_doreplace(t_jbpatcher *x, t_symbol *name, long undoable);
t_object *jbpatcher_load(t_jbpatcher *x, const char *name, short path, uint32_t type, long argc, t_atom *argv);
t_object *jbpatcher_extract(t_jbpatcher *x, t_object *loaded);

#ifdef __cplusplus
}

namespace zov::box {
/* True when reading the attribute of this object hands out a new object the reader owns
   (a subpatcher box's "patcherdictionary"), rather than the model's own. */
bool valueIsMadeForReader(t_object *o, t_symbol *attr);

/* The views a subpatcher box shows its patcher in are its box-view record's (boxview.h); here
   (bpatcherviews.cpp): whether it shows one now, freeing them all while the record stays, and
   the class's view, mouse, menu and transform messages. */
long bpatcherDisplaysView(t_jbpatcher *x);
void bpatcherFreeContainedViews(t_jbpatcher *x);
void addViewMessages(t_class *c);
} // namespace zov::box
#endif

#endif

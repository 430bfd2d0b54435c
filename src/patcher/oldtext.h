/* The old text form, the messages the patcher class answers for it and for its views, and
   scripting ("script"). */
#ifndef ZOV_PATCHER_OLDTEXT_H
#define ZOV_PATCHER_OLDTEXT_H

#include "data/dictionary.h"
#include "kernel/messagebuffer.h"
#include "kernel/types.h"
#include "patcher/patcher.h"
#include "zov/oldtext.h"
#ifdef __cplusplus
#include "patcher/patchershow.h"
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* While set, showing a patcher does not show its subpatchers saved open. */
extern char g_dont_show_subpatchers;

long jpatcher_pastefrombinbuf(t_jpatcher *x, t_binbuf *b, long pasting);
void jpatcher_registerinternals(t_class *c);
void *jpatcher_newinstance(t_jpatcher *x, t_symbol *word, long argc, t_atom *argv);
void *jpatcher_pop(t_jpatcher *x, long vis);
void *jpatcher_hidden(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_fasten(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_objectname(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_background(t_jpatcher *x);
void jpatcher_noclick(t_jpatcher *x);
void jpatcher_origin(t_jpatcher *x, long h, long v);
void jpatcher_setbglock(t_jpatcher *x, long value);
void jpatcher_lcolor(t_jpatcher *x, long n);
void jpatcher_brgb(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_brgba(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
t_atom_long jpatcher_getlinecount(t_jpatcher *x);
void jpatcher_appendvismessage(t_jpatcher *x, t_symbol *selector, long argc, t_atom *argv);
void jpatcher_window(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);

/* Views and the rest of the class's old messages (patcherforward.cpp). */
void jpatcher_scale(t_jpatcher *x, double factor);
void jpatcher_scalefonts(t_jpatcher *x, double factor);
void jpatcher_view(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_dumpboxes(t_jpatcher *x);
void jpatcher_error(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_errorwithlink(t_jpatcher *x, t_symbol *s, long argc, t_atom *argv);
void jpatcher_path(t_jpatcher *x);
void jpatcher_fullscreen(t_jpatcher *x, long value);
void jpatcher_topmost(t_jpatcher *x, long value);
void jpatcher_savewindow(t_jpatcher *x, void *a, void *b);
void jpatcher_wclose(t_jpatcher *x);
void jpatcher_setundoredopos(t_jpatcher *x, double position);
void jpatcher_extension(t_jpatcher *x, char *buffer, long size);
void jpatcher_allowmod(t_jpatcher *x);
long jpatcher_allowmod_fun(t_jpatcher *x, void *arg);

/* Scripting (patcherscript.cpp). */
void jpatcher_script(t_jpatcher *x, t_symbol *s, short argc, t_atom *argv);
long jpatcher_script_validate_args(long argc, t_atom *argv, long n, ...);
void jpatcher_sendmessage(t_object *target, short argc, t_atom *argv);

/* The object box's old line as box dictionary entries (box/objectbox.cpp). */
void jnewobj_stdargs(t_dictionary *d, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}

namespace zov::patcher {

/* The selectors of the old form the patcher answers (box words and the table's messages). */
bool isOldFormMessage(t_symbol *s);
bool isBoxWord(t_symbol *s);
/* vpatcher_new tells the evaluation under way what it opened or took. */
void noteOpenedPatcher(t_object *patcher);
void noteTakenPatcher(t_object *patcher);
/* A box took over an object a "#N" line made and frees it itself (the preset box and its slot
   carrier): the evaluations under way no longer count it as theirs to free. */
void noteObjectTakenOver(t_object *made);
/* The box at a place in the patcher's box list (0 the newest), null out of range. Inside an
   evaluation of old text, whose cords name boxes this way, without walking the list each time. */
t_object *boxAtPlace(t_jpatcher *x, t_atom_long index);
/* Evaluates old text from a file (loading: binbuf_loadeval's result rule) with the
   evaluation's record, freeing what it opened and no box took. */
void *evaluateOldText(t_binbuf *b, long argc, t_atom *argv, bool loading);
/* Teardown of what the old form keeps in a patcher. */
void releaseOldText(t_jpatcher *x);
/* Registers the old-form, forwarding and scripting messages on the class. */
void addOldTextMessages(t_class *c);

} // namespace zov::patcher
#endif

#endif

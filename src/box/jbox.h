/* The box: the record every user-interface object embeds first, its class set-up and
   attribute table, construction from a box dictionary, geometry, text and fonts, inlets and
   outlets with the firing order of an outlet's connections, and the placeholder boxes that
   stand for objects that could not be made. External code reads the record's fields in this
   order. */
#ifndef ZOV_BOX_JBOX_H
#define ZOV_BOX_JBOX_H

#include <stdint.h>

#include "data/dictionary.h"
#include "kernel/atombuf.h"
#include "kernel/threads.h"
#include "kernel/types.h"
#include "patcher/patcher.h"
#include "patcher/patchertypes.h"
#include "zov/boxes.h"
#include "zov/jbox.h"

#ifdef __cplusplus
extern "C" {
#endif

struct outlet;
struct inlet;
struct jbox_private;

/* The box record t_jbox and the class flags JBOX_...: zov/boxes.h. */

enum {
    JBOX_STATE_READY = 1 << 0,
    JBOX_STATE_SIZECHECKS_SUSPENDED = 1 << 1
};

enum { JBOX_REDRAW_CONTENTS = 1, JBOX_REDRAW_WHOLE = 2 };

/* Hit test results. */
enum { JBOX_HIT_NOTHING = 0, JBOX_HIT_BOX = 1, JBOX_HIT_INLET = 2, JBOX_HIT_OUTLET = 3 };

/* Placeholders never grow inlets or outlets to an index of this or more. */
enum { JBOGUS_MAX_IO = 4096 };

typedef struct _jboxdrawparams {
    float d_inletheight;
    float d_inletoffset;
    float d_outletheight;
    float d_outletoffset;
    float d_reserved;
    float d_cornersize;
    float d_borderthickness;
    t_jrgba d_bordercolor;
    t_jrgba d_boxfillcolor;
} t_jboxdrawparams;

extern double g_zov_fixwidthratio;
extern long g_zov_fixwidth_onfontchange;
extern long g_zov_patchlinepriority;

/* Class set-up and construction */
t_object *jbox_getobject(t_jbox *b);
void jbox_io(t_jbox *b);
void jbox_iosetup(t_jbox *b, t_object *o);
void jbox_dynlet_begin(t_jbox *b);
void jbox_dynlet_end(t_jbox *b);
void jbox_dynlet_update(t_jbox *b);
void jbox_redraw_imp(t_jbox *b, long kind);
void jbox_redrawpeers(t_jbox *b);
void jbox_getinstanceattributes(t_jbox *b, t_dictionary *d);
void jbox_markfrozenattributes(t_jbox *b, t_dictionary *d);
void jbox_cacheattrattributes(t_jbox *b, t_dictionary *d);
void jbox_getattrattributes(t_jbox *b);
long object_addattrs_fromdictionary_cb(t_dictionary_entry *entry, void *pair);
long jpatcher_hasvisibleview(t_jpatcher *p);

/* Small messages */
t_zov_err jbox_message(t_jbox *b, t_symbol *s, long argc, t_atom *argv);
t_object *jbox_subpatcher(t_jbox *b, t_symbol *s, long argc, t_atom *argv);
long jbox_understands(t_jbox *b, t_symbol *s, long argc, t_atom *argv);
void *jbox_bpupdate(t_jbox *b, void *arg);
void jbox_boxdump(t_jbox *b);
void jbox_legacycolor(t_jbox *b, t_symbol *s, long argc, t_atom *argv);
t_zov_err jbox_setcolor_atoms(t_jbox *b, long argc, t_atom *argv);

/* Geometry */
void jbox_getrect(t_jbox *b, t_symbol *which, t_rect *r);
void jbox_setrect(t_jbox *b, t_symbol *which, double x, double y, double width, double height);
void jbox_setrect_fromatoms(t_jbox *b, t_symbol *which, long argc, t_atom *argv);
void jbox_checksize(t_jbox *b, t_symbol *which, t_rect *r);
void jbox_setpresentation(t_jbox *b, long flag);
long jbox_hiddenforview(t_jbox *b, t_object *view);
t_symbol *jbox_whichviewrect(t_jbox *b, long argc, t_atom *argv, t_object **view);
long jbox_hittest(t_jbox *b, t_object *view, long flags, long *result, long *index, double x, double y);
long jbox_intersectsrect(t_jbox *b, t_symbol *which, t_rect *r);
long jbox_intersectspt(t_jbox *b, t_symbol *which, t_pt *pt);
void jbox_getdrawparams(t_jbox *b, t_object *view, t_jboxdrawparams *params);
long jbox_ioplacement(t_jbox *b, t_object *view, long index, t_rect *r, double *extra, long isoutlet);
void jbox_updateinletoutletxpos(t_jbox *b);
double jbox_iowidth(t_jbox *b);
t_zov_err jbox_setrect_scalefontsize(t_jbox *b, t_symbol *which, t_rect *r);
/* The x of an inlet or outlet within its box as the box last placed it; 0 when unknown. */
short jbox_ioxpos(t_jbox *b, void *inletoroutlet);

/* Text and fonts */
void jbox_settext(t_jbox *b, const char *text);
void jbox_updatetextfield_lock(t_jbox *b, long lock, t_systhread_mutex mutex);
void jbox_settextjustification(t_jbox *b, long value);
void jbox_updatefont(t_jbox *b, t_symbol *attr, t_symbol *fontname, long fontface, long justification,
                     double fontsize);
void jbox_setfontsize(t_jbox *b, double size);
void jbox_fontchanged(t_jbox *b, t_symbol *attr);
void jbox_bfont(t_jbox *b, long size, long fontnumber);
void jbox_measuretext(t_jbox *b, t_symbol *which, long *linecount, double *ratio);
void jbox_premeasuretext(t_jbox *b);
void jbox_fontfixwidth(t_jbox *b, t_symbol *which, long linecount, double ratio);
void jbox_reline(t_jbox *b, t_symbol *which, long linecount);
void jbox_bfixwidth(t_jbox *b, t_symbol *s, long argc, t_atom *argv);
void jbox_set_to_defaultsize(t_jbox *b, t_symbol *s, long argc, t_atom *argv);
void jbox_setname(t_jbox *b, t_symbol *name);
void jbox_setbackground(t_jbox *b, long flag);
void jbox_setignoreclick(t_jbox *b, long flag);

/* Inlets, outlets and connection order */
long jbox_numinlets(t_jbox *b);
long jbox_numoutlets(t_jbox *b);
long jbox_getinletindex(t_jbox *b, void *inlet);
long jbox_getoutletindex(t_jbox *b, void *outlet);
char jbox_get_bogus(t_object *b);
long jbox_io_isconnected(t_jbox *b, long index, long isoutlet);
void jbox_setinlet(t_jbox *b, t_object *o);
void jbox_inlet(t_jbox *b, void *inlet);
void jbox_outlet(t_jbox *b, void *outlet);
void jbox_moveinlet(t_jbox *b, void *inlet);
void jbox_moveoutlet(t_jbox *b, void *outlet);
void jbox_inrelink(t_jbox *b, void *inlet);
void jbox_outrelink(t_jbox *b, void *outlet);
t_zov_err jinlet_get_inlet(t_object *inletbox, void **inlet);
t_zov_err joutlet_get_outlet(t_object *outletbox, void **outlet);
void jbox_inlet_loc(t_jpatcher *p, t_object *receiver, t_pt *loc);
long jbox_compare_inlets(t_jpatcher *p, void *a, void *b);
void jbox_sort_outlet(t_jbox *b, void *outlet);
long jbox_outletcanconnecttoinlet(t_jbox *dst, t_jbox *src, long outletindex, long inletindex);
long jbox_outletcanconnect(t_jbox *dst, t_jbox *src, long outletindex);
long jbox_inletcanconnect(t_jbox *src, t_jbox *dst, long inletindex);
void jbox_swapme(t_jbox *b, t_dictionary *d);

/* Placeholders */
void *jbogus_new(void);
void *jbogus_makeinlet(t_object *box, long n);
void *jbogus_makeoutlet(t_object *box, long n);
void *juibogus_new(t_symbol *s, long argc, t_atom *argv);
void juibogus_free(t_jbox *b);

/* The box layer's classes and seams; called once by jpatcher_api_init. */
void jbox_api_init(void);

#ifdef __cplusplus
}
#endif

#endif

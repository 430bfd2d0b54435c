/* The patch cord: one outlet of a source box joined to one inlet of a destination box in one
   patcher. The cord owns the kernel connection, its midpoints, colour, hidden and disabled
   flags and the watchpoint settings; it is made from atoms (by code, or pending while the
   user drags it) or from its cord dictionary, and writes that dictionary back. External code
   reads the record's fields in this order. */
#ifndef ZOV_PATCHER_PATCHLINE_H
#define ZOV_PATCHER_PATCHLINE_H

#include "data/dictionary.h"
#include "kernel/types.h"
#include "patcher/patcher.h"
#include "patcher/patchertypes.h"
#include "zov/patchline.h"
#include "zov/ports.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _jbox;

/* The midpoints between the two ends, in patcher coordinates: count, capacity, then capacity
   pairs (x, y). */
typedef struct _jpatchline_points {
    t_atom_long count;
    t_atom_long capacity;
    double xy[1];
} t_jpatchline_points;

struct _jpatchline {
    t_object ob;
    t_jpatcher *patcher;
    struct _jbox *box1;         /* source box, null while pending at the source end */
    t_atom_long outletnum;
    struct _jbox *box2;         /* destination box, null while pending at the destination */
    t_atom_long inletnum;
    void *outlet;               /* kernel outlet, null when unplugged */
    void *inlet;                /* kernel inlet or receiving object, null when unplugged */
    t_atom_long wiretapflags;   /* kept while unplugged */
    t_atom_long wiretapid;
    t_object *wiretap;
    t_jpatchline_points *midpoints;
    void *path;                 /* the drawing layer's cached path; none headless */
    double pathcurvefactor;
    t_atom_long pathcurved;
    t_rect bounds;
    void *paintmethod;
    t_atom_long temp;           /* 0 or 1, the patcher's temporary mark */
    void *routing;
    t_jrgba color;              /* own colour, or the patcher's cord colour at creation */
    char disabled;
    char plugged;
    char straightstart;
    char straightend;
    char hidden;
    char pulsate;
    char probephase;
    char hasowncolor;
    char probing;
    char editactive;
    double straightthresh;
    t_symbol *defpaintmethod;
    void *animation;
    t_object *obex;
    char indexed;               /* entered in the patcher's cord-end index */
};

/* The four ends that name a cord, and the key of a search by the objects in the boxes. */
typedef struct _patchline_ends {
    void *source;
    t_atom_long outlet;
    void *destination;
    t_atom_long inlet;
} t_patchline_ends;

typedef struct _linefromobjects_key {
    t_object *source;
    t_object *destination;
    t_atom_long outlet;
    t_atom_long inlet;
} t_linefromobjects_key;

void jpatchline_initclass(void);
void *jpatchline_new(t_symbol *s, long argc, t_atom *argv);
void jpatchline_free(t_jpatchline *x);
t_zov_err jpatchline_completeconnection(t_jpatchline *x, struct _jbox *box, long index);
t_zov_err jpatchline_completeconnection_animated(t_jpatchline *x, struct _jbox *box, long index, long time);
t_zov_err jpatchline_plugin(t_jpatchline *x);
t_zov_err jpatchline_unplug(t_jpatchline *x);
t_zov_err jpatchline_patchlineupdate(t_jpatchline *x, long kind);
void jpatchline_updateinletnum(t_jpatchline *x, long notify);
void jpatchline_updateoutletnum(t_jpatchline *x, long notify);
void jpatchline_setcolor(t_jpatchline *x, t_jrgba *color);
void jpatchline_notifychanged(t_jpatchline *x);
t_zov_err jpatchline_appendtodictionary(t_jpatchline *x, t_dictionary *d);
t_zov_err jpatchline_settrail(t_jpatchline *x, long argc, t_atom *argv);
t_zov_err jpatchline_getstartpoint(t_jpatchline *x, double *px, double *py);
t_zov_err jpatchline_getendpoint(t_jpatchline *x, double *px, double *py);
t_symbol *jpatchline_gettype(t_jpatchline *x);
/* The message type reaching an outlet, looked for through pass-through outlets (a subpatcher
   box's outlet is fed through its outlet box's inlet by the cords inside): null when the walk
   meets no source. owner reports each step's outlet owner, ordinal the source's 1-based place
   among its owner's outlets. */
t_symbol *outlet_gets2(t_outlet *x, t_object **owner, long *ordinal);
/* The n-th source of the same walk: at each pass-through step only connections at position n
   or later (from 0) count. Writes owner, type and ordinal only when it reaches a source; an
   outlet that passes nothing through answers only n = 0, unless allowdirect. */
void outlet_gets2_nth(t_outlet *x, long n, t_object **owner, t_symbol **type, long *ordinal, long allowdirect);
void jpatchline_cleartemp(t_jpatchline *x);
void jpatchline_counttemp(t_jpatchline *x, long *count);

/* The patcher's cord lookups: list-search predicates and the first cord with four ends. */
long jpatcher_findpatchline(t_jpatchline *line, t_patchline_ends *ends);
long jpatcher_findline(t_jpatchline *line, t_atom *four);
long jpatcher_linefromobjects_cb(t_jpatchline *line, t_linefromobjects_key *key);

/* Box groups have no effect on anything: the calls exist for their callers. */
void jboxgroup_initclass(void);
void jboxgroup_appendtodictionary(t_jpatcher *p, t_dictionary *d);
void jboxgroup_attach_patcherview(t_object *view);
void jboxgroup_restorefromdictionary(t_jpatcher *p, t_dictionary *d);
void patcherview_newgroup_fromnewobjects(t_object *view);
long jboxgroup_clearallselection(t_object *view);
long jboxgroup_selectionforbox(t_object *view, t_object *box);

#ifdef __cplusplus
}

#include <vector>

namespace zov::patcher {

/* The cord-end index: per patcher, the cords that end at each box, kept with linking so that a
   box's cords and a cord by its four ends are found without walking the cord list. */
void indexLine(t_jpatcher *x, t_jpatchline *line);
void unindexLine(t_jpatcher *x, t_jpatchline *line);
/* A pending cord that gained its second end while linked. */
void indexLineEnd(t_jpatcher *x, t_jpatchline *line, struct _jbox *box);
/* The cords with an end at the box, in the order they were linked (a copy). */
std::vector<t_jpatchline *> linesOfBox(t_jpatcher *x, t_object *box);
/* The newest linked cord with these four ends, or null. */
t_jpatchline *lineWithEnds(t_jpatcher *x, t_object *source, long outlet, t_object *destination, long inlet);
/* Fills the patcher's and the box layer's seams for cords (patcherremove.cpp); called by the
   patcher class set-up after the box layer's own. */
void installCordSeams();

} // namespace zov::patcher
#endif

#endif

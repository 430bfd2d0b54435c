/* The preset box: numbered slots, each a list of messages that put other objects of its
   patcher back into a stored state, replayed on recall, saved with the box or in a preset
   file, or handed to an attached storage object. Also the functions through which objects
   describe themselves while a slot is collected, the slot class "preobj", and the carrier
   "vpreset" of old documents' slot data. External code reads the record's fields in this
   order. */
#ifndef ZOV_OBJECTS_PRESET_H
#define ZOV_OBJECTS_PRESET_H

#include "box/jbox.h"
#include "kernel/atomarray.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "messaging/outlets.h"
#include "patcher/patchertypes.h"
#include "zov/preset.h"

#ifdef __cplusplus
extern "C" {
#endif

struct preset_private;

typedef struct _jpreset {
    t_jbox p_box;
    char p_embed;
    char p_recalling;
    char p_storepending;
    char p_legacypending;   /* took over an old document's slot list, not converted yet */
    char p_idspending;      /* loaded slot data still name their targets by box id */
    t_atom_long p_current;  /* the slot last recalled, 0 for none */
    t_atom_long p_pressed;
    t_atom_long p_modifiers;
    t_atom_long p_hovered;
    t_linklist *p_slots;    /* of preobj; slot n is item n-1; only grows */
    t_symbol *p_readtype;
    t_outlet *p_recallout;
    t_outlet *p_storeout;
    t_outlet *p_excludeout;
    t_outlet *p_includeout;
    int32_t p_spacing;
    int32_t p_bubblesize;
    int32_t p_margin;
    t_jrgba p_bgcolor;
    t_jrgba p_textcolor;
    t_jrgba p_emptycolor;
    t_jrgba p_stored1;
    t_jrgba p_active1;
    t_symbol *p_storagename;
    t_object *p_storage;
    t_atom_long p_writeslot;
    struct preset_private *p_private; /* locks and walk state of this implementation */
} t_jpreset;

/* A slot. */
typedef struct _preobj {
    t_object ob;
    char stored;
    char legacy;            /* the old document's flag; kept, never read */
    t_atomarray *atoms;     /* the slot's records */
} t_preobj;

/* The carrier of an old document's slot lists, bound to "#X" while that document is read. */
typedef struct _vpreset {
    t_object ob;
    t_linklist *slots;
} t_vpreset;

/* What objects call from their "preset" method while a slot is collected; nothing happens
   while no collection runs. Format letters: o object, s symbol, l long, f float (a double
   argument). */

void jpreset_initclass(void);
void *jpreset_new(t_symbol *s, long argc, t_atom *argv);
void jpreset_free(t_jpreset *x);

void preobj_initclass(void);
void vpreset_initclass(void);
void *vpreset_new(t_atom_long n);
void vpreset_free(t_vpreset *x);
void vpreset_append(t_vpreset *x, t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}

#include <string>

typedef struct _jgraphics t_jgraphics;

namespace zov::objects {

/* The grid of a box of that size: pitch, columns and rows (each at least 1). */
struct PresetGrid {
    long pitch, columns, rows;
};
PresetGrid presetGrid(const t_jpreset *x, double width, double height);
/* The top-left corner of slot n's square. */
t_pt presetSlotCorner(const t_jpreset *x, const PresetGrid &g, long n);
/* The slot under a point in box coordinates. */
long presetSlotAt(const t_jpreset *x, double width, double height, double px, double py);
/* The state of slot n: 0 pressed, 1 current, 2 stored, 3 empty. */
long presetSlotState(const t_jpreset *x, t_atom_long n);
/* The hover label of slot n: its number, with ": name" when the storage names it. */
std::string presetSlotLabel(t_jpreset *x, t_atom_long n);
/* Where the hover label of a square with that corner goes in a box of w by h, for a text
   measuring tw by th: its rectangle and its layout flags (3: one line cut with an ellipsis). */
struct PresetLabel {
    t_rect rect;
    long flags;
};
PresetLabel presetLabelPlacement(const t_jpreset *x, double w, double h, t_pt corner, double tw, double th);
/* Draws the box of w by h on g, with its origin at the box's top-left corner; the hover hint
   and label only when the view is locked. */
void presetPaint(t_jpreset *x, t_jgraphics *g, double w, double h, bool locked);
/* "paint": the view's drawing context, rectangle and lock. */
void presetPaintInView(t_jpreset *x, t_object *view);

/* Redraw requests made by the box so far. */
long presetRedrawCount(const t_jpreset *x);

/* The mouse handlers, with a point in box coordinates; modifiers 2 shift, 8 option. */
void presetMouseDown(t_jpreset *x, t_object *view, t_pt pt, long modifiers);
void presetMouseUp(t_jpreset *x, t_object *view, t_pt pt, long modifiers);
void presetMouseMove(t_jpreset *x, t_object *view, t_pt pt, long modifiers);
void presetMouseLeave(t_jpreset *x, t_object *view, t_pt pt, long modifiers);

/* Registers the box class with the patcher layer and fills the object maker's "vpreset". */
void installPreset();

} // namespace zov::objects
#endif

#endif

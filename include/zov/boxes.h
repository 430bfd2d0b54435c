/* Boxes: the record every user-interface object embeds first (the object header is its first
   field), the box class flags, and the calls a box class makes. A box class is made with
   class_new (ATOM_VARLIST creation arguments), CLASS_FLAG_NEWDICTIONARY set in its c_flags, then
   jbox_initclass; an instance is made with object_alloc and jbox_new from its creation
   arguments, sets b_firstin to itself and ends with jbox_ready; its free method calls
   jbox_free. It draws in its "paint" method (the view) and hears the mouse in "mousedown"
   (the view, the point in the box, the modifiers), both added with ATOM_NOTCALLABLE. */
#ifndef ZOV_BOXES_H
#define ZOV_BOXES_H

#include <stdint.h>

#include "zov/classes.h"
#include "zov/geometry.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct atombuf;
struct jbox_private;

typedef struct _jbox {
    t_object b_ob;
    t_object *b_obex;
    t_object *b_patcher;
    t_rect b_patching_rect;
    t_rect b_presentation_rect;
    t_symbol *b_name;          /* scripting name, the empty symbol when unnamed */
    t_symbol *b_id;
    t_object *b_firstin;       /* the held object; null when the box is its own object */
    t_object *b_textfield;
    t_symbol *b_fontname;
    double b_fontsize;
    char *b_hint;
    t_jrgba b_color;
    struct atombuf *b_binbuf;  /* the text as atoms (class flag JBOX_TEXTATOMS) */
    uint64_t b_temp;           /* the patcher's nested temporary marks */
    int32_t b_redrawkind;      /* 1 contents, 2 whole box */
    char b_hidden;
    char b_canhilite;
    char b_background;
    char b_ignoreclick;
    char b_bogus;
    char b_drawfirstin;
    char b_drawframe;
    char b_growy;
    char b_growboth;
    char b_nogrow;
    char b_drawinlast;
    char b_paintoverchildren;
    char b_mousedragdelta;
    char b_presentation;
    char b_drawiolocked;
    char b_draghighlight;
    char b_flag16;
    char b_hinttrack;
    char b_fontface;
    char *b_annotation;
    char b_opaque;
    char b_useimagebuffer;
    char b_flag17;
    char b_editactive;
    t_symbol *b_prototypename;
    char b_newobjtext;         /* the text is object-box text */
    unsigned char b_state;     /* JBOX_STATE_... */
    char b_textjustification;  /* 0 left, 1 centre, 2 right */
    void *b_dragview;          /* the view of a drop, or a pending measurement */
    struct jbox_private *b_private; /* the box layer's own bookkeeping */
} t_jbox;

/* Class flags, passed to jbox_initclass and jbox_new. */
enum {
    JBOX_DRAWFIRSTIN = 1 << 0,
    JBOX_NODRAWBOX = 1 << 1,
    JBOX_DRAWINLAST = 1 << 2,
    JBOX_TRANSPARENT = 1 << 3,
    JBOX_NOGROW = 1 << 4,
    JBOX_GROWY = 1 << 5,
    JBOX_GROWBOTH = 1 << 6,
    JBOX_IGNORELOCKCLICK = 1 << 7,
    JBOX_HILITE = 1 << 8,
    JBOX_BACKGROUND = 1 << 9,
    JBOX_TEXTFIELD = 1 << 11,
    JBOX_MOUSEDRAGDELTA = 1 << 12,
    JBOX_COLOR = 1 << 13,
    JBOX_BINBUF = 1 << 14,
    JBOX_DRAWIOLOCKED = 1 << 15,
    JBOX_FLAG16 = 1 << 16,
    JBOX_FLAG17 = 1 << 17,
    JBOX_FONTATTR = 1 << 18,
    JBOX_FIXWIDTH = 1 << 19,
    JBOX_TEXTJUSTIFICATIONATTR = 1 << 21,
    JBOX_LEGACYCOLOR = 1 << 22,
    JBOX_CONTAINEDVIEW = 1 << 23
};

void jbox_initclass(t_class *c, long flags);
t_zov_err jbox_new(t_jbox *b, long flags, long argc, t_atom *argv);
void jbox_ready(t_jbox *b);
void jbox_free(t_jbox *b);
/* Asks every view of the box to paint it again. */
void jbox_redraw(t_jbox *b);
/* The box's rectangle in the view (x and y on the canvas). */
t_zov_err jbox_get_rect_for_view(t_object *box, t_object *view, t_rect *rect);

#ifdef __cplusplus
}
#endif

#endif

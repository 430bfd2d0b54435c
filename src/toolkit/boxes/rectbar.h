/* "rectbar": a thin bar holding up to 49 named rectangles over x ranges of the box, each with a
   small value that picks its colour (or a state its owner's "statesupplier" answers). The
   mouse highlights the rectangle under it (grown to the box's height with "expand"), a click
   flips its value with "toggle". The box has no outlets: its owner attaches to it and hears
   "rectbar_track" (data: the view), "rectbar_click" (the view) and "rectbar_modified" (the
   rectangle's name). */
#ifndef ZOV_TOOLKIT_BOXES_RECTBAR_H
#define ZOV_TOOLKIT_BOXES_RECTBAR_H

#include "box/jbox.h"
#include "graphics/jgraphics.h"

enum { RECTBAR_SLOTS = 50, RECTBAR_MAX = 49, RECTBAR_COLOURS = 8 };

typedef struct _rectbar {
    t_jbox r_box;
    /* by state: 0 bgcolor, 1 color, 2..6 color2..color6, 7 playcolor */
    t_jrgba r_colours[RECTBAR_COLOURS];
    t_symbol *r_names[RECTBAR_SLOTS];
    t_object *r_caption; /* the hover caption ("caption" under "nobox"), null where none exists */
    t_object *r_statesupplier;
    t_atom_long r_id;
    double r_starts[RECTBAR_SLOTS];
    double r_ends[RECTBAR_SLOTS];
    unsigned char r_values[RECTBAR_SLOTS];
    t_atom_long r_count;
    t_atom_long r_mouseover;
    char r_expand;
    char r_toggle;
    char r_playbutton;
    char r_mousedown;
    char r_showcaption;
    char r_normalheight;
    double r_gradient;
} t_rectbar;

#ifdef __cplusplus
extern "C" {
#endif

void rectbar_initclass(void);
/* The rectangle under a point in box coordinates: the first with start < x < end whose height
   there covers y (the highlighted one reaches the box's bottom with "expand"); -1 for none. */
t_atom_long rectbar_hittest(t_rectbar *x, double px, double py);

#ifdef __cplusplus
}
#endif

#endif

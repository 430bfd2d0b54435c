/* The box "jgraphics_tester": a developer's fixture that paints a fill pattern and one of
   thirty drawing samples (arcs, curves, caps, joins, dashes, gradients, image patterns, groups,
   offscreen surfaces, fill rules, text, layouts, pixels, scrolling) under a user matrix, and
   an image or vector image read from a file. */
#ifndef ZOV_GRAPHICS_JGRAPHICSTESTER_H
#define ZOV_GRAPHICS_JGRAPHICSTESTER_H

#include "graphics/jgraphics.h"
#include "zov/boxes.h"
#include "zov/jsvg.h"

extern "C" {

typedef void (*t_jgraphics_tester_sample)(t_jgraphics *g, double width, double height);

typedef struct _jgraphics_tester {
    t_jbox box;
    t_atom_long cursor; /* 0 or more a standard cursor; -2 the round one; else none */
    t_jgraphics_tester_sample paintmethod;
    double param[4];
    t_jmatrix usermatrix;
    t_jpattern *pattern; /* owned */
    t_jmatrix patternmatrix;
    t_jsurface *image; /* owned */
    t_jsvg *svg;       /* owned */
    double gradient[6]; /* x0/cx0, y0/cy0, r0, x1/cx1, y1/cy1, r1 */
    t_atom_long radial;
    t_atom_long stopcount;
    double *stops; /* owned: stopcount x (offset, red, green, blue, alpha) */
    t_atom_long autoscale;
    t_symbol *text;
} t_jgraphics_tester;

/* Registers the box class (once); the patcher's class set-up calls it. Main thread. */
void jgraphics_tester_initclass(void);

/* The thirty samples, by index. */
t_jgraphics_tester_sample jgraphics_tester_sample(long index);
}

#endif

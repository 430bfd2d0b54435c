/* The colour table of the program's own interface: named entries of the interface file's
   "colors" section, each an "on" and an "off" colour (flags bit 0: one colour only). The
   table itself is the drawing layer's (jcolor_lookup, jcolor_getcolor answer from it); this
   file reads entries into it and changes them. */
#ifndef ZOV_APP_COLORTABLE_H
#define ZOV_APP_COLORTABLE_H

#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "kernel/types.h"

extern "C" {
/* Up to 2 atoms: opaque black; 3: alpha 1; 4 or more: the first four. Floats are taken as
   they are, any other atom is an integer over 255. */
void jcolor_atoms2color(long argc, t_atom *argv, t_jrgba *c);
/* Reads one entry ("id", "oncolor", "offcolor", "flags") into the table; null without "id". */
t_jcolor *jcolor_fromdictionary(t_dictionary *d);
/* Makes (or replaces) the entry, copying both colours. */
t_jcolor *jcolor_new(t_symbol *id, const t_jrgba *on, const t_jrgba *off, long flags);
/* Changes a known entry (the off colour only without flags bit 0); null for an unknown name. */
t_jcolor *jcolor_setcolor(t_symbol *name, const t_jrgba *on, const t_jrgba *off);
}

namespace zov::app {
/* Hands the data views this table's colours (their defaults read once, from the first view
   made afterwards): done once the interface's colours are in the table. */
void fillDataViewSchemeColours();
} // namespace zov::app

#endif

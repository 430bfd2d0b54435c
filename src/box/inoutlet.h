/* The inlet and outlet boxes ("inlet", "outlet" in "box"): each gives the patcher it lies in
   one inlet or outlet, which the box holding that patcher shows in the horizontal order of
   the boxes. And the "#N" maker's "comlet", the comment of the next old-format inlet or outlet
   line. */
#ifndef ZOV_BOX_INOUTLET_H
#define ZOV_BOX_INOUTLET_H

#include "box/jbox.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The record of both classes: the box, the port it made on its patcher (an inlet for an inlet
   box, an outlet for an outlet box), the comment (a string object), the patcher and the
   number last shown, then the triangle's colour. */
typedef struct _jinoutlet {
    t_jbox j_box;
    void *j_port;
    t_object *j_comment;
    t_jpatcher *j_patcher;
    t_atom_long j_shownindex;
    double j_tricolor[4];
} t_jinlet, t_joutlet;

void jinlet_initclass(void);
void *jinlet_new(t_symbol *s, long argc, t_atom *argv);
void jinlet_free(t_jinlet *x);
t_zov_err jinlet_attr_getcomment(t_jinlet *x, void *attr, long *argc, t_atom **argv);
t_zov_err jinlet_attr_setcomment(t_jinlet *x, void *attr, long argc, t_atom *argv);
void jinlet_jsave(t_jinlet *x, t_dictionary *d);
void jinlet_paint(t_jinlet *x, t_object *view);
void jinlet_imbed(t_jinlet *x, t_object *holder);
void jinlet_getdrawparams(t_jinlet *x, t_object *view, t_jboxdrawparams *params);
void jinlet_mousedoubleclick(t_jinlet *x, t_object *view, t_pt pt, long modifiers);
void jinlet_assist(t_jinlet *x, void *box, long io, long index, char *s);
void jinlet_stdargs(t_dictionary *d, t_symbol *s, long argc, t_atom *argv);
long jinlet_getindex(t_jinlet *x);

void joutlet_initclass(void);
void *joutlet_new(t_symbol *s, long argc, t_atom *argv);
void joutlet_free(t_joutlet *x);
t_zov_err joutlet_attr_getcomment(t_joutlet *x, void *attr, long *argc, t_atom **argv);
t_zov_err joutlet_attr_setcomment(t_joutlet *x, void *attr, long argc, t_atom *argv);
void joutlet_jsave(t_joutlet *x, t_dictionary *d);
void joutlet_paint(t_joutlet *x, t_object *view);
void joutlet_imbed(t_joutlet *x, t_object *holder);
void joutlet_getdrawparams(t_joutlet *x, t_object *view, t_jboxdrawparams *params);
void joutlet_mousedoubleclick(t_joutlet *x, t_object *view, t_pt pt, long modifiers);
void joutlet_assist(t_joutlet *x, void *box, long io, long index, char *s);
void joutlet_stdargs(t_dictionary *d, t_symbol *s, long argc, t_atom *argv);
long joutlet_getindex(t_joutlet *x);

/* The "#N" maker's "comlet": the message buffer bound to "g_inout_binlet" holds the atoms
   (the comment of the next old-format inlet or outlet line). Makes no object. */
void *comlet_new(t_symbol *s, long argc, t_atom *argv);

#ifdef __cplusplus
}

namespace zov::box {

/* An inlet or outlet box taken out of its patcher gives its port back at once (the holder's
   cords to it go and the holder's ports close up), even while the box itself must outlive the
   sends under way; any other box is left alone. */
void releaseIoPort(t_object *box);

} // namespace zov::box
#endif

#endif

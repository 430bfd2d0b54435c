/* The exported accessors of boxes and cords: one function per property, each a typed call of the
   attribute system on the named attribute (so that a change runs the attribute's setter and
   notifies "attr_modified"), a few reading or writing a box field directly; and the point, size
   and rectangle forms of attribute values. */
#ifndef ZOV_BOXACCESSORS_H
#define ZOV_BOXACCESSORS_H

#include "zov/geometry.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The point comes back through pt and the result carries only the error code, so check the result
   before using the coordinates. */
t_zov_err object_attr_getpt(t_object *o, t_symbol *attr, t_pt *pt);
t_zov_err object_attr_setpt(t_object *o, t_symbol *attr, t_pt *pt);
t_zov_err object_attr_getsize(t_object *o, t_symbol *attr, t_size *size);
t_zov_err object_attr_setsize(t_object *o, t_symbol *attr, t_size *size);
/* Box and view are both plain t_object pointers, so swapping them still compiles; the box comes
   first. */
t_zov_err jbox_set_rect_for_view(t_object *box, t_object *view, t_rect *rect);
/* The symbol picks the rectangle at run time, where the patching and presentation forms below fix
   that choice in the function called. */
t_zov_err jbox_get_rect_for_sym(t_object *box, t_symbol *which, t_rect *rect);
t_zov_err jbox_set_rect_for_sym(t_object *box, t_symbol *which, t_rect *rect);
/* Neither a view nor a symbol is passed here, so the caller cannot say which rectangle is meant;
   use the patching or presentation form when only one should change. */
t_zov_err jbox_set_rect(t_object *box, t_rect *rect);
t_zov_err jbox_get_patching_rect(t_object *box, t_rect *rect);
t_zov_err jbox_set_patching_rect(t_object *box, t_rect *rect);
t_zov_err jbox_get_presentation_rect(t_object *box, t_rect *rect);
t_zov_err jbox_set_presentation_rect(t_object *box, t_rect *rect);
t_zov_err jbox_set_position(t_object *box, t_pt *pos);
t_zov_err jbox_get_patching_position(t_object *box, t_pt *pos);
t_zov_err jbox_set_patching_position(t_object *box, t_pt *pos);
t_zov_err jbox_get_presentation_position(t_object *box, t_pt *pos);
t_zov_err jbox_set_presentation_position(t_object *box, t_pt *pos);
t_zov_err jbox_set_size(t_object *box, t_size *size);
t_zov_err jbox_get_patching_size(t_object *box, t_size *size);
t_zov_err jbox_set_patching_size(t_object *box, t_size *size);
t_zov_err jbox_get_presentation_size(t_object *box, t_size *size);
t_zov_err jbox_set_presentation_size(t_object *box, t_size *size);
/* The symbol is the result itself, which leaves no error code to test, unlike the rectangle
   getters above. */
t_symbol *jbox_get_zovclass(t_object *box);
char jbox_get_hidden(t_object *box);
/* The value is narrowed to a char at the call: 256 arrives as 0, so reduce a wider integer to 0 or
   1 before passing it. */
t_zov_err jbox_set_hidden(t_object *box, char c);
t_symbol *jbox_get_fontname(t_object *box);
t_zov_err jbox_set_fontname(t_object *box, t_symbol *name);
double jbox_get_fontsize(t_object *box);
t_zov_err jbox_set_fontsize(t_object *box, double size);
t_zov_err jbox_get_color(t_object *box, t_jrgba *color);
t_zov_err jbox_set_color(t_object *box, t_jrgba *color);
/* Takes C text instead of a symbol and returns nothing, so a caller learns of no failure. */
void jbox_set_hintstring(t_object *box, const char *text);
char jbox_get_hinttrack(t_object *box);
t_zov_err jbox_set_hinttrack(t_object *box, char c);
/* The step starts from the box itself, so a loop that frees boxes must fetch the next one before
   freeing the current one. */
t_object *jbox_get_nextobject(t_object *box);
t_object *jbox_get_prevobject(t_object *box);
t_symbol *jbox_get_varname(t_object *box);
t_zov_err jbox_set_varname(t_object *box, t_symbol *name);
t_symbol *jbox_get_id(t_object *box);
char jbox_get_canhilite(t_object *box);
char jbox_get_background(t_object *box);
t_zov_err jbox_set_background(t_object *box, char c);
char jbox_get_ignoreclick(t_object *box);
t_zov_err jbox_set_ignoreclick(t_object *box, char c);
char jbox_get_drawfirstin(t_object *box);
char jbox_get_outline(t_object *box);
t_zov_err jbox_set_outline(t_object *box, char c);
char jbox_get_growy(t_object *box);
char jbox_get_growboth(t_object *box);
char jbox_get_nogrow(t_object *box);
char jbox_get_drawinlast(t_object *box);
char jbox_get_mousedragdelta(t_object *box);
t_zov_err jbox_set_mousedragdelta(t_object *box, char c);
t_object *jbox_get_textfield(t_object *box);
/* Asks a patcher view, not a box; a box passed by mistake still compiles because both are t_object
   pointers. */
char patcherview_get_presentation(t_object *view);
/* Cord ends come back as two separate doubles, not as the t_pt that box positions use. */
t_zov_err jpatchline_get_startpoint(t_object *line, double *x, double *y);
t_zov_err jpatchline_get_endpoint(t_object *line, double *x, double *y);
long jpatchline_get_nummidpoints(t_object *line);
char jpatchline_get_pending(t_object *line);
char jpatchline_get_hidden(t_object *line);
t_zov_err jpatchline_set_hidden(t_object *line, char c);
t_zov_err jpatchline_get_color(t_object *line, t_jrgba *color);
t_zov_err jpatchline_set_color(t_object *line, t_jrgba *color);
/* The outlet number belongs with box1 and the inlet number with box2; keep the pairs together when
   copying a connection. */
t_object *jpatchline_get_box1(t_object *line);
long jpatchline_get_outletnum(t_object *line);
t_object *jpatchline_get_box2(t_object *line);
long jpatchline_get_inletnum(t_object *line);
double jpatchline_get_straightthresh(t_object *line);
/* The threshold is a double, while the straightstart and straightend setters take a char: 0.5
   survives here but would become 0 there. */
t_zov_err jpatchline_set_straightthresh(t_object *line, double value);
char jpatchline_get_straightstart(t_object *line);
t_zov_err jpatchline_set_straightstart(t_object *line, char c);
char jpatchline_get_straightend(t_object *line);
t_zov_err jpatchline_set_straightend(t_object *line, char c);
/* As with boxes, read the next cord before freeing this one. */
t_object *jpatchline_get_nextline(t_object *line);

#ifdef __cplusplus
}
#endif

#endif

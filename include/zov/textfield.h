/* The text field: the editable text a user-interface box owns ("textfield" in "nobox"). */
#ifndef ZOV_TEXTFIELD_H
#define ZOV_TEXTFIELD_H

#include "zov/geometry.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the plain C access to a text field's settings, each a get and set pair that takes the
   field as a general t_object; the owner alone can be read but not set here. Colours and margins
   come back through pointers the caller supplies, the empty text travels as a symbol, and the
   remaining settings travel as a char. */
t_object *textfield_get_owner(t_object *tf);
t_zov_err textfield_get_textcolor(t_object *tf, t_jrgba *color);
t_zov_err textfield_set_textcolor(t_object *tf, t_jrgba *color);
t_zov_err textfield_get_bgcolor(t_object *tf, t_jrgba *color);
t_zov_err textfield_set_bgcolor(t_object *tf, t_jrgba *color);
/* The getter fills four separate doubles, and the setter takes them by value in the same order:
   left, top, right, bottom. All four share one type, so swapped margins still compile. */
t_zov_err textfield_get_textmargins(t_object *tf, double *left, double *top, double *right, double *bottom);
t_zov_err textfield_set_textmargins(t_object *tf, double left, double top, double right, double bottom);
t_symbol *textfield_get_emptytext(t_object *tf);
t_zov_err textfield_set_emptytext(t_object *tf, t_symbol *txt);
char textfield_get_editonclick(t_object *tf);
/* The value is narrowed to a char on the way in, here and in the setters below: 256 would arrive
   as 0. */
t_zov_err textfield_set_editonclick(t_object *tf, char c);
char textfield_get_selectallonedit(t_object *tf);
t_zov_err textfield_set_selectallonedit(t_object *tf, char c);
char textfield_get_noactivate(t_object *tf);
t_zov_err textfield_set_noactivate(t_object *tf, char c);
char textfield_get_readonly(t_object *tf);
t_zov_err textfield_set_readonly(t_object *tf, char c);
char textfield_get_wordwrap(t_object *tf);
t_zov_err textfield_set_wordwrap(t_object *tf, char c);
char textfield_get_useellipsis(t_object *tf);
t_zov_err textfield_set_useellipsis(t_object *tf, char c);
char textfield_get_autoscroll(t_object *tf);
t_zov_err textfield_set_autoscroll(t_object *tf, char c);
char textfield_get_wantsreturn(t_object *tf);
t_zov_err textfield_set_wantsreturn(t_object *tf, char c);
char textfield_get_wantstab(t_object *tf);
t_zov_err textfield_set_wantstab(t_object *tf, char c);
char textfield_get_underline(t_object *tf);
t_zov_err textfield_set_underline(t_object *tf, char c);
char textfield_get_justification(t_object *tf);
t_zov_err textfield_set_justification(t_object *tf, char c);
char textfield_get_autofixwidth(t_object *tf);
t_zov_err textfield_set_autofixwidth(t_object *tf, char c);

#ifdef __cplusplus
}
#endif

#endif

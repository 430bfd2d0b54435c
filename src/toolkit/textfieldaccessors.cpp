/* The exported accessors of the text field: each goes through the attribute system, so every
   change reaches the field's "notify" and, once it is ready, its owner's patcher. */
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "toolkit/textfield.h"

namespace {

// Copies an attribute's four atoms into a colour, in the order red, green, blue, alpha that
// setColor writes. The caller's struct is filled only after the lookup has succeeded and the count
// is right, so on an error it keeps what it held.
t_zov_err getColor(t_object *tf, const char *name, t_jrgba *color)
{
    zov::OwnedAtoms values;
    if (!color)
        return ZOV_ERR_GENERIC;
    if (t_zov_err e = object_attr_getvalueof(tf, gensym(name), &values.count, &values.atoms))
        return e;
    // The atoms are read by fixed position, 0 to 3, so a shorter list has to be turned away before
    // the reads.
    if (values.count != 4)
        return ZOV_ERR_GENERIC;
    *color = {atom_getfloat(values.atoms), atom_getfloat(values.atoms + 1), atom_getfloat(values.atoms + 2),
              atom_getfloat(values.atoms + 3)};
    return ZOV_ERR_NONE;
}

t_zov_err setColor(t_object *tf, const char *name, t_jrgba *color)
{
    if (!tf || !color)
        return ZOV_ERR_GENERIC;
    // Plain local storage: the four atoms last only for the call below.
    t_atom atoms[4];
    atom_setfloat(atoms, color->red);
    atom_setfloat(atoms + 1, color->green);
    atom_setfloat(atoms + 2, color->blue);
    atom_setfloat(atoms + 3, color->alpha);
    return object_attr_setvalueof(tf, gensym(name), 4, atoms);
}

} // namespace

extern "C" {

t_object *textfield_get_owner(t_object *tf) { return object_attr_getobj(tf, gensym("owner")); }

t_zov_err textfield_get_textcolor(t_object *tf, t_jrgba *color) { return getColor(tf, "textcolor", color); }
t_zov_err textfield_set_textcolor(t_object *tf, t_jrgba *color) { return setColor(tf, "textcolor", color); }
/* The class keeps no background colour: these answer what the attribute system answers for
   an attribute a class does not have. */
t_zov_err textfield_get_bgcolor(t_object *tf, t_jrgba *color) { return getColor(tf, "bgcolor", color); }
t_zov_err textfield_set_bgcolor(t_object *tf, t_jrgba *color) { return setColor(tf, "bgcolor", color); }

t_zov_err textfield_get_textmargins(t_object *tf, double *left, double *top, double *right, double *bottom)
{
    zov::OwnedAtoms values;
    if (t_zov_err e = object_attr_getvalueof(tf, gensym("textmargins"), &values.count, &values.atoms))
        return e;
    if (values.count != 4)
        return ZOV_ERR_GENERIC;
    // Same order as the setter's atoms. A null pointer skips that margin, so a caller can ask for
    // the left one alone and pass null for the other three.
    double *const out[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = atom_getfloat(values.atoms + i);
    return ZOV_ERR_NONE;
}

// Writes the four margins as one value, so the attribute is set once rather than four times. To
// change a single margin, read the others first and pass them back.
t_zov_err textfield_set_textmargins(t_object *tf, double left, double top, double right, double bottom)
{
    if (!tf)
        return ZOV_ERR_GENERIC;
    t_atom atoms[4];
    atom_setfloat(atoms, left);
    atom_setfloat(atoms + 1, top);
    atom_setfloat(atoms + 2, right);
    atom_setfloat(atoms + 3, bottom);
    return object_attr_setvalueof(tf, gensym("textmargins"), 4, atoms);
}

t_symbol *textfield_get_emptytext(t_object *tf) { return object_attr_getsym(tf, gensym("emptytext")); }
t_zov_err textfield_set_emptytext(t_object *tf, t_symbol *txt) { return object_attr_setsym(tf, gensym("emptytext"), txt); }

// The argument serves twice: pasted into the function names and, as a string, as the attribute's
// name. ZOV_TEXTFIELD_CHAR(readonly) makes textfield_get_readonly and textfield_set_readonly over
// the attribute "readonly", so respelling an argument changes both the exported functions and the
// attribute they reach. The getters return a bare char, with no error code beside it.
#define ZOV_TEXTFIELD_CHAR(name)                                                                                       \
    char textfield_get_##name(t_object *tf) { return object_attr_getchar(tf, gensym(#name)); }                        \
    t_zov_err textfield_set_##name(t_object *tf, char c) { return object_attr_setchar(tf, gensym(#name), c); }

ZOV_TEXTFIELD_CHAR(editonclick)
ZOV_TEXTFIELD_CHAR(selectallonedit)
ZOV_TEXTFIELD_CHAR(noactivate)
ZOV_TEXTFIELD_CHAR(readonly)
ZOV_TEXTFIELD_CHAR(wordwrap)
ZOV_TEXTFIELD_CHAR(useellipsis)
ZOV_TEXTFIELD_CHAR(autoscroll)
ZOV_TEXTFIELD_CHAR(wantsreturn)
ZOV_TEXTFIELD_CHAR(wantstab)
ZOV_TEXTFIELD_CHAR(underline)
ZOV_TEXTFIELD_CHAR(justification)
ZOV_TEXTFIELD_CHAR(autofixwidth)

#undef ZOV_TEXTFIELD_CHAR

} // extern "C"

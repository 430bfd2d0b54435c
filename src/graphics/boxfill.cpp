/* Painting with the fill attributes of boxes (box/fill.h): a fill attribute's fill spec
   as a context's source, its colour at a position along the gradient, and the colour
   transformations that derive one fill from another (darker, brighter, contrasting...). */

#include "graphics/graphicsinternal.h"

#include "object/atomaccessors.h"

namespace {

/* Plain opaque black until the attribute says otherwise. */
t_fillspec blankFill()
{
    t_fillspec f{};
    f.color.alpha = 1;
    return f;
}

// False when the key is missing or its atoms do not make a colour, so the caller skips that step.
// Three atoms are enough, as atoms_to_jrgba then makes the alpha 1.
bool colourEntry(t_dictionary *t, const char *key, t_jrgba *c)
{
    long argc = 0;
    t_atom *argv = nullptr;
    return dictionary_getatoms(t, gensym(key), &argc, &argv) == ZOV_ERR_NONE && atoms_to_jrgba(argc, argv, c) == ZOV_ERR_NONE;
}

// The steps run in this fixed order, whatever the order of the keys, and each works on the result
// of the one before. With both "darker" and "brighter" present, the colour is darkened first and
// then brightened.
void transformColour(t_jrgba *c, t_dictionary *t)
{
    double amount = 0;
    t_jrgba other;
    if (dictionary_getfloat(t, gensym("darker"), &amount) == ZOV_ERR_NONE)
        jgraphics_jrgba_darker(c, c, amount);
    if (dictionary_getfloat(t, gensym("brighter"), &amount) == ZOV_ERR_NONE)
        jgraphics_jrgba_brighter(c, c, amount);
    if (dictionary_getfloat(t, gensym("contrasting"), &amount) == ZOV_ERR_NONE)
        jgraphics_jrgba_contrasting(c, c, amount);
    if (colourEntry(t, "contrastwith", &other))
        jgraphics_jrgba_contrastwith(c, c, &other);
    if (colourEntry(t, "interpolated", &other)) {
        double proportion = 0.5;
        dictionary_getfloat(t, gensym("proportion"), &proportion);
        jgraphics_jrgba_interpolate(c, c, &other, proportion);
    }
    if (colourEntry(t, "overlay", &other))
        jgraphics_jrgba_overlay(c, c, &other);
    // Comes last so that no other step changes the alpha asked for. It is stored as given, not
    // rounded to 8 bits as the results above are.
    if (dictionary_getfloat(t, gensym("withalpha"), &amount) == ZOV_ERR_NONE)
        c->alpha = amount;
}

} // namespace

extern "C" {

// The lookup's error is ignored: if it fills in nothing, the source is opaque black. A pattern
// that comes back is the caller's to destroy, as jgraphics_attr_fillrect does.
t_jpattern *jgraphics_attr_setfill(t_object *o, t_jgraphics *g, t_symbol *attr, t_rect *r)
{
    t_fillspec f = blankFill();
    object_attr_getfillspec(o, attr, &f);
    return jgraphics_setfill_fromfillspec(g, &f, r);
}

t_jpattern *jgraphics_attr_setfill_transformed(t_object *o, t_jgraphics *g, t_symbol *attr, t_rect *r, t_dictionary *t)
{
    t_fillspec f = blankFill();
    object_attr_getfillspec(o, attr, &f);
    // Works on the local copy, so the box keeps its own colours.
    fillspec_transform(&f, t);
    return jgraphics_setfill_fromfillspec(g, &f, r);
}

// The origin moves to the rectangle's corner before the fill is set, so fill and path share
// coordinates that start at 0. The opposite move at the end must run on both branches, or later
// drawing would be shifted.
void jgraphics_attr_fillrect(t_object *o, t_jgraphics *g, t_symbol *attr, t_rect *r)
{
    jgraphics_translate(g, r->x, r->y);
    t_rect local = {0, 0, r->width, r->height};
    if (t_jpattern *p = jgraphics_attr_setfill(o, g, attr, &local)) {
        jgraphics_rectangle(g, 0, 0, r->width, r->height);
        jgraphics_fill(g);
        jgraphics_pattern_destroy(p);
    } else {
        jgraphics_rectangle_fill_fast(g, 0, 0, r->width, r->height);
    }
    jgraphics_translate(g, -r->x, -r->y);
}

// The gradient is built from x = 0 to x = 1, so the position is directly the share of the way:
// 0.25 lies a quarter of the way from color1 to color2. A gradient's result passes through 8-bit
// channels, while a plain colour is copied exactly.
void fillspec_getfillcolor_atposition(t_fillspec *f, double position, t_jrgba *c)
{
    if (!f->gradient) {
        *c = f->color;
        return;
    }
    const juce::ColourGradient gradient(juce_color_from_jrgba(&f->color1), 0, 0, juce_color_from_jrgba(&f->color2), 1, 0,
                                        false);
    *c = jrgba_from_juce_color(gradient.getColourAtPosition(position));
}

// On an error c keeps what the caller had in it.
t_zov_err object_attr_getfillcolor_atposition(t_object *o, const char *attr, double position, t_jrgba *c)
{
    t_fillspec f = blankFill();
    if (!attr || !c)
        return ZOV_ERR_GENERIC;
    const t_zov_err err = object_attr_getfillspec(o, gensym(attr), &f);
    if (err != ZOV_ERR_NONE)
        return err;
    fillspec_getfillcolor_atposition(&f, position, c);
    return ZOV_ERR_NONE;
}

// The two ends of a gradient are transformed separately, so "contrasting" can lighten a dark end
// and darken a light one.
void fillspec_transform(t_fillspec *f, t_dictionary *t)
{
    if (!f || !t)
        return;
    if (f->gradient) {
        transformColour(&f->color1, t);
        transformColour(&f->color2, t);
    } else {
        transformColour(&f->color, t);
    }
}

} // extern "C"

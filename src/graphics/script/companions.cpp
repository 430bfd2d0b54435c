/* The holders a script keeps between drawing calls: "mgraphics_pattern" (a pattern),
   "mgraphics_path" (a path) and "mgraphics_svg" (a vector image with an optional colour
   remap). Each owns what it holds and frees it with itself; a holder without content ignores
   its messages. */

#include <cstring>

#include "files/searchpath.h"
#include "graphics/jsvg.h"
#include "graphics/script/mgraphics.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "zov/atomarray.h"
#include "zov/atomtext.h"

namespace {

t_zov_err answerSymbolOf(t_atom *rv, int value, std::initializer_list<const char *> words)
{
    if (!rv)
        return -1;
    const char *chosen = *words.begin();
    int i = 0;
    for (const char *w : words)
        if (i++ == value)
            chosen = w;
    atom_setsym(rv, gensym(chosen));
    return 0;
}

// Reads offset, red, green, blue and alpha over defaults, so a short message still makes a stop:
// "0.5 1 0 0" gives {0.5, 1, 0, 0, 1}, an opaque red halfway along.
void patternAddColorStop(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av)
{
    if (!x->pattern || ac < 1)
        return;
    double v[5] = {0, 0, 0, 0, 1};
    mgraphics_doubles_from_atoms(v, 5, ac, av);
    jgraphics_pattern_add_color_stop_rgba(x->pattern, v[0], v[1], v[2], v[3], v[4]);
}

// Without a pattern the call succeeds but rv keeps what it held, so a caller that needs an answer
// must preset rv.
t_zov_err patternGetType(t_mgraphics_pattern *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (!rv)
        return -1;
    if (!x->pattern)
        return 0;
    return answerSymbolOf(rv, jgraphics_pattern_get_type(x->pattern), {"solid", "surface", "linear", "radial"});
}

// The position of the word in the list is the number handed to the pattern, so this order must
// stay equal to the one in patternGetExtend. An unknown word leaves 0 and so sets "none".
void patternSetExtend(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av)
{
    if (!x->pattern || ac < 1)
        return;
    t_symbol *word = atom_getsym(av);
    int extend = 0;
    const char *words[] = {"none", "repeat", "reflect", "pad"};
    for (int i = 0; i < 4; ++i)
        if (word == gensym(words[i]))
            extend = i;
    jgraphics_pattern_set_extend(x->pattern, extend);
}

t_zov_err patternGetExtend(t_mgraphics_pattern *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (!rv)
        return -1;
    if (!x->pattern)
        return 0;
    return answerSymbolOf(rv, jgraphics_pattern_get_extend(x->pattern), {"none", "repeat", "reflect", "pad"});
}

// Replaces the pattern's matrix. The numbers come as xx yx xy yy x0 y0, the order patternGetMatrix
// answers, and those left out keep their identity value: "2" alone gives 2 0 0 1 0 0.
void patternSetMatrix(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av)
{
    if (!x->pattern)
        return;
    double m[6] = {1, 0, 0, 1, 0, 0};
    mgraphics_doubles_from_atoms(m, 6, ac, av);
    const t_jmatrix matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
    jgraphics_pattern_set_matrix(x->pattern, &matrix);
}

// Answers a new atomarray of six floats in the order patternSetMatrix takes, so the answer can be
// sent back unchanged. A null rv is checked before the array is made, as nothing would hold the
// array otherwise.
t_zov_err patternGetMatrix(t_mgraphics_pattern *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (!x->pattern || !rv)
        return 0;
    t_jmatrix m{};
    jgraphics_pattern_get_matrix(x->pattern, &m);
    t_atom atoms[6];
    const double values[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    for (int i = 0; i < 6; ++i)
        atom_setfloat(atoms + i, values[i]);
    atom_setobj(rv, reinterpret_cast<t_object *>(atomarray_new(6, atoms)));
    return 0;
}

void patternTranslate(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av)
{
    if (!x->pattern)
        return;
    double v[2] = {0, 0};
    mgraphics_doubles_from_atoms(v, 2, ac, av);
    jgraphics_pattern_translate(x->pattern, v[0], v[1]);
}

// Each axis defaults to 1 by itself, so "scale 2" stretches x by 2 and leaves y alone; it is not a
// uniform scale. The default stands in for a missing number, while an atom the number rule rejects
// is read as 0.
void patternScale(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av)
{
    if (!x->pattern)
        return;
    double v[2] = {1, 1};
    mgraphics_doubles_from_atoms(v, 2, ac, av);
    jgraphics_pattern_scale(x->pattern, v[0], v[1]);
}

// The angle goes to the pattern unconverted; without an argument it stays 0 and the rotation
// changes nothing.
void patternRotate(t_mgraphics_pattern *x, t_symbol *, long ac, t_atom *av)
{
    if (!x->pattern)
        return;
    double angle = 0;
    mgraphics_doubles_from_atoms(&angle, 1, ac, av);
    jgraphics_pattern_rotate(x->pattern, angle);
}

void patternIdentityMatrix(t_mgraphics_pattern *x)
{
    if (x->pattern)
        jgraphics_pattern_identity_matrix(x->pattern);
}

// Hands back a bare surface pointer instead of filling an atom, and is registered as
// ATOM_NOTCALLABLE below. Callers must expect null from an empty holder.
void *patternSurface(t_mgraphics_pattern *x)
{
    return x->pattern ? jgraphics_pattern_get_surface(x->pattern) : nullptr;
}

// Takes eight numbers, the first four the colour to replace and the next four its replacement,
// both as red, green, blue, alpha. "1 0 0 1 0 0 1 1" turns opaque red into opaque blue. Fewer than
// eight change nothing, and more are not read.
void svgMapColor(t_mgraphics_svg *x, t_symbol *, long ac, t_atom *av)
{
    if (ac < 8 || !av)
        return;
    /* A remap over no picture has nothing to recolour: none is made. */
    if (!x->svg)
        return;
    // The remap is made at the first colour pair and kept, so later messages add pairs to the same
    // one until svgMapReset drops it.
    if (!x->remap)
        x->remap = jsvg_remap_create(x->svg);
    if (!x->remap)
        return;
    const t_jrgba from = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    const t_jrgba to = {atom_getfloat(av + 4), atom_getfloat(av + 5), atom_getfloat(av + 6), atom_getfloat(av + 7)};
    jsvg_remap_addcolor(x->remap, &from, &to);
}

// Forgets all the pairs at once and leaves the picture itself alone. The pointer must become null,
// because svgMapColor, the drawing code and mgraphics_svg_free take a non-null remap as a usable
// one.
void svgMapReset(t_mgraphics_svg *x)
{
    if (x->remap)
        jsvg_remap_destroy(x->remap);
    x->remap = nullptr;
}

// These three are null until registerScriptCompanions has run. They serve both as the class to
// allocate from and as the mark that a class is already registered.
t_class *g_patternClass = nullptr;
t_class *g_pathClass = nullptr;
t_class *g_svgClass = nullptr;

} // namespace

extern "C" {

// Makes an empty holder and ignores its arguments. The drawing object does not come through here
// when it answers a pattern: answerWrapped allocates the holder itself and puts the content in.
t_mgraphics_pattern *mgraphics_pattern_new(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<t_mgraphics_pattern *>(object_alloc(g_patternClass));
    if (x)
        x->pattern = nullptr;
    return x;
}

// Runs when the holder is freed and destroys the pattern with it, so no other code may destroy a
// pattern once a holder has it.
void mgraphics_pattern_free(t_mgraphics_pattern *x)
{
    if (x->pattern)
        jgraphics_pattern_destroy(x->pattern);
    x->pattern = nullptr;
}

t_mgraphics_path *mgraphics_path_new(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<t_mgraphics_path *>(object_alloc(g_pathClass));
    if (x)
        x->path = nullptr;
    return x;
}

void mgraphics_path_free(t_mgraphics_path *x)
{
    if (x->path)
        jgraphics_path_destroy(x->path);
    x->path = nullptr;
}

// Takes one symbol that is either the XML text of a picture or the name of a file. A picture that
// cannot be loaded is reported on the console but still gives an object, with svg null and loaded
// 0, so callers must test the content and not just the pointer.
t_mgraphics_svg *mgraphics_svg_new(t_symbol *, long ac, t_atom *av)
{
    if (!g_svgClass)
        return nullptr;
    auto *x = static_cast<t_mgraphics_svg *>(object_alloc(g_svgClass));
    if (!x)
        return nullptr;
    x->svg = nullptr;
    x->loaded = 0;
    x->remap = nullptr;
    if (ac < 1 || !av)
        return x;
    t_symbol *s = atom_getsym(av);
    const char *text = s ? s->s_name : "";
    // The marks may stand anywhere in the text, so XML with a declaration ahead of its svg element
    // is recognised too. Text without any of the three is taken as a file name.
    if (std::strstr(text, "<svg") || std::strstr(text, "<SVG") || std::strstr(text, "</")) {
        x->svg = jsvg_create_from_xmlstring(text);
        if (!x->svg)
            error("could not create svg object from XML string");
    } else {
        // The search gets a writable copy, since the symbol's own text is shared and must not
        // change. Names longer than 2047 characters are cut to fit.
        char name[2048];
        std::snprintf(name, sizeof name, "%s", text);
        short folder = 0;
        uint32_t type = 0;
        if (locatefile_extended(name, &folder, &type, nullptr, 0) == 0) {
            x->svg = jsvg_create_from_file(name, folder);
            if (!x->svg)
                error("could not create svg object for file: %s", text);
        } else {
            error("could not locate svg file: %s", text);
        }
    }
    x->loaded = x->svg ? 1 : 0;
    return x;
}

// The remap was created from the picture, so it goes before the picture does.
void mgraphics_svg_free(t_mgraphics_svg *x)
{
    if (x->remap)
        jsvg_remap_destroy(x->remap);
    if (x->svg)
        jsvg_destroy(x->svg);
    x->remap = nullptr;
    x->svg = nullptr;
}

// Getter of the "size" attribute; without a picture it answers 0 0.
t_zov_err mgraphics_svg_size_get(t_mgraphics_svg *x, void *, long *ac, t_atom **av)
{
    double width = 0, height = 0;
    if (x->svg)
        jsvg_get_size(x->svg, &width, &height);
    if (!ac || !av)
        return 0;
    // Here the caller brought its own atoms. With room for just one, only the width is written and
    // *ac stays 1, so the buffer is not overrun.
    if (*ac >= 1 && *av) {
        atom_setfloat(*av, width);
        if (*ac >= 2) {
            atom_setfloat(*av + 1, height);
            *ac = 2;
        }
        return 0;
    }
    *av = reinterpret_cast<t_atom *>(sysmem_newptr(2 * sizeof(t_atom)));
    // On this path the atoms are allocated here and pass to the caller, who has to free them. If
    // that fails, *ac is set to 0 so that nobody reads through the null pointer.
    if (!*av) {
        *ac = 0;
        return -1;
    }
    atom_setfloat(*av, width);
    atom_setfloat(*av + 1, height);
    *ac = 2;
    return 0;
}

} // extern "C"

// Each class is made only while its global is null, so calling this again is harmless. The names
// must match those that companionClass and objectOfClass look for in mgraphics.cpp.
void zov::graphics::registerScriptCompanions()
{
    if (!g_patternClass) {
        t_class *c = class_new("mgraphics_pattern", zov::asMethod(&mgraphics_pattern_new),
                               zov::asMethod(&mgraphics_pattern_free), sizeof(t_mgraphics_pattern), nullptr,
                               ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&patternAddColorStop), "add_color_stop_rgba", ATOM_VARLIST, 0);
        // Getters are registered with ATOM_VARLIST_RESULT because they take the extra rv argument;
        // asMethod hides the signature, so a wrong type here would not be caught when compiling.
        class_addmethod(c, zov::asMethod(&patternGetType), "get_type", ATOM_VARLIST_RESULT, 0);
        class_addmethod(c, zov::asMethod(&patternSetExtend), "set_extend", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&patternGetExtend), "get_extend", ATOM_VARLIST_RESULT, 0);
        class_addmethod(c, zov::asMethod(&patternSetMatrix), "set_matrix", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&patternGetMatrix), "get_matrix", ATOM_VARLIST_RESULT, 0);
        class_addmethod(c, zov::asMethod(&patternTranslate), "translate", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&patternScale), "scale", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&patternRotate), "rotate", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&patternIdentityMatrix), "identity_matrix", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&patternSurface), "get_surface_private", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
        g_patternClass = c;
    }
    if (!g_pathClass) {
        t_class *c = class_new("mgraphics_path", zov::asMethod(&mgraphics_path_new),
                               zov::asMethod(&mgraphics_path_free), sizeof(t_mgraphics_path), nullptr, ATOM_VARLIST,
                               0);
        class_register(gensym("nobox"), c);
        g_pathClass = c;
    }
    if (!g_svgClass) {
        t_class *c = class_new("mgraphics_svg", zov::asMethod(&mgraphics_svg_new), zov::asMethod(&mgraphics_svg_free),
                               sizeof(t_mgraphics_svg), nullptr, ATOM_VARLIST, 0);
        class_obexoffset_set(c, offsetof(t_mgraphics_svg, obex));
        class_addattr(c, attr_offset_new("loaded", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(t_mgraphics_svg, loaded)));
        // The size is worked out by the getter at each reading, so no field offset is given, and
        // the flags close the attribute to setting.
        class_addattr(c, attr_offset_array_new("size", gensym("float"), 2, ATTR_SET_OPAQUE | ATTR_SET_OPAQUE_USER,
                                               zov::asMethod(&mgraphics_svg_size_get), nullptr, 0, 0));
        class_addmethod(c, zov::asMethod(&svgMapColor), "mapcolor", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&svgMapReset), "mapreset", 0);
        class_register(gensym("nobox"), c);
        g_svgClass = c;
    }
}
